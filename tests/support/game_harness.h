#pragma once
// A running jewel game as the game shows it, without a window: the real definitions, models and
// clip tables from the built content pack, the board painter's scene without a renderer (its
// nodes animate, frame events fire and picks hit, but nothing is drawn), the board window and
// its view, a loopback sound device, and the rules harness's fixed frame time, generators,
// scripted player, literal boards and traces (support/rules_harness.h). Options turn the view,
// the sound or the pack off. Main thread only; one harness at a time, since it owns the
// process's services while it lives.

#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "gameview/board_view.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/run_context.h"
#include "support/kept_store.h"
#include "support/rules_harness.h"

namespace game_harness {

struct Options {
  int32_t mode = 0;                    // 0..5, as SelectedMode()
  float frame_seconds = 1.0f / 60.0f;  // the fixed frame time
  int workers = 2;                     // pool workers for the painter's load
  bool start_game = true;              // start a game of the mode at once
  // The games are shown by their board view, as in the game. Without one there is no painter and
  // they run unseen: the harness points at a plain grid of 64-pixel cells on the screen, tells
  // them the cell under the pointer from it, and hands them the jewel clips' timings.
  bool view = true;
  // A loopback sound device with the effect and voice loaders, the sound-event player and a
  // profile without a file: sounds and voices play (and draw their variants) as in the game,
  // rendered for each frame's time so they end as they would. No music.
  bool sound = true;
  // With sound: where the profile's saves go (read back with testing_support::SavedProfile);
  // none: nowhere.
  testing_support::KeptBytes saved_profile = nullptr;
  // The definitions and the clip timings come from the built content pack. Without it they are
  // the rules' own copy (support/rules_definitions.h), nothing is read from disk, and there is
  // neither a view nor sound whatever those options say.
  bool pack = true;
};

// Games that need no content pack, no painter and no sound: for the rules' tests.
Options RulesOnly();

// Games that need no content pack, no painter and no sound, played through the board window as
// the shown ones are: for comparing the two. A test of the rules alone takes the RulesHarness.
Options RulesOnly();

class GameHarness : public RulesHarness {
 public:
  using Options = game_harness::Options;

  explicit GameHarness(const Options& options = {});
  ~GameHarness() override;

  // Whether the games are shown by a board view.
  bool HasView() const { return painter_ != nullptr; }
  // The running game's view; only with Options::view.
  VeltraQuorn::BoardView& View();
  // Only with Options::view.
  VeltraQuorn::JewelPainter3D& Painter();
  // What the harness's games run on: the definitions, the painter, the board window, with sound
  // the profile, the sound device, the voice and effect loaders and the sound-event player, the
  // motions' timings and the generators.
  VeltraQuorn::RunContext& Context() override;
  // The loopback sound device, or null without sound.
  Audio::AudioDevice* SoundDevice();
  // Whether the current mode's sound of code 93..112 plays now.
  bool IsModeSoundPlaying(int32_t code);

  // Another display mode, as a resolution change sets it: the pointer, the camera's projection
  // and picks follow it, and the board of the next game measures its cells on it.
  void SetDisplaySize(uint32_t width, uint32_t height);
  // The screen pixel where the cell's pick node (or, without a grid, its board point) projects;
  // without a view, the cell's centre on the plain grid.
  bool CellToScreen(int32_t row, int32_t column, float& x, float& y) override;

 protected:
  // Through the board window, which shows the game when there is a painter and tells the
  // sound-event player.
  void BeginGame(int32_t mode) override;
  void EndGame() override;
  VeltraQuorn::JewelGame* RunningGame() override;
  // The board window's update (the game and its view), the sound device's time, then the
  // painter's scene update (animation; dt 0 while paused or suspended) and the lightmap flash.
  void Advance() override;

 private:
  struct Services;
  bool Load();
  bool LoadPack();

  Options options_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<VeltraQuorn::JewelPainter3D> painter_;
  std::unique_ptr<VeltraQuorn::JewelGameWindow> window_;
};

}  // namespace game_harness
