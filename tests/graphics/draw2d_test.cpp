/*
 * Exercises the 2D drawing layer without a graphics device: colour blending, pointer hits on a
 * plane in the world, and the rules for passes, images, text and texture loading. The drawing
 * tests first create a RecordingDraw2D, which takes the backend's place, then call the free
 * functions and compare the calls that got through. The open pass, the text line settings and the
 * backend are shared by the whole process, so a pass has to be closed, or the process state reset,
 * before the next test starts. The hit tests need no recorder, only a camera and a plane.
 */
#include "graphics/draw2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/sprite_font.h"
#include "platform/process_state.h"
#include "scene/camera.h"
#include "support/draw2d_recorder.h"

namespace {

using Graphics::Color;
using testing_support::DrawCall;
using testing_support::MakeFakeTexture;
using testing_support::RecordingDraw2D;

// A camera 10 units above the origin looking straight down, and the plane at height 0 that
// exactly fills its view: UI (0, 0) at the screen's top left, (1024, 768) at its bottom right.
struct PlaneView {
  std::shared_ptr<sg::Camera> camera = std::make_shared<sg::Camera>();
  Math::Vec3 top_left;
  Math::Vec3 bottom_right;

  // The plane lies at height 0, so the camera's height is also its distance. For 10 units and a 90
  // degree vertical view, half the height is 10 x tan(45) = 10 and half the width 10 x 4 / 3 =
  // 13.33. The extents grow with the height, so the plane fills the view from anywhere above it.
  explicit PlaneView(float height = 10.0f) {
    camera->LookAt({0.0f, height, 0.0f}, {0.0f, 0.0f, 0.0f});
    camera->SetPerspective(90.0f, 4.0f / 3.0f);
    const float half_height = height * std::tan(90.0f * sg::Camera::kDegreesToRadians / 2.0f);
    const float half_width = half_height * 4.0f / 3.0f;
    // Looking down with +z up on the screen, screen right is world -x.
    top_left = {half_width, 0.0f, half_height};
    bottom_right = {-half_width, 0.0f, -half_height};
  }

  // The two corners are the top left and bottom right of the rectangle in UI units, not a position
  // and a size. x and y are the pointer on the screen.
  bool Hit(Graphics::Vec2 a, Graphics::Vec2 b, int32_t x, int32_t y) const {
    return Graphics::HitTestPlaneRect(a, top_left, bottom_right, 0.0f, b, x, y, camera);
  }
};

TEST(LerpColor, ChannelsTruncateAndKeepTheirLowByte) {
  struct Case {
    Color from, to;
    float t;
    Color expected;
  };
  // 255 x 0.5 = 127.5 truncates to 127, and 200 - 100 x 0.25 gives 175. At t = 2 the value 510
  // keeps 510 - 256 = 254, and at t = -1 the value -1 becomes 255.
  const Case cases[] = {
      {{0, 0, 0, 255}, {255, 255, 255, 255}, 0.5f, {127, 127, 127, 255}},
      {{10, 20, 30, 40}, {50, 60, 70, 80}, 0.0f, {10, 20, 30, 40}},
      {{10, 20, 30, 40}, {50, 60, 70, 80}, 1.0f, {50, 60, 70, 80}},
      {{200, 0, 0, 0}, {100, 0, 0, 0}, 0.25f, {175, 0, 0, 0}},
      // Outside 0..1 the value leaves the byte: only its low 8 bits remain.
      {{0, 0, 0, 0}, {255, 0, 0, 0}, 2.0f, {254, 0, 0, 0}},
      {{0, 0, 0, 0}, {1, 0, 0, 0}, -1.0f, {255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Color got = Graphics::LerpColor(c.from, c.to, c.t);
    EXPECT_EQ(got.r, c.expected.r) << c.t;
    EXPECT_EQ(got.g, c.expected.g) << c.t;
    EXPECT_EQ(got.b, c.expected.b) << c.t;
    EXPECT_EQ(got.a, c.expected.a) << c.t;
  }
  // Far outside the range nothing overflows.
  Graphics::LerpColor({0, 0, 0, 0}, {255, 255, 255, 255}, 1e30f);
  // Converting NaN or a float too large for the integer type is undefined in C++. These two calls
  // only have to return, so their results are not compared.
  Graphics::LerpColor({0, 0, 0, 0}, {255, 255, 255, 255}, NAN);
}

TEST(HitTestPlaneRect, MapsThePointerOntoTheRectangleOnThePlane) {
  PlaneView view;
  // The plane fills the view, so screen and UI coordinates agree here. The points lie 5 units
  // inside or 10 units outside an edge, so small rounding errors cannot change the answer.
  EXPECT_TRUE(view.Hit({100, 100}, {300, 200}, 200, 150));
  EXPECT_TRUE(view.Hit({100, 100}, {300, 200}, 105, 105));
  EXPECT_TRUE(view.Hit({100, 100}, {300, 200}, 295, 195));
  EXPECT_FALSE(view.Hit({100, 100}, {300, 200}, 90, 150));
  EXPECT_FALSE(view.Hit({100, 100}, {300, 200}, 310, 150));
  EXPECT_FALSE(view.Hit({100, 100}, {300, 200}, 200, 90));
  EXPECT_FALSE(view.Hit({100, 100}, {300, 200}, 200, 210));
}

TEST(HitTestPlaneRect, FailsWithoutAUsableDepth) {
  PlaneView view;
  EXPECT_FALSE(Graphics::HitTestPlaneRect({0, 0}, view.top_left, view.bottom_right, 0.0f,
                                          {1024, 768}, 512, 384, nullptr));
  // The plane above the camera: every corner lies behind it.
  EXPECT_FALSE(Graphics::HitTestPlaneRect({0, 0}, view.top_left, view.bottom_right, 20.0f,
                                          {1024, 768}, 512, 384, view.camera));
  // The plane closer than the start of the camera's depth range.
  PlaneView close(1.5f);
  // The pointer is at the centre of a rectangle that covers the whole view, so only the depth can
  // make this fail.
  EXPECT_FALSE(close.Hit({0, 0}, {1024, 768}, 512, 384));
  // A camera without a projection has no inverse: no answer, not a division by zero.
  auto flat = std::make_shared<sg::Camera>();
  EXPECT_FALSE(Graphics::HitTestPlaneRect({0, 0}, view.top_left, view.bottom_right, 0.0f,
                                          {1024, 768}, 512, 384, flat));
}

TEST(Draw2DLayer, DrawsOnlyInsideAPassExceptLines) {
  RecordingDraw2D recorder;
  auto texture = MakeFakeTexture("t", 64, 32);
  // A font with a line height and no glyphs is enough, as the recorder notes the text instead of
  // drawing glyphs.
  auto font = Graphics::SpriteFont::ReadBmFont("common lineHeight=10\n", "f");

  // With no pass open, the rectangle, the image and the text are dropped and only the line reaches
  // the backend.
  Graphics::DrawRect2D({}, 1, 2, 3, 4, true);
  Graphics::DrawImage2D({}, texture, 0, 0, 1, 1, 0, 0, 1, 1);
  Graphics::DrawText2D(u"x", font, 0, 0, {});
  Graphics::DrawLine2D({}, 1, 2, 3, 4);
  EXPECT_EQ(recorder.Kinds(), (std::vector<DrawCall::Kind>{DrawCall::kLine}));

  recorder.calls.clear();
  Graphics::Begin2D(1024.0f, 768.0f);
  Graphics::Begin2D(1024.0f, 768.0f);  // a flat pass is open already
  EXPECT_TRUE(Graphics::Is2DPassOpen());
  EXPECT_FALSE(Graphics::Is2DPassOnPlane());
  // Even inside a pass, a null texture, an empty text and a null font are dropped before the
  // backend sees them.
  Graphics::DrawImage2D({}, nullptr, 0, 0, 1, 1, 0, 0, 1, 1);
  Graphics::DrawText2D(u"", font, 0, 0, {});
  Graphics::DrawText2D(u"x", nullptr, 0, 0, {});
  Graphics::End2D();
  // The second end finds no pass open and records nothing, so one begin and one end remain.
  Graphics::End2D();
  EXPECT_FALSE(Graphics::Is2DPassOpen());
  EXPECT_EQ(recorder.Kinds(), (std::vector<DrawCall::Kind>{DrawCall::kBeginFlat, DrawCall::kEnd}));
}

TEST(Draw2DLayer, PassesNeverNest) {
  RecordingDraw2D recorder;
  PlaneView view;
  // Marks the matrices as stale, so that the check below can see them being updated.
  view.camera->changed = true;
  Graphics::Begin2DOnPlane(view.top_left, view.bottom_right, 0.0f, view.camera);
  // The camera's matrices are brought up to date before the pass opens.
  EXPECT_FALSE(view.camera->changed);
  // A plane pass is open already, so this adds no second begin to the recording.
  Graphics::Begin2DOnPlane(view.top_left, view.bottom_right, 0.0f, view.camera);
  EXPECT_TRUE(Graphics::Is2DPassOnPlane());
  // Asking for the other kind of pass closes the open one first, which explains the end before the
  // flat begin. The size of -1 is replaced by 1024 x 768, as checked below.
  Graphics::Begin2D(-1, -1);
  EXPECT_FALSE(Graphics::Is2DPassOnPlane());
  // The plane variant of the end also closes a flat pass.
  Graphics::End2DOnPlane();
  ASSERT_EQ(recorder.Kinds(), (std::vector<DrawCall::Kind>{DrawCall::kBeginOnPlane, DrawCall::kEnd,
                                                           DrawCall::kBeginFlat, DrawCall::kEnd}));
  EXPECT_EQ(recorder.calls[0].camera, view.camera.get());
  EXPECT_EQ(recorder.calls[2].width, 1024.0f);
  EXPECT_EQ(recorder.calls[2].height, 768.0f);
}

TEST(Draw2DLayer, WholeTextureVariantsUseTheTextureSize) {
  RecordingDraw2D recorder;
  auto texture = MakeFakeTexture("t", 64, 32);
  Graphics::Begin2D(1024.0f, 768.0f);
  // Takes no colour or size: the image comes out opaque white at the texture's own 64 x 32.
  Graphics::DrawImage2DAt(texture, 5, 6);
  // Stretches the whole texture to 30 x 40; the source stays at (0, 0) with 64 x 32.
  Graphics::DrawImage2DSized({1, 2, 3, 4}, texture, {10, 20}, {30, 40});
  // The last two pairs are the source position and the source size, passed on unchanged.
  Graphics::DrawImage2DRect({1, 2, 3, 4}, texture, {10, 20}, {30, 40}, {8, 9}, {16, 17});
  Graphics::End2D();
  std::vector<DrawCall> images = recorder.Of(DrawCall::kImage);
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].colour.r, 255);
  EXPECT_EQ(images[0].colour.a, 255);
  EXPECT_EQ((std::vector<float>{images[0].x, images[0].y, images[0].width, images[0].height,
                                images[0].source_width, images[0].source_height}),
            (std::vector<float>{5, 6, 64, 32, 64, 32}));
  EXPECT_EQ(
      (std::vector<float>{images[1].width, images[1].height, images[1].source_x, images[1].source_y,
                          images[1].source_width, images[1].source_height}),
      (std::vector<float>{30, 40, 0, 0, 64, 32}));
  EXPECT_EQ((std::vector<float>{images[2].source_x, images[2].source_y, images[2].source_width,
                                images[2].source_height}),
            (std::vector<float>{8, 9, 16, 17}));
}

TEST(Draw2DLayer, TextTakesTheLineOffsetsAndEmptiesThem) {
  RecordingDraw2D recorder;
  auto font = Graphics::SpriteFont::ReadBmFont("common lineHeight=10\n", "f");
  // Both accessors return references to the shared settings, so assigning through them changes the
  // next text drawn. The two offsets match the two lines of the text below.
  Graphics::TextLineOffsets() = {10, 40};
  Graphics::TextLineAdvance() = 20;
  Graphics::Begin2D(1024.0f, 768.0f);
  // An empty text is not laid out, so the offsets wait for the next text.
  Graphics::DrawText2D(u"", font, 0, 0, {});
  EXPECT_EQ(Graphics::TextLineOffsets().size(), 2u);
  // Drawing a text hands the offsets to the backend and empties the list, so they cannot shift a
  // later text.
  Graphics::DrawText2D(u"a\r\nb", font, 3, 4, {});
  EXPECT_TRUE(Graphics::TextLineOffsets().empty());
  // Narrow text widens each byte with its sign.
  Graphics::DrawText2DNarrow({1, 2}, font, "\xE9z", {});
  Graphics::End2D();

  std::vector<DrawCall> texts = recorder.Of(DrawCall::kText);
  // The empty text left no call, so the recorded ones are the two-line text and the narrow one.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, u"a\r\nb");
  EXPECT_EQ(texts[0].line_offsets, (std::vector<int32_t>{10, 40}));
  EXPECT_EQ(texts[0].line_advance, 20);
  EXPECT_TRUE(texts[1].line_offsets.empty());
  // As a signed char the byte E9 is -23, which widens to FFE9 and not 00E9.
  EXPECT_EQ(texts[1].text, (std::u16string{char16_t{0xFFE9}, u'z'}));
}

TEST(Draw2DLayer, AFreshProcessHasNoPassNoBackendAndTheDefaultLines) {
  RecordingDraw2D recorder;
  // The pass is left open and both line settings are changed, so the reset has something to undo
  // in each.
  Graphics::Begin2D(1024.0f, 768.0f);
  Graphics::TextLineOffsets() = {10, 40};
  Graphics::TextLineAdvance() = 20;

  platform::ResetProcessState();
  EXPECT_FALSE(Graphics::Is2DPassOpen());
  // The recorder is still alive here, so differing addresses show that the reset itself detached
  // it.
  EXPECT_NE(&Graphics::GetDraw2DBackend(), &recorder);
  EXPECT_TRUE(Graphics::TextLineOffsets().empty());
  EXPECT_EQ(Graphics::TextLineAdvance(), Graphics::kDefaultTextLineAdvance);
}

TEST(Draw2DLayer, UiTexturesNeedALoader) {
  RecordingDraw2D recorder;
  recorder.textures["a.png"] = MakeFakeTexture("a", 8, 8);
  // Without a loader the result is null and the backend is not even asked, as the empty load list
  // shows.
  EXPECT_EQ(Graphics::LoadUiTexture(nullptr, "a.png"), nullptr);
  EXPECT_TRUE(recorder.loads.empty());
  // The recorder never touches the loader; any address stands for one.
  int stand_in = 0;
  auto* loader = reinterpret_cast<Content::ContentLoader<Graphics::Texture2D>*>(&stand_in);
  EXPECT_EQ(Graphics::LoadUiTexture(loader, "a.png"), recorder.textures["a.png"]);
  // An unknown name also gives null, but the request does reach the backend and is listed.
  EXPECT_EQ(Graphics::LoadUiTexture(loader, "b.png"), nullptr);
  EXPECT_EQ(recorder.loads, (std::vector<std::string>{"a.png", "b.png"}));
  // A null texture measures zero instead of being dereferenced.
  EXPECT_EQ(Graphics::TextureSize(nullptr).x, 0.0f);
}

}  // namespace
