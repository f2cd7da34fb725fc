/*
 * Checks how a UI element is filled from layout attributes, how its colour and hover state change,
 * and how screen points are mapped onto it. UIImage serves as the concrete element for the
 * attributes that elements share. Cases go from an XML string through ReaderOn into
 * ReadAttributes, and then the public fields are inspected. Textures, language texts, the UI clock
 * and the three UI planes are state outside the element, so a test has to set them before the call
 * that uses them.
 */
#include "ui/element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/colors.h"
#include "graphics/services.h"
#include "scene/camera.h"
#include "ui/image.h"
#include "ui/object3d.h"
#include "ui_test_support.h"

namespace {

using testing_support::MakeFakeTexture;

// Adds nothing to the shared fixture but a suite name. Tests that need no fake textures or message
// boxes use plain TEST instead.
class ElementTest : public ui_test::UiTest {};

// The plane at height 0 exactly filling the view of a camera 10 units above it looking down:
// UI (0, 0) at the screen's top left, (1024, 768) at its bottom right.
void SetStraightPlane(int32_t index, float depth = 0.0f) {
  // The camera sits 10 units above the plane whatever the depth, so the half extents below don't
  // depend on it.
  auto camera = std::make_shared<sg::Camera>();
  camera->LookAt({0.0f, depth + 10.0f, 0.0f}, {0.0f, depth, 0.0f});
  camera->SetPerspective(90.0f, 4.0f / 3.0f);
  // Half of 90 degrees has a tangent of 1, so the half height is 10 and the half width 13.33. That
  // makes one UI unit about 0.026 world units on both axes: 26.67 / 1024 and 20 / 768.
  const float half_height = 10.0f * std::tan(90.0f * sg::Camera::kDegreesToRadians / 2.0f);
  const float half_width = half_height * 4.0f / 3.0f;
  // The first corner is UI (0, 0) and the second UI (1024, 768), so world x and z fall as UI x and
  // y grow.
  UI::SetUIPlane(index, {half_width, depth, half_height}, {-half_width, depth, -half_height}, depth,
                 camera);
}

TEST_F(ElementTest, CommonAttributes) {
  // Registered before the cases are read, because the size and position of some of them come from
  // this 256 by 64 texture. "missing.png" is left out on purpose.
  draw_.textures["wide.png"] = MakeFakeTexture("wide", 256, 64);
  GlobalLanguageTable().Merge({{"tip", u"Tip text"}});

  struct Case {
    const char* xml;
    std::function<void(const UI::UIImage&)> check;
  };
  const Case cases[] = {
      {"<image name='a'/>",
       [](const UI::UIImage& e) {
         EXPECT_EQ(e.name, "a");
         EXPECT_EQ(e.pos.x, 0.0f);
         // 100 by 100 is the size when neither a size, a source rectangle nor a texture gives one.
         EXPECT_EQ(e.size.x, 100.0f);
         EXPECT_EQ(e.size.y, 100.0f);
         EXPECT_TRUE(e.visible);
         EXPECT_EQ(e.fadeAlpha, 1.0f);
         EXPECT_EQ(e.alphaRange, 0.5f);
         EXPECT_EQ(e.tint.r, 255);
         EXPECT_EQ(e.planeIndex, 0);
         EXPECT_FALSE(e.hasSourceRect);
         EXPECT_TRUE(e.toolTipText.empty());
         EXPECT_EQ(e.cutSize.x, -1.0f);
       }},
      {"<image/>", [](const UI::UIImage& e) { EXPECT_EQ(e.name, "none"); }},
      {"<image posx='12.7' posy='-3'/>",
       [](const UI::UIImage& e) {
         // Positions lose their fraction instead of being rounded: 12.7 becomes 12.
         EXPECT_EQ(e.pos.x, 12.0f);
         EXPECT_EQ(e.pos.y, -3.0f);
         EXPECT_EQ(e.layoutPos.x, 12.0f);
       }},
      {"<image tint='10 20 30'/>",
       [](const UI::UIImage& e) {
         // Three numbers are enough for a tint, and alpha then stays opaque.
         EXPECT_EQ((std::array<int, 4>{e.tint.r, e.tint.g, e.tint.b, e.tint.a}),
                   (std::array<int, 4>{10, 20, 30, 255}));
       }},
      {"<image tint='10 20'/>",
       [](const UI::UIImage& e) {
         // Two numbers are too few, and the whole tint stays white. ReadColorAttribute differs: it
         // keeps the numbers it finds. In the next case 300 wraps to a byte, 300 - 256 = 44.
         EXPECT_EQ((std::array<int, 4>{e.tint.r, e.tint.g, e.tint.b, e.tint.a}),
                   (std::array<int, 4>{255, 255, 255, 255}));
       }},
      {"<image tint='300 0 0 0'/>", [](const UI::UIImage& e) { EXPECT_EQ(e.tint.r, 44); }},
      {"<image visible='0.9'/>",
       [](const UI::UIImage& e) {
         // The value is read as a whole number, so 0.9 counts as 0. A hidden element also starts
         // fully faded out.
         EXPECT_FALSE(e.visible);
         EXPECT_EQ(e.fadeAlpha, 0.0f);
       }},
      {"<image halign='Center'/>", [](const UI::UIImage& e) { EXPECT_EQ(e.halign, 0); }},
      {"<image halign='center'/>", [](const UI::UIImage& e) { EXPECT_EQ(e.halign, 1); }},
      {"<image halign='right'/>", [](const UI::UIImage& e) { EXPECT_EQ(e.halign, 2); }},
      // The source rectangle's size is the element's: centering moves it up and left by half.
      {"<image posx='500' posy='300' x0='10' y0='20' x1='110' y1='70' centered='1'/>",
       [](const UI::UIImage& e) {
         EXPECT_TRUE(e.hasSourceRect);
         EXPECT_EQ(e.sourceRect.x1, 110.0f);
         // 110 - 10 gives the width 100 and 70 - 20 the height 50, so the position becomes 500 -
         // 50 and 300 - 25.
         EXPECT_EQ(e.size.x, 100.0f);
         EXPECT_EQ(e.size.y, 50.0f);
         EXPECT_EQ(e.pos.x, 450.0f);
         EXPECT_EQ(e.pos.y, 275.0f);
       }},
      // A texture without a source rectangle: moved by half the difference to the default
      // source size and shrunk to it.
      {"<image file='wide.png' posx='500' posy='300' centered='1'/>",
       [](const UI::UIImage& e) {
         EXPECT_TRUE(e.texture);
         // x moves right by (256 - 100) / 2 = 78. The texture is lower than 100, so y moves by (64
         // - 100) / 2 = -18, which is up.
         EXPECT_EQ(e.pos.x, 578.0f);
         EXPECT_EQ(e.pos.y, 282.0f);
         EXPECT_EQ(e.size.x, 100.0f);
         EXPECT_EQ(e.size.y, 100.0f);
       }},
      {"<image file='wide.png' sizex='50'/>",
       [](const UI::UIImage& e) {
         // The axes are independent: the given width wins, while the height still comes from the
         // texture.
         EXPECT_EQ(e.size.x, 50.0f);
         EXPECT_EQ(e.size.y, 64.0f);
       }},
      // Text elements centre on their text instead.
      {"<image posx='500' posy='300' centered='1' font='x.fnt'/>",
       [](const UI::UIImage& e) {
         EXPECT_TRUE(e.centered);
         EXPECT_EQ(e.pos.x, 500.0f);
       }},
      {"<image file='missing.png'/>",
       [](const UI::UIImage& e) {
         // A texture that cannot be found leaves the default size and no message box, as the check
         // after the loop confirms.
         EXPECT_FALSE(e.texture);
         EXPECT_EQ(e.size.x, 100.0f);
       }},
      {"<image cutsizex='30'/>",
       [](const UI::UIImage& e) {
         // -1 means "not given", separately for each axis.
         EXPECT_EQ(e.cutSize.x, 30.0f);
         EXPECT_EQ(e.cutSize.y, -1.0f);
       }},
      {"<image alphaRange='1.5' alphaSpeed='2' fadeSpeed='3'/>",
       [](const UI::UIImage& e) {
         // The range is stored halved, 1.5 as 0.75, while the two speeds are stored as written.
         EXPECT_EQ(e.alphaRange, 0.75f);
         EXPECT_EQ(e.alphaSpeed, 2.0f);
         EXPECT_EQ(e.fadeSpeed, 3.0f);
       }},
      {"<image msgbox='1'/>", [](const UI::UIImage& e) { EXPECT_EQ(e.planeIndex, 1); }},
      // Only three planes exist.
      {"<image msgbox='7'/>", [](const UI::UIImage& e) { EXPECT_EQ(e.planeIndex, 2); }},
      {"<image msgbox='-3'/>", [](const UI::UIImage& e) { EXPECT_EQ(e.planeIndex, 0); }},
      {"<image ToolTipID='tip' ToolTip='ignored' ToolTipForceLeft='1'/>",
       [](const UI::UIImage& e) {
         // An id takes precedence over a literal text, and its text is looked up in the language
         // table merged above.
         EXPECT_TRUE(e.toolTipIsId);
         EXPECT_EQ(e.toolTipId, "tip");
         EXPECT_EQ(e.toolTipText, u"Tip text");
         EXPECT_EQ(e.toolTipForceLeft, 1);
       }},
      {"<image ToolTipID='nokey'/>",
       [](const UI::UIImage& e) {
         // An unknown key still marks the tooltip as an id, just with nothing to show.
         EXPECT_TRUE(e.toolTipIsId);
         EXPECT_TRUE(e.toolTipText.empty());
       }},
      {"<image ToolTip='Hello'/>",
       [](const UI::UIImage& e) {
         EXPECT_FALSE(e.toolTipIsId);
         EXPECT_EQ(e.toolTipId, "INVALID_ID");
         EXPECT_EQ(e.toolTipText, u"Hello");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    // A new image for each case, so fields the XML doesn't mention show their defaults and not the
    // values of the case before.
    UI::UIImage image;
    // The reader is a temporary destroyed after this statement, so the checks see what the image
    // stored itself.
    image.ReadAttributes(*ReaderOn(c.xml));
    c.check(image);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(ElementTest, AFileWithoutTheTextureLoaderShowsTheMissingServiceBox) {
  // The texture is registered, so its absence from the image can only come from the emptied loader
  // slot.
  Services::UiTextureLoaderSlot.Reset();
  draw_.textures["wide.png"] = MakeFakeTexture("wide", 256, 64);
  UI::UIImage image;
  image.ReadAttributes(*ReaderOn("<image file='wide.png' posx='5'/>"));
  EXPECT_FALSE(image.texture);
  // Reading goes on after the failure, and the position is still taken.
  EXPECT_EQ(image.pos.x, 5.0f);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "Service expired or doesn't exist.");
  EXPECT_EQ(boxes_.Boxes()[0].title, "Program Error");
}

TEST_F(ElementTest, PulsedAlphaFollowsTheUiClock) {
  UI::UIImage image;
  image.tint = {10, 20, 30, 40};
  // Without a speed the tint's own alpha of 40 is returned. Once a speed is set, the pulse
  // replaces that alpha and leaves red, green and blue alone.
  EXPECT_EQ(image.GetPulsedColor().a, 40);  // no pulse without a speed
  image.alphaSpeed = 2.0f;
  // With speed 2 the samples include the middle of the swing, about 127 at time 0, and its top,
  // about 255 at 0.785, where the sine's argument is close to a quarter turn.
  for (float t : {0.0f, 0.3f, 0.785f, 2.0f, 4.0f}) {
    UI::UIState().UIClock = t;
    UI::Color colour = image.GetPulsedColor();
    EXPECT_EQ(colour.r, 10);
    EXPECT_NEAR(colour.a, (std::sin(2.0f * t) * 0.5f + 0.5f) * 255.0f, 1.0f) << t;
  }
  // A range beyond 1 would swing outside the byte; it stops at its ends instead.
  image.alphaRange = 2.0f;
  // 2 * -0.785 is about minus a quarter turn, so the sine is near -1 and the pulse at its lowest
  // point.
  UI::UIState().UIClock = -0.785f;
  EXPECT_EQ(image.GetPulsedColor().a, 0);
}

TEST_F(ElementTest, HoverEntersAndLeavesOnChanges) {
  UI::UIImage image;
  image.SetHover(true);
  EXPECT_TRUE(image.hovered);
  // Cleared by hand as a marker: if the repeated call counted as an entry, it would set the flag
  // again.
  image.hovered = false;  // a second "over" is no new entry
  image.SetHover(true);
  EXPECT_FALSE(image.hovered);
  // Set by hand so that the leave has something to clear. hoverLast still remembers the earlier
  // "over", which makes the next call a change.
  image.hovered = true;
  image.SetHover(false);
  EXPECT_FALSE(image.hovered);
  EXPECT_FALSE(image.hoverLast);
}

// After '#' comes one decimal number, packed with alpha in the top byte and blue in the lowest:
// 255 is blue with alpha 0. Text that is no such number gives white. In the list form missing
// components become 255 and larger values wrap, 256 to 0 and 511 to 255. An empty attribute gives
// white, but an absent one gives opaque black.
TEST(ReadColorAttribute, Table) {
  struct Case {
    const char* xml;
    std::array<int, 4> rgba;
  };
  const Case cases[] = {
      {"<x c='#255'/>", {0, 0, 255, 0}},
      {"<x c='#4278190335'/>", {0, 0, 255, 255}},  // 0xFF0000FF
      {"<x c='#abc'/>", {255, 255, 255, 255}},
      {"<x c='#'/>", {255, 255, 255, 255}},
      {"<x c='10 20'/>", {10, 20, 255, 255}},
      {"<x c='1 2 3 4'/>", {1, 2, 3, 4}},
      {"<x c='256 0 0 511'/>", {0, 0, 0, 255}},
      {"<x c=''/>", {255, 255, 255, 255}},
      {"<x d='1 2 3'/>", {0, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<XmlReader> reader = ui_test::ReaderOn(c.xml);
    sg::Color colour = UI::ReadColorAttribute(reader.get(), "c");
    EXPECT_EQ((std::array<int, 4>{colour.r, colour.g, colour.b, colour.a}), c.rgba) << c.xml;
  }
  // A null reader is treated like an absent attribute.
  sg::Color none = UI::ReadColorAttribute(nullptr, "c");
  EXPECT_EQ((std::array<int, 4>{none.r, none.g, none.b, none.a}),
            (std::array<int, 4>{0, 0, 0, 255}));
}

TEST(IsToolTipNode, NameMatchesExactly) {
  EXPECT_TRUE(UI::IsToolTipNode(ui_test::ReaderOn("<ToolTip/>").get()));
  EXPECT_FALSE(UI::IsToolTipNode(ui_test::ReaderOn("<tooltip/>").get()));
  EXPECT_FALSE(UI::IsToolTipNode(nullptr));
}

TEST_F(ElementTest, ScreenToUiWhileFlatAndOnAPlane) {
  // No plane has been set in this test yet, so the point comes back unchanged.
  EXPECT_EQ(UI::ScreenToUI(300, 200, 2), (UI::UIPoint{300, 200}));

  // This plane fills the view exactly, so a correct projection gives back the screen coordinates.
  // The tolerance of 1 covers rounding on the way.
  SetStraightPlane(0);
  bool mapped = false;
  UI::UIPoint point = UI::ScreenToUI(300, 200, 0, &mapped);
  EXPECT_TRUE(mapped);
  EXPECT_NEAR(point.x, 300, 1);
  EXPECT_NEAR(point.y, 200, 1);
  // Indices outside the three planes mean plane 0 (plane 1 is still empty).
  point = UI::ScreenToUI(600, 700, 9, &mapped);
  // An index of 9 falls back to plane 0 and isn't limited to 2, unlike the msgbox attribute, where
  // 7 becomes plane 2.
  EXPECT_TRUE(mapped);
  EXPECT_NEAR(point.x, 600, 1);
  EXPECT_NEAR(point.y, 700, 1);
  point = UI::ScreenToUI(600, 700, -4, &mapped);
  EXPECT_TRUE(mapped);
}

TEST_F(ElementTest, ScreenToUiFailuresGiveAPointOffEveryElement) {
  SetStraightPlane(0);
  const UI::UIPoint off{UI::kOffScreenUI, UI::kOffScreenUI};

  // Plane 1 was never set: no camera.
  bool mapped = true;
  // The flag starts out true, so this passes only if the failing call writes false.
  EXPECT_EQ(UI::ScreenToUI(300, 200, 1, &mapped), off);
  EXPECT_FALSE(mapped);

  // A plane without extent in x, and one without extent in z.
  auto camera = UI::UIPlanes()[0].camera;
  // The camera is plane 0's working one, so the corners alone cause the failure. Both have x = 5,
  // which leaves no width to measure a position against.
  UI::SetUIPlane(1, {5, 0, 5}, {5, 0, -5}, 0.0f, camera);
  EXPECT_EQ(UI::ScreenToUI(300, 200, 1, &mapped), off);
  EXPECT_FALSE(mapped);
  UI::SetUIPlane(1, {5, 0, 5}, {-5, 0, 5}, 0.0f, camera);
  // The result flag is optional; the point alone also tells of the failure.
  EXPECT_EQ(UI::ScreenToUI(300, 200, 1), off);

  // A plane above the camera: its samples lie behind it.
  UI::SetUIPlane(1, {5, 20, 5}, {-5, 20, -5}, 20.0f, camera);
  // The camera is at height 10 and looks down, while this plane is at height 20.
  EXPECT_EQ(UI::ScreenToUI(300, 200, 1, &mapped), off);
  EXPECT_FALSE(mapped);

  // The element tests built on it treat such a point as outside every element.
  UI::UIImage image;
  image.planeIndex = 1;
  image.pos = {0, 0};
  image.size = {1024, 768};
  // The rectangle covers the entire UI, so the miss comes from the plane. The same rectangle on
  // plane 0 is hit below.
  EXPECT_FALSE(UI::UIElement::HitTest(&image, 300, 200));
  image.planeIndex = 0;
  EXPECT_TRUE(UI::UIElement::HitTest(&image, 300, 200));
  EXPECT_FALSE(UI::UIElement::HitTest(nullptr, 300, 200));
}

TEST_F(ElementTest, FlatHitTestIncludesItsBounds) {
  // An empty plane is enough here: with the flag false, the test compares the coordinates
  // directly.
  const UI::UIPlane plane;
  // The rectangle spans 10 to 40 in x and 20 to 60 in y, and both end points count as inside.
  EXPECT_TRUE(UI::HitTestRect({10, 20}, {30, 40}, plane, false, 10, 20));
  EXPECT_TRUE(UI::HitTestRect({10, 20}, {30, 40}, plane, false, 40, 60));
  EXPECT_FALSE(UI::HitTestRect({10, 20}, {30, 40}, plane, false, 40.5f, 60));
  EXPECT_FALSE(UI::HitTestRect({10, 20}, {30, 40}, plane, false, 9.9f, 30));

  SetStraightPlane(0);
  // With the flag true the point is first mapped through the plane. The rectangle spans 100 to 300
  // in x, so 150.7 hits and 350 misses.
  EXPECT_TRUE(UI::HitTestRect({100, 100}, {200, 100}, UI::UIPlanes()[0], true, 150.7f, 150));
  EXPECT_FALSE(UI::HitTestRect({100, 100}, {200, 100}, UI::UIPlanes()[0], true, 350, 150));
  // A plane without a camera hits nothing.
  EXPECT_FALSE(UI::HitTestRect({0, 0}, {1024, 768}, UI::UIPlanes()[1], true, 512, 384));
}

TEST_F(ElementTest, Object3DReadsItsTransformOnlyWhenAsked) {
  const char* transform = "trx='1' try='2' trz='3' rotx='4' roty='5' rotz='6' sx='7' sy='8' sz='9'";
  // The same transform text is given to both objects, so useCoords alone decides whether it is
  // read.
  UI::UIObject3D off;
  off.ReadAttributes(
      *ReaderOn(std::string("<object3d name='Logo3D' useCoords='0' ") + transform + "/>"));
  EXPECT_EQ(off.name, "Logo3D");
  EXPECT_FALSE(off.useCoords);
  EXPECT_EQ(off.translation, (Math::Vec3{0, 0, 0}));
  // An unread scale stays 0, not 1.
  EXPECT_EQ(off.scale, (Math::Vec3{0, 0, 0}));

  UI::UIObject3D on;
  on.ReadAttributes(*ReaderOn(std::string("<object3d useCoords='1' ") + transform + "/>"));
  EXPECT_TRUE(on.useCoords);
  EXPECT_EQ(on.translation, (Math::Vec3{1, 2, 3}));
  EXPECT_EQ(on.rotation, (Math::Vec3{4, 5, 6}));
  EXPECT_EQ(on.scale, (Math::Vec3{7, 8, 9}));
  // Drawing this element sends no 2D draw calls, even with its transform read.
  on.Draw();
  EXPECT_TRUE(draw_.calls.empty());
}

}  // namespace
