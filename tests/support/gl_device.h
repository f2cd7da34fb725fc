#pragma once
// A window with a GL context and a device on it, for the GL tests (run under Xvfb).

#include <memory>
#include <string>

#include "platform/gpu.h"
#include "platform/window.h"

struct GlTestDevice {
  bool video = false;  // the video subsystem was started (once per successful open)
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::gpu::Direct3D> adapter;
  std::unique_ptr<platform::gpu::Device> device;
};

// Opens a width x height window and a device whose back buffer has that size. Returns "" on
// success, else which step failed (what was opened so far stays in `out`).
inline std::string OpenGlTestDevice(int width, int height, const char* title, GlTestDevice& out) {
  out.video = platform::StartVideo();
  if (!out.video) return "no video";
  out.window =
      platform::Window::Create(platform::WindowPlacement{0, 0, width, height, false}, title);
  if (!out.window || !out.window->HasGlContext()) return "no window with a GL context";
  out.adapter = platform::gpu::Direct3D::Create(*out.window);
  if (!out.adapter) return "no adapter";
  platform::gpu::PresentParameters parameters;
  parameters.back_buffer_width = static_cast<uint32_t>(width);
  parameters.back_buffer_height = static_cast<uint32_t>(height);
  platform::gpu::Result result = platform::gpu::Result::kInvalidCall;
  out.device = out.adapter->CreateDevice(parameters, &result);
  if (result != platform::gpu::Result::kOk || !out.device) return "no device";
  return {};
}
