#include "window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::x11 {

namespace {

struct Handles {
  Display* display = nullptr;
  ::Window window = 0;
};

std::optional<Handles> HandlesOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
    return std::nullopt;
  }
  return Handles{info.info.x11.display, info.info.x11.window};
}

}  // namespace

std::optional<bool> WindowManagerRunning(SDL_Window* window) {
  const std::optional<Handles> handles = HandlesOf(window);
  if (!handles) return std::nullopt;
  // An EWMH window manager names its check window on the root window.
  const Atom check = XInternAtom(handles->display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(handles->display, handles->window, &attributes) == 0) return true;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(handles->display, attributes.root, check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &items, &left, &data);
  const bool announced = status == Success && type == XA_WINDOW && format == 32 && items == 1;
  if (data != nullptr) XFree(data);
  return announced;
}

std::optional<Size> ServerWindowSize(SDL_Window* window) {
  const std::optional<Handles> handles = HandlesOf(window);
  if (!handles) return std::nullopt;
  XSync(handles->display, False);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(handles->display, handles->window, &attributes) == 0)
    return std::nullopt;
  return Size{attributes.width, attributes.height};
}

bool MoveResizeWindow(SDL_Window* window, int x, int y, int width, int height) {
  const std::optional<Handles> handles = HandlesOf(window);
  if (!handles || width <= 0 || height <= 0) return false;
  XMoveResizeWindow(handles->display, handles->window, x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XRaiseWindow(handles->display, handles->window);
  XSync(handles->display, False);
  return true;
}

}  // namespace platform::x11
