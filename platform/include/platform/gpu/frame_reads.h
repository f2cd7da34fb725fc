#pragma once
// The device's pictures read back (Device::Reads): the last presented frame and the back buffer
// as drawn so far, rows bottom first. Main thread.

#include <cstdint>

namespace platform {
class Window;
}

namespace platform::gpu {

class RenderTargets;

class FrameReads {
 public:
  FrameReads(Window& window, RenderTargets& targets);

  // The last presented frame scaled to width x height into rgb (width * height * 3 bytes,
  // bottom row first).
  [[nodiscard]] bool Frame(int width, int height, uint8_t* rgb);
  // The same frame as BGRA8 (width * height * 4 bytes, bottom row first, alpha as drawn).
  [[nodiscard]] bool FrameBgra(int width, int height, uint8_t* bgra);
  // The back buffer as drawn so far, resolved when multisampled, at its own size: BGRA8
  // (Device::Parameters() width * height * 4 bytes, bottom row first, alpha as drawn).
  [[nodiscard]] bool BackBuffer(uint8_t* bgra);
  // The size Device::Present stretches the frame to: the window's drawable, in pixels.
  void PresentSize(int* width, int* height) const;

 private:
  // Reads the source framebuffer, stretched to width x height and single-sampled, in the pixel
  // format given.
  [[nodiscard]] bool ReadThrough(uint32_t source, int width, int height, uint32_t format,
                                 uint8_t* pixels);
  // Copies the source, stretched to width x height, into a new single-sampled framebuffer
  // (both made here; the caller deletes them either way); false when it cannot be drawn to.
  [[nodiscard]] bool CopyForReading(uint32_t source, int width, int height, uint32_t* framebuffer,
                                    uint32_t* renderbuffer);

  Window& window_;
  RenderTargets& targets_;
};

}  // namespace platform::gpu
