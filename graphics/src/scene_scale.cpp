#include "graphics/scene_scale.h"

#include <algorithm>

namespace Graphics {

void SceneScaleController::Configure(int64_t budget_ns) {
  budget_ns_ = budget_ns;
  NewScene();
}

void SceneScaleController::NewScene() {
  step_ = 0;
  backoff_ = 1;
  Restart();
}

void SceneScaleController::Restart() {
  over_ = 0;
  fitting_ = 0;
  settle_ = kSettleFrames;
  since_step_up_ = -1;
}

void SceneScaleController::Change(int step) {
  step_ = step;
  Restart();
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
    fitting_ = 0;
  }
  if (settling || !steady) return Scale();

  const auto budget = static_cast<double>(budget_ns_);
  const auto cost = static_cast<double>(cost_ns);
  over_ = cost > budget ? over_ + 1 : 0;
  if (over_ >= kOverFramesToStepDown && step_ + 1 < kStepCount) {
    if (since_step_up_ >= 0) {
      backoff_ = std::min(kMaxBackoff, backoff_ * 2);
      since_step_up_ = -1;
    }
    Change(step_ + 1);
    return Scale();
  }

  if (step_ > 0) {
    const double growth = static_cast<double>(kSteps[step_ - 1]) / kSteps[step_];
    const double grown = cost * (1.0 + kScaledShare * (growth * growth - 1.0));
    const bool fits = grown < kStepUpHeadroom * budget;
    fitting_ = fits ? fitting_ + 1 : 0;
    if (fitting_ >= kFittingFramesToStepUp * backoff_) {
      Change(step_ - 1);
      since_step_up_ = 0;
    }
  }
  return Scale();
}

}  // namespace Graphics
