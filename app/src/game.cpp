#include "app/game.h"

#include <SDL.h>

#include <algorithm>
#include <new>

#include "app/game_probe.h"
#include "audio/audio_device.h"
#include "audio/audio_links.h"
#include "audio/services.h"
#include "audio/sound_loaders.h"
#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/diagnostics.h"
#include "core/files.h"
#include "core/game_random.h"
#include "core/language.h"
#include "core/machine_id.h"
#include "core/scramble.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "core/tasks.h"
#include "core/xml.h"
#include "definitions/services.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "gameview/camera_transition.h"
#include "gameview/floating_label.h"
#include "gameview/jewel_game_window.h"
#include "gameview/jewel_painter.h"
#include "gameview/menu_scene.h"
#include "gameview/services.h"
#include "graphics/draw2d.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_loaders.h"
#include "graphics/scene_scale.h"
#include "graphics/screenshot.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "headtracking/head_tracker.h"
#include "headtracking/services.h"
#include "particles/scene_particle_layer.h"
#include "platform/clock.h"
#include "platform/main_thread.h"
#include "platform/process.h"
#include "screens/interface_texture.h"
#include "screens/menu_screens.h"
#include "screens/screen_events.h"
#include "screens/state_window_view.h"
#include "video/video_player.h"

namespace VeltraQuorn {

namespace {

constexpr int kScreenshotKey = kKeyA + ('P' - 'A');

// The archive names live in the program only in scrambled form.
constexpr auto kArchive1 = Scramble("patch1.zip");
constexpr auto kArchive2 = Scramble("patch2.zip");
constexpr auto kArchive3 = Scramble("patch3.zip");
constexpr auto kArchive4 = Scramble("patch4.zip");
constexpr auto kArchive5 = Scramble("patch5.zip");
constexpr auto kArchive6 = Scramble("patch6.zip");
constexpr auto kArchive7 = Scramble("patch7.zip");
constexpr auto kArchive8 = Scramble("patch8.zip");
constexpr auto kArchive9 = Scramble("patch9.zip");
constexpr auto kArchive10 = Scramble("patch10.zip");
constexpr auto kArchive11 = Scramble("patch11.zip");
constexpr auto kArchive12 = Scramble("patch12.zip");
constexpr auto kArchive13 = Scramble("patch13.zip");
constexpr auto kArchive14 = Scramble("patch14.zip");
constexpr auto kArchive15 = Scramble("patch15.zip");
constexpr auto kArchive16 = Scramble("patch16.zip");
constexpr auto kArchive17 = Scramble("patch17.zip");

constexpr std::array<const char*, CGame::kExtraArchiveCount> kScrambledArchives = {
    kArchive1.bytes,  kArchive2.bytes,  kArchive3.bytes,  kArchive4.bytes,  kArchive5.bytes,
    kArchive6.bytes,  kArchive7.bytes,  kArchive8.bytes,  kArchive9.bytes,  kArchive10.bytes,
    kArchive11.bytes, kArchive12.bytes, kArchive13.bytes, kArchive14.bytes, kArchive15.bytes,
    kArchive16.bytes, kArchive17.bytes};

// A cursor's texture, as the game object stores it with the input.
struct CursorTexture final : CursorImage {
  explicit CursorTexture(std::shared_ptr<Graphics::Texture2D> loaded)
      : texture(std::move(loaded)) {}
  std::shared_ptr<Graphics::Texture2D> texture;
};

// The cursor through the 2D layer, at its own size on the 1024 x 768 reference screen. Every
// cursor image is one the game object stored.
class Cursor2DPainter final : public CursorPainter {
 public:
  void DrawCursor(const CursorImage& image, float ui_x, float ui_y) override {
    const auto& cursor = static_cast<const CursorTexture&>(image);
    if (!cursor.texture) return;
    Graphics::Begin2D(Graphics::kReferenceWidth, Graphics::kReferenceHeight);
    Graphics::DrawImage2DAt(cursor.texture, ui_x, ui_y);
    Graphics::End2D();
  }
  void PrepareCursor(const CursorImage& image) override {
    // In a pass of its own, as the cursor is drawn.
    Graphics::Begin2D(Graphics::kReferenceWidth, Graphics::kReferenceHeight);
    Graphics::PrepareImage2D(static_cast<const CursorTexture&>(image).texture);
    Graphics::End2D();
  }
};

// Loads a cursor through the UI texture loader and stores it; true without a loader.
bool SetCursorTexture(Content::ContentLoader<Graphics::Texture2D>* loader, int index,
                      const char* name) {
  if (loader == nullptr) return true;
  std::shared_ptr<Graphics::Texture2D> texture = loader->Load(name);
  if (!texture) return false;
  texture->SetState(0);
  StoreCursor(index, std::make_shared<CursorTexture>(std::move(texture)));
  return true;
}

void NoKeyDown(void* /*user*/, int /*key_code*/) {}

// The kept layers clear the areas that models left through the scissor, which llvmpipe does with
// a program of its own, built at its first use (30-50 ms): one pixel cleared so ahead, in the
// scene drawn under the intro, keeps that from the main menu's first frame.
void ReadyScissoredClear(platform::gpu::Device& device) {
  using platform::gpu::RenderState;
  const platform::gpu::ScissorRect scissor = device.GetScissorRect();
  const uint32_t scissoring = device.GetRenderState(RenderState::kScissorTestEnable);
  device.SetRenderState(RenderState::kScissorTestEnable, 1);
  device.SetScissorRect({0, 0, 1, 1});
  device.Clear(
      platform::gpu::kClearTarget | platform::gpu::kClearZBuffer | platform::gpu::kClearStencil,
      0xFF000000u, 1.0f, 0);
  device.SetScissorRect(scissor);
  device.SetRenderState(RenderState::kScissorTestEnable, scissoring);
}

}  // namespace

const std::array<std::string, CGame::kExtraArchiveCount>& CGame::ExtraArchiveNames() {
  static const std::array<std::string, kExtraArchiveCount> names = [] {
    std::array<std::string, kExtraArchiveCount> plain;
    for (int i = 0; i < kExtraArchiveCount; ++i) plain[i] = UnscrambleString(kScrambledArchives[i]);
    return plain;
  }();
  return names;
}

CGame::CGame(RequiredFileFailure on_required_file_failure) {
  context_.game_object = this;
  context_.required_file_failure = on_required_file_failure;
  context_.definitions = &game_definitions_;
  context_.profile = &player_profile_;
  context_.achievements = &achievements_;
  context_.SetSoundEvents(&sound_events_);
  context_.paths = &resource_paths_;
  context_.banner = &banner_;
  achievements_.Clear();
  // The frame never waits for the disk.
  player_profile_.WriteInBackground();
  MountExtraArchives();
}

CGame::~CGame() {
  // A game that was never shut down still lets go of its slots and listeners.
  if (initialized_) Shutdown();
  RemoveAllListenersOf(this);
  ClearMemberServices();
}

std::unique_ptr<CGame> CreateGame(RequiredFileFailure on_required_file_failure) {
  return std::unique_ptr<CGame>(new (std::nothrow) CGame(on_required_file_failure));
}

void CGame::Step(const char* name) {
  if (step_observer_) step_observer_(name);
}

void CGame::UpdateSound() {
  if (audio_device_) audio_device_->Update();
}

JewelGame* CGame::RunningGame() const {
  return context_.RunningGame();
}

void CGame::MountExtraArchives() {
  // Each archive is there only when it was shipped; a missing one is skipped.
  for (const std::string& name : ExtraArchiveNames()) {
    static_cast<void>(VfsMount(LocateStartupFile(name)));
  }
}

void CGame::RegisterInputCallbacks() {
  MouseDownListeners().Add(this, &CGame::OnPointerDownThunk);
  MouseUpListeners().Add(this, &CGame::OnPointerUpThunk);
  MouseMoveListeners().Add(this, &CGame::OnPointerMoveThunk);
}

void CGame::RegisterMemberServices() {
  Services::PlayerProfileSlot.Register(&player_profile_);
}

void CGame::ClearMemberServices() {
  Services::ResourcePathsSlot.Clear(&resource_paths_);
  Services::GameDefinitionsSlot.Clear(&game_definitions_);
  Services::PlayerProfileSlot.Clear(&player_profile_);
}

void CGame::CreateRenderer() {
  // The old renderer leaves its slot before it goes, so the slot never names a deleted one.
  if (renderer_) Services::RendererSlot.Clear(renderer_.get());
  context_.renderer = nullptr;
  renderer_.reset();
  // Without a device (a shell that could not make one) there is nothing to draw with.
  if (Shell::D3DDevice() != nullptr) renderer_.reset(new (std::nothrow) Graphics::Renderer());
  if (renderer_) Services::RendererSlot.Register(renderer_.get());
  context_.renderer = renderer_.get();
  if (!cursor_painter_) cursor_painter_ = std::make_unique<Cursor2DPainter>();
  SetCursorPainter(cursor_painter_.get());
}

void CGame::CreateAudioDevice() {
  // File access and the profile's volume links must be in place before anything plays.
  Audio::InstallFileSampleOpener();
  Audio::InstallProfileLinks();
  // Only one device can be open at a time, and the old device's sounds are released while it
  // still runs: the previous one goes first, then the new one opens.
  if (audio_device_) {
    if (sound_loaders_) sound_loaders_->UnloadAll();
    CloseAudioDevice();
  }
  audio_device_.reset(new (std::nothrow) Audio::AudioDevice());
  if (!audio_device_) return;
  // A system without any sound device ends the game inside Initialize; a device that did not
  // open is not published, so nothing plays through it.
  if (!audio_device_->Initialize()) {
    ERROR_HERE("The sound device could not be initialised; the game goes on without sound");
    audio_device_.reset();
    return;
  }
  Services::AudioDeviceSlot.Register(audio_device_.get());
  context_.audio = audio_device_.get();
}

void CGame::CloseAudioDevice() {
  Services::AudioDeviceSlot.Clear(audio_device_.get());
  context_.audio = nullptr;
  audio_device_->Shutdown();
  audio_device_.reset();
}

void CGame::CreateContentLoaders() {
  // The old loaders leave their slots as they go, before the new ones take them.
  DeleteContentLoaders();
  graphics_loaders_.reset(new (std::nothrow) Graphics::GraphicsLoaders(resource_paths_));
  if (graphics_loaders_) {
    graphics_loaders_->Register();
    context_.ui_textures = &graphics_loaders_->ui_textures;
    context_.fonts = &graphics_loaders_->fonts;
  }
  sound_loaders_.reset(new (std::nothrow)
                           Audio::SoundLoaders(resource_paths_[ResourceFolder::Sounds]));
  if (sound_loaders_) {
    sound_loaders_->Register();
    context_.voices = &sound_loaders_->voices;
    context_.effects = &sound_loaders_->effects;
    context_.music = &sound_loaders_->music;
  }
}

void CGame::CreateBoardWindow() {
  DeleteBoardWindow();
  board_window_.reset(new (std::nothrow) JewelGameWindow(context_));
  if (!board_window_) return;
  board_window_->SetPainter(board_painter_.get());
  // Scoring and the ending take their automatic screenshots through the context.
  context_.automatic_screenshot = [this] { TakeScreenshot(true); };
  board_window_->Initialize();
  context_.board_window = board_window_.get();
}

void CGame::DeleteBoardWindow() {
  if (!board_window_) return;
  context_.automatic_screenshot = nullptr;
  board_window_->Shutdown();
  context_.board_window = nullptr;
  board_window_.reset();
}

void CGame::CreateBoardPainter() {
  // One painter at a time: it publishes itself and the head tracker, and a second one would find
  // both slots taken by the one about to be deleted.
  DeleteBoardPainter();
  // The profile switches the painter's head tracker on and off from here on.
  InstallHeadTrackingLinks();
  try {
    board_painter_.reset(new (std::nothrow) JewelPainter3D());
  } catch (const std::exception& error) {
    // Without the thread pool the 3D scene cannot load; the menus still work over no scene.
    ERROR_HERE("The board painter could not be built: %s", error.what());
    board_painter_.reset();
  }
  GiveThePainterTheDisplaySize();
  if (board_painter_) {
    menu_scene_ = std::make_unique<MenuScene>(*board_painter_);
    menu_scene_->Enter();
  }
  if (board_window_) board_window_->SetPainter(board_painter_.get());
  context_.painter = board_painter_.get();
  context_.menu_scene = menu_scene_.get();
  context_.head_tracker = board_painter_ ? board_painter_->GetHeadTracker() : nullptr;
}

void CGame::GiveThePainterTheDisplaySize() {
  // The scene is drawn at the renderer's screen size; the pointer comes in the same pixels.
  if (!board_painter_ || !renderer_) return;
  board_painter_->SetDisplaySize(static_cast<uint32_t>(renderer_->ScreenWidth()),
                                 static_cast<uint32_t>(renderer_->ScreenHeight()));
}

void CGame::DeleteBoardPainter() {
  if (!board_painter_) return;
  if (LightmapFlash* flash = board_painter_->GetLightmapFlash()) {
    flash->state = LightmapFlash::kIdle;
    flash->index = -1;
  }
  board_painter_->SetLightmap(-1);
  if (board_window_) board_window_->SetPainter(nullptr);
  context_.painter = nullptr;
  context_.menu_scene = nullptr;
  context_.head_tracker = nullptr;
  menu_scene_.reset();
  board_painter_.reset();
}

void CGame::CreateCameraTransition() {
  DeleteCameraTransition();
  camera_transition_.reset(new (std::nothrow) CameraTransition(context_));
  context_.camera_transition = camera_transition_.get();
}

void CGame::DeleteCameraTransition() {
  context_.camera_transition = nullptr;
  camera_transition_.reset();
}

void CGame::DeleteContentLoaders() {
  context_.ui_textures = nullptr;
  context_.fonts = nullptr;
  context_.voices = nullptr;
  context_.effects = nullptr;
  context_.music = nullptr;
  // Each loader leaves its slot as it goes.
  graphics_loaders_.reset();
  sound_loaders_.reset();
}

void CGame::RequireWholeXml(const std::string& file) {
  const std::string problem = XmlFileProblem(file);
  if (problem.empty()) return;
  LOG_HERE("%s refused: %s", file.c_str(), problem.c_str());
  if (context_.required_file_failure != nullptr) context_.required_file_failure(file, problem);
}

void CGame::Initialize() {
  Step("title");
  if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_SetWindowTitle(window, "Zanthelo");

  Step("machine id");
  initialized_ = true;
  // Once per run: the profile and every score upload must carry the same identity.
  if (!machine_id_computed_) {
    ComputeMachineId();
    machine_id_computed_ = true;
  }

  Step("input");
  // A repeated start-up must not add the game's listeners a second time.
  RemoveAllListenersOf(this);
  RegisterInputCallbacks();
  KeyDownListeners().Add(this, &NoKeyDown);
  KeyUpListeners().Add(this, &CGame::OnKeyUpThunk);

  Step("resource paths");
  // Without its folder table no resource is found: a black window that never ends.
  RequireWholeXml(kResourceTableFile);
  // Otherwise the game goes on with what was read: missing entries fall back to bare names, which
  // the reader has logged. False only when no reader could be made at all.
  if (!LoadResourcePaths(resource_paths_, kResourceTableFile)) {
    ERROR_HERE("config.xml could not be read; resources are looked up by bare names");
  }

  Step("game definitions");
  Services::ResourcePathsSlot.Register(&resource_paths_);
  Services::GameDefinitionsSlot.Register(&game_definitions_);
  // Without its defines the menu has no scene, logo or frame to show: a black screen.
  RequireWholeXml(resource_paths_[ResourceFolder::Common] + kDefinesFile);
  // The game goes on with the records read so far; missing files are logged by the readers.
  if (!game_definitions_.Load(resource_paths_)) {
    ERROR_HERE("The game definitions could not all be read; the game goes on with those read");
  }

  Step("member services");
  RegisterMemberServices();

  Step("renderer");
  CreateRenderer();

  Step("audio device");
  CreateAudioDevice();

  Step("content loaders");
  CreateContentLoaders();

  Step("cursors");
  LoadCursors();

  Step("board window");
  CreateBoardWindow();

  Step("screens");
  // A repeated start-up enters the first screen afresh.
  if (game_machine_.CurrentScreen() != nullptr) game_machine_.terminate();
  game_machine_.initiate();

  Step("profile");
  // False for a new player (no game.abc yet) or a file of another format: either way the
  // new-profile values stay, and the language screen asks for a language.
  static_cast<void>(player_profile_.Load());
  // What the player reached in earlier runs counts again.
  achievements_.Restore(player_profile_.GetAchievementProgress());

  Step("board painter");
  // The painter's emitter nodes run their effects through the particle layer.
  Particles::InstallSceneParticleLayer();
  // The labels' particle signs draw from now on; their text would write them twice.
  SetLabelTextFallback(false);
  CreateBoardPainter();

  Step("camera transition");
  CreateCameraTransition();

  Step("banner");
  DownloadBanner(banner_);

  Step("random");
  context_.random.SetState(0);

  Step("head tracking");
  if (HeadTracker* tracker = context_.head_tracker) tracker->Start();
}

void CGame::Update() {
  // Screenshot cooldown, then the screenshot key on its release.
  if (screenshot_cooldown_ > 0.0f) screenshot_cooldown_ -= std::min(FrameDelta(), 0.1f);
  const InputState& input = Input();
  if (input.key_state[kScreenshotKey] == 0 && input.previous_key_state[kScreenshotKey] != 0) {
    TakeScreenshot(false);
  }

  // The head turns the board camera before anything is drawn from it.
  if (HeadTracker* tracker = context_.head_tracker) {
    tracker->Update();
    tracker->ApplyToCamera();
  }

  // A banner fetched meanwhile reaches the screens before they update.
  banner_.Update();

  // The screens, and through them the board window and the running game.
  if (game_machine_.CurrentScreen() != nullptr) game_machine_.process_event(EvUpdate());

  if (camera_transition_) camera_transition_->Update();
  if (board_painter_ && !SceneLeftHidden()) {
    if (LightmapFlash* flash = board_painter_->GetLightmapFlash()) flash->Update();
  }

  // Textures decoded ahead on the pool get their GL objects one a frame, so that a frame pays
  // for one upload at most.
  if (platform::RunMainThreadWork(1) > 0) {
    // The upload says nothing about what the scene costs to draw.
    if (platform::gpu::Device* device = renderer_ ? renderer_->GpuDevice() : nullptr)
      device->MarkFrameUnsteady();
  }

  // Sounds only the caches still hold leave after a while.
  if (sound_loaders_) sound_loaders_->PurgeIdle(platform::TickCount());

  // End-to-end runs read the board from here; nothing without their variable.
  UpdateGameProbe(game_machine_.CurrentScreen(), context_);
}

bool CGame::ClearHiddenScene() {
  platform::gpu::Device* device = renderer_ ? renderer_->GpuDevice() : nullptr;
  if (device == nullptr) return false;
  device->SetRenderState(platform::gpu::RenderState::kScissorTestEnable, 0);
  // Depth and stencil stay clear until the scene is drawn again; clearing them every frame cost
  // the software renderer about as much as clearing the frame.
  uint32_t buffers = platform::gpu::kClearTarget;
  if (!depth_stencil_clear_) buffers |= platform::gpu::kClearZBuffer | platform::gpu::kClearStencil;
  device->Clear(buffers, 0xFF000000u, 1.0f, 0);
  depth_stencil_clear_ = true;
  return true;
}

bool CGame::SceneLeftHidden() const {
  const StateWindowView* screen = game_machine_.CurrentScreen();
  return drawn_without_scene_ ||
         (screen != nullptr && screen->HidesScene() && scene_frames_ >= kSceneWarmUpFrames);
}

void CGame::DrawBoard(bool hidden) {
  // The lightmaps stand still once the warm-up is over (SceneLeftHidden), and the look of their
  // next turn is kept ahead in its last frame: the first screen over the scene then starts from
  // the layers kept there, and its first turn finds its look ready instead of building
  // llvmpipe's program for a look drawn into a layer (some 90 ms on two cores) in its frame.
  if (hidden && scene_frames_ == kSceneWarmUpFrames - 1) {
    if (LightmapFlash* flash = board_painter_->GetLightmapFlash()) flash->ReadyNextTurn();
  }
  platform::gpu::Device* device = renderer_ ? renderer_->GpuDevice() : nullptr;
  // The first step down of a screen's scale built llvmpipe's programs of the stretch in its
  // frame (up to 230 ms on two cores): the first two frames of the scene under the intro are
  // drawn at the first reduced step, the second's stretch following the first's as a screen's
  // reduced frames do. The warm-up frames after them form the kept layers at full size.
  const bool reduced = hidden && device != nullptr && scene_frames_ < kReducedWarmUpFrames;
  const float scale = device != nullptr ? device->SceneScale() : 1.0f;
  if (reduced) device->SetSceneScale(Graphics::SceneScaleController::kSteps[1]);
  board_painter_->Draw();
  if (reduced) device->SetSceneScale(scale);
}

void CGame::Draw() {
  command_since_draw_ = false;
  // The 3D scene first, the screens' UI over it, the board window's overlay last.
  const StateWindowView* screen = game_machine_.CurrentScreen();
  const bool new_screen = screen != drawn_screen_;
  if (new_screen) {
    drawn_screen_ = screen;
    unsteady_frames_ = kUnsteadyFramesAfterChange;
  }
  const bool hidden = screen != nullptr && screen->HidesScene();
  // The intro needed the heap's slack; the first screen over the scene (the menu) does not.
  if (new_screen && screen != nullptr && !hidden && !heap_slack_given_back_) {
    platform::GiveBackHeapSlack();
    heap_slack_given_back_ = true;
  }
  // Start-up, the intro and screen changes say nothing about what the scene costs to draw.
  const bool steady =
      screen != nullptr && !hidden && scene_frames_ >= kSceneWarmUpFrames && unsteady_frames_ == 0;
  if (unsteady_frames_ > 0) --unsteady_frames_;
  if (platform::gpu::Device* device = renderer_ ? renderer_->GpuDevice() : nullptr;
      device != nullptr && !steady) {
    device->MarkFrameUnsteady(new_screen);
  }
  drawn_without_scene_ = hidden && scene_frames_ >= kSceneWarmUpFrames;
  bool over_black = false;
  if (drawn_without_scene_) {
    over_black = ClearHiddenScene();
  } else if (board_painter_) {
    DrawBoard(hidden);
    depth_stencil_clear_ = false;
    scene_frames_ = std::min(scene_frames_ + 1, kSceneWarmUpFrames);
    // Under a screen that hides it the scene is drawn only for the driver's shaders and the kept
    // layers; cleared again, the frame shows what the frames after the warm-up show.
    if (hidden) {
      if (platform::gpu::Device* device = renderer_ ? renderer_->GpuDevice() : nullptr)
        ReadyScissoredClear(*device);
      over_black = ClearHiddenScene();
    }
  }
  if (StateWindowView* current = game_machine_.CurrentScreen())
    current->drawnOverBlack = over_black;
  if (game_machine_.CurrentScreen() != nullptr) game_machine_.process_event(EvDraw());
  if (board_window_) board_window_->Draw();
}

bool CGame::FrameUnchanged() {
  StateWindowView* screen = game_machine_.CurrentScreen();
  return !command_since_draw_ && screen != nullptr && screen == drawn_screen_ &&
         screen->HidesScene() && drawn_without_scene_ && RunningGame() == nullptr &&
         screen->ShowsSameFrame();
}

void CGame::HandleCommand(int command) {
  command_since_draw_ = true;
  switch (command) {
    case kCommandWindowRestored:
      // The sound comes back; a game paused by the minimise stays paused.
      sound_events_.Unmute();
      break;
    case kCommandWindowMinimised:
      // A running game pauses once; one already paused (or blocked) stays as it is.
      if (JewelGame* game = RunningGame();
          game != nullptr && game->CanPause() && !game->IsPausedOrBlocked()) {
        game->TogglePause();
      }
      sound_events_.Mute();
      break;
    case kCommandApplicationExiting:
      if (game_machine_.CurrentScreen() != nullptr) game_machine_.process_event(EvExitingApp());
      break;
    case kCommandDisplayModeChanged:
      depth_stencil_clear_ = false;  // buffers of a new size hold anything
      GiveThePainterTheDisplaySize();
      break;
    case kCommandDeviceLost:
      if (renderer_) renderer_->OnDeviceLost();
      FaceTracker::ReleasePreview();
      if (IntroVideo* video = context_.intro_video; video != nullptr && video->texture)
        video->texture->Unload();
      break;
    case kCommandDeviceReset:
      depth_stencil_clear_ = false;
      if (renderer_) renderer_->OnDeviceReset();
      if (IntroVideo* video = context_.intro_video; video != nullptr && video->texture) {
        // The intro then shows no pictures until it ends; the game itself goes on.
        if (!video->texture->Load()) ERROR_HERE("The intro video's texture could not be remade");
      }
      break;
    default:
      break;
  }
}

void CGame::Shutdown() {
  // A game under way when the window closes or a signal ends the program keeps its result as one
  // left through the menu does.
  if (JewelGame* game = RunningGame(); game != nullptr && !game->HasEndSequence()) {
    game->KeepResult();
  }
  // The play time since the last save would be lost otherwise.
  achievements_.StoreInProfile(true);
  Step("banner");
  banner_.Release();

  Step("board window");
  DeleteBoardWindow();

  Step("camera transition");
  DeleteCameraTransition();

  Step("board painter");
  DeleteBoardPainter();
  Particles::RemoveSceneParticleLayer();
  SetLabelTextFallback(true);

  Step("screens");
  game_machine_.terminate();

  Step("videos");
  // The intro's decoder may still be closing: its sound and file go while the sound device and
  // the file system are still open.
  FinishClosingVideos();

  Step("screen textures");
  // The start-up screen's font and texture hold GL objects; they go while the context exists.
  debug_font.reset();
  debug_text_on = false;
  ClearInterfaceTexture();

  Step("sounds");
  // What still plays fades out first: unloading a sound cuts its sources mid-waveform.
  if (audio_device_) audio_device_->FadeOutForExit();
  // Every sound leaves its sources and buffers while the sound device is still open.
  if (sound_loaders_) sound_loaders_->UnloadAll();

  Step("audio device");
  if (audio_device_) CloseAudioDevice();

  Step("content");
  // Screens may still be loading textures ahead through the loaders.
  if (Threading::GetThreadPool() != nullptr) Concrt::WaitAllTasks();
  UnloadContent();

  Step("cursors");
  SetCursorPainter(nullptr);
  Input().cursors.clear();
  Input().current_cursor = -1;

  Step("profile");
  // The last saves reach the disk while the file system is still open.
  player_profile_.FinishSaves();

  Step("slots");
  DeleteContentLoaders();
  if (renderer_) Services::RendererSlot.Clear(renderer_.get());
  context_.renderer = nullptr;
  // The renderer's GL objects go now, before the shell releases the context.
  renderer_.reset();
  ClearMemberServices();
  RemoveAllListenersOf(this);
  initialized_ = false;
}

void CGame::UnloadContent() {
  if (graphics_loaders_) graphics_loaders_->UnloadAll();
  if (sound_loaders_) static_cast<void>(sound_loaders_->UnloadAll());
}

void CGame::LoadCursors() {
  Content::ContentLoader<Graphics::Texture2D>* loader = context_.ui_textures;
  SetCursorTexture(loader, 0, "c_arrow.dds");
  SetCursorTexture(loader, 1, "c_leftright.dds");
  SetCursorTexture(loader, 2, "c_sandglass.dds");
  // Kept in the cache for the screens that show it; a file that does not load is reported by the
  // loader, and those screens draw without it.
  if (loader != nullptr) static_cast<void>(loader->Load("tutorial.png"));
}

void CGame::TakeScreenshot(bool automatic) {
  if (screenshot_cooldown_ > 0.0f) return;
  if (automatic && player_profile_.Screenshots() == 0) return;
  const ModeDefinition* mode = context_.RunningModeRecord();
  if (mode == nullptr) return;

  std::u16string title;
  if (HasText(mode->title)) title = GetText(mode->title);
  // The capture writes no file when it fails; the player still sees the flash, so say why
  // nothing arrived.
  if (renderer_ && !Graphics::SaveScreenshot(renderer_->Capture(), title)) {
    ERROR_HERE("The screenshot could not be saved");
  }

  const std::string& sound_name =
      game_definitions_.menu_sounds[kMenuSoundScreenshot - kMenuSoundCodeBase];
  if (audio_device_ && sound_loaders_ && !sound_name.empty()) {
    if (std::shared_ptr<Audio::Sound> sound = sound_loaders_->effects.Load(sound_name))
      audio_device_->PlayOnce(Audio::kGroupSounds, -1.0f, sound);
  }
  if (board_painter_) board_painter_->StartFlashEffect();

  screenshot_cooldown_ = kScreenshotCooldown;
}

void CGame::OnKeyUp(int key_code) {
  if (StateWindowView* screen = game_machine_.CurrentScreen()) screen->OnKeyUp(key_code);
}

void CGame::OnKeyUpThunk(void* user, int key_code) {
  static_cast<CGame*>(user)->OnKeyUp(key_code);
}

void CGame::OnPointerDownThunk(void* user, const MouseEvent& event) {
  if (StateWindowView* screen = static_cast<CGame*>(user)->game_machine_.CurrentScreen())
    screen->OnPointerDown(event);
}

void CGame::OnPointerUpThunk(void* user, const MouseEvent& event) {
  if (StateWindowView* screen = static_cast<CGame*>(user)->game_machine_.CurrentScreen())
    screen->OnPointerUp(event);
}

void CGame::OnPointerMoveThunk(void* user, const MouseEvent& event) {
  if (StateWindowView* screen = static_cast<CGame*>(user)->game_machine_.CurrentScreen())
    screen->OnPointerMove(event);
}

}  // namespace VeltraQuorn
