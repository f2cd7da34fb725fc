#include "window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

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

// The 32-bit items of a window property of the given type, at most `most` of them; empty when the
// window lacks it or holds another type.
std::vector<long> Property32(Display* display, ::Window window, Atom property, Atom wanted,
                             long most) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, most, False, wanted, &type,
                                        &format, &items, &left, &data);
  std::vector<long> values;
  // Xlib hands 32-bit items over as longs.
  if (status == Success && type == wanted && format == 32 && data != nullptr) {
    const auto* first = reinterpret_cast<const long*>(data);
    values.assign(first, first + items);
  }
  if (data != nullptr) XFree(data);
  return values;
}

// Whether the root window's _NET_SUPPORTED list names the atom.
bool Supported(Display* display, ::Window root, Atom atom) {
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
  if (supported == 0 || atom == 0) return false;
  const std::vector<long> atoms = Property32(display, root, supported, XA_ATOM, 4096);
  return std::find(atoms.begin(), atoms.end(), static_cast<long>(atom)) != atoms.end();
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), once it has them.
std::optional<FrameExtents> ReadFrameExtents(Display* display, ::Window window, Atom extents) {
  const std::vector<long> values = Property32(display, window, extents, XA_CARDINAL, 4);
  if (values.size() != 4) return std::nullopt;
  // A frame wider than a screen is no frame; keep a bad answer from shrinking the window away.
  static constexpr long kLargest = 4096;
  const auto side = [](long value) { return static_cast<int>(std::clamp(value, 0L, kLargest)); };
  return FrameExtents{side(values[0]), side(values[1]), side(values[2]), side(values[3])};
}

}  // namespace

std::optional<FrameExtents> RequestFrameExtents(SDL_Window* window) {
  const std::optional<Handles> handles = HandlesOf(window);
  if (!handles) return std::nullopt;
  Display* display = handles->display;
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", True);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
  XWindowAttributes attributes;
  if (request == 0 || extents == 0 ||
      XGetWindowAttributes(display, handles->window, &attributes) == 0 ||
      !Supported(display, attributes.root, request)) {
    return std::nullopt;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = handles->window;
  event.xclient.message_type = request;
  event.xclient.format = 32;
  XSendEvent(display, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  // The window manager answers by setting the property, at once when it is idle; a busy one
  // costs the start a quarter of a second at most.
  constexpr int kTries = 25;
  constexpr Uint32 kPauseMs = 10;
  for (int i = 0; i < kTries; ++i) {
    XSync(display, False);
    if (std::optional<FrameExtents> frame = ReadFrameExtents(display, handles->window, extents))
      return frame;
    SDL_Delay(kPauseMs);
  }
  return std::nullopt;
}

std::optional<bool> WindowManagerRunning(SDL_Window* window) {
  const std::optional<Handles> handles = HandlesOf(window);
  if (!handles) return std::nullopt;
  // An EWMH window manager names its check window on the root window.
  const Atom check = XInternAtom(handles->display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == 0) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(handles->display, handles->window, &attributes) == 0) return true;
  const bool announced =
      Property32(handles->display, attributes.root, check, XA_WINDOW, 1).size() == 1;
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
