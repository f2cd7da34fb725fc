// The vertices of the 2D draws as the GL backend sends them, computed on the CPU: scaling to the
// back buffer, the half-pixel shift of images, the text pen with its line offsets, CR and LF,
// glyphs the font lacks, and a text longer than the vertex buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "font_test_support.h"
#include "graphics/draw2d_gl.h"
#include "graphics/sprite_font.h"
#include "scene/camera.h"

namespace {

using Graphics::Scale2D;
using Graphics::Vertex2D;

constexpr Scale2D kAt1024{1.0f, 1.0f};
constexpr Scale2D kAt1280{1280.0f / 1024.0f, 960.0f / 768.0f};

// 'A' 10 x 12 at (4, 8) on the page, offsets (1, 2), advance 12; 'B' empty with advance 7; base
// 13. The page is the fake texture layer's 256 x 128.
constexpr const char* kFontText =
    "info face=\"Test\" size=15\n"
    "common lineHeight=16 base=13 scaleW=256 scaleH=128 pages=1\n"
    "page id=0 file=\"test.png\"\n"
    "chars count=2\n"
    "char id=65 x=4 y=8 width=10 height=12 xoffset=1 yoffset=2 xadvance=12 page=0\n"
    "char id=66 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=7 page=0\n";

class TextVertices : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = Graphics::SpriteFont::FromFile(folder_.Write("test.fnt", kFontText));
    ASSERT_TRUE(font_);
    ASSERT_EQ(font_->PageWidth(), 256);
  }

  // The glyphs of the text and their vertices.
  std::vector<Vertex2D> Build(std::u16string_view text, float x, float y, Scale2D scale,
                              std::vector<int32_t> offsets = {}, int32_t advance = 30,
                              size_t capacity_glyphs = Graphics::kMaxTextGlyphs) {
    std::vector<Vertex2D> out(capacity_glyphs * Graphics::kTextVerticesPerGlyph);
    const int32_t glyphs =
        Graphics::BuildTextVertices(text, *font_, x, y, scale, offsets, advance, out);
    out.resize(static_cast<size_t>(glyphs) * Graphics::kTextVerticesPerGlyph);
    return out;
  }

  font_test::ScopedFakePages pages_;
  font_test::ScratchFolder folder_{"vertices"};
  std::shared_ptr<Graphics::SpriteFont> font_;
};

void ExpectVertex(const Vertex2D& v, float x, float y, const char* what) {
  EXPECT_FLOAT_EQ(v.x, x) << what;
  EXPECT_FLOAT_EQ(v.y, y) << what;
  EXPECT_EQ(v.z, 1.0f) << what;
  EXPECT_EQ(v.w, 1.0f) << what;
}

TEST(ImageVertices, ShiftHalfAUnitThenScaleToTheBackBuffer) {
  struct Case {
    Scale2D scale;
    float left, top, right, bottom;
  };
  // A 64 x 64 texture drawn whole at (100, 100), 64 x 64.
  const Case cases[] = {
      {kAt1024, 99.5f, 99.5f, 163.5f, 163.5f},
      {kAt1280, 99.5f * 1.25f, 99.5f * 1.25f, 163.5f * 1.25f, 163.5f * 1.25f},
  };
  for (const Case& c : cases) {
    auto v = Graphics::ImageVertices(c.scale, 100, 100, 64, 64, 0, 0, 64, 64, 64, 64);
    ExpectVertex(v[0], c.left, c.top, "top left");
    ExpectVertex(v[1], c.right, c.top, "top right");
    ExpectVertex(v[2], c.left, c.bottom, "bottom left");
    ExpectVertex(v[3], c.right, c.bottom, "bottom right");
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 64 * c.scale.x) << "covers 80 pixels at 1280";
    EXPECT_EQ((std::array{v[0].u, v[0].v, v[3].u, v[3].v}), (std::array{0.f, 0.f, 1.f, 1.f}));
  }
  // A source rectangle in texels becomes its fraction of the texture.
  auto part = Graphics::ImageVertices(kAt1024, 0, 0, 10, 10, 16, 32, 32, 16, 64, 128);
  EXPECT_FLOAT_EQ(part[0].u, 0.25f);
  EXPECT_FLOAT_EQ(part[0].v, 0.25f);
  EXPECT_FLOAT_EQ(part[3].u, 0.75f);
  EXPECT_FLOAT_EQ(part[3].v, 0.375f);
  // A texture without size gives finite coordinates, never a division by zero.
  auto empty = Graphics::ImageVertices(kAt1024, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(std::isfinite(empty[3].u) && std::isfinite(empty[3].v));
}

TEST(RectAndLineVertices, ScaleWithoutTheHalfUnitShift) {
  for (Scale2D scale : {kAt1024, kAt1280}) {
    auto rect = Graphics::RectVertices(scale, 10, 20, 30, 40);
    ExpectVertex(rect[0], 10 * scale.x, 20 * scale.y, "top left");
    ExpectVertex(rect[1], 40 * scale.x, 20 * scale.y, "top right");
    ExpectVertex(rect[2], 10 * scale.x, 60 * scale.y, "bottom left");
    ExpectVertex(rect[3], 40 * scale.x, 60 * scale.y, "bottom right");
    auto line = Graphics::LineVertices(scale, 1, 2, 1023, 767);
    ExpectVertex(line[0], 1 * scale.x, 2 * scale.y, "start");
    ExpectVertex(line[1], 1023 * scale.x, 767 * scale.y, "end");
  }
}

TEST_F(TextVertices, AGlyphsQuadSitsAtThePenWithItsOffsets) {
  for (Scale2D scale : {kAt1024, kAt1280}) {
    auto v = Build(u"AA", 100.4f, 50.0f, scale);
    ASSERT_EQ(v.size(), 12u);
    // The pen starts at whole pixels.
    const float pen_x = std::trunc(100.4f * scale.x), pen_y = std::trunc(50.0f * scale.y);
    const float left = 1 * scale.x + pen_x - 0.5f, top = 2 * scale.y + pen_y - 0.5f;
    const float right = left + 10 * scale.x, bottom = top + 12 * scale.y;
    ExpectVertex(v[0], left, top, "first: top left");
    ExpectVertex(v[1], left, bottom, "first: bottom left");
    ExpectVertex(v[2], right, top, "first: top right");
    ExpectVertex(v[5], right, bottom, "first: bottom right");
    EXPECT_FLOAT_EQ(v[0].u, 4.0f / 256);
    EXPECT_FLOAT_EQ(v[0].v, 8.0f / 128);
    EXPECT_FLOAT_EQ(v[5].u, 14.0f / 256);
    EXPECT_FLOAT_EQ(v[5].v, 20.0f / 128);
    // The pen moves by advance - x offset, truncated.
    const float next_pen = std::trunc(11 * scale.x + pen_x);
    EXPECT_FLOAT_EQ(v[6].x, 1 * scale.x + next_pen - 0.5f);
  }
}

TEST_F(TextVertices, MissingAndEmptyGlyphsMoveThePenByTheBaseAndDrawNothing) {
  for (Scale2D scale : {kAt1024, kAt1280}) {
    // 'B' has an empty glyph, 'z' none at all.
    for (std::u16string text : {u"BA", u"zA"}) {
      auto v = Build(text, 0, 0, scale);
      ASSERT_EQ(v.size(), 6u);
      EXPECT_FLOAT_EQ(v[0].x, 1 * scale.x + std::trunc(13 * scale.x) - 0.5f);
    }
  }
}

TEST_F(TextVertices, LinesTakeTheirOffsetsAndCRLFStartsOneLine) {
  // With offsets (10, 40) and a line advance of 20, the second line starts 40 units right of x
  // and 20 below the first.
  for (Scale2D scale : {kAt1024, kAt1280}) {
    auto v = Build(u"A\r\nA", 100, 50, scale, {10, 40}, 20);
    ASSERT_EQ(v.size(), 12u) << "CR LF is one line break";
    const float first_pen_x = std::trunc(10 * scale.x + std::trunc(100 * scale.x));
    const float first_pen_y = std::trunc(50 * scale.y);
    EXPECT_FLOAT_EQ(v[0].x, 1 * scale.x + first_pen_x - 0.5f);
    EXPECT_FLOAT_EQ(v[6].x, 1 * scale.x + std::trunc(140 * scale.x) - 0.5f);
    EXPECT_FLOAT_EQ(v[6].y, 2 * scale.y + std::trunc(20 * scale.y + first_pen_y) - 0.5f);
  }
  // A line beyond the offsets starts at x; LF alone breaks no line.
  auto v = Build(u"A\rA\rA\nA", 100, 0, kAt1024, {10, 40}, 20);
  ASSERT_EQ(v.size(), 24u);
  EXPECT_FLOAT_EQ(v[12].x, 1 + 100 - 0.5f);
  EXPECT_FLOAT_EQ(v[12].y, 2 + 40 - 0.5f);
  EXPECT_FLOAT_EQ(v[18].y, v[12].y) << "LF is skipped";
  EXPECT_FLOAT_EQ(v[18].x, 1 + 100 + 11 - 0.5f);
}

TEST_F(TextVertices, ALongTextIsCutAtTheBuffersGlyphs) {
  // 1024 glyphs fill the buffer exactly; the 1025th and later are not written. The buffer is
  // sized exactly, so a write past it trips the sanitizers.
  for (size_t length : {size_t{1024}, size_t{1025}, size_t{5000}}) {
    std::u16string text(length, u'A');
    auto buffer = std::make_unique<Vertex2D[]>(Graphics::kMaxTextGlyphs * 6);
    std::span<Vertex2D> out(buffer.get(), Graphics::kMaxTextGlyphs * 6);
    EXPECT_EQ(Graphics::BuildTextVertices(text, *font_, 0, 0, kAt1024, {}, 30, out),
              Graphics::kMaxTextGlyphs)
        << length;
  }
  // Glyphs that draw nothing do not take room.
  std::u16string spaced = std::u16string(2000, u'B') + u"A";
  EXPECT_EQ(Build(spaced, 0, 0, kAt1024, {}, 30, 1).size(), 6u);
  EXPECT_TRUE(Build(u"AA", 0, 0, kAt1024, {}, 30, 0).empty());
  EXPECT_EQ(Graphics::kTextVertexBufferBytes, 147456u);
}

// A plane exactly at the camera's height: every corner on the camera plane has no depth, and the
// hit test answers false rather than computing with NaN.
TEST(HitTestPlaneRectOnTheCameraPlane, AnswersFalse) {
  auto camera = std::make_shared<sg::Camera>();
  camera->LookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  camera->SetPerspective(90.0f, 4.0f / 3.0f);
  for (int32_t x : {0, 512, 1023}) {
    EXPECT_FALSE(Graphics::HitTestPlaneRect({0, 0}, {13.3f, 0, 10}, {-13.3f, 0, -10}, 10.0f,
                                            {1024, 768}, x, 384, camera));
  }
}

}  // namespace
