#include "gameview/jewel_game_window.h"

#include "definitions/game_definitions.h"
#include "game/game_context.h"
#include "game/game_sounds.h"
#include "game/jewel_game.h"
#include "game/modes.h"
#include "gameview/board_view.h"
#include "gameview/run_context.h"

namespace VeltraQuorn {

JewelGameWindow::JewelGameWindow(GameContext& context) : context_(context) {}

JewelGameWindow::~JewelGameWindow() {
  // A window destroyed while it holds a game leaves no one believing that the game still runs.
  if (!game) return;
  if (context_.sounds != nullptr) context_.sounds->SetRunningMode(GameSounds::kNoGame);
  view_.reset();
}

int32_t JewelGameWindow::StartGame(int32_t mode, int32_t restart) {
  EndGame();
  // The jewels take as long as their clips show.
  if (painter_ != nullptr) context_.motions = BoardView::Motions(*painter_);
  game = std::make_shared<JewelGame>(context_, RulesOfMode(mode), restart);
  if (painter_ != nullptr) view_ = std::make_unique<BoardView>(*painter_, *game);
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
  view_.reset();
  if (context_.sounds != nullptr) context_.sounds->SetRunningMode(GameSounds::kNoGame);
  game.reset();
}

void JewelGameWindow::Draw() {
  if (view_) view_->Draw();
}

void JewelGameWindow::Update() {
  if (game) game->Update();
  if (view_) view_->Update();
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
