#pragma once
// How a jewel moves in game time. Every visible behaviour of a jewel is one motion at a time
// (resting or spinning, appearing, shaking, disappearing, a one-cell move, a fall of one to seven
// rows), and how long each takes is read once from the jewel models' clip table, so that the
// rules wait for exactly what the player sees without asking the scene. A motion's clock counts
// the clip's frames the way the scene does (the same frame rate, speed and float steps), so the
// rules and the picture finish a motion in the same frame. No scene, no painter. Any thread, one
// clock per thread.

#include <array>
#include <cstdint>
#include <optional>

namespace VeltraQuorn {

// The motions, by the clip names of the jewel models' clip table.
enum class Motion : uint8_t {
  kNone,
  kRotate,  // resting at speed 0, else spinning
  kAppear,
  kShake,
  kDisappear,
  kMoveLeft,
  kMoveRight,
  kMoveUp,
  kMoveDown,
  kGoLeft,
  kGoRight,
  kGoUp,
  kGoDown,
  kCascade1,  // a fall of one row toward row 0 ... kCascade7 seven rows
  kCascade2,
  kCascade3,
  kCascade4,
  kCascade5,
  kCascade6,
  kCascade7,
};
inline constexpr int32_t kMotionCount = static_cast<int32_t>(Motion::kCascade7) + 1;
inline constexpr int32_t kMaxFallRows = 7;

// The clip name of a motion ("rotate", "cascade3", ...); "" for none.
const char* MotionName(Motion motion);
// The fall of 1 to 7 rows; kNone for any other count.
Motion FallMotion(int32_t rows);
bool IsFall(Motion motion);
// One of the four "move" motions of a swap.
bool IsSwapMove(Motion motion);
// The displacement in cells a move, "go" or fall motion stands for: columns, rows.
struct MotionStep {
  int32_t columns = 0;
  int32_t rows = 0;
};
MotionStep MotionDisplacement(Motion motion);
// The motion of a step: with direction_clip "moveleft" .. "movedown" (or the "go" motions with
// go_clip) for a step of one cell, else "cascade1" .. "cascade7" for a fall of 1 to 7 rows
// toward row 0; none for any other step.
Motion MotionForStep(MotionStep step, bool direction_clip, bool go_clip);

// One clip's frames and speed.
struct MotionClip {
  int32_t first = 0;
  int32_t end = 0;           // one past the last frame
  int32_t event_frame = -1;  // the landing of a fall; -1 none
  float speed = 1.0f;        // the name's playing speed
};

// The clip table as the rules need it: read once when the models load (the view reads the clip
// file), or written by a test. A motion missing from the table lasts a single step.
struct MotionTimings {
  static constexpr float kDefaultFramesPerSecond = 30.0f;
  // None: the clips never move (a model without a clip table), so no motion ends.
  std::optional<float> frames_per_second = kDefaultFramesPerSecond;
  std::array<MotionClip, kMotionCount> clips{};

  const MotionClip& Clip(Motion motion) const { return clips[static_cast<size_t>(motion)]; }
};

// A jewel's motion as game time moves it.
class MotionClock {
 public:
  // Starts the motion at its first frame; looping or played once; at the clip's speed.
  void Start(Motion motion, bool loop, const MotionTimings& timings);
  // The rest pose: "rotate" at speed 0.
  void Rest(const MotionTimings& timings);
  // One step of seconds (none while the game stands still); true when it passed a fall's
  // landing frame.
  bool Step(float seconds, const MotionTimings& timings);

  Motion Current() const { return motion_; }
  bool Loops() const { return loop_; }
  float Speed() const { return speed_; }
  float Frame() const { return frame_; }
  // A motion played once has reached its last frame.
  bool Finished() const;
  // A looping motion, or one played once that has not finished.
  bool Running() const;

  bool operator==(const MotionClock&) const = default;

 private:
  Motion motion_ = Motion::kNone;
  bool loop_ = false;
  float speed_ = 0.0f;
  float frame_ = 0.0f;
  uint32_t first_ = 0;
  uint32_t end_ = 0;
};

}  // namespace VeltraQuorn
