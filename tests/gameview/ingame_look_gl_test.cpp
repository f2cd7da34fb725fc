// What a game in play shows, measured in the picture the game draws with its particle effects
// (Xvfb, Mesa): hints, score labels, the mode badge, a chosen cluster and the combo clock.
// ZANTHELO_PAINTER_FRAMES=FOLDER also writes the frames measured, as ingame-*.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/clocks.h"
#include "core/input.h"
#include "game/board_actions.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_states.h"
#include "gameview/board_view.h"
#include "gameview/floating_label.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "painter_gl_fixture.h"
#include "particle_scene_gl_fixture.h"
#include "scene/camera.h"
#include "scene/node.h"
#include "scene/scene.h"

namespace VeltraQuorn {
namespace {

using painter_gl::kHeight;
using painter_gl::kWidth;
using Frame = std::vector<uint8_t>;  // BGRA, top row first

using painter_gl::PixelAt;
using painter_gl::Rgb;

double Change(const Rgb& a, const Rgb& b) {
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// A pixel a gold light turned warmer than it was.
bool TurnedGold(const Rgb& now, const Rgb& before) {
  return Change(now, before) > 0.25 && now.r > 0.45 && now.r >= now.g && now.g > now.b + 0.1 &&
         (now.r - now.b) > (before.r - before.b) + 0.15;
}

// A pixel a light made clearly lighter than it was.
bool TurnedLighter(const Rgb& now, const Rgb& before) {
  auto light = [](const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
  return light(now) > light(before) + 0.12;
}

// A rectangle of the picture, in pixels, right and bottom included.
struct Box {
  int left = static_cast<int>(kWidth), top = static_cast<int>(kHeight), right = -1, bottom = -1;
  bool Empty() const { return right < left; }
  void Add(int x, int y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  bool Apart(const Box& other, int gap) const {
    return left > other.right + gap || other.left > right + gap || top > other.bottom + gap ||
           other.top > bottom + gap;
  }
};

class InGameLookGl : public ParticleSceneGl {
 protected:
  void SetUp() override {
    ParticleSceneGl::SetUp();
    // The particle layer draws the labels' signs, as in the game.
    SetLabelTextFallback(false);
  }
  void TearDown() override {
    if (window_) window_->EndGame();
    window_.reset();
    ParticleSceneGl::TearDown();
    SetLabelTextFallback(true);
  }

  // A game of the mode as the mode screen starts it, played until it waits for the player.
  void StartGame(int32_t mode, const char* waiting) {
    BuildPainterInTheMenus();
    SelectedMode() = mode;
    painter_->ShowModePreviewModel();
    painter_->ShowBoardModel(mode);
    painter_->Assets().LoadModeLightmaps(mode);
    window_ = std::make_unique<JewelGameWindow>(context_);
    window_->SetPainter(painter_.get());
    window_->StartGame(mode, 0);
    ASSERT_TRUE(RunUntil([&] { return Game().CurrentStateName() == waiting; }, 60.0f));
  }

  JewelGame& Game() { return *window_->game; }
  JewelBoard& Board() { return Game().Board(); }
  // The labels the game's view shows over the board.
  const std::vector<std::unique_ptr<FloatingLabel>>& Labels() {
    return window_->View()->Effects().Labels().Labels();
  }

  // One frame of the game object without drawing: the game, then the scene's animation and
  // effects.
  void Step(float seconds = kStep) {
    FrameClock::Instance().SetDelta(seconds);
    window_->Update();
    painter_->GetScene()->Update(painter_->IsSceneHeld() ? 0.0f
                                                         : FrameClock::Instance().ClampedDelta());
  }
  void Run(float seconds) {
    for (float t = 0.0f; t < seconds; t += kStep) Step();
  }
  // The same with every frame drawn, as the game does.
  void Play(float seconds) {
    for (float t = 0.0f; t < seconds; t += kStep) {
      window_->Update();
      FrameClock::Instance().SetDelta(kStep);
      painter_->Draw();
    }
  }
  bool RunUntil(const std::function<bool()>& done, float limit_seconds) {
    for (float t = 0.0f; t < limit_seconds; t += kStep) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  // The scene drawn with time standing still.
  Frame Draw() {
    FrameClock::Instance().SetDelta(0.0f);
    painter_->Draw();
    return services_->ReadFrame();
  }

  bool CellToScreen(int32_t row, int32_t column, float& x, float& y) {
    Math::Vec3 screen;
    if (!painter_->GetCamera()->Project({static_cast<float>(column), 0.0f, static_cast<float>(row)},
                                        screen))
      return false;
    x = screen.x;
    y = screen.y;
    return true;
  }
  void Pointer(void (JewelGame::*handler)(const MouseEvent&), int32_t row, int32_t column) {
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(CellToScreen(row, column, x, y));
    MouseEvent event;
    event.left = 1;
    event.x = x / static_cast<float>(kWidth);
    event.y = y / static_cast<float>(kHeight);
    (Game().*handler)(event);
  }
  void Click(int32_t row, int32_t column) {
    Pointer(&JewelGame::OnPointerDown, row, column);
    Pointer(&JewelGame::OnPointerUp, row, column);
  }

  // Where the camera shows the rectangle of the board's plane between the two x and the two z.
  Box OnScreen(float x0, float x1, float z0, float z1) {
    Box box;
    for (const float x : {x0, x1}) {
      for (const float z : {z0, z1}) {
        Math::Vec3 screen;
        EXPECT_TRUE(painter_->GetCamera()->Project({x, 0.0f, z}, screen));
        box.Add(static_cast<int>(screen.x), static_cast<int>(screen.y));
      }
    }
    return box;
  }

  // Pixels from one cell's centre to the next.
  double CellPitch() {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    EXPECT_TRUE(CellToScreen(3, 3, x0, y0));
    EXPECT_TRUE(CellToScreen(3, 4, x1, y1));
    return std::hypot(x1 - x0, y1 - y0);
  }

  // Pictures over a second of play: an effect that breathes shows in some of them.
  std::vector<Frame> PicturesOverASecond() {
    std::vector<Frame> frames;
    for (int i = 0; i < 6; ++i) {
      Run(1.0f / 6.0f);
      frames.push_back(Draw());
    }
    return frames;
  }

  // The cells that some picture shows ringed against the reference: pixels changed as lit
  // tells all round the cell, at the distance of a ring about its jewel.
  std::vector<Cell> RingedCells(const std::vector<Frame>& frames, const Frame& reference,
                                bool (*lit)(const Rgb& now, const Rgb& before)) {
    constexpr int kBins = 16;
    const double pitch = CellPitch();
    std::vector<Cell> ringed;
    for (int32_t row = 0; row < kBoardSize; ++row) {
      for (int32_t column = 0; column < kBoardSize; ++column) {
        float cx = 0.0f, cy = 0.0f;
        EXPECT_TRUE(CellToScreen(row, column, cx, cy));
        bool bins[kBins] = {};
        const int reach = static_cast<int>(pitch);
        for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
          for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double distance = std::hypot(dx, dy) / pitch;
            if (distance < 0.5 || distance > 0.7) continue;
            const bool changed = std::any_of(frames.begin(), frames.end(), [&](const Frame& f) {
              return lit(PixelAt(f, x, y), PixelAt(reference, x, y));
            });
            if (!changed) continue;
            const double turn = (std::atan2(dy, dx) + std::numbers::pi) / (2.0 * std::numbers::pi);
            bins[std::min(kBins - 1, static_cast<int>(turn * kBins))] = true;
          }
        }
        // A neighbour's ring reaches into a few bins only.
        if (std::count(std::begin(bins), std::end(bins), true) >= kBins - 2)
          ringed.push_back({row, column});
      }
    }
    return ringed;
  }

  static constexpr float kStep = 1.0f / 30.0f;

  std::unique_ptr<JewelGameWindow> window_;
};

// Two neighbours of different kinds whose swap lines up three or more (lines), or nothing, so
// that the swap is undone and the board comes back as it was (!lines).
bool FindSwap(const JewelBoard& board, bool lines, Cell& a, Cell& b) {
  auto kind = [&](int32_t row, int32_t column, const Cell& p, const Cell& q) {
    if (row < 0 || row >= kBoardSize || column < 0 || column >= kBoardSize) return -1;
    if (row == p.row && column == p.column) return board.Rules().KindAt(q.row, q.column);
    if (row == q.row && column == q.column) return board.Rules().KindAt(p.row, p.column);
    return board.Rules().KindAt(row, column);
  };
  auto lines_through = [&](const Cell& at, const Cell& p, const Cell& q) {
    const int32_t k = kind(at.row, at.column, p, q);
    for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}}) {
      int run = 1;
      for (const int sign : {1, -1}) {
        for (int32_t r = at.row + sign * dr, c = at.column + sign * dc; kind(r, c, p, q) == k;
             r += sign * dr, c += sign * dc)
          ++run;
      }
      if (run >= 3) return true;
    }
    return false;
  };
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column + 1 < kBoardSize; ++column) {
      const Cell p{row, column}, q{row, column + 1};
      if (kind(p.row, p.column, p, p) == kind(q.row, q.column, p, p)) continue;
      if ((lines_through(p, p, q) || lines_through(q, p, q)) == lines) {
        a = p;
        b = q;
        return true;
      }
    }
  }
  return false;
}

// A mode 1 board left alone shows one hint at a time, each new hint taking the old one's place,
// and a move takes the hint away until the next is due.
TEST_F(InGameLookGl, AnIdleBoardShowsOneHintRingAndAMoveTakesItAway) {
  ASSERT_NO_FATAL_FAILURE(StartGame(kModeZizidiVazi, state_names::kM1Wait));
  JewelBoard& board = Board();
  ASSERT_TRUE(RunUntil([&] { return board.Rules().AllSettled(); }, 10.0f));
  ASSERT_GT(board.Hints().Timer(), 0.0f) << "no hint shown yet";
  const Frame plain = Draw();
  SaveWhenAsked(plain, "ingame-hint-none.png");
  ASSERT_GE(board.Rules().CountHints(), 2) << "a board with more than one hint to give";

  Run(70.0f);
  // Just after a hint came, so that the next is a few seconds away.
  float before = board.Hints().Timer();
  ASSERT_TRUE(RunUntil(
      [&] { return std::exchange(before, board.Hints().Timer()) < board.Hints().Timer(); }, 10.0f));
  const std::vector<Frame> idle = PicturesOverASecond();
  SaveWhenAsked(idle.front(), "ingame-hint-idle.png");
  EXPECT_EQ(RingedCells(idle, plain, TurnedGold).size(), 1u);

  Cell a, b;
  ASSERT_TRUE(FindSwap(board, false, a, b));
  Click(a.row, a.column);
  Click(b.row, b.column);
  ASSERT_TRUE(RunUntil([&] { return !board.Rules().AllSettled(); }, 1.0f)) << "the swap starts";
  ASSERT_TRUE(RunUntil([&] { return board.Rules().AllSettled(); }, 5.0f)) << "and is undone";
  ASSERT_GT(board.Hints().Timer(), 1.0f) << "the next hint is not due yet";
  const std::vector<Frame> moved = PicturesOverASecond();
  SaveWhenAsked(moved.front(), "ingame-hint-moved.png");
  EXPECT_TRUE(RingedCells(moved, plain, TurnedGold).empty());
}

// Where a label's signs are drawn: the light pixels that come with them.
Box LightChanges(const Frame& with, const Frame& without) {
  Box box;
  for (int y = 0; y < static_cast<int>(kHeight); ++y) {
    for (int x = 0; x < static_cast<int>(kWidth); ++x) {
      const Rgb now = PixelAt(with, x, y);
      if (Change(now, PixelAt(without, x, y)) < 0.3 || std::min({now.r, now.g, now.b}) < 0.55)
        continue;
      box.Add(x, y);
    }
  }
  return box;
}

// The score labels of a cascade come one after the other near each other; each stays readable
// apart from the other and inside the board's frame, wherever on the board its line was.
TEST_F(InGameLookGl, ACascadesScoreLabelsStandApartInsideTheBoard) {
  ASSERT_NO_FATAL_FAILURE(StartGame(kModeZizidiVazi, state_names::kM1Wait));
  ASSERT_TRUE(RunUntil([&] { return Board().Rules().AllSettled(); }, 10.0f));
  // The cells' area as the camera shows the board.
  const Box cells = OnScreen(-0.5f, 7.5f, -0.5f, 7.5f);
  // Wider than the spacing of the signs within a label, so that two labels do not read as one.
  const int gap = static_cast<int>(CellPitch() / 3.0);
  struct Case {
    const char* where;
    Math::Vec3 first, second;  // the two lines' centres
  };
  // The first line scores 50, the second, a moment later, 100.
  for (const Case& c : {Case{"left", {6.0f, 0.0f, 3.0f}, {7.0f, 0.0f, 3.0f}},
                        Case{"right", {1.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 4.0f}},
                        Case{"top", {3.5f, 0.0f, 6.0f}, {3.0f, 0.0f, 7.0f}},
                        Case{"bottom", {4.0f, 0.0f, 1.0f}, {4.0f, 0.0f, 0.0f}}}) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(Labels().empty());
    ShowPointsLabel(Board(), 50, c.first);
    Play(0.5f);
    ShowPointsLabel(Board(), 100, c.second);
    Play(0.4f);
    ASSERT_EQ(Labels().size(), 2u);
    FloatingLabel& first = *Labels()[0];
    FloatingLabel& second = *Labels()[1];
    const Frame both = Draw();
    SaveWhenAsked(both, std::string("ingame-labels-") + c.where + ".png");
    first.SetVisible(false);
    const Frame second_only = Draw();
    second.SetVisible(false);
    const Frame none = Draw();
    first.SetVisible(true);
    const Frame first_only = Draw();
    const Box a = LightChanges(first_only, none);
    const Box b = LightChanges(second_only, none);
    ASSERT_FALSE(a.Empty());
    ASSERT_FALSE(b.Empty());
    EXPECT_TRUE(a.Apart(b, gap)) << "50 at " << a.left << ".." << a.right << ", " << a.top << ".."
                                 << a.bottom << "; 100 at " << b.left << ".." << b.right << ", "
                                 << b.top << ".." << b.bottom;
    for (const Box& label : {a, b}) {
      EXPECT_TRUE(label.left > cells.left && label.right < cells.right && label.top > cells.top &&
                  label.bottom < cells.bottom)
          << label.left << ".." << label.right << ", " << label.top << ".." << label.bottom
          << " over the frame of the cells at " << cells.left << ".." << cells.right << ", "
          << cells.top << ".." << cells.bottom;
    }
    ASSERT_TRUE(RunUntil([&] { return Labels().empty(); }, 5.0f));
  }
}

// The cluster of the jewel at the cell: it and its orthogonal neighbours of its kind, theirs, and
// so on.
std::vector<Cell> ClusterAt(const JewelBoard& board, Cell start) {
  const int32_t kind = board.Rules().KindAt(start.row, start.column);
  std::vector<Cell> cluster{start};
  for (size_t i = 0; i < cluster.size(); ++i) {
    for (const auto& [dr, dc] :
         {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      const Cell next{cluster[i].row + dr, cluster[i].column + dc};
      if (next.row < 0 || next.row >= kBoardSize || next.column < 0 || next.column >= kBoardSize)
        continue;
      if (!board.Rules().HasJewel(next.row, next.column) ||
          board.Rules().KindAt(next.row, next.column) != kind)
        continue;
      if (std::none_of(cluster.begin(), cluster.end(),
                       [&](const Cell& c) { return c.row == next.row && c.column == next.column; }))
        cluster.push_back(next);
    }
  }
  std::sort(cluster.begin(), cluster.end(), [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return cluster;
}

// In the cluster modes a click chooses a cluster; its jewels stand out from the others in the
// picture until the choice is given up.
TEST_F(InGameLookGl, AChosenClusterStandsOutFromTheOtherJewels) {
  for (const auto& [mode, waiting] : {std::pair{kModeClearingClusters, state_names::kM2Wait},
                                      std::pair{kModeGravitySwitch, state_names::kM6Wait}}) {
    SCOPED_TRACE(mode);
    ASSERT_NO_FATAL_FAILURE(StartGame(mode, waiting));
    JewelBoard& board = Board();
    ASSERT_TRUE(RunUntil([&] { return board.Rules().AllIdle(); }, 10.0f));
    // The smallest cluster: a jewel between the rings of three chosen neighbours would look
    // ringed itself.
    std::vector<Cell> cluster;
    for (int32_t row = 0; row < kBoardSize; ++row) {
      for (int32_t column = 0; column < kBoardSize; ++column) {
        if (board.JewelAt(row, column) == nullptr) continue;
        std::vector<Cell> found = ClusterAt(board, {row, column});
        if (found.size() >= 2 && (cluster.empty() || found.size() < cluster.size()))
          cluster = std::move(found);
      }
    }
    ASSERT_EQ(cluster.size(), 2u);
    const Frame before = Draw();
    Click(cluster.front().row, cluster.front().column);
    ASSERT_FALSE(Labels().empty()) << "the cluster's points show";
    // The points stand over the cluster; the jewels are looked at without them.
    for (const auto& label : Labels()) label->SetVisible(false);
    const std::vector<Frame> chosen = PicturesOverASecond();
    SaveWhenAsked(chosen.back(), "ingame-cluster-" + std::to_string(mode) + ".png");
    std::vector<Cell> ringed = RingedCells(chosen, before, TurnedLighter);
    EXPECT_EQ(ringed.size(), cluster.size());
    for (const Cell& cell : cluster) {
      EXPECT_TRUE(
          std::any_of(ringed.begin(), ringed.end(),
                      [&](const Cell& c) { return c.row == cell.row && c.column == cell.column; }))
          << "the cluster's jewel at " << cell.row << "," << cell.column << " looks as before";
    }
    // Given up (the choice times out), the jewels look as the others again.
    ASSERT_TRUE(RunUntil([&] { return Labels().empty(); }, 10.0f));
    EXPECT_TRUE(RingedCells(PicturesOverASecond(), before, TurnedLighter).empty());
    window_->EndGame();
  }
}

// Mode 6's badge beside the board points its arrow where the jewels fall: each direction's
// picture holds the arrow's head on that side of the badge, where the opposite direction's
// picture has none.
TEST_F(InGameLookGl, TheGravityBadgePointsWhereTheJewelsFall) {
  ASSERT_NO_FATAL_FAILURE(StartGame(kModeGravitySwitch, state_names::kM6Wait));
  // Where the scene stands the badge, and the pixels of one unit of it across.
  Draw();
  const Math::Matrix4& world = painter_->PreviewNode()->world;
  // The badge's face lies a third of a unit below its node.
  const Math::Vec3 middle{world(3, 0), world(3, 1) - 0.33f, world(3, 2)};
  Math::Vec3 centre, side;
  ASSERT_TRUE(painter_->GetCamera()->Project(middle, centre));
  ASSERT_TRUE(painter_->GetCamera()->Project(middle + Math::Vec3{1.0f, 0.0f, 0.0f}, side));
  const double unit = std::hypot(side.x - centre.x, side.y - centre.y);
  ASSERT_GT(unit, 20.0);
  const Box badge{static_cast<int>(centre.x - unit), static_cast<int>(centre.y - unit),
                  static_cast<int>(centre.x + unit), static_cast<int>(centre.y + unit)};
  const double centre_x = centre.x, centre_y = centre.y;

  struct Way {
    Gravity direction;
    const char* name;
    double x, y;  // where its arrow points on the screen
  };
  const Way ways[] = {{kGravityDown, "down", 0, 1},
                      {kGravityLeft, "left", -1, 0},
                      {kGravityUp, "up", 0, -1},
                      {kGravityRight, "right", 1, 0}};
  Frame pictures[4];
  for (const Way& way : ways) {
    Game().SetGravity(way.direction);
    ASSERT_TRUE(RunUntil([&] { return Game().CurrentStateName() == state_names::kM6Wait; }, 10.0f));
    pictures[way.direction] = Draw();
    SaveWhenAsked(pictures[way.direction], std::string("ingame-badge-") + way.name + ".png");
  }
  auto opposite = [](Gravity d) {
    switch (d) {
      case kGravityDown:
        return kGravityUp;
      case kGravityUp:
        return kGravityDown;
      case kGravityLeft:
        return kGravityRight;
      default:
        return kGravityLeft;
    }
  };
  auto light = [](const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const Frame& mine = pictures[way.direction];
    const Frame& other = pictures[opposite(way.direction)];
    // The metal of this way's arrow where the other way's picture shows the enamel, inside the
    // ring that holds the arrow (the plaque's bevels catch the light by how the badge turns).
    double sum_x = 0, sum_y = 0;
    int count = 0;
    for (int y = badge.top; y <= badge.bottom; ++y) {
      for (int x = badge.left; x <= badge.right; ++x) {
        if (std::hypot(x - centre_x, y - centre_y) > 0.4 * unit) continue;
        if (light(PixelAt(mine, x, y)) < light(PixelAt(other, x, y)) + 0.15) continue;
        sum_x += x - centre_x;
        sum_y += y - centre_y;
        ++count;
      }
    }
    ASSERT_GT(count, 20) << "the badge looks the same both ways";
    const double along = (sum_x * way.x + sum_y * way.y) / count;
    const double across = std::fabs(sum_x * way.y - sum_y * way.x) / count;
    // The head (the barbs) lies toward the way it points, a few pixels off the badge's middle.
    EXPECT_GT(along, 0.03 * unit) << "across " << across;
    EXPECT_GT(along, 2.0 * across);
  }
}

// The light an indicator adds to the picture, read across the way out from the board: each line
// across that way (a row beside the top and bottom, a column beside the sides) with its runs of
// light. The bar along the side fills the lines of most light; side by side chevrons cut the lines
// beside the bar into three runs or more.
struct IndicatorLight {
  int lines = 0;            // lines beside the bar with a chevron's light
  double outer_runs = 0.0;  // runs a line in the half of those lines farther from the board
  double inner_runs = 0.0;  // the same in the nearer half
  double x = 0.0, y = 0.0;  // the middle of the light
};

IndicatorLight LightOfIndicator(const Frame& with, const Frame& without, bool rows, int outward) {
  auto light = [](const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
  const int across = rows ? static_cast<int>(kHeight) : static_cast<int>(kWidth);
  const int along = rows ? static_cast<int>(kWidth) : static_cast<int>(kHeight);
  IndicatorLight result;
  std::vector<int> runs(static_cast<size_t>(across), 0), lit(static_cast<size_t>(across), 0);
  double sum_x = 0, sum_y = 0;
  for (int line = 0; line < across; ++line) {
    int gap = 1000;
    for (int at = 0; at < along; ++at) {
      const int x = rows ? at : line, y = rows ? line : at;
      if (light(PixelAt(with, x, y)) <= light(PixelAt(without, x, y)) + 0.03) {
        ++gap;
        continue;
      }
      // A gap of a few pixels (a bright wire of the lattice the light cannot brighten) is
      // no gap.
      if (gap > 3) ++runs[static_cast<size_t>(line)];
      gap = 0;
      ++lit[static_cast<size_t>(line)];
      sum_x += x;
      sum_y += y;
    }
  }
  const int most = *std::max_element(lit.begin(), lit.end());
  if (most == 0) return result;
  const long total = std::accumulate(lit.begin(), lit.end(), 0L);
  result.x = sum_x / static_cast<double>(total);
  result.y = sum_y / static_cast<double>(total);
  // The bar: the lines of most light, and a line either side of them for its soft edges.
  int bar_first = across, bar_last = -1;
  for (int line = 0; line < across; ++line) {
    if (lit[static_cast<size_t>(line)] * 10 < most * 4) continue;
    bar_first = std::min(bar_first, line);
    bar_last = std::max(bar_last, line);
  }
  std::vector<int> chevron_runs;  // in screen order
  for (int line = 0; line < across; ++line) {
    if (line >= bar_first - 2 && line <= bar_last + 2) continue;
    if (runs[static_cast<size_t>(line)] >= 3)
      chevron_runs.push_back(runs[static_cast<size_t>(line)]);
  }
  result.lines = static_cast<int>(chevron_runs.size());
  if (chevron_runs.size() < 2) return result;
  // The outer half is the one on the way out.
  const size_t half = chevron_runs.size() / 2;
  const double first = std::accumulate(chevron_runs.begin(), chevron_runs.begin() + half, 0.0);
  const double second = std::accumulate(chevron_runs.end() - half, chevron_runs.end(), 0.0);
  result.outer_runs = (outward < 0 ? first : second) / static_cast<double>(half);
  result.inner_runs = (outward < 0 ? second : first) / static_cast<double>(half);
  return result;
}

// Mode 6's indicators round the board: only the side the jewels fall to shows chevrons, and they
// point the way the jewels fall, away from the board (a chevron's tip cuts a line into one run,
// its arms into two); the other three sides show no chevron.
TEST_F(InGameLookGl, OnlyTheSideTheJewelsFallToShowsChevronsPointingThatWay) {
  ASSERT_NO_FATAL_FAILURE(StartGame(kModeGravitySwitch, state_names::kM6Wait));
  const char* const kNames[] = {"down", "up", "left", "right"};
  const Gravity kWays[] = {kGravityDown, kGravityUp, kGravityLeft, kGravityRight};
  for (Gravity way : kWays) {
    SCOPED_TRACE(kNames[way]);
    Game().SetGravity(way);
    ASSERT_TRUE(RunUntil([&] { return Game().CurrentStateName() == state_names::kM6Wait; }, 10.0f));
    // The light of each side over a second (the chevrons of the side switched on come and go),
    // each side's from the picture with it against the picture without it.
    std::array<std::vector<std::pair<Frame, Frame>>, 4> pictures;
    for (int moment = 0; moment < 6; ++moment) {
      Run(1.0f / 6.0f);
      const Frame with = Draw();
      if (moment == 0) SaveWhenAsked(with, std::string("ingame-gravity-") + kNames[way] + ".png");
      for (Gravity side : kWays) {
        const std::shared_ptr<sg::Switch>& indicator =
            window_->View()->SideBoards().Indicator(side);
        ASSERT_TRUE(indicator);
        const Frame again = Draw();
        indicator->enabled = false;
        pictures[side].emplace_back(again, Draw());
        indicator->enabled = true;
      }
    }
    // Where each side's light lies: the board's middle is the middle of the four.
    std::array<IndicatorLight, 4> middles;
    double centre_x = 0, centre_y = 0;
    for (Gravity side : kWays) {
      middles[side] = LightOfIndicator(pictures[side][0].first, pictures[side][0].second, true, 0);
      centre_x += middles[side].x / 4.0;
      centre_y += middles[side].y / 4.0;
    }
    for (Gravity side : kWays) {
      SCOPED_TRACE(kNames[side]);
      const double dx = middles[side].x - centre_x, dy = middles[side].y - centre_y;
      ASSERT_GT(std::hypot(dx, dy), 50.0) << "the side's light lies beside the board";
      const bool rows = std::fabs(dy) > std::fabs(dx);
      const int outward = (rows ? dy : dx) < 0 ? -1 : 1;
      IndicatorLight most;
      for (const auto& [with, without] : pictures[side]) {
        const IndicatorLight light = LightOfIndicator(with, without, rows, outward);
        if (light.lines > most.lines) most = light;
      }
      // A chevron crosses a score of lines; a line or two where the dim bar frays on the lattice
      // is none.
      if (side != way) {
        EXPECT_LT(most.lines, 4) << "chevrons beside a side the jewels do not fall to";
        continue;
      }
      ASSERT_GE(most.lines, 12) << "the chevrons of the side the jewels fall to";
      EXPECT_LT(most.outer_runs, most.inner_runs)
          << "tips toward the board: " << most.outer_runs << " runs a line away from it, "
          << most.inner_runs << " nearer";
    }
  }
}

// Once a scoring move has come to rest the combo clock runs, and what stands below the board is
// the time bar burning down with it: a warm bar that starts nearly whole and shortens as the time
// left does, with no light of another kind there.
TEST_F(InGameLookGl, TheComboClockBurnsDownTheTimeBarBelowTheBoard) {
  ASSERT_NO_FATAL_FAILURE(StartGame(kModeZizidiVazi, state_names::kM1Wait));
  JewelBoard& board = Board();
  ASSERT_TRUE(RunUntil([&] { return board.Rules().AllSettled(); }, 10.0f));
  // Below the board's frame, across the board.
  Box below = OnScreen(-1.0f, 8.0f, -1.0f, -2.8f);
  below.bottom = std::min(below.bottom, static_cast<int>(kHeight) - 1);
  const Frame calm = Draw();

  Cell a, b;
  ASSERT_TRUE(FindSwap(board, true, a, b));
  Click(a.row, a.column);
  Click(b.row, b.column);
  const GameRecord& record = Game().Record();
  ASSERT_TRUE(RunUntil([&] { return record.IsComboRunning(); }, 10.0f)) << "the clock starts";

  // The columns below the board lit by the bar, and how many of its lit pixels are warm.
  struct Light {
    int columns = 0, lit = 0, warm = 0;
  };
  auto look = [&](const Frame& frame) {
    Light light;
    for (int x = below.left; x <= below.right; ++x) {
      int in_column = 0;
      for (int y = below.top; y <= below.bottom; ++y) {
        const Rgb now = PixelAt(frame, x, y);
        const Rgb before = PixelAt(calm, x, y);
        if (Change(now, before) < 0.25) continue;
        ++in_column;
        ++light.lit;
        // The light added is warm: it raised red more than blue.
        if (now.r - before.r > now.b - before.b + 0.05) ++light.warm;
      }
      if (in_column >= 2) ++light.columns;
    }
    return light;
  };
  const int across = below.right - below.left;
  int previous = across;
  for (const float part : {0.0f, 0.25f, 0.5f, 0.75f}) {
    SCOPED_TRACE(part);
    ASSERT_TRUE(RunUntil(
        [&] { return record.combo_timer <= (1.0f - part) * record.combo_interval + 1e-3f; },
        10.0f));
    ASSERT_TRUE(record.IsComboRunning());
    const Frame frame = Draw();
    SaveWhenAsked(frame, "ingame-combo-" + std::to_string(static_cast<int>(part * 100)) + ".png");
    const Light light = look(frame);
    EXPECT_GT(light.lit, 0) << "something stands below the board";
    EXPECT_GE(light.warm, light.lit * 9 / 10) << "all of it the bar's warm light";
    EXPECT_LT(light.columns, previous) << "shorter as the time left is";
    EXPECT_NEAR(light.columns, (1.0f - part) * 0.8f * across, 0.15f * across)
        << "as long as the time left, of a bar as wide as the board";
    previous = light.columns;
  }
}

}  // namespace
}  // namespace VeltraQuorn
