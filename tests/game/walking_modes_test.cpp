// Modes 4 and 5 played through the pointer: selection, walks along shortest paths, walls, the
// specials set off by a click, the timed arrivals of mode 4, the preview groups of mode 5, the
// ends of both, and whole games played by a scripted player.

#include <algorithm>
#include <cstdio>
#include <set>

#include "game/astar_grid.h"
#include "game/jewel_game.h"
#include "game/side_boards.h"
#include "game/special.h"
#include "gameview/jewel_painter.h"
#include "scoring_fixture.h"

namespace VeltraQuorn {
namespace {

using namespace scoring_testing;

// A full board on which no 2 x 2 square of one kind stands.
const std::vector<std::string> kCheckerBoard = {"ABABABAB", "BABABABA", "ABABABAB", "BABABABA",
                                                "ABABABAB", "BABABABA", "ABABABAB", "BABABABA"};

class WalkingModesTest : public ScoringTest {
 protected:
  explicit WalkingModesTest(const game_harness::Options& options = game_harness::RulesOnly())
      : ScoringTest(options) {}
  // A game of the mode waiting for the player on the literal board; nothing arrives unless the
  // test lets it.
  void Play(int32_t mode, const std::vector<std::string>& rows, bool arrivals = false) {
    if (!arrivals) {
      Defines().M4_JewelGenerationStartDelay = kNever;
      Defines().M5_JewelGenerationStartDelay = kNever;
    }
    harness_.StartGame(mode);
    ASSERT_TRUE(
        harness_.RunUntilState(mode == kModeZuzide ? state_names::kM4Wait : state_names::kM5Wait));
    harness_.SetBoard(rows);
    ClearLabels();
  }
  std::string State() { return harness_.Game().CurrentStateName(); }
  // A jewel is named by its id, which it keeps wherever it walks; 0 for an empty cell.
  uint32_t At(int32_t row, int32_t column) {
    const BoardRules::CellState* jewel = Board().JewelAt(row, column);
    return jewel != nullptr ? jewel->id : 0;
  }
  // Where the jewel stands now; off the board once it has gone.
  Cell Where(uint32_t id) { return Board().FindJewel(id).value_or(Cell{-1, -1}); }
  // The jewel's state where it stands now.
  const BoardRules::CellState& Of(uint32_t id) {
    static const BoardRules::CellState kGone{};
    const BoardRules::CellState* jewel = Board().JewelAt(Where(id).row, Where(id).column);
    return jewel != nullptr ? *jewel : kGone;
  }
  BoardRules::CellState& Edit(uint32_t id) { return *Board().Edit(Where(id)); }
  bool Shakes(uint32_t id) { return Of(id).motion.Current() == Motion::kShake; }
  bool Rests(uint32_t id) { return Of(id).Idle() && Of(id).motion.Speed() == 0.0f; }
  uint32_t Selected() {
    const std::optional<Cell> cell = Board().Selected();
    return cell ? At(cell->row, cell->column) : 0;
  }
  // A fresh special of the kind on the cell.
  Special& PutSpecial(int32_t kind, int32_t row, int32_t column) {
    std::shared_ptr<Special> special = Board().Specials().Make(kind);
    Board().Specials().Set(row, column, special);
    return *special;
  }
  // Frames until the jewel has no target and rests; the cells it stood on, in order.
  std::vector<Cell> FollowWalk(uint32_t id, int max_frames = 600) {
    std::vector<Cell> cells{Where(id)};
    for (int frame = 0; frame < max_frames; ++frame) {
      harness_.Frame();
      const Cell now = Where(id);
      if (!(now == cells.back())) cells.push_back(now);
      if (!Of(id).has_target && Of(id).Idle()) break;
    }
    return cells;
  }
  int32_t LabelsOfKind(int32_t kind) {
    const auto& labels = Labels().Labels();
    return static_cast<int32_t>(std::count_if(labels.begin(), labels.end(),
                                              [kind](const auto& l) { return l->Kind() == kind; }));
  }
};

// The cases that also check what the player sees or hears: over the pack.
class WalkingModesViewTest : public WalkingModesTest {
 protected:
  WalkingModesViewTest() : WalkingModesTest({}) {}
};

// --- selection and walks (both modes) -----------------------------------------------------------

TEST_F(WalkingModesTest, ASelectedJewelWalksAShortestPathOfFreeCellsToTheClickedCell) {
  for (int32_t mode : {kModeZuzide, kModePathfinder}) {
    SCOPED_TRACE(mode + 1);
    // A at (0, 0); a wall of B on (0, 1) and (1, 1) makes the way to (0, 2) go round by row 2.
    Play(mode, BottomRows({"........", ".B......", "AB......"}));
    const uint32_t walker = At(0, 0);
    harness_.Click(0, 2);
    EXPECT_FALSE(Of(walker).has_target) << "a free cell without a selection does nothing";
    harness_.Click(0, 0);
    ASSERT_EQ(Selected(), walker);
    EXPECT_TRUE(Of(walker).selected);
    harness_.Click(0, 2);
    EXPECT_EQ(Selected(), 0u);
    EXPECT_FALSE(Of(walker).selected);
    const std::vector<Cell> cells = FollowWalk(walker);
    const std::vector<Cell> shortest = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}};
    EXPECT_EQ(cells, shortest);
    EXPECT_EQ(At(0, 2), walker);
    EXPECT_EQ(At(0, 0), 0u);
    EXPECT_EQ(harness_.BoardText().substr(45), "......../.B....../.BA.....");
  }
}

TEST_F(WalkingModesTest, AWalledInTargetShakesTheJewelAndNothingMoves) {
  // (0, 7) is enclosed by C on (0, 6) and (1, 7).
  Play(kModePathfinder, BottomRows({".......C", "A.....C."}));
  const std::string before = harness_.BoardText();
  harness_.Click(0, 0);
  harness_.Click(0, 7);
  harness_.Frame();
  EXPECT_TRUE(Shakes(At(0, 0)));
  harness_.RunUntilIdle();
  harness_.Frames(2);
  EXPECT_EQ(harness_.BoardText(), before);
  EXPECT_FALSE(Of(At(0, 0)).has_target) << "the shake gives the target up";
  EXPECT_EQ(Board().Rules().CountJewels(), 3) << "no move ended, so no group landed";
}

TEST_F(WalkingModesTest, ClicksMoveTheSelectionAndTheSelectedJewelDeselects) {
  Play(kModeZuzide, BottomRows({"AB......"}));
  harness_.Click(0, 0);
  harness_.Click(0, 1);
  EXPECT_EQ(Selected(), At(0, 1)) << "another jewel takes the selection";
  EXPECT_FALSE(Of(At(0, 0)).selected);
  harness_.Click(0, 1);
  EXPECT_EQ(Selected(), 0u);
  EXPECT_FALSE(Of(At(0, 1)).selected);
}

TEST_F(WalkingModesViewTest, AClickOnTheSelectedJewelSoundsTheDeselection) {
  Play(kModeZuzide, BottomRows({"AB......"}));
  harness_.Click(0, 1);
  harness_.Click(0, 1);
  EXPECT_TRUE(harness_.IsModeSoundPlaying(kModeSoundDeselect));
}

// --- mode 4 specials ----------------------------------------------------------------------------

TEST_F(WalkingModesViewTest, Mode4CashAndMultiplierSpecialsPayOnAClick) {
  Play(kModeZuzide, BottomRows({"AA......", "AA......"}));
  // Lines wait for the frame, so the square stands until the multiplier is armed.
  PutSpecial(6, 5, 5);
  harness_.Click(5, 5);
  EXPECT_EQ(Record().score, 1000 * 5) << "a fresh cash special pays its largest amount";
  EXPECT_EQ(LabelTexts(), std::vector<std::string>{"5000"});
  EXPECT_TRUE(VoicePlays(43));
  PutSpecial(3, 6, 6);
  harness_.Click(6, 6);
  EXPECT_EQ(Record().special_multiplier_pending, 1);
  EXPECT_EQ(LabelTexts().back(), "5x");
  EXPECT_TRUE(VoicePlays(40));
  harness_.Frame();
  // The square of four scores 25 x 2 x 3 x 4, five times over.
  EXPECT_EQ(Record().score, 5000 + 600 * 5);
  EXPECT_EQ(Record().special_multiplier_pending, 0);
  EXPECT_EQ(Board().Rules().CountJewels(), 0);
  harness_.Frame();
  EXPECT_EQ(Board().SpecialAt(5, 5), nullptr) << "a special that paid is gone";
  EXPECT_EQ(Board().SpecialAt(6, 6), nullptr);

  // Half its life gone, it pays half-way between the smallest and the largest amount.
  Special& aged = PutSpecial(6, 5, 5);
  aged.lifetime = aged.initial_lifetime / 2.0f;
  const int32_t before = Record().score;
  harness_.Click(5, 5);
  EXPECT_EQ(Record().score - before, 550 * 5);
}

TEST_F(WalkingModesViewTest, Mode4ClockSpecialHoldsTheArrivals) {
  Play(kModeZuzide, BottomRows({}), true);
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 200));
  const int32_t first = Board().Rules().CountJewels();
  EXPECT_EQ(first, Defines().M4_JewelGenerationStartCount) << "the first arrival brings them all";
  EXPECT_GE(harness_.FrameCount(), static_cast<int>(Defines().M4_JewelGenerationStartDelay * 60));
  // Without the clock the next one comes after the interval.
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > first; }, 200));
  const int32_t second = Board().Rules().CountJewels();
  EXPECT_EQ(second, first + 1);

  Cell free{7, 7};
  for (const Cell& cell : FreeCells(Board(), false)) free = cell;
  PutSpecial(5, free.row, free.column);
  harness_.Click(free.row, free.column);
  EXPECT_EQ(LabelsOfKind(kLabelCountdown), 1);
  EXPECT_TRUE(VoicePlays(41));
  // A fresh clock holds them for its longest interval (8 s); the interval itself was 3 s.
  harness_.Frames(7 * 60);
  EXPECT_EQ(Board().Rules().CountJewels(), second);
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > second; }, 5 * 60));
}

TEST_F(WalkingModesViewTest, Mode4RollingSpecialTakesRestingJewelsUntilItsLifetimeEnds) {
  std::vector<std::string> rows = kCheckerBoard;
  rows[4][3] = '.';  // the special's cell, row 3
  Play(kModeZuzide, rows);
  PutSpecial(4, 3, 3);
  harness_.Click(3, 3);
  EXPECT_EQ(achievements_.snowball_count, 1);
  EXPECT_TRUE(VoicePlays(44));
  const int32_t full = Board().Rules().CountJewels();
  // Its kind shows no effect when set off, only where it stops.
  ASSERT_TRUE(harness_.View().Effects().Effects().empty());
  int frames = 0;
  for (; frames < 9 * 60 && harness_.View().Effects().Effects().empty(); ++frames) harness_.Frame();
  EXPECT_EQ(harness_.View().Effects().Effects().size(), 1u);
  EXPECT_NEAR(frames, 8 * 60, 2) << "a fresh rolling special lives its longest";
  const int32_t left = Board().Rules().CountJewels();
  EXPECT_LT(left, full - 4) << "it rolled over resting jewels and took them";
  EXPECT_EQ(Record().score, (full - left) * Defines().M4_SingleJewelSpecialScore);
  harness_.Frames(60);
  EXPECT_EQ(Board().Rules().CountJewels(), left) << "nothing rolls after its end";

  // A second one in the same game is the achievement.
  PutSpecial(4, 3, 3);
  harness_.Click(3, 3);
  EXPECT_TRUE(achievements_.IsUnlocked(achievement_ids::kTwoSnowballs));
}

TEST_F(WalkingModesViewTest, ClearingSpecialsRemoveTheirShapeInBothModes) {
  struct Case {
    int32_t kind;
    int32_t taken;  // jewels of the checkerboard the shape holds around (3, 3)
  };
  // Row and column: 7 + 7; diagonals: 3 + 4 + 3 + 3. The blast's range varies with the data.
  for (const Case& c : {Case{1, 14}, Case{2, 13}}) {
    for (int32_t mode : {kModeZuzide, kModePathfinder}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode + 1 << " kind " << c.kind);
      std::vector<std::string> rows = kCheckerBoard;
      rows[4][3] = '.';
      Play(mode, rows);
      const int32_t before = Board().Rules().CountJewels();
      PutSpecial(c.kind, 3, 3);
      harness_.Click(3, 3);
      EXPECT_EQ(Board().Rules().CountJewels(), before - c.taken);
      EXPECT_GT(Record().score, 0);
      EXPECT_EQ(VoicePlays(42), mode == kModeZuzide) << "mode 5 sets specials off silently";
      SilenceVoices();
    }
  }
}

// --- mode 4 arrivals and end --------------------------------------------------------------------

TEST_F(WalkingModesTest, Mode4EndsWhenAnArrivalFindsNoFreeCell) {
  Play(kModeZuzide, kCheckerBoard, true);
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM4GameOver, 200));
  EXPECT_GE(harness_.FrameCount(), static_cast<int>(Defines().M4_JewelGenerationStartDelay * 60))
      << "the first arrival comes only after the start delay";
  EXPECT_TRUE(harness_.Game().HasEndSequence());
}

// A game that ends while one jewel shakes against a wall and another walks: both come to rest in
// the cells they hold, and the ending spins every jewel and clears the board.
TEST_F(WalkingModesTest, AnEndingCaughtMidShakeAndMidWalkRestsThoseJewelsAndRunsToItsEnd) {
  for (int32_t mode : {kModeZuzide, kModePathfinder}) {
    SCOPED_TRACE(mode + 1);
    // A at (0, 0) is sent to (0, 7), which C walls in; B at (2, 0) is sent far across the board.
    Play(mode, BottomRows({"B.......", ".......C", "A.....C."}));
    const uint32_t shaker = At(0, 0);
    const uint32_t walker = At(2, 0);
    harness_.Click(0, 0);
    harness_.Click(0, 7);
    harness_.Click(2, 0);
    harness_.Click(7, 7);
    harness_.Frames(2);
    ASSERT_TRUE(Shakes(shaker));
    ASSERT_TRUE(Of(walker).has_target);
    ASSERT_FALSE(Of(walker).Idle()) << "on its way";

    ASSERT_TRUE(harness_.Game().ChangeState(mode == kModeZuzide ? state_names::kM4GameOver
                                                                : state_names::kM5GameOver));
    for (const uint32_t jewel : {shaker, walker}) {
      EXPECT_TRUE(Rests(jewel));
      EXPECT_FALSE(Of(jewel).has_target);
      EXPECT_NE(Board().FindJewel(jewel), std::nullopt) << "still on the board";
    }
    EXPECT_TRUE(harness_.RunUntil([&] { return harness_.Game().IsEndSequenceFinished(); }, 1200))
        << "the ending waits for jewels that never rest";
  }
}

TEST_F(WalkingModesTest, Mode4BringsThePatternsMissingKindsEveryFewArrivalsAndNoMore) {
  Defines().M4_JewelGenerationInitialInterval = 0.25f;
  Play(kModeZuzide, BottomRows({}), true);
  // A kind that random arrivals never bring makes the pattern's arrivals countable.
  const std::vector<int32_t>& in_play = harness_.Game().KindsInPlay();
  int32_t lacking = -1;
  for (int32_t kind = 0; kind < static_cast<int32_t>(harness_.Definitions().jewels.size());
       ++kind) {
    if (std::find(in_play.begin(), in_play.end(), kind) == in_play.end()) lacking = kind;
  }
  ASSERT_GE(lacking, 0) << "the pack has a kind outside mode 4's list";
  MiniBoard& mini = *harness_.Game().GetMiniBoard();
  mini.pattern_timer = 0.0f;
  for (int32_t column = 0; column < MiniBoard::kSize; ++column) mini.SetJewel(0, column, lacking);

  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 200));
  std::vector<int32_t> seen_at;  // arrival numbers at which the lacking kind came
  int32_t arrivals = 0;
  int32_t jewels = Board().Rules().CountJewels();
  while (arrivals < 20) {
    ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > jewels; }, 60));
    jewels = Board().Rules().CountJewels();
    ++arrivals;
    if (Board().Rules().CountKind(lacking) > static_cast<int32_t>(seen_at.size()))
      seen_at.push_back(arrivals);
  }
  // A missing countdown of 3 to 5 arrivals (the pack's data) runs down before each one, and the
  // shortage of three ends them.
  ASSERT_EQ(seen_at.size(), 3u);
  int32_t previous = 0;
  for (int32_t at : seen_at) {
    EXPECT_GE(at - previous, 4) << at;
    EXPECT_LE(at - previous, 6) << at;
    previous = at;
  }
}

// --- mode 5 -------------------------------------------------------------------------------------

class PathfinderTest : public WalkingModesTest {
 protected:
  IncomingBoard& Preview() { return *harness_.Game().GetIncomingBoard(); }
  // (jewels, specials) of the preview position.
  std::pair<int32_t, int32_t> GroupAt(int32_t position) {
    std::pair<int32_t, int32_t> members{0, 0};
    for (int32_t m = 0; m < IncomingBoard::kMembers; ++m) {
      members.first += Preview().JewelAt(m, position) != -1 ? 1 : 0;
      members.second += Preview().SpecialAt(m, position) != -1 ? 1 : 0;
    }
    return members;
  }
  int32_t CountSpecials() {
    int32_t count = 0;
    for (int32_t cell = 0; cell < kCellCount; ++cell)
      count += Board().SpecialAt(cell / kBoardSize, cell % kBoardSize) != nullptr ? 1 : 0;
    return count;
  }
};

TEST_F(PathfinderTest, TheFirstJewelsLandAfterTheDelayWithAFullPreview) {
  harness_.StartGame(kModePathfinder);
  const int delay_frames = static_cast<int>(Defines().M5_JewelGenerationStartDelay * 60);
  harness_.Frames(delay_frames - 2);
  EXPECT_EQ(Board().Rules().CountJewels(), 0);
  EXPECT_EQ(GroupAt(0), std::make_pair(0, 0));
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 10));
  EXPECT_EQ(Board().Rules().CountJewels(), Defines().M5_JewelGenerationStartCount);
  for (int32_t position = 0; position < IncomingBoard::kPositions; ++position)
    EXPECT_EQ(GroupAt(position), std::make_pair(2, 0)) << position;
}

TEST_F(PathfinderTest, AnEndedMoveLandsTheFrontGroupOnceAndClearsTheSpecials) {
  Play(kModePathfinder, BottomRows({"A......B"}));
  // The preview is filled by the start step, which the board of this test skipped.
  for (int32_t position = 0; position < IncomingBoard::kPositions; ++position)
    Preview().AddGroup(2, 0);
  const int32_t front_kind = Preview().JewelAt(0, 1);
  PutSpecial(0, 4, 4);
  harness_.Click(0, 0);
  harness_.Click(2, 0);
  EXPECT_EQ(CountSpecials(), 0) << "a special lasts only until the next move";
  const uint32_t walker = At(0, 0);
  // The other jewel walks too, ending in the same frame as the clicked one.
  Edit(At(0, 7)).has_target = true;
  Edit(At(0, 7)).target = {2, 7};
  FollowWalk(walker);
  harness_.Frame();
  EXPECT_EQ(Board().Rules().CountJewels(), 4) << "two walks ended, one group landed";
  EXPECT_EQ(Preview().JewelAt(0, 0), front_kind) << "the queue moved forward";
  EXPECT_EQ(GroupAt(2), std::make_pair(2, 0)) << "and a new group joined it";
}

TEST_F(PathfinderTest, GroupsGrowFromTwoToFourAndSpecialsTakeAJewelsPlaceInTheLargest) {
  Play(kModePathfinder, BottomRows({}), true);
  ASSERT_TRUE(harness_.RunUntil([&] { return Board().Rules().CountJewels() > 0; }, 100));
  // Every frame on an emptied board lands a group at once.
  std::vector<std::pair<int32_t, int32_t>> joined;
  for (int landing = 0; landing < 140; ++landing) {
    harness_.SetBoard(BottomRows({}));
    Board().Specials().DeleteAll();
    harness_.Frame();
    joined.push_back(GroupAt(2));
  }
  ASSERT_EQ(State(), state_names::kM5Wait);
  std::set<int32_t> special_landings;
  for (size_t i = 0; i < joined.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(joined[i].first + joined[i].second, IncomingBoard::kMembers);
    EXPECT_LE(joined[i].second, 1);
    if (joined[i].second == 1) special_landings.insert(static_cast<int32_t>(i));
    // The first stage (five cycles of ten) stays at two, with an extra jewel now and then.
    if (i < 45) {
      EXPECT_GE(joined[i].first, 2);
      EXPECT_LE(joined[i].first, 3);
    }
  }
  EXPECT_FALSE(special_landings.empty());
  // The last stage: four jewels, or three and the special.
  for (size_t i = joined.size() - 15; i < joined.size(); ++i) {
    EXPECT_EQ(joined[i].first + joined[i].second, 4) << i;
  }
}

TEST_F(PathfinderTest, TheGameEndsWhenAGroupCannotLand) {
  std::vector<std::string> rows = game_harness::kNoMoveBoard;
  rows[0][0] = '.';
  Play(kModePathfinder, rows);
  for (int32_t position = 0; position < IncomingBoard::kPositions; ++position)
    Preview().AddGroup(2, 0);
  Edit(At(3, 3)).arrived = true;
  harness_.Frame();
  EXPECT_TRUE(Board().Rules().IsFull()) << "the first jewel of the group took the last cell";
  ASSERT_TRUE(harness_.RunUntilState(state_names::kM5GameOver, 120));
}

// --- whole games --------------------------------------------------------------------------------

}  // namespace

// A player who, whenever nothing walks, sends the first selectable jewel to a reachable free cell
// (the choice turning with every move) and sets off every special it sees in mode 4. Plays until
// the ending has run.
WholePlayer scoring_testing::WalkingPlayer(int32_t mode) {
  const std::string wait = mode == kModeZuzide ? state_names::kM4Wait : state_names::kM5Wait;
  // Mode 4's player thinks every few frames, so the arrivals can fill the board.
  const int pace = mode == kModeZuzide ? 15 : 1;
  return [wait, pace, mode](GameHarness& harness, int frame, WholeGame& played) {
    JewelBoard& board = harness.Board();
    if (harness.Game().CurrentStateName() != wait || frame % pace != 0 ||
        !board.Rules().Walkers().empty() || board.Rules().AnySwapMoving()) {
      return;
    }
    for (int32_t cell = 0; cell < kCellCount && mode == kModeZuzide; ++cell) {
      if (board.SpecialAt(cell / kBoardSize, cell % kBoardSize) == nullptr) continue;
      harness.Click(cell / kBoardSize, cell % kBoardSize);
      ++played.moves;
      return;
    }
    const std::vector<Cell> free = FreeCells(board, false);
    AStarGrid* grid = harness.Game().Grid();
    std::vector<AStarNode*> path;
    for (int32_t cell = 0; cell < kCellCount && !free.empty(); ++cell) {
      const Cell from{cell / kBoardSize, cell % kBoardSize};
      if (!board.Rules().At(from).Idle()) continue;
      for (size_t k = 0; k < free.size(); ++k) {
        const Cell& to = free[(k + static_cast<size_t>(played.moves) * 7) % free.size()];
        if (!grid->FindPath(grid->NodeAt(from.row, from.column), grid->NodeAt(to.row, to.column),
                            path)) {
          continue;
        }
        harness.Click(from.row, from.column);
        harness.Click(to.row, to.column);
        ++played.moves;
        return;
      }
    }
  };
}

namespace {

TEST(WholeGame, AWalkingPlayerPlaysModes4And5ToTheirEndTheSameWayTwice) {
  ExpectPlayedTheSameTwice("mode 4", kModeZuzide, WalkingPlayer(kModeZuzide));
  ExpectPlayedTheSameTwice("mode 5", kModePathfinder, WalkingPlayer(kModePathfinder));
}

TEST(WholeGame, AWalkingGamePlaysTheSameWithoutAView) {
  ExpectTheSameWithoutAView("mode 4", kModeZuzide, WalkingPlayer(kModeZuzide));
}

}  // namespace
}  // namespace VeltraQuorn
