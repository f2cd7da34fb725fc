#pragma once
// Recording (Device::Recorder): from Begin to End the device's draws are not made. Each folds
// what it would draw with (program, textures, buffers and declaration by their content stamps,
// render and sampler states, viewport, scissor, its own arguments) and the uniform values last
// handed to SetValues into one fingerprint: equal fingerprints draw equal pixels. SetValues
// replaces the values handed before, so values written over before a draw (a pass begun with the
// last model's values, then given its own) leave no mark. Main thread.

#include <cstddef>
#include <cstdint>

namespace platform::gpu {

class Bindings;
class Device;
class DrawState;

class DrawRecorder {
 public:
  void Begin();
  // The fingerprint of the draws since Begin.
  uint64_t End();
  // The last recording's fingerprint without its textures and samplers: equal shapes cover the
  // same pixels at the same depths, whatever they sample.
  uint64_t Shape() const { return shape_; }
  // The same for the draws that write depth alone (0: none does): equal ones leave the same
  // depth and stencil.
  uint64_t Depth() const { return depth_; }
  bool Recording() const { return on_; }
  void SetValues(const void* bytes, size_t size);

 private:
  // The device folds its draws in.
  friend class Device;
  // The draw state, what is bound and a draw's own arguments.
  void Draw(const DrawState& state, const Bindings& bindings, const uint32_t* arguments,
            size_t count);
  // The vertices of a draw from memory, before the draw itself.
  void FoldVertices(const void* vertices, size_t bytes);

  bool on_ = false;
  uint64_t hash_ = 0;    // what the draws would draw
  uint64_t shape_ = 0;   // the same without what they sample
  uint64_t values_ = 0;  // the uniform values last handed over
  uint64_t depth_ = 0;   // the shapes of the draws that write depth
};

}  // namespace platform::gpu
