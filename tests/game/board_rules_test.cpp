// The board's rules as a plain value: built from a text picture with no game, context, window or
// other process-wide state, searched and played (swap, removal, fall, refill, chain). Expected
// groups and pictures are written out by hand, cell by cell.

#include "game/board_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/game_random.h"
#include "support/board_picture.h"

namespace VeltraQuorn {
namespace {

using Picture = std::vector<std::string>;

// Kinds follow the picture's letters in order from 0, so a D in a picture is kind 3, the number
// the last test writes by hand.
constexpr int32_t kA = 0;
constexpr int32_t kB = 1;
constexpr int32_t kC = 2;

// A picture that cannot be read fails the test with the reader's message but does not stop it: the
// caller goes on with a default board, so later failures in the same test may only follow from
// this one.
BoardRules Build(const Picture& picture) {
  std::string error;
  std::optional<BoardRules> board = test_support::BoardFromPicture(picture, &error);
  EXPECT_TRUE(board.has_value()) << error;
  return board.value_or(BoardRules{});
}

// Eight rows, top first: the given ones at the bottom, each padded with empty cells.
Picture Full(Picture bottom) {
  // Two given rows get 8 - 2 = 6 empty ones above them. More than eight rows must never be passed,
  // because the unsigned subtraction would wrap to a huge count.
  Picture rows(static_cast<size_t>(kBoardSize) - bottom.size(), std::string(8, '.'));
  for (std::string& row : bottom) {
    // Pads "B." to "B.......", but would also silently cut a row longer than eight cells.
    row.resize(8, '.');
    rows.push_back(row);
  }
  return rows;
}

// The last string of a picture is row 0, so "AC" lies at the bottom and the B of "B." stands at
// (1, 0), on top of the A.
TEST(BoardRulesPicture, ReadsKindsIdsAndFactsAndWritesTheSamePictureBack) {
  const BoardRules board = Build({"B.", "AC"});
  EXPECT_EQ(board.KindAt(0, 0), kA);
  EXPECT_EQ(board.KindAt(0, 1), kC);
  EXPECT_EQ(board.KindAt(1, 0), kB);
  EXPECT_EQ(board.KindAt(1, 1), BoardRules::kNoKind);
  EXPECT_EQ(board.CountJewels(), 3);
  // Ids row-major from 1.
  EXPECT_EQ(board.At(0, 0).id, 1u);
  EXPECT_EQ(board.At(0, 1).id, 2u);
  EXPECT_EQ(board.At(1, 0).id, 3u);
  // Empty cells use up no id: three jewels on 64 cells end at id 3.
  EXPECT_EQ(board.LastId(), 3u);
  EXPECT_TRUE(board.IsSettled(1, 0));
  EXPECT_TRUE(board.At(1, 0).Idle());
  EXPECT_EQ(test_support::PictureOf(board), Full({"B.", "AC"}));
  // Off the board is empty, never a read outside the cells.
  EXPECT_EQ(board.KindAt(-1, 0), BoardRules::kNoKind);
  // Columns run from 0 to 7, so 8 is the first one past the edge.
  EXPECT_EQ(board.KindAt(0, 8), BoardRules::kNoKind);
}

TEST(BoardRulesPicture, RejectsBadPicturesWithAMessage) {
  const struct {
    const char* name;
    Picture picture;
  } kCases[] = {
      {"nine rows", Picture(9, "A")},
      {"nine columns", {"AAAAAAAAA"}},
      {"a digit", {"A1"}},
      {"a lower case letter", {"Ab"}},
      {"a space", {"A B"}},
      {"a byte above 127", {std::string(1, static_cast<char>(0xC3))}},
  };
  for (const auto& c : kCases) {
    std::string error;
    // A failure must show both ways: no board comes back and the message is filled in. Checking
    // only one would let a silent rejection through.
    EXPECT_FALSE(test_support::BoardFromPicture(c.picture, &error).has_value()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // Without a place for the message it still just fails.
  EXPECT_FALSE(test_support::BoardFromPicture({"?"}).has_value());
}

// Lets each row of the case table name its search as data; RunSearch turns the name into the call.
enum class Search { kMatches, kClusters, kSquares, kDiagonals };

CellGroups RunSearch(const BoardRules& board, Search search) {
  switch (search) {
    case Search::kMatches:
      // With false, hanging jewels count too. Several pictures need that: in "rows before columns"
      // the BBB of row 2 hangs over empty cells, and a search for settled jewels would not report
      // it.
      return board.FindMatches(false);
    case Search::kClusters:
      return board.FindClusters();
    case Search::kSquares:
      return board.FindSquares();
    case Search::kDiagonals:
      return board.FindDiagonals();
  }
  // Reached only by a value outside the enumeration, since each named search returns from the
  // switch.
  return {};
}

// Both the order of the groups and the order of the cells inside each group are part of the
// expectation. Row lines come before column lines, and a column that crosses a row of its kind
// adds only its new cells: the L gives the row (0, 0) to (0, 2), then (1, 0) and (2, 0), with the
// corner listed once.
TEST(BoardRulesSearch, FindsTheGroupsInTheirOrder) {
  const struct {
    const char* name;
    Picture picture;
    Search search;
    CellGroups expected;
  } kCases[] = {
      {"a row line", {"AAAB"}, Search::kMatches, {{{0, 0}, {0, 1}, {0, 2}}}},
      {"a line at the row's end", {".....BBB"}, Search::kMatches, {{{0, 5}, {0, 6}, {0, 7}}}},
      {"a column line", {"..C", "..C", "..C"}, Search::kMatches, {{{0, 2}, {1, 2}, {2, 2}}}},
      {"a run of five", {"BAAAAAB"}, Search::kMatches, {{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}}},
      {"a pair is no line", {"AAB", "BBA"}, Search::kMatches, {}},
      {"rows before columns",
       {"A..BBB", "A", "A"},
       Search::kMatches,
       {{{2, 3}, {2, 4}, {2, 5}}, {{0, 0}, {1, 0}, {2, 0}}}},
      {"an L merges into the row",
       {"A", "A", "AAA"},
       Search::kMatches,
       {{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}}}},
      {"a cross merges into the row",
       {".A", "AAA", ".A"},
       Search::kMatches,
       {{{1, 0}, {1, 1}, {1, 2}, {0, 1}, {2, 1}}}},
      {"lines of two kinds stay apart",
       {"BBB", "AAA"},
       Search::kMatches,
       {{{0, 0}, {0, 1}, {0, 2}}, {{1, 0}, {1, 1}, {1, 2}}}},
      {"clusters of two", {"B", "BCC"}, Search::kClusters, {{{0, 1}, {0, 2}}, {{0, 0}, {1, 0}}}},
      {"a square", {"AA", "AA"}, Search::kSquares, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}},
      {"two overlapping squares",
       {"AAA", "AAA"},
       Search::kSquares,
       {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}, {{0, 1}, {0, 2}, {1, 1}, {1, 2}}}},
      {"no square of mixed kinds", {"AB", "AA"}, Search::kSquares, {}},
      {"a rising diagonal",
       {"...A", "..A", ".A", "A"},
       Search::kDiagonals,
       {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}}},
      {"a falling diagonal",
       {"A", ".A", "..A", "...A"},
       Search::kDiagonals,
       {{{0, 3}, {1, 2}, {2, 1}, {3, 0}}}},
      {"three on a diagonal are none", {"..A", ".A", "A"}, Search::kDiagonals, {}},
  };
  for (const auto& c : kCases) {
    // Compares nested lists element by element, so the right cells in another order still fail.
    EXPECT_EQ(RunSearch(Build(c.picture), c.search), c.expected) << c.name;
  }
}

TEST(BoardRulesSearch, FiltersOnTheFactsOfEachCell) {
  // (1, 2) hangs over an empty cell: a line only when unsettled jewels count.
  const BoardRules hanging = Build({"AAA", "BB."});
  EXPECT_EQ(hanging.FindMatches(false), (CellGroups{{{1, 0}, {1, 1}, {1, 2}}}));
  EXPECT_TRUE(hanging.FindMatches(true).empty());

  BoardRules moving = Build({"AA", "AA"});
  // This is a copy of the cell. Changing it does nothing to the board until Set writes it back.
  BoardRules::CellState state = moving.At(1, 1);
  state.motion.Start(Motion::kMoveDown, false, MotionTimings{});
  moving.Set(1, 1, state);
  // The moving jewel at (1, 1) is the fourth corner, so no square is left. The clusters lose only
  // that cell: the pair in row 0 and the pair in column 0 still merge at (0, 0).
  EXPECT_TRUE(moving.FindSquares().empty());
  EXPECT_EQ(moving.FindClusters(), (CellGroups{{{0, 0}, {0, 1}, {1, 0}}}));
  // This search, with both flags off, still counts the moving jewel and merges nothing: two rows
  // and two columns of two make four lines.
  EXPECT_EQ(moving.FindLines(2, false, false).size(), 4u);

  BoardRules walking = Build({"AA", "AA"});
  state = walking.At(0, 0);
  // A target alone, with no motion started, is enough to keep a jewel out of a square.
  state.has_target = true;
  walking.Set(0, 0, state);
  EXPECT_TRUE(walking.FindSquares().empty());
  // Writes off the board go nowhere.
  walking.Set(8, 0, state);
  walking.Set(0, -1, state);
  // Still the four jewels of the picture, so neither write outside the board landed in some other
  // cell.
  EXPECT_EQ(walking.CountJewels(), 4);

  // A jewel left without a kind breaks a line like a gap, yet still holds its cell.
  BoardRules kindless = Build({"AAAA"});
  state = kindless.At(0, 1);
  state.kind = BoardRules::kNoKind;
  kindless.Set(0, 1, state);
  // Without a kind at (0, 1) the row reads A, gap, A, A, and its longest run is two.
  EXPECT_TRUE(kindless.FindMatches(false).empty());
  GameRandom random(0);
  // The kindless jewel still occupies its cell, so 64 - 4 = 60 cells are filled. With A as the
  // only kind, the draws cannot affect the result.
  EXPECT_EQ(kindless.Refill(random, {kA}, {}), kCellCount - 4);

  // A special below holds a jewel up; a cell with a special is no free cell to refill.
  BoardRules propped = Build({"A", "."});
  EXPECT_FALSE(propped.IsSettled(1, 0));
  // The special goes into the empty cell below the A, which turns the same hanging jewel into a
  // settled one without moving it.
  propped.MarkSpecial(0, 0, true);
  EXPECT_TRUE(propped.IsSettled(1, 0));
  EXPECT_FALSE(propped.IsFree(0, 0));
  // Two cells are taken, one by the jewel and one by the special. The special's cell must stay
  // without a jewel afterwards.
  EXPECT_EQ(propped.Refill(random, {kA}, {}), kCellCount - 2);
  EXPECT_FALSE(propped.HasJewel(0, 0));
}

TEST(BoardRulesSearch, GrowsEachGroupOverItsConnectedKindBreadthFirst) {
  // The first seed (1, 0) reaches (2, 0) and (1, 1), then (1, 2) through (1, 1), and (0, 2) last.
  // The B at (0, 1) touches no other B, since the second one is at (2, 1), so its group keeps one
  // cell.
  const BoardRules board = Build({"AB", "AAA", ".BA"});
  CellGroups groups{{{1, 0}}, {{0, 1}}};
  board.GrowGroups(groups);
  EXPECT_EQ(groups, (CellGroups{{{1, 0}, {2, 0}, {1, 1}, {1, 2}, {0, 2}}, {{0, 1}}}));
}

TEST(BoardRulesSearch, HintsNameTheJewelsThatOneSwapBringsIntoALine) {
  // The A at (1, 1) moves up between the two of row 2. The cell it enters is empty, so a hint does
  // not need a jewel to trade places with, although Swap refuses an empty cell.
  const BoardRules board = Build({"...", "A.A", ".A.", "..."});
  std::vector<Cell> hints;
  board.FindHints(hints);
  EXPECT_EQ(hints, (std::vector<Cell>{{1, 1}}));
  // Two jewels of each kind can never make a line of three.
  EXPECT_EQ(Build({"AB", "BA"}).CountHints(), 0);
}

// A full board of four kinds on which no line stands: each cell draws until its kind makes no
// run of three with the two cells before it in its row or its column.
BoardRules LineFreeBoard(GameRandom& random) {
  BoardRules board;
  // Filling row by row from the bottom means only cells to the left and below are placed yet, so
  // looking back two cells in each direction is enough. At most two kinds are ruled out for a
  // cell, one by its row and one by its column, so with four kinds a fitting one always remains.
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      BoardRules::CellState state;
      state.has_jewel = true;
      do {
        state.kind = random.Next() % 4;
      } while ((column >= 2 && board.KindAt(row, column - 1) == state.kind &&
                board.KindAt(row, column - 2) == state.kind) ||
               (row >= 2 && board.KindAt(row - 1, column) == state.kind &&
                board.KindAt(row - 2, column) == state.kind));
      // Must happen before the next cell is drawn, because the following checks read this kind
      // back from the board.
      board.Set(row, column, state);
    }
  }
  return board;
}

// On a board without lines a cell is a hint exactly when swapping its jewel with a neighbour
// puts it into a line of three. Each swap is tried on a copy; the board itself never changes.
TEST(BoardRulesSearch, HintsAgreeWithSwapsTriedOnCopies) {
  // The fixed seed gives the same boards on every run, while one generator carried through all
  // trials makes them differ from each other.
  GameRandom random(7);
  for (int32_t trial = 0; trial < 100; ++trial) {
    const BoardRules board = LineFreeBoard(random);
    // The comparison rests on this: with no line beforehand, any line found on a copy comes from
    // the swap.
    ASSERT_TRUE(board.FindMatches(false).empty());
    const BoardRules before = board;
    // A set counts a jewel once even when several of its swaps work, and leaves the order of the
    // hints out of the comparison.
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t row = 0; row < kBoardSize; ++row) {
      for (int32_t column = 0; column < kBoardSize; ++column) {
        for (const Cell to : {Cell{row + 1, column}, Cell{row - 1, column}, Cell{row, column + 1},
                              Cell{row, column - 1}}) {
          BoardRules copy = board;
          // At the edges some neighbours lie off the board, and Swap turns them down, so no bounds
          // check is needed here.
          if (!copy.Swap({row, column}, to)) continue;
          for (const CellGroup& group : copy.FindMatches(false)) {
            // The swap moves two jewels, and the line may belong to the other one. Only a line
            // through the target cell credits the jewel that started at (row, column); the other
            // is credited when the loops reach its own cell.
            if (std::find(group.begin(), group.end(), to) != group.end())
              expected.insert({row, column});
          }
        }
      }
    }
    std::vector<Cell> hints;
    board.FindHints(hints);
    std::set<std::pair<int32_t, int32_t>> found;
    for (const Cell& cell : hints) found.insert({cell.row, cell.column});
    EXPECT_EQ(found, expected) << "trial " << trial;
    EXPECT_EQ(board, before) << "trial " << trial;
  }
}

TEST(BoardRulesPlay, RefusesSwapsThatAreNoMove) {
  const struct {
    const char* name;
    Cell a;
    Cell b;
  } kCases[] = {
      {"apart", {0, 0}, {0, 2}},
      {"diagonal", {0, 0}, {1, 1}},
      {"onto an empty cell", {0, 2}, {0, 3}},
      {"off the board", {0, 0}, {-1, 0}},
      {"the same cell", {0, 1}, {0, 1}},
  };
  for (const auto& c : kCases) {
    BoardRules board = Build({"BA", "ABC"});
    const BoardRules before = board;
    EXPECT_FALSE(board.Swap(c.a, c.b)) << c.name;
    // Compares the whole board, so a refused swap must leave nothing half done.
    EXPECT_EQ(board, before) << c.name;
  }
}

// The picture's orientation matters here: kGravityLeft packs the jewels against column 7, the
// right end of a string, and kGravityRight against column 0. Jewels keep their order along the
// fall: column 0 holds C, A, A from the bottom and still does after falling down.
TEST(BoardRulesPlay, FallsTowardEachGravitySide) {
  const struct {
    Gravity gravity;
    Picture expected;
  } kCases[] = {
      {kGravityDown, Full({"A.", "A.", "CB"})},
      {kGravityUp,
       {"AB......", "A.......", "C.......", "........", "........", "........", "........",
        "........"}},
      {kGravityLeft, Full({".......A", ".......B", ".......A", ".......C"})},
      {kGravityRight, Full({"A", "B", "A", "C"})},
  };
  for (const auto& c : kCases) {
    BoardRules board = Build({"A.", ".B", "A.", "C."});
    // One call carries each jewel the whole way and reports whether something moved, which is why
    // the second call below must return false.
    EXPECT_TRUE(board.Fall(c.gravity)) << c.gravity;
    EXPECT_EQ(test_support::PictureOf(board), c.expected) << c.gravity;
    EXPECT_FALSE(board.Fall(c.gravity)) << "settled boards do not move again";
  }
  BoardRules board = Build({"A"});
  // Here false means the value was refused, not that the jewel had nowhere to go: from (0, 0) the
  // A could still move up or toward column 7.
  EXPECT_FALSE(board.Fall(static_cast<Gravity>(4)));
}

// Each move is a pair of from and to. The order lets the moves be carried out one after another:
// when A leaves (1, 0) for (0, 0), the cell that B needs is already vacated. A move listed too
// early would land on a jewel still in place.
TEST(BoardRulesPlay, AGravityStepMovesAWholeStackOneCellNearestTheSideFirst) {
  const struct {
    Gravity gravity;
    Picture picture;
    CellMoves moves;
  } kCases[] = {
      {kGravityDown,
       Full({"C", "B", "A", "."}),
       {{{1, 0}, {0, 0}}, {{2, 0}, {1, 0}}, {{3, 0}, {2, 0}}}},
      {kGravityUp,
       {".", "A", "B", "C", ".", ".", ".", "."},
       {{{6, 0}, {7, 0}}, {{5, 0}, {6, 0}}, {{4, 0}, {5, 0}}}},
      {kGravityLeft, Full({"....ABC."}), {{{0, 6}, {0, 7}}, {{0, 5}, {0, 6}}, {{0, 4}, {0, 5}}}},
      {kGravityRight, Full({".ABC...."}), {{{0, 1}, {0, 0}}, {{0, 2}, {0, 1}}, {{0, 3}, {0, 2}}}},
  };
  for (const auto& c : kCases) {
    const BoardRules board = Build(c.picture);
    // The board is const: the step only lists the moves and leaves carrying them out to the
    // caller.
    EXPECT_TRUE(board.StepGravity(c.gravity) == c.moves) << c.gravity;
  }
}

// The right half's moves come first, then the left half's. A half moves only if its own middle
// column is empty: in "ABCD.ABC" column 4 is free and columns 5 to 7 shift, while the D in column
// 3 keeps the left half where it is.
TEST(BoardRulesPlay, ClosingTowardTheMiddleSlidesEachSideOneColumnInwardNearestFirst) {
  const struct {
    const char* row;
    CellMoves moves;
    bool left_moved;
    bool right_moved;
  } kCases[] = {
      {"ABC..ABC",
       {{{0, 5}, {0, 4}},
        {{0, 6}, {0, 5}},
        {{0, 7}, {0, 6}},
        {{0, 2}, {0, 3}},
        {{0, 1}, {0, 2}},
        {{0, 0}, {0, 1}}},
       true,
       true},
      {"ABCD.ABC", {{{0, 5}, {0, 4}}, {{0, 6}, {0, 5}}, {{0, 7}, {0, 6}}}, false, true},
      {"ABC.DABC", {{{0, 2}, {0, 3}}, {{0, 1}, {0, 2}}, {{0, 0}, {0, 1}}}, true, false},
      {"ABCDABCD", {}, false, false},
  };
  for (const auto& c : kCases) {
    const BoardRules board = Build(Full({c.row}));
    // Both flags start at the opposite of what is expected, so the checks pass only if the call
    // writes each of them, even when nothing moves.
    bool left_moved = !c.left_moved;
    bool right_moved = !c.right_moved;
    EXPECT_TRUE(board.CloseTowardMiddle(left_moved, right_moved) == c.moves) << c.row;
    EXPECT_EQ(left_moved, c.left_moved) << c.row;
    EXPECT_EQ(right_moved, c.right_moved) << c.row;
  }
}

TEST(BoardRulesPlay, ASwapMakesALineThatIsRemovedFallsIntoAChainAndIsRefilled) {
  BoardRules board = Build({".B", "B.B", "ACA", "DAD"});
  ASSERT_TRUE(board.FindMatches(false).empty());
  // This B at (3, 1) falls furthest, two cells down to (1, 1), where its id is looked up again.
  const uint32_t falling_id = board.At(3, 1).id;

  // Trades the C at (1, 1) for the A below it, which makes row 1 AAA and leaves DCD in row 0.
  ASSERT_TRUE(board.Swap({1, 1}, {0, 1}));
  const CellGroups first = board.FindMatches(false);
  EXPECT_EQ(first, (CellGroups{{{1, 0}, {1, 1}, {1, 2}}}));
  EXPECT_EQ(board.Remove(first), 3);
  // Removing only empties the cells. The three Bs hang over the gap until Fall is called.
  EXPECT_EQ(test_support::PictureOf(board), Full({".B", "B.B", "...", "DCD"}));

  EXPECT_TRUE(board.Fall(kGravityDown));
  EXPECT_EQ(test_support::PictureOf(board), Full({"BBB", "DCD"}));
  // A jewel keeps its id as it falls.
  EXPECT_EQ(board.At(1, 1).id, falling_id);

  // The fall lines up three: the chain.
  const CellGroups chain = board.FindMatches(true);
  EXPECT_EQ(chain, (CellGroups{{{1, 0}, {1, 1}, {1, 2}}}));
  EXPECT_EQ(board.Remove(chain), 3);
  EXPECT_FALSE(board.Fall(kGravityDown));

  // Cells fill row-major, one draw each.
  GameRandom random(0);
  // The three jewels of row 0 are all that is left, so 64 - 3 = 61 cells are filled.
  EXPECT_EQ(board.Refill(random, {kA, kB, kC}, {}), 61);
  EXPECT_EQ(test_support::PictureOf(board),
            (Picture{"CBACAABB", "BCBACABA", "CAABCCBB", "BBCACCAB", "BBBBAACC", "CCACCABA",
                     "BBCBAACC", "DCDCABBC"}));
  // Pins the generator's state as well as the picture, so an additional or missing draw shows up
  // here.
  EXPECT_EQ(random.State(), 0xd662fa8fu);
  // The opening picture used ids 1 to 9, and removed ids are not given out again: the first free
  // cell gets 10 and the last 9 + 61 = 70.
  EXPECT_EQ(board.At(0, 3).id, 10u);
  EXPECT_EQ(board.LastId(), 70u);
}

TEST(BoardRulesPlay, RefillsOnlyWithKindsLeftAndNeverDrawsWithoutOne) {
  const struct {
    const char* name;
    std::vector<int32_t> kinds;
    std::vector<int32_t> excluded;
    int32_t placed;
    std::string bottom_row;
  } kCases[] = {
      {"one kind excluded", {kA, kB, kC}, {kB}, 5, "DDDACACC"},
      {"every kind excluded", {kA, kB}, {kA, kB}, 0, "DDD....."},
      {"no kinds", {}, {}, 0, "DDD....."},
  };
  for (const auto& c : kCases) {
    BoardRules board = Build({"DDD....."});
    // Only the rest of row 0 is free.
    BoardRules::CellState full{};
    full.has_jewel = true;
    // Kind 3 is the letter D, the same as the three jewels already in the bottom row.
    full.kind = 3;
    // Rows 1 to 7 are filled up, which leaves columns 3 to 7 of row 0: five free cells, the count
    // expected when a kind is left to draw.
    for (int32_t row = 1; row < kBoardSize; ++row) {
      for (int32_t column = 0; column < kBoardSize; ++column) board.Set(row, column, full);
    }
    GameRandom random(0);
    EXPECT_EQ(board.Refill(random, c.kinds, c.excluded), c.placed) << c.name;
    // Pictures list the top row first, so row 0 is the last string.
    EXPECT_EQ(test_support::PictureOf(board).back(), c.bottom_row) << c.name;
    if (c.placed == 0) {
      // The generator started at 0, so a state of 0 shows that nothing was drawn when no kind was
      // available.
      EXPECT_EQ(random.State(), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace VeltraQuorn
