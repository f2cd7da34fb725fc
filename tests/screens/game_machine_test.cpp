/*
 * Feeds events to the screen state machine and checks which screen is current afterwards and in
 * what order screens are built and destroyed. WalkTo brings the fixture's machine to a starting
 * screen through ordinary events, and a LifeLog made after the walk then records just the changes
 * under test. Events take two routes: process_event handles one at once, while Post leaves it in a
 * queue through the current screen, to be run when the machine next processes an event. The last
 * two tests do without the fixture, because one needs the machine destroyed inside its body and
 * the other ends a process.
 */
#include "screens/game_machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/resource_paths.h"
#include "gameview/run_context.h"
#include "screens/menu_screens.h"
#include "support/draw2d_recorder.h"
#include "support/recorders.h"
#include "ui/ui_state.h"

namespace {

namespace sc = boost::statechart;

std::string Name(ScreenId id) {
  return ScreenIdName(id);
}

// Records every screen built and destroyed, in order.
class LifeLog {
 public:
  // The observer holds this object's raw address, so the destructor has to unregister it. Copying
  // is deleted because the end of a copy would also switch off the original's recording.
  LifeLog() {
    SetScreenLifeObserver(
        [](void* user, ScreenId screen, bool built) {
          // Building the intro screen is logged as "+Intro" and destroying it as "-Intro". Name
          // returns a std::string, which makes the plus signs join text rather than move a
          // pointer.
          static_cast<LifeLog*>(user)->entries.push_back((built ? "+" : "-") + Name(screen));
        },
        this);
  }
  ~LifeLog() { SetScreenLifeObserver(nullptr, nullptr); }
  LifeLog(const LifeLog&) = delete;
  LifeLog& operator=(const LifeLog&) = delete;

  std::vector<std::string> entries;
};

// An element that runs an action whenever its view draws it.
class DrawHook : public UI::UIElement {
 public:
  explicit DrawHook(std::function<void()> action) : action_(std::move(action)) {}
  void Draw() override { action_(); }

 private:
  std::function<void()> action_;
};

class GameMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Screens load their layouts from here; the files are absent, which leaves them empty.
    context.paths = &paths;
  }
  // Ends the machine while the context and the recorders are still there. A test that has already
  // terminated the machine may come through here again.
  void TearDown() override { machine.terminate(); }

  // As a screen does: through its own state.
  void Post(const sc::event_base& event) {
    // A fatal assertion in a helper returns from the helper only; the calling test runs on.
    ASSERT_NE(machine.CurrentScreen(), nullptr);
    machine.CurrentScreen()->PostEvent(event);
  }

  // Builds the machine and walks it to the given screen along the first-run flow, on to the
  // settings menu and one step further to a sub-screen.
  void WalkTo(ScreenId target) {
    // Each entry pairs a screen with the event that leads to it from the settings menu.
    const std::vector<std::pair<ScreenId, std::function<void()>>> sub_screens = {
        {ScreenId::kScreenshot, [&] { machine.process_event(EvScreenshots()); }},
        {ScreenId::kGraphics, [&] { machine.process_event(EvGraphics()); }},
        {ScreenId::kSound, [&] { machine.process_event(EvSound()); }},
        {ScreenId::kThreeDET, [&] { machine.process_event(Ev3DET()); }},
    };
    for (const auto& [screen, step] : sub_screens) {
      if (screen != target) continue;
      // The recursion goes one level deep: kSettings is not in the list above, so the inner call
      // falls through to the walk below.
      WalkTo(ScreenId::kSettings);
      step();
      ASSERT_EQ(machine.CurrentScreenId(), screen);
      return;
    }
    // Starts at the start screen, so a walk does not depend on where the machine stood before.
    machine.initiate();
    const std::vector<std::pair<ScreenId, std::function<void()>>> steps = {
        {ScreenId::kIntro, [&] { machine.process_event(EvNextPressed()); }},
        {ScreenId::kInit, [&] { machine.process_event(EvBackPressed()); }},
        {ScreenId::kLanguage, [&] { machine.process_event(EvNextPressed()); }},
        {ScreenId::kPlay, [&] { machine.process_event(EvLangPressed()); }},
        {ScreenId::kSettings, [&] { machine.process_event(EvSettingsPressed()); }},
    };
    // The target is tested before each step. For kInit, Next leads from Start to Intro, Back leads
    // on to Init, and the third round returns without sending anything.
    for (const auto& [screen, step] : steps) {
      if (machine.CurrentScreenId() == target) return;
      step();
      ASSERT_EQ(machine.CurrentScreenId(), screen);
    }
    // Reached after the last step, which is the normal way out for kSettings. A target that is in
    // neither list fails here.
    ASSERT_EQ(machine.CurrentScreenId(), target);
  }

  // Members are destroyed in reverse order, so the machine goes first, before the context it was
  // built from, the paths that context points to and the two recorders.
  testing_support::RecordingDraw2D draw2d;
  testing_support::BoxRecorder boxes;
  ResourcePaths paths;
  VeltraQuorn::RunContext context;
  GameMachine machine{context};
};

TEST_F(GameMachineTest, HasNoScreenBeforeInitiateAndStartsAtTheStartScreen) {
  EXPECT_EQ(machine.CurrentScreen(), nullptr);
  LifeLog log;
  machine.initiate();
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kStart);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"+Start"}));
}

// One row of the table. The event is wrapped in a function because events are distinct types that
// could not share one vector by value.
struct Reaction {
  ScreenId from;
  std::function<void(GameMachine&)> deliver;
  const char* event;
  ScreenId to;  // the same screen: the event is dropped
};

// Every reaction of the screens built so far, plus events they must ignore.
TEST_F(GameMachineTest, ReactionsTable) {
  const std::vector<Reaction> table = {
      {ScreenId::kStart, [](GameMachine& m) { m.process_event(EvNextPressed()); }, "Next",
       ScreenId::kIntro},
      {ScreenId::kStart, [](GameMachine& m) { m.process_event(EvBackPressed()); }, "Back",
       ScreenId::kStart},
      {ScreenId::kIntro, [](GameMachine& m) { m.process_event(EvBackPressed()); }, "Back",
       ScreenId::kInit},
      {ScreenId::kIntro, [](GameMachine& m) { m.process_event(EvNextPressed()); }, "Next",
       ScreenId::kIntro},
      {ScreenId::kInit, [](GameMachine& m) { m.process_event(EvNextPressed()); }, "Next",
       ScreenId::kLanguage},
      {ScreenId::kInit, [](GameMachine& m) { m.process_event(EvPlayPressed()); }, "Play",
       ScreenId::kPlay},
      {ScreenId::kLanguage, [](GameMachine& m) { m.process_event(EvLangPressed()); }, "Lang",
       ScreenId::kPlay},
      {ScreenId::kLanguage, [](GameMachine& m) { m.process_event(EvExitingApp()); }, "ExitingApp",
       ScreenId::kLanguage},
      {ScreenId::kPlay, [](GameMachine& m) { m.process_event(EvTutorialPressed()); }, "Tutorial",
       ScreenId::kPlay},
      {ScreenId::kPlay, [](GameMachine& m) { m.process_event(EvExitingApp()); }, "ExitingApp",
       ScreenId::kPlay},
      {ScreenId::kPlay, [](GameMachine& m) { m.process_event(EvSettingsPressed()); }, "Settings",
       ScreenId::kSettings},
      {ScreenId::kLanguage, [](GameMachine& m) { m.process_event(EvSettingsLangPressed()); },
       "SettingsLang", ScreenId::kSettings},
      {ScreenId::kLanguage, [](GameMachine& m) { m.process_event(EvBackPressed()); }, "Back",
       ScreenId::kSettings},
      {ScreenId::kSettings, [](GameMachine& m) { m.process_event(EvBackPressed()); }, "Back",
       ScreenId::kPlay},
      {ScreenId::kSettings, [](GameMachine& m) { m.process_event(EvGraphics()); }, "Graphics",
       ScreenId::kGraphics},
      {ScreenId::kSettings, [](GameMachine& m) { m.process_event(EvSound()); }, "Sound",
       ScreenId::kSound},
      {ScreenId::kSettings, [](GameMachine& m) { m.process_event(EvLangChoose()); }, "LangChoose",
       ScreenId::kLanguage},
      {ScreenId::kSettings, [](GameMachine& m) { m.process_event(EvScreenshots()); }, "Screenshots",
       ScreenId::kScreenshot},
      {ScreenId::kSettings, [](GameMachine& m) { m.process_event(EvExitingApp()); }, "ExitingApp",
       ScreenId::kSettings},
      {ScreenId::kSettings, [](GameMachine& m) { m.process_event(EvLangPressed()); }, "Lang",
       ScreenId::kSettings},
      {ScreenId::kScreenshot, [](GameMachine& m) { m.process_event(EvBackPressed()); }, "Back",
       ScreenId::kSettings},
      {ScreenId::kGraphics, [](GameMachine& m) { m.process_event(EvBackPressed()); }, "Back",
       ScreenId::kSettings},
      {ScreenId::kGraphics, [](GameMachine& m) { m.process_event(EvExitingApp()); }, "ExitingApp",
       ScreenId::kGraphics},
      {ScreenId::kSound, [](GameMachine& m) { m.process_event(EvBackPressed()); }, "Back",
       ScreenId::kSettings},
      {ScreenId::kSound, [](GameMachine& m) { m.process_event(EvGraphics()); }, "Graphics",
       ScreenId::kSound},
      {ScreenId::kSettings, [](GameMachine& m) { m.process_event(Ev3DET()); }, "3DET",
       ScreenId::kThreeDET},
      {ScreenId::kThreeDET, [](GameMachine& m) { m.process_event(EvBackPressed()); }, "Back",
       ScreenId::kSettings},
      {ScreenId::kThreeDET, [](GameMachine& m) { m.process_event(EvExitingApp()); }, "ExitingApp",
       ScreenId::kThreeDET},
  };
  for (const Reaction& row : table) {
    SCOPED_TRACE(Name(row.from) + " + " + row.event);
    // One machine serves all the rows, so the screen left by the previous row is destroyed before
    // the next walk.
    machine.terminate();
    WalkTo(row.from);
    // Made after the walk, so that it holds nothing but the effect of this row's event.
    LifeLog log;
    row.deliver(machine);
    EXPECT_EQ(machine.CurrentScreenId(), row.to);
    // The screen id alone cannot tell a dropped event from a screen that was left and entered
    // again. A re-entry of Start would log "-Start" and "+Start", so the log must be empty.
    if (row.to == row.from) {
      EXPECT_TRUE(log.entries.empty());
    } else {
      // The old screen, with its view, is gone before the new one is built.
      EXPECT_EQ(log.entries, (std::vector<std::string>{"-" + Name(row.from), "+" + Name(row.to)}));
    }
  }
  // No row may have brought up a message box on its way.
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(GameMachineTest, PostedEventsWaitForTheQueueAndRunInPostingOrder) {
  machine.initiate();
  LifeLog log;
  Post(EvNextPressed());
  Post(EvBackPressed());
  // Posting alone delivers nothing.
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kStart);
  // The start screen's own update queues a third event behind the two.
  machine.process_event(EvUpdate());
  // The update reaches the start screen first and the queue follows: Next leads to Intro, Back
  // leads on to Init, and the third event takes Init to Language.
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kLanguage);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"-Start", "+Intro", "-Intro", "+Init", "-Init",
                                                   "+Language"}));
}

TEST_F(GameMachineTest, SecondEventReachesTheNewScreenAndIsDroppedWithoutAReaction) {
  machine.initiate();
  Post(EvNextPressed());
  Post(EvNextPressed());  // the intro screen has no reaction to it
  // The event that the start screen queues in its own update also arrives at the intro screen, and
  // it changes nothing there either.
  machine.process_event(EvUpdate());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);
  // The queue is empty: a later frame changes nothing.
  machine.process_event(EvUpdate());
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kIntro);
}

TEST_F(GameMachineTest, EventPostedDuringDrawIsHandledAfterTheDraw) {
  WalkTo(ScreenId::kInit);
  std::vector<std::string> trace;
  StateWindowView* init = machine.CurrentScreen();
  // The hook runs in the middle of the machine's own processing, while the screen is going through
  // its elements. Posting matters here: an immediate transition would destroy the screen, and this
  // hook with it, during the draw.
  init->AddElement(std::make_unique<DrawHook>([&] {
    trace.push_back("drawn on " + Name(machine.CurrentScreenId()));
    init->PostEvent(EvPlayPressed());
    trace.push_back("still on " + Name(machine.CurrentScreenId()));
  }));
  // Starts after the walk, so the screens passed on the way to Init are not in it.
  LifeLog log;
  machine.process_event(EvDraw());
  EXPECT_EQ(trace, (std::vector<std::string>{"drawn on Init", "still on Init"}));
  EXPECT_EQ(log.entries, (std::vector<std::string>{"-Init", "+Play"}));
  EXPECT_EQ(machine.CurrentScreenId(), ScreenId::kPlay);
}

TEST_F(GameMachineTest, TerminateDestroysTheScreenAndLaterFramesAreIgnored) {
  WalkTo(ScreenId::kLanguage);
  LifeLog log;
  machine.terminate();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"-Language"}));
  EXPECT_EQ(machine.CurrentScreen(), nullptr);
  machine.process_event(EvUpdate());
  machine.process_event(EvDraw());
  EXPECT_EQ(machine.CurrentScreen(), nullptr);
  // Neither frame built a screen again, so the log still ends with the destruction.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"-Language"}));
}

TEST(GameMachineLifetime, DestructorDestroysTheCurrentScreen) {
  testing_support::RecordingDraw2D draw2d;
  testing_support::BoxRecorder boxes;
  // Declared outside the inner block so that it outlives the machine and sees the destructor at
  // work; nothing here calls terminate.
  LifeLog log;
  {
    VeltraQuorn::RunContext context;
    GameMachine machine(context);
    machine.initiate();
  }
  EXPECT_EQ(log.entries, (std::vector<std::string>{"+Start", "-Start"}));
}

}  // namespace

namespace {

TEST(GameMachineDeathTest, ExceptionFromAScreenEndsTheProgramWithItsText) {
  // The last argument makes the call replace a value that is already set.
  setenv("ZANTHELO_NO_DIALOGS", "1", 1);
  testing_support::RecordingDraw2D draw2d;
  VeltraQuorn::RunContext context;
  GameMachine machine(context);
  machine.initiate();
  // The hook throws only when drawn, so the machine starts normally and the exception comes out of
  // the draw event below.
  machine.CurrentScreen()->AddElement(
      std::make_unique<DrawHook>([] { throw std::runtime_error("screen broke"); }));
  // The statement runs in a child process, which must exit with code 1 and print text matching
  // this pattern. The backslashes make the brackets and the full stop literal, and the exception's
  // own text comes last.
  EXPECT_EXIT(machine.process_event(EvDraw()), ::testing::ExitedWithCode(1),
              "\\[BOOST\\] Library throws exception\\. screen broke");
}

}  // namespace
