/*
 * Assembles the parts of a game in dependency order, steps them one fixed frame at a time and
 * takes them down again. The constructor runs Load, which mounts the pack through LoadPack when
 * asked, then creates the board window and, for a view, the painter; the owners stay in this
 * object while the run context and the service slots get raw pointers. A load may stop half way,
 * so teardown and several accessors check for null. Each frame goes through Advance: the game
 * first, then sound, then the scene.
 */
#include "support/game_harness.h"

#include <cstdio>
#include <cstdlib>

#include <AL/al.h>

#include "audio/audio_links.h"
#include "audio/services.h"
#include "audio/sound_loaders.h"
#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/files.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/threading.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "game/game_record.h"
#include "gameview/painter_assets.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "graphics/animation_clips.h"
#include "graphics/font_pages.h"
#include "graphics/model.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "platform/process_state.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace game_harness {

using VeltraQuorn::JewelGame;

// What the game object would own: the mounted pack, the resource paths and the content loaders
// the painter and the game use, and with sound the loopback device, its loaders, the sound-event
// player and the profile. No renderer.
struct GameHarness::Services {
  bool vfs = false;
  ResourcePaths paths;
  std::unique_ptr<Content::ContentLoader<Graphics::Model>> models;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> textures;
  std::unique_ptr<Content::ContentLoader<Graphics::TextureCUBE>> cubes;
  std::unique_ptr<Content::ContentLoader<Graphics::AnimationClips>> clips;
  std::unique_ptr<Content::ContentLoader<Graphics::SpriteFont>> fonts;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> ui_textures;
  std::unique_ptr<Audio::AudioDevice> audio;
  std::unique_ptr<Audio::SoundLoaders> sounds;
  std::unique_ptr<SoundEvents> events;
  std::unique_ptr<PlayerProfile> profile;
  // Scratch for the rendered sound, two floats per sample frame, kept between frames to reuse its
  // storage.
  std::vector<float> mix;
};

Options RulesOnly() {
  Options options;
  options.view = false;
  options.sound = false;
  options.pack = false;
  return options;
}

// The base takes ownership of a RunContext made here, which is what makes the downcast in
// Context() valid.
GameHarness::GameHarness(const Options& options)
    : RulesHarness({options.mode, options.frame_seconds, options.start_game},
                   std::make_unique<VeltraQuorn::RunContext>()),
      options_(options) {
  if (!options_.pack) {
    options_.view = false;
    options_.sound = false;
  }
  // Without a renderer the painter reports the missing service; in a headless run that goes to
  // stderr, never to a box that waits for a click.
  setenv("ZANTHELO_NO_DIALOGS", "1", 0);
  SetReady(Load());
  // A failed load can leave window_ null, and BeginGame uses it unchecked, so a game starts only
  // when ready.
  if (Ready() && options_.start_game) StartGame(options_.mode);
}

bool GameHarness::Load() {
  services_ = std::make_unique<Services>();
  if (options_.pack) {
    if (!LoadPack()) return false;
  } else {
    UseRulesDefinitions();
  }
  Threading::StartThreadPool(options_.workers);
  window_ = std::make_unique<VeltraQuorn::JewelGameWindow>(Context());
  Context().board_window = window_.get();
  // From here a null painter_ marks the games as unseen; Advance, CellToScreen and HasView go by
  // it.
  if (!options_.view) {
    PointOnGrid();
    return true;
  }
  painter_ = std::make_unique<VeltraQuorn::JewelPainter3D>();
  Context().painter = painter_.get();
  Context().head_tracker = painter_->GetHeadTracker();
  window_->SetPainter(painter_.get());
  if (!painter_->Assets().GetJewelModel(0)) return Fail("the jewel models do not load");
  return true;
}

// The steps feed each other: the mount comes first, the paths are read next, the definitions load
// through the paths, and the loaders take their folders from them. A failing step returns at once
// and leaves what was already built to the destructor.
bool GameHarness::LoadPack() {
  Context().paths = &services_->paths;
  if (!VfsInit()) {
    return Fail("the virtual file system does not start");
  }
  // Set before the mount, so a pack that cannot be mounted still gets its VfsDeinit.
  services_->vfs = true;
  const std::string pack = std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs";
  if (!VfsMount(pack)) {
    return Fail("cannot mount " + pack);
  }
  if (!LoadResourcePaths(services_->paths, "config.xml")) {
    return Fail("config.xml does not read");
  }
  ::Services::ResourcePathsSlot.Register(&services_->paths);
  ::Services::GameDefinitionsSlot.Register(&Definitions());
  if (!Definitions().Load(services_->paths) || Definitions().modes.empty()) {
    return Fail("the game definitions do not load");
  }
  const ResourcePaths& paths = services_->paths;
  services_->models =
      std::make_unique<Content::ContentLoader<Graphics::Model>>(paths[ResourceFolder::Meshes]);
  services_->textures = std::make_unique<Content::ContentLoader<Graphics::Texture2D>>(
      paths[ResourceFolder::Textures]);
  services_->cubes = std::make_unique<Content::ContentLoader<Graphics::TextureCUBE>>(
      paths[ResourceFolder::Textures]);
  services_->clips = std::make_unique<Content::ContentLoader<Graphics::AnimationClips>>(
      paths[ResourceFolder::Anims]);
  services_->fonts =
      std::make_unique<Content::ContentLoader<Graphics::SpriteFont>>(paths[ResourceFolder::Fonts]);
  ::Services::ModelLoaderSlot.Register(services_->models.get());
  ::Services::TextureLoaderSlot.Register(services_->textures.get());
  ::Services::CubeTextureLoaderSlot.Register(services_->cubes.get());
  ::Services::AnimationLoaderSlot.Register(services_->clips.get());
  services_->ui_textures = std::make_unique<Content::ContentLoader<Graphics::Texture2D>>(
      paths[ResourceFolder::UiTexture]);
  ::Services::FontLoaderSlot.Register(services_->fonts.get());
  ::Services::UiTextureLoaderSlot.Register(services_->ui_textures.get());
  Context().fonts = services_->fonts.get();
  Context().ui_textures = services_->ui_textures.get();
  if (options_.sound) {
    Audio::InstallFileSampleOpener();
    Audio::InstallProfileLinks();
    services_->audio = std::make_unique<Audio::AudioDevice>(Audio::AudioDevice::Output::kLoopback);
    if (!services_->audio->Initialize()) {
      return Fail("the loopback sound device does not open");
    }
    ::Services::AudioDeviceSlot.Register(services_->audio.get());
    services_->sounds = std::make_unique<Audio::SoundLoaders>(paths[ResourceFolder::Sounds]);
    services_->sounds->Register();
    // No music: decoding it would cost each frame a millisecond and tests nothing of the rules.
    ::Services::MusicLoaderSlot.Reset();
    // The store shares the test's byte vector, so a save is visible to the test at once; without
    // one the profile gets a null store.
    services_->profile = std::make_unique<PlayerProfile>(
        options_.saved_profile
            ? std::make_unique<testing_support::KeptStore>(options_.saved_profile)
            : nullptr);
    ::Services::PlayerProfileSlot.Register(services_->profile.get());
    services_->events = std::make_unique<SoundEvents>(Context());
    VeltraQuorn::RunContext& context = Context();
    context.audio = services_->audio.get();
    context.voices = &services_->sounds->voices;
    context.effects = &services_->sounds->effects;
    context.profile = services_->profile.get();
    context.SetSoundEvents(services_->events.get());
  }
  // Font pages come through the UI-texture loader as the renderer would route them.
  Graphics::InstallFontPageHooks();
  if (!options_.view) {
    // The jewels take as long as their clips, which the painter would read otherwise.
    const std::string clip_file =
        Definitions().jewels.empty() ? std::string() : Definitions().jewels.front().clip_file;
    const auto clips = services_->clips->Load(clip_file);
    Context().motions = VeltraQuorn::MotionTimingsFrom(clips.get(), &Definitions());
  }
  return true;
}

// Users go before what they use. The game ends while its painter and sound still exist, the window
// goes before the painter it was given, and the pool stops before the loaders are freed. The sound
// device is shut down before the sounds are released but destroyed after them. The null checks
// cover a load that stopped half way.
GameHarness::~GameHarness() {
  if (window_) window_->EndGame();
  window_.reset();
  painter_.reset();
  Threading::StopThreadPool();
  if (services_) {
    services_->events.reset();
    if (services_->audio) services_->audio->Shutdown();
    services_->sounds.reset();
    services_->audio.reset();
    services_->profile.reset();
    services_->fonts.reset();
    services_->ui_textures.reset();
    services_->clips.reset();
    services_->cubes.reset();
    services_->textures.reset();
    services_->models.reset();
  }
  // The next harness of the same case starts on a fresh process too.
  platform::ResetProcessState();
  // Closed after the loaders are gone, and only if VfsInit succeeded. The Services struct, which
  // holds the paths that the context points to, goes after that.
  if (services_ && services_->vfs) VfsDeinit();
  services_.reset();
  ResetDisplaySettings();
}

VeltraQuorn::RunContext& GameHarness::Context() {
  // The context the harness was built with.
  return static_cast<VeltraQuorn::RunContext&>(RulesHarness::Context());
}

Audio::AudioDevice* GameHarness::SoundDevice() {
  return services_ ? services_->audio.get() : nullptr;
}

// Turns the code into an index into the mode's sound names: with codes starting at 93, code 95 is
// index 2. No sound device, no running mode, a code out of range, an empty name and a failed load
// all give false.
bool GameHarness::IsModeSoundPlaying(int32_t code) {
  Audio::AudioDevice* audio = SoundDevice();
  const ModeDefinition* mode = Context().RunningModeRecord();
  const int32_t index = code - kModeSoundCodeBase;
  if (audio == nullptr || mode == nullptr || index < 0 || index >= kModeSoundCount) return false;
  const std::string& name = mode->sounds[static_cast<size_t>(index)];
  // Sources are found by sound object, so the name goes through the same effects loader that the
  // context hands to the game.
  std::shared_ptr<Audio::Sound> sound =
      name.empty() ? nullptr : services_->sounds->effects.Load(name);
  return sound && audio->FindSource(sound, AL_PLAYING) != nullptr;
}

namespace {

// A rules test that reaches for the view stops at once, saying so, rather than crashing later.
void RequireView(bool has_view) {
  if (has_view) return;
  std::fprintf(stderr, "this harness has no view: the test needs Options::view and the pack\n");
  std::abort();
}

}  // namespace

VeltraQuorn::BoardView& GameHarness::View() {
  RequireView(window_->View() != nullptr);
  return *window_->View();
}

VeltraQuorn::JewelPainter3D& GameHarness::Painter() {
  RequireView(painter_ != nullptr);
  return *painter_;
}

// --- frames -------------------------------------------------------------------------------------

void GameHarness::BeginGame(int32_t mode) {
  window_->StartGame(mode, 0);
}

void GameHarness::EndGame() {
  if (window_) window_->EndGame();
}

JewelGame* GameHarness::RunningGame() {
  return window_ ? window_->game.get() : nullptr;
}

void GameHarness::Advance() {
  // The game moves first, so sounds it starts now already get this frame's time below.
  window_->Update();
  if (Audio::AudioDevice* audio = SoundDevice()) {
    // The frame's time passes for the sounds too, so they end as in the game.
    audio->Update();
    // The cast drops the fraction: at 48000 Hz, say, a frame of 1/60 s gives 800 sample frames. A
    // frame time shorter than one sample gives 0 and renders nothing.
    const auto frames = static_cast<int32_t>(options_.frame_seconds *
                                             static_cast<float>(Audio::AudioDevice::kFrequency));
    services_->mix.resize(static_cast<size_t>(frames) * 2);
    if (frames > 0) audio->RenderLoopback(services_->mix.data(), frames);
  }
  if (painter_) {
    // A held scene is still updated, but with no time passing, so its animation stands still.
    const float dt = painter_->IsSceneHeld() ? 0.0f : FrameClock::Instance().ClampedDelta();
    painter_->GetScene()->Update(dt);
    if (VeltraQuorn::LightmapFlash* flash = painter_->GetLightmapFlash()) flash->Update();
  }
}

// --- pointer ------------------------------------------------------------------------------------

bool GameHarness::CellToScreen(int32_t row, int32_t column, float& x, float& y) {
  if (!painter_) return RulesHarness::CellToScreen(row, column, x, y);
  // Columns run along x and rows along z on the plane y = 0, so row 2, column 5 starts as (5, 0,
  // 2). The point is used as it stands when there is no view or no node for the cell.
  Math::Vec3 point{static_cast<float>(column), 0.0f, static_cast<float>(row)};
  // The pick compares the projected centre of the cell node's bounds; aim at exactly that.
  if (const auto* view = window_->View()) {
    if (const auto& cell = view->CellNode(row, column)) {
      // The bounds of a changed node are out of date until a scene update; a step of 0 refreshes
      // them without advancing the animation.
      if (cell->changed) painter_->GetScene()->Update(0.0f);
      point = cell->sphere_centre;
    }
  }
  Math::Vec3 screen;
  if (!painter_->GetCamera()->Project(point, screen)) return false;
  x = screen.x;
  y = screen.y;
  return true;
}

void GameHarness::SetDisplaySize(uint32_t width, uint32_t height) {
  // The process-wide mode changes even without a painter; the painter, if there is one, is told
  // afterwards.
  CurrentDisplayMode() = {width, height};
  if (painter_) painter_->SetDisplaySize(width, height);
}

}  // namespace game_harness
