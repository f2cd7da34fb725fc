#pragma once
// The component model of the frame: components that are initialised, updated and drawn, and the
// application-level component with its frame-rate counter.

#include <cstdint>
#include <memory>

namespace Game {

class GameComponentInterface {
 public:
  virtual ~GameComponentInterface() = default;
  virtual void Initialize() = 0;
  virtual void Shutdown() = 0;
  // Once per frame while enabled; main thread.
  virtual void Update() = 0;

  uint8_t enabled = 1;
  // Set when the frame has initialised the component, and again when it has shut it down.
  uint8_t lifecycle = 0;
};

class GameDrawableComponentInterface : public GameComponentInterface {
 public:
  // Once per frame while visible; main thread, between BeginScene and EndScene.
  virtual void Draw() = 0;

  uint8_t visible = 1;
};

class GameInterface : public GameDrawableComponentInterface {
 public:
  GameInterface() = default;
  ~GameInterface() override;
  GameInterface(const GameInterface&) = delete;
  GameInterface& operator=(const GameInterface&) = delete;

  // The application command handler (device lost and reset, quit, and the like).
  virtual void HandleCommand(int command) = 0;
  // Asked after Update: whether this frame's Draw would draw exactly the frame drawn last (the
  // pointer aside, which the frame loop watches). The frame is then neither drawn nor presented.
  virtual bool FrameUnchanged() { return false; }
  // Whether the game has a renderer to draw with; without one the frame loop draws nothing.
  virtual bool CanDraw() const { return false; }
  // Once per frame after Update: the sound device's work (refills, finished sources), when the
  // game has one.
  virtual void UpdateSound() {}

  // Counts the frame into the per-second rate and sets the instant rate from frame_delta
  // (seconds, uncapped; capped at 0.1 here). Once per frame.
  void UpdateFrameRate(float frame_delta);

  float instant_frame_rate = 0.0f;
  float frames_per_second = 0.0f;

  // The debug text that the start-up screen sets up; the game object decides how to draw it. The
  // font is kept as the screens loaded it, opaque to the core.
  std::shared_ptr<const void> debug_font;
  bool debug_text_on = false;
  float debug_text_x = 0.0f;
  float debug_text_y = 0.0f;

 private:
  int32_t frame_counter_ = 0;
  float second_accumulator_ = 0.0f;
};

}  // namespace Game
