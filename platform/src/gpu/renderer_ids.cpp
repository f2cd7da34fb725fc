// Apart from device.cpp: the X11 and GLX headers define macros (None, Bool, Status) that clash with
// ordinary names there.
#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/glx.h>

#include "internal.h"

namespace platform::gpu {

namespace {

// Whether the window's current context can answer GLX_MESA_query_renderer.
bool CanQueryRenderer(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* display = info.info.x11.display;
  return display != nullptr && epoxy_has_glx(display) && glXGetCurrentContext() != nullptr &&
         epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_query_renderer");
}

}  // namespace

std::optional<bool> RendererAccelerated(SDL_Window* window) {
  unsigned int accelerated = 0;
  if (!CanQueryRenderer(window) ||
      !glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_ACCELERATED_MESA, &accelerated)) {
    return std::nullopt;
  }
  return accelerated != 0;
}

std::optional<PciIds> RendererPciIds(SDL_Window* window) {
  if (!CanQueryRenderer(window)) return std::nullopt;
  unsigned int vendor = 0;
  unsigned int device = 0;
  if (!glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_VENDOR_ID_MESA, &vendor) ||
      !glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_DEVICE_ID_MESA, &device)) {
    return std::nullopt;
  }
  // A renderer that is no PCI device (a software one) answers all ones.
  constexpr unsigned int kNoDevice = 0xFFFFFFFFu;
  return PciIds{vendor == kNoDevice ? 0u : vendor, device == kNoDevice ? 0u : device};
}

}  // namespace platform::gpu
