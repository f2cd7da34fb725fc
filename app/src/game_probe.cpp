#include "app/game_probe.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "core/display_settings.h"
#include "core/latest_writer.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "gameview/board_view.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/run_context.h"
#include "platform/gpu.h"
#include "platform/process_state.h"
#include "scene/camera.h"
#include "scene/model_node.h"
#include "scene/node.h"

namespace VeltraQuorn {

namespace {

// The point the pick compares for a cell: its pick node's centre (the cell's place without one).
Math::Vec3 CellPickPoint(const BoardView* view, int32_t row, int32_t column) {
  if (view != nullptr) {
    if (const auto& node = view->CellNode(row, column)) return node->sphere_centre;
  }
  return {static_cast<float>(column), 0.0f, static_cast<float>(row)};
}

// Where the picture has a world point: the camera's view-projection, then the back buffer's
// viewport. Deliberately not the scene's own projection, so that a pick that disagrees with the
// picture misses in the tests instead of agreeing with them.
bool DrawnAt(sg::Camera& camera, const Math::Vec3& point, uint32_t width, uint32_t height, float& x,
             float& y) {
  camera.Refresh();
  const Math::Vec4 clip =
      Math::Transform({point.x, point.y, point.z, 1.0f}, camera.ViewProjection());
  if (!(clip.w > 0.0f)) return false;
  x = (clip.x / clip.w + 1.0f) * 0.5f * static_cast<float>(width);
  y = (1.0f - clip.y / clip.w) * 0.5f * static_cast<float>(height);
  return true;
}

// The back buffer the frames are drawn into; the display mode while no device is published.
std::pair<uint32_t, uint32_t> BackBufferSize() {
  if (const platform::gpu::Device* device = Shell::D3DDevice()) {
    const platform::gpu::PresentParameters& parameters = device->Parameters();
    if (parameters.back_buffer_width > 0 && parameters.back_buffer_height > 0)
      return {parameters.back_buffer_width, parameters.back_buffer_height};
  }
  return {CurrentDisplayMode().width, CurrentDisplayMode().height};
}

// No jewel moving, falling, walking or dying: what the player sees has come to a stop.
bool BoardAtRest(const JewelBoard& board, const BoardView* view) {
  if (view != nullptr && !view->Dying().empty()) return false;
  const BoardRules& cells = board.Rules();
  if (cells.AnySwapMoving() || cells.AnyFalling()) return false;
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (cells.At(row, column).has_target) return false;
    }
  }
  return true;
}

// A reader sees the old text or the new one whole: a temporary file renamed over it.
void WriteProbeFile(const char* path, const std::string& text) {
  const std::string temporary = std::string(path) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return;
  }
  std::rename(temporary.c_str(), path);
}

}  // namespace

std::string ScreenProbeText(ScreenId screen, int32_t frames) {
  std::string name = ScreenIdName(screen);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "screen " + name + " " + std::to_string(std::clamp(frames, 0, kProbeFrameCap)) + "\n";
}

std::string GameProbeText(JewelGame* game, const JewelPainter3D* painter, const BoardView* view) {
  if (game == nullptr || painter == nullptr || !painter->GetCamera()) return {};
  const auto [width, height] = BackBufferSize();
  char line[128];
  std::snprintf(line, sizeof line, "size %u %u\n", width, height);
  std::string text = line;
  text += "state " + game->CurrentStateName() + "\n";
  text += "score " + std::to_string(game->Record().score) + "\n";
  text += std::string("suspended ") + (game->IsSuspended() ? "1" : "0") + "\n";
  const JewelBoard& board = game->Board();
  text += std::string("rest ") + (BoardAtRest(board, view) ? "1" : "0") + "\n";
  if (const std::optional<Cell> selected = board.Selected()) {
    std::snprintf(line, sizeof line, "selected %d %d\n", selected->row, selected->column);
    text += line;
  } else {
    text += "selected none\n";
  }
  sg::Camera& camera = *painter->GetCamera();
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const BoardRules::CellState* jewel = board.JewelAt(row, column);
      float x = 0.0f, y = 0.0f;
      if (jewel == nullptr ||
          !DrawnAt(camera, CellPickPoint(view, row, column), width, height, x, y))
        continue;
      std::snprintf(line, sizeof line, "cell %d %d %d %.1f %.1f\n", row, column, jewel->kind, x, y);
      text += line;
    }
  }
  return text;
}

void UpdateGameProbe(const StateWindowView* screen, const RunContext& run) {
  static const char* const path = std::getenv("ZANTHELO_GAME_PROBE");
  if (path == nullptr || *path == '\0') return;
  // What the probe has seen and written so far. A new screen may take the place (and the
  // address) of one of the same kind, so both count.
  struct Seen {
    const StateWindowView* screen = nullptr;
    ScreenId id = ScreenId::kNone;
    int32_t frames = 0;
    std::string written;
  };
  Seen& seen = platform::ProcessState<Seen>();
  const ScreenId id = screen != nullptr ? screen->Id() : ScreenId::kNone;
  if (screen != seen.screen || id != seen.id) {
    seen.screen = screen;
    seen.id = id;
    seen.frames = 0;
  } else if (seen.frames < kProbeFrameCap) {
    ++seen.frames;
  }
  const JewelGameWindow* window = run.board_window;
  std::string text =
      ScreenProbeText(id, seen.frames) +
      GameProbeText(run.RunningGame(), run.painter, window != nullptr ? window->View() : nullptr);
  if (text == seen.written) return;
  seen.written = text;
  // The frame never waits for the disk.
  static LatestWriter<std::string> writer(
      "game probe", [](std::string& newest) { WriteProbeFile(path, newest); });
  if (!writer.Hand(std::move(text))) WriteProbeFile(path, seen.written);
}

}  // namespace VeltraQuorn
