#pragma once
// The game object the application runs until the real one exists: it fills every frame with the
// backdrop colour, so the window, the device and the frame loop can be seen working.

#include <cstdint>

#include "core/game_interface.h"

class StandInGame final : public Game::GameInterface {
 public:
  // 0xAARRGGBB, a dark blue.
  static constexpr uint32_t kBackdropColour = 0xFF101C30u;

  void Initialize() override {}
  void Shutdown() override {}
  // Clears the back buffer. There is no renderer yet, so the frame opens no scene; clearing
  // needs none.
  void Update() override;
  void Draw() override {}
  void HandleCommand(int) override {}
};
