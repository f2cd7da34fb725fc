/*
 * Drives screen views directly and checks what they log, show, bind or pass on. Elements are added
 * by name, BindSharedElements then matches those names to set visibility, handlers, scene state
 * and the head tracker's preview, and FadeStep advances a leave or fade and draws. Recorders and
 * small fakes stand in for the menu scene and the browser, so the tests compare recorded calls.
 * Language, frame step and link launcher are shared beyond a single view, so a test has to set
 * them before the call that reads them.
 */
#include "screens/state_window_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/language.h"
#include "gameview/menu_scene.h"
#include "gameview/run_context.h"
#include "graphics/texture.h"
#include "headtracking/head_tracker.h"
#include "online/banner.h"
#include "platform/image.h"
#include "platform/web_link.h"
#include "screens/base_state_window.h"
#include "support/draw2d_recorder.h"
#include "support/recorders.h"
#include "ui/object3d.h"
#include "ui/ui_state.h"

namespace {

// The smallest concrete element: it has a name to be matched by and draws nothing.
class Element : public UI::UIElement {
 public:
  // The name belongs to the base class, so it is assigned in the body; a constructor's initializer
  // list cannot set an inherited member.
  explicit Element(std::string element_name) { name = std::move(element_name); }
  void Draw() override {}
};

// A screen view without a machine: records its leave and its draws.
class TestView : public StateWindowView {
 public:
  explicit TestView(VeltraQuorn::RunContext& context) : StateWindowView(context) {}
  ScreenId Id() const override { return ScreenId::kNone; }
  void PostEvent(const boost::statechart::event_base&) override {}
  void OnFadedOut() override {
    // Only action 1 is known to this screen.
    if (actionCode == 1) log.push_back("posted 1");
    // Cleared for unknown codes too. With Leave(9) nothing is logged, yet the code still ends at
    // 0, which the unknown-action test relies on.
    actionCode = 0;
  }
  void Draw() override { log.push_back("draw"); }
  void DrawOverlay() override { log.push_back("overlay"); }

  std::vector<std::string> log;
};

// Googletest builds a new fixture for each test, so the recorders and the context are constructed
// anew, while the language outlives the fixture and is saved and put back by hand.
class StateWindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_language_ = CurrentLanguage(); }
  void TearDown() override { SetCurrentLanguage(saved_language_); }

  // Runs one frame of the given length. The step has to be set before FadeStep, which works from
  // it and also makes the Draw and DrawOverlay calls itself.
  void DrawFrame(TestView& view, float step) {
    UI::UIState().UIFrameStep = step;
    view.FadeStep();
  }

  testing_support::RecordingDraw2D draw2d;
  testing_support::BoxRecorder boxes;
  // Some tests store the addresses of their own locals here. Those locals are gone before TearDown
  // runs, so teardown code must not follow these pointers.
  VeltraQuorn::RunContext context_;
  int32_t saved_language_ = 0;
};

// With no fade direction set, a frame leaves the level at 0 but still draws: level 0 does not mean
// the screen is skipped.
TEST_F(StateWindowViewTest, StartsIdleAndDrawsEveryFrame) {
  TestView view(context_);
  EXPECT_EQ(view.fadeLevel, 0.0f);
  EXPECT_EQ(view.actionCode, 0);
  EXPECT_EQ(view.fadeDirection, 0);
  DrawFrame(view, 0.016f);
  EXPECT_EQ(view.log, (std::vector<std::string>{"draw", "overlay"}));
  EXPECT_EQ(view.fadeLevel, 0.0f);
}

// A new view is already at level 0, so a leave has nothing left to fade and needs only a step
// above zero to finish. A step of 0 must not finish it, and the level must not drop below 0.
TEST_F(StateWindowViewTest, LeaveCompletesAtTheFirstDrawWithAPositiveStep) {
  TestView view(context_);
  view.Leave(1);
  EXPECT_TRUE(view.log.empty());  // nothing happens at once
  EXPECT_EQ(view.fadeDirection, -1);

  DrawFrame(view, 0.0f);  // no time passed: still leaving, still drawn
  EXPECT_EQ(view.log, (std::vector<std::string>{"draw", "overlay"}));
  EXPECT_EQ(view.fadeDirection, -1);

  view.log.clear();
  DrawFrame(view, 0.001f);
  // The event is posted before the screen draws itself once more.
  EXPECT_EQ(view.log, (std::vector<std::string>{"posted 1", "draw", "overlay"}));
  EXPECT_EQ(view.fadeDirection, 0);
  EXPECT_EQ(view.actionCode, 0);
  EXPECT_EQ(view.fadeLevel, 0.0f);

  view.log.clear();
  // OnFadedOut must not run again: the direction is back at 0, so this frame logs only the two
  // draws.
  DrawFrame(view, 0.016f);  // the leave completes once
  EXPECT_EQ(view.log, (std::vector<std::string>{"draw", "overlay"}));
}

TEST_F(StateWindowViewTest, UnknownActionPostsNothingAndTheScreenStaysIdle) {
  TestView view(context_);
  view.Leave(9);
  DrawFrame(view, 0.016f);
  EXPECT_EQ(view.log, (std::vector<std::string>{"draw", "overlay"}));
  EXPECT_EQ(view.fadeDirection, 0);
  EXPECT_EQ(view.actionCode, 0);
}

// The level rises by 1024 per unit of step: 0.1 gives 102.4, then 0.2 would add 204.8 and reach
// 307.2, which is held at exactly 255 and ends the fade. The direction is set by hand here.
TEST_F(StateWindowViewTest, FadeInStopsAtFullLevel) {
  TestView view(context_);
  view.fadeDirection = 1;
  DrawFrame(view, 0.1f);  // 102.4
  EXPECT_NEAR(view.fadeLevel, 102.4f, 1e-3f);
  EXPECT_EQ(view.fadeDirection, 1);
  DrawFrame(view, 0.2f);  // past 255
  EXPECT_EQ(view.fadeLevel, 255.0f);
  EXPECT_EQ(view.fadeDirection, 0);
}

// A failed layout load is reported through a message box, title first and text second, and the
// view stays usable with an empty element list.
TEST_F(StateWindowViewTest, LayoutWithoutResourcePathsWarnsAndLeavesNoElements) {
  TestView view(context_);
  view.LoadScreenLayout("NoSuchWindow.xml");
  EXPECT_TRUE(view.elements.empty());
  EXPECT_EQ(boxes.Boxes(), (std::vector<testing_support::RecordedBox>{
                               {"Program Error", "Service expired or doesn't exist."}}));
}

TEST_F(StateWindowViewTest, CameraToggleIsBoundAndHarmlessWithoutAHeadTracker) {
  TestView view(context_);
  // The view takes ownership of the element; the returned plain pointer is valid only as long as
  // the view keeps it.
  auto* toggle = view.AddElement(std::make_unique<Element>("Camera_ON_OFF"));
  // Differs from the bound name only in letter case, so it must get no handler.
  auto* other = view.AddElement(std::make_unique<Element>("Camera_on_off"));
  view.BindSharedElements();
  ASSERT_TRUE(static_cast<bool>(toggle->OnRelease));
  EXPECT_FALSE(static_cast<bool>(other->OnRelease));
  // Called as a real release would be, with the element as its own argument. The context has no
  // head tracker here, and that must not raise a message box.
  toggle->OnRelease(*toggle);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Language 6 shows VQBanner_PL and hides VQBanner; the other languages tried do the reverse. Both
// neighbouring and larger values are tried, so a range check in place of an equality check would
// fail.
TEST_F(StateWindowViewTest, ExactlyOneBannerIsShownAndBoundByLanguage) {
  struct Case {
    int32_t language;
    bool banner_shown;
  };
  for (const Case& c : {Case{0, true}, Case{6, false}, Case{5, true}, Case{11, true}}) {
    SCOPED_TRACE(c.language);
    SetCurrentLanguage(c.language);
    TestView view(context_);
    auto* banner = view.AddElement(std::make_unique<Element>("VQBanner"));
    auto* banner_pl = view.AddElement(std::make_unique<Element>("VQBanner_PL"));
    // A repeated name: visibility must be applied to each match, not just to the first one found.
    auto* second_banner = view.AddElement(std::make_unique<Element>("VQBanner"));
    auto* other_case = view.AddElement(std::make_unique<Element>("vqbanner"));
    view.BindSharedElements();

    EXPECT_EQ(banner->visible, c.banner_shown);
    EXPECT_EQ(second_banner->visible, c.banner_shown);
    EXPECT_EQ(banner_pl->visible, !c.banner_shown);
    // The release handler follows visibility: the hidden banner must stay unbound.
    UI::UIElement* shown = c.banner_shown ? banner : banner_pl;
    UI::UIElement* hidden = c.banner_shown ? banner_pl : banner;
    EXPECT_TRUE(static_cast<bool>(shown->OnRelease));
    EXPECT_FALSE(static_cast<bool>(hidden->OnRelease));
    // Names compare exactly.
    EXPECT_TRUE(other_case->visible);
    EXPECT_FALSE(static_cast<bool>(other_case->OnRelease));
  }
}

// Records what the shared elements set in the 3D scene.
class SceneLog : public VeltraQuorn::MenuSceneControls {
 public:
  void SetLogoVisible(bool visible) override { calls.push_back(Call("logo", visible)); }
  void SetLogoTransform(const Math::Vec3& scale, const Math::Vec3& position,
                        const Math::Vec3& rotation) override {
    calls.push_back("transform s" + Vec(scale) + " p" + Vec(position) + " r" + Vec(rotation));
  }
  void SetBackgroundVisible(bool visible) override { calls.push_back(Call("background", visible)); }
  void SetInterfaceVisible(bool visible) override { calls.push_back(Call("interface", visible)); }
  void SetShineVisible(bool visible) override { calls.push_back(Call("shine", visible)); }

  std::vector<std::string> calls;

 private:
  static std::string Call(const char* what, bool visible) {
    return std::string(what) + (visible ? " shown" : " hidden");
  }
  static std::string Vec(const Math::Vec3& v) {
    // The cast drops the fraction, so 2.7 would be logged as 2. Use whole numbers in tests that
    // compare these strings, or differences will go unseen.
    auto n = [](float f) { return std::to_string(static_cast<int>(f)); };
    return "(" + n(v.x) + "," + n(v.y) + "," + n(v.z) + ")";
  }
};

// Eight elements give seven scene calls: the first Logo3D makes two (visibility, then transform),
// "logo3d" matches nothing, and CameraPreview goes to the tracker instead of the scene.
// Background2 drives the interface call, so hiding it logs "interface hidden".
TEST_F(StateWindowViewTest, SharedElementsSetTheSceneAndThePreviewOnceInListOrder) {
  SceneLog scene;
  context_.menu_scene = &scene;
  HeadTracker tracker;
  context_.head_tracker = &tracker;
  TestView view(context_);
  auto* logo = view.AddElement(std::make_unique<UI::UIObject3D>());
  logo->name = "Logo3D";
  logo->visible = false;
  logo->useCoords = true;
  logo->scale = {2, 3, 4};
  logo->translation = {5, 6, 7};
  logo->rotation = {90, 0, -45};
  view.AddElement(std::make_unique<Element>("Background"));
  view.AddElement(std::make_unique<Element>("Background2"))->visible = false;
  view.AddElement(std::make_unique<Element>("ShineLogo"));
  view.AddElement(std::make_unique<Element>("logo3d"));
  // A "Logo3D" that is no 3D object element shows or hides the logo but cannot place it, and
  // one without useCoords leaves it where it is.
  view.AddElement(std::make_unique<Element>("Logo3D"));
  view.AddElement(std::make_unique<UI::UIObject3D>())->name = "Logo3D";
  view.AddElement(std::make_unique<Element>("CameraPreview"));
  view.BindSharedElements();
  EXPECT_EQ(scene.calls,
            (std::vector<std::string>{"logo hidden", "transform s(2,3,4) p(5,6,7) r(90,0,-45)",
                                      "background shown", "interface hidden", "shine shown",
                                      "logo shown", "logo shown"}));
  EXPECT_EQ(tracker.preview, 1);
  // A later change of the element reaches nothing; the next screen without the element leaves
  // the preview as it was.
  logo->visible = true;
  TestView next(context_);
  // Binding a view with no elements must make no calls, so the scene and the preview keep what the
  // previous screen set.
  next.BindSharedElements();
  EXPECT_EQ(scene.calls.size(), 7u);
  EXPECT_EQ(tracker.preview, 1);
  TestView hiding(context_);
  hiding.AddElement(std::make_unique<Element>("CameraPreview"))->visible = false;
  hiding.BindSharedElements();
  EXPECT_EQ(tracker.preview, 0);
}

// The context has neither a scene nor a tracker here, so both binding and a direct toggle have to
// cope with their absence.
TEST_F(StateWindowViewTest, WithoutPainterOrTrackerTheSharedElementsAreSkipped) {
  TestView view(context_);
  view.AddElement(std::make_unique<UI::UIObject3D>())->name = "Logo3D";
  view.AddElement(std::make_unique<Element>("CameraPreview"));
  view.AddElement(std::make_unique<Element>("Background"));
  view.BindSharedElements();
  view.ToggleHeadTracking();
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The downloaded picture replaces texture and size and drops the source rectangle, which would
// otherwise cut a part out of the new picture: a 200 by 50 element becomes 64 by 16. Only the
// banner shown for the language changes.
TEST_F(StateWindowViewTest, ShownBannerTakesTheDownloadedPictureWholeAtItsSize) {
  // Four bytes per pixel, 64 by 16, makes 4096 bytes; the row stride passed to the encoder below
  // is 64 * 4 = 256.
  std::vector<uint8_t> pixels(64 * 16 * 4, 0x80);
  const std::vector<uint8_t> png = platform::EncodePng({pixels.data(), 64, 16, 64 * 4, false});
  Banner banner;
  context_.banner = &banner;
  auto layout_texture = testing_support::MakeFakeTexture("layout", 10, 10);
  // Adds VQBanner first and VQBanner_PL second, so elements[0] and elements[1] below depend on
  // this order. It also binds, so the language and banner.texture must be set before the call.
  auto make_view = [&](TestView& view) {
    for (const char* name : {"VQBanner", "VQBanner_PL"}) {
      UI::UIElement* element = view.AddElement(std::make_unique<Element>(name));
      element->texture = layout_texture;
      element->size = {200, 50};
      element->hasSourceRect = true;
    }
    view.BindSharedElements();
  };
  SetCurrentLanguage(0);
  {
    // Nothing downloaded: the layout's own picture stays.
    TestView view(context_);
    make_view(view);
    EXPECT_EQ(view.elements[0]->texture, layout_texture);
    EXPECT_TRUE(view.elements[0]->hasSourceRect);
  }
  banner.texture = Graphics::Texture2D::FromMemory(png.data(), png.size());
  // Stops here if decoding failed, since comparing against an empty texture would prove nothing.
  ASSERT_TRUE(banner.texture);
  for (int32_t language : {0, 6}) {
    SCOPED_TRACE(language);
    SetCurrentLanguage(language);
    TestView view(context_);
    make_view(view);
    // Index of the visible banner; 1 - shown is then the hidden one.
    const size_t shown = language == 6 ? 1 : 0;
    UI::UIElement& banner_element = *view.elements[shown];
    EXPECT_EQ(banner_element.texture, banner.texture);
    EXPECT_EQ(banner_element.size.x, 64.0f);
    EXPECT_EQ(banner_element.size.y, 16.0f);
    EXPECT_FALSE(banner_element.hasSourceRect);
    EXPECT_EQ(view.elements[1 - shown]->texture, layout_texture) << "the hidden one";
  }
}

// Collects links instead of launching them, for as long as it lives. The launcher holds this
// object's address, so the destructor must unregister it, and copying is disabled because a copy's
// destructor would unregister the original. Keep one alive at a time for the same reason.
class LinkCapture {
 public:
  LinkCapture() {
    platform::SetLinkLauncher(
        [](void* user, const std::string& url) {
          static_cast<LinkCapture*>(user)->opened.push_back(url);
          // Reports success, so a false result from OpenScreenLink cannot come from the launcher.
          return true;
        },
        this);
  }
  ~LinkCapture() { platform::SetLinkLauncher(nullptr, nullptr); }
  LinkCapture(const LinkCapture&) = delete;
  LinkCapture& operator=(const LinkCapture&) = delete;

  std::vector<std::string> opened;
};

// A link passes with an http or https scheme and no blank or line break. Two rejected cases start
// with a valid https address, so checking the prefix alone is not enough.
TEST(ScreenLinks, OnlyWebLinksReachTheBrowser) {
  testing_support::DebugRecorder debug;
  struct Case {
    const char* link;
    bool opened;
  };
  const Case cases[] = {
      {"https://example.com/banner?id=3", true},
      {"http://example.com", true},
      {"", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nrm", false},
      {"ftp://example.com", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // Made anew for each case, so the expected count is 1 or 0 for that link alone.
    LinkCapture capture;
    EXPECT_EQ(OpenScreenLink(c.link), c.opened);
    EXPECT_EQ(capture.opened.size(), c.opened ? 1u : 0u);
  }
}

// Calls the handler directly on a context whose banner was never set; it must return without
// launching anything.
TEST(ScreenLinks, BannerWithoutServiceOpensNothing) {
  VeltraQuorn::RunContext context;
  TestView view(context);
  LinkCapture capture;
  Element banner("VQBanner");
  StateWindowView::OpenBannerLink(&view, banner);
  EXPECT_TRUE(capture.opened.empty());
}

}  // namespace

namespace {

// Passes itself to the facade as the template argument, which lets Bind accept a member function
// of this very class.
class HandlerScreen : public UI::UIWindowFacade<HandlerScreen> {
 public:
  explicit HandlerScreen(VeltraQuorn::RunContext& context) : UIWindowFacade(context) {}
  ScreenId Id() const override { return ScreenId::kNone; }
  void PostEvent(const boost::statechart::event_base&) override {}
  void OnPressed(UI::UIElement& element) { pressed.push_back(element.name); }

  std::vector<std::string> pressed;
};

TEST(ScreenHandlers, BoundHandlerReachesItsOwnScreen) {
  VeltraQuorn::RunContext context;
  // Declared before the button so that it is destroyed after it: the bound handler calls back into
  // this screen.
  HandlerScreen screen(context);
  Element button("StartNewGame");
  button.OnPress = screen.Bind<&HandlerScreen::OnPressed>();
  button.OnPress(button);
  // A second press must reach the screen again, as the handler is not used up by the first.
  button.OnPress(button);
  EXPECT_EQ(screen.pressed, (std::vector<std::string>{"StartNewGame", "StartNewGame"}));
}

}  // namespace
