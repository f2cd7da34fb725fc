#pragma once
// Picks the resolution the 3D scene is drawn at from what the last frames cost, so that a
// renderer that cannot keep up (a software one) sheds pixels instead of frames. Pure rules: the
// caller measures each frame and hands the device the answer. Main thread.

#include <cstdint>
#include <iterator>

namespace Graphics {

class SceneScaleController {
 public:
  // The scales it steps through, full resolution first; the last is the floor.
  static constexpr float kSteps[] = {1.0f, 0.85f, 0.7f, 0.5f};
  static constexpr int kStepCount = static_cast<int>(std::size(kSteps));
  // Frames in a row over budget before a step down: a single slow frame (a load, a hitch) is
  // not a trend.
  static constexpr int kOverFramesToStepDown = 5;
  // Frames in a row that would still fit at the next step up before it is taken.
  static constexpr int kFittingFramesToStepUp = 90;
  // A frame fits at the next step up when its cost, grown by that step's extra pixels, stays
  // under this part of the budget. Only kScaledShare of the cost is grown: the 2D layer, the
  // kept layers' copies and the present do not grow with the scene, and the stretch of a
  // reduced scene goes away at full size. Growing the whole cost made a step up out of reach.
  static constexpr double kStepUpHeadroom = 0.8;
  static constexpr double kScaledShare = 0.5;
  // Frames after a change that are not judged: the new target is made, the driver warms up.
  static constexpr int kSettleFrames = 3;
  // A step up undone within this many frames makes the next step up wait twice as long (up to
  // kMaxBackoff times), so a scene on the edge does not swing between two steps.
  static constexpr int kFailedStepUpFrames = 180;
  static constexpr int kMaxBackoff = 8;

  // budget_ns: a frame's time at the target rate (0 or less: never steps). Starts at full
  // resolution with nothing learnt.
  void Configure(int64_t budget_ns);
  // A new scene (another screen): back to full resolution with nothing learnt, the budget kept.
  void NewScene();
  // Forgets the runs counted so far but keeps the step (after a device reset: the frames
  // around it say nothing about the scene).
  void Restart();

  // Takes the cost of the frame just presented (nanoseconds of work, waits for the driver
  // included, sleeps of the pacing not) and answers the scale for the next frame. A frame that
  // is not steady (start-up, a screen change, a load) is not judged and breaks the runs.
  float AfterFrame(int64_t cost_ns, bool steady = true);

  float Scale() const { return kSteps[step_]; }
  int Step() const { return step_; }
  int64_t BudgetNs() const { return budget_ns_; }

 private:
  void Change(int step);

  int64_t budget_ns_ = 0;
  int step_ = 0;
  int over_ = 0;     // frames in a row over budget
  int fitting_ = 0;  // frames in a row that would fit one step up
  int settle_ = 0;
  int backoff_ = 1;
  int since_step_up_ = -1;  // frames since the last step up; -1: none pending judgement
};

}  // namespace Graphics
