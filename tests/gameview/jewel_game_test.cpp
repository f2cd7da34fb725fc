// The running game and the mode state framework: pause and suspension, time, kinds and levels,
// the random kind, the game-over bookkeeping, and state registration and switching.

#include <gtest/gtest.h>

#include "core/clocks.h"
#include "core/game_random.h"
#include "core/player_profile.h"
#include "core/profile_links.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "game/board_actions.h"
#include "game/game_end_sequence.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_states.h"
#include "game/modes.h"
#include "game/special.h"
#include "gameview/board_view.h"
#include "gameview/floating_label.h"
#include "gameview/services.h"
#include "scene/scene.h"
#include "support/game_harness.h"

namespace VeltraQuorn {
namespace {

using game_harness::GameHarness;

// Notes what the game calls on its current state.
class ProbeState : public fsm::state {
 public:
  using fsm::state::state;
  void OnPointerDown(const Pointer& pointer) override { presses.push_back(pointer.x); }
  void Update() override { ++updates; }
  void Enter() override { log.push_back("enter"); }
  void Exit() override { log.push_back("exit"); }
  std::vector<float> presses;
  int updates = 0;
  std::vector<std::string> log;
};

std::shared_ptr<ProbeState> InstallProbe(JewelGame& game, const std::string& name = "probe") {
  auto probe = std::make_shared<ProbeState>(game);
  game.InstallState(name, probe);
  return probe;
}

MouseEvent At(float x, float y) {
  MouseEvent event;
  event.left = 1;
  event.x = x;
  event.y = y;
  return event;
}

// --- the generators -----------------------------------------------------------------------------

TEST(GameRandomTest, BothGeneratorsStepTheSameWayFromTheirOwnStarts) {
  FrameClock clock;
  GameContext context{clock};
  std::vector<int32_t> game, runtime;
  for (int i = 0; i < 4; ++i) {
    game.push_back(context.random.Next());
    runtime.push_back(context.rand.Next());
  }
  EXPECT_EQ(game, (std::vector<int32_t>{38, 7719, 21238, 2437}));
  // The C library's rand sequence from its start, on every platform.
  EXPECT_EQ(runtime, (std::vector<int32_t>{41, 18467, 6334, 26500}));
  GameRandom random;
  EXPECT_EQ(random.Range(10, 7), 10 + 38 % 7);
  // An empty range answers its start and still draws.
  EXPECT_EQ(random.Range(5, 0), 5);
  EXPECT_EQ(random.Range(5, -3), 5);
  EXPECT_EQ(random.Next(), 2437);
}

// --- pause and suspension -----------------------------------------------------------------------

class PauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness_.Ready()) << harness_.Error();
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM1Wait));
    JewelBoard& board = harness_.Board();
    // One of each board piece: resting jewels, a jewel playing its removal, a special, a label.
    board.Matches() = {{Cell{0, 0}}};
    RemoveMatches(board, true);
    ASSERT_TRUE(SpawnSpecialAtRandomFreeCell(board, 0, false));
    ShowTextLabel(board, u"x", {1, 0, 1});
  }

  // Whether every kind of board piece is shown (true), hidden (false), or mixed (nullopt).
  std::optional<bool> PiecesShown() {
    const BoardView& view = harness_.View();
    std::vector<bool> flags;
    const JewelView* jewel = view.JewelAt(4, 4);
    flags.push_back(jewel->GetModelNode()->enabled);
    flags.push_back(jewel->Effect(JewelView::kDefaultEffect)->enabled);
    flags.push_back(view.Dying().front()->GetModelNode()->enabled);
    flags.push_back(
        view.Effects().Special(harness_.Board().SpecialAt(0, 0)->Id())->Node()->enabled);
    flags.push_back(view.Effects().Labels().Labels().front()->IsVisible());
    const bool first = flags.front();
    for (bool flag : flags) {
      if (flag != first) return std::nullopt;
    }
    return first;
  }

  GameHarness harness_;
};

TEST_F(PauseTest, PauseAndSuspensionHideThePiecesAndAClearedPauseShowsThemAgain) {
  struct Step {
    char toggle;  // 'P' pause, 'S' suspension
    bool shown_after;
  };
  const std::vector<std::vector<Step>> sequences = {
      // An unpause shows the pieces although the game is still suspended; they stay shown.
      {{'P', false}, {'S', false}, {'P', true}, {'S', true}},
      // A cleared suspension keeps them hidden while the pause lasts.
      {{'S', false}, {'P', false}, {'S', false}, {'P', true}},
  };
  for (const auto& sequence : sequences) {
    for (const Step& step : sequence) {
      if (step.toggle == 'P') {
        harness_.Game().TogglePause();
      } else {
        harness_.Game().ToggleSuspended();
      }
      EXPECT_EQ(PiecesShown(), step.shown_after) << step.toggle;
    }
    EXPECT_FALSE(harness_.Game().IsPausedOrBlocked());
  }
}

TEST_F(PauseTest, APausedOrSuspendedGameDropsInputAndStandsStillButItsGameTimeRuns) {
  JewelGame& game = harness_.Game();
  std::shared_ptr<ProbeState> probe = InstallProbe(game);
  ASSERT_TRUE(game.ChangeState("probe"));
  const float game_time = game.GameTime();
  const float active_time = game.ActiveTime();
  const JewelView* dying = harness_.View().Dying().front().get();
  const float frame = dying->GetModelNode()->frame;

  for (char toggle : {'P', 'S'}) {
    if (toggle == 'P')
      game.TogglePause();
    else
      game.ToggleSuspended();
    game.OnPointerDown(At(0.5f, 0.5f));
    harness_.Frames(3);
    EXPECT_TRUE(probe->presses.empty()) << toggle;
    EXPECT_EQ(probe->updates, 0) << toggle;
    EXPECT_EQ(dying->GetModelNode()->frame, frame) << "animation stands still";
    if (toggle == 'P')
      game.TogglePause();
    else
      game.ToggleSuspended();
  }
  EXPECT_NEAR(game.GameTime() - game_time, 6.0f / 60.0f, 1e-5f);
  EXPECT_EQ(game.ActiveTime(), active_time);

  // The same press after resuming reaches the state, in pixels of the display mode.
  game.OnPointerDown(At(0.5f, 0.25f));
  ASSERT_EQ(probe->presses.size(), 1u);
  EXPECT_FLOAT_EQ(probe->presses[0], 512.0f);
  harness_.Frame();
  EXPECT_EQ(probe->updates, 1);
  EXPECT_NEAR(game.ActiveTime() - active_time, 1.0f / 60.0f, 1e-5f);
}

TEST_F(PauseTest, TimeGrowsByTheCappedFrameAndReachesTheScoreRecords) {
  JewelGame& game = harness_.Game();
  const float before = game.GameTime();
  FrameClock::Instance().SetDelta(2.0f);
  game.Update();
  EXPECT_FLOAT_EQ(game.GameTime() - before, 0.1f);
  // A high score's upload body carries both times, in milliseconds.
  PlayerProfile* profile = harness_.Context().profile;
  ASSERT_NE(profile, nullptr);
  game.Record().SetHighScore(1234);
  BinaryStream body;
  ASSERT_TRUE(profile->CopyScoreRecordBody(game.Mode(), body));
  int32_t fields[6] = {};
  for (int32_t& field : fields) body.ReadInt32(field);
  EXPECT_EQ(fields[4], SecondsToMilliseconds(game.GameTime()));
  EXPECT_EQ(fields[5], SecondsToMilliseconds(game.ActiveTime()));
}

// --- kinds, levels, end of game (definitions only) ----------------------------------------------

class KindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 10; ++i) definitions_.jewels.emplace_back();
    ModeDefinition mode;
    mode.pause_allowed = 1;
    definitions_.modes = {mode};
    context_.definitions = &definitions_;
  }
  ModeDefinition& Mode() { return definitions_.modes[0]; }

  // Nothing process-wide: the games run on this context alone.
  GameDefinitions definitions_;
  FrameClock clock_;
  GameContext context_{clock_};
};

// Records what a game tells its listeners.
class EventLog : public BoardListener {
 public:
  void OnBoardEvent(const BoardEvent& event) override { events.push_back(event); }
  template <class Event>
  std::vector<Event> Of() const {
    std::vector<Event> found;
    for (const BoardEvent& event : events) {
      if (const Event* match = std::get_if<Event>(&event)) found.push_back(*match);
    }
    return found;
  }
  std::vector<BoardEvent> events;
};

// Nothing shows this game: no painter, no pack. The player's swap and the line it makes are
// played and scored all the same, and told to whoever listens.
TEST_F(KindsTest, AGameWithoutAPainterSwapsAndScoresWhatItTellsItsListeners) {
  Mode().jewel_kinds = {0, 1, 2};
  Mode().initial_kind_count = -1;
  definitions_.combinations = {{3, 10}};
  JewelGame game(context_, RulesOfMode(0), 1);
  game.Start();
  EventLog log;
  game.Events().Listen(&log);
  JewelBoard& board = game.Board();
  // Row 0: A A B A; row 1: C C B C. Swapping (0, 2) and (0, 3) lines up A A A on row 0.
  const char* rows[2] = {"AABA", "CCBC"};
  for (int32_t row = 0; row < 2; ++row) {
    for (int32_t column = 0; column < 4; ++column) {
      board.PlaceNewJewel(column, row, rows[row][column] - 'A', false);
      board.Edit({row, column})->is_new = false;
    }
  }
  ASSERT_TRUE(board.CanSwap({0, 2}, {0, 3}));
  ASSERT_TRUE(board.SwapJewels({0, 2}, {0, 3}));
  EXPECT_EQ(board.Rules().KindAt(0, 2), 0);
  EXPECT_EQ(board.Rules().KindAt(0, 3), 1);
  const auto moved = log.Of<board_events::JewelMoved>();
  ASSERT_EQ(moved.size(), 2u);
  for (const board_events::JewelMoved& move : moved) {
    const bool rightwards = move.from == Cell{0, 2};
    EXPECT_EQ(move.to, rightwards ? (Cell{0, 3}) : (Cell{0, 2}));
    EXPECT_EQ(move.motion, rightwards ? Motion::kMoveRight : Motion::kMoveLeft);
  }

  ASSERT_TRUE(FindMatches(board, false));
  game.Record().ScoreLines(board);
  EXPECT_EQ(game.Record().score, 5 * 10) << "the line factor times the combination's value";
  const auto labels = log.Of<board_events::Label>();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, u"50");
  EXPECT_FLOAT_EQ(labels[0].position.x, 1.0f) << "over the line's middle column";
  game.Events().Forget(&log);
}

TEST_F(KindsTest, KindsInPlayFollowTheLevelAndDropEntriesOutsideTheDefinitions) {
  struct Case {
    std::vector<int32_t> list;
    int32_t initial;
    int32_t level;
    std::vector<int32_t> in_play;
    bool has_next;
    bool cleared_last;
  };
  const Case cases[] = {
      // -1: the whole list at every level (the level tests count from -1).
      {{0, 1, 2, 3, 4, 5, 6}, -1, 0, {0, 1, 2, 3, 4, 5, 6}, true, false},
      {{0, 1, 2, 3, 4, 5, 6}, -1, 2, {0, 1, 2, 3, 4, 5, 6}, true, false},
      {{9, 1, 2, 3, 4, 5, 6, 7, 8}, 5, 2, {9, 1, 2, 3, 4, 5, 6}, true, false},
      // Playing the last level is not having cleared it; the level past it is.
      {{0, 1, 2, 3, 4, 5, 6}, 5, 2, {0, 1, 2, 3, 4, 5, 6}, true, false},
      {{0, 1, 2, 3, 4, 5, 6}, 5, 3, {0, 1, 2, 3, 4, 5, 6}, false, true},
      {{0, 1, 2}, 5, 2, {0, 1, 2}, false, true},
      // Entries outside the ten definitions go; duplicates stay.
      {{-1, 3, 10, 3, 99, 2}, -1, 0, {3, 3, 2}, true, false},
      {{0, 1, 2}, -5, 0, {}, true, false},
  };
  for (const Case& c : cases) {
    Mode().jewel_kinds = c.list;
    Mode().initial_kind_count = c.initial;
    JewelGame game(context_, RulesOfMode(0), 1);
    game.Board().level = c.level;
    game.Start();
    SCOPED_TRACE(testing::Message() << c.initial << " at level " << c.level);
    EXPECT_EQ(game.KindsInPlay(), c.in_play);
    EXPECT_EQ(game.HasNextLevel(), c.has_next);
    EXPECT_EQ(game.ClearedLastLevel(), c.cleared_last);
  }
}

TEST_F(KindsTest, ARandomKindAvoidsTheExcludedKindsAndNoKindCostsNoDraw) {
  Mode().jewel_kinds = {5, 6, 7};
  Mode().initial_kind_count = -1;
  JewelGame game(context_, RulesOfMode(0), 1);
  // The record's slowdown roll has drawn once already.
  const uint32_t before = context_.random.State();
  EXPECT_EQ(game.PickRandomKind(), -1) << "no kinds before Start";
  EXPECT_EQ(context_.random.State(), before);
  game.Start();
  // Without exclusions the draw picks value % 3 of the list.
  uint32_t seed = context_.random.State();
  const int32_t first = game.PickRandomKind();
  context_.random.SetState(seed);
  EXPECT_EQ(first, (std::vector<int32_t>{5, 6, 7})[context_.random.Next() % 3]);

  for (int32_t kind : {5, 7}) {
    // A cleared colour: the match list's first group holds every jewel of the kind.
    JewelBoard& board = game.Board();
    board.PlaceNewJewel(0, 0, kind, true);
    board.Matches() = {{Cell{0, 0}}};
    ExcludeClearedKind(board);
    board.DeleteJewels();
  }
  EXPECT_EQ(game.Board().excluded_kinds, (std::vector<int32_t>{5, 7}));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(game.PickRandomKind(), 6);

  game.Board().Matches() = {};
  game.Board().PlaceNewJewel(0, 0, 6, true);
  game.Board().Matches() = {{Cell{0, 0}}};
  ExcludeClearedKind(game.Board());
  game.Board().DeleteJewels();
  seed = context_.random.State();
  EXPECT_EQ(game.PickRandomKind(), -1) << "every kind excluded";
  EXPECT_EQ(context_.random.State(), seed) << "and no draw";
  EXPECT_EQ(game.Board().RandomKind(), -1) << "the board draws through its game";
}

// A profile store that only counts the saves.
class CountingStore : public ProfileStore {
 public:
  explicit CountingStore(int* writes) : writes_(writes) {}
  bool Read(BinaryStream&) override { return false; }
  bool Write(const BinaryStream&) override {
    ++*writes_;
    return true;
  }

 private:
  int* writes_;
};

TEST_F(KindsTest, GameOverSavesTheProfileAndStartsTheEndingOnlyWhenAsked) {
  int writes = 0;
  PlayerProfile profile(std::make_unique<CountingStore>(&writes));
  context_.profile = &profile;
  JewelGame game(context_, RulesOfMode(0), 1);
  EXPECT_TRUE(game.CanPause());
  game.GameOver(false);
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(game.HasEndSequence());
  EXPECT_FALSE(game.IsEndSequenceFinished());
  EXPECT_TRUE(game.CanPause());

  game.GameOver(true);
  EXPECT_EQ(writes, 2);
  ASSERT_TRUE(game.HasEndSequence());
  EXPECT_FALSE(game.IsEndSequenceFinished());
  EXPECT_FALSE(game.CanPause()) << "the ending cannot be paused";
  game.EndSequence()->state = GameEndSequence::kFinalState;
  EXPECT_TRUE(game.IsEndSequenceFinished());

  Mode().pause_allowed = 0;
  JewelGame unpausable(context_, RulesOfMode(0), 1);
  EXPECT_FALSE(unpausable.CanPause());
  context_.definitions = nullptr;
  EXPECT_FALSE(unpausable.CanPause()) << "no definitions";
}

// --- the state framework ------------------------------------------------------------------------

TEST_F(KindsTest, EachModeRegistersItsOwnStatesAndStartsInItsStartState) {
  const size_t counts[] = {4, 10, 4, 4, 4, 8};
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    definitions_.modes.resize(6);
    JewelGame game(context_, RulesOfMode(mode), 1);
    EXPECT_EQ(game.StateCount(), counts[mode]) << mode;
    EXPECT_EQ(game.CurrentStateName(), RulesOfMode(mode).StartState());
    for (const StateEntry& entry : RulesOfMode(mode).States())
      EXPECT_TRUE(game.FindState(entry.name));
    EXPECT_EQ(game.Board().Rules().CountJewels(), 0);
  }
  JewelGame game(context_, RulesOfMode(2), 1);
  const std::shared_ptr<fsm::state> start = game.CurrentState();
  EXPECT_FALSE(game.ChangeState(state_names::kM2Check)) << "a state of another mode";
  EXPECT_FALSE(game.FindState(state_names::kM2Check));
  EXPECT_EQ(game.CurrentState(), start);
  JewelGame none(context_, RulesOfMode(9), 1);
  EXPECT_EQ(none.StateCount(), 0u);
  EXPECT_FALSE(none.CurrentState());
  none.OnPointerDown(At(0.5f, 0.5f));  // nothing to reach
  none.Update();
}

TEST_F(KindsTest, ASwitchExitsTheOldStateBeforeEnteringTheNewOneEvenWhenTheyAreTheSame) {
  JewelGame game(context_, RulesOfMode(0), 1);
  auto a = InstallProbe(game, "a");
  auto b = InstallProbe(game, "b");
  ASSERT_TRUE(game.ChangeState("a"));
  ASSERT_TRUE(game.ChangeState("b"));
  EXPECT_EQ(a->log, (std::vector<std::string>{"enter", "exit"}));
  EXPECT_EQ(b->log, (std::vector<std::string>{"enter"}));
  EXPECT_EQ(game.PreviousState(), a);
  ASSERT_TRUE(game.ChangeState("b"));
  EXPECT_EQ(b->log, (std::vector<std::string>{"enter", "exit", "enter"}));
  EXPECT_EQ(game.CurrentState(), b);
  EXPECT_EQ(game.PreviousState(), b);
}

// Switches on its first press; notes which state is current while it enters.
class SwitchingState : public fsm::state {
 public:
  using fsm::state::state;
  void OnPointerDown(const Pointer&) override { ChangeState("probe"); }
  void Enter() override { current_while_entering = Owner().CurrentStateName(); }
  std::string current_while_entering;
};

TEST_F(KindsTest, TwoPressesInOneFrameReachTheStateTheFirstSwitchedTo) {
  JewelGame game(context_, RulesOfMode(0), 1);
  auto switching = std::make_shared<SwitchingState>(game);
  game.InstallState("switching", switching);
  auto probe = InstallProbe(game);
  ASSERT_TRUE(game.ChangeState("switching"));
  EXPECT_EQ(switching->current_while_entering, state_names::kM1Start);
  game.OnPointerDown(At(0.1f, 0.1f));
  game.OnPointerDown(At(0.2f, 0.2f));
  EXPECT_EQ(game.CurrentStateName(), "probe");
  ASSERT_EQ(probe->presses.size(), 1u);
  EXPECT_EQ(probe->updates, 0) << "a state entered in a frame updates from the next one";
  game.Update();
  EXPECT_EQ(probe->updates, 1);
}

}  // namespace
}  // namespace VeltraQuorn
