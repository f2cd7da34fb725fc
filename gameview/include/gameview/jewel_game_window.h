#pragma once
// The board window: the game component that owns the running game and the view that shows it.
// The screens start, restart and end games only through it; it hands every game it starts the
// context it was built with, and shows it through the board painter it is given. Main thread.

#include <cstdint>
#include <memory>

#include "core/game_interface.h"

namespace VeltraQuorn {

class BoardView;
class JewelGame;
struct GameContext;
namespace detail {
class JewelPainter3D;
}  // namespace detail

class JewelGameWindow : public Game::GameDrawableComponentInterface {
 public:
  // context: what every game of the window runs on; it outlives the window.
  explicit JewelGameWindow(GameContext& context);
  ~JewelGameWindow() override;

  // The painter the games started from now on are shown by (which outlives them); null: no view,
  // the games run unseen.
  void SetPainter(detail::JewelPainter3D* painter) { painter_ = painter; }
  // Ends any running game, builds a new one of the mode 0..5 (restart: 0 from the mode screen, 1
  // for a replay) with its view when there is a painter, tells the sound-event player and starts
  // it. Always 1.
  int32_t StartGame(int32_t mode, int32_t restart);
  // Shuts the held game down, releases its view, tells the sound-event player that no game runs,
  // and releases the game.
  void EndGame();

  void Initialize() override {}
  void Shutdown() override { EndGame(); }
  // The game's frame, then its view's.
  void Update() override;
  // Over the screens: the floating labels' text while their particle signs are not drawn.
  void Draw() override;

  GameContext& Context() const { return context_; }
  // The running game's view, or null.
  BoardView* View() const { return view_.get(); }

  std::shared_ptr<JewelGame> game;

 private:
  GameContext& context_;
  detail::JewelPainter3D* painter_ = nullptr;
  std::unique_ptr<BoardView> view_;
};

}  // namespace VeltraQuorn
