#pragma once
// The board window: the game component that owns the running game. The screens start, restart
// and end games only through it. Main thread.

#include <cstdint>
#include <memory>

#include "core/game_interface.h"

namespace VeltraQuorn {

class JewelGame;

class JewelGameWindow : public Game::GameDrawableComponentInterface {
 public:
  JewelGameWindow() = default;
  ~JewelGameWindow() override;

  // Ends any running game, builds a new one (restart: 0 from the mode screen, 1 for a replay),
  // makes it the current game and starts it. Always 1.
  int32_t StartGame(int32_t restart);
  // Shuts the held game down, clears the current game and releases it.
  void EndGame();

  void Initialize() override {}
  void Shutdown() override { EndGame(); }
  // The game's frame, then the painter's removal of a finished flash effect.
  void Update() override;
  // Over the screens: the floating labels' text while their particle signs are not drawn. (The
  // cell debug overlay belongs to two debug switches nothing turns on.)
  void Draw() override;

  std::shared_ptr<JewelGame> game;
};

}  // namespace VeltraQuorn
