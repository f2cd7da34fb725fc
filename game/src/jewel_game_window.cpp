#include "game/jewel_game_window.h"

#include "definitions/game_definitions.h"
#include "game/floating_label.h"
#include "game/game_context.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/run_context.h"
#include "game/sound_events.h"

namespace VeltraQuorn {

JewelGameWindow::~JewelGameWindow() {
  // A window destroyed while it holds a game leaves no one believing that the game still runs.
  if (!game) return;
  if (context_.sounds != nullptr) context_.sounds->SetRunningMode(SoundEvents::kNoGame);
  if (context_.painter != nullptr) context_.painter->HoldScene(false);
}

int32_t JewelGameWindow::StartGame(int32_t mode, int32_t restart) {
  EndGame();
  game = std::make_shared<JewelGame>(context_, mode, restart);
  if (context_.sounds != nullptr) {
    context_.sounds->SetRunningMode(mode);
    // The music starts with the game, a frame ahead of the first update, which has the first
    // board and its sounds to make.
    context_.sounds->UpdateModeMusic();
  }
  game->Start();
  return 1;
}

void JewelGameWindow::EndGame() {
  if (game) game->Shutdown();
  if (context_.sounds != nullptr) context_.sounds->SetRunningMode(SoundEvents::kNoGame);
  if (context_.painter != nullptr) context_.painter->HoldScene(false);
  game.reset();
}

void JewelGameWindow::Draw() {
  if (game) DrawLabelText(*game);
}

void JewelGameWindow::Update() {
  if (game) game->Update();
  if (JewelPainter3D* painter = context_.painter) painter->RemoveFinishedFlashEffect();
}

JewelGame* RunContext::RunningGame() const {
  return board_window != nullptr ? board_window->game.get() : nullptr;
}

const ModeDefinition* RunContext::RunningModeRecord() const {
  const JewelGame* game = RunningGame();
  if (definitions == nullptr || game == nullptr) return nullptr;
  return definitions->Mode(game->Mode());
}

}  // namespace VeltraQuorn
