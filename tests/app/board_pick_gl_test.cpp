// A click lands on the jewel under the pointer at display modes other than 1024 x 768. The game
// runs on the real shell, SDL window, GL device and content pack, in the mode a settings.ini
// chooses, and reaches a game of the first mode the way the screens lead there. Where each jewel
// is drawn is read from the picture (the pixels that change when that jewel alone is hidden),
// and a press there, handed to the mouse listeners as the window hands it (through the game
// object and the in-game screen to the game), must select that jewel.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/sdl_shell_platform.h"
#include "app/shell_app.h"
#include "app/shell_state.h"
#include "core/clocks.h"
#include "core/display_settings.h"
#include "core/input.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "fake_platform.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_states.h"
#include "gameview/board_view.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "live_game.h"
#include "platform/display.h"
#include "platform/gpu/frame_reads.h"
#include "platform/settings.h"
#include "scene/model_node.h"
#include "screens/game_screens.h"
#include "support/temp_folder.h"

namespace {

using VeltraQuorn::Cell;
using VeltraQuorn::CGame;
using VeltraQuorn::JewelBoard;
using VeltraQuorn::JewelGame;
using VeltraQuorn::JewelView;
using VeltraQuorn::kBoardSize;

using app_testing::kBinaryDir;

struct Size {
  uint32_t width;
  uint32_t height;
};

// A monitor large enough for every mode of the test, whatever the virtual X server's size.
class LargeMonitor : public platform::DisplayQuery {
 public:
  std::vector<platform::ScreenSize> AdapterModes() override {
    return {{1024, 768}, {1280, 1024}, {1920, 1080}};
  }
  std::optional<platform::ScreenSize> DesktopMode() override {
    return platform::ScreenSize{1920, 1200};
  }
  std::optional<platform::ScreenSize> PrimaryMonitorSize() override { return DesktopMode(); }
  bool GraphicsAvailable() override { return system_->GraphicsAvailable(); }
  std::optional<uint32_t> MultisampleQualityLevels(uint32_t samples, bool windowed) override {
    return system_->MultisampleQualityLevels(samples, windowed);
  }

 private:
  std::unique_ptr<platform::DisplayQuery> system_ = platform::CreateSystemDisplayQuery();
};

// A connected set of changed pixels.
struct Blob {
  int64_t pixels = 0;
  double x = 0.0;  // centre, back-buffer pixels from the left
  double y = 0.0;  // and from the top
};

class BoardPickGl : public ::testing::TestWithParam<Size> {
 protected:
  void SetUp() override {
    // The profile and settings of this test alone (parallel tests share the data folder).
    setenv("HOME", scratch_.string().c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch_ / "data").string().c_str(), 1);
    const std::string settings_file = (scratch_ / "settings.ini").string();
    std::optional<platform::SettingsKey> key =
        platform::SettingsKey::Open(kDisplaySettingsKey, settings_file);
    ASSERT_TRUE(key);
    key->SetDword(kResolutionWidthValue, GetParam().width);
    key->SetDword(kResolutionHeightValue, GetParam().height);
    key->SetDword(kFullscreenModeValue, 0);
    key->SetDword(kMsaaSamplesValue, 0);
    key->SetDword(kMsaaQualityValue, 0);
    ASSERT_TRUE(key->Save());
    ASSERT_EQ(chdir(kBinaryDir.c_str()), 0) << "the content pack and the splash are there";

    app_testing::NewShellProcess(settings_file);
    platform_.UseDisplay(std::make_unique<LargeMonitor>());
    ASSERT_TRUE(app_testing::StartLiveGame(state_, app_, &game_));
  }
  void TearDown() override {
    app_testing::FinishRun(state_);
    app_.reset();
  }

  // From the opening screens through the main menu and the mode screen's first button to a
  // game of the first mode waiting for the player with its board full and still.
  JewelGame* PlayTheFirstMode() {
    GameMachine& machine = game_->game_machine();
    for (int frame = 0; frame < 600 && machine.CurrentScreenId() != ScreenId::kIngame; ++frame) {
      switch (machine.CurrentScreenId()) {
        case ScreenId::kIntro:
          machine.process_event(EvBackPressed());
          break;
        case ScreenId::kLanguage:
          machine.process_event(EvLangPressed());
          break;
        case ScreenId::kPlay:
          machine.process_event(EvNewGamePressed());
          break;
        case ScreenId::kMode:
          if (auto* modes = dynamic_cast<ModeWindow*>(machine.CurrentScreen());
              modes != nullptr && !modes->GameStarting())
            modes->OnModeButton(0);
          break;
        default:
          break;
      }
      if (!state_.Step()) return nullptr;
    }
    JewelGame* game =
        game_->board_window() != nullptr ? game_->board_window()->game.get() : nullptr;
    for (int frame = 0; frame < 600 && game != nullptr && !Still(*game); ++frame) {
      if (!state_.Step()) return nullptr;
    }
    return game != nullptr && Still(*game) ? game : nullptr;
  }
  bool Still(JewelGame& game) const {
    const JewelBoard& board = game.Board();
    const VeltraQuorn::BoardView* view = game_->board_window()->View();
    return game.CurrentStateName() == VeltraQuorn::state_names::kM1Wait &&
           board.Rules().CountJewels() == kBoardSize * kBoardSize && board.Rules().AllIdle() &&
           view != nullptr && view->Dying().empty();
  }

  // The 3D scene alone, drawn into the back buffer and read back top row first (BGRA) into
  // top_down; false when it cannot be read. The buffers are kept from frame to frame: under the
  // sanitizers, whose allocator maps every large block afresh, new ones cost more than the read.
  bool DrawBoard(std::vector<uint8_t>& top_down) {
    game_->board_painter()->Draw();
    platform::gpu::Device* device = platform_.Device();
    const platform::gpu::PresentParameters& parameters = device->Parameters();
    const size_t row = size_t{parameters.back_buffer_width} * 4;
    bottom_up_.resize(row * parameters.back_buffer_height);
    if (!device->Reads().BackBuffer(bottom_up_.data())) return false;
    top_down.resize(bottom_up_.size());
    for (uint32_t y = 0; y < parameters.back_buffer_height; ++y)
      std::copy_n(&bottom_up_[(parameters.back_buffer_height - 1 - y) * row], row,
                  &top_down[y * row]);
    return true;
  }

  // The largest connected set of pixels that differ between the two pictures. The pixel loops go
  // through plain pointers: the test code is unoptimised under the sanitizers, where a call of
  // the vector's operator[] for every byte of two frames took nearly all of the time this
  // program spends in its own code.
  static Blob LargestChange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                            uint32_t width, uint32_t height) {
    const size_t pixels = size_t{width} * height;
    std::vector<uint8_t> changed(pixels, 0);
    const uint8_t* pa = a.data();
    const uint8_t* pb = b.data();
    uint8_t* marks = changed.data();
    // Rows alike in both are settled by one memcmp each: a change covers a few of them.
    const size_t row_bytes = size_t{width} * 4;
    std::vector<uint8_t> row_changed(height, 0);
    for (uint32_t y = 0; y < height; ++y) {
      if (std::memcmp(pa + y * row_bytes, pb + y * row_bytes, row_bytes) == 0) continue;
      row_changed[y] = 1;
      for (size_t i = size_t{y} * width; i < size_t{y + 1} * width; ++i) {
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference += std::abs(pa[i * 4 + c] - pb[i * 4 + c]);
        marks[i] = difference > 30 ? 1 : 0;
      }
    }
    Blob best;
    std::vector<size_t> stack;
    for (size_t start = 0; start < pixels; ++start) {
      if (row_changed[start / width] == 0) {
        start += width - 1;
        continue;
      }
      if (marks[start] != 1) continue;
      Blob blob;
      double sum_x = 0.0, sum_y = 0.0;
      changed[start] = 2;
      stack.assign(1, start);
      while (!stack.empty()) {
        const size_t at = stack.back();
        stack.pop_back();
        const uint32_t x = static_cast<uint32_t>(at % width), y = static_cast<uint32_t>(at / width);
        ++blob.pixels;
        sum_x += x + 0.5;
        sum_y += y + 0.5;
        const auto visit = [&](size_t next) {
          if (changed[next] == 1) {
            changed[next] = 2;
            stack.push_back(next);
          }
        };
        if (x > 0) visit(at - 1);
        if (x + 1 < width) visit(at + 1);
        if (y > 0) visit(at - width);
        if (y + 1 < height) visit(at + width);
      }
      if (blob.pixels > best.pixels) {
        blob.x = sum_x / static_cast<double>(blob.pixels);
        blob.y = sum_y / static_cast<double>(blob.pixels);
        best = blob;
      }
    }
    return best;
  }

  // A press and release of the left button at back-buffer pixel (x, y), as the window hands
  // them to the mouse listeners: normalised to the window's client area.
  static void Click(double x, double y, uint32_t width, uint32_t height) {
    MouseEvent event;
    event.left = 1;
    event.x = static_cast<float>(x / width);
    event.y = static_cast<float>(y / height);
    MouseDownListeners().Call(event);
    MouseUpListeners().Call(event);
  }

  std::vector<uint8_t> bottom_up_;  // DrawBoard's read, kept
  test_support::TempFolder scratch_{"board-pick-gl"};
  SdlShellPlatform platform_;
  ShellState state_{platform_};
  std::unique_ptr<ShellApp> app_;
  CGame* game_ = nullptr;
};

TEST_P(BoardPickGl, APressWhereAJewelIsDrawnSelectsThatJewel) {
  const Size size = GetParam();
  JewelGame* game = PlayTheFirstMode();
  ASSERT_NE(game, nullptr) << "no game of the first mode with a still board";
  const platform::gpu::PresentParameters& parameters = platform_.Device()->Parameters();
  ASSERT_EQ(parameters.back_buffer_width, size.width);
  ASSERT_EQ(parameters.back_buffer_height, size.height);
  ASSERT_NE(game_->board_window()->View(), nullptr);
  const VeltraQuorn::BoardView& view = *game_->board_window()->View();
  ASSERT_FALSE(game->Board().Selected().has_value());

  // Nothing moves between the pictures compared.
  FrameClock::Instance().SetDelta(0.0f);
  std::vector<uint8_t> whole, without;
  ASSERT_TRUE(DrawBoard(whole));
  // A jewel covers a good part of its cell: the board spans about two thirds of the height, a
  // cell a twelfth of it.
  const int64_t least = int64_t{size.height} * size.height / 1000;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      SCOPED_TRACE(testing::Message() << "cell " << row << "," << column);
      JewelView* jewel = view.JewelAt(row, column);
      ASSERT_NE(jewel, nullptr);
      jewel->GetModelNode()->enabled = false;
      ASSERT_TRUE(DrawBoard(without));
      jewel->GetModelNode()->enabled = true;
      const Blob drawn = LargestChange(whole, without, size.width, size.height);
      ASSERT_GT(drawn.pixels, least) << "the jewel shows in the picture";

      Click(drawn.x, drawn.y, size.width, size.height);
      EXPECT_EQ(game->Board().Selected(), (Cell{row, column}))
          << "pressed at " << drawn.x << "," << drawn.y << " where the jewel is drawn";
      // A second press on the selected jewel lets it go again.
      if (const std::optional<Cell> selected = game->Board().Selected()) {
        Click(drawn.x, drawn.y, size.width, size.height);
        if (game->Board().Selected().has_value()) {
          ADD_FAILURE() << "a second press did not let go of cell " << selected->row << ","
                        << selected->column;
          return;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DisplayModes, BoardPickGl,
                         ::testing::Values(Size{1280, 1024}, Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
