#include "core/clip_frames.h"

#include <cmath>

namespace ClipFrames {

float Advance(float frame, float frames, uint32_t first, uint32_t end, bool loop) {
  frame += frames;
  const float last = static_cast<float>(end) - 1.0f;
  if (!loop) return frame >= last ? last : frame;
  if (frame <= last) return frame;
  // A range shorter than two frames has no span to wrap by: hold the first frame.
  if (static_cast<uint64_t>(end) < static_cast<uint64_t>(first) + 2)
    return static_cast<float>(first);
  const float span = static_cast<float>(end - first - 1);
  // A normal step overshoots by less than a span; subtract as often as that needs, but fold a far
  // overshoot in one step, where repeated subtraction would stall on float precision.
  for (int i = 0; i < 4 && frame > last; ++i) frame -= span;
  if (frame <= last) return frame;
  if (!std::isfinite(frame)) return static_cast<float>(first);
  const float excess = std::fmod(frame - last, span);
  return excess == 0.0f ? last : last - span + excess;
}

bool Passed(float previous, float frame, uint32_t first, uint32_t end, uint32_t event_frame) {
  const float f = static_cast<float>(event_frame);
  if (frame >= previous) return previous < f && f <= frame;
  return (previous < f && event_frame <= end) || (first <= event_frame && f <= frame);
}

}  // namespace ClipFrames
