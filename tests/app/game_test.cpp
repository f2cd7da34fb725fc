// The game object without a display: start-up and shut-down order, the service slots over a
// repeated start-up, application commands, key releases and the screenshot guards. The sound
// device is OpenAL's null output (the test environment selects it).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/game.h"
#include "audio/audio_device.h"
#include "audio/services.h"
#include "audio/sound_loaders.h"
#include "core/clocks.h"
#include "core/files.h"
#include "core/game_random.h"
#include "core/input.h"
#include "core/language.h"
#include "core/machine_id.h"
#include "core/player_profile.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "core/threading.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "game/achievements.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "gameview/jewel_game_window.h"
#include "gameview/services.h"
#include "graphics/services.h"
#include "support/recorders.h"
#include "support/temp_folder.h"
#include "zip_writer.h"

namespace {

using VeltraQuorn::CGame;
using VeltraQuorn::Gravity;

// What each step saw of the service table as it began.
struct StepRecord {
  std::string name;
  bool audio_device = false;
  bool effect_loader = false;
  bool screen_exists = false;
  bool renderer = false;
  size_t cached_effects = 0;
};

StepRecord RecordStep(CGame& game, const char* name) {
  StepRecord record;
  record.name = name;
  record.audio_device = Services::AudioDeviceSlot.Get() != nullptr;
  auto* effects = Services::EffectLoaderSlot.Get();
  record.effect_loader = effects != nullptr;
  record.cached_effects = effects != nullptr ? effects->Size() : 0;
  record.screen_exists = game.game_machine().CurrentScreen() != nullptr;
  record.renderer = Services::RendererSlot.Get() != nullptr;
  return record;
}

std::vector<std::string> Names(const std::vector<StepRecord>& steps) {
  std::vector<std::string> names;
  for (const StepRecord& step : steps) names.push_back(step.name);
  return names;
}

const StepRecord& Find(const std::vector<StepRecord>& steps, const std::string& name) {
  auto it = std::find_if(steps.begin(), steps.end(),
                         [&](const StepRecord& step) { return step.name == name; });
  EXPECT_NE(it, steps.end()) << name;
  return *it;
}

class GameObject : public ::testing::Test {
 protected:
  void SetUp() override {
    // The board painter loads its scene on the pool.
    Threading::StartThreadPool(2);
    Observe(*game_);
  }
  void TearDown() override {
    game_.reset();
    Threading::StopThreadPool();
  }

  // Every slot the game fills, and its context, point at the game's own current objects.
  void ExpectSlotsPointAtGame() {
    EXPECT_EQ(Services::ResourcePathsSlot.Get(), &game_->resource_paths());
    EXPECT_EQ(Services::GameDefinitionsSlot.Get(), &game_->game_definitions());
    EXPECT_EQ(Services::PlayerProfileSlot.Get(), &game_->player_profile());
    EXPECT_EQ(Services::AudioDeviceSlot.Get(), game_->audio_device());
    const VeltraQuorn::RunContext& context = game_->context();
    EXPECT_EQ(context.paths, &game_->resource_paths());
    EXPECT_EQ(context.definitions, &game_->game_definitions());
    EXPECT_EQ(context.profile, &game_->player_profile());
    EXPECT_EQ(context.sounds, &game_->sound_events());
    EXPECT_EQ(context.achievements, &game_->achievements());
    EXPECT_EQ(context.banner, &game_->banner());
    EXPECT_EQ(context.audio, game_->audio_device());
    EXPECT_EQ(context.effects, &game_->sound_loaders()->effects);
    EXPECT_EQ(context.board_window, game_->board_window());
    EXPECT_EQ(context.painter, game_->board_painter());
    EXPECT_EQ(context.camera_transition, game_->camera_transition());
    ASSERT_NE(game_->sound_loaders(), nullptr);
    EXPECT_EQ(Services::VoiceLoaderSlot.Get(), &game_->sound_loaders()->voices);
    EXPECT_EQ(Services::EffectLoaderSlot.Get(), &game_->sound_loaders()->effects);
    EXPECT_EQ(Services::MusicLoaderSlot.Get(), &game_->sound_loaders()->music);
    EXPECT_NE(Services::TextureLoaderSlot.Get(), nullptr);
    EXPECT_NE(Services::UiTextureLoaderSlot.Get(), nullptr);
    EXPECT_NE(Services::CubeTextureLoaderSlot.Get(), nullptr);
    EXPECT_NE(Services::FontLoaderSlot.Get(), nullptr);
    EXPECT_NE(Services::ModelLoaderSlot.Get(), nullptr);
    EXPECT_NE(Services::AnimationLoaderSlot.Get(), nullptr);
  }

  // Each step of the game is recorded into steps_.
  void Observe(CGame& game) {
    game.SetStepObserver(
        [this, &game](const char* name) { steps_.push_back(RecordStep(game, name)); });
  }

  std::unique_ptr<CGame> game_ = std::make_unique<CGame>();
  std::vector<StepRecord> steps_;
};

TEST_F(GameObject, StartsUpInOrderWithEachServiceInPlaceBeforeItsUsers) {
  game_->context().random.SetState(1234);
  game_->Initialize();

  EXPECT_EQ(Names(steps_), (std::vector<std::string>{
                               "title", "machine id", "input", "resource paths", "game definitions",
                               "member services", "renderer", "audio device", "content loaders",
                               "cursors", "board window", "screens", "profile", "board painter",
                               "camera transition", "banner", "random", "head tracking"}));
  // The sound loaders come after the device they play on.
  EXPECT_FALSE(Find(steps_, "audio device").audio_device);
  EXPECT_TRUE(Find(steps_, "content loaders").audio_device);
  EXPECT_FALSE(Find(steps_, "content loaders").effect_loader);
  EXPECT_TRUE(Find(steps_, "cursors").effect_loader);
  // The first screen exists before the profile is read.
  EXPECT_FALSE(Find(steps_, "screens").screen_exists);
  EXPECT_TRUE(Find(steps_, "profile").screen_exists);

  EXPECT_EQ(game_->context().game_object, game_.get());
  EXPECT_NE(MachineId(), 0u);
  EXPECT_EQ(game_->context().random.State(), 0u);
  EXPECT_NE(game_->board_window(), nullptr);
  EXPECT_NE(game_->camera_transition(), nullptr);
  EXPECT_NE(game_->board_painter(), nullptr);
  // No shell device here: no renderer, and nothing else depends on one.
  EXPECT_EQ(Services::RendererSlot.Get(), nullptr);
  ExpectSlotsPointAtGame();
  EXPECT_EQ(KeyUpListeners().Size(), 1u);
  EXPECT_EQ(MouseDownListeners().Size(), 1u);
  EXPECT_EQ(MouseUpListeners().Size(), 1u);
  EXPECT_EQ(MouseMoveListeners().Size(), 1u);
}

TEST_F(GameObject, ShutsDownSoundsBeforeTheDeviceAndEmptiesEverySlot) {
  game_->Initialize();
  ASSERT_TRUE(game_->audio_device()->IsInitialized());
  steps_.clear();
  game_->Shutdown();

  EXPECT_EQ(Names(steps_), (std::vector<std::string>{"banner", "board window", "camera transition",
                                                     "board painter", "screens", "videos",
                                                     "screen textures", "sounds", "audio device",
                                                     "content", "cursors", "profile", "slots"}));
  EXPECT_TRUE(Find(steps_, "sounds").audio_device);
  EXPECT_TRUE(Services::AllEmpty());
  // Nothing in the context names an object that is gone.
  const VeltraQuorn::RunContext& context = game_->context();
  for (const void* gone :
       {static_cast<const void*>(context.renderer), static_cast<const void*>(context.audio),
        static_cast<const void*>(context.voices), static_cast<const void*>(context.effects),
        static_cast<const void*>(context.music), static_cast<const void*>(context.ui_textures),
        static_cast<const void*>(context.fonts), static_cast<const void*>(context.painter),
        static_cast<const void*>(context.head_tracker),
        static_cast<const void*>(context.board_window),
        static_cast<const void*>(context.camera_transition),
        static_cast<const void*>(context.intro_video)}) {
    EXPECT_EQ(gone, nullptr);
  }
  EXPECT_EQ(game_->audio_device(), nullptr) << "the device is closed and gone";
  EXPECT_EQ(game_->game_machine().CurrentScreen(), nullptr);
  EXPECT_EQ(KeyUpListeners().Size() + KeyDownListeners().Size() + MouseDownListeners().Size() +
                MouseUpListeners().Size() + MouseMoveListeners().Size(),
            0u);
  EXPECT_EQ(Input().cursor_painter, nullptr);
}

TEST_F(GameObject, AchievementsComeBackFromTheProfileAndShutDownKeepsThePlayTime) {
  const test_support::TempFolder scratch("achievements");
  const std::string user_data = FileBasePath(FileLocation::UserData);
  SetFileBasePath(FileLocation::UserData, scratch.string());
  game_->Initialize();
  EXPECT_TRUE(game_->achievements().unlocked.empty());
  game_->achievements().Unlock(VeltraQuorn::achievement_ids::kTwoSnowballs);
  // Play time since the last save, which only the shut-down writes.
  game_->achievements().total_time = 90.0f;
  game_->Shutdown();

  game_ = std::make_unique<CGame>();
  game_->Initialize();
  EXPECT_EQ(game_->achievements().unlocked,
            (std::set<int32_t>{VeltraQuorn::achievement_ids::kTwoSnowballs}));
  EXPECT_EQ(game_->achievements().total_time, 90.0f);
  game_->Shutdown();
  SetFileBasePath(FileLocation::UserData, user_data);
}

// Closing the window or a signal ends the program through the shut-down, mid-game or not.
TEST_F(GameObject, AGameUnderWayKeepsItsScoreAndPlayTimeWhenTheProgramEnds) {
  const test_support::TempFolder scratch("game-under-way");
  const std::string user_data = FileBasePath(FileLocation::UserData);
  SetFileBasePath(FileLocation::UserData, scratch.string());
  game_->Initialize();
  // No content pack here: one bare mode, and a state that does nothing stands in for its own.
  game_->game_definitions().modes = {ModeDefinition{}};
  SelectedMode() = 0;
  game_->player_profile().SetScore(0, 2100);
  ASSERT_TRUE(game_->player_profile().Save());
  game_->board_window()->StartGame(0, 0);
  VeltraQuorn::JewelGame* game = game_->board_window()->game.get();
  ASSERT_NE(game, nullptr);
  game->InstallState("idle", std::make_shared<fsm::state>(*game));
  ASSERT_TRUE(game->ChangeState("idle"));
  const float delta = FrameClock::Instance().Delta();
  FrameClock::Instance().SetDelta(0.1f);
  for (int frame = 0; frame < 800; ++frame) game->Update();
  FrameClock::Instance().SetDelta(delta);
  game->Record().score = 4300;
  game_->Shutdown();

  game_ = std::make_unique<CGame>();
  game_->Initialize();
  EXPECT_EQ(game_->player_profile().GetScore(0), 4300);
  EXPECT_NEAR(game_->achievements().total_time, 80.0f, 0.01f);
  EXPECT_NE(game_->achievements().mode_played[0], 0) << "counted as played, as a quit game is";
  game_->Shutdown();
  SetFileBasePath(FileLocation::UserData, user_data);
}

TEST_F(GameObject, RepeatedStartUpLeavesNoSlotOnAnOldObjectAndNoDuplicate) {
  testing_support::BoxRecorder boxes;
  game_->Initialize();
  const uint64_t first_id = MachineId();
  game_->Shutdown();
  // A machine id set in between survives: the id is computed once per run.
  SetMachineId(first_id ^ 0x5555);
  game_->Initialize();
  EXPECT_EQ(MachineId(), first_id ^ 0x5555);
  ExpectSlotsPointAtGame();
  EXPECT_TRUE(game_->audio_device()->IsInitialized());
  EXPECT_NE(game_->game_machine().CurrentScreen(), nullptr);
  EXPECT_EQ(KeyUpListeners().Size(), 1u);
  // (Without a GL device the painter and the screens report the missing renderer; that is all.)
  for (const auto& box : boxes.Boxes()) EXPECT_NE(box.text, "Service already exists!");
  game_->Shutdown();
  EXPECT_TRUE(Services::AllEmpty());
}

TEST_F(GameObject, StartUpOverARunningGameReplacesItsObjects) {
  game_->Initialize();
  Audio::AudioDevice* first_device = game_->audio_device();
  ASSERT_NE(first_device, nullptr);
  testing_support::BoxRecorder boxes;
  game_->Initialize();
  // The member services were still published: the duplicate box, then the same objects.
  const auto shown = boxes.Boxes();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                          [](const auto& box) { return box.text == "Service already exists!"; }));
  ExpectSlotsPointAtGame();
  EXPECT_TRUE(game_->audio_device()->IsInitialized());
  EXPECT_EQ(KeyUpListeners().Size(), 1u) << "listeners are not added twice";
  game_->Shutdown();
  EXPECT_TRUE(Services::AllEmpty());
}

TEST_F(GameObject, DestroyedWithoutShutdownItLetsGoOfItsSlots) {
  game_->Initialize();
  game_.reset();
  EXPECT_TRUE(Services::AllEmpty());
}

TEST_F(GameObject, WindowCommandsMuteAndUnmuteAndOthersChangeNothing) {
  game_->Initialize();
  SoundEvents& events = game_->sound_events();
  struct Case {
    int command;
    bool muted_after;
  };
  // From unmuted: minimise mutes, a second minimise keeps it muted, restore unmutes; the
  // other commands leave the state as they find it.
  const Case cases[] = {{kCommandWindowMinimised, true},
                        {kCommandWindowMinimised, true},
                        {kCommandApplicationExiting, true},
                        {kCommandDisplayModeChanged, true},
                        {kCommandDeviceLost, true},
                        {kCommandDeviceReset, true},
                        {12345, true},
                        {kCommandWindowRestored, false},
                        {kCommandDisplayModeChanged, false},
                        {-1, false}};
  for (const Case& c : cases) {
    game_->HandleCommand(c.command);
    EXPECT_EQ(events.IsMuted(), c.muted_after) << "command " << c.command;
  }
  EXPECT_EQ(game_->audio_device()->GroupGain(Audio::kGroupSounds),
            game_->player_profile().EffectsVolume());
  game_->Shutdown();
}

TEST_F(GameObject, MinimisePausesARunningGameOnceAndRestoreNeverUnpauses) {
  game_->Initialize();
  ASSERT_NE(game_->board_window(), nullptr);
  // A mode that allows pausing; the test has no content pack.
  ModeDefinition mode;
  mode.pause_allowed = 1;
  game_->game_definitions().modes = {mode};
  SelectedMode() = 0;
  game_->board_window()->StartGame(0, 0);
  VeltraQuorn::JewelGame* game = game_->board_window()->game.get();
  ASSERT_NE(game, nullptr);
  struct Case {
    int command;
    bool paused_after;
    bool muted_after;
  };
  const Case cases[] = {
      {kCommandWindowMinimised, true, true},  // pauses and mutes
      {kCommandWindowMinimised, true, true},  // already paused: not toggled back
      {kCommandWindowRestored, true, false},  // only the sound comes back
      {kCommandWindowMinimised, true, true},  // still paused: stays paused
      {kCommandWindowRestored, true, false},
  };
  for (const Case& c : cases) {
    game_->HandleCommand(c.command);
    EXPECT_EQ(game->IsPaused(), c.paused_after) << "command " << c.command;
    EXPECT_EQ(game_->sound_events().IsMuted(), c.muted_after) << "command " << c.command;
  }
  // A suspended game counts as blocked: minimising does not pause it.
  game->TogglePause();
  game->ToggleSuspended();
  ASSERT_FALSE(game->IsPaused());
  game_->HandleCommand(kCommandWindowMinimised);
  EXPECT_FALSE(game->IsPaused());
  game_->Shutdown();
  EXPECT_EQ(game_->context().RunningGame(), nullptr) << "the board window ends the game";
  EXPECT_EQ(game_->sound_events().RunningMode(), SoundEvents::kNoGame);
}

// Keys and the mouse reach a game through the in-game screen alone: a game running under
// another screen is not turned or clicked.
TEST_F(GameObject, ReleasedKeysAndTheMouseDoNothingToAGameOutsideTheInGameScreen) {
  game_->Initialize();
  game_->board_window()->StartGame(0, 0);
  VeltraQuorn::JewelGame* game = game_->board_window()->game.get();
  ASSERT_NE(game, nullptr);
  ASSERT_NE(game_->game_machine().CurrentScreenId(), ScreenId::kIngame);
  // A state that notes what it is given stands in for the mode's.
  class InputProbe : public fsm::state {
   public:
    using fsm::state::state;
    void SetGravity(Gravity direction) override { gravity = direction; }
    void OnPointerDown(const VeltraQuorn::Pointer&) override { ++pointer_events; }
    void OnPointerUp(const VeltraQuorn::Pointer&) override { ++pointer_events; }
    void OnPointerMove(const VeltraQuorn::Pointer&) override { ++pointer_events; }
    std::optional<Gravity> gravity;
    int pointer_events = 0;
  };
  auto probe = std::make_shared<InputProbe>(*game);
  game->InstallState("probe", probe);
  ASSERT_TRUE(game->ChangeState("probe"));
  // Windows virtual keys, as the window procedure hands them in: W, Up, S, Down, A, Left, D, Right.
  for (unsigned key : {0x57u, 0x26u, 0x53u, 0x28u, 0x41u, 0x25u, 0x44u, 0x27u}) DispatchKeyUp(key);
  MouseEvent event;
  event.left = 1;
  event.x = 0.5f;
  event.y = 0.5f;
  MouseDownListeners().Call(event);
  MouseMoveListeners().Call(event);
  MouseUpListeners().Call(event);
  EXPECT_EQ(probe->gravity, std::nullopt);
  EXPECT_EQ(probe->pointer_events, 0);
  game_->Shutdown();
}

TEST_F(GameObject, CommandsBeforeStartUpAndAfterShutdownDoNothing) {
  for (int command : {1, 2, 3, 8, 0x10000000, 0x10000001, 7}) game_->HandleCommand(command);
  game_->Initialize();
  game_->Shutdown();
  for (int command : {1, 2, 3, 8, 0x10000000, 0x10000001, 7}) game_->HandleCommand(command);
  EXPECT_TRUE(Services::AllEmpty());
}

TEST_F(GameObject, ScreenshotKeyWithoutARunningGameTakesNothingAndStartsNoCooldown) {
  game_->Initialize();
  GetKeyState()[kKeyA + ('P' - 'A')] = 0;
  Input().previous_key_state[kKeyA + ('P' - 'A')] = 1;
  game_->Update();
  EXPECT_EQ(game_->ScreenshotCooldown(), 0.0f);
  game_->Shutdown();
}

TEST(ExtraArchives, SeventeenDistinctZipNamesAfterTheFirstPatch) {
  const auto& names = CGame::ExtraArchiveNames();
  for (int i = 0; i < CGame::kExtraArchiveCount; ++i) {
    EXPECT_EQ(names[i], "patch" + std::to_string(i + 1) + ".zip");
  }
}

// Each later archive is searched before the earlier ones: a file in several archives is read
// from the last one mounted, and archives that are not there are passed over.
TEST(ExtraArchives, LaterArchivesWinOverEarlierOnesAndMissingOnesAreSkipped) {
  namespace fs = std::filesystem;
  const test_support::TempFolder scratch("archives");
  const fs::path& folder = scratch.path();
  auto write_zip = [&](const std::string& name, const std::string& text) {
    std::string bytes;
    std::string error;
    ASSERT_TRUE(ziptool::BuildZip({{"which.txt", text}, {name + ".only", text}}, bytes, error))
        << error;
    std::ofstream(folder / name, std::ios::binary) << bytes;
  };
  write_zip("resources.zip", "base");
  write_zip("patch0.zip", "patch0");
  write_zip("patch3.zip", "patch3");
  write_zip("patch12.zip", "patch12");
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  ASSERT_TRUE(MountResourceArchives());
  {
    CGame game;
    IO::Buffer text;
    ASSERT_GT(LoadFile("which.txt", text), 0u);
    EXPECT_EQ(std::string(text.view()), "patch12");
    EXPECT_TRUE(VfsHolds("patch3.zip.only"));
    EXPECT_TRUE(VfsHolds("resources.zip.only"));
  }
  VfsDeinit();
  fs::current_path(previous);
}

}  // namespace
