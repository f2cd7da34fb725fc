#include "graphics/scene_scale.h"

#include <algorithm>
#include <cstddef>

namespace Graphics {

void SceneScaleController::Configure(int64_t budget_ns) {
  budget_ns_ = budget_ns;
  NewScene();
}

void SceneScaleController::NewScene() {
  step_ = 0;
  lowest_ = kStepCount - 1;
  backoff_ = 1;
  cost_above_ = 0.0;
  growth_ = {};
  Restart();
}

void SceneScaleController::Restart() {
  over_ = 0;
  ForgetTowardUp();
  settle_ = kSettleFrames;
  since_step_up_ = -1;
  seen_ = 0;
}

void SceneScaleController::Change(int step) {
  step_ = step;
  cost_above_ = 0.0;
  Restart();
}

void SceneScaleController::ForgetTowardUp() {
  toward_up_ = 0;
  unfit_.reset();
  slot_ = 0;
}

bool SceneScaleController::StepUpDue(bool fits) {
  unfit_[static_cast<std::size_t>(slot_)] = !fits;
  slot_ = (slot_ + 1) % kFittingFramesToStepUp;
  if (fits) toward_up_ = std::min(toward_up_ + 1, kFittingFramesToStepUp * kMaxBackoff);
  return toward_up_ >= kFittingFramesToStepUp * backoff_ &&
         static_cast<int>(unfit_.count()) <= kUnfitFramesInStepUp;
}

double SceneScaleController::RecentMedian(int count, int skip) const {
  std::array<int64_t, kJudgeFrames> recent{};
  for (int i = 0; i < count; ++i) recent[i] = costs_[(seen_ - 1 - skip - i) % kJudgeFrames];
  const auto end = recent.begin() + count;
  const auto middle = recent.begin() + count / 2;
  std::nth_element(recent.begin(), middle, end);
  const auto upper = static_cast<double>(*middle);
  if (count % 2 == 1) return upper;
  return (upper + static_cast<double>(*std::max_element(recent.begin(), middle))) / 2.0;
}

float SceneScaleController::AfterFrame(int64_t cost_ns, bool steady) {
  if (budget_ns_ <= 0) return Scale();
  if (since_step_up_ >= 0 && ++since_step_up_ > kFailedStepUpFrames) {
    // The step up held: trust the next one sooner again.
    since_step_up_ = -1;
    backoff_ = std::max(1, backoff_ / 2);
  }
  const bool settling = settle_ > 0;
  if (settling) --settle_;
  if (!steady) {
    over_ = 0;
    ForgetTowardUp();
  }
  if (settling || !steady) return Scale();

  costs_[seen_ % kJudgeFrames] = cost_ns;
  ++seen_;
  const auto budget = static_cast<double>(budget_ns_);
  const auto cost = static_cast<double>(cost_ns);
  over_ = cost > budget ? over_ + 1 : 0;
  if (over_ == kOverFramesToStepDown) {
    // Judged once, from the frames kept before the run; too few of them say nothing.
    const int before = std::min(seen_, kJudgeFrames) - over_;
    burst_ = before >= kOverFramesToStepDown && RecentMedian(before, over_) <= budget;
  }
  const bool run_over = over_ >= (burst_ ? kOverFramesInBurst : kOverFramesToStepDown);

  if (cost_above_ > 0.0 && seen_ >= kJudgeFrames) {
    const double here = RecentMedian(kJudgeFrames);
    const double above = cost_above_;
    cost_above_ = 0.0;
    if (here > (1.0 - kMinSaving) * above) {
      lowest_ = step_ - 1;
      Change(step_ - 1);
      return Scale();
    }
    const double pixels = static_cast<double>(kSteps[step_ - 1]) / kSteps[step_];
    growth_[step_] = std::min(above / here, pixels * pixels);
  }

  // A step is judged before it is left: the first frames at a step are too few to tell.
  if (run_over && step_ < lowest_ && cost_above_ == 0.0) {
    if (since_step_up_ >= 0) {
      backoff_ = std::min(kMaxBackoff, backoff_ * 2);
      since_step_up_ = -1;
    }
    const double left = RecentMedian(std::min(seen_, kJudgeFrames));
    Change(step_ + 1);
    cost_above_ = left;
    return Scale();
  }

  // Until the step is judged, what the step above would cost is unknown.
  if (step_ > 0 && cost_above_ == 0.0) {
    const bool fits = cost * growth_[step_] < kStepUpHeadroom * budget;
    if (StepUpDue(fits)) {
      Change(step_ - 1);
      since_step_up_ = 0;
    }
  }
  return Scale();
}

}  // namespace Graphics
