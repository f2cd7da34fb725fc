/*
 * Turns board steps into jewel motions and back, and runs the clock that plays a motion's clip.
 * MotionForStep and FallMotion pick a motion; MotionDisplacement gives its step in columns and
 * rows. MotionClock takes frame range and speed from MotionTimings at Start, moves the frame on in
 * Step, and reports the end through Finished and Running.
 */
#include "game/jewel_motion.h"

#include <algorithm>

#include "core/clip_frames.h"

namespace VeltraQuorn {

namespace {

// Indexed by the Motion value, so the order here must follow the enum.
constexpr const char* kNames[kMotionCount] = {
    "",         "rotate",   "appear",   "shake",    "disappear", "moveleft", "moveright",
    "moveup",   "movedown", "goleft",   "goright",  "goup",      "godown",   "cascade1",
    "cascade2", "cascade3", "cascade4", "cascade5", "cascade6",  "cascade7",
};

}  // namespace

const char* MotionName(Motion motion) {
  const auto index = static_cast<size_t>(motion);
  return index < std::size(kNames) ? kNames[index] : "";
}

// Cascades are consecutive values: 3 rows give kCascade1 + 2, which is kCascade3. A count outside
// 1 to kMaxFallRows gives kNone.
Motion FallMotion(int32_t rows) {
  if (rows < 1 || rows > kMaxFallRows) return Motion::kNone;
  return static_cast<Motion>(static_cast<int32_t>(Motion::kCascade1) + rows - 1);
}

bool IsFall(Motion motion) {
  return motion >= Motion::kCascade1 && motion <= Motion::kCascade7;
}

bool IsSwapMove(Motion motion) {
  return motion >= Motion::kMoveLeft && motion <= Motion::kMoveDown;
}

MotionStep MotionDisplacement(Motion motion) {
  switch (motion) {
    case Motion::kMoveLeft:
    case Motion::kGoLeft:
      return {-1, 0};
    case Motion::kMoveRight:
    case Motion::kGoRight:
      return {1, 0};
    case Motion::kMoveUp:
    case Motion::kGoUp:
      return {0, -1};
    case Motion::kMoveDown:
    case Motion::kGoDown:
      return {0, 1};
    default:
      break;
  }
  // The inverse of FallMotion, with the rows negative: kCascade3 gives {0, -3}.
  if (IsFall(motion))
    return {0, -(static_cast<int32_t>(motion) - static_cast<int32_t>(Motion::kCascade1) + 1)};
  return {};
}

// Without direction_clip, negative rows are a fall: {0, -3} gives kCascade3. With it, columns are
// tested before rows, and a longer step such as {2, 0} gives kNone.
Motion MotionForStep(MotionStep step, bool direction_clip, bool go_clip) {
  if (!direction_clip) return step.rows < 0 ? FallMotion(-step.rows) : Motion::kNone;
  if (step.columns == 1) return go_clip ? Motion::kGoRight : Motion::kMoveRight;
  if (step.columns == -1) return go_clip ? Motion::kGoLeft : Motion::kMoveLeft;
  if (step.rows == 1) return go_clip ? Motion::kGoDown : Motion::kMoveDown;
  if (step.rows == -1) return go_clip ? Motion::kGoUp : Motion::kMoveUp;
  return Motion::kNone;
}

// --- the clock ----------------------------------------------------------------------------------

void MotionClock::Start(Motion motion, bool loop, const MotionTimings& timings) {
  const MotionClip& clip = timings.Clip(motion);
  motion_ = motion;
  loop_ = loop;
  speed_ = clip.speed;
  first_ = static_cast<uint32_t>(std::max(clip.first, 0));
  end_ = static_cast<uint32_t>(std::max(clip.end, 0));
  frame_ = static_cast<float>(first_);
}

void MotionClock::Rest(const MotionTimings& timings) {
  Start(Motion::kRotate, true, timings);
  // Must follow Start, which loads the clip's own speed; at zero, Step leaves the frame where it
  // is.
  speed_ = 0.0f;
}

bool MotionClock::Step(float seconds, const MotionTimings& timings) {
  // The scene's own frame arithmetic, so both end a clip in the same frame.
  if (!timings.frames_per_second) return false;
  const float fps = *timings.frames_per_second;
  const float previous = frame_;
  if (fps <= 0.0f || speed_ <= 0.0f) return false;
  frame_ = ClipFrames::Advance(frame_, speed_ * seconds * fps, first_, end_, loop_);
  if (seconds <= 0.0f) return false;
  // The cascade clips' events are looked for whatever motion is playing; a negative event_frame is
  // skipped.
  for (int32_t rows = 1; rows <= kMaxFallRows; ++rows) {
    const int32_t event = timings.Clip(FallMotion(rows)).event_frame;
    if (event >= 0 &&
        ClipFrames::Passed(previous, frame_, first_, end_, static_cast<uint32_t>(event)))
      return true;
  }
  return false;
}

bool MotionClock::Finished() const {
  if (motion_ == Motion::kNone || loop_) return false;
  // With end_ at 30 the clip is finished at exactly 29; at 28.9 it is still running.
  return frame_ == static_cast<float>(end_) - 1.0f;
}

bool MotionClock::Running() const {
  if (motion_ == Motion::kNone) return false;
  return loop_ || !Finished();
}

}  // namespace VeltraQuorn
