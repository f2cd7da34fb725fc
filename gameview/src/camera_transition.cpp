#include "gameview/camera_transition.h"

#include <utility>

#include "definitions/records.h"
#include "gameview/jewel_painter.h"
#include "gameview/run_context.h"

namespace VeltraQuorn {

void CameraTransition::Start(const BackgroundDefinition* from_record,
                             const BackgroundDefinition* to_record, float duration_seconds,
                             Completion completion) {
  from = from_record;
  to = to_record;
  duration = duration_seconds;
  elapsed = 0.0f;
  state = kRunning;
  completion_ = std::move(completion);
}

void CameraTransition::CancelCompletion(const void* owner) {
  if (owner != nullptr && completion_.owner == owner) completion_ = {};
}

void CameraTransition::Update() {
  if (state != kRunning) return;
  // Without both views or a positive duration there is nothing to fly: end at once, leaving the
  // camera where it is, so no division by zero or missing record is ever read.
  bool flyable = from != nullptr && to != nullptr && duration > 0.0f;
  if (flyable) {
    elapsed += context_.FrameStep();
    if (elapsed > duration) {
      elapsed = duration;
      state = kFinished;
    }
  } else {
    elapsed = duration > 0.0f ? duration : 0.0f;
    state = kFinished;
  }

  JewelPainter3D* painter = context_.painter;
  if (painter == nullptr) return;
  if (flyable) {
    float t = elapsed / duration;
    const SceneCamera& a = from->scene.camera;
    const SceneCamera& b = to->scene.camera;
    painter->eye_base = a.eye + (b.eye - a.eye) * t;
    painter->target = a.target + (b.target - a.target) * t;
    painter->AimCamera();
  }
  if (state == kFinished && completion_.call) {
    // Taken out first: the call may start a new transition with a new completion.
    Completion done = std::move(completion_);
    completion_ = {};
    done.call();
  }
}

}  // namespace VeltraQuorn
