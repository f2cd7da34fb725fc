// The score submission screen, reached from the main menu and driven through the machine as the
// game object drives it, uploading to a server on 127.0.0.1.

#include "screens/submit_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/clocks.h"
#include "core/files.h"
#include "core/game_random.h"
#include "core/input.h"
#include "core/language.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "gameview/run_context.h"
#include "gameview/services.h"
#include "gameview/sound_events.h"
#include "online/online_fixtures.h"
#include "online/online_settings.h"
#include "screens/menu_screens.h"
#include "support/loopback_server.h"
#include "support/recorders.h"
#include "ui/label.h"
#include "ui/ui_state.h"

namespace {

using testing_support::LoopbackServer;

TEST(IsValidEmail, TheSubmissionsRule) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"ab@cd.ef", true},   {"a.b@c-d.e_f", true}, {"a@b@c.d", true},  // further "@" are allowed
      {"a@b.c@d", true},    {"a@b.c.d", true},     {"@ab.cd", false},         {"ab@.cd", false},
      {"ab@cd.", false},    {"ab@cd", false},      {"a.b@cd", false},         {"ab@c d.ef", false},
      {" ab@cd.ef", false}, {"ab@cd.e+f", false},  {"\xC3\xA9@cd.ef", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidEmail(c.text), c.valid) << c.text;
}

// SetUp writes this out as the screen's layout, and the tests find elements by these names and
// rely on these positions. "Submit" and "Cancel" span 300 to 740, whose middle is 520; a button
// 200 wide centred there starts at 420, where "OK" stands and where "Cancel" moves when it is
// alone.
constexpr const char* kLayout =
    R"(<layout>)"
    R"(<text name="Name" posx="300" posy="300" sizex="400" sizey="40" editable="1" maxLen="32"/>)"
    R"(<text name="E-mail" posx="300" posy="360" sizex="400" sizey="40" editable="1"/>)"
    R"(<text name="Text use only" text="privacy" posx="100" posy="420" sizex="800" sizey="20"/>)"
    R"(<text name="Sending_score" text="s0" posx="100" posy="450"/>)"
    R"(<text name="Score_sent_successfully" text="s1" posx="100" posy="450"/>)"
    R"(<text name="Sending_score_failure" text="s2" posx="100" posy="450"/>)"
    R"(<text name="Incorrect mail" text="s3" posx="100" posy="450"/>)"
    R"(<text name="Incorrect user data" text="s4" posx="100" posy="450"/>)"
    R"(<text name="Outdated version" text="s5" posx="100" posy="450"/>)"
    R"(<text name="NoConnection" text="nc" posx="100" posy="450"/>)"
    R"(<text name="NoScoreServer" text="ns" posx="100" posy="450"/>)"
    R"(<image name="CD_1" posx="500" posy="500" sizex="40" sizey="40"/>)"
    R"(<image name="CD_2" posx="500" posy="500" sizex="40" sizey="40"/>)"
    R"(<image name="CD_3" posx="500" posy="500" sizex="40" sizey="40"/>)"
    R"(<image name="CD_4" posx="500" posy="500" sizex="40" sizey="40"/>)"
    R"(<button name="Submit" posx="300" posy="600" sizex="200" sizey="48"/>)"
    R"(<button name="Cancel" posx="540" posy="600" sizex="200" sizey="48"/>)"
    R"(<button name="OK" posx="420" posy="600" sizex="200" sizey="48"/>)"
    R"(<image name="SubmitInActive" posx="300" posy="600" sizex="200" sizey="48"/>)"
    R"(<image name="CancelInActive" posx="540" posy="600" sizex="200" sizey="48"/>)"
    R"(</layout>)";

// The texts that ShownStatus looks at. "NoConnection" and "NoScoreServer" are left out, so a test
// can expect no status while one of those two is visible.
const char* const kStatus[] = {"Sending_score",  "Score_sent_successfully", "Sending_score_failure",
                               "Incorrect mail", "Incorrect user data",     "Outdated version"};

// Runs the real state machine against a scratch layout, an in-memory profile and overridden online
// settings. A test first picks its server and profile, then calls Open, then presses elements and
// runs frames by hand, reading results from the screen, the profile and the recorded sounds. Much
// of what SetUp changes is global, so a new override needs its counterpart in TearDown.
class SubmitWindowTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, and replaces any value already set, so that an
  // HTTP client honouring no_proxy goes straight to the loopback server even on a machine with a
  // proxy configured.
  static void SetUpTestSuite() { setenv("no_proxy", "127.0.0.1,localhost", 1); }
  void SetUp() override {
    // The clock is one shared instance and the spinner test changes its delta, so each test starts
    // again from a fixed step. Frame counts then do not depend on how fast the machine runs.
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    saved_base_ = FileBasePath(FileLocation::Resources);
    std::filesystem::create_directories(scratch_.Path() / "ui");
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // a screen can read the file.
    std::ofstream(scratch_.Path() / "ui" / "submitwindow.xml") << kLayout;
    SetFileBasePath(FileLocation::Resources, scratch_.Path().string() + "/");
    paths_[ResourceFolder::Ui] = "ui/";
    Services::ResourcePathsSlot.Register(&paths_);
    context_.paths = &paths_;
    Services::GameDefinitionsSlot.Register(&definitions_);
    context_.definitions = &definitions_;
    context_.SetSoundEvents(&sound_events_);
    // The lambda captures nothing and so converts to a plain function pointer; the fixture reaches
    // it through the user argument. That pointer is good only as long as the fixture lives, which
    // is why TearDown clears the observer.
    SetScreenSoundObserver(
        [](void* user, ScreenSoundKind kind, int32_t code) {
          static_cast<SubmitWindowTest*>(user)->sounds.push_back({kind, code});
        },
        this);
    settings_.score_path = "/scores/submit";
    SetOnlineSettingsOverride(&settings_);
    // The default profile has mode 1 pending, the entry the tests later look up as scores[1].
    UseProfile({1});
  }
  void TearDown() override {
    // The machine ends first, while the observer, the settings and the resource path that its
    // screens may use are still in place.
    machine.terminate();
    SetScreenSoundObserver(nullptr, nullptr);
    SetOnlineSettingsOverride(nullptr);
    SetFileBasePath(FileLocation::Resources, saved_base_);
  }

  // Call this before Open, because the screen takes the name and e-mail from the profile when it
  // opens. The assertion inside returns only from this helper, not from the test that called it.
  void UseProfile(const std::vector<int32_t>& modes, const std::string& name = "Zoe",
                  const std::string& email = "zoe@example.org") {
    profile_ =
        std::make_unique<PlayerProfile>(std::make_unique<online_fixtures::MemoryProfileStore>(
            online_fixtures::SealedProfileWithPending(modes, name, email), &saves_));
    ASSERT_TRUE(profile_->Load());
    Services::PlayerProfileSlot.Reset();
    Services::PlayerProfileSlot.Register(profile_.get());
    // The profile is reachable both through the service slot and through the run context, and the
    // two must name the same object. WithoutAProfileNothingStarts has to clear both.
    context_.profile = profile_.get();
  }
  void UseServer(const LoopbackServer& server) {
    settings_.score_server = server.Url();
    SetOnlineSettingsOverride(&settings_);
  }

  // The main menu, then its "Upload".
  void Open() {
    SetCurrentLanguage(0);
    machine.initiate();
    // The machine gets a few frames to arrive at the main menu; the assertion after them makes
    // sure the event below is sent from there.
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
    machine.process_event(EvSubmitPressed());
    ASSERT_EQ(machine.CurrentScreenId(), ScreenId::kSubmit);
    // Borrowed from the machine, not owned. Read it only while the submission screen is the
    // current one.
    screen_ = dynamic_cast<SubmitWindow*>(machine.CurrentScreen());
    ASSERT_NE(screen_, nullptr);
  }
  void Frame() {
    machine.process_event(EvUpdate());
    machine.process_event(EvDraw());
  }
  // Frames until the upload has ended.
  void FramesUntilAnswered() {
    // The limit is in real time because the reply comes over a real socket, while the frame clock
    // stays at its fixed delta. The short sleep leaves the upload time to progress between frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (screen_->Uploading() && std::chrono::steady_clock::now() < deadline) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(screen_->Uploading());
  }
  UI::UIElement* Element(const std::string& name) const {
    for (const auto& element : machine.CurrentScreen()->elements) {
      if (element->name == name) return element.get();
    }
    return nullptr;
  }
  UI::UILabel* Field(const std::string& name) const {
    return dynamic_cast<UI::UILabel*>(Element(name));
  }
  // A missing element counts as hidden, so a misspelt name would satisfy an EXPECT_FALSE. Keep the
  // names in step with the layout.
  bool Visible(const std::string& name) const {
    UI::UIElement* element = Element(name);
    return element != nullptr && element->visible;
  }
  // Where "Cancel" stands: beside "Submit" (540) or alone in the middle of the row (420).
  float CancelX() const { return Element("Cancel")->pos.x; }
  // The one status text shown, or "" when none is.
  std::string ShownStatus() const {
    // Names of visible texts are run together, so comparing with a single name also proves the
    // others hidden: two at once would give "Sending_scoreIncorrect mail", which equals neither.
    std::string shown;
    for (const char* name : kStatus) {
      if (Visible(name)) shown += name;
    }
    return shown;
  }
  void Press(const std::string& name) {
    UI::UIElement* element = Element(name);
    ASSERT_NE(element, nullptr) << name;
    // The handler is called directly, with no regard to position, visibility or a cover on top.
    // That lets a test press a hidden "Submit" or a covered "Cancel".
    element->OnPress(*element);
  }
  void Type(const std::string& field, char character) {
    UI::UILabel* label = Field(field);
    UI::UIState().FocusedLabel = label;
    UI::UILabel::OnChar(label, character, 0);
  }
  void ReleaseEscape() {
    // A release is a key that was down in the previous state and is up in the current one. The
    // frame sees that edge, and clearing the previous state afterwards keeps later frames from
    // seeing a second release.
    Input().previous_key_state[kKeyEscape] = 1;
    Input().key_state[kKeyEscape] = 0;
    Frame();
    Input().previous_key_state[kKeyEscape] = 0;
  }
  int NamedSounds() const {
    int count = 0;
    for (const auto& [kind, code] : sounds) count += kind == ScreenSoundKind::kSoundFile;
    return count;
  }

  online_fixtures::ScratchFolder scratch_{"submit"};
  ResourcePaths paths_;
  GameDefinitions definitions_;
  OnlineSettings settings_;
  // Declared before profile_, whose store holds its address, so that the counter is destroyed
  // after the store.
  std::atomic<int> saves_{0};
  std::unique_ptr<PlayerProfile> profile_;
  GameRandom random_;
  VeltraQuorn::RunContext context_;
  SoundEvents sound_events_{context_};
  std::vector<std::pair<ScreenSoundKind, int32_t>> sounds;
  testing_support::BoxRecorder boxes_;
  testing_support::DebugRecorder debug_;
  // Built from context_ and therefore declared after it. Members are destroyed in reverse order,
  // so the machine goes before the context it refers to.
  GameMachine machine{context_};
  SubmitWindow* screen_ = nullptr;

 private:
  std::string saved_base_;
};

// A server has to be named here even though nothing is sent: without one the screen hides "Submit"
// and shows "NoScoreServer", as the next test checks.
TEST_F(SubmitWindowTest, OpensWithTheProfilesIdentityAndOnlyTheEntryShown) {
  settings_.score_server = "http://127.0.0.1:1";  // set, never reached
  SetOnlineSettingsOverride(&settings_);
  Open();
  EXPECT_EQ(Field("Name")->GetTextNarrow(), "Zoe");
  EXPECT_EQ(Field("E-mail")->GetTextNarrow(), "zoe@example.org");
  EXPECT_EQ(ShownStatus(), "");
  for (const char* hidden : {"OK", "CD_1", "CD_2", "CD_3", "CD_4", "SubmitInActive",
                             "CancelInActive", "NoConnection", "NoScoreServer"})
    EXPECT_FALSE(Visible(hidden)) << hidden;
  for (const char* shown : {"Submit", "Cancel", "Text use only"}) EXPECT_TRUE(Visible(shown));
  EXPECT_EQ(CancelX(), 540.0f);
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kIdle);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Out of the box no server is set: the screen says so, offers no "Submit", and the scores stay.
TEST_F(SubmitWindowTest, WithoutAScoreServerTheScreenSaysSoAndKeepsTheScores) {
  Open();
  EXPECT_TRUE(Visible("NoScoreServer"));
  EXPECT_FALSE(Visible("Submit"));
  EXPECT_TRUE(Visible("Cancel"));
  EXPECT_EQ(CancelX(), 420.0f);
  EXPECT_EQ(ShownStatus(), "");
  // Should "Submit" be reached all the same, nothing starts and nothing stays covered.
  Press("Submit");
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kNotStarted);
  EXPECT_FALSE(screen_->Uploading());
  EXPECT_TRUE(Visible("NoScoreServer"));
  EXPECT_FALSE(Visible("CancelInActive"));
  // Size 44 means the pending record is still there; an accepted upload leaves 0.
  EXPECT_EQ(profile_->Snapshot().scores[1].body.Size(), 44u);
  Press("Cancel");
  Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
}

TEST_F(SubmitWindowTest, FieldsAreCheckedBeforeAnythingIsSent) {
  auto server = LoopbackServer::Start(R"({"default": {"type": "text/xml",
                                                      "body": "<response result=\"1\"/>"}})");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  // Both fields are bad at once, so the first status shown tells which one is checked first.
  UseProfile({1}, "", "not an address");
  Open();
  // The e-mail is judged first.
  Press("Submit");
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kEmailRejected);
  EXPECT_EQ(ShownStatus(), "Incorrect mail");
  EXPECT_FALSE(Visible("Text use only"));

  // Typing hides the message; the state stays.
  Type("E-mail", 'x');
  EXPECT_EQ(ShownStatus(), "");
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kEmailRejected);

  // Only the e-mail is put right, so the second press gets past that check and stops at the name.
  Field("E-mail")->SetTextNarrow("me@example.org");
  Press("Submit");
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kNameRejected);
  EXPECT_EQ(ShownStatus(), "Incorrect user data");
  // Neither rejected press contacted the server or saved the profile.
  EXPECT_TRUE(server->Requests().empty());
  EXPECT_EQ(saves_.load(), 0);
}

// The reply carries result 1 together with a version notice. The score counts as delivered and is
// cleared, yet the notice takes the place of the success text.
TEST_F(SubmitWindowTest, AnAcceptedUploadFromAnOutdatedGameShowsOnlyOk) {
  auto server = LoopbackServer::Start(
      R"({"default": {"type": "text/xml",
                      "body": "<response result=\"1\" info=\"INVALID_VERSION\"/>"}})");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  Open();
  Field("Name")->SetTextNarrow("Ann");
  Field("E-mail")->SetTextNarrow("ann@example.org");
  Press("Submit");
  // No frame has run since the press, so the handler itself must have started the upload and
  // switched the buttons.
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kUploading);
  EXPECT_EQ(ShownStatus(), "Sending_score");
  EXPECT_FALSE(Visible("Submit"));
  EXPECT_TRUE(Visible("SubmitInActive"));
  // The identity is in the profile, saved, before the upload reads it.
  EXPECT_EQ(profile_->SubmitName(), "Ann");
  EXPECT_EQ(profile_->SubmitEmail(), "ann@example.org");
  EXPECT_GE(saves_.load(), 1);

  FramesUntilAnswered();
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kAnswered);
  EXPECT_EQ(screen_->ReplyInfo(), "INVALID_VERSION");
  EXPECT_EQ(ShownStatus(), "Outdated version");
  for (const char* hidden : {"Submit", "Cancel", "CD_1", "CD_2", "CD_3", "CD_4", "SubmitInActive"})
    EXPECT_FALSE(Visible(hidden)) << hidden;
  EXPECT_TRUE(Visible("OK"));
  EXPECT_EQ(profile_->Snapshot().scores[1].body.Size(), 0u);

  // Emptied so that the first entry afterwards belongs to the press on "OK".
  sounds.clear();
  Press("OK");
  Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds[0].second, kMenuSoundDefault);
}

TEST_F(SubmitWindowTest, DuringTheUploadTheScreenStaysAndTheSpinnerTurns) {
  // The delayed reply keeps the upload running through all the checks below.
  auto server = LoopbackServer::Start(R"({"default": {"delay": 30, "type": "text/xml",
                                                      "body": "<response result=\"1\"/>"}})");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  Open();
  Press("Submit");
  ASSERT_EQ(screen_->SubmitState(), SubmitWindow::kUploading);
  Frame();
  EXPECT_TRUE(Visible("CD_1"));
  EXPECT_EQ(CancelX(), 540.0f) << "under its cover, beside Submit's";
  // At 60 frames a second the accumulator passes 100 ms on the seventh frame.
  for (int frame = 1; frame <= 6; ++frame) Frame();
  EXPECT_TRUE(Visible("CD_1"));
  Frame();
  EXPECT_TRUE(Visible("CD_2"));
  EXPECT_FALSE(Visible("CD_1"));
  // A long frame counts as 0.1 s: one step per frame from here.
  FrameClock::Instance().SetDelta(0.2f);
  // After CD_4 the cycle starts again at CD_1.
  for (const char* next : {"CD_3", "CD_4", "CD_1"}) {
    Frame();
    EXPECT_TRUE(Visible(next)) << next;
  }

  // Neither Escape nor Cancel leaves; the covered buttons give the unavailable sound.
  ReleaseEscape();
  Press("Cancel");
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kSubmit);
  // The list was not cleared in this test, so this is the count since the fixture was set up:
  // opening the screen and starting the upload add no sound of this kind.
  EXPECT_EQ(NamedSounds(), 1);

  // Leaving the game during the upload ends it: the record stays for the next time.
  machine.terminate();
  EXPECT_EQ(profile_->Snapshot().scores[1].body.Size(), 44u);
}

TEST_F(SubmitWindowTest, AFailedUploadLeavesOnlyCancelAndEscapeGoesBack) {
  auto server = LoopbackServer::Start(R"({"default": {"drop": 1}})");
  ASSERT_NE(server, nullptr);
  UseServer(*server);
  Open();
  Press("Submit");
  // Capture starts after the press and covers one frame beyond the failure. The exact comparison
  // thus also shows that the message is printed once, not on every frame.
  testing::internal::CaptureStdout();
  FramesUntilAnswered();
  Frame();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error connecting to server (3)\n");
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kFailed);
  EXPECT_EQ(ShownStatus(), "Sending_score_failure");
  EXPECT_FALSE(Visible("Submit"));
  EXPECT_TRUE(Visible("Cancel"));
  EXPECT_EQ(CancelX(), 420.0f);
  EXPECT_FALSE(Visible("CancelInActive"));
  EXPECT_EQ(profile_->Snapshot().scores[1].body.Size(), 44u);

  // The same key that was ignored during an upload leaves the screen once the upload has failed.
  ReleaseEscape();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
}

TEST_F(SubmitWindowTest, WithoutAProfileNothingStarts) {
  settings_.score_server = "http://127.0.0.1:1";  // set, never reached
  SetOnlineSettingsOverride(&settings_);
  Open();
  // Taken away only after Open, since opening fills the fields from the profile. The press must
  // then cope with a profile that has gone.
  Services::PlayerProfileSlot.Reset();
  context_.profile = nullptr;
  Press("Submit");
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kNotStarted);
  EXPECT_FALSE(screen_->Uploading());
  // A further frame must not turn the refused start into a failure or an upload.
  Frame();
  EXPECT_EQ(screen_->SubmitState(), SubmitWindow::kNotStarted);
  Press("Cancel");
  Frame();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
}

}  // namespace
