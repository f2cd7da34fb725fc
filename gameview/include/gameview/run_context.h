#pragma once
// What the whole run shares: the jewel game's context and the services the screens, the
// sound-event player, the camera transition and the game object's own frame use. The game object
// builds one and fills in each service as it makes it, and empties it before the service goes;
// the screen machine, the sound-event player and the board window receive it by reference. A
// test fills in only what it needs: whoever finds a service missing does without it. Main thread
// only.

#include <string>

#include "core/clocks.h"
#include "game/game_context.h"

namespace Game {
class GameInterface;
}  // namespace Game
class ResourcePaths;
class HeadTracker;
struct Banner;
struct IntroVideo;
namespace Audio {
class AudioDevice;
class Sound;
class SoundStream;
}  // namespace Audio
namespace Graphics {
class Renderer;
class Texture2D;
class SpriteFont;
}  // namespace Graphics
namespace Content {
template <class Asset>
class ContentLoader;
}  // namespace Content
struct ModeDefinition;
class SoundEvents;

namespace VeltraQuorn {

class CameraTransition;
class MenuSceneControls;
class JewelGame;
class JewelGameWindow;
namespace detail {
class JewelPainter3D;
}  // namespace detail

// Told the name of a file the game cannot go on without (config.xml, defines.xml, the layout of
// the screen being entered and the fonts it draws its texts with, the English table) and why it
// cannot be used.
using RequiredFileFailure = void (*)(const std::string& name, const std::string& problem);

struct RunContext : GameContext {
  explicit RunContext(const FrameClock& frame_clock = FrameClock::Instance())
      : GameContext(frame_clock) {}

  // The game object, which the start-up screen gives its debug text.
  Game::GameInterface* game_object = nullptr;
  // Null: the file is logged and the game goes on without it.
  RequiredFileFailure required_file_failure = nullptr;

  // The sound-event player the menus play through (set with SetSoundEvents); null: silence.
  SoundEvents* sound_events = nullptr;
  const ResourcePaths* paths = nullptr;
  Graphics::Renderer* renderer = nullptr;
  Audio::AudioDevice* audio = nullptr;
  Content::ContentLoader<Audio::Sound>* voices = nullptr;
  Content::ContentLoader<Audio::Sound>* effects = nullptr;
  Content::ContentLoader<Audio::SoundStream>* music = nullptr;
  // The loaders of the interface's pictures and of the fonts.
  Content::ContentLoader<Graphics::Texture2D>* ui_textures = nullptr;
  Content::ContentLoader<Graphics::SpriteFont>* fonts = nullptr;
  Banner* banner = nullptr;
  // The board painter: the 3D scene the menus and the games are shown in. The games themselves
  // never see it; the board window shows them through it.
  detail::JewelPainter3D* painter = nullptr;
  // The scene behind the menus, which their shared elements set; with the painter.
  MenuSceneControls* menu_scene = nullptr;
  // The board painter's, while the painter has one.
  HeadTracker* head_tracker = nullptr;
  CameraTransition* camera_transition = nullptr;
  JewelGameWindow* board_window = nullptr;
  // The intro screen's video, while that screen is up.
  IntroVideo* intro_video = nullptr;

  // The run's sound-event player, for the menus and, as their sounds, the games alike.
  void SetSoundEvents(SoundEvents* player);
  // The board window's running game, or null.
  JewelGame* RunningGame() const;
  // The record of the running game's mode; null without a game or definitions, or for a mode the
  // definitions do not have.
  const ModeDefinition* RunningModeRecord() const;
};

}  // namespace VeltraQuorn
