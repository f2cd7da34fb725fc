/*
 * Picks one of a ladder of scene scales so that the frame cost stays within a budget; step 0 is
 * the top and higher steps are meant to cost less. AfterFrame drives it: costs go into a ring, a
 * run of late frames leads to StepDown, and JudgeStepDown later decides whether that saved enough.
 * StepUpTarget climbs back once enough frames would fit. A non-zero cost_above_ marks a step down
 * still waiting for its verdict, and until then neither direction starts a new move.
 */
#include "graphics/scene_scale.h"

#include <algorithm>

namespace Graphics {

// A new budget makes the earlier verdicts meaningless, so everything learned is dropped along with
// it.
void SceneScaleController::Configure(int64_t budget_ns) {
  budget_ns_ = budget_ns;
  NewScene();
}

void SceneScaleController::NewScene() {
  step_ = 0;
  // The whole ladder is open again; JudgeStepDown lowers this limit when going further down has
  // not paid off.
  lowest_ = kStepCount - 1;
  backoff_ = 1;
  cost_above_ = 0.0;
  // Zero means that the growth at a step was never measured, which is where GrownTarget stops
  // climbing.
  growth_ = {};
  judged_cost_ = 0.0;
  Restart();
}

void SceneScaleController::Restart() {
  over_ = 0;
  ForgetTowardUp();
  settle_ = kSettleFrames;
  since_step_up_ = -1;
  seen_ = 0;
}

// Clears every measurement of the old step. A caller that sets cost_above_, judged_cost_ or
// since_step_up_ must do so after this call, or the value is lost.
void SceneScaleController::Change(int step) {
  step_ = step;
  cost_above_ = 0.0;
  judged_cost_ = 0.0;
  Restart();
}

void SceneScaleController::ForgetTowardUp() {
  toward_up_ = 0;
  window_ = 0;
}

void SceneScaleController::StepDown(double cost_here) {
  Change(step_ + 1);
  cost_above_ = cost_here;
}

// Returns true only when it changed the step; false means either that more frames are needed or
// that the current step was accepted.
bool SceneScaleController::JudgeStepDown() {
  const int count = std::min(seen_, kJudgeFrames);
  const auto budget = static_cast<double>(budget_ns_);
  const double line = (1.0 - kMinSaving) * cheapest_cost_;
  const int over = RecentCount(count, [budget](double cost) { return cost > budget; });
  const bool fits = over * kFittingFramesToStepUp <= kJudgeFrames * kUnfitFramesInStepUp;
  const double here = RecentMean(count);
  // Too many late frames to fit, and the frames so far already cost what all of them could at
  // the line of a saving: the rest cannot change the verdict.
  if (count < kJudgeFrames && (fits || here * count < line * kJudgeFrames)) return false;
  const double pixels = static_cast<double>(kSteps[step_ - 1]) / kSteps[step_];
  // How much dearer the step above is, capped by the ratio of pixel counts. With 12 ms above, 8 ms
  // here and scales 1.0 and 0.8, the growth is min(1.5, 1.25 * 1.25) = 1.5.
  growth_[step_] = std::min(cost_above_ / here, pixels * pixels);
  cost_above_ = 0.0;
  if (fits || here < line) {
    cheapest_ = step_;
    cheapest_cost_ = here;
    judged_cost_ = here;
    return false;
  }
  // Too little was saved, yet a lower step may still help, so the search goes on with cheapest_
  // left at the last step that paid off.
  if (step_ < lowest_) {
    StepDown(here);
    return true;
  }
  // Nothing further down is left to try: go back to the cheapest step and stop later step downs
  // from passing it.
  lowest_ = cheapest_;
  Change(cheapest_);
  judged_cost_ = cheapest_cost_;
  return true;
}

int SceneScaleController::StepUpTarget(double cost) {
  window_ = std::min(window_ + 1, kFittingFramesToStepUp);
  const double line = kStepUpHeadroom * static_cast<double>(budget_ns_);
  if (cost * growth_[step_] < line || cost < EasedLine()) {
    // A frame that does not fit leaves the count as it is instead of clearing it. The cap still
    // lets the count reach the threshold at the largest backoff.
    toward_up_ = std::min(toward_up_ + 1, kFittingFramesToStepUp * kMaxBackoff);
  }
  if (toward_up_ < kFittingFramesToStepUp * backoff_) return step_;
  const int target = GrownTarget();
  if (target == step_ && RecentMean(window_) < EasedLine()) return 0;
  return target;
}

int SceneScaleController::GrownTarget() const {
  const double line = kStepUpHeadroom * static_cast<double>(budget_ns_);
  int target = step_;
  double growth = 1.0;
  // Growth multiplies on the way up: 1.5 and then 1.4 make a cost of 8 ms count as 16.8 ms two
  // steps higher. An unfit step does not end the loop, so several steps can be climbed at once.
  for (int above = step_ - 1; above >= 0 && growth_[above + 1] > 0.0; --above) {
    growth *= growth_[above + 1];
    int unfit = 0;
    for (int age = 0; age < window_; ++age) {
      if (static_cast<double>(RecentCost(age)) * growth >= line) ++unfit;
    }
    if (unfit <= kUnfitFramesInStepUp) target = above;
  }
  return target;
}

double SceneScaleController::RecentMean(int count) const {
  double sum = 0.0;
  for (int age = 0; age < count; ++age) sum += static_cast<double>(RecentCost(age));
  return sum / count;
}

double SceneScaleController::RecentMedian(int count, int skip) const {
  std::array<int64_t, kJudgeFrames> recent{};
  for (int i = 0; i < count; ++i) recent[i] = RecentCost(skip + i);
  const auto end = recent.begin() + count;
  const auto middle = recent.begin() + count / 2;
  std::nth_element(recent.begin(), middle, end);
  const auto upper = static_cast<double>(*middle);
  if (count % 2 == 1) return upper;
  // For an even count the lower middle value is the largest one before the partition point.
  return (upper + static_cast<double>(*std::max_element(recent.begin(), middle))) / 2.0;
}

float SceneScaleController::AfterFrame(int64_t cost_ns, bool steady) {
  if (budget_ns_ <= 0) return Scale();
  if (since_step_up_ >= 0 && ++since_step_up_ > kFailedStepUpFrames) {
    // The step up held: trust the next one sooner again.
    since_step_up_ = -1;
    backoff_ = std::max(1, backoff_ / 2);
  }
  // The frames right after a change are not measured; Restart sets how many.
  const bool settling = settle_ > 0;
  if (settling) --settle_;
  if (!steady) {
    over_ = 0;
    ForgetTowardUp();
  }
  if (settling || !steady) return Scale();

  costs_[seen_ % kFittingFramesToStepUp] = cost_ns;
  ++seen_;
  const auto budget = static_cast<double>(budget_ns_);
  const auto cost = static_cast<double>(cost_ns);
  over_ = cost > budget ? over_ + 1 : 0;
  if (over_ == kOverFramesToStepDown) {
    // Judged once, from the frames kept before the run; too few of them say nothing.
    const int before = std::min(seen_, kJudgeFrames) - over_;
    // If the frames before the run were typically within budget, the run may be passing, so it has
    // to last for kOverFramesInBurst frames.
    burst_ = before >= kOverFramesToStepDown && RecentMedian(before, over_) <= budget;
  }
  const bool run_over = over_ >= (burst_ ? kOverFramesInBurst : kOverFramesToStepDown);

  if (cost_above_ > 0.0 && JudgeStepDown()) return Scale();

  // A step is judged before it is left: the first frames at a step are too few to tell.
  if (run_over && step_ < lowest_ && cost_above_ == 0.0) {
    if (since_step_up_ >= 0) {
      // Late frames soon after a step up mean it failed, so the next one needs twice as many
      // fitting frames, up to the limit.
      backoff_ = std::min(kMaxBackoff, backoff_ * 2);
      since_step_up_ = -1;
    }
    cheapest_ = step_;
    cheapest_cost_ = RecentMean(std::min(seen_, kJudgeFrames));
    StepDown(cheapest_cost_);
    return Scale();
  }

  // Until the step is judged, what the step above would cost is unknown.
  if (step_ > 0 && cost_above_ == 0.0) {
    const int target = StepUpTarget(cost);
    if (target < step_) {
      Change(target);
      // Set after Change, because Restart inside it puts the counter back to -1.
      since_step_up_ = 0;
    }
  }
  return Scale();
}

}  // namespace Graphics
