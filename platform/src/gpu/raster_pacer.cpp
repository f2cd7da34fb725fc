#include "raster_pacer.h"

namespace platform::gpu {

namespace {

// Far above any batch's rasterization; a driver that never signals does not hang the game.
constexpr GLuint64 kLongestWaitNs = 1'000'000'000;

}  // namespace

void RasterPacer::Drew(uint64_t primitives) {
  if (!on_) return;
  primitives_ += primitives;
  if (primitives_ < batch_) return;
  primitives_ = 0;
  // The fence ends the batch and the flush hands it to the rasterizer, which then has it to go
  // on with while the one before is waited for.
  GLsync handing = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  if (handed_ != nullptr) glClientWaitSync(handed_, 0, kLongestWaitNs);
  Forget();
  handed_ = handing;
}

void RasterPacer::Forget() {
  if (handed_ == nullptr) return;
  glDeleteSync(handed_);
  handed_ = nullptr;
}

}  // namespace platform::gpu
