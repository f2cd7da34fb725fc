/*
 * Tests of the font baker, from the character lists it is given to the page and description it
 * produces. Most cases build BakeOptions with Options, bake them with BakeOrFail, and check the
 * result by reading it back through SpriteFont and the PNG decoder, so the output is judged by
 * what its readers see. The cases also cover refused input and repeatable output. They bake from
 * fonts installed on the system.
 */
#include "font_baker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "graphics/sprite_font.h"
#include "platform/image.h"

namespace {

using fontbake::BakedFont;
using fontbake::BakedGlyph;
using fontbake::BakeOptions;
using Graphics::SpriteFont;

// The cases that bake from these paths fail, rather than skip, when a font is not installed. The
// third is a collection, so its cases name a family; the DejaVu files hold one face and are used
// with an empty family name.
constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDejaVuBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr char kNotoCjk[] = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The order of the faces matters: later ones fill in what earlier ones lack. The characters go
// into a set, so repeats count once.
BakeOptions Options(std::vector<fontbake::FaceSpec> faces, std::u32string characters, int size = 15,
                    int outline = 0) {
  BakeOptions options;
  options.faces = std::move(faces);
  options.characters.insert(characters.begin(), characters.end());
  options.pixel_size = size;
  options.outline = outline;
  options.page_file = "test_0.png";
  return options;
}

// A failed bake is reported but does not stop the test, since ASSERT cannot be used in a function
// that returns a value; the caller then goes on with whatever font holds.
BakedFont BakeOrFail(const BakeOptions& options) {
  BakedFont font;
  std::string error;
  EXPECT_TRUE(fontbake::Bake(options, font, error)) << error;
  return font;
}

platform::Image DecodePage(const BakedFont& font) {
  std::vector<uint8_t> png = fontbake::EncodePagePng(font);
  platform::ImageResult decoded = platform::DecodePng(png);
  EXPECT_TRUE(decoded.ok()) << decoded.error;
  return decoded.image;
}

// Grey and alpha of a page texel as the game's PNG decoder gives them (BGRA).
std::pair<int, int> Texel(const platform::Image& page, int x, int y) {
  // Byte 1 is green, which stands for grey because the page has no other colours; byte 3 is alpha.
  // The coordinates are not checked here, so callers stay within the page.
  const platform::ImageLevel& level = page.Level(0, 0);
  const uint8_t* texel = &level.bytes[static_cast<size_t>(y) * level.pitch + x * 4];
  return {texel[1], texel[3]};
}

// Null when the code was not baked. The pointer goes into font.glyphs, so the font must outlive
// it.
const BakedGlyph* Find(const BakedFont& font, char16_t code) {
  for (const BakedGlyph& glyph : font.glyphs) {
    if (glyph.code == code) return &glyph;
  }
  return nullptr;
}

TEST(FontBaker, DescriptionParsesBackWithTheBakedMetrics) {
  const BakedFont baked =
      BakeOrFail(Options({{kDejaVu, ""}}, U"AVgj .,!\u00E9\u0416\u00A0\u4E00\u0001"));
  // No DejaVu glyph for U+4E00; controls are never asked of the faces.
  EXPECT_EQ(baked.missing, std::vector<char32_t>{0x4E00});
  // Of the 13 characters asked for, U+4E00 is missing and the control U+0001 is dropped, which
  // leaves 11. The space and the no-break space count as glyphs although they draw nothing.
  ASSERT_EQ(baked.glyphs.size(), 11u);

  std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(baked.description, "test.fnt");
  EXPECT_EQ(font->PageFile(), "test_0.png");
  EXPECT_EQ(font->LineHeight(), baked.line_height);
  EXPECT_EQ(font->Base(), baked.base);
  EXPECT_GE(baked.line_height, 15);
  ASSERT_EQ(font->Glyphs().size(), baked.glyphs.size());
  for (const BakedGlyph& expected : baked.glyphs) {
    SCOPED_TRACE(static_cast<int>(expected.code));
    const Graphics::Glyph* glyph = font->FindGlyph(expected.code);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->x, expected.x);
    EXPECT_EQ(glyph->y, expected.y);
    EXPECT_EQ(glyph->width, expected.width);
    EXPECT_EQ(glyph->height, expected.height);
    EXPECT_EQ(glyph->x_offset, expected.x_offset);
    EXPECT_EQ(glyph->y_offset, expected.y_offset);
    // The game's pen moves as the face intends, blanks included (never by the base).
    EXPECT_EQ(font->Advance(expected.code), expected.advance);
    EXPECT_GT(expected.advance, 0);
  }
  EXPECT_TRUE(Find(baked, u' ')->blank);
  EXPECT_TRUE(Find(baked, u'\u00A0')->blank);
  EXPECT_LT(font->Advance(u' '), font->Base());
  // The width is the plain sum of the advances: the kerning of "AV", checked below, is kept in the
  // font but not applied by MeasureWidth.
  EXPECT_EQ(font->MeasureWidth(u"AV g"), Find(baked, u'A')->advance + Find(baked, u'V')->advance +
                                             Find(baked, u' ')->advance +
                                             Find(baked, u'g')->advance);
  // Descenders reach below the base line, capitals sit on it.
  const BakedGlyph& g = *Find(baked, u'g');
  const BakedGlyph& a = *Find(baked, u'A');
  // Offsets count downwards from the top of the line, so offset plus height is the glyph's lower
  // edge, and a larger value lies lower.
  EXPECT_GT(g.y_offset + g.height, baked.base);
  EXPECT_EQ(a.y_offset + a.height, baked.base);
  // DejaVu kerns "AV"; the pair is kept.
  ASSERT_EQ(font->Kernings().count({u'A', u'V'}), 1u);
  EXPECT_LT(font->Kernings().at({u'A', u'V'}), 0);
}

TEST(FontBaker, PageHoldsTheGlyphsApartOnTransparentTexels) {
  const BakedFont baked = BakeOrFail(Options({{kDejaVu, ""}}, U"ABCDEFGHIJKLMNOPQRSTUVWXYZ@# "));
  const platform::Image page = DecodePage(baked);
  ASSERT_EQ(page.info.width, baked.page_width);
  ASSERT_EQ(page.info.height, baked.page_height);

  std::vector<const BakedGlyph*> drawn;
  for (const BakedGlyph& glyph : baked.glyphs) {
    // These stop the test on failure, because the texel reads below rely on the glyph lying inside
    // the page.
    ASSERT_LE(glyph.x + glyph.width, static_cast<int>(baked.page_width));
    ASSERT_LE(glyph.y + glyph.height, static_cast<int>(baked.page_height));
    if (glyph.blank) {
      // The spot and a ring of texels around it are clear, so filtering reads nothing.
      for (int y = glyph.y - 1; y <= glyph.y + 1; ++y) {
        for (int x = glyph.x - 1; x <= glyph.x + 1; ++x) EXPECT_EQ(Texel(page, x, y).second, 0);
      }
      continue;
    }
    drawn.push_back(&glyph);
    int covered = 0;
    for (int y = 0; y < glyph.height; ++y) {
      for (int x = 0; x < glyph.width; ++x) {
        auto [grey, alpha] = Texel(page, glyph.x + x, glyph.y + y);
        // Holds for the clear texels inside the box too: without an outline the colour is white
        // throughout and only alpha carries the shape.
        EXPECT_EQ(grey, 255);  // white, for the tint to colour
        covered += alpha > 0;
      }
    }
    EXPECT_GT(covered, 0) << static_cast<int>(glyph.code);
  }
  // At least one clear texel between any two images.
  for (size_t i = 0; i < drawn.size(); ++i) {
    for (size_t j = i + 1; j < drawn.size(); ++j) {
      const BakedGlyph& p = *drawn[i];
      const BakedGlyph& q = *drawn[j];
      // Being apart along one axis is enough. An image at x 1 and 10 wide covers columns 1 to 10,
      // so its neighbour may start at 12 at the earliest, leaving column 11 clear.
      const bool apart = p.x + p.width + 1 <= q.x || q.x + q.width + 1 <= p.x ||
                         p.y + p.height + 1 <= q.y || q.y + q.height + 1 <= p.y;
      EXPECT_TRUE(apart) << static_cast<int>(p.code) << " and " << static_cast<int>(q.code);
    }
  }
}

TEST(FontBaker, OutlineDrawsADarkRingAroundWhiteGlyphs) {
  // The same letter without an outline is the yardstick. A ring of 2 adds 2 texels on each side:
  // the box and the line height grow by 4, the image starts 2 further left, and the base line
  // moves down by 2.
  const BakedFont plain = BakeOrFail(Options({{kDejaVuBold, ""}}, U"O", 40));
  const BakedFont outlined = BakeOrFail(Options({{kDejaVuBold, ""}}, U"O", 40, 2));
  const BakedGlyph& p = plain.glyphs.front();
  const BakedGlyph& o = outlined.glyphs.front();
  EXPECT_EQ(o.width, p.width + 4);
  EXPECT_EQ(o.height, p.height + 4);
  EXPECT_EQ(o.x_offset, p.x_offset - 2);
  EXPECT_EQ(outlined.base, plain.base + 2);
  EXPECT_EQ(outlined.line_height, plain.line_height + 4);

  const platform::Image page = DecodePage(outlined);
  int dark = 0, white = 0;
  for (int y = 0; y < o.height; ++y) {
    for (int x = 0; x < o.width; ++x) {
      auto [grey, alpha] = Texel(page, o.x + x, o.y + y);
      // Only nearly opaque texels count, which leaves out the soft outer edge; the greys from 40
      // to 215, where ring and letter blend, count as neither.
      if (alpha > 200 && grey < 40) ++dark;
      if (alpha > 200 && grey > 215) ++white;
    }
  }
  EXPECT_GT(dark, 100);
  EXPECT_GT(white, 100);
  // Clear texels are black, so filtering at the edges darkens toward the ring, not away.
  EXPECT_EQ(Texel(page, 0, 0), std::make_pair(0, 0));
}

TEST(FontBaker, CollectionFacesByFamilyAndFallbackFaces) {
  // The Korean face of the collection has hangul; DejaVu fills in what it lacks, on the same
  // base line.
  const BakedFont korean =
      BakeOrFail(Options({{kNotoCjk, "Noto Sans CJK KR"}, {kDejaVu, ""}}, U"한A\u0416"));
  EXPECT_TRUE(korean.missing.empty());
  EXPECT_EQ(korean.glyphs.size(), 3u);
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(korean.description, "k.fnt");
  // The baked face name is written without spaces; finding KR in it shows that the family picked
  // the face, not the position in the collection.
  EXPECT_NE(font->Info().face.find("NotoSansCJKKR"), std::string::npos);
  EXPECT_NE(font->FindGlyph(u'한'), nullptr);

  const BakedFont latin_first =
      BakeOrFail(Options({{kDejaVu, ""}, {kNotoCjk, "Noto Sans CJK JP"}}, U"A日"));
  EXPECT_TRUE(latin_first.missing.empty());
  const BakedGlyph& ideograph = *Find(latin_first, u'日');
  // With DejaVu first, the base line is its own, and the ideograph from the second face may reach
  // at most 3 texels below it.
  EXPECT_LE(ideograph.y_offset + ideograph.height, latin_first.base + 3);

  BakedFont out;
  std::string error;
  // An unknown family is an error and not a reason to take another face of the collection; the
  // message must name the family.
  EXPECT_FALSE(fontbake::Bake(Options({{kNotoCjk, "Noto Sans CJK XX"}}, U"A"), out, error));
  EXPECT_NE(error.find("Noto Sans CJK XX"), std::string::npos);
}

// Compares the encoded PNG as well as the description, with an outline and letters beyond ASCII,
// so that an order or value that varied between runs would show in either.
TEST(FontBaker, SameInputSameBytes) {
  const BakeOptions options =
      Options({{kDejaVu, ""}}, U"The quick brown fox 0123456789 ÄÖÜß", 20, 1);
  const BakedFont first = BakeOrFail(options);
  const BakedFont second = BakeOrFail(options);
  EXPECT_EQ(first.description, second.description);
  EXPECT_EQ(fontbake::EncodePagePng(first), fontbake::EncodePagePng(second));
}

TEST(FontBaker, RefusesWhatItCannotBake) {
  struct Case {
    const char* what;
    BakeOptions options;
  };
  // The range is hexadecimal and inclusive, so it adds 94 characters; at size 60 they cannot fit
  // with max_page at 128.
  BakeOptions too_small = Options({{kDejaVu, ""}}, U"", 60);
  fontbake::AddCharacterRange("21-7E", too_small.characters);
  too_small.max_page = 128;
  const Case cases[] = {
      {"no face", Options({}, U"A")},
      {"not a font", Options({{"/etc/passwd", ""}}, U"A")},
      {"missing file", Options({{"/nonexistent/font.ttf", ""}}, U"A")},
      {"size 0", Options({{kDejaVu, ""}}, U"A", 0)},
      {"page too small", too_small},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BakedFont out;
    std::string error;
    // A refusal must also say why, whichever stage it comes from: the options, opening the face,
    // or packing the page.
    EXPECT_FALSE(fontbake::Bake(c.options, out, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(FontBaker, CharacterLists) {
  std::set<char32_t> set;
  // The four escaped bytes are one character, U+1F600, beyond the 16-bit range. The line break is
  // kept as a character like the others.
  EXPECT_TRUE(fontbake::AddUtf8Characters("Aé日\xF0\x9F\x98\x80\n", set));
  EXPECT_EQ(set, (std::set<char32_t>{U'\n', U'A', U'é', U'日', 0x1F600}));
  // In order: an overlong form, a surrogate, a sequence cut short, a value above U+10FFFF, a lone
  // continuation byte, and a bad byte after good ones. The last shows that nothing is added unless
  // the whole text is valid.
  for (const char* bad :
       {"\xC0\x80", "\xED\xA0\x80", "\xE6\x97", "\xF4\x90\x80\x80", "\x80", "ok\xFF"}) {
    std::set<char32_t> untouched;
    EXPECT_FALSE(fontbake::AddUtf8Characters(bad, untouched)) << bad;
    EXPECT_TRUE(untouched.empty());
  }

  std::set<char32_t> ranges;
  EXPECT_TRUE(fontbake::AddCharacterRange("20-22", ranges));
  EXPECT_TRUE(fontbake::AddCharacterRange("0x3042", ranges));
  EXPECT_EQ(ranges, (std::set<char32_t>{0x20, 0x21, 0x22, 0x3042}));
  // In order: empty, reversed, not hexadecimal, one past U+10FFFF, no end, and no start.
  for (const char* bad : {"", "7E-20", "zz", "110000", "20-", "-20"}) {
    EXPECT_FALSE(fontbake::AddCharacterRange(bad, ranges)) << bad;
  }
}

}  // namespace
