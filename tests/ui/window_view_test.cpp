/*
 * Drives views frame by frame and checks what reaches their elements. A test sets pointer events,
 * cursor, wheel or keys, calls Update, and compares a log that probes and bound callbacks write in
 * call order; drawing tests inspect the recorded backend calls. Shared UI state, such as whether
 * the pointer is held, the last wheel position and the focused label, outlives single frames and
 * views, so the order of frames within a test matters. Tab and tooltips work in two steps: one
 * call leaves a mark and a later Update or Draw acts on it.
 */
#include "ui/window_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/virtual_keys.h"
#include "scene/camera.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui_test_support.h"

namespace {

using testing_support::DrawCall;
using testing_support::MakeFakeTexture;

using Log = std::vector<std::string>;

// Stationary and cancelled share "other"; the view filters them out, so one that slipped through
// would show in the log.
std::string PhaseName(PointerPhase phase) {
  switch (phase) {
    case PointerPhase::kBegan:
      return "began";
    case PointerPhase::kMoved:
      return "moved";
    case PointerPhase::kEnded:
      return "ended";
    default:
      return "other";
  }
}

// An element that writes what reaches it into a log: touches, wheel steps.
class Probe : public UI::UIElement {
 public:
  // name and takesMovedEvents_ belong to the base class, so they are assigned in the body.
  // takes_moves decides whether moved events arrive at all, consumes whether the walk stops after
  // a hit.
  Probe(Log* log, std::string probe_name, bool consumes = false, bool takes_moves = false)
      : log_(log), consumes_(consumes) {
    name = std::move(probe_name);
    takesMovedEvents_ = takes_moves;
  }
  void Draw() override { log_->push_back("draw:" + name); }
  // Misses are logged too, because a view also passes on touches that fall outside an element.
  // Returning true ends the walk, which a miss does not do.
  bool HandleTouch(bool hit, float, float, const PointerEvent& event) override {
    log_->push_back("touch:" + name + ":" + (hit ? "hit" : "miss") + ":" + PhaseName(event.phase));
    return consumes_ && hit;
  }
  void HandleWheel(float delta) override {
    log_->push_back("wheel:" + name + ":" + std::to_string(static_cast<int>(delta)));
  }

 private:
  // Borrowed: the log has to exist for as long as events or draws can reach the probe.
  Log* log_;
  bool consumes_;
};

// Binds the three callbacks of an element to entries in the log.
void BindCallbacks(UI::UIElement& element, Log* log) {
  // A callback is a context pointer plus a captureless function, so the void* must be cast back to
  // the very type that was bound, here Log.
  element.OnPress = {log, [](void* context, UI::UIElement& e) {
                       static_cast<Log*>(context)->push_back("press:" + e.name);
                     }};
  element.OnRelease = {log, [](void* context, UI::UIElement& e) {
                         static_cast<Log*>(context)->push_back("release:" + e.name);
                       }};
  // The entry holds the button as a number, 1 for the right one, and the x the callback was given.
  // The tests expect that x to be 0 even where the pointer is released at 130 or 350.
  element.OnReleaseEvent = {
      log, [](void* context, UI::UIElement& e, const PointerEvent& event) {
        static_cast<Log*>(context)->push_back("release-event:" + e.name + ":" +
                                              std::to_string(static_cast<int>(event.button)) + ":" +
                                              std::to_string(event.x));
      }};
}

// Sets the geometry before the view takes ownership. The returned pointer is borrowed and valid
// only while the view keeps the element.
template <class Element>
Element* Place(UI::UIWindowView& view, std::unique_ptr<Element> element, float x, float y, float w,
               float h) {
  element->pos = element->layoutPos = {x, y};
  element->size = {w, h};
  return view.AddElement(std::move(element));
}

// The default size matters to the coordinates used below: a button at (100, 100) covers x 100 to
// 200 and y 100 to 150, so a press at (120, 120) hits it.
UI::UIButton* AddButton(UI::UIWindowView& view, const std::string& name, float x, float y,
                        float w = 100, float h = 50) {
  auto button = std::make_unique<UI::UIButton>();
  button->name = name;
  return Place(view, std::move(button), x, y, w, h);
}

// Tab cycles through focusList, which is filled here by hand, so the order of calls is the Tab
// order.
UI::UILabel* AddField(UI::UIWindowView& view, const std::string& name, float y) {
  auto label = std::make_unique<UI::UILabel>(&view);
  label->name = name;
  label->editable = true;
  UI::UILabel* raw = Place(view, std::move(label), 10, y, 200, 30);
  view.focusList.push_back(raw);
  return raw;
}

class ViewTest : public ui_test::UiTest {};

TEST_F(ViewTest, AButtonHeldStillIsPressedOnce) {
  UI::UIWindowView view;
  Log log;
  UI::UIButton* button = AddButton(view, "ok", 100, 100);
  BindCallbacks(*button, &log);

  // The shell repeats a pending press as a began in every frame until it moves or ends.
  Pointer(PointerPhase::kBegan, 120, 120);
  view.Update();
  EXPECT_EQ(button->look, UI::kLookPressed);
  // The view remembers that the pointer was down and treats this began as a move, so no second
  // press is logged.
  Pointer(PointerPhase::kBegan, 120, 120);
  view.Update();
  Pointer(PointerPhase::kMoved, 130, 125);
  view.Update();
  EXPECT_EQ(button->look, UI::kLookPressed);
  Pointer(PointerPhase::kEnded, 130, 125, PointerButton::kRight);
  view.Update();
  NoPointer();
  view.Update();

  EXPECT_EQ(log, (Log{"press:ok", "release:ok", "release-event:ok:1:0.000000"}));
  EXPECT_EQ(button->look, UI::kLookNormal);
}

TEST_F(ViewTest, APressHeldIntoTheNextScreenPressesNothingThere) {
  // A dialog button that closes its screen, and the next screen's button under the same spot.
  Log log;
  auto first = std::make_unique<UI::UIWindowView>();
  BindCallbacks(*AddButton(*first, "yes", 100, 100), &log);
  Pointer(PointerPhase::kBegan, 120, 120);
  first->Update();
  // Destroying the first view does not end the press: the held state is shared, so the next view's
  // first began still counts as a move.
  first.reset();

  UI::UIWindowView next;
  UI::UIButton* mode = AddButton(next, "mode", 100, 110);
  mode->OnPress = {&log, [](void* context, UI::UIElement& e) {
                     static_cast<Log*>(context)->push_back("press:" + e.name);
                   }};
  // Still held in the next screen's frames, then let go there.
  for (int frame = 0; frame < 3; ++frame) {
    Pointer(PointerPhase::kBegan, 120, 120);
    next.Update();
  }
  Pointer(PointerPhase::kEnded, 120, 120);
  next.Update();
  EXPECT_EQ(log, Log{"press:yes"});
  EXPECT_EQ(mode->look, UI::kLookNormal);

  // The next press is the player's own.
  Pointer(PointerPhase::kBegan, 120, 120);
  // The ended event above cleared the held state, so this began is a new press.
  next.Update();
  EXPECT_EQ(log, (Log{"press:yes", "press:mode"}));
}

TEST_F(ViewTest, FrameEventsFoldIntoOne) {
  UI::UIWindowView view;
  Log log;
  view.AddElement(std::make_unique<Probe>(&log, "p", false, true))->size = {1024, 768};
  // Replaces the events of one frame, runs a single pass and returns what it logged. The held
  // state carries over between calls, so the expectations below hold only in this order.
  auto frame = [&](std::vector<PointerPhase> phases) {
    Input().pointer_events.clear();
    for (PointerPhase phase : phases) {
      PointerEvent event;
      event.phase = phase;
      event.x = 0.5f;
      event.y = 0.5f;
      Input().pointer_events.push_back(event);
    }
    log.clear();
    view.Update();
    return log;
  };
  EXPECT_EQ(frame({PointerPhase::kStationary, PointerPhase::kCancelled}), Log{});
  EXPECT_EQ(frame({PointerPhase::kBegan, PointerPhase::kStationary}), Log{"touch:p:hit:began"});
  // A began after a pass that saw one is a move.
  EXPECT_EQ(frame({PointerPhase::kBegan}), Log{"touch:p:hit:moved"});
  EXPECT_EQ(frame({PointerPhase::kBegan, PointerPhase::kEnded}), Log{"touch:p:hit:ended"});
  EXPECT_EQ(frame({}), Log{});
  EXPECT_FALSE(UI::UIState().PointerWasDown);
  // The last event that counts decides the frame, and with the pointer no longer held the closing
  // began stays a began.
  EXPECT_EQ(frame({PointerPhase::kEnded, PointerPhase::kBegan}), Log{"touch:p:hit:began"});
}

TEST_F(ViewTest, TheEarlierOfOverlappingButtonsConsumesThePress) {
  UI::UIWindowView view;
  Log log;
  // An image never consumes, so the buttons under it still get the press.
  auto image = std::make_unique<UI::UIImage>();
  image->name = "image";
  BindCallbacks(*Place(view, std::move(image), 0, 0, 500, 500), &log);
  UI::UIButton* first = AddButton(view, "first", 100, 100);
  UI::UIButton* second = AddButton(view, "second", 100, 100);
  BindCallbacks(*first, &log);
  BindCallbacks(*second, &log);
  second->look = 7;  // a touch would reset it

  Pointer(PointerPhase::kBegan, 150, 120);
  view.Update();
  // The walk follows list order. The image's callback runs but the image lets the press through;
  // the first button consumes it, so the second gets neither callback nor touch and its 7
  // survives.
  EXPECT_EQ(log, (Log{"press:image", "press:first"}));
  EXPECT_EQ(first->look, UI::kLookPressed);
  EXPECT_EQ(second->look, 7);
}

TEST_F(ViewTest, CallbacksRunBeforeTheElementsOwnReaction) {
  UI::UIWindowView view;
  Log log;
  Probe* probe = Place(view, std::make_unique<Probe>(&log, "p"), 0, 0, 100, 100);
  BindCallbacks(*probe, &log);
  Probe* far = Place(view, std::make_unique<Probe>(&log, "far"), 500, 500, 10, 10);
  BindCallbacks(*far, &log);
  Pointer(PointerPhase::kBegan, 50, 50);
  view.Update();
  Pointer(PointerPhase::kEnded, 50, 50);
  view.Update();
  // The far probe gets both touches as misses, but its callbacks do not run, since they need a
  // hit. For the probe that is hit, both release callbacks come before the ended touch.
  EXPECT_EQ(log, (Log{"press:p", "touch:p:hit:began", "touch:far:miss:began", "release:p",
                      "release-event:p:0:0.000000", "touch:p:hit:ended", "touch:far:miss:ended"}));
}

TEST_F(ViewTest, ReleasingOverAnotherButtonRunsOnlyItsRelease) {
  UI::UIWindowView view;
  Log log;
  UI::UIButton* left = AddButton(view, "left", 0, 0);
  UI::UIButton* right = AddButton(view, "right", 300, 0);
  BindCallbacks(*left, &log);
  BindCallbacks(*right, &log);
  Pointer(PointerPhase::kBegan, 50, 20);
  view.Update();
  Pointer(PointerPhase::kEnded, 350, 20);
  view.Update();
  // The right button's release callbacks run though it was not pressed. The left one's do not, yet
  // it drops its pressed look.
  EXPECT_EQ(log, (Log{"press:left", "release:right", "release-event:right:0:0.000000"}));
  EXPECT_EQ(left->look, UI::kLookNormal);

  // A release consumed by an element earlier in the list leaves a later pressed button pressed.
  UI::UIButton* cover = view.AddElement(std::make_unique<UI::UIButton>());
  // Front means the end of the list, so these two calls leave the order cover, left, right. The 10
  // x 10 cover then consumes the release at (5, 5) before left sees it.
  view.BringToFront(left);
  view.BringToFront(right);
  cover->size = {10, 10};
  Pointer(PointerPhase::kBegan, 50, 20);
  view.Update();
  EXPECT_EQ(left->look, UI::kLookPressed);
  Pointer(PointerPhase::kEnded, 5, 5);
  view.Update();
  EXPECT_EQ(left->look, UI::kLookPressed);
}

TEST_F(ViewTest, InvisibleElementsTakeNoInput) {
  UI::UIWindowView view;
  Log log;
  Probe* hidden = Place(view, std::make_unique<Probe>(&log, "hidden"), 0, 0, 100, 100);
  BindCallbacks(*hidden, &log);
  hidden->visible = false;
  Pointer(PointerPhase::kBegan, 50, 50);
  Input().wheel_position = 1.0f;
  view.Update();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(hidden->hovered);
}

TEST_F(ViewTest, OneWheelNotchReachesEveryAreaUnderTheCursor) {
  UI::UIWindowView view;
  Log log;
  Place(view, std::make_unique<Probe>(&log, "a"), 0, 0, 200, 200);
  Place(view, std::make_unique<Probe>(&log, "b"), 100, 100, 200, 200);
  Place(view, std::make_unique<Probe>(&log, "elsewhere"), 600, 600, 50, 50);
  Input().cursor_ui_x = 150;
  Input().cursor_ui_y = 150;
  view.Update();
  EXPECT_TRUE(log.empty());

  // One notch rolled away from the user.
  Input().wheel_position = 1.0f;
  // wheel_position is a running total and the step is last minus current, 0 - 1 = -1. Both
  // overlapping probes get it, as wheel steps are not consumed. Saving the position makes the next
  // pass compute 0 and send nothing.
  view.Update();
  EXPECT_EQ(log, (Log{"wheel:a:-1", "wheel:b:-1"}));
  EXPECT_EQ(UI::UIState().LastWheelPosition, 1.0f);
  log.clear();
  view.Update();
  EXPECT_TRUE(log.empty());
}

TEST_F(ViewTest, MovesReachOnlyElementsThatTakeThem) {
  UI::UIWindowView view;
  Log log;
  BindCallbacks(*Place(view, std::make_unique<Probe>(&log, "plain"), 0, 0, 500, 500), &log);
  Place(view, std::make_unique<Probe>(&log, "slider", true, true), 0, 0, 500, 500);
  Place(view, std::make_unique<Probe>(&log, "area", false, true), 0, 0, 500, 500);
  // "plain" takes no moves and is passed over; "slider" consumes this one, so "area" is not
  // reached although it would take it.
  Pointer(PointerPhase::kMoved, 50, 50);
  view.Update();
  // No callbacks for moves; the walk stops at the first element that consumes one.
  EXPECT_EQ(log, (Log{"touch:slider:hit:moved"}));
}

TEST_F(ViewTest, RadioGroupsSelectOneButton) {
  UI::UIWindowView view;
  Log log;
  view.onRadioSelected = {&log, [](void* context, UI::UIButton& button) {
                            static_cast<Log*>(context)->push_back("selected:" + button.name);
                          }};
  UI::UIButton* first = AddButton(view, "first", 0, 0);
  UI::UIButton* second = AddButton(view, "second", 200, 0);
  UI::UIButton* other = AddButton(view, "other", 400, 0);
  // Two groups show that a press in group 3 leaves group 4 alone. State and look go together: the
  // selected button carries the pressed look.
  first->radioGroup = second->radioGroup = 3;
  other->radioGroup = 4;
  first->radioState = UI::kRadioSelected;
  first->look = UI::kLookPressed;
  other->radioState = UI::kRadioSelected;
  other->look = UI::kLookPressed;

  Pointer(PointerPhase::kBegan, 250, 20);
  view.Update();
  EXPECT_EQ(log, (Log{"selected:second"}));
  EXPECT_EQ(second->radioState, UI::kRadioSelected);
  EXPECT_EQ(second->look, UI::kLookPressed);
  EXPECT_EQ(first->radioState, UI::kRadioUnselected);
  EXPECT_EQ(first->look, UI::kLookNormal);
  EXPECT_EQ(other->radioState, UI::kRadioSelected);
  EXPECT_EQ(UI::UIState().PressedRadioGroup, -1);

  // Released elsewhere, the selected one keeps its look.
  Pointer(PointerPhase::kEnded, 900, 700);
  // An ordinary button would return to the normal look on such a release; this one keeps the
  // pressed look because it is selected.
  view.Update();
  EXPECT_EQ(second->look, UI::kLookPressed);
  EXPECT_EQ(first->look, UI::kLookNormal);

  // Pressing the selected one again keeps it and reports it again.
  Pointer(PointerPhase::kBegan, 250, 20);
  view.Update();
  EXPECT_EQ(log, (Log{"selected:second", "selected:second"}));
  EXPECT_EQ(second->radioState, UI::kRadioSelected);
}

TEST_F(ViewTest, CheckBoxesToggleOnThePress) {
  UI::UIWindowView view;
  UI::UIButton* box = AddButton(view, "box", 0, 0);
  box->isCheckBox = true;
  Pointer(PointerPhase::kBegan, 10, 10);
  view.Update();
  EXPECT_TRUE(box->ticked);
  EXPECT_EQ(box->look, UI::kLookPressed);
  // The release does not toggle, the next press does. The look follows ticked, so after that press
  // it is normal although the pointer is still down.
  Pointer(PointerPhase::kEnded, 10, 10);
  view.Update();
  EXPECT_TRUE(box->ticked);
  Pointer(PointerPhase::kBegan, 10, 10);
  view.Update();
  EXPECT_FALSE(box->ticked);
  EXPECT_EQ(box->look, UI::kLookNormal);
}

void PressTab(bool shift) {
  // Shift has to be held when Tab goes down, so it is pressed first and released last.
  if (shift) DispatchKeyDown(platform::vk::kShift);
  DispatchKeyDown(platform::vk::kTab);
  DispatchKeyUp(platform::vk::kTab);
  if (shift) DispatchKeyUp(platform::vk::kShift);
}

TEST_F(ViewTest, TabCyclesTheFocusInTheNextPass) {
  UI::UIWindowView view;
  UI::UILabel* first = AddField(view, "first", 0);
  UI::UILabel* second = AddField(view, "second", 100);
  UI::UILabel* third = AddField(view, "third", 200);
  UI::UILabel*& focused = UI::UIState().FocusedLabel;

  // Shift+Tab without a focused field starts at the first field, not the last.
  PressTab(true);
  // The key listener just notes the step in focusStep; the focus moves in the next Update.
  EXPECT_EQ(focused, nullptr);
  view.Update();
  EXPECT_EQ(focused, first);

  struct Step {
    bool shift;
    UI::UILabel* expected;
  };
  // The steps build on each other from "first": forward to second, back to first, back past the
  // start to third, forward past the end to first, then to second.
  for (const Step& step : {Step{false, second}, Step{true, first}, Step{true, third},
                           Step{false, first}, Step{false, second}}) {
    PressTab(step.shift);
    view.Update();
    EXPECT_EQ(focused, step.expected) << step.expected->name;
  }
  EXPECT_EQ(view.focusStep, 0);

  // A focus outside the list starts at the first field whatever the direction.
  UI::UILabel stray(&view);
  focused = &stray;
  PressTab(true);
  view.Update();
  EXPECT_EQ(focused, first);

  // Other keys move nothing.
  DispatchKeyDown(platform::vk::kReturn);
  view.Update();
  EXPECT_EQ(focused, first);
}

TEST_F(ViewTest, TabWithOneFieldKeepsIt) {
  UI::UIWindowView view;
  UI::UILabel* only = AddField(view, "only", 0);
  UI::UIState().FocusedLabel = only;
  // In a list of one, a step of 1 or -1 wraps round to the same index 0.
  PressTab(false);
  view.Update();
  EXPECT_EQ(UI::UIState().FocusedLabel, only);
  PressTab(true);
  view.Update();
  EXPECT_EQ(UI::UIState().FocusedLabel, only);
}

TEST_F(ViewTest, ViewsRemoveExactlyTheirOwnListeners) {
  auto older = std::make_unique<UI::UIWindowView>();
  auto newer = std::make_unique<UI::UIWindowView>();
  UI::UILabel* older_field = AddField(*older, "older", 0);
  UI::UILabel* newer_field = AddField(*newer, "newer", 0);
  // Each view adds one key-down listener and each field one character listener, which gives two of
  // both. The bystander below has no field and so leaves the character count at 0.
  EXPECT_EQ(KeyDownListeners().Size(), 2u);
  EXPECT_EQ(CharListeners().Size(), 2u);
  (void)older_field;

  // Destroyed out of creation order, the newer view keeps its key and character listeners.
  older.reset();
  EXPECT_EQ(KeyDownListeners().Size(), 1u);
  EXPECT_EQ(CharListeners().Size(), 1u);
  PressTab(false);
  EXPECT_EQ(newer->focusStep, 1);
  newer->Update();
  EXPECT_EQ(UI::UIState().FocusedLabel, newer_field);
  DispatchChar('a', 0);
  EXPECT_EQ(newer_field->displayText, u"a");

  // Shutting down twice removes nothing else.
  UI::UIWindowView bystander;
  newer->Shutdown();
  // The second Shutdown has nothing left of its own to remove. The count of 1 and the Tab below
  // show that the bystander's listener was not taken instead.
  newer->Shutdown();
  // The shared pointer referred to this view's field, so it has to be cleared or it would dangle
  // once the field is gone.
  EXPECT_EQ(UI::UIState().FocusedLabel, nullptr);
  EXPECT_EQ(KeyDownListeners().Size(), 1u);
  EXPECT_EQ(CharListeners().Size(), 0u);
  PressTab(false);
  EXPECT_EQ(bystander.focusStep, 1);
}

TEST_F(ViewTest, BringingAnElementToTheFrontDuringThePassIsSafe) {
  UI::UIWindowView view;
  Log log;
  // Pressing the first button brings every element to the front, reordering the list under the
  // walk; a combo box does this when it opens.
  UI::UIButton* opener = AddButton(view, "opener", 0, 0, 500, 500);
  Probe* probe = Place(view, std::make_unique<Probe>(&log, "probe"), 0, 0, 500, 500);
  AddButton(view, "last", 0, 0, 500, 500);
  struct Context {
    UI::UIWindowView* view;
    Log* log;
  } context{&view, &log};
  opener->OnPress = {&context, [](void* c, UI::UIElement& e) {
                       auto* ctx = static_cast<Context*>(c);
                       ctx->log->push_back("press:" + e.name);
                       // The pointers are copied out first, since BringToFront reorders
                       // view->elements and would upset a loop running over it.
                       std::vector<UI::UIElement*> all;
                       for (auto& owned : ctx->view->elements) all.push_back(owned.get());
                       for (UI::UIElement* element : all) ctx->view->BringToFront(element);
                       ctx->view->BringToFront(&e);
                     }};
  Pointer(PointerPhase::kBegan, 50, 50);
  view.Update();
  // One press and no touch for the probe show that the walk stopped at the opener despite the
  // reordering. Moving each element to the end in turn restores opener, probe, last; the final
  // call makes that probe, last, opener.
  EXPECT_EQ(log, (Log{"press:opener"}));
  EXPECT_EQ(opener->look, UI::kLookPressed);
  EXPECT_EQ(view.elements.back().get(), opener);
  EXPECT_EQ(view.elements.size(), 3u);

  // An element not in the list changes nothing.
  Probe outside(&log, "outside");
  view.BringToFront(&outside);
  view.BringToFront(nullptr);
  EXPECT_EQ(view.elements[0].get(), probe);
}

TEST_F(ViewTest, DefaultElementAndMessageBoxes) {
  UI::UIWindowView view;
  Log log;
  UI::UIButton* ok = AddButton(view, "ok", 0, 0);
  BindCallbacks(*ok, &log);
  view.defaultElement = ok;
  view.activateDefault = true;
  // The default element is pressed and released in a single pass. No release-event entry appears,
  // as there is no pointer event to hand on, and the flag is cleared so that it fires once.
  view.Update();
  EXPECT_EQ(log, (Log{"press:ok", "release:ok"}));
  EXPECT_FALSE(view.activateDefault);

  // While a message box is open only modal views take input.
  log.clear();
  UI::UIState().MessageBoxOpen = true;
  Pointer(PointerPhase::kBegan, 10, 10);
  view.Update();
  EXPECT_TRUE(log.empty());
  view.modal = true;
  // The blocked pass did not mark the pointer as held, so the same began still counts as a new
  // press.
  view.Update();
  EXPECT_EQ(log, (Log{"press:ok"}));

  UI::UIMsgBox box;
  box.open = true;
  // Close also clears the shared flag; while that stays set, views that are not modal get no
  // input.
  box.Close();
  EXPECT_FALSE(box.open);
  EXPECT_FALSE(UI::UIState().MessageBoxOpen);

  // A disabled view runs no input pass at all.
  log.clear();
  view.enabled = 0;
  Pointer(PointerPhase::kBegan, 10, 10);
  view.Update();
  EXPECT_TRUE(log.empty());
}

// --- Tooltips ---------------------------------------------------------------------------------

TEST_F(ViewTest, TooltipsShowAfterTheWaitTimeUnderTheCursor) {
  UI::UIWindowView view;
  Log log;
  Probe* under = Place(view, std::make_unique<Probe>(&log, "under"), 0, 0, 100, 100);
  Probe* away = Place(view, std::make_unique<Probe>(&log, "away"), 300, 300, 100, 100);
  Probe* silent = Place(view, std::make_unique<Probe>(&log, "silent"), 0, 0, 100, 100);
  under->toolTipText = u"Hello";
  away->toolTipText = u"Far";
  Input().cursor_ui_x = 50;
  Input().cursor_ui_y = 50;

  // The default wait time is 50 and the timer has to reach it: 49 marks nothing, 50 does. Update
  // sets the mark, and drawing the tooltip clears it.
  Input().hover_timer = 49;
  view.Update();
  EXPECT_FALSE(under->toolTipShown);
  Input().hover_timer = 50;
  view.Update();
  EXPECT_TRUE(under->toolTipShown);
  EXPECT_FALSE(away->toolTipShown);
  EXPECT_FALSE(silent->toolTipShown);
}

struct BoxCase {
  const char* label;
  int32_t force_left;
  int32_t cursor_x;
  float expected_left;  // box left edge; the text starts 6 further right
};

TEST_F(ViewTest, TooltipBoxPlacement) {
  UI::ToolTipStyle style;
  style.font = Font();
  style.backgroundColor = {1, 2, 3, 200};
  style.fontColor = {9, 9, 9, 255};
  // "Hello" is 50 units wide in the test font, its lines 20 high.
  const BoxCase cases[] = {
      {"left half", 0, 300, 297.0f},
      {"right half opens left", 0, 600, 547.0f},
      {"forced left in the right half", 1, 600, 497.0f},
      {"forced left in the left half", 1, 300, 247.0f},
  };
  // The left edge starts at the cursor less 3. It moves left by the text width of 50 in the right
  // half of the 1024 wide screen, and by another 50 when forced: 300 - 3 = 297, 600 - 50 - 3 =
  // 547, 600 - 100 - 3 = 497 and 300 - 50 - 3 = 247.
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.label);
    draw_.calls.clear();
    UI::UIImage element;
    element.toolTipText = u"Hello";
    element.toolTipForceLeft = c.force_left;
    element.toolTipShown = true;
    Graphics::Begin2D(1024.0f, 768.0f);
    UI::DrawToolTip(style, element, c.cursor_x, 400);
    Graphics::End2D();
    EXPECT_FALSE(element.toolTipShown);
    std::vector<DrawCall> rects = draw_.Of(DrawCall::kRect);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_TRUE(rects[0].flag);
    // The box is the text plus 6 in both directions, 56 x 26, and its top is 400 - 20 - 3 = 377.
    EXPECT_EQ((std::vector<float>{rects[0].x, rects[0].y, rects[0].width, rects[0].height}),
              (std::vector<float>{c.expected_left, 377.0f, 56.0f, 26.0f}));
    std::vector<DrawCall> texts = draw_.Of(DrawCall::kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, c.expected_left + 6.0f);
    EXPECT_EQ(texts[0].y, 383.0f);
    EXPECT_EQ(texts[0].text, u"Hello");
    EXPECT_EQ(texts[0].colour.r, 9);
  }
}

TEST_F(ViewTest, TooltipBorders) {
  UI::UIImage element;
  element.toolTipText = u"Hello";
  UI::ToolTipStyle style;
  style.font = Font();
  style.borderColor = {255, 0, 0, 255};
  // The mark is set again each time because drawing the tooltip clears it. style is captured by
  // reference, so the font reset at the end takes effect here too.
  auto draw = [&](uint32_t width, uint8_t background_alpha) {
    style.borderWidth = width;
    style.backgroundColor.a = background_alpha;
    element.toolTipShown = true;
    draw_.calls.clear();
    Graphics::Begin2D(1024.0f, 768.0f);
    UI::DrawToolTip(style, element, 100, 100);
    Graphics::End2D();
  };
  // Box (97, 77) 56 x 26.
  draw(1, 0);
  // For lines, width and height hold the end point: lines[1] is the bottom edge from (97, 103) to
  // (153, 103), where 153 = 97 + 56 and 103 = 77 + 26.
  std::vector<DrawCall> lines = draw_.Of(DrawCall::kLine);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(draw_.Of(DrawCall::kRect).empty());
  EXPECT_EQ((std::vector<float>{lines[1].x, lines[1].y, lines[1].width, lines[1].height}),
            (std::vector<float>{97, 103, 153, 103}));
  EXPECT_EQ((std::vector<float>{lines[3].x, lines[3].y, lines[3].width, lines[3].height}),
            (std::vector<float>{153, 77, 153, 103}));

  draw(3, 0);
  std::vector<DrawCall> strips = draw_.Of(DrawCall::kRect);
  ASSERT_EQ(strips.size(), 4u);
  EXPECT_TRUE(draw_.Of(DrawCall::kLine).empty());
  // Wider borders are strips laid outside the box: 97 - 3 = 94, 77 - 3 = 74 and 56 + 6 = 62 wide.
  // Top and bottom include the corners and the sides keep the box's height of 26, so no corner is
  // covered twice.
  const std::vector<std::vector<float>> expected = {
      {94, 74, 62, 3}, {94, 103, 62, 3}, {94, 77, 3, 26}, {153, 77, 3, 26}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(strips[i].flag);
    EXPECT_EQ((std::vector<float>{strips[i].x, strips[i].y, strips[i].width, strips[i].height}),
              expected[i]);
  }

  // Border width 0 draws no border even in an opaque colour; a clear background no box.
  draw(0, 0);
  EXPECT_EQ(draw_.Kinds(),
            (std::vector<DrawCall::Kind>{DrawCall::kBeginFlat, DrawCall::kText, DrawCall::kEnd}));

  // Without a font nothing is drawn and the mark stays for a later draw.
  style.font.reset();
  draw(1, 255);
  EXPECT_TRUE(element.toolTipShown);
  EXPECT_EQ(draw_.Kinds(), (std::vector<DrawCall::Kind>{DrawCall::kBeginFlat, DrawCall::kEnd}));
}

TEST_F(ViewTest, TooltipStyleFromItsElement) {
  UI::ToolTipStyle style;
  EXPECT_FALSE(style.Read(nullptr));
  // The element name is matched by case: "Tooltip" is refused and its WaitTime of 5 is not taken
  // over.
  EXPECT_FALSE(style.Read(ReaderOn("<Tooltip WaitTime='5'/>").get()));
  EXPECT_EQ(style.waitTime, 50u);
  // The # form is a decimal number: 2147483903 is 0x800000FF, read as alpha 0x80 = 128, red 0,
  // green 0, blue 255. Three plain components, as in FontColor, get alpha 255.
  EXPECT_TRUE(style.Read(ReaderOn("<ToolTip BackgroundColor='#2147483903' FontColor='1 2 3' "
                                  "BorderWidth='2' WaitTime='700' DepthPlaneID='2' "
                                  "Font='test.fnt'/>")
                             .get()));
  EXPECT_EQ((std::array<int, 4>{style.backgroundColor.r, style.backgroundColor.g,
                                style.backgroundColor.b, style.backgroundColor.a}),
            (std::array<int, 4>{0, 0, 255, 128}));
  EXPECT_EQ(style.borderColor.a, 0);  // absent: unchanged
  EXPECT_EQ((std::array<int, 4>{style.fontColor.r, style.fontColor.g, style.fontColor.b,
                                style.fontColor.a}),
            (std::array<int, 4>{1, 2, 3, 255}));
  EXPECT_EQ(style.borderWidth, 2u);
  EXPECT_EQ(style.waitTime, 700u);
  EXPECT_EQ(style.depthPlane, 2);
  EXPECT_EQ(style.font, Font());
  // A font that cannot be found leaves the style with none, replacing the one loaded before.
  EXPECT_TRUE(style.Read(ReaderOn("<ToolTip Font='missing.fnt'/>").get()));
  EXPECT_FALSE(style.font);
}

// --- Drawing ----------------------------------------------------------------------------------

void SetPlane(int32_t index, float depth) {
  auto camera = std::make_shared<sg::Camera>();
  camera->LookAt({0.0f, depth + 10.0f, 0.0f}, {0.0f, depth, 0.0f});
  camera->SetPerspective(90.0f, 4.0f / 3.0f);
  // The camera sits 10 above the plane and looks straight down with a 90 degree view. Half the
  // visible height is 10 * tan(45 degrees) = 10 and half the width 10 * 4 / 3 = 13.33, so the
  // plane fills the view at whatever depth.
  const float h = 10.0f * std::tan(90.0f * sg::Camera::kDegreesToRadians / 2.0f);
  const float w = h * 4.0f / 3.0f;
  UI::SetUIPlane(index, {w, depth, h}, {-w, depth, -h}, depth, camera);
}

TEST_F(ViewTest, DrawingSwitchesOnceToTheMessageBoxPass) {
  UI::UIWindowView view;
  Log log;
  view.AddElement(std::make_unique<Probe>(&log, "a"));
  // The first element off plane 0 starts the second pass, which is not left again: "c" is drawn in
  // it too, and "d" on plane 2 starts no third.
  view.AddElement(std::make_unique<Probe>(&log, "b"))->planeIndex = 1;
  view.AddElement(std::make_unique<Probe>(&log, "c"))->visible = false;  // drawn all the same
  view.AddElement(std::make_unique<Probe>(&log, "d"))->planeIndex = 2;
  view.Draw();
  EXPECT_EQ(log, (Log{"draw:a", "draw:b", "draw:c", "draw:d"}));
  EXPECT_EQ(draw_.Kinds(), (std::vector<DrawCall::Kind>{DrawCall::kBeginFlat, DrawCall::kEnd,
                                                        DrawCall::kBeginFlat, DrawCall::kEnd}));

  // On the planes the second pass is the message-box plane's, from the first element on when
  // that one is off plane 0.
  SetPlane(0, 0.0f);
  SetPlane(1, 1.0f);
  SetPlane(2, 2.0f);
  UI::UIWindowView boxed;
  boxed.AddElement(std::make_unique<Probe>(&log, "first"))->planeIndex = 1;
  boxed.AddElement(std::make_unique<Probe>(&log, "second"));
  draw_.calls.clear();
  boxed.Draw();
  std::vector<DrawCall> begins = draw_.Of(DrawCall::kBeginOnPlane);
  // The plane 0 pass is begun even though no element is drawn in it, hence depth 0 before depth 1.
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_EQ(begins[0].depth, 0.0f);
  EXPECT_EQ(begins[1].depth, 1.0f);
  EXPECT_EQ(begins[1].camera, UI::UIPlanes()[1].camera.get());
  EXPECT_EQ(draw_.calls.back().kind, DrawCall::kEnd);
}

TEST_F(ViewTest, TooltipsOnTheirOwnPlane) {
  SetPlane(0, 0.0f);
  SetPlane(1, 1.0f);
  SetPlane(2, 2.0f);
  UI::UIWindowView view;
  view.toolTipStyle.font = Font();
  view.toolTipStyle.depthPlane = 9;  // only three planes exist: the last one is used
  UI::UIImage* tipped = view.AddElement(std::make_unique<UI::UIImage>());
  tipped->toolTipText = u"Tip";
  tipped->toolTipShown = true;
  Input().cursor_ui_x = 300;
  Input().cursor_ui_y = 200;
  view.Draw();
  std::vector<DrawCall> begins = draw_.Of(DrawCall::kBeginOnPlane);
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_EQ(begins[1].depth, 2.0f);
  std::vector<DrawCall> texts = draw_.Of(DrawCall::kText);
  ASSERT_EQ(texts.size(), 1u);
  // The cursor mapped onto the tooltip plane: each plane fills the view, so it barely moves.
  EXPECT_NEAR(texts[0].x, 303.0f, 1.0f);
  // The text starts at 300 + 3 across and 200 - 20 - 3 + 6 = 183 down, as in the flat case; the
  // tolerance takes up the mapping between planes.
  EXPECT_NEAR(texts[0].y, 183.0f, 1.0f);
}

TEST_F(ViewTest, TheClockAdvancesEvenWhenTheViewIsHidden) {
  UI::UIWindowView view;
  view.visible = 0;
  FrameClock::Instance().SetDelta(0.5f);  // capped at 0.1
  view.Draw();
  EXPECT_FLOAT_EQ(UI::UIState().UIClock, 0.1f);
  EXPECT_FLOAT_EQ(UI::UIState().UIFrameStep, 0.1f);
  // A hidden view opens no pass, yet its Draw still adds the frame step: 0.1 and then 0.02 make
  // 0.12.
  EXPECT_TRUE(draw_.calls.empty());
  FrameClock::Instance().SetDelta(0.02f);
  view.Draw();
  EXPECT_FLOAT_EQ(UI::UIState().UIClock, 0.12f);
}

TEST_F(ViewTest, MessageBoxDrawsClippedToItsBox) {
  CurrentDisplayMode().width = 2048;
  CurrentDisplayMode().height = 1536;
  UI::UIMsgBox box;
  Log log;
  Probe* frame = box.AddElement(std::make_unique<Probe>(&log, "frame"));
  frame->pos = {100, 50};
  frame->size = {200, 100};
  box.box = frame;
  box.Draw();
  EXPECT_EQ(log, (Log{"draw:frame"}));
  // The clip rectangle is set once the pass has begun, and the test is switched off after the pass
  // ends, so that later drawing is not clipped.
  ASSERT_EQ(draw_.Kinds(), (std::vector<DrawCall::Kind>{
                               DrawCall::kScissorTest, DrawCall::kBeginFlat, DrawCall::kScissorRect,
                               DrawCall::kEnd, DrawCall::kScissorTest}));
  EXPECT_EQ(draw_.calls[1].width, 2048.0f);
  // The 2048 x 1536 display is twice the 1024 x 768 UI space, so (100, 50) sized 200 x 100 becomes
  // left 200, top 100, right 600, bottom 300: edges, not a size.
  EXPECT_EQ(draw_.calls[2].scissor, (Graphics::ScissorRect{200, 100, 600, 300}));
  EXPECT_FALSE(draw_.calls[4].flag);
}

}  // namespace
