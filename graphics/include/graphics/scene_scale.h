#pragma once
// Picks the resolution the 3D scene is drawn at from what the last frames cost, so that a
// renderer that cannot keep up (a software one) sheds pixels instead of frames. Pure rules: the
// caller measures each frame and hands the device the answer. Main thread.

#include <array>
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
  // What a step costs is the mean of its last kJudgeFrames steady frames (fewer if it was not
  // held that long): the frames a second it gives, dear frames included, as a reduced step
  // stretches the whole scene again at each new look of the menu's board and a median would not
  // see it. Overloaded, the scene goes down step by step to the first that fits the budget (late
  // frames no more often than a step up allows); a step that neither fits nor costs kMinSaving
  // under the cheapest step above it is passed for the next one down, as a deeper step can still
  // pay where a shallow one does not (the stretch of a reduced scene can eat a small step's
  // saving). Where no step fits, the scene returns to the cheapest step it found (a deeper one
  // counting as cheaper only by a tenth) and holds it for the screen: a stall that does not follow
  // the pixels is not cured by fewer of them, and a softer picture that is not faster is only
  // worse. A tenth is above the spread of such a mean and well below the saving of a scene whose
  // cost follows its pixels (a step removes 28 to 49 % of them). A step is not left downwards
  // before it is judged; one plainly neither fitting nor saving is judged as soon as the rest of
  // its frames could not change that.
  static constexpr int kJudgeFrames = 30;
  static constexpr double kMinSaving = 0.1;
  // Frames that would fit at the next step up before it is taken, and of the last this many no
  // more than kUnfitFramesInStepUp that would not. They need not come in a row: a scene with a
  // dear frame now and then (the menu's board at each new look, one frame in nine) is not held
  // down by it. The step up goes as high as those frames allow at once, so a load that has gone
  // gives back full size in one wait however deep it took the scene.
  static constexpr int kFittingFramesToStepUp = 90;
  static constexpr int kUnfitFramesInStepUp = 15;
  // A frame fits at a step above when its cost, grown to what it would be there, stays under
  // this part of the budget. The growth from one step to the next is what the lower one was
  // judged by (the step above's cost over its own), never more than the growth of the pixels: a
  // scene that got cheaper since is expected to cost that much less above too, and a step above
  // that cost more than its pixels explain (a burst, a stall) is not held against the scene. No
  // step up before the step is judged.
  //
  // The growths are learnt under the load that took the scene down, and a load does not stretch
  // every step alike: once it has gone they can still hold the scene low though full size fits.
  // So where they allow no step up, the step the descent ended at goes back to full size once the
  // mean of the step-up window is more than a tenth (kMinSaving, above the spread of a mean) under
  // the mean it was judged at; under a lasting load its frames stay at that cost. A failed try
  // is the failed step up above: it waits longer each time, and the descent it starts learns the
  // load as it now is.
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
  // The lowest step the scene may take: above the floor once the scene holds the cheapest step.
  int LowestStep() const { return lowest_; }
  int64_t BudgetNs() const { return budget_ns_; }

 private:
  void Change(int step);
  void ForgetTowardUp();
  // Leaves the step downwards, the cost it is left at to be judged against.
  void StepDown(double cost_here);
  // Judges the step the scene came down to once its frames are in, or as soon as the rest of
  // them could not change the verdict; true when that changed the step.
  bool JudgeStepDown();
  // Counts a frame toward a step up; the step to go up to once the wait is over (the step itself
  // until then, or if none fits).
  int StepUpTarget(double cost);
  // The highest step the frames of the step-up window would fit at by the growths learnt (the
  // step itself if none).
  int GrownTarget() const;
  // The cost under which a frame at this step says the load it was judged under has eased (0
  // where the step was not judged: no frame does).
  double EasedLine() const { return (1.0 - kMinSaving) * judged_cost_; }
  // The median of `count` costs seen at this step, before the newest `skip`.
  double RecentMedian(int count, int skip = 0) const;
  // The mean of the newest `count` costs seen at this step.
  double RecentMean(int count) const;
  // How many of the newest `count` costs seen at this step `is` holds for.
  template <typename Predicate>
  int RecentCount(int count, Predicate is) const {
    int found = 0;
    for (int age = 0; age < count; ++age) {
      if (is(static_cast<double>(RecentCost(age)))) ++found;
    }
    return found;
  }
  int64_t RecentCost(int age) const { return costs_[(seen_ - 1 - age) % kFittingFramesToStepUp]; }

  int64_t budget_ns_ = 0;
  int step_ = 0;
  int lowest_ = kStepCount - 1;
  int over_ = 0;  // frames in a row over budget
  // The current run over budget came while the step's usual frames fit the budget.
  bool burst_ = false;
  // Frames that would fit one step up or say the load has eased, since the step was judged or
  // steady frames began
  // (counting stops at the longest wait), and the newest frames that count toward a step up (at
  // most kFittingFramesToStepUp).
  int toward_up_ = 0;
  int window_ = 0;
  int settle_ = 0;
  int backoff_ = 1;
  int since_step_up_ = -1;  // frames since the last step up; -1: none pending judgement
  // The steady costs seen at this step, newest at (seen_ - 1) % kFittingFramesToStepUp.
  std::array<int64_t, kFittingFramesToStepUp> costs_{};
  int seen_ = 0;
  // After a step down, until it is judged: the step above's cost. 0: nothing to judge.
  double cost_above_ = 0.0;
  // On the way down: the cheapest step left so far and its cost.
  int cheapest_ = 0;
  double cheapest_cost_ = 0.0;
  // The cost the step was judged at when the descent ended at it. 0: reached some other way.
  double judged_cost_ = 0.0;
  // Per step: the step above's cost over this one's, learnt when the step down was judged.
  std::array<double, kStepCount> growth_{};
};

}  // namespace Graphics
