#pragma once
// The one game object: owns the long-lived objects of every subsystem, publishes them in the
// service table, drives the screen machine with the per-frame events, takes screenshots, loads
// the software cursors and turns key releases into gravity changes of the running game.
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/game_interface.h"
#include "core/input.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "online/banner.h"
#include "screens/game_machine.h"

namespace Audio {
class AudioDevice;
class SoundLoaders;
}  // namespace Audio
namespace Graphics {
class Renderer;
class GraphicsLoaders;
}  // namespace Graphics

namespace VeltraQuorn {

class JewelGame;
class JewelGameWindow;
class CameraTransition;
class MenuScene;
namespace detail {
class JewelPainter3D;
}  // namespace detail

class CGame final : public Game::GameInterface {
 public:
  // The number of archives MountExtraArchives adds after "patch0.zip".
  static constexpr int kExtraArchiveCount = 17;
  // Seconds after a screenshot during which the next one is refused.
  static constexpr float kScreenshotCooldown = 0.5f;

  // Every owned pointer null, the member services at their defaults; mounts the extra archives.
  // on_required_file_failure: told of a file the game cannot go on without (config.xml,
  // defines.xml, the layout of the screen being entered and the fonts it draws its texts with,
  // the English table) and why; the program's ends the run through the error box. Null: the game
  // logs the file and goes on.
  explicit CGame(RequiredFileFailure on_required_file_failure = nullptr);
  // Deletes what Shutdown left (all of it when the game never ran).
  ~CGame() override;

  // Start-up in its fixed order: title, machine id, input, resource paths, definitions, member
  // services, renderer, audio, loaders, cursors, board window, screens, profile, board painter,
  // camera transition, banner, random generator, head tracking. Repeatable after Shutdown.
  void Initialize() override;
  // Releases everything Initialize made, in reverse dependency order, while the GL context and
  // the sound device still exist; every slot the game filled is emptied.
  void Shutdown() override;
  // One frame: screenshot key, head tracker, screens (and through them the board window and the
  // running game), camera transition, lightmap flash, sound purge.
  void Update() override;
  // Inside the frame's scene: the 3D board, then the screens' UI, then the board window. Under
  // a screen that hides the scene (the intro) the scene is not drawn but the frame cleared,
  // once it has been drawn for kSceneWarmUpFrames: the first frames build the driver's shaders
  // and the kept layers, so that the screen after it does not wait for them.
  void Draw() override;
  static constexpr int kSceneWarmUpFrames = 12;
  // The first warm-up frames, drawn at the first reduced scale.
  static constexpr int kReducedWarmUpFrames = 2;
  // Frames after a screen change whose cost does not judge the scene's scale: the new screen
  // loads its layout and textures and fades in.
  static constexpr int kUnsteadyFramesAfterChange = 60;
  // Window restored (1) and minimised (2), exiting (3), display mode changed (8), device lost
  // (0x10000000) and reset (0x10000001); anything else is ignored.
  void HandleCommand(int command) override;
  // True while a screen that hides the scene, drawn last frame with the scene cleared (its
  // warm-up over), says its own picture has not changed, no game runs and no command came since
  // that frame.
  bool FrameUnchanged() override;
  // While the renderer exists.
  bool CanDraw() const override { return renderer_ != nullptr; }
  // The audio device's refills and finished sources, while it exists.
  void UpdateSound() override;

  // Mounts the seventeen extra archives, each in front of the earlier mounts; the names are
  // unscrambled on the first call and kept.
  void MountExtraArchives();
  // Empties every content loader's cache, textures first.
  void UnloadContent();
  // Stores the three cursor textures and keeps the tutorial picture cached for the screens.
  void LoadCursors();
  // A screenshot of the running game: the 'P' key passes false, game events pass true (then the
  // profile's screenshot switch must be on). Refused during the cooldown.
  void TakeScreenshot(bool automatic);
  // Hands a released key to the current screen, as the window delivers it (the in-game screen
  // turns its game's gravity with it).
  void OnKeyUp(int key_code);

  // The names MountExtraArchives mounts, in mount order.
  static const std::array<std::string, kExtraArchiveCount>& ExtraArchiveNames();

  float ScreenshotCooldown() const { return screenshot_cooldown_; }
  void SetScreenshotCooldown(float seconds) { screenshot_cooldown_ = seconds; }

  Graphics::Renderer* renderer() const { return renderer_.get(); }
  Audio::AudioDevice* audio_device() const { return audio_device_.get(); }
  Audio::SoundLoaders* sound_loaders() const { return sound_loaders_.get(); }
  ResourcePaths& resource_paths() { return resource_paths_; }
  GameDefinitions& game_definitions() { return game_definitions_; }
  GameMachine& game_machine() { return game_machine_; }
  PlayerProfile& player_profile() { return player_profile_; }
  SoundEvents& sound_events() { return sound_events_; }
  Banner& banner() { return banner_; }
  Achievements& achievements() { return achievements_; }
  RunContext& context() { return context_; }
  JewelGameWindow* board_window() const { return board_window_.get(); }
  detail::JewelPainter3D* board_painter() const { return board_painter_.get(); }
  CameraTransition* camera_transition() const { return camera_transition_.get(); }

  // Test hook: each start-up and shut-down step's name, as the step begins; empty for none.
  using StepObserver = std::function<void(const char* step)>;
  void SetStepObserver(StepObserver observer) { step_observer_ = std::move(observer); }

  // A message box that a message-box view may show over the screens (none is made here).
  bool message_box_shown = false;
  std::shared_ptr<void> message_box;

 private:
  // The board window's game, or null.
  JewelGame* RunningGame() const;
  void Step(const char* name);
  // A document the game cannot show its screens without: one that cannot be used whole is
  // logged and given to the required-file handler.
  void RequireWholeXml(const std::string& file);
  static void OnPointerDownThunk(void* user, const MouseEvent& event);
  static void OnPointerUpThunk(void* user, const MouseEvent& event);
  static void OnPointerMoveThunk(void* user, const MouseEvent& event);
  static void OnKeyUpThunk(void* user, int key_code);
  void RegisterInputCallbacks();
  void CreateRenderer();
  void CreateAudioDevice();
  void CreateContentLoaders();
  void CreateBoardWindow();
  void CreateBoardPainter();
  // At creation and after each display-mode change.
  void GiveThePainterTheDisplaySize();
  void CreateCameraTransition();
  void DeleteCameraTransition();
  void CloseAudioDevice();
  void DeleteBoardWindow();
  void DeleteBoardPainter();
  void DeleteContentLoaders();
  void RegisterMemberServices();
  void ClearMemberServices();
  // In place of the hidden 3D scene: whatever the screen leaves uncovered shows black, never an
  // older frame. False without a device (nothing cleared).
  bool ClearHiddenScene();
  // The board painter's frame; under a screen that hides the scene, the first
  // kReducedWarmUpFrames are drawn at the first reduced scale.
  void DrawBoard(bool hidden);
  // Whether the 3D scene stays undrawn under a screen that hides it, the warm-up over, or the
  // last frame drew none: its kept layers and the board's look then wait as they were.
  bool SceneLeftHidden() const;

  std::unique_ptr<Graphics::Renderer> renderer_;
  std::unique_ptr<Audio::AudioDevice> audio_device_;
  std::unique_ptr<Graphics::GraphicsLoaders> graphics_loaders_;
  // The voice, effect and music loaders.
  std::unique_ptr<Audio::SoundLoaders> sound_loaders_;
  ResourcePaths resource_paths_;
  GameDefinitions game_definitions_;
  PlayerProfile player_profile_;
  Achievements achievements_{&player_profile_};
  // What the screens, the sound events and every jewel game run on; its generator is also the
  // one the voice-overs draw from.
  RunContext context_;
  SoundEvents sound_events_{context_};
  // After the context: the screens use it until the machine ends them.
  GameMachine game_machine_{context_};
  std::unique_ptr<detail::JewelPainter3D> board_painter_;
  // Over the painter, which outlives it.
  std::unique_ptr<MenuScene> menu_scene_;
  std::unique_ptr<CameraTransition> camera_transition_;
  Banner banner_;
  float screenshot_cooldown_ = 0.0f;
  std::unique_ptr<JewelGameWindow> board_window_;
  std::unique_ptr<CursorPainter> cursor_painter_;
  StepObserver step_observer_;
  // From the start of Initialize to the end of Shutdown.
  bool initialized_ = false;
  bool machine_id_computed_ = false;
  // Frames in which the 3D scene was drawn, counted up to kSceneWarmUpFrames.
  int scene_frames_ = 0;
  // The screen of the last frame drawn, and frames left until the frames are steady again.
  const StateWindowView* drawn_screen_ = nullptr;
  int unsteady_frames_ = 0;
  bool heap_slack_given_back_ = false;
  // A command since the last frame drawn: what the window shows may have changed.
  bool command_since_draw_ = false;
  // The last frame drawn cleared the hidden scene rather than drew it.
  bool drawn_without_scene_ = false;
  // The depth and stencil buffers hold no scene: cleared since the scene was last drawn (or the
  // device reset or the display mode changed). Frames without the scene leave them so: their 2D
  // passes neither test nor write depth.
  bool depth_stencil_clear_ = false;
};

// A new game object, null when memory runs out.
[[nodiscard]] std::unique_ptr<CGame> CreateGame(
    RequiredFileFailure on_required_file_failure = nullptr);

}  // namespace VeltraQuorn
