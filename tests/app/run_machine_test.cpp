// The run machine as a call trace: start-up, frames and shut-down in order, and every failure
// leaving through the states that undo what was built.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/shell_app.h"
#include "app/shell_state.h"
#include "core/clocks.h"
#include "core/display_settings.h"
#include "core/input.h"
#include "core/shell_link.h"
#include "fake_platform.h"
#include "platform/clock.h"
#include "support/recorders.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::FakePlatform;
using app_testing::TraceEngine;
using app_testing::TraceGame;
using platform::gpu::Result;
using testing_support::RecordedBox;

// Each run gets a fresh ShellState and ShellApp, while the fakes, the scratch folder and the step
// counter belong to the fixture. A test that runs twice renews the fakes it needs and calls
// NewProcess in between, or the trace and the shell's settings of the first run would carry over
// into the second.
class RunMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's path decides more than a name: the run looks for its options file in this
    // folder and writes screen captures there, under the program's name.
    platform_.executable = folder_ + "/zanthelo";
    NewProcess();
  }
  // No stored settings: the display's largest mode, windowed.
  void NewProcess() { app_testing::NewShellProcess(folder_ + "/settings.ini"); }

  // Runs the program over the fake platform; answers the exit code.
  int Run(std::vector<std::string> arguments, const std::function<void(ShellState&)>& before = {}) {
    // The hooks hold the address of the trace inside platform_. Tests renew the fake by assigning
    // to platform_, which keeps that address valid.
    ShellState state(platform_);
    auto app = std::make_unique<ShellApp>(engine_.Hooks(&platform_.trace));
    state.Init(app.get());
    state.command_line.SetArguments(std::move(arguments));
    // Runs last before the first step, so what it sets in the state is not overwritten by Init or
    // by the arguments.
    if (before) before(state);
    while (state.Step()) {
      // Stops a run that would hang the test. The counter is never set back, so all runs of one
      // test share the 10000 steps.
      if (++steps_ > 10000) {
        ADD_FAILURE() << "the run does not end";
        break;
      }
    }
    // The state ends with this function and the app a few lines below, so what the tests check
    // afterwards is copied out first. Started() in particular has to be asked before the app is
    // destroyed.
    final_state_ = state.run_state;
    final_quit_ = state.quit;
    present_parameters_ = state.present_parameters;
    app_started_ = app->Started();
    app.reset();
    return Shell::ExitCode();
  }

  // Compares whole entries, so "reset 0" does not count "reset particles", and a command has to be
  // given with its number.
  int Count(const std::string& entry) const {
    return static_cast<int>(std::count(platform_.trace.begin(), platform_.trace.end(), entry));
  }

  test_support::TempFolder scratch_{"run"};
  // Initialised from scratch_, so it has to stay declared after it.
  const std::string folder_ = scratch_.string();
  FakePlatform platform_;
  TraceEngine engine_;
  int steps_ = 0;
  int final_state_ = -1;
  bool final_quit_ = false;
  bool app_started_ = false;  // the engine ran on when its application went
  platform::gpu::PresentParameters present_parameters_;
};

using Trace = std::vector<std::string>;

// The engine's start and stop around a run.
const Trace kStarted{"mount", "claim profile", "start pool", "create game"};
// Start-up up to the game's initialisation: the engine's start, window, device and view.
constexpr std::ptrdiff_t kStartUpEntries = 10;
// The last two entries of a complete run. A normal run has four more before them: game shutdown,
// reset particles, release graphics and release window. Those six are what the tests cut off with
// end() - 6 to keep the frames alone.
const Trace kStopped{"stop pool", "close file system"};

// Puts the parts end to end in the order given, so an expected trace reads as start, what was
// built, what was released, stop.
Trace Join(std::initializer_list<Trace> parts) {
  Trace all;
  for (const Trace& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(RunMachine, StartFramesAndShutDownInOrder) {
  testing_support::BoxRecorder boxes;
  // Frames count from 0 and the run ends after the frame with the given number, so -qaf=1 gives
  // two rounds of update, present and dispatch, and -qaf=0 gives one.
  EXPECT_EQ(Run({"-qaf=1"}), 0);
  EXPECT_EQ(platform_.trace,
            (Trace{"mount",         "claim profile",    "start pool",       "create game",
                   "window",        "direct3d",         "device",           "foreground",
                   "gamepad",       "game initialize",  "game update",      "present",
                   "dispatch",      "game update",      "present",          "dispatch",
                   "game shutdown", "reset particles",  "release graphics", "release window",
                   "stop pool",     "close file system"}));
  EXPECT_EQ(final_state_, kRunExit);
  EXPECT_TRUE(boxes.Boxes().empty());

  // The window is made for the display mode, with the shell's title and the 4:3 splash.
  EXPECT_EQ(platform_.last_options.title, "zanthelo - Build 2.06.26.0649");
  EXPECT_EQ(platform_.last_options.width, 1024);
  EXPECT_EQ(platform_.last_options.height, 768);
  EXPECT_TRUE(platform_.last_options.centre);
  EXPECT_EQ(platform_.last_splash, "Default.png");
  // The device is made for the display mode too.
  EXPECT_EQ(present_parameters_.back_buffer_width, 1024u);
  EXPECT_EQ(present_parameters_.back_buffer_height, 768u);
  EXPECT_EQ(present_parameters_.back_buffer_count, 2u);
  EXPECT_EQ(present_parameters_.multisample_type, 0u);
  EXPECT_TRUE(present_parameters_.windowed);
  EXPECT_EQ(present_parameters_.presentation_interval, platform::gpu::PresentInterval::kOne);
  // After the run nothing may be left behind: the shell no longer points to a game, and the engine
  // has stopped.
  EXPECT_EQ(Shell::CurrentGame(), nullptr);
  EXPECT_FALSE(app_started_);
}

// Each case breaks one thing and gives the complete trace expected, so both a missing release and
// a release of something never built fail the comparison. The further start-up gets before it
// fails, the more release entries follow.
TEST_F(RunMachine, EachFailureLeavesThroughTheStatesThatUndoWhatWasBuilt) {
  const struct {
    const char* name;
    // Called on fresh fakes just before the run, to switch off the one thing the case is about.
    std::function<void(FakePlatform&, TraceEngine&)> fail;
    Trace trace;
    const char* debug;  // a line the run must have written, or null
    // Title and text of every message box in order; an empty list means that the run must show
    // none.
    std::vector<RecordedBox> boxes;
  } cases[] = {
      {"no file system",
       [](FakePlatform&, TraceEngine& e) { e.mount_ok = false; },
       Trace{"mount"},
       nullptr,
       {}},
      {"failed pool",
       [](FakePlatform&, TraceEngine& e) { e.pool_ok = false; },
       Trace{"mount", "claim profile", "start pool"},
       nullptr,
       {}},
      {"no game object",
       [](FakePlatform&, TraceEngine& e) { e.game_ok = false; },
       Join({kStarted, kStopped}),
       nullptr,
       {}},
      {"no window",
       [](FakePlatform& p, TraceEngine&) { p.window_ok = false; },
       Join({kStarted, {"window"}, kStopped}),
       "InitOS failed!\n",
       {}},
      {"no GL 3.3 context: the player is told what the driver offers",
       [](FakePlatform& p, TraceEngine&) { p.direct3d_ok = false; },
       Join({kStarted, {"window", "direct3d", "release window"}, kStopped}),
       "InitAPI failed!\n",
       {{"Requirement Error",
         "OpenGL 3.3 Core Profile Not Supported: the driver offers OpenGL 2.1 on a test "
         "renderer. Check game requirements."}}},
      {"no GL at all",
       [](FakePlatform& p, TraceEngine&) {
         // Two settings are needed here: with the context refused but the reason left in place,
         // the box would also quote the driver's offer, as in the case before. An empty reason
         // drops that part of the sentence.
         p.direct3d_ok = false;
         p.missing_graphics_reason.clear();
       },
       Join({kStarted, {"window", "direct3d", "release window"}, kStopped}),
       "InitAPI failed!\n",
       {{"Requirement Error", "OpenGL 3.3 Core Profile Not Supported. Check game requirements."}}},
      {"no block-compressed textures",
       [](FakePlatform& p, TraceEngine&) { p.facts.s3tc = false; },
       Join({kStarted, {"window", "direct3d", "release window"}, kStopped}),
       "InitAPI failed!\n",
       {{"Resource Error", "Texture Compression DXT1 Not Supported"}}},
      {"shaders too old",
       [](FakePlatform& p, TraceEngine&) { p.facts.glsl_version = 150; },
       Join({kStarted, {"window", "direct3d", "release window"}, kStopped}),
       "InitAPI failed!\n",
       {{"Shader Model Error", "Vertex Shader 2.0 version not supported !"}}},
      {"no device",
       [](FakePlatform& p, TraceEngine&) { p.device_failures = 2; },
       Join({kStarted, {"window", "direct3d", "device", "device", "release window"}, kStopped}),
       "Could not create D3D device context with specified presentation interval: 1",
       {{"General Error", "Could not create D3D device context... quiting game"}}},
  };
  for (const auto& c : cases) {
    NewProcess();
    // Everything is renewed for each case, since the trace and the failure switches of the case
    // before would otherwise still be in the fakes. This has to come before the case's own failure
    // is set, or it would wipe it out.
    platform_ = FakePlatform();
    platform_.executable = folder_ + "/zanthelo";
    engine_ = TraceEngine();
    c.fail(platform_, engine_);
    testing_support::BoxRecorder boxes;
    testing_support::DebugRecorder debug;
    EXPECT_EQ(Run({}), kFailureExitCode) << c.name;
    EXPECT_EQ(platform_.trace, c.trace) << c.name;
    EXPECT_EQ(final_state_, kRunExit) << c.name;
    EXPECT_EQ(boxes.Boxes(), c.boxes) << c.name;
    if (c.debug != nullptr) {
      // Looks for the line anywhere in the output, so a case may give just the beginning of a
      // longer message.
      EXPECT_NE(debug.Text().find(c.debug), std::string::npos) << c.name << debug.Text();
    }
    EXPECT_EQ(Count("game initialize"), 0) << c.name;
    EXPECT_FALSE(app_started_) << c.name;
  }
}

// A second copy of the game finds the profile held: it closes the file system it opened and
// ends, without a window, a game object or a failure status.
TEST_F(RunMachine, ASecondCopyEndsCleanlyBeforeBuildingAnything) {
  // The exit code is 0 here, unlike the failures above. The pool was never started, so the trace
  // ends with "close file system" alone and has no "stop pool".
  engine_.claim_ok = false;
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(platform_.trace, (Trace{"mount", "claim profile", "close file system"}));
  EXPECT_EQ(final_state_, kRunExit);
  EXPECT_FALSE(app_started_);
}

// A signal to end at any step of start-up ends the run as a quit does: what was built is
// undone in order, nothing more is built, and no repeat count brings it back.
TEST_F(RunMachine, ASignalToEndDuringStartUpUndoesWhatWasBuilt) {
  // The window is left out because one case ends between the window and the rest of the view.
  const Trace view{"direct3d", "device", "foreground", "gamepad", "game initialize"};
  const Trace released{"game shutdown", "reset particles", "release graphics", "release window"};
  const struct {
    // The trace entry at which the end is requested. The state in progress still finishes: a
    // request at "mount" lets the pool start and the game be created but no window open, and one
    // at "device" still brings the window to the foreground. In that case the game was not
    // initialised, so there is no "game shutdown" either.
    const char* at;
    Trace trace;
  } cases[] = {
      {"mount", Join({kStarted, kStopped})},
      {"window", Join({kStarted, {"window", "release window"}, kStopped})},
      {"device",
       Join({kStarted,
             {"window", "direct3d", "device", "foreground", "release graphics", "release window"},
             kStopped})},
      {"gamepad", Join({kStarted, {"window"}, view, released, kStopped})},
      // In a frame, it waits for the frame to end, as a closed window does.
      {"game update", Join({kStarted,
                            {"window"},
                            view,
                            {"game update", "present", "dispatch"},
                            released,
                            kStopped})},
  };
  for (const auto& c : cases) {
    NewProcess();
    platform_ = FakePlatform();
    platform_.executable = folder_ + "/zanthelo";
    engine_ = TraceEngine();
    app_testing::EndRequestedAt() = c.at;
    // One repeat would normally build the view a second time. The expected traces hold a single
    // "window" at most, which shows that the request wins over the count.
    EXPECT_EQ(Run({}, [](ShellState& state) { state.prefs().repeat_count = 1; }), 0) << c.at;
    EXPECT_EQ(platform_.trace, c.trace) << c.at;
    EXPECT_EQ(final_state_, kRunExit) << c.at;
    EXPECT_FALSE(app_started_) << c.at;
  }
}

// The flag matters to the repeat count, since a set flag keeps the view from being built again.
TEST_F(RunMachine, WindowFailureLeavesTheQuitFlagAloneDeviceFailureSetsIt) {
  platform_.window_ok = false;
  Run({});
  EXPECT_FALSE(final_quit_);
  platform_ = FakePlatform();
  platform_.executable = folder_ + "/zanthelo";
  platform_.direct3d_ok = false;
  NewProcess();
  Run({});
  EXPECT_TRUE(final_quit_);
}

TEST_F(RunMachine, DeviceCreationIsRetriedOnceWithImmediatePresentation) {
  platform_.device_failures = 1;
  testing_support::BoxRecorder boxes;
  EXPECT_EQ(Run({"-qaf=0"}), 0);
  // Stops the test here if there was no second attempt, as the lines below index both entries.
  ASSERT_EQ(platform_.created_with.size(), 2u);
  EXPECT_EQ(platform_.created_with[0].presentation_interval, platform::gpu::PresentInterval::kOne);
  EXPECT_EQ(platform_.created_with[1].presentation_interval,
            platform::gpu::PresentInterval::kImmediate);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(Count("game update"), 1);
}

TEST_F(RunMachine, RepeatCountRebuildsTheViewOnlyAfterANormalRelease) {
  // A repeat count of 1 means one extra round, so two views in all. The pool belongs to the
  // engine's start, which is outside that round, and starts once.
  EXPECT_EQ(Run({"-qaf=0"}, [](ShellState& state) { state.prefs().repeat_count = 1; }), 0);
  EXPECT_EQ(Count("window"), 2);
  EXPECT_EQ(Count("game initialize"), 2);
  EXPECT_EQ(Count("start pool"), 1);

  platform_ = FakePlatform();
  platform_.executable = folder_ + "/zanthelo";
  platform_.direct3d_ok = false;
  NewProcess();
  Run({}, [](ShellState& state) { state.prefs().repeat_count = 3; });
  EXPECT_EQ(Count("window"), 1) << "the quit flag of the failure prevents a retry";
}

TEST_F(RunMachine, LostDeviceSkipsFramesButKeepsDispatchingThenResets) {
  // One answer is used up by each device check. Two lost frames sleep and dispatch without an
  // update; the third resets the device between the two game commands and then goes on to update
  // in the same frame. Skipped frames count towards -qaf=3 as well: frames 0 and 1 are lost, so
  // frames 2 and 3 give the two updates.
  platform_.cooperative = {Result::kDeviceLost, Result::kDeviceLost, Result::kDeviceNotReset};
  EXPECT_EQ(Run({"-qaf=3"}), 0);
  Trace frames(platform_.trace.begin() + kStartUpEntries, platform_.trace.end() - 6);
  EXPECT_EQ(frames, (Trace{"sleep 20", "dispatch", "sleep 20", "dispatch", "game command 268435456",
                           "reset 0", "game command 268435457", "game update", "present",
                           "dispatch", "game update", "present", "dispatch"}));
}

TEST_F(RunMachine, FailedResetIsNotTakenForSuccessAndIsNotRetriedForEver) {
  // The fifty queued failures have to be at least kMaxFailedResets, or the queue would run dry
  // before the run gives up.
  for (int i = 0; i < 50; ++i) {
    platform_.cooperative.push_back(Result::kDeviceNotReset);
    platform_.resets.push_back(Result::kInvalidCall);
  }
  testing_support::BoxRecorder boxes;
  EXPECT_EQ(Run({}), kFailureExitCode) << "without -qaf only the give-up ends this run";
  EXPECT_EQ(Count("reset 0"), ShellState::kMaxFailedResets);
  EXPECT_EQ(Count("game command 268435456"), 1) << "the game drops its device objects once";
  EXPECT_EQ(Count("game command 268435457"), 0) << "and is never told a failed reset succeeded";
  EXPECT_EQ(Count("game update"), 0);
  EXPECT_EQ(Count("present"), 0);
  EXPECT_EQ(boxes.Boxes(),
            (std::vector<RecordedBox>{{"Driver Error", "Internal Driver Error ... Exiting"}}));
  EXPECT_EQ(platform_.trace.back(), "close file system") << "through the release states";
}

TEST_F(RunMachine, DriverErrorShowsOneBoxAndEndsAfterTheFrame) {
  // More errors are queued than one frame uses, so a loop that carried on would show a second box.
  for (int i = 0; i < 5; ++i) platform_.cooperative.push_back(Result::kDriverInternalError);
  testing_support::BoxRecorder boxes;
  EXPECT_EQ(Run({}), kFailureExitCode);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Count("dispatch"), 1) << "the frame in progress completes";
  EXPECT_EQ(Count("game shutdown"), 1);
  EXPECT_EQ(Count("release graphics"), 1);
}

TEST_F(RunMachine, FailedPresentChecksTheDeviceAndGoesBackToTheLoop) {
  platform_.presents = {Result::kDeviceLost};
  // The frame's own check passes; the check after the failed present finds the device lost.
  platform_.cooperative = {Result::kOk, Result::kDeviceLost};
  EXPECT_EQ(Run({"-qaf=1"}), 0);
  Trace frames(platform_.trace.begin() + kStartUpEntries, platform_.trace.end() - 6);
  // The frame with the failed present still dispatches and still counts, so -qaf=1 leaves room for
  // one more frame, which runs normally.
  EXPECT_EQ(frames, (Trace{"game update", "present", "sleep 20", "dispatch", "game update",
                           "present", "dispatch"}));
}

TEST_F(RunMachine, CloseAndRequestQuitEndTheLoopAfterTheCurrentFrame) {
  platform::WindowMessage close;
  close.kind = platform::MessageKind::kClose;
  // The message is taken in by the first frame's dispatch, after its update and present, so the
  // run ends with one of each.
  platform_.messages = {close};
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Count("game update"), 1);
  EXPECT_EQ(Count("dispatch"), 1);

  NewProcess();
  platform_ = FakePlatform();
  platform_.executable = folder_ + "/zanthelo";
  int updates = 0;
  engine_.on_update = [&updates] {
    if (++updates == 3) {
      // A code other than 0 is set first, so that the 0 checked below can come from the quit
      // request alone.
      Shell::ExitCode() = 5;
      Shell::RequestQuit();
    }
  };
  EXPECT_EQ(Run({}), 0) << "the quit request sets the exit code to 0";
  EXPECT_EQ(Count("present"), 3) << "the frame in progress is still presented";
}

TEST_F(RunMachine, QuitAfterTimeCountsFromTheFirstView) {
  // The clock starts far from zero: if the time were measured from 0 instead of from the view's
  // start, the 50 ms would already be over in the first frame.
  platform::ManualClock clock(50000);
  engine_.on_update = [&clock] { clock.Advance(20); };
  // The value is in seconds, so 0.05 is 50 ms: the updates at 20 and 40 ms are below it and the
  // one at 60 ms ends the run. The value may also stand as an argument of its own instead of after
  // an equals sign.
  EXPECT_EQ(Run({"-qat", "0.05"}), 0);
  EXPECT_EQ(Count("game update"), 3) << "20, 40 and 60 ms";
}

TEST_F(RunMachine, OptionsFileInTheProgramFolderCommandLineWins) {
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // run reads it. The width is given in both places and the command line's 640 wins; the height is
  // given in the file alone and stays 200.
  std::ofstream(folder_ + "/PVRShellCL.txt") << "-qaf=0\n-width=320 -height=200\n";
  testing_support::DebugRecorder debug;
  EXPECT_EQ(Run({"-width=640"}), 0);
  EXPECT_EQ(Count("game update"), 1) << "-qaf=0 ends the run after the first frame";
  EXPECT_EQ(platform_.last_options.width, 640);
  EXPECT_EQ(platform_.last_options.height, 200);
  EXPECT_NE(debug.Text().find("Loaded command-line options from " + folder_ + "/PVRShellCL.txt.\n"),
            std::string::npos);
}

TEST_F(RunMachine, CaptureWritesNumberedBitmapsOfTheWindow) {
  // The range includes both ends and counts frames from 0. Of the four frames 0 to 3, the middle
  // two are captured, and each file carries its frame number in four digits.
  EXPECT_EQ(Run({"-qaf=3", "-c", "1-2", "-width=8", "-height=6"}), 0);
  EXPECT_EQ(Count("read frame 8x6"), 2);
  EXPECT_FALSE(fs::exists(folder_ + "/zanthelo0000.bmp"));
  // A bitmap has 54 bytes of headers, then 6 rows of 8 pixels at 3 bytes each. A row's 24 bytes
  // are already a multiple of four, so no padding is added.
  EXPECT_EQ(fs::file_size(folder_ + "/zanthelo0001.bmp"), 54u + 6 * 24);
  EXPECT_TRUE(fs::exists(folder_ + "/zanthelo0002.bmp"));
  EXPECT_FALSE(fs::exists(folder_ + "/zanthelo0003.bmp"));
}

TEST_F(RunMachine, FailedCaptureBecomesTheExitMessage) {
  platform_.read_ok = false;
  testing_support::BoxRecorder boxes;
  testing_support::DebugRecorder debug;
  // The failed captures do not change the exit code; they show as one box at the end, though three
  // frames failed.
  EXPECT_EQ(Run({"-qaf=3", "-c=0-2"}), 0);
  EXPECT_EQ(boxes.Boxes(), (std::vector<RecordedBox>{{"zanthelo", "Screen capture failed.\n"}}));
  // One line for each failed frame; the exit message is logged once.
  const std::string text = debug.Text();
  for (int frame = 0; frame <= 2; ++frame) {
    EXPECT_NE(text.find("Frame " + std::to_string(frame) +
                        " not captured: its 1024x768 pixels could not be read\n"),
              std::string::npos)
        << text;
  }
  const std::string message = "Exit message has been set to: \"Screen capture failed.\n\".\n";
  EXPECT_NE(text.find(message), std::string::npos) << text;
  // The first and the last place found are the same, so the message occurs exactly once.
  EXPECT_EQ(text.find(message), text.rfind(message)) << text;

  NewProcess();
  platform_ = FakePlatform();
  // Here the pixels can be read but the folder does not exist, so the saving fails and gives a
  // different message.
  platform_.executable = "/nonexistent-folder/zanthelo";
  testing_support::BoxRecorder save_boxes;
  Run({"-qaf=0", "-c=0", "-width=4", "-height=4"});
  EXPECT_EQ(save_boxes.Boxes(),
            (std::vector<RecordedBox>{{"zanthelo", "Screen-shot save failed.\n"}}));
}

TEST_F(RunMachine, SceneAndAudioOnlyWithTheirServicesKeyStatesAlways) {
  // Key messages of one frame's dispatch are seen by the next frame, with or without a scene.
  platform::WindowMessage key;
  key.kind = platform::MessageKind::kKeyDown;
  key.key = 'P';
  platform_.messages = {key};
  std::vector<int> previous;
  // P is 15 letters after A. The key arrives in frame 0's dispatch, after that frame's copy of the
  // key states, so frame 1 still sees 0 and frame 2 is the first to see 1. A copy made after the
  // dispatch would give 0, 1, 1.
  engine_.on_update = [&previous] { previous.push_back(Input().previous_key_state[kKeyA + 15]); };
  Run({"-qaf=2"});
  EXPECT_EQ(Count("game draw"), 0) << "no renderer, no scene";
  EXPECT_EQ(Count("audio update"), 0);
  EXPECT_EQ(previous, (std::vector<int>{0, 0, 1})) << "copied at the end of every frame";

  NewProcess();
  platform_ = FakePlatform();
  platform_.executable = folder_ + "/zanthelo";
  engine_.renderer = true;
  engine_.sound_device = true;
  // The engine is not renewed for the second run, so the recording function is taken out by hand.
  engine_.on_update = nullptr;
  Run({"-qaf=1"});
  Trace frame(platform_.trace.begin() + kStartUpEntries,
              platform_.trace.begin() + kStartUpEntries + 5);
  EXPECT_EQ(frame, (Trace{"game update", "audio update", "game draw", "present", "dispatch"}));
  // Zero after the run means that every scene begun was also ended.
  EXPECT_EQ(Shell::InScene(), 0);
}

TEST_F(RunMachine, AFrameTheGameCallsUnchangedIsNotDrawnOrPresentedUnlessThePointerMoved) {
  engine_.renderer = true;
  int frame = 0;
  // Runs inside the game's update, before the frame decides whether to draw. Frame 0 counts as
  // changed and is drawn, frames 1 and 2 wait, frame 3 is drawn for the moved pointer although the
  // game calls it unchanged, and frame 4 waits again.
  engine_.on_update = [this, &frame] {
    // Unchanged from the second frame on; the pointer moves in the fourth and is still after it.
    engine_.game->unchanged = frame > 0;
    if (frame == 3) Input().cursor_ui_x += 10.0f;
    ++frame;
  };
  Run({"-qaf=4"});
  Trace frames;
  for (const std::string& entry : platform_.trace) {
    // Keeps the entries that tell a drawn frame from a waiting one, as start-up, updates and
    // dispatches are the same for both.
    if (entry == "game draw" || entry == "present" || entry == "wait") frames.push_back(entry);
  }
  EXPECT_EQ(frames,
            (Trace{"game draw", "present", "wait", "wait", "game draw", "present", "wait"}));
  EXPECT_EQ(Shell::InScene(), 0);
}

}  // namespace
