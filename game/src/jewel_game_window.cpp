#include "game/jewel_game_window.h"

#include "core/services.h"
#include "game/floating_label.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/services.h"

namespace VeltraQuorn {

JewelGameWindow::~JewelGameWindow() {
  // A window destroyed while it holds a game must not leave the global pointing at it.
  if (game) Services::CurrentJewelGame.Clear(game.get());
}

int32_t JewelGameWindow::StartGame(int32_t restart) {
  EndGame();
  game = std::make_shared<JewelGame>(restart);
  Services::CurrentJewelGame.Register(game.get());
  game->Start();
  return 1;
}

void JewelGameWindow::EndGame() {
  if (game) game->Shutdown();
  Services::CurrentJewelGame.Reset();
  game.reset();
}

void JewelGameWindow::Draw() {
  DrawLabelText();
}

void JewelGameWindow::Update() {
  if (game) game->Update();
  if (JewelPainter3D* painter = Services::JewelPainter3DSlot.Get()) {
    painter->RemoveFinishedFlashEffect();
  }
}

}  // namespace VeltraQuorn
