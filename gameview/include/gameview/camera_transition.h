#pragma once
// Flies the board painter's camera from the view of one background to that of another and then
// calls back whoever started the flight. Main thread.

#include <cstdint>
#include <functional>

struct BackgroundDefinition;

namespace VeltraQuorn {

struct RunContext;

// What runs once when a transition ends. owner names the object the call reaches (a screen);
// that object calls CameraTransition::CancelCompletion(this) in its destructor, so a transition
// that outlives its starter never calls into a destroyed object.
struct TransitionCompletion {
  const void* owner = nullptr;
  std::function<void()> call;
};

class CameraTransition {
 public:
  enum State : int32_t { kIdle = 0, kRunning = 1, kFinished = 2 };

  using Completion = TransitionCompletion;

  // Idle, duration 1. context: the clock it advances by and the painter whose camera it flies
  // (none: the time still runs); it outlives the transition.
  explicit CameraTransition(const RunContext& context) : context_(context) {}
  CameraTransition(const CameraTransition&) = delete;
  CameraTransition& operator=(const CameraTransition&) = delete;

  // (Re)starts from the view of from to the view of to over duration seconds; the completion
  // replaces any earlier one (an empty one clears it). A missing record or a duration that is
  // not above zero finishes at the next update without moving the camera.
  void Start(const BackgroundDefinition* from, const BackgroundDefinition* to, float duration,
             Completion completion = {});
  // Drops the pending completion when owner set it.
  void CancelCompletion(const void* owner);
  // Once per frame: advances by the capped frame time, moves the camera and, in the frame in
  // which the transition ends, calls the completion.
  void Update();
  bool HasCompletion() const { return static_cast<bool>(completion_.call); }

  const BackgroundDefinition* from = nullptr;
  const BackgroundDefinition* to = nullptr;
  int32_t state = kIdle;
  float duration = 1.0f;
  float elapsed = 0.0f;

 private:
  const RunContext& context_;
  Completion completion_;
};

}  // namespace VeltraQuorn
