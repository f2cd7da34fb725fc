#pragma once
// Paces a software renderer (llvmpipe): it holds every triangle drawn into a target, binned per
// tile, until the target is rasterized, so a frame that draws a whole board into one target held
// it all at once (12 MB in the games with orbs). Every so many primitives the batch is handed to
// the rasterizer and the batch handed before it is waited for: at most two are held, and the
// next one is binned while the last is rasterized. The pixels are those of one batch. Main
// thread, with the device's context current.

#include <epoxy/gl.h>

#include <cstdint>

namespace platform::gpu {

class RasterPacer {
 public:
  // Primitives to a batch: some 1.5 MB of bins with the orbs' five interpolated values.
  static constexpr uint64_t kBatchPrimitives = 4096;

  explicit RasterPacer(bool on) : on_(on) {}
  RasterPacer(const RasterPacer&) = delete;
  RasterPacer& operator=(const RasterPacer&) = delete;

  // Primitives were just drawn.
  void Drew(uint64_t primitives);
  // Lets go of the last batch's fence (before the context goes).
  void Forget();
  void SetBatchPrimitives(uint64_t primitives) { batch_ = primitives; }

 private:
  bool on_;
  uint64_t batch_ = kBatchPrimitives;
  uint64_t primitives_ = 0;  // drawn since the last batch was handed over
  GLsync handed_ = nullptr;  // the last batch handed over
};

}  // namespace platform::gpu
