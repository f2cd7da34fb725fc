#include "app/game_probe.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/display_settings.h"
#include "core/services.h"
#include "game/astar_grid.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/jewel_game_window.h"
#include "game/jewel_painter.h"
#include "game/services.h"
#include "scene/camera.h"
#include "scene/node.h"

namespace VeltraQuorn {

namespace {

// Where a press picks the cell: the projected centre of its pick node, as the pick compares it.
bool CellOnScreen(JewelGame& game, sg::Camera& camera, int32_t row, int32_t column, float& x,
                  float& y) {
  Math::Vec3 point{static_cast<float>(column), 0.0f, static_cast<float>(row)};
  if (AStarGrid* grid = game.Grid()) {
    AStarNode* cell = grid->NodeAt(row, column);
    if (cell != nullptr && cell->cell_node) point = cell->cell_node->sphere_centre;
  }
  Math::Vec3 screen;
  if (!camera.Project(point, screen)) return false;
  x = screen.x;
  y = screen.y;
  return true;
}

}  // namespace

std::string ScreenProbeText(ScreenId screen, int32_t frames) {
  std::string name = ScreenIdName(screen);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "screen " + name + " " + std::to_string(std::clamp(frames, 0, kProbeFrameCap)) + "\n";
}

std::string GameProbeText(JewelGame* game) {
  JewelPainter3D* painter = Services::JewelPainter3DSlot.Get();
  if (game == nullptr || painter == nullptr || !painter->GetCamera()) return {};
  const DisplayMode& mode = CurrentDisplayMode();
  char line[128];
  std::snprintf(line, sizeof line, "size %u %u\n", mode.width, mode.height);
  std::string text = line;
  text += "state " + game->CurrentStateName() + "\n";
  text += "score " + std::to_string(game->Record().score) + "\n";
  text += std::string("suspended ") + (game->IsSuspended() ? "1" : "0") + "\n";
  const JewelBoard& board = game->Board();
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const Jewel* jewel = board.JewelAt(row, column);
      float x = 0.0f, y = 0.0f;
      if (jewel == nullptr || !CellOnScreen(*game, *painter->GetCamera(), row, column, x, y))
        continue;
      std::snprintf(line, sizeof line, "cell %d %d %d %.1f %.1f\n", row, column, jewel->Kind(), x,
                    y);
      text += line;
    }
  }
  return text;
}

void UpdateGameProbe(const StateWindowView* screen) {
  static const char* const path = std::getenv("ZANTHELO_GAME_PROBE");
  if (path == nullptr || *path == '\0') return;
  // A new screen may take the place (and the address) of one of the same kind, so both count.
  static const StateWindowView* last_screen = nullptr;
  static ScreenId last_id = ScreenId::kNone;
  static int32_t frames = 0;
  const ScreenId id = screen != nullptr ? screen->Id() : ScreenId::kNone;
  if (screen != last_screen || id != last_id) {
    last_screen = screen;
    last_id = id;
    frames = 0;
  } else if (frames < kProbeFrameCap) {
    ++frames;
  }
  static std::string written;
  const std::string text = ScreenProbeText(id, frames) + GameProbeText(RunningGame());
  if (text == written) return;
  const std::string temporary = std::string(path) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return;
  }
  if (std::rename(temporary.c_str(), path) == 0) written = text;
}

}  // namespace VeltraQuorn
