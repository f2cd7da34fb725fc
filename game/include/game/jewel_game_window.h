#pragma once
// The board window: the game component that owns the running game. The screens start, restart
// and end games only through it; it hands every game it starts the context it was built with.
// Main thread.

#include <cstdint>
#include <memory>

#include "core/game_interface.h"

namespace VeltraQuorn {

class JewelGame;
struct GameContext;

class JewelGameWindow : public Game::GameDrawableComponentInterface {
 public:
  // context: what every game of the window runs on; it outlives the window.
  explicit JewelGameWindow(GameContext& context) : context_(context) {}
  ~JewelGameWindow() override;

  // Ends any running game, builds a new one of the mode 0..5 (restart: 0 from the mode screen, 1
  // for a replay), tells the sound-event player and starts it. Always 1.
  int32_t StartGame(int32_t mode, int32_t restart);
  // Shuts the held game down, tells the sound-event player and the painter that no game runs,
  // and releases it.
  void EndGame();

  void Initialize() override {}
  void Shutdown() override { EndGame(); }
  // The game's frame, then the painter's removal of a finished flash effect.
  void Update() override;
  // Over the screens: the floating labels' text while their particle signs are not drawn. (The
  // cell debug overlay belongs to two debug switches nothing turns on.)
  void Draw() override;

  GameContext& Context() const { return context_; }

  std::shared_ptr<JewelGame> game;

 private:
  GameContext& context_;
};

}  // namespace VeltraQuorn
