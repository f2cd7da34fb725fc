/*
 * Talks to the X server directly about an SDL window, through the display and window handles SDL
 * hands out. Each function first gets those handles and returns false when the window is not on
 * X11.
 */
#include "support/window_grab.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {

bool KeepWindowContents(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before the call below. The x11 handles are valid only
  // once the subsystem has been checked.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XSetWindowAttributes attributes{};
  attributes.backing_store = Always;
  XChangeWindowAttributes(info.info.x11.display, info.info.x11.window, CWBackingStore, &attributes);
  // Waits until the server has handled the request, so it is in force before any later drawing.
  XSync(info.info.x11.display, False);
  return true;
}

bool ServerWindowSize(SDL_Window* window, int* width, int* height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XSync(info.info.x11.display, False);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
    return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool GrabWindow(SDL_Window* window, int* width, int* height, std::vector<uint8_t>* rgb) {
  // The size is written even when the grab then fails.
  SDL_GetWindowSize(window, width, height);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XImage* image =
      XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, static_cast<unsigned>(*width),
                static_cast<unsigned>(*height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  rgb->assign(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 3, 0);
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      // Flips the rows: in a window 480 high, image row 0 lands in output row 479. The rows are
      // packed without padding.
      uint8_t* out = &(*rgb)[(static_cast<std::size_t>(*height - 1 - y) * *width + x) * 3];
      // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7.
      out[0] = static_cast<uint8_t>(pixel >> 16);
      out[1] = static_cast<uint8_t>(pixel >> 8);
      out[2] = static_cast<uint8_t>(pixel);
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace testing_support
