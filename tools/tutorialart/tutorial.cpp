#include "tutorial.h"

namespace tutorialart {
namespace {

using Spots = std::vector<Spot>;

Mark Glow(Spots cells) {
  return {MarkKind::kGlow, std::move(cells), 1.0f};
}
Mark Cluster(Spot seed) {
  return {MarkKind::kCluster, {seed}, 1.0f};
}
Mark Arrow(Spot from, Spot to, float width = 1.0f) {
  return {MarkKind::kArrow, {from, to}, width};
}
Mark Swap(Spot a, Spot b) {
  return {MarkKind::kSwap, {a, b}, 1.0f};
}
Mark Path(Spots cells) {
  return {MarkKind::kPath, std::move(cells), 1.0f};
}
Mark Pointer(Spot at) {
  return {MarkKind::kPointer, {at}, 1.0f};
}
Mark Bomb(Spot at) {
  return {MarkKind::kBomb, {at}, 1.0f};
}

// Lines, swaps and cascades.
ModeTutorial SwapMode() {
  ModeTutorial mode;
  // A swap of the red and the yellow below it lines up three yellows.
  mode.steps.push_back({{"01356103", "53014061", "16430534", "30224615", "64152306", "05361452",
                         "41503210", "23645143"},
                        {Swap({4, 3}, {4, 4}), Pointer({4, 4})},
                        {}});
  mode.steps.push_back({{"01356103", "53014061", "16430534", "30222615", "64154306", "05361452",
                         "41503210", "23645143"},
                        {Glow({{2, 3}, {3, 3}, {4, 3}}), Arrow({2, 0.3f}, {2, 2.4f}),
                         Arrow({3, 0.3f}, {3, 2.4f}), Arrow({4, 0.3f}, {4, 2.4f})},
                        {}});
  // Jewels that fell made two more lines at once.
  mode.steps.push_back({{"01356103", "53014061", "16430534", "36224615", "66152306", "05361452",
                         "41555510", "23645143"},
                        {Glow({{1, 2}, {1, 3}, {1, 4}}), Glow({{2, 6}, {3, 6}, {4, 6}, {5, 6}}),
                         Arrow({1, -0.2f}, {1, 1.5f})},
                        {}});
  return mode;
}

// Clusters clicked twice; the board empties.
ModeTutorial ClusterMode() {
  ModeTutorial mode;
  mode.orbs = true;
  mode.steps.push_back({{"44011041", "40014041", "10444100", "11401104", "01004144", "04414001",
                         "14011041", "10044044"},
                        {Cluster({3, 2}), Pointer({3, 2})},
                        {}});
  mode.steps.push_back(
      {{"44...041", "40.1.041", "10011100", "11001104", "01004144", "04414001", "14011041",
        "10044044"},
       {Arrow({2, -0.3f}, {2, 1.6f}), Arrow({3, -0.3f}, {3, 0.6f}), Arrow({4, -0.3f}, {4, 1.6f})},
       {}});
  mode.steps.push_back({{"........", "........", "........", "........", "........", "........",
                         "00......", "4411...."},
                        {Cluster({0, 6}), Pointer({1, 6})},
                        {}});
  return mode;
}

// Jewels falling in; swaps and straight drags; bombs.
ModeTutorial FallingMode() {
  ModeTutorial mode;
  mode.steps.push_back({{"..3.....", ".....5..", "........", "........", "........", "2.....4.",
                         "01.62.31", "45301362"},
                        {Arrow({2, 0.6f}, {2, 5.5f}), Arrow({5, 1.6f}, {5, 5.5f})},
                        {}});
  // Dragged two cells to the left, the yellow swaps its way into a line.
  mode.steps.push_back({{"........", "........", "........", "........", "........", "2..6..4.",
                         "22012.31", "45301362"},
                        {Arrow({4, 6}, {2, 6}), Pointer({4, 6})},
                        {}});
  mode.steps.push_back({{"........", "........", "........", "..1.....", "5.03.2..", "26415040",
                         "10362431", "45301362"},
                        {Bomb({4, 4}), Pointer({4, 4})},
                        {}});
  return mode;
}

// Walks along free paths, 2x2 squares, the 3x3 pattern.
ModeTutorial WalkingMode() {
  ModeTutorial mode;
  // The white wall sends the shortest walk round by the top.
  mode.steps.push_back(
      {{"........", ".3...1..", "...6....", ".0.6.4..", "...6..2.", ".5......", "...2.0..",
        "........"},
       {Glow({{1, 3}}),
        Path({{1, 3}, {2, 3}, {2, 2}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {5, 2}, {6, 2}}),
        Pointer({6, 2})},
       {}});
  mode.steps.push_back({{"........", "........", "........", "..11....", "..1..3..", ".5....1.",
                         ".0..4...", "2..6..05"},
                        {Glow({{2, 3}, {3, 3}, {2, 4}, {3, 4}}),
                         Path({{6, 5}, {5, 5}, {4, 5}, {4, 4}, {3, 4}}), Pointer({3, 4})},
                        {}});
  // The pattern beside the board, nearly built on it.
  Step pattern{{"........", ".......0", "....2...", "...01...", "...141..", "...010..", ".6......",
                "..3....."},
               {Glow({{3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}}),
                Path({{7, 1}, {6, 1}, {5, 1}, {5, 2}, {5, 3}}), Pointer({5, 3})},
               {{{-3.6f, 1.4f}, 0.8f, {"010", "141", "010"}}}};
  pattern.left = -4.4f;
  mode.steps.push_back(pattern);
  return mode;
}

// One move at a time; groups arriving from the preview; lines of four, diagonals too.
ModeTutorial ArrivalMode() {
  ModeTutorial mode;
  mode.steps.push_back(
      {{"........", ".4......", "...2..5.", "...2....", ".1...3..", "...2....", ".6...12.",
        "...0...."},
       {Glow({{6, 6}}), Path({{6, 6}, {6, 5}, {5, 5}, {4, 5}, {4, 4}, {3, 4}}), Pointer({3, 4})},
       {}});
  // The front group of the preview lands on free cells.
  Step arrival{{"........", ".4......", "......5.", "........", ".1...3..", "........", ".6...1..",
                "...0...."},
               {Glow({{2, 6}}), Glow({{4, 3}}), Arrow({-2.0f, 7.05f}, {1.6f, 6.1f}),
                Arrow({-2.0f, 6.75f}, {3.7f, 3.3f})},
               {{{-3.5f, 4.8f}, 0.7f, {"36.", "152", "40.", "05."}}}};
  arrival.left = -4.3f;
  mode.steps.push_back(arrival);
  mode.steps.push_back({{"........", "........", "........", "..3..1..", ".5.3....", "....3.2.",
                         ".0...3..", "4..6...1"},
                        {Glow({{2, 3}, {3, 4}, {4, 5}, {5, 6}})},
                        {}});
  return mode;
}

// Clusters under a gravity the player turns; nothing new arrives.
ModeTutorial GravityMode() {
  ModeTutorial mode;
  mode.orbs = true;
  mode.steps.push_back({{"40141010", "01140411", "44011004", "10104411", "04114010", "10401144",
                         "41004101", "01410440"},
                        {Cluster({2, 4}), Pointer({3, 4})},
                        {}});
  // Gravity turned toward the left: every jewel has fallen that way.
  mode.steps.push_back({{"40......", "114.....", "0441....", "401.....", "11040...", "04......",
                         "4011....", "140....."},
                        {Arrow({7.0f, 3.5f}, {4.4f, 3.5f}, 1.6f), Pointer({7.0f, 3.5f})},
                        {}});
  mode.steps.push_back({{"........", "........", "........", "........", "........", "........",
                         "0.......", "0441...."},
                        {Cluster({1, 7}), Pointer({2, 7})},
                        {}});
  return mode;
}

}  // namespace

const std::array<ModeTutorial, kModeCount>& Tutorials() {
  static const std::array<ModeTutorial, kModeCount> kTutorials = PerMode<ModeTutorial>(
      {SwapMode(), ClusterMode(), FallingMode(), WalkingMode(), ArrivalMode(), GravityMode()});
  return kTutorials;
}

std::string PictureName(size_t mode, size_t step) {
  return "tutorial_" + std::to_string(mode + 1) + "_" + std::to_string(step + 1) + ".png";
}

}  // namespace tutorialart
