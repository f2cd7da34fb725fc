/*
 * Exercises the head tracking settings window without running the state machine. The fixture
 * writes a small layout and an empty user data folder to disk, hooks a profile, a tracker and a
 * sound recorder into the shared services, and builds the window directly. Tests open the window,
 * act on it by element name or by direct call, then compare element visibility, the profile in
 * memory and the profile file on disk. Base paths, service slots and observers are shared by the
 * whole process, so what SetUp changes there must not leak into the next test.
 */
#include "screens/head_tracking_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/game_random.h"
#include "core/input.h"
#include "core/player_profile.h"
#include "core/profile_links.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "headtracking/face_tracker.h"
#include "headtracking/head_tracker.h"
#include "headtracking/services.h"
#include "headtracking/video_capture_device.h"
#include "screens/menu_screens.h"
#include "support/recorders.h"
#include "ui/ui_state.h"

namespace {

namespace fs = std::filesystem;

// Every named element of the screen, as an image or a button.
constexpr const char* kLayout = R"(<layout>
  <image name="None_Radio_Off"/><image name="None_Radio_On"/>
  <button name="None"/>
  <image name="FrontCamera_Radio_Off"/><image name="FrontCamera_Radio_On"/>
  <button name="FrontCamera"/>
  <image name="Accelerometer_Radio_Off"/><image name="Accelerometer_Radio_On"/>
  <button name="Accelerometer"/>
  <text name="ProportiesTitleText"/><text name="ProportiesText"/>
  <button name="ProportiesArrowBack"/><button name="ProportiesArrowNext"/>
  <image name="Profile0"/><image name="Profile1"/><image name="Profile2"/><image name="Profile3"/>
  <text name="ProportiesText0"/><text name="ProportiesText1"/><text name="ProportiesText2"/>
  <text name="ProportiesText3"/>
  <button name="Back"/>
</layout>)";

class HeadTrackingScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both base paths are global, so they are kept here for TearDown to put back.
    saved_resources_ = FileBasePath(FileLocation::Resources);
    saved_user_data_ = FileBasePath(FileLocation::UserData);
    // The test's name in the path gives every test of this fixture its own folder, so a profile
    // file left by one cannot satisfy or break the file checks of another.
    folder_ = fs::temp_directory_path() /
              ("head_tracking_screen_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_ / "ui");
    fs::create_directories(folder_ / "data" / "Zanthelo");
    // The stream is a temporary that closes at the end of the statement, so the layout is on disk
    // before Open builds a window from it.
    std::ofstream(folder_ / "ui" / "3detwindow.xml") << kLayout;
    SetFileBasePath(FileLocation::Resources, folder_.string() + "/");
    SetFileBasePath(FileLocation::UserData, (folder_ / "data").string());
    paths_[ResourceFolder::Ui] = "ui/";
    Services::ResourcePathsSlot.Register(&paths_);
    context_.paths = &paths_;
    // The profile switches the tracker through its links, which find it in the service table.
    InstallHeadTrackingLinks();
    Services::HeadTrackerSlot.Register(&tracker_);
    context_.head_tracker = &tracker_;
    profile_ = std::make_unique<PlayerProfile>();
    // A new profile asks for the webcam; the tests start from tracking off.
    profile_->SetHeadTrackingOff();
    // The slot and the context both point at the object that profile_ owns. A test that wants no
    // profile has to clear both.
    Services::PlayerProfileSlot.Register(profile_.get());
    context_.profile = profile_.get();
    context_.SetSoundEvents(&sound_events_);
    // The lambda captures nothing, so the fixture travels as the user pointer. Only the code is
    // recorded here, not the kind of sound.
    SetScreenSoundObserver(
        [](void* user, ScreenSoundKind, int32_t code) {
          static_cast<HeadTrackingScreenTest*>(user)->sounds_.push_back(code);
        },
        this);
  }
  void TearDown() override {
    // The window goes first, while the machine, profile and tracker it was built on still exist.
    screen_.reset();
    // The observer carries this fixture's address, which is no longer valid once the test ends.
    SetScreenSoundObserver(nullptr, nullptr);
    GetProfileLinks().set_head_tracking_enabled = nullptr;
    SetFileBasePath(FileLocation::Resources, saved_resources_);
    SetFileBasePath(FileLocation::UserData, saved_user_data_);
    fs::remove_all(folder_);
  }

  ThreeDETWindow& Open() {
    // The machine serves only as the window's context and is never initiated, so tests call Update
    // and the handlers themselves. On a second Open the new window is built before the old one is
    // destroyed.
    screen_ = std::make_unique<ThreeDETWindow>(ThreeDETWindow::my_context(&machine_));
    return *screen_;
  }
  // Visibility of every element by name (the last of a name wins).
  std::map<std::string, bool> Shown() const {
    // Reading a name that the layout lacks through operator[] gives false, the same as a hidden
    // element, so names in the checks must match the layout exactly.
    std::map<std::string, bool> shown;
    for (const auto& element : screen_->elements) shown[element->name] = element->visible;
    return shown;
  }
  void Press(const std::string& name) {
    // Calls the handler whether or not the element is visible, and does nothing for an unknown
    // name or an element without a handler.
    for (const auto& element : screen_->elements) {
      if (element->name == name && element->OnPress) element->OnPress(*element);
    }
  }
  // The stored profile, as a new run would read it.
  static std::unique_ptr<PlayerProfile> Stored() {
    // Loading into a fresh object keeps the result independent of profile_ in memory. A failed
    // Load marks the test as failed but still returns the object.
    auto stored = std::make_unique<PlayerProfile>();
    EXPECT_TRUE(stored->Load());
    return stored;
  }
  fs::path GameAbc() const { return folder_ / "data" / "Zanthelo" / "game.abc"; }

  ResourcePaths paths_;
  // Must stay ahead of machine_ and sound_events_, which are constructed from it.
  VeltraQuorn::RunContext context_;
  GameMachine machine_{context_};
  SoundEvents sound_events_{context_};
  HeadTracker tracker_;
  std::unique_ptr<PlayerProfile> profile_;
  std::unique_ptr<ThreeDETWindow> screen_;
  std::vector<int32_t> sounds_;
  testing_support::BoxRecorder boxes_;
  std::string saved_resources_;
  std::string saved_user_data_;
  fs::path folder_;
};

TEST_F(HeadTrackingScreenTest, WithTrackingOffOnlyTheChoicesShowAndTheAccelerometerNever) {
  Open();
  std::map<std::string, bool> shown = Shown();
  EXPECT_FALSE(shown["Accelerometer"]);
  EXPECT_FALSE(shown["Accelerometer_Radio_Off"]);
  EXPECT_FALSE(shown["Accelerometer_Radio_On"]);
  EXPECT_TRUE(shown["None_Radio_On"]);
  EXPECT_FALSE(shown["None_Radio_Off"]);
  EXPECT_TRUE(shown["FrontCamera_Radio_Off"]);
  EXPECT_FALSE(shown["FrontCamera_Radio_On"]);
  for (const char* hidden :
       {"ProportiesTitleText", "ProportiesText", "ProportiesArrowBack", "ProportiesArrowNext",
        "Profile0", "Profile1", "Profile2", "Profile3", "ProportiesText0", "ProportiesText3"}) {
    EXPECT_FALSE(shown[hidden]) << hidden;
  }
  // Opening the window must not write the profile by itself.
  EXPECT_FALSE(fs::exists(GameAbc()));
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(HeadTrackingScreenTest, ChoicesTakeEffectAndAreSavedAtOnceButOnlyWhenTheyChange) {
  // Chosen while tracking is off, so the panel that appears after the camera choice has to show
  // Profile2 rather than the first one.
  profile_->SetCascadeIndex(2);
  Open();
  Press("FrontCamera");
  EXPECT_EQ(profile_->HeadTrackingMode(), 1);
  EXPECT_EQ(Stored()->HeadTrackingMode(), 1);
  std::map<std::string, bool> shown = Shown();
  EXPECT_TRUE(shown["FrontCamera_Radio_On"]);
  EXPECT_TRUE(shown["None_Radio_Off"]);
  EXPECT_TRUE(shown["ProportiesTitleText"]);
  EXPECT_TRUE(shown["Profile2"]);
  EXPECT_TRUE(shown["ProportiesText2"]);
  EXPECT_FALSE(shown["Profile1"]);
  EXPECT_TRUE(shown["ProportiesArrowBack"]);
  EXPECT_TRUE(shown["ProportiesArrowNext"]);

  // The same choice again: no save, but the screen refreshes.
  fs::remove(GameAbc());
  screen_->elements[0]->visible = true;  // "None_Radio_Off" put out of step
  Press("FrontCamera");
  // The file was deleted just before the press, so its absence shows that nothing was written
  // again.
  EXPECT_FALSE(fs::exists(GameAbc()));
  Press("None");
  EXPECT_EQ(Stored()->HeadTrackingMode(), 0);
  EXPECT_FALSE(Shown()["Profile2"]);
  // Three presses give three clicks, including the repeated choice that saved nothing.
  EXPECT_EQ(sounds_,
            (std::vector<int32_t>{kMenuSoundDefault, kMenuSoundDefault, kMenuSoundDefault}));
}

TEST_F(HeadTrackingScreenTest, TheProfileArrowsStepWithinTheFourProfilesAndSave) {
  // These setters change only the profile in memory, which is why the missing file further down
  // proves that the window did not save.
  profile_->SetHeadTrackingCamera();
  profile_->SetCascadeIndex(3);
  Open();
  EXPECT_FALSE(Shown()["ProportiesArrowNext"]);
  screen_->StepProfile(+1);  // beyond the last: nothing
  EXPECT_EQ(profile_->CascadeIndex(), 3);
  EXPECT_FALSE(fs::exists(GameAbc()));
  // Starting from index 3, each press goes down by one and is on disk before the next press.
  for (int32_t expected : {2, 1, 0}) {
    Press("ProportiesArrowBack");
    EXPECT_EQ(profile_->CascadeIndex(), expected);
    EXPECT_EQ(Stored()->CascadeIndex(), expected);
  }
  std::map<std::string, bool> shown = Shown();
  EXPECT_FALSE(shown["ProportiesArrowBack"]);
  EXPECT_TRUE(shown["ProportiesArrowNext"]);
  EXPECT_TRUE(shown["Profile0"]);
  EXPECT_FALSE(shown["Profile3"]);

  // Without the head tracker the arrows only click.
  context_.head_tracker = nullptr;
  Press("ProportiesArrowNext");
  EXPECT_EQ(profile_->CascadeIndex(), 0);
  // Three steps back and one press without the tracker make four. The direct StepProfile call
  // added no sound.
  EXPECT_EQ(sounds_.size(), 4u);
}

TEST_F(HeadTrackingScreenTest, TheSharedCameraSwitchMovesTheRadioInTheNextFrameOnly) {
  profile_->SetHeadTrackingCamera();
  Open();
  // The stored mode changes at once, while the radio images wait for Update.
  screen_->ToggleHeadTracking();  // the switch of any screen: off, and saved
  EXPECT_EQ(Stored()->HeadTrackingMode(), 0);
  EXPECT_TRUE(Shown()["FrontCamera_Radio_On"]);
  screen_->Update();
  std::map<std::string, bool> shown = Shown();
  EXPECT_TRUE(shown["None_Radio_On"]);
  EXPECT_FALSE(shown["FrontCamera_Radio_On"]);
  // The profile part keeps its state until the next choice.
  EXPECT_TRUE(shown["ProportiesTitleText"]);
}

TEST_F(HeadTrackingScreenTest, BackAndEscapeLeaveOnceWithoutSaving) {
  Open();
  Press("Back");
  EXPECT_EQ(screen_->actionCode, ThreeDETWindow::kActionBack);
  EXPECT_EQ(screen_->fadeDirection, -1);

  Open();
  InputState& input = Input();
  // Previously down and now up reads as a release. The same state is fed in twice to show that a
  // window already leaving ignores the second one.
  for (int i = 0; i < 2; ++i) {
    input.previous_key_state[kKeyEscape] = 1;
    input.key_state[kKeyEscape] = 0;
    screen_->Update();
  }
  EXPECT_EQ(screen_->actionCode, ThreeDETWindow::kActionBack);
  // One sound is from the Back button of the first window, the other from the two releases on the
  // second.
  EXPECT_EQ(sounds_, (std::vector<int32_t>{kMenuSoundBack, kMenuSoundBack}));
  EXPECT_FALSE(fs::exists(GameAbc()));
}

TEST_F(HeadTrackingScreenTest, WithoutAProfileTheChoicesOnlyClick) {
  // The profile object itself stays alive in the fixture, so its mode can still be read at the end
  // to show that the presses did not reach it.
  Services::PlayerProfileSlot.Reset();
  context_.profile = nullptr;
  Open();
  EXPECT_FALSE(Shown()["Accelerometer"]);
  EXPECT_TRUE(Shown()["Profile0"]);  // the layout's own visibility stays
  Press("FrontCamera");
  Press("ProportiesArrowNext");
  EXPECT_EQ(sounds_.size(), 2u);
  EXPECT_EQ(profile_->HeadTrackingMode(), 0);
}

}  // namespace
