// The menu-texture drawing: block compression that keeps shapes and their alpha, and text that
// is refused rather than drawn with holes when the faces lack a character.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/image.h"
#include "uiart.h"

namespace {

constexpr const char* kLatinFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kCjkFace = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";

TEST(UiArtDxt5, KeepsColourAndAlphaWithinBlockError) {
  uiart::Canvas canvas(16, 8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      // Left half opaque white, right half transparent, with a ramp of alpha in the middle.
      const float alpha = x < 6 ? 1.0f : x >= 10 ? 0.0f : 1.0f - static_cast<float>(x - 5) / 5.0f;
      canvas.Blend(x, y, {1, 1, 1, alpha}, 1.0f);
    }
  }
  const std::vector<uint8_t> dds = uiart::EncodeDxt5Dds(canvas);
  const platform::ImageResult decoded = platform::DecodeDds(dds);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.image.info.format, platform::StoredFormat::Dxt5);
  const platform::Image bgra = platform::DecompressToBgra(decoded.image);
  const platform::ImageLevel& level = bgra.Level(0, 0);
  ASSERT_EQ(level.width, 16u);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const uint8_t* p = &level.bytes[y * level.pitch + x * 4];
      const int expected = static_cast<int>(std::lround(canvas.At(x, y).a * 255.0f));
      EXPECT_NEAR(p[3], expected, 20);
      if (expected > 0) {
        EXPECT_GT(p[2], 240) << "white where it shows";
      }
    }
  }
}

TEST(UiArtText, DrawsEveryScriptItsFacesHoldAndRefusesTheRest) {
  uiart::Canvas canvas(256, 64);
  std::string error;
  EXPECT_TRUE(uiart::DrawCentredText(canvas, "\u0420\u0443\u0441\u0441\u043a\u0438\u0439",
                                     {{kLatinFace, ""}}, 26, 2, {1, 1, 1, 1}, error))
      << error;
  EXPECT_TRUE(uiart::DrawCentredText(canvas, "\u7b80\u4f53\u4e2d\u6587",
                                     {{kCjkFace, "Noto Sans CJK SC"}, {kLatinFace, ""}}, 26, 2,
                                     {1, 1, 1, 1}, error))
      << error;
  // Ideographs from a Latin face alone would leave holes: refused with a reason.
  error.clear();
  EXPECT_FALSE(uiart::DrawCentredText(canvas, "\u65e5\u672c\u8a9e", {{kLatinFace, ""}}, 26, 2,
                                      {1, 1, 1, 1}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(
      uiart::DrawCentredText(canvas, "\xff\xfe", {{kLatinFace, ""}}, 26, 2, {1, 1, 1, 1}, error))
      << "malformed text";
}

TEST(UiArtText, NamesShareOneBaseline) {
  // A name with an accent above and one with a descender: their capitals start on one line.
  auto first_ink_row = [](const char* text) {
    uiart::Canvas canvas(256, 64);
    std::string error;
    EXPECT_TRUE(
        uiart::DrawCentredText(canvas, text, {{kLatinFace, ""}}, 26, 0, {1, 1, 1, 1}, error))
        << error;
    // The first column with ink is the capital's stem; find where it ends at the bottom.
    for (uint32_t x = 0; x < canvas.Width(); ++x) {
      for (uint32_t y = canvas.Height(); y-- > 0;) {
        if (canvas.At(x, y).a > 0.5f) return static_cast<int>(y);
      }
    }
    return -1;
  };
  EXPECT_NEAR(first_ink_row("English"), first_ink_row("Deutsch"), 1);
  EXPECT_NEAR(first_ink_row("Espa\u00f1ol"), first_ink_row("Deutsch"), 1);
}

}  // namespace
