#pragma once
// What the device's draws cost (Device::Counter), for benchmarks: the draws and whole-frame
// copies the device makes, and where the driver can count them the primitives and fragment-shader
// runs. Main thread.

#include <cstdint>

namespace platform {
class Window;
}

namespace platform::gpu {

// What the draws between DrawCounter::Start and Stop cost. The driver's counts are 0 where it
// cannot count (no GL_ARB_pipeline_statistics_query).
struct DrawCounts {
  uint64_t draws = 0;              // draw calls
  uint64_t copies = 0;             // whole-frame copies: resolves and blits to the window
  uint64_t primitives = 0;         // primitives submitted (driver)
  uint64_t fragments = 0;          // fragment shader runs (driver)
  uint64_t samples_passed = 0;     // samples that passed the depth test (driver)
  bool driver_statistics = false;  // whether primitives and fragments were counted
};

class DrawCounter {
 public:
  // driver_statistics: whether the driver counts fragment-shader runs and primitives.
  DrawCounter(Window& window, bool driver_statistics);
  // With the window's context current.
  ~DrawCounter();
  DrawCounter(const DrawCounter&) = delete;
  DrawCounter& operator=(const DrawCounter&) = delete;

  // Counts from now until Stop, which waits for the driver's answer.
  void Start();
  DrawCounts Stop();

  // The device's own work as it is done: a draw call, whole-frame copies.
  void Drew() { ++counts_.draws; }
  void Copied(uint64_t copies = 1) { counts_.copies += copies; }

 private:
  Window& window_;
  bool driver_statistics_ = false;
  bool counting_ = false;
  DrawCounts counts_;
  uint32_t queries_[3] = {};  // fragment-shader runs, primitives, samples passed
};

}  // namespace platform::gpu
