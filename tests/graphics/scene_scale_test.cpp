#include "graphics/scene_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Graphics::SceneScaleController;

constexpr int64_t kBudget = 16'666'667;  // 60 frames a second

struct CostRun {
  double cost;  // part of the budget each frame costs
  int frames;
  bool steady = true;
};

// The step after each run of frames.
std::vector<int> StepsAfter(SceneScaleController& controller, const std::vector<CostRun>& runs) {
  std::vector<int> steps;
  for (const CostRun& run : runs) {
    for (int i = 0; i < run.frames; ++i) {
      controller.AfterFrame(std::llround(run.cost * static_cast<double>(kBudget)), run.steady);
    }
    steps.push_back(controller.Step());
  }
  return steps;
}

// The first frames after Configure are not judged; this many frames get past them.
constexpr int kSettle = SceneScaleController::kSettleFrames;
constexpr int kDown = SceneScaleController::kOverFramesToStepDown;
constexpr int kUp = SceneScaleController::kFittingFramesToStepUp;

TEST(SceneScaleController, StepsFollowTheCostOfRunsOfFrames) {
  const struct {
    const char* name;
    std::vector<CostRun> runs;
    std::vector<int> steps;
  } cases[] = {
      {"within budget stays at full size", {{0.9, 1000}}, {0}},
      {"exactly on budget is not over", {{1.0, 1000}}, {0}},
      {"a hitch shorter than the run is ignored",
       {{0.5, kSettle}, {3.0, kDown - 1}, {0.5, 1}, {3.0, kDown - 1}, {0.5, 100}},
       {0, 0, 0, 0, 0}},
      {"a run over budget steps down once it is long enough",
       {{0.5, kSettle}, {1.2, kDown - 1}, {1.2, 1}},
       {0, 0, 1}},
      {"a new step is not judged while it settles",
       {{0.5, kSettle}, {1.2, kDown}, {1.2, kSettle + kDown - 1}, {1.2, 1}},
       {0, 1, 1, 2}},
      {"far over budget for long stops at the floor", {{5.0, 10000}}, {3}},
      // At 0.85 the pixels grow by (1 / 0.85)^2 = 1.38 at full size, half the cost with them:
      // 0.65 grows to 0.78 and fits under 0.8, 0.7 does not.
      {"a sustained run with room steps back up",
       {{0.5, kSettle}, {1.5, kDown + kSettle}, {0.65, kUp - 1}, {0.65, 1}},
       {0, 1, 1, 0}},
      {"too little room keeps the step (hysteresis)",
       {{0.5, kSettle}, {1.5, kDown + kSettle}, {0.7, 10 * kUp}},
       {0, 1, 1}},
      {"one frame without room starts the run again",
       {{0.5, kSettle},
        {1.5, kDown + kSettle},
        {0.65, kUp - 1},
        {0.7, 1},
        {0.65, kUp - 1},
        {0.65, 1}},
       {0, 1, 1, 1, 1, 0}},
      // From the floor (0.5) to 0.7 the pixels grow by 1.96, the cost by 1.48.
      {"back up from the floor one step at a time",
       {{5.0, 1000}, {0.3, kSettle + kUp}, {0.3, kSettle + kUp}, {0.3, kSettle + kUp}},
       {3, 2, 1, 0}},
      // A board at rest measured 7.9 ms a frame at half size, where the whole-cost rule wanted
      // 6.8 ms and never stepped up.
      {"a board at rest at the floor climbs back", {{5.0, 1000}, {0.47, kSettle + kUp}}, {3, 2}},
      {"a 12.6 ms menu at the floor stays there", {{5.0, 1000}, {0.76, 10 * kUp}}, {3, 3}},
      // Start-up and the intro: slow frames that are not steady.
      {"frames that are not steady never step down", {{5.0, 1000, false}, {0.9, 1000}}, {0, 0}},
      {"a frame that is not steady breaks a run over budget",
       {{0.5, kSettle}, {1.2, kDown - 1}, {0.5, 1, false}, {1.2, kDown - 1}, {1.2, 1}},
       {0, 0, 0, 0, 1}},
      {"a frame that is not steady breaks a run toward a step up",
       {{0.5, kSettle},
        {1.5, kDown + kSettle},
        {0.3, kUp - 1},
        {0.3, 1, false},
        {0.3, kUp - 1},
        {0.3, 1}},
       {0, 1, 1, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    SceneScaleController controller;
    controller.Configure(kBudget);
    EXPECT_EQ(StepsAfter(controller, c.runs), c.steps) << c.name;
  }
}

TEST(SceneScaleController, ScalesAreTheStepsAndNeverBelowTheFloor) {
  SceneScaleController controller;
  controller.Configure(kBudget);
  std::vector<float> seen{controller.Scale()};
  for (int i = 0; i < 1000; ++i) {
    const float scale = controller.AfterFrame(10 * kBudget);
    if (scale != seen.back()) seen.push_back(scale);
  }
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 0.85f, 0.7f, 0.5f}));
}

// A scene whose cost does not follow its pixels: over budget at full size, yet so cheap one step
// down that full size looks affordable. Each failed try makes the next wait longer.
TEST(SceneScaleController, AStepUpThatFailsWaitsLongerBeforeTheNextTry) {
  SceneScaleController controller;
  controller.Configure(kBudget);
  std::vector<int> changes;  // frames at which the step changed
  int step = controller.Step();
  for (int frame = 0; frame < 20000; ++frame) {
    const double cost = controller.Step() == 0 ? 1.1 : 0.5;
    controller.AfterFrame(std::llround(cost * static_cast<double>(kBudget)));
    if (controller.Step() != step) {
      step = controller.Step();
      changes.push_back(frame);
    }
  }
  ASSERT_GE(changes.size(), 6u);
  // Gaps at 0.85 (between a step down and the next step up) double up to the cap.
  std::vector<int> waits;
  for (size_t i = 1; i + 1 < changes.size(); i += 2) waits.push_back(changes[i] - changes[i - 1]);
  for (size_t i = 1; i < waits.size(); ++i) EXPECT_GE(waits[i], waits[i - 1]) << i;
  EXPECT_GE(waits.back(), SceneScaleController::kMaxBackoff * kUp) << "up to the cap";
  // Each try at full size lasts only until the run over budget is long enough.
  for (size_t i = 2; i < changes.size(); i += 2) {
    EXPECT_LE(changes[i] - changes[i - 1], kSettle + kDown) << i;
  }
}

TEST(SceneScaleController, AStepUpThatHoldsTrustsTheNextOneSooner) {
  SceneScaleController controller;
  controller.Configure(kBudget);
  // Fail one step up: down, up, down at once.
  StepsAfter(controller, {{1.5, kSettle + kDown}, {0.5, kSettle + kUp}, {1.5, kSettle + kDown}});
  ASSERT_EQ(controller.Step(), 1);
  EXPECT_EQ(StepsAfter(controller, {{0.5, kSettle + kUp}}), std::vector<int>{1}) << "waits twice";
  EXPECT_EQ(StepsAfter(controller, {{0.5, kUp}}), std::vector<int>{0});
  // Hold full size long enough, then the next step up needs the plain run again.
  StepsAfter(controller, {{0.9, SceneScaleController::kFailedStepUpFrames + 1}});
  EXPECT_EQ(StepsAfter(controller, {{1.5, kSettle + kDown}, {0.5, kSettle + kUp}}),
            (std::vector<int>{1, 0}));
}

// Another screen: what was learnt of the last one (its step, a failed step up) is forgotten.
TEST(SceneScaleController, ANewSceneStartsAtFullSizeWithNothingLearnt) {
  SceneScaleController controller;
  controller.Configure(kBudget);
  StepsAfter(controller, {{5.0, 1000}});
  ASSERT_EQ(controller.Step(), 3);
  StepsAfter(controller, {{0.3, kSettle + kUp}, {5.0, kSettle + kDown}});
  ASSERT_EQ(controller.Step(), 3) << "a failed step up";
  controller.NewScene();
  EXPECT_EQ(controller.Step(), 0);
  EXPECT_EQ(controller.BudgetNs(), kBudget);
  EXPECT_EQ(StepsAfter(controller, {{5.0, kSettle + kDown}, {0.3, kSettle + kUp}}),
            (std::vector<int>{1, 0}))
      << "the step up waits no longer than the first one";
}

TEST(SceneScaleController, NoBudgetNeverStepsAndRestartKeepsTheStep) {
  SceneScaleController unknown;
  unknown.Configure(0);
  EXPECT_EQ(StepsAfter(unknown, {{1e6, 1000}}), std::vector<int>{0});

  SceneScaleController controller;
  controller.Configure(kBudget);
  StepsAfter(controller, {{1.5, kSettle + kDown}});
  ASSERT_EQ(controller.Step(), 1);
  controller.Restart();
  EXPECT_EQ(controller.Step(), 1);
  EXPECT_EQ(StepsAfter(controller, {{9.0, kSettle}}), std::vector<int>{1})
      << "the frames around a reset are not judged";
  controller.Configure(kBudget);
  EXPECT_EQ(controller.Step(), 0) << "a new budget starts from full size";
}

}  // namespace
