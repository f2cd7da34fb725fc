#pragma once
// What the device's files share: the renderer's identity behind the window, and the GL objects
// its targets are made of.

#include <cstdint>
#include <optional>

#include "platform/machine.h"

struct SDL_Window;

namespace platform::gpu {

// The PCI ids of the renderer behind the window's current GL context, as GLX_MESA_query_renderer
// tells them (0 for a renderer that is no PCI device); none when the driver cannot say.
std::optional<PciIds> RendererPciIds(SDL_Window* window);
// Whether that renderer is a hardware one, as GLX_MESA_query_renderer tells; none when the driver
// cannot say.
std::optional<bool> RendererAccelerated(SDL_Window* window);

// A single-level colour texture of that size to draw into, its bytes blue first as the window's
// own buffer holds them: the driver copies between such targets and the window (like_window) or
// the off-screen back buffer as plain memory instead of converting every pixel. 0 when it cannot
// be made. Main thread.
uint32_t MakeColourTargetTexture(uint32_t width, uint32_t height, bool like_window);

// A renderbuffer of the format, multisampled when samples > 0; nothing left bound. Main thread.
uint32_t MakeRenderbuffer(uint32_t internal_format, int32_t samples, int32_t width, int32_t height);
// Delete the GL object when there is one and set the name to 0. Main thread.
void DeleteTexture(uint32_t* texture);
void DeleteRenderbuffer(uint32_t* renderbuffer);
void DeleteFramebuffer(uint32_t* framebuffer);

}  // namespace platform::gpu
