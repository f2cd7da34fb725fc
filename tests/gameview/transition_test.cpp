// The camera transition flying the painter of its context, built from in-memory definitions.

#include <gtest/gtest.h>

#include <cmath>

#include "core/clocks.h"
#include "gameview/camera_transition.h"
#include "gameview/jewel_painter.h"
#include "gameview/run_context.h"
#include "painter_fixtures.h"
#include "scene/camera.h"
#include "support/recorders.h"
#include "ui/ui_planes.h"

namespace VeltraQuorn {
namespace {

using painter_fixtures::MakeDefinitions;
using painter_fixtures::PublishedDefinitions;

// Each test builds its own CameraTransition on context_, starts it between the two looked-up
// backgrounds and steps it with Frame(). The results are read back from painter_, which the
// transition reaches only through the raw pointer in context_.
class TransitionTest : public ::testing::Test {
 protected:
  TransitionTest() : definitions_(MakeDefinitions()) {
    painter_ = std::make_unique<detail::JewelPainter3D>();
    context_.painter = painter_.get();
    painter_->SelectBackground("menu");
    menu_ = LookupBackground("menu");
    game_ = LookupBackground("game");
  }
  // The destructor body runs before any member is destroyed, so the painter goes while the
  // definitions and boxes_ still exist.
  ~TransitionTest() override { painter_.reset(); }

  // The delta has to be set before Update(): the transition is handed no time and takes it from
  // the clock that context_ was built with, which is this same singleton.
  void Frame(CameraTransition& transition, float seconds) {
    FrameClock::Instance().SetDelta(seconds);
    transition.Update();
  }

  // The completion keeps the raw calls pointer, so the counter must outlive the flight. The owner
  // is the key that CancelCompletion() compares; these tests leave it null.
  CameraTransition::Completion Counting(int* calls, const void* owner = nullptr) {
    return {owner, [calls] { ++*calls; }};
  }

  testing_support::BoxRecorder boxes_;
  PublishedDefinitions definitions_;
  std::unique_ptr<detail::JewelPainter3D> painter_;
  RunContext context_{FrameClock::Instance()};
  const BackgroundDefinition* menu_ = nullptr;
  const BackgroundDefinition* game_ = nullptr;
};

TEST_F(TransitionTest, ViewsFollowTheElapsedFractionAndTheCompletionRunsInTheLastFrame) {
  CameraTransition transition(context_);
  int calls = 0;
  // Frames are capped at 0.1 s, so a quarter-second flight over 0.1 s frames ends in the third.
  transition.Start(menu_, game_, 0.25f, Counting(&calls));
  // After one frame 0.1 / 0.25 = 0.4, after two 0.8; the third would give 1.2 and is held at 1.
  const float expected_t[] = {0.4f, 0.8f, 1.0f};
  for (int frame = 0; frame < 3; ++frame) {
    Frame(transition, 0.1f);
    const float t = expected_t[frame];
    SCOPED_TRACE(frame);
    // At t = 0.4 the eye stands at y = 22 - 8 x 0.4 = 18.8 and z = 7.5 - 6 x 0.4 = 5.1, while the
    // target has reached z = 6.3.
    EXPECT_NEAR(painter_->eye_base.y, 22.0f + (14.0f - 22.0f) * t, 1e-4f);
    EXPECT_NEAR(painter_->eye_base.z, 7.5f + (1.5f - 7.5f) * t, 1e-4f);
    EXPECT_NEAR(painter_->target.z, 7.5f + (4.5f - 7.5f) * t, 1e-4f);
    EXPECT_NEAR(painter_->GetCamera()->Eye().y, painter_->eye_base.y, 1e-4f);
    EXPECT_EQ(calls, frame == 2 ? 1 : 0);
  }
  EXPECT_EQ(transition.state, CameraTransition::kFinished);
  // Elapsed is set back from about 0.3 to the duration itself, which is why an exact comparison
  // holds.
  EXPECT_EQ(transition.elapsed, 0.25f);
  Frame(transition, 0.1f);
  EXPECT_EQ(calls, 1);
}

TEST_F(TransitionTest, TimingEdges) {
  CameraTransition transition(context_);
  // A long frame counts as 0.1 s.
  transition.Start(menu_, game_, 1.0f);
  Frame(transition, 2.0f);
  EXPECT_FLOAT_EQ(transition.elapsed, 0.1f);
  EXPECT_EQ(transition.state, CameraTransition::kRunning);
  // Elapsed equal to the duration still runs; the next frame ends it.
  int calls = 0;
  // Starting again while the first flight runs replaces it and counts from zero. The steps of 1/16
  // s add up to 1/8 s without rounding, so the test really hits equality.
  transition.Start(menu_, game_, 0.125f, Counting(&calls));
  Frame(transition, 0.0625f);
  Frame(transition, 0.0625f);
  EXPECT_EQ(transition.elapsed, 0.125f);
  EXPECT_EQ(transition.state, CameraTransition::kRunning);
  EXPECT_EQ(calls, 0);
  Frame(transition, 0.0625f);
  EXPECT_EQ(transition.state, CameraTransition::kFinished);
  EXPECT_EQ(calls, 1);
  // The head-coupled offset is left alone.
  painter_->SetEyeOffset(1, 2, 3);
  transition.Start(game_, menu_, 0.5f);
  Frame(transition, 0.1f);
  EXPECT_EQ(painter_->eye_offset.y, 2.0f);
}

TEST_F(TransitionTest, UnflyableTransitionsFinishAtOnceWithoutMovingTheCamera) {
  struct Case {
    const char* what;
    bool from_missing;
    bool to_missing;
    float duration;
  };
  // With a duration of zero a plain elapsed / duration could become NaN, hence the isnan checks
  // below; the last case combines that with null definitions.
  const Case cases[] = {{"zero duration", false, false, 0.0f},
                        {"negative duration", false, false, -1.0f},
                        {"missing from", true, false, 0.5f},
                        {"missing to", false, true, 0.5f},
                        {"both missing", true, true, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Selecting the menu again puts the eye back at y = 22, so each case can tell an unmoved
    // camera from a moved one.
    painter_->SelectBackground("menu");
    CameraTransition transition(context_);
    int calls = 0;
    transition.Start(c.from_missing ? nullptr : menu_, c.to_missing ? nullptr : game_, c.duration,
                     Counting(&calls));
    Frame(transition, 0.05f);
    EXPECT_EQ(transition.state, CameraTransition::kFinished);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(std::isnan(transition.elapsed));
    EXPECT_EQ(painter_->eye_base.y, 22.0f);
    EXPECT_FALSE(std::isnan(painter_->GetCamera()->Eye().y));
  }
}

TEST_F(TransitionTest, ACancelledCompletionNeverRuns) {
  // Stands for an owner that dies during the flight: its destructor withdraws the completion,
  // using its own address as the key.
  struct Screen {
    explicit Screen(CameraTransition& t) : transition(t) {}
    ~Screen() { transition.CancelCompletion(this); }
    CameraTransition& transition;
    int calls = 0;
  };
  CameraTransition transition(context_);
  {
    Screen screen(transition);
    // The callback holds a reference to screen, which dangles once the inner block ends, so the
    // cancel in ~Screen() has to drop it first.
    transition.Start(menu_, game_, 0.2f, {&screen, [&screen] { ++screen.calls; }});
    // Someone else's cancel leaves it.
    transition.CancelCompletion(&transition);
    EXPECT_TRUE(transition.HasCompletion());
  }
  EXPECT_FALSE(transition.HasCompletion());
  // Two frames only bring elapsed to the 0.2 s duration, where a flight may still run; the third
  // takes it past the end.
  Frame(transition, 0.1f);
  Frame(transition, 0.1f);
  Frame(transition, 0.1f);
  // Under the sanitizers a call into the destroyed screen would be caught here.
  EXPECT_EQ(transition.state, CameraTransition::kFinished);
}

TEST_F(TransitionTest, ACompletionMayStartTheNextTransition) {
  CameraTransition transition(context_);
  int second_calls = 0;
  // The callback calls Start() on the very transition that is running it, so the new flight and
  // its completion must survive the rest of that Update().
  transition.Start(
      menu_, game_, 0.1f,
      {nullptr, [&] { transition.Start(game_, menu_, 0.1f, Counting(&second_calls)); }});
  // The first frame reaches 0.1 s, equal to the duration, and still runs. The second ends the
  // flight and starts the way back, which is why the state reads running again.
  Frame(transition, 0.1f);
  Frame(transition, 0.1f);
  EXPECT_EQ(transition.state, CameraTransition::kRunning);
  EXPECT_TRUE(transition.HasCompletion());
  Frame(transition, 0.1f);
  Frame(transition, 0.1f);
  EXPECT_EQ(second_calls, 1);
  EXPECT_NEAR(painter_->eye_base.y, 22.0f, 1e-5f);
}

TEST_F(TransitionTest, WithoutAPainterTheTransitionEndsQuietly) {
  painter_.reset();
  // Resetting painter_ leaves the pointer in context_ dangling, so it is cleared as well.
  context_.painter = nullptr;
  CameraTransition transition(context_);
  int calls = 0;
  transition.Start(menu_, game_, 0.1f, Counting(&calls));
  Frame(transition, 0.1f);
  Frame(transition, 0.1f);
  EXPECT_EQ(transition.state, CameraTransition::kFinished);
  // Unlike a flight with a missing definition or no duration, one without a painter finishes
  // without calling its completion.
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace VeltraQuorn
