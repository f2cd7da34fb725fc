#include "support/game_harness.h"

#include <cmath>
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
#include "support/rules_definitions.h"

namespace game_harness {

using VeltraQuorn::JewelGame;

std::vector<std::string> BottomRows(std::vector<std::string> rows) {
  while (rows.size() < 8) rows.insert(rows.begin(), "........");
  return rows;
}

const std::vector<std::string> kNoMoveBoard = {"GCDEDBEA", "CDBBCEDA", "GECGAFGE", "EGFCBGAC",
                                               "ABGEDFAE", "CCFACGFD", "EABFABBC", "DAADDGGF"};

namespace {

constexpr float kGridLeft = 256.0f;
constexpr float kGridTop = 128.0f;
constexpr float kGridCell = 64.0f;

// The screen pixel of a cell's centre on the plain grid the harness points at without a view:
// row 7 at the top; false for a cell off the board.
bool GridCellToScreen(int32_t row, int32_t column, float& x, float& y) {
  if (!VeltraQuorn::JewelBoard::IsValidCell(row, column)) return false;
  x = kGridLeft + (static_cast<float>(column) + 0.5f) * kGridCell;
  y = kGridTop + (static_cast<float>(VeltraQuorn::kBoardSize - 1 - row) + 0.5f) * kGridCell;
  return true;
}

// A game without a view learns the cell under the pointer from the plain grid the harness points
// at.
class GridPicker : public VeltraQuorn::CellPicker {
 public:
  std::optional<VeltraQuorn::Cell> CellAt(float x, float y) override {
    const auto column = static_cast<int32_t>(std::floor((x - kGridLeft) / kGridCell));
    const auto row =
        VeltraQuorn::kBoardSize - 1 - static_cast<int32_t>(std::floor((y - kGridTop) / kGridCell));
    if (!VeltraQuorn::JewelBoard::IsValidCell(row, column)) return std::nullopt;
    return VeltraQuorn::Cell{row, column};
  }
};

}  // namespace

// What the game object would own: the mounted pack, resource paths, definitions and the content
// loaders the painter and the game use, or without the pack the rules' definitions alone. No
// renderer and no sound device.
struct GameHarness::Services {
  bool vfs = false;
  ResourcePaths paths;
  GameDefinitions definitions;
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
  std::unique_ptr<VeltraQuorn::RunContext> context;
  std::vector<float> mix;
};

Options RulesOnly() {
  Options options;
  options.view = false;
  options.sound = false;
  options.pack = false;
  return options;
}

GameHarness::GameHarness(const Options& options) : options_(options) {
  if (!options_.pack) {
    options_.view = false;
    options_.sound = false;
  }
  // Without a renderer the painter reports the missing service; in a headless run that goes to
  // stderr, never to a box that waits for a click.
  setenv("ZANTHELO_NO_DIALOGS", "1", 0);
  ready_ = Load();
  if (ready_ && options_.start_game) StartGame(options_.mode);
}

bool GameHarness::Load() {
  services_ = std::make_unique<Services>();
  services_->context = std::make_unique<VeltraQuorn::RunContext>();
  services_->context->definitions = &services_->definitions;
  CurrentDisplayMode() = {kWidth, kHeight};
  FrameClock::Instance().SetDelta(options_.frame_seconds);
  if (options_.pack) {
    if (!LoadPack()) return false;
  } else {
    FillRulesDefinitions(services_->definitions);
    ::Services::GameDefinitionsSlot.Register(&services_->definitions);
    services_->context->motions = RulesMotions();
  }
  Threading::StartThreadPool(options_.workers);
  window_ = std::make_unique<VeltraQuorn::JewelGameWindow>(*services_->context);
  services_->context->board_window = window_.get();
  if (!options_.view) {
    picker_ = std::make_unique<GridPicker>();
    return true;
  }
  painter_ = std::make_unique<VeltraQuorn::JewelPainter3D>();
  services_->context->painter = painter_.get();
  services_->context->head_tracker = painter_->GetHeadTracker();
  window_->SetPainter(painter_.get());
  if (!painter_->Assets().GetJewelModel(0)) {
    error_ = "the jewel models do not load";
    return false;
  }
  return true;
}

bool GameHarness::LoadPack() {
  services_->context->paths = &services_->paths;
  if (!VfsInit()) {
    error_ = "the virtual file system does not start";
    return false;
  }
  services_->vfs = true;
  const std::string pack = std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs";
  if (!VfsMount(pack)) {
    error_ = "cannot mount " + pack;
    return false;
  }
  if (!LoadResourcePaths(services_->paths, "config.xml")) {
    error_ = "config.xml does not read";
    return false;
  }
  ::Services::ResourcePathsSlot.Register(&services_->paths);
  ::Services::GameDefinitionsSlot.Register(&services_->definitions);
  if (!services_->definitions.Load(services_->paths) || services_->definitions.modes.empty()) {
    error_ = "the game definitions do not load";
    return false;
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
  services_->context->fonts = services_->fonts.get();
  services_->context->ui_textures = services_->ui_textures.get();
  if (options_.sound) {
    Audio::InstallFileSampleOpener();
    Audio::InstallProfileLinks();
    services_->audio = std::make_unique<Audio::AudioDevice>(Audio::AudioDevice::Output::kLoopback);
    if (!services_->audio->Initialize()) {
      error_ = "the loopback sound device does not open";
      return false;
    }
    ::Services::AudioDeviceSlot.Register(services_->audio.get());
    services_->sounds = std::make_unique<Audio::SoundLoaders>(paths[ResourceFolder::Sounds]);
    services_->sounds->Register();
    // No music: decoding it would cost each frame a millisecond and tests nothing of the rules.
    ::Services::MusicLoaderSlot.Reset();
    services_->profile = std::make_unique<PlayerProfile>(
        options_.saved_profile
            ? std::make_unique<testing_support::KeptStore>(options_.saved_profile)
            : nullptr);
    ::Services::PlayerProfileSlot.Register(services_->profile.get());
    services_->events = std::make_unique<SoundEvents>(*services_->context);
    VeltraQuorn::RunContext& context = *services_->context;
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
    const std::string clip_file = services_->definitions.jewels.empty()
                                      ? std::string()
                                      : services_->definitions.jewels.front().clip_file;
    const auto clips = services_->clips->Load(clip_file);
    services_->context->motions =
        VeltraQuorn::MotionTimingsFrom(clips.get(), &services_->definitions);
  }
  return true;
}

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
  if (services_ && services_->vfs) VfsDeinit();
  services_.reset();
  ResetDisplaySettings();
}

void GameHarness::StartGame(int32_t mode) {
  window_->EndGame();
  SelectedMode() = mode;
  Context().random.SetState(0);
  Context().rand.SetState(1);
  frame_ = 0;
  trace_.clear();
  window_->StartGame(mode, 0);
  if (picker_) window_->game->SetPicker(picker_.get());
}

GameDefinitions& GameHarness::Definitions() {
  return services_->definitions;
}

VeltraQuorn::RunContext& GameHarness::Context() {
  return *services_->context;
}

Audio::AudioDevice* GameHarness::SoundDevice() {
  return services_ ? services_->audio.get() : nullptr;
}

bool GameHarness::IsModeSoundPlaying(int32_t code) {
  Audio::AudioDevice* audio = SoundDevice();
  const ModeDefinition* mode = Context().RunningModeRecord();
  const int32_t index = code - kModeSoundCodeBase;
  if (audio == nullptr || mode == nullptr || index < 0 || index >= kModeSoundCount) return false;
  const std::string& name = mode->sounds[static_cast<size_t>(index)];
  std::shared_ptr<Audio::Sound> sound =
      name.empty() ? nullptr : services_->sounds->effects.Load(name);
  return sound && audio->FindSource(sound, AL_PLAYING) != nullptr;
}

JewelGame& GameHarness::Game() {
  return *window_->game;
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

void GameHarness::Frame() {
  FrameClock::Instance().SetDelta(options_.frame_seconds);
  window_->Update();
  if (Audio::AudioDevice* audio = SoundDevice()) {
    // The frame's time passes for the sounds too, so they end as in the game.
    audio->Update();
    const auto frames = static_cast<int32_t>(options_.frame_seconds *
                                             static_cast<float>(Audio::AudioDevice::kFrequency));
    services_->mix.resize(static_cast<size_t>(frames) * 2);
    if (frames > 0) audio->RenderLoopback(services_->mix.data(), frames);
  }
  JewelGame* game = window_->game.get();
  if (painter_) {
    const float dt = painter_->IsSceneHeld() ? 0.0f : FrameClock::Instance().ClampedDelta();
    painter_->GetScene()->Update(dt);
    if (VeltraQuorn::LightmapFlash* flash = painter_->GetLightmapFlash()) flash->Update();
  }
  ++frame_;
  if (tracing_ && game != nullptr)
    trace_.push_back({frame_, game->CurrentStateName(), Context().random.State(),
                      game->Record().score, BoardText()});
}

void GameHarness::Frames(int count) {
  for (int i = 0; i < count; ++i) Frame();
}

bool GameHarness::RunUntil(const std::function<bool()>& condition, int max_frames) {
  for (int i = 0; i < max_frames; ++i) {
    if (condition()) return true;
    Frame();
  }
  return condition();
}

bool GameHarness::RunUntilState(const std::string& name, int max_frames) {
  return RunUntil([&] { return Game().CurrentStateName() == name; }, max_frames);
}

bool GameHarness::RunUntilIdle(int max_frames) {
  return RunUntil([&] { return Board().Rules().AllIdle(); }, max_frames);
}

// --- pointer ------------------------------------------------------------------------------------

bool GameHarness::CellToScreen(int32_t row, int32_t column, float& x, float& y) {
  if (!painter_) return GridCellToScreen(row, column, x, y);
  Math::Vec3 point{static_cast<float>(column), 0.0f, static_cast<float>(row)};
  // The pick compares the projected centre of the cell node's bounds; aim at exactly that.
  if (const auto* view = window_->View()) {
    if (const auto& cell = view->CellNode(row, column)) {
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
  CurrentDisplayMode() = {width, height};
  if (painter_) painter_->SetDisplaySize(width, height);
}

void GameHarness::Pointer(void (JewelGame::*handler)(const MouseEvent&), float x, float y) {
  const DisplayMode& display = CurrentDisplayMode();
  MouseEvent event;
  event.left = 1;
  event.x = x / static_cast<float>(display.width);
  event.y = y / static_cast<float>(display.height);
  if (JewelGame* game = window_->game.get()) (game->*handler)(event);
}

void GameHarness::PressAt(float x, float y) {
  Pointer(&JewelGame::OnPointerDown, x, y);
}

void GameHarness::MoveAt(float x, float y) {
  Pointer(&JewelGame::OnPointerMove, x, y);
}

void GameHarness::ReleaseAt(float x, float y) {
  Pointer(&JewelGame::OnPointerUp, x, y);
}

void GameHarness::Press(int32_t row, int32_t column) {
  float x = 0.0f, y = 0.0f;
  if (CellToScreen(row, column, x, y)) PressAt(x, y);
}

void GameHarness::Move(int32_t row, int32_t column) {
  float x = 0.0f, y = 0.0f;
  if (CellToScreen(row, column, x, y)) MoveAt(x, y);
}

void GameHarness::Release(int32_t row, int32_t column) {
  float x = 0.0f, y = 0.0f;
  if (CellToScreen(row, column, x, y)) ReleaseAt(x, y);
}

void GameHarness::Click(int32_t row, int32_t column) {
  Press(row, column);
  Release(row, column);
}

void GameHarness::Drag(int32_t from_row, int32_t from_column, int32_t to_row, int32_t to_column) {
  Press(from_row, from_column);
  Move(to_row, to_column);
  Release(to_row, to_column);
}

// --- literal boards -----------------------------------------------------------------------------

int32_t GameHarness::LetterKind(char letter) const {
  const ModeDefinition& mode = services_->definitions.modes[static_cast<size_t>(SelectedMode())];
  const char upper =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  const int index = upper - 'A';
  if (index < 0 || static_cast<size_t>(index) >= mode.jewel_kinds.size()) return -1;
  return mode.jewel_kinds[static_cast<size_t>(index)];
}

char GameHarness::KindLetter(int32_t kind) const {
  const ModeDefinition& mode = services_->definitions.modes[static_cast<size_t>(SelectedMode())];
  for (size_t i = 0; i < mode.jewel_kinds.size(); ++i) {
    if (mode.jewel_kinds[i] == kind) return static_cast<char>('A' + i);
  }
  return '?';
}

void GameHarness::SetBoard(const std::vector<std::string>& rows) {
  VeltraQuorn::JewelBoard& board = Board();
  board.Matches().clear();
  board.DeleteJewels();
  for (size_t line = 0; line < rows.size() && line < 8; ++line) {
    const auto row = static_cast<int32_t>(7 - line);
    const std::string& text = rows[line];
    for (size_t i = 0; i < text.size() && i < 8; ++i) {
      const char letter = text[i];
      if (letter == '.') continue;
      board.PlaceNewJewel(static_cast<int32_t>(i), row, LetterKind(letter), false);
      if (auto* state = board.Edit({row, static_cast<int32_t>(i)}))
        state->is_new = letter >= 'a' && letter <= 'z';
    }
  }
}

std::string GameHarness::BoardText() {
  std::string text;
  for (int32_t row = 7; row >= 0; --row) {
    for (int32_t column = 0; column < 8; ++column) {
      const auto* jewel = Board().JewelAt(row, column);
      text += jewel != nullptr ? KindLetter(jewel->kind) : '.';
    }
    if (row > 0) text += '/';
  }
  return text;
}

bool GameHarness::FindLineSwap(VeltraQuorn::Cell& from, VeltraQuorn::Cell& to) {
  using VeltraQuorn::kBoardSize;
  int32_t kinds[kBoardSize][kBoardSize];
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const auto* jewel = Board().JewelAt(row, column);
      kinds[row][column] = jewel != nullptr ? jewel->kind : -1;
    }
  }
  auto run_through = [&](int32_t row, int32_t column) {
    const int32_t kind = kinds[row][column];
    if (kind < 0) return false;
    int32_t across = 1;
    for (int32_t c = column - 1; c >= 0 && kinds[row][c] == kind; --c) ++across;
    for (int32_t c = column + 1; c < kBoardSize && kinds[row][c] == kind; ++c) ++across;
    int32_t up = 1;
    for (int32_t r = row - 1; r >= 0 && kinds[r][column] == kind; --r) ++up;
    for (int32_t r = row + 1; r < kBoardSize && kinds[r][column] == kind; ++r) ++up;
    return across >= 3 || up >= 3;
  };
  auto try_swap = [&](VeltraQuorn::Cell a, VeltraQuorn::Cell b) {
    int32_t& first = kinds[a.row][a.column];
    int32_t& second = kinds[b.row][b.column];
    if (first < 0 || second < 0 || first == second) return false;
    std::swap(first, second);
    const bool lines = run_through(a.row, a.column) || run_through(b.row, b.column);
    std::swap(first, second);
    return lines;
  };
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      for (VeltraQuorn::Cell next :
           {VeltraQuorn::Cell{row, column + 1}, VeltraQuorn::Cell{row + 1, column}}) {
        if (!VeltraQuorn::JewelBoard::IsValidCell(next.row, next.column)) continue;
        if (try_swap({row, column}, next)) {
          from = {row, column};
          to = next;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace game_harness
