#include "platform/gpu/frame_reads.h"

#include <epoxy/gl.h>

#include "internal.h"
#include "platform/window.h"
#include "render_targets.h"

namespace platform::gpu {

FrameReads::FrameReads(Window& window, RenderTargets& targets)
    : window_(window), targets_(targets) {}

// Drawing to the window happens only where the swap keeps the back buffer, so the presented
// frame is read from there too.
bool FrameReads::Frame(int width, int height, uint8_t* rgb) {
  return ReadThrough(targets_.ResolveFramebuffer(), width, height, GL_RGB, rgb);
}

bool FrameReads::FrameBgra(int width, int height, uint8_t* bgra) {
  return ReadThrough(targets_.ResolveFramebuffer(), width, height, GL_BGRA, bgra);
}

bool FrameReads::BackBuffer(uint8_t* bgra) {
  const PresentParameters& parameters = targets_.Parameters();
  return ReadThrough(targets_.DrawFramebuffer(), static_cast<int>(parameters.back_buffer_width),
                     static_cast<int>(parameters.back_buffer_height), GL_BGRA, bgra);
}

void FrameReads::PresentSize(int* width, int* height) const {
  window_.DrawableSize(width, height);
}

bool FrameReads::ReadThrough(uint32_t source, int width, int height, uint32_t format,
                             uint8_t* pixels) {
  if (!targets_.HasTargets() || width <= 0 || height <= 0 || pixels == nullptr) return false;
  window_.MakeCurrent();
  while (glGetError() != GL_NO_ERROR) {
  }
  // A single-sampled off-screen source of the size asked for is read as it is: a copy of it
  // would hold the very same bytes, and a new target of a frame's size for every read costs
  // most where memory is mapped afresh for each large block (the sanitizers' allocator).
  const PresentParameters& parameters = targets_.Parameters();
  const bool straight = source != 0 && source == targets_.ResolveFramebuffer() &&
                        static_cast<uint32_t>(width) == parameters.back_buffer_width &&
                        static_cast<uint32_t>(height) == parameters.back_buffer_height;
  uint32_t framebuffer = 0;
  uint32_t renderbuffer = 0;
  bool ok = straight || CopyForReading(source, width, height, &framebuffer, &renderbuffer);
  if (ok) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, straight ? source : framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    ok = glGetError() == GL_NO_ERROR;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, targets_.Current());
  DeleteFramebuffer(&framebuffer);
  DeleteRenderbuffer(&renderbuffer);
  targets_.RestoreDrawState();
  return ok;
}

bool FrameReads::CopyForReading(uint32_t source, int width, int height, uint32_t* framebuffer,
                                uint32_t* renderbuffer) {
  *renderbuffer = MakeRenderbuffer(GL_RGBA8, 0, width, height);
  glGenFramebuffers(1, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *framebuffer);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            *renderbuffer);
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  const PresentParameters& parameters = targets_.Parameters();
  const auto source_width = static_cast<GLint>(parameters.back_buffer_width);
  const auto source_height = static_cast<GLint>(parameters.back_buffer_height);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  const bool same_size = source_width == width && source_height == height;
  glBlitFramebuffer(0, 0, source_width, source_height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    same_size ? GL_NEAREST : GL_LINEAR);
  return true;
}

}  // namespace platform::gpu
