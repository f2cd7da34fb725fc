#include "game/jewel_game.h"

#include "core/clocks.h"
#include "core/input.h"
#include "core/services.h"
#include "game/jewel_painter.h"
#include "game/sound_events.h"

namespace VeltraQuorn {

JewelGame::JewelGame(int32_t restart_flag) : restart(restart_flag) {
  // A game coming from the mode screen starts the mode's playlist from its first track.
  if (restart_flag == 0) {
    if (SoundEvents* events = Services::SoundEventsSlot.Get()) events->SetModeTrackIndex(-1);
  }
}

JewelGame::~JewelGame() {
  if (JewelPainter3D* painter = Services::JewelPainter3DSlot.Get()) {
    painter->selected_jewel = nullptr;
    painter->SelectBackground("menu");
  }
}

void JewelGame::Start() {
  started = true;
  if (JewelPainter3D* painter = Services::JewelPainter3DSlot.Get()) {
    painter->SelectBackground("game");
  }
}

void JewelGame::Shutdown() {
  shut_down = true;
}

void JewelGame::Update() {
  float dt = FrameClock::Instance().ClampedDelta();
  game_time += dt;
  if (!IsPausedOrBlocked()) active_time += dt;
  SoundEventService::UpdateModeMusic();
}

// Pointer input drives the mode states, which come with the game's own work.
void JewelGame::OnPointerDown(const MouseEvent&) {}
void JewelGame::OnPointerUp(const MouseEvent&) {}
void JewelGame::OnPointerMove(const MouseEvent&) {}

}  // namespace VeltraQuorn
