#pragma once
// What a driver may do to a device, and what an adapter may refuse, standing in for the real
// events in tests: reaches the device's state as its friend.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/gpu.h"
#include "platform/gpu_resources.h"

namespace platform::gpu {

class DeviceTestAccess {
 public:
  // The next checks answer lost this many times, then not reset until a Reset succeeds.
  static void SimulateDeviceLoss(Device& device, int lost_checks) {
    DeviceStatus& status = device.status_;
    if (status.state_ == DeviceStatus::State::kDriverError) return;
    status.lost_checks_ = lost_checks;
    status.state_ = lost_checks > 0 ? DeviceStatus::State::kLost : DeviceStatus::State::kNotReset;
  }
  // The next count resets fail.
  static void FailNextResets(Device& device, int count) { device.status_.failing_resets_ = count; }
  // Every check from now on answers driver internal error.
  static void SimulateDriverError(Device& device) {
    device.status_.state_ = DeviceStatus::State::kDriverError;
  }
  // A software renderer's rasterizer is handed a batch every so many primitives.
  static void SetRasterBatch(Device& device, uint64_t primitives) {
    device.SetRasterBatch(primitives);
  }
  // Whether the reduced scene's target or its kept stretch is held.
  static bool HoldsReducedScene(const Device& device) { return device.HoldsReducedScene(); }
};

class TextureTestAccess {
 public:
  // The format is refused from now on (true), as by an adapter without it, or available again.
  static void SetFormatRefused(Format format, bool refused) {
    const uint32_t bit = 1u << static_cast<uint32_t>(format);
    if (refused) {
      Texture::ProcessRules().refused_formats.fetch_or(bit);
    } else {
      Texture::ProcessRules().refused_formats.fetch_and(~bit);
    }
  }
  // Whether grey images are held in fewer channels (on by default), to compare with them whole.
  static void SetGreyCompact(bool on) { Texture::ProcessRules().compact_grey.store(on); }
  // Bytes of a lockable texture's CPU copy: 0 while GL alone holds its texels.
  static size_t HeldCopyBytes(Texture& texture) {
    std::lock_guard lock(texture.mutex_);
    return texture.pending_.empty() ? 0 : texture.pending_.levels[0].bytes.size();
  }
};

}  // namespace platform::gpu
