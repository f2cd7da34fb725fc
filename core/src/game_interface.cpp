/*
 * Derives a per-second and an instantaneous frame rate from frame times.
 */
#include "core/game_interface.h"

#include <algorithm>

namespace Game {

namespace {
constexpr float kMaxFrameDelta = 0.1f;
}  // namespace

GameInterface::~GameInterface() = default;

void GameInterface::UpdateFrameRate(float frame_delta) {
  const float capped = std::min(frame_delta, kMaxFrameDelta);
  ++frame_counter_;
  second_accumulator_ += capped;
  if (second_accumulator_ >= 1.0f) {
    frames_per_second = static_cast<float>(frame_counter_);
    // Keeps the overshoot, so 1.05 carries 0.05 into the next second.
    second_accumulator_ -= 1.0f;
    frame_counter_ = 0;
  }
  // A zero delta keeps the previous rate; the cap holds results at about 10 or more.
  if (frame_delta > 0.0f) instant_frame_rate = 1.0f / capped;
}

}  // namespace Game
