#include "graphics/scene_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Graphics::SceneScaleController;

constexpr int64_t kBudget = 16'666'667;  // 60 frames a second

// A scene's cost a frame at each step, as parts of the budget; the last holds for the steps after
// it, so one value is a scene whose cost does not change with the scale.
using SceneCost = std::vector<double>;

double CostAt(const SceneCost& cost, int step) {
  return cost[std::min<std::size_t>(static_cast<std::size_t>(step), cost.size() - 1)];
}

int64_t Ns(double part) {
  return std::llround(part * static_cast<double>(kBudget));
}

struct CostRun {
  SceneCost cost;
  int frames;
  bool steady = true;
  // The last frame of every `every` costs `late` instead (0: none).
  int every = 0;
  SceneCost late = {};
};

// The step after each run of frames.
std::vector<int> StepsAfter(SceneScaleController& controller, const std::vector<CostRun>& runs) {
  std::vector<int> steps;
  for (const CostRun& run : runs) {
    for (int i = 0; i < run.frames; ++i) {
      const bool late = run.every > 0 && i % run.every == run.every - 1;
      const SceneCost& cost = late ? run.late : run.cost;
      controller.AfterFrame(Ns(CostAt(cost, controller.Step())), run.steady);
    }
    steps.push_back(controller.Step());
  }
  return steps;
}

// The first frames after Configure are not judged; this many frames get past them.
constexpr int kSettle = SceneScaleController::kSettleFrames;
constexpr int kDown = SceneScaleController::kOverFramesToStepDown;
constexpr int kBurst = SceneScaleController::kOverFramesInBurst;
constexpr int kJudge = SceneScaleController::kJudgeFrames;
constexpr int kUp = SceneScaleController::kFittingFramesToStepUp;
constexpr int kUnfit = SceneScaleController::kUnfitFramesInStepUp;
// Frames that take a scene one step down and judge the step there.
constexpr int kDownAndJudged = kSettle + kDown + kSettle + kJudge;
// A scene whose cost follows its pixels: every step down saves.
const SceneCost kFollowsPixels = {5.0, 4.0, 3.0, 2.0};

TEST(SceneScaleController, StepsFollowTheCostOfRunsOfFrames) {
  const struct {
    const char* name;
    std::vector<CostRun> runs;
    std::vector<int> steps;
  } cases[] = {
      {"within budget stays at full size", {{{0.9}, 1000}}, {0}},
      {"exactly on budget is not over", {{{1.0}, 1000}}, {0}},
      {"a hitch shorter than the run is ignored",
       {{{0.5}, kSettle}, {{3.0}, kDown - 1}, {{0.5}, 1}, {{3.0}, kDown - 1}, {{0.5}, 100}},
       {0, 0, 0, 0, 0}},
      {"a run over budget steps down once it is long enough",
       {{{0.5}, kSettle}, {{1.2}, kDown - 1}, {{1.2}, 1}},
       {0, 0, 1}},
      {"a new step is judged after it settles, and only then left",
       {{{0.5}, kSettle}, {{1.3, 1.1}, kDown}, {{1.3, 1.1}, kSettle + kJudge - 1}, {{1.3, 1.1}, 1}},
       {0, 1, 1, 2}},
      {"far over budget for long stops at the floor", {{kFollowsPixels, 10000}}, {3}},
      // 0.8 saves a third of 1.2; one step up it would cost 0.8 * (1 / 0.85)^2 = 1.1 again.
      {"a reduction that saves is kept",
       {{{1.2, 0.8}, kSettle + kDown}, {{1.2, 0.8}, 10000}},
       {1, 1}},
      // The stretch of the reduced scene eats what its pixels save. Each lower step is tried in
      // turn, then the scene goes back to the step that cost least.
      {"a reduction that does not save is undone and not tried again",
       {{{1.1, 1.05}, kSettle + kDown},
        {{1.1, 1.05}, 3 * (kSettle + kJudge)},
        {{1.1, 1.05}, 10000}},
       {1, 0, 0}},
      // 85 % costs twice what 100 % did: after 15 of its frames, 30 frames could no longer come
      // to a mean under 0.99, the line of a saving.
      {"a step far dearer is left after half its frames",
       {{{1.1, 2.0}, kSettle + kDown},
        {{1.1, 2.0}, kSettle + kJudge / 2 - 1},
        {{1.1, 2.0}, 1},
        {{1.1, 2.0}, 10000}},
       {1, 1, 2, 0}},
      // The reduced step's frames are cheap but one in three is very dear: its median saves a
      // third, its frames a second do not.
      {"a step is judged by the frames a second it gives",
       {{{1.5, 1.0}, kSettle + kDown}, {{1.5, 1.0}, 10000, true, 3, {1.5, 2.5}}},
       {1, 0}},
      // 85 % costs 1.4 and 1.2 in turn, half its frames on either side of the line of a saving
      // (1.35): the verdict needs them all, and their mean, 1.3, saves. 70 % and 50 % then
      // save too little against 1.3, though they would against full size.
      {"a step on the edge of saving is judged on all its frames",
       {{{1.5, 1.4, 1.2}, kSettle + kDown}, {{1.5, 1.4, 1.2}, 10000, true, 2, {1.5, 1.2, 1.2}}},
       {1, 1}},
      {"a scene whose cost ignores the scale stays at full size", {{{5.0}, 10000}}, {0}},
      // A large window on one core beside another program: the first step saves too little to
      // pay for its stretch, a deeper one saves enough.
      {"a deeper step that pays is tried after one that does not",
       {{{1.5, 1.45, 0.9}, kSettle + kDown},
        {{1.5, 1.45, 0.9}, kSettle + kJudge},
        {{1.5, 1.45, 0.9}, 10000}},
       {1, 2, 2}},
      {"a deeper step that pays is found past two that do not",
       {{{1.5, 1.45, 1.5, 0.9}, 10000}},
       {3}},
      // 0.97 saves less than a tenth of 1.05, but reaches the frame rate full size missed.
      {"a step that fits is kept though it saves little", {{{1.05, 0.97}, 10000}}, {1}},
      // Every third frame late: a median under the budget, yet a fifth of the frames missed.
      {"a step with a tail of late frames does not fit",
       {{{1.05, 0.95}, 10000, true, 3, {1.05, 1.5}}},
       {0}},
      {"the first step that fits is kept though a deeper one is cheaper",
       {{{2.0, 1.9, 0.8, 0.4}, 10000}},
       {2}},
      // No step reaches the frame rate: 70 % gives the most frames, 50 % not a tenth more.
      {"where no step fits the cheapest is held", {{{2.0, 1.9, 1.5, 1.45}, 10000}}, {2}},
      {"where no step fits and none saves, full size is held",
       {{{2.0, 2.1, 1.95, 2.4}, 10000}},
       {0}},
      // Mode 2's stalls and mode 1's matches: a scene that usually fits rides out a burst.
      {"a stall at full size does not reduce the scene",
       {{{0.6}, kSettle + 100},
        {{3.0}, kDown},
        {{0.6, 0.8}, kSettle + kJudge},
        {{0.6, 0.8}, 10000}},
       {0, 0, 0, 0}},
      {"a reduced step rides out a burst too, and leaves for an overload that lasts",
       {{{1.5, 0.9}, kDownAndJudged},
        {{1.5, 1.8}, kBurst - 1},
        {{1.5, 0.9}, 100},
        {{1.5, 1.8, 1.0}, kBurst}},
       {1, 1, 1, 2}},
      {"a burst at full size is ridden out, again and again",
       {{{0.4}, kSettle + 100},
        {{1.8, 1.4}, kBurst - 1},
        {{0.4, 0.9}, 20},
        {{1.8, 1.4}, kBurst - 1},
        {{0.4, 0.9}, 1000}},
       {0, 0, 0, 0, 0}},
      // A slower machine or a bigger window: the scene that fitted no longer does.
      {"an overload that lasts steps down after the wait",
       {{{0.6}, kSettle + 100}, {{1.5, 1.0}, kBurst - 1}, {{1.5, 1.0}, 1}, {{1.5, 1.0}, 10000}},
       {0, 0, 1, 1}},
      {"an overload that lasts goes on down to what fits",
       {{{0.6}, kSettle + 100}, {kFollowsPixels, 10000}},
       {0, 3}},
      // The frames before the run are mostly over budget, though never long enough in a row.
      {"a burst in a scene that usually does not fit steps down at once",
       {{{0.5}, kSettle},
        {{1.2}, kDown - 1},
        {{0.9}, 1},
        {{1.2}, kDown - 1},
        {{0.9}, 1},
        {{1.2}, kDown - 1},
        {{3.0, 1.0}, kDown}},
       {0, 0, 0, 0, 0, 0, 1}},
      {"a deeper step that does not save holds the step above", {{{1.5, 1.2, 1.15}, 10000}}, {1}},
      {"a scene that got cheaper returns to full size",
       {{{1.5, 0.9}, kDownAndJudged}, {{0.5, 0.3}, kUp - 1}, {{0.5, 0.3}, 1}, {{0.5}, 10000}},
       {1, 1, 0, 0}},
      // From 1.5 to 1.0 one step down saves more than the pixels: the pixels' growth, 1.38, is
      // taken. 0.55 grows to 0.76 and fits under 0.8, 0.6 does not.
      {"a sustained run with room steps back up",
       {{{1.5, 1.0}, kDownAndJudged}, {{0.55}, kUp - 1}, {{0.55}, 1}},
       {1, 1, 0}},
      // 85 % judged at 0.65: 0.6 is under it by less than a tenth, so only its growth counts.
      {"too little room keeps the step (hysteresis)",
       {{{1.5, 0.65}, kDownAndJudged}, {{0.6}, 10 * kUp}},
       {1, 1}},
      // The menu without the load that took it down: each new look of its board (one frame in
      // nine) is over budget at either step, the frames between have room. Back at full size
      // after 101 frames, 1.7 s at 60 frames a second.
      {"a late frame in every nine does not hold the step, nor take it again",
       {{{1.5, 1.0}, kDownAndJudged},
        {{0.5}, kUp + kUp / 9, true, 9, {1.3, 1.2}},
        {{0.5}, 1, true, 9, {1.3, 1.2}},
        {{0.5}, 10000, true, 9, {1.3, 1.2}}},
       {1, 1, 0, 0}},
      // 85 % judged at 0.6: 0.55 is not a tenth under it, the growth alone decides.
      {"frames without room hold the step until they are past",
       {{{1.5, 0.6}, kDownAndJudged},
        {{0.55}, kUp - kUnfit - 1},
        {{0.6}, kUnfit + 1},
        {{0.55}, kUp - kUnfit - 1},
        {{0.55}, 1}},
       {1, 1, 1, 1, 0}},
      {"a reduced step under a steady overload is held",
       {{{1.5, 1.0}, kDownAndJudged}, {{1.5, 1.0}, 10000, true, 9, {1.5, 0.5}}},
       {1, 1}},
      {"a third of the frames without room holds the step",
       {{{1.5, 0.5}, kDownAndJudged, true, 3, {1.5, 1.0}}, {{0.5}, 10000, true, 3, {1.0}}},
       {1, 1}},
      {"no step up before the step is judged",
       {{{1.5, 1.0}, kSettle + kDown}, {{0.1}, kSettle + kJudge + kUp - 2}, {{0.1}, 1}},
       {1, 1, 0}},
      // The steps learnt growths of 5 / 4, 4 / 3 and 3 / 2 from the steps above them: 0.3 at
      // the floor grows to 0.75 at full size, 0.5 to 0.75 at 70 % and 1.0 at 85 %.
      {"back up from the floor to full size at once",
       {{kFollowsPixels, 1000}, {{0.3}, kUp - 1}, {{0.3}, 1}},
       {3, 3, 0}},
      {"a board at rest at the floor climbs back as far as it fits",
       {{kFollowsPixels, 1000}, {{1.25, 1.0, 0.75, 0.5}, kUp}, {{1.25, 1.0, 0.75, 0.5}, 10000}},
       {3, 2, 2}},
      {"the cheapest step held returns to full size once the load has gone",
       {{{2.0, 1.9, 1.5, 1.45}, 1000}, {{0.3}, kUp - 1}, {{0.3}, 1}},
       {2, 2, 0}},
      {"a load that comes back takes the scene down to the cheapest step again",
       {{{2.0, 1.9, 1.5, 1.45}, 1000}, {{0.3}, kUp}, {{2.0, 1.9, 1.5, 1.45}, 1000}},
       {2, 0, 2}},
      // Mode 1 on one core beside another program: 30 late frames at full size, then down to
      // 50 %, which fits. The growths learnt under the load (1.2 / 0.95 from 70 %) make 0.65
      // look dear one step up; it is more than a tenth under the 0.95 50 % was judged at.
      {"a load that has gone gives back full size from the step that fitted it",
       {{{0.6}, kSettle + 100},
        {{1.8, 1.5, 1.2, 0.95}, 1000},
        {{0.65}, kUp - 1},
        {{0.65}, 1},
        {{0.65}, 10000}},
       {0, 3, 3, 0, 0}},
      // Held at 70 %, which cost 1.5 and fitted no better than its neighbours.
      {"a load that has gone gives back full size from the cheapest step held",
       {{{2.0, 1.9, 1.5, 1.45}, 1000}, {{0.9}, kUp - 1}, {{0.9}, 1}, {{0.9}, 10000}},
       {2, 2, 0, 0}},
      // 50 % runs under 0.95 by more than a tenth but full size is still over budget: one try,
      // then down again to what fits now, 70 %, judged at the cost it has now.
      {"a load that only eases is tried at full size once",
       {{{0.6}, kSettle + 100},
        {{1.8, 1.5, 1.2, 0.95}, 1000},
        {{1.3, 1.1, 0.9, 0.8}, kUp},
        {{1.3, 1.1, 0.9, 0.8}, 10000}},
       {0, 3, 0, 2}},
      // The floor fits at 0.8 and learnt a growth of 1.2 / 0.8: 0.76 is 1.14 one step up.
      {"a menu too dear one step up stays at the floor",
       {{{2.0, 1.6, 1.2, 0.8}, 1000}, {{0.76}, 10 * kUp}},
       {3, 3}},
      // Start-up and the intro: slow frames that are not steady.
      {"frames that are not steady never step down", {{{5.0}, 1000, false}, {{0.9}, 1000}}, {0, 0}},
      {"a frame that is not steady breaks a run over budget",
       {{{0.5}, kSettle}, {{1.2}, kDown - 1}, {{0.5}, 1, false}, {{1.2}, kDown - 1}, {{1.2}, 1}},
       {0, 0, 0, 0, 1}},
      {"a frame that is not steady breaks a run toward a step up",
       {{{1.5, 0.9}, kDownAndJudged},
        {{0.3}, kUp - 1},
        {{0.3}, 1, false},
        {{0.3}, kUp - 1},
        {{0.3}, 1}},
       {1, 1, 1, 1, 0}},
      // A load at the lower step costs what the step above did: the step down must not be
      // judged by it.
      {"frames that are not steady do not judge a step down",
       {{{1.2, 0.8}, kSettle + kDown}, {{1.2}, 1000, false}, {{1.2, 0.8}, kSettle + kJudge}},
       {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SceneScaleController controller;
    controller.Configure(kBudget);
    EXPECT_EQ(StepsAfter(controller, c.runs), c.steps) << c.name;
  }
}

// The frame-to-frame spread of a loaded machine: parts of the cost added to a scene's, never
// more than two frames in a row above it.
constexpr double kSpread[] = {0.06, -0.04, 0.08, 0.02, -0.07, 0.05, -0.03};

TEST(SceneScaleController, NoiseAroundALineDoesNotSwing) {
  const struct {
    const char* name;
    SceneCost cost;
    int changes;
    int step;
  } cases[] = {
      {"around the budget at full size", {1.0}, 0, 0},
      // 0.578 * 1.38 is 0.8, the line of a step up.
      {"around the line of a step up", {1.5, 0.578}, 1, 1},
      // Down through every step and back.
      {"a reduction that saves next to nothing", {1.2, 1.18}, 4, 0},
      {"no step fits, the deepest saves", {1.6, 1.55, 1.5, 1.2}, 3, 3},
  };
  for (const auto& c : cases) {
    SceneScaleController controller;
    controller.Configure(kBudget);
    int changes = 0;
    for (int frame = 0; frame < 20000; ++frame) {
      const int step = controller.Step();
      const double spread = kSpread[frame % std::size(kSpread)];
      controller.AfterFrame(Ns(CostAt(c.cost, step) * (1.0 + spread)));
      if (controller.Step() != step) ++changes;
    }
    EXPECT_EQ(changes, c.changes) << c.name;
    EXPECT_EQ(controller.Step(), c.step) << c.name;
  }
}

TEST(SceneScaleController, ScalesAreTheStepsAndNeverBelowTheFloor) {
  SceneScaleController controller;
  controller.Configure(kBudget);
  std::vector<float> seen{controller.Scale()};
  for (int i = 0; i < 1000; ++i) {
    // Far over budget, the cost following the scene's pixels.
    const float scale = controller.Scale();
    const float next = controller.AfterFrame(Ns(10.0 * scale * scale));
    if (next != seen.back()) seen.push_back(next);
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
    controller.AfterFrame(Ns(controller.Step() == 0 ? 1.1 : 0.5));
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
  StepsAfter(controller,
             {{{1.5}, kSettle + kDown}, {{0.5}, kSettle + kJudge + kUp}, {{1.5}, kSettle + kDown}});
  ASSERT_EQ(controller.Step(), 1);
  EXPECT_EQ(StepsAfter(controller, {{{0.5}, kSettle + kJudge + kUp}}), std::vector<int>{1})
      << "waits twice";
  EXPECT_EQ(StepsAfter(controller, {{{0.5}, kUp}}), std::vector<int>{0});
  // Hold full size long enough, then the next step up needs the plain run again.
  StepsAfter(controller, {{{0.9}, SceneScaleController::kFailedStepUpFrames + 1}});
  EXPECT_EQ(StepsAfter(controller, {{{1.5}, kBurst}, {{0.5}, kSettle + kJudge + kUp}}),
            (std::vector<int>{1, 0}));
}

// Another screen: what was learnt of the last one (its step, a failed step up, a step down that
// did not save) is forgotten.
TEST(SceneScaleController, ANewSceneStartsAtFullSizeWithNothingLearnt) {
  SceneScaleController controller;
  controller.Configure(kBudget);
  StepsAfter(controller, {{kFollowsPixels, 1000}});
  ASSERT_EQ(controller.Step(), 3);
  StepsAfter(controller, {{{0.5}, kSettle + kUp}, {{5.0}, kSettle + kDown}});
  ASSERT_EQ(controller.Step(), 3) << "a failed step up";
  controller.NewScene();
  EXPECT_EQ(controller.Step(), 0);
  EXPECT_EQ(controller.BudgetNs(), kBudget);
  EXPECT_EQ(
      StepsAfter(controller, {{{5.0, 1.0}, kSettle + kDown}, {{0.3}, kSettle + kJudge + kUp}}),
      (std::vector<int>{1, 0}))
      << "the step up waits no longer than the first one";

  StepsAfter(controller, {{{5.0}, 1000}});
  ASSERT_EQ(controller.LowestStep(), 0) << "a step down that did not save";
  controller.NewScene();
  EXPECT_EQ(controller.LowestStep(), SceneScaleController::kStepCount - 1);
  EXPECT_EQ(StepsAfter(controller, {{kFollowsPixels, 1000}}), std::vector<int>{3});
}

TEST(SceneScaleController, NoBudgetNeverStepsAndRestartKeepsTheStep) {
  SceneScaleController unknown;
  unknown.Configure(0);
  EXPECT_EQ(StepsAfter(unknown, {{{1e6}, 1000}}), std::vector<int>{0});

  SceneScaleController controller;
  controller.Configure(kBudget);
  StepsAfter(controller, {{{1.5}, kSettle + kDown}});
  ASSERT_EQ(controller.Step(), 1);
  controller.Restart();
  EXPECT_EQ(controller.Step(), 1);
  EXPECT_EQ(StepsAfter(controller, {{{9.0}, kSettle}}), std::vector<int>{1})
      << "the frames around a reset are not judged";
  controller.Configure(kBudget);
  EXPECT_EQ(controller.Step(), 0) << "a new budget starts from full size";
}

}  // namespace
