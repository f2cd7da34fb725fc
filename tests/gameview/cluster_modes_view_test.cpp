// What the view shows and sounds of the cluster modes (2 and 6): the selection's preview and its
// time-out, removals and refills, presses at other display sizes, the level's end, the gravity
// keys while paused, swipes, the closing voice, the gravity indicators and the kinds' counts.
// Over the content pack.

#include <algorithm>
#include <cmath>

#include "game/cluster_modes_fixture.h"
#include "game/game_end_sequence.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"
#include "gameview/jewel_painter.h"
#include "scene/scene.h"
#include "scoring_view_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace cluster_testing;

// The cases that also check what the player sees or hears: over the pack.
class ClusterModesViewTest : public ScoringShown<ClusterModesTest> {
 protected:
  // The preview label's place on the board against the middle of its cluster's jewels as the
  // scene holds them (x and z; the label floats above the board).
  void ExpectPreviewOver(const std::vector<Cell>& cluster) {
    const FloatingLabel* preview = nullptr;
    for (const auto& label : Labels().Labels()) {
      if (label->Kind() == kLabelClusterPreview) preview = label.get();
    }
    ASSERT_NE(preview, nullptr);
    float x = 0.0f, z = 0.0f;
    for (const Cell& cell : cluster) {
      const JewelView* jewel = shown_.View().JewelAt(cell.row, cell.column);
      ASSERT_NE(jewel, nullptr);
      x += jewel->GetModelNode()->world_position.x;
      z += jewel->GetModelNode()->world_position.z;
    }
    const auto count = static_cast<float>(cluster.size());
    EXPECT_NEAR(preview->Position().x, x / count, 0.01f);
    EXPECT_NEAR(preview->Position().z, z / count, 0.01f);
  }
  std::vector<std::string> PreviewTexts() {
    std::vector<std::string> texts;
    for (const auto& label : Labels().Labels()) {
      if (label->Kind() == kLabelClusterPreview) texts.push_back(NarrowString(label->Text()));
    }
    return texts;
  }
};

// --- mode 2
// ---------------------------------------------------------------------------------------

TEST_F(ClusterModesViewTest, Mode2SelectionPreviewsItsScoreMovesOnlyToAClusterAndTimesOut) {
  // A four of A (one more A elsewhere), a pair of C that is the whole colour, lone B and D.
  Play(kModeClearingClusters, BottomRows({"AAB.....", "AACCD..A"}));
  harness_.Press(0, 0);
  EXPECT_EQ(Spinning(), 0) << "a press alone does nothing";
  harness_.Release(0, 0);
  EXPECT_EQ(Spinning(), 4);
  EXPECT_TRUE(Spins(1, 1));
  EXPECT_TRUE(shown_.IsModeSoundPlaying(97));
  EXPECT_EQ(PreviewTexts(), std::vector<std::string>{"12000"});

  // A lone jewel is no cluster: the invalid sound, and the selection stays.
  harness_.Click(1, 2);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(99));
  EXPECT_EQ(Spinning(), 4);
  EXPECT_EQ(PreviewTexts().size(), 1u);
  // Outside every cell nothing happens.
  harness_.ReleaseAt(2.0f, 2.0f);
  EXPECT_EQ(Spinning(), 4);

  // Another cluster takes the selection, and its wait starts afresh.
  harness_.Frames(30);
  harness_.Click(0, 2);
  EXPECT_TRUE(Spins(0, 3));
  EXPECT_EQ(Spinning(), 2);
  EXPECT_FALSE(shown_.IsModeSoundPlaying(98)) << "moved without the deselect sound";
  EXPECT_EQ(PreviewTexts(), std::vector<std::string>{"2x2000"}) << "the whole colour doubles";
  // A pair along row 0: the preview stands between its two jewels, not across the diagonal.
  ExpectPreviewOver({{0, 2}, {0, 3}});

  // Left alone for the wait interval it deselects with its sound.
  int frames = 0;
  ASSERT_TRUE(harness_.RunUntil([&] { return ++frames, Spinning() == 0; }));
  EXPECT_NEAR(frames, 240, 2);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(98));
  EXPECT_EQ(Spinning(), 0);
  EXPECT_TRUE(PreviewTexts().empty());
  EXPECT_EQ(Record().score, 0);
  EXPECT_EQ(State(), state_names::kM2Wait);
}

TEST_F(ClusterModesViewTest,
       Mode2RemovalScoresDropsClosesColumnsAndRefillsWithoutTheClearedColour) {
  Play(kModeClearingClusters, BottomRows({"...B....", "...AA...", "..CAAC.."}));
  harness_.Click(1, 3);
  harness_.Click(0, 4);
  EXPECT_EQ(State(), state_names::kM2Remove);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(106));
  EXPECT_EQ(Record().score, 24000) << "1000 x 4 x 3, doubled for the whole colour";
  EXPECT_TRUE(PreviewTexts().empty());
  const int32_t a = harness_.LetterKind('A');
  EXPECT_EQ(Board().excluded_kinds, std::vector<int32_t>{a});

  // B falls onto row 0, then column 5 slides left into the emptied column 4.
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM2Move));
  EXPECT_EQ(harness_.BoardText().substr(63), "..CB.C..");
  EXPECT_TRUE(shown_.IsModeSoundPlaying(104));
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM2Regenerate));
  EXPECT_EQ(harness_.BoardText().substr(65, 3), "CBC") << harness_.BoardText();
  EXPECT_TRUE(shown_.IsModeSoundPlaying(96));
  // Every emptied column got new jewels, and none of the cleared colour.
  EXPECT_TRUE(Board().Rules().EmptyColumns().empty());
  EXPECT_EQ(Board().Rules().CountKind(a), 0);
  ASSERT_TRUE(harness_.RunUntil(
      [&] { return State() == state_names::kM2Wait || State() == state_names::kM2GameOver; }));
  EXPECT_TRUE(Board().Rules().AreColumnsCompact());
  EXPECT_EQ(harness_.BoardText().find('?'), std::string::npos);
}

// At display modes other than 1024 x 768 a press near the edge of a cell is still that cell's:
// the second press there clears the chosen cluster, and the neighbour's cluster beyond the edge
// is never chosen instead. Where the cell lies is where the camera shows its centre; its edge
// is halfway to the neighbour's.
TEST_F(ClusterModesViewTest, Mode2ASecondPressNearACellsEdgeClearsItsClusterAtOtherDisplaySizes) {
  // The pair of A is chosen on its jewel at row 1, column 1; beside it a pair of B (column 2),
  // above it a pair of C (row 2).
  const std::vector<std::string> rows = BottomRows({".CC.....", "AABB....", "DEDE...."});
  const Cell chosen{1, 1};
  const struct {
    uint32_t width;
    uint32_t height;
  } sizes[] = {{1366, 768}, {1280, 1024}, {1920, 1080}};
  const struct {
    Cell neighbour;
    char kind;
  } edges[] = {{{1, 2}, 'B'}, {{2, 1}, 'C'}};
  for (const auto& size : sizes) {
    shown_.SetDisplaySize(size.width, size.height);
    for (const auto& edge : edges) {
      // Pixels inside the edge; from a few in, the press must clear.
      for (const float inset : {0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 5.0f, 10.0f}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", " << inset
                                        << " px inside the edge towards " << edge.kind);
        Play(kModeClearingClusters, rows);
        float x = 0.0f, y = 0.0f, nx = 0.0f, ny = 0.0f;
        ASSERT_TRUE(harness_.CellToScreen(chosen.row, chosen.column, x, y));
        ASSERT_TRUE(harness_.CellToScreen(edge.neighbour.row, edge.neighbour.column, nx, ny));
        const float toward = 0.5f - inset / std::hypot(nx - x, ny - y);
        harness_.Click(chosen.row, chosen.column);
        ASSERT_TRUE(Spins(chosen.row, chosen.column));
        harness_.PressAt(x + (nx - x) * toward, y + (ny - y) * toward);
        harness_.ReleaseAt(x + (nx - x) * toward, y + (ny - y) * toward);
        EXPECT_FALSE(Spins(edge.neighbour.row, edge.neighbour.column))
            << "the neighbour's cluster was chosen";
        if (inset >= 3.0f) {
          EXPECT_EQ(State(), state_names::kM2Remove) << "the pair stays";
        }
      }
    }
  }
}

// --- levels, in both modes
// ------------------------------------------------------------------------

TEST_F(ClusterModesViewTest, ClearingTheBoardPausesThenFillsTheNextLevelOrEndsAfterTheLast) {
  struct Case {
    int32_t mode;
    int32_t level;                // the level being cleared
    int32_t kinds;                // kinds in play on the next level; 0: the game ends
    std::vector<int32_t> counts;  // the next level's jewels per kind, sorted
    int32_t screenshots;          // taken by the pause
  };
  const Case cases[] = {
      // Every level of both modes, each with every kind in play on its board.
      {kModeClearingClusters, 0, 4, {16, 16, 16, 16}, 0},
      {kModeClearingClusters, 1, 5, {12, 12, 12, 14, 14}, 0},
      {kModeClearingClusters, 2, 6, {10, 10, 10, 10, 12, 12}, 0},
      {kModeClearingClusters, 3, 7, {8, 8, 8, 10, 10, 10, 10}, 0},
      {kModeClearingClusters, 4, 0, {}, 0},
      {kModeGravitySwitch, 0, 4, {16, 16, 16, 16}, 1},
      {kModeGravitySwitch, 1, 5, {12, 12, 12, 14, 14}, 1},
      {kModeGravitySwitch, 2, 6, {10, 10, 10, 10, 12, 12}, 1},
      {kModeGravitySwitch, 3, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode + 1 << " level " << c.level);
    Play(c.mode, BottomRows({"AA......"}));
    Board().level = c.level;
    harness_.Game().PrepareKinds();
    achievements_.unlocked.clear();
    screenshots_ = 0;
    harness_.Click(0, 0);
    harness_.Click(0, 1);
    const bool last = c.kinds == 0;
    const char* congratulations = c.mode == kModeClearingClusters ? state_names::kM2Congratulations
                                                                  : state_names::kM6Congratulations;
    const char* game_over =
        c.mode == kModeClearingClusters ? state_names::kM2GameOver : state_names::kM6GameOver;
    ASSERT_TRUE(harness_.RunUntilState(last ? game_over : congratulations));
    EXPECT_EQ(Board().level, c.level + 1);
    if (last) {
      EXPECT_TRUE(harness_.Game().HasEndSequence());
      EXPECT_EQ(achievements_.IsUnlocked(achievement_ids::kAllBonusLevels),
                c.mode == kModeGravitySwitch);
      continue;
    }
    EXPECT_TRUE(harness_.Game().ShowsCongratulations());
    EXPECT_TRUE(VoicePlays(kVoiceLevelCleared));
    EXPECT_EQ(screenshots_, c.screenshots);
    int frames = 0;
    ASSERT_TRUE(
        harness_.RunUntil([&] { return ++frames, !harness_.Game().ShowsCongratulations(); }));
    EXPECT_NEAR(frames, 181, 2) << "three seconds";
    EXPECT_TRUE(shown_.IsModeSoundPlaying(95));
    EXPECT_EQ(static_cast<int32_t>(harness_.Game().KindsInPlay().size()), c.kinds);
    EXPECT_TRUE(Board().Rules().IsFull());
    EXPECT_EQ(SortedCounts(), c.counts);
    EXPECT_TRUE(Board().excluded_kinds.empty());
    ASSERT_TRUE(harness_.RunUntilState(WaitName(c.mode)));
  }
}

TEST_F(ClusterModesViewTest, Mode6GravityKeysDoNothingWhilePausedOrSuspended) {
  for (const bool suspend : {false, true}) {
    SCOPED_TRACE(suspend ? "suspended" : "paused");
    Play(kModeGravitySwitch, kGravityBoard);
    ASSERT_TRUE(harness_.RunUntil([&] { return !shown_.IsModeSoundPlaying(110); }));
    const std::string board = harness_.BoardText();
    auto toggle = [&] {
      if (suspend) {
        harness_.Game().ToggleSuspended();
      } else {
        harness_.Game().TogglePause();
      }
    };
    toggle();
    harness_.Game().SetGravity(kGravityLeft);
    EXPECT_FALSE(shown_.IsModeSoundPlaying(110));
    harness_.Frames(5);
    toggle();
    harness_.Frames(30);
    EXPECT_EQ(State(), state_names::kM6Wait);
    EXPECT_EQ(Board().gravity, kGravityDown);
    EXPECT_EQ(harness_.BoardText(), board);
    EXPECT_EQ(achievements_.gravity_count, 0);

    // The same key once the game runs again.
    harness_.Game().SetGravity(kGravityLeft);
    EXPECT_EQ(State(), state_names::kM6Remove);
    EXPECT_TRUE(shown_.IsModeSoundPlaying(110));
    EXPECT_EQ(achievements_.gravity_count, 1);
    achievements_.gravity_count = 0;
  }
}

TEST_F(ClusterModesViewTest, Mode6SwipesTurnGravityAndAShortOneIsAClick) {
  struct Case {
    float dx, dy;
    Gravity direction;
  };
  const Case cases[] = {
      {-50.0f, 0.0f, kGravityLeft}, {50.0f, 0.0f, kGravityRight}, {0.0f, -50.0f, kGravityUp},
      {0.0f, 50.0f, kGravityDown},  {30.0f, 30.0f, kGravityDown}, {-30.0f, -30.0f, kGravityUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    Play(kModeGravitySwitch, kGravityBoard);
    Board().gravity = static_cast<Gravity>((c.direction + 1) % 4);
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(harness_.CellToScreen(1, 2, x, y));
    harness_.PressAt(x, y);
    harness_.MoveAt(x + c.dx, y + c.dy);
    EXPECT_EQ(Board().gravity, c.direction);
    EXPECT_EQ(State(), state_names::kM6Remove);
    harness_.ReleaseAt(x, y);
    EXPECT_TRUE(PreviewTexts().empty()) << "a swipe's release selects nothing";
  }

  // Exactly the threshold is no swipe: the release clicks.
  Play(kModeGravitySwitch, kGravityBoard);
  float x = 0.0f, y = 0.0f;
  ASSERT_TRUE(harness_.CellToScreen(1, 2, x, y));
  harness_.PressAt(x, y);
  harness_.MoveAt(x + 40.0f, y);
  harness_.ReleaseAt(x, y);
  EXPECT_EQ(Board().gravity, kGravityDown);
  EXPECT_EQ(Spinning(), 2);
  // A move without a press turns nothing.
  harness_.MoveAt(x + 200.0f, y);
  EXPECT_EQ(Board().gravity, kGravityDown);
}

TEST_F(ClusterModesViewTest, Mode6PreviewsStayWithAKeptSelectionAndCountTheWholeColourBonus) {
  Play(kModeGravitySwitch, kGravityBoard);
  harness_.Click(1, 2);
  harness_.Game().SetGravity(kGravityDown);
  EXPECT_EQ(PreviewTexts(), std::vector<std::string>{"2x1000"});
  harness_.Game().SetGravity(kGravityRight);
  EXPECT_TRUE(PreviewTexts().empty());

  Play(kModeGravitySwitch, BottomRows({"..D.....", "..AAA...", "..BCA..."}));
  harness_.Click(1, 3);
  EXPECT_EQ(PreviewTexts(), std::vector<std::string>{"2x6000"});
}

// The closing voice tells a cleared last level from a game lost on it.
TEST_F(ClusterModesViewTest, Mode6ClosingVoiceFollowsWhetherTheLastLevelWasCleared) {
  constexpr int32_t kVoiceLastLevelCleared = 64;
  constexpr int32_t kVoiceGameEnd = 57;
  struct Case {
    const char* what;
    int32_t level;
    std::vector<std::string> rows;
    bool cleared;
  };
  const Case cases[] = {
      {"the last level cleared", 3, BottomRows({"AA......"}), true},
      {"the last level lost", 3, BottomRows({"AA.....B"}), false},
      {"an earlier level lost", 1, BottomRows({"AA.....B"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Play(kModeGravitySwitch, c.rows);
    // No new best score, whose voice would speak instead.
    harness_.Context().profile->SetScore(kModeGravitySwitch, kMax);
    Board().level = c.level;
    harness_.Game().PrepareKinds();
    harness_.Click(0, 0);
    harness_.Click(0, 1);
    ASSERT_TRUE(harness_.RunUntilState(state_names::kM6GameOver));
    GameEndSequence* ending = harness_.Game().EndSequence();
    ASSERT_NE(ending, nullptr);
    SilenceVoices();
    screenshots_ = 0;
    ASSERT_TRUE(harness_.RunUntil([&] { return ending->state == GameEndSequence::kSpinUp; }));
    EXPECT_EQ(VoicePlays(kVoiceLastLevelCleared), c.cleared);
    EXPECT_EQ(VoicePlays(kVoiceGameEnd), !c.cleared);
    EXPECT_EQ(screenshots_, c.cleared ? 1 : 0);
  }
}

// --- side boards, in both modes
// -------------------------------------------------------------------

// Each entry of the counter board counts its kind on the board, most frequent first, and shows
// as a jewel of its kind.
void ExpectCountsOfBoard(const CounterBoard& counter, const JewelBoard& board,
                         const SideBoardView& shown) {
  ASSERT_GT(counter.EntryCount(), 0);
  for (int32_t i = 0; i < counter.EntryCount(); ++i) {
    const CounterBoard::Entry entry = counter.GetEntry(i);
    EXPECT_EQ(entry.count, board.Rules().CountKind(entry.kind)) << "entry " << i;
    if (i > 0) {
      EXPECT_LE(entry.count, counter.GetEntry(i - 1).count);
    }
    ASSERT_NE(shown.CounterJewel(CounterBoard::kSlots - 1 - i), nullptr);
    EXPECT_EQ(shown.CounterJewel(CounterBoard::kSlots - 1 - i)->Kind(), entry.kind);
  }
}

// The indicator of the direction shows its "on" effect, the other three their "off" effects.
void ExpectIndicatorsShow(const SideBoardView& indicators, Gravity direction) {
  for (Gravity d : {kGravityDown, kGravityUp, kGravityLeft, kGravityRight}) {
    ASSERT_NE(indicators.Indicator(d), nullptr);
    EXPECT_EQ(indicators.Indicator(d)->IsShown(1), d == direction) << d;
    EXPECT_EQ(indicators.Indicator(d)->IsShown(0), d != direction) << d;
  }
}

TEST_F(ClusterModesViewTest, Mode6ShowsItsGravityAndCountsTheKindsLeft) {
  harness_.StartGame(kModeGravitySwitch);
  ASSERT_TRUE(harness_.Game().HasGravityIndicators());
  CounterBoard* counter = harness_.Game().GetCounterBoard();
  ASSERT_NE(counter, nullptr);
  Board().gravity = kGravityLeft;
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Check));
  EXPECT_EQ(Board().gravity, kGravityDown) << "a new game falls down";
  ExpectIndicatorsShow(shown_.View().SideBoards(), kGravityDown);
  ExpectCountsOfBoard(*counter, Board(), shown_.View().SideBoards());

  Play(kModeGravitySwitch, kGravityBoard);
  counter = harness_.Game().GetCounterBoard();
  harness_.Game().SetGravity(kGravityUp);
  ExpectIndicatorsShow(shown_.View().SideBoards(), kGravityUp);
  EXPECT_TRUE(shown_.IsModeSoundPlaying(110));
  EXPECT_EQ(achievements_.gravity_count, 1);
  harness_.Game().SetGravity(kGravityUp);
  EXPECT_EQ(achievements_.gravity_count, 1) << "the same direction is no switch";
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM6Wait));

  // A removed cluster leaves the counter board counting what is left.
  harness_.Click(7, 5);
  harness_.Click(7, 5);
  ASSERT_EQ(State(), state_names::kM6Remove);
  EXPECT_EQ(Board().Rules().CountJewels(), 2);
  ExpectCountsOfBoard(*counter, Board(), shown_.View().SideBoards());
  EXPECT_EQ(counter->GetEntry(0).count, 2);
}

TEST_F(ClusterModesViewTest, Mode2CountsTheKindsOfEachBonusLevel) {
  Play(kModeClearingClusters, BottomRows({"AA......"}));
  CounterBoard* counter = harness_.Game().GetCounterBoard();
  ASSERT_NE(counter, nullptr);
  EXPECT_FALSE(harness_.Game().HasGravityIndicators());
  EXPECT_EQ(shown_.View().SideBoards().Indicator(kGravityDown), nullptr);
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM2Bonus, 400));
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM2Check));
  EXPECT_EQ(counter->EntryCount(), 4);
  ExpectCountsOfBoard(*counter, Board(), shown_.View().SideBoards());
}
}  // namespace
}  // namespace VeltraQuorn
