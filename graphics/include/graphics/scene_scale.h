#pragma once
// Picks the resolution the 3D scene is drawn at from what the last frames cost, so that a
// renderer that cannot keep up (a software one) sheds pixels instead of frames. Pure rules: the
// caller measures each frame and hands the device the answer. Main thread.

#include <array>
#include <bitset>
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
  // Where the step's usual frames fit the budget (the median of the frames before the run), a
  // run must last this long first: a change of scale costs a frame or two of a full draw and
  // the reduced step is not always cheaper at rest, so a short burst (a match, pieces
  // arriving) is cheaper to ride out at the step it came at. Over half a second at 60 frames a
  // second; an overload that lasts (a slower machine, a bigger window) still steps down.
  static constexpr int kOverFramesInBurst = 30;
  // What a step costs is the median of its last kJudgeFrames steady frames (fewer if it was not
  // held that long). After a step down, the lower step's must come at least kMinSaving under
  // the step above's, or the step down is undone and the scene held at the step above: the
  // stretch of a reduced scene can eat the pixels' saving, a stall that does not follow the
  // pixels is not cured by fewer of them, and a softer picture that is not faster is only
  // worse. A tenth is well above the spread of such a median and well below the saving of a
  // scene whose cost follows its pixels (a step removes 28 to 49 % of them). A step is not left
  // downwards before it is judged.
  static constexpr int kJudgeFrames = 30;
  static constexpr double kMinSaving = 0.1;
  // Frames that would fit at the next step up before it is taken, and of the last this many no
  // more than kUnfitFramesInStepUp that would not. They need not come in a row: a scene with a
  // dear frame now and then (the menu's board at each new look, one frame in nine) is not held
  // down by it.
  static constexpr int kFittingFramesToStepUp = 90;
  static constexpr int kUnfitFramesInStepUp = 15;
  // A frame fits at the next step up when its cost, grown to what it would be there, stays
  // under this part of the budget. The growth is what the step down was judged by (the step
  // above's cost over this one's), never more than the growth of the pixels: a scene that got
  // cheaper since is expected to cost that much less above too, and a step above that cost more
  // than its pixels explain (a burst, a stall) is not held against the scene. No step up before
  // the step is judged.
  static constexpr double kStepUpHeadroom = 0.8;
  // Frames after a change that are not judged: the new target is made, the driver warms up (the
  // first reduced frames since launch build the stretch's shaders: up to five frames of 90 to
  // 230 ms on two cores).
  static constexpr int kSettleFrames = 6;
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
  // The lowest step the scene may take: above the floor once a step down did not pay.
  int LowestStep() const { return lowest_; }
  int64_t BudgetNs() const { return budget_ns_; }

 private:
  void Change(int step);
  void ForgetTowardUp();
  // Counts a frame judged toward a step up; true when the step up is due.
  bool StepUpDue(bool fits);
  // The median of `count` costs seen at this step, before the newest `skip`.
  double RecentMedian(int count, int skip = 0) const;

  int64_t budget_ns_ = 0;
  int step_ = 0;
  int lowest_ = kStepCount - 1;
  int over_ = 0;  // frames in a row over budget
  // The current run over budget came while the step's usual frames fit the budget.
  bool burst_ = false;
  // Frames that would fit one step up, since the step was judged or steady frames began
  // (counting stops at the longest wait), and which of the last kFittingFramesToStepUp judged
  // would not, the newest at slot_ - 1.
  int toward_up_ = 0;
  std::bitset<kFittingFramesToStepUp> unfit_;
  int slot_ = 0;
  int settle_ = 0;
  int backoff_ = 1;
  int since_step_up_ = -1;  // frames since the last step up; -1: none pending judgement
  // The steady costs seen at this step, newest at (seen_ - 1) % kJudgeFrames.
  std::array<int64_t, kJudgeFrames> costs_{};
  int seen_ = 0;
  // After a step down, until it is judged: the step above's cost. 0: nothing to judge.
  double cost_above_ = 0.0;
  // Per step: the step above's cost over this one's, learnt when the step down was judged.
  std::array<double, kStepCount> growth_{};
};

}  // namespace Graphics
