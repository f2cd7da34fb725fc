/*
 * Checks how font files become SpriteFont objects, how text is measured with them, and how a font
 * loads and unloads together with its page texture. The BMFont reader and the ".cf" reader both
 * fill the same glyph map and metrics, so the first tests feed them text directly and compare
 * exact values, with no texture involved. The later tests write files to a scratch folder and go
 * through FromFile, which parses the file and then requests the page by name. There a
 * ScopedFakePages must exist before the first load; Fake() sets the page size or a failure
 * beforehand and records the requests.
 */
#include "graphics/sprite_font.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "core/content_loader.h"
#include "core/files.h"
#include "font_test_support.h"
#include "support/recorders.h"

namespace {

using font_test::Fake;
using font_test::ScopedFakePages;
using font_test::ScratchFolder;
using Graphics::Glyph;
using Graphics::SpriteFont;

// Opened in binary so that line endings reach the reader as stored. The check is an EXPECT because
// ASSERT needs a function returning void; after a failure the caller goes on with an empty string.
std::string ReadFixture(const std::string& name) {
  const std::string path = std::string(ZANTHELO_FIXTURES_DIR) + "/fnt/" + name;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << path << " cannot be read";
  return text.str();
}

// A glyph line after a page line with uv offsets, a quoted file name and a key nobody knows.
constexpr char kSmallFont[] =
    "info face=\"Small\" size=-12 bold=1 italic=0 charset=\"\" unicode=1 smooth=1 aa=1 "
    "spacing=3,4\n"
    "common lineHeight=14 base=11 scaleW=64 scaleH=64 pages=1\n"
    "page id=0 file=\"small.png\" uvoffsx=3 uvoffsy=4\n"
    "chars count=1\n"
    "char id=65 x=10 y=20 width=8 height=12 xoffset=-1 yoffset=2 xadvance=9 page=0 glow=7\n";

// --- Reading BMFont text ----------------------------------------------------------------------

TEST(SpriteFontReader, FixturesFromTheGeneratorParse) {
  // The expected values are written out per fixture, so a changed fixture file needs its row
  // changed too.
  struct Case {
    const char* file;
    size_t glyphs, kernings;
    uint16_t line_height, base;
    const char* page;
  };
  // arial16 says "chars count=187" but holds 188 distinct ids: the lines count, not the header.
  for (const Case& c : {Case{"arial16.fnt", 188, 0, 19, 26, "arial16.png"},
                        Case{"arial32bmglyph.fnt", 190, 67, 35, 29, "Arial32BMGlyph.png"}}) {
    SCOPED_TRACE(c.file);
    std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(ReadFixture(c.file), c.file);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->Glyphs().size(), c.glyphs);
    EXPECT_EQ(font->Kernings().size(), c.kernings);
    EXPECT_EQ(font->LineHeight(), c.line_height);
    EXPECT_EQ(font->Base(), c.base);
    EXPECT_EQ(font->Pages(), 1);
    // The page name loses its quotes, unlike the face name below, because it is used to request a
    // texture.
    EXPECT_EQ(font->PageFile(), c.page);
  }

  std::shared_ptr<SpriteFont> arial16 = SpriteFont::ReadBmFont(ReadFixture("arial16.fnt"), "a");
  EXPECT_EQ(arial16->Info().face, "\"ArialMT\"");  // quotes stay on the face
  EXPECT_EQ(arial16->Info().size, 16);
  EXPECT_TRUE(arial16->Info().aa);
  EXPECT_TRUE(arial16->Info().smooth);
  EXPECT_FALSE(arial16->Info().bold);
  EXPECT_EQ(arial16->Info().spacing, (std::array<uint32_t, 2>{1, 1}));
  ASSERT_NE(arial16->FindGlyph(u'@'), nullptr);
  // Glyph values run x, y, width, height, x offset, y offset, advance, page.
  EXPECT_EQ(*arial16->FindGlyph(u'@'), (Glyph{0, 0, 18, 17, 0, 3, 16, 0}));
  EXPECT_EQ(arial16->FindGlyph(u'|')->x_offset, 1);
  EXPECT_EQ(arial16->FindGlyph(u' ')->width, 0);

  std::shared_ptr<SpriteFont> arial32 =
      SpriteFont::ReadBmFont(ReadFixture("arial32bmglyph.fnt"), "b");
  // Kernings are keyed by the ordered pair, left character first.
  EXPECT_EQ(arial32->Kernings().at({u'T', u'a'}), -3);
  EXPECT_EQ(arial32->Kernings().at({u'V', u'u'}), -1);
  EXPECT_EQ(*arial32->FindGlyph(u'!'), (Glyph{196, 185, 6, 26, 3, 3, 9, 0}));
}

TEST(SpriteFontReader, UvOffsetsQuotedPageAndUnknownKeys) {
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(kSmallFont, "small.fnt");
  ASSERT_TRUE(font);
  ASSERT_EQ(font->Glyphs().size(), 1u);
  // The page line's offsets are already added to the stored position: x is 10 + 3 and y is 20 + 4.
  // Size and advance stay as written, and the unknown "glow" key is skipped.
  EXPECT_EQ(*font->FindGlyph(u'A'), (Glyph{13, 24, 8, 12, -1, 2, 9, 0}));
  EXPECT_EQ(font->PageFile(), "small.png");
  EXPECT_EQ(font->UvOffsetX(), 3);
  EXPECT_EQ(font->UvOffsetY(), 4);
  EXPECT_EQ(font->Info().size, -12);
  EXPECT_EQ(font->Info().spacing, (std::array<uint32_t, 2>{3, 4}));
  EXPECT_EQ(SpriteFont::MeasureWidth(font, u"AA"), 20);  // 2 x (9 - (-1))
}

TEST(SpriteFontReader, UvOffsetsApplyOnlyToLaterGlyphs) {
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(
      "char id=1 x=1 y=1\npage uvoffsx=10 uvoffsy=-1\nchar id=2 x=1 y=1\n", "f");
  // Offsets are added while a char line is read, so this glyph, read before the page line, keeps
  // its x of 1. The next one gets 1 + 10 = 11 and 1 - 1 = 0.
  EXPECT_EQ(font->FindGlyph(1)->x, 1);
  EXPECT_EQ(font->FindGlyph(2)->x, 11);
  EXPECT_EQ(font->FindGlyph(2)->y, 0);
}

TEST(SpriteFontReader, RepeatedCharsKeepTheFirstAndRepeatedKerningsTheLast) {
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(
      "char id=66 x=1 width=5 xadvance=6\n"
      "char id=66 x=2 width=7 xadvance=8\n"
      "char x=3 width=9\n"  // no id: the last id read (66) again, so it is dropped too
      "kerning first=65 second=86 amount=-2\n"
      "kerning first=65 second=86 amount=-4\n"
      "kerning first=86 second=65 amount=1\n",
      "f");
  // Three char lines leave one glyph, because a code that is already defined is not overwritten.
  ASSERT_EQ(font->Glyphs().size(), 1u);
  EXPECT_EQ(font->FindGlyph(u'B')->x, 1);
  EXPECT_EQ(font->FindGlyph(u'B')->x_advance, 6);
  // The pair (A, V) is written twice but stored once, with the later amount. (V, A) is a separate
  // entry.
  EXPECT_EQ(font->Kernings().size(), 2u);
  EXPECT_EQ(font->Kernings().at({u'A', u'V'}), -4);
  EXPECT_EQ(font->Kernings().at({u'V', u'A'}), 1);

  // Before any id was read a "char" line defines code 0.
  std::shared_ptr<SpriteFont> first = SpriteFont::ReadBmFont("char x=4 width=2\n", "f");
  ASSERT_NE(first->FindGlyph(0), nullptr);
  EXPECT_EQ(first->FindGlyph(0)->x, 4);
}

TEST(SpriteFontReader, OddLinesAndValues) {
  // CR LF endings, tabs, blank lines, unknown tags, words without '=', values that are not
  // numbers, a last line without a newline, and numbers wider than their fields.
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(
      "\r\n"
      "   \t \r\n"
      "common\tlineHeight=20\tbase=16 pages=x\r\n"
      "weird tag=1\r\n"
      "page file=plain.png orphan\r\n"
      "char id=65601 width=3 xadvance=oops xoffset=-2\r\n"  // 65601 keeps its low 16 bits: 65
      "kerning first=1 second=2 amount=200\r\n"
      "char id=66 width=4 xadvance=5",
      "f");
  EXPECT_EQ(font->LineHeight(), 20);
  EXPECT_EQ(font->Base(), 16);
  // A value that is not a number reads as 0 and does not fail the font.
  EXPECT_EQ(font->Pages(), 0);
  EXPECT_EQ(font->PageFile(), "plain.png");
  // The second glyph proves that the last line counts even without a newline.
  ASSERT_EQ(font->Glyphs().size(), 2u);
  // Code 65601 is 65536 + 65, hence 'A'. The unreadable advance becomes 0 and keys that are absent
  // stay 0.
  EXPECT_EQ(*font->FindGlyph(u'A'), (Glyph{0, 0, 3, 0, -2, 0, 0, 0}));
  EXPECT_EQ(font->FindGlyph(u'B')->x_advance, 5);
  // 200 does not fit in a signed byte and wraps to 200 - 256 = -56.
  EXPECT_EQ(font->Kernings().at({1, 2}), -56);  // stored as a signed byte

  // The same text with LF endings reads the same.
  std::shared_ptr<SpriteFont> lf =
      SpriteFont::ReadBmFont("common lineHeight=20 base=16\nchar id=66 width=4 xadvance=5\n", "f");
  EXPECT_EQ(*lf->FindGlyph(u'B'), *font->FindGlyph(u'B'));
}

TEST(SpriteFontReader, PageFileQuotes) {
  struct Case {
    const char* value;
    const char* file;
  };
  // In the last case the quotes stand at positions 1 and 7. Reading starts after the first, at 2,
  // but takes 6 characters, so the closing quote comes along. A value that starts with its quote
  // has the first at 0, and the count then ends just before the last one.
  for (const Case& c : {Case{"\"page.png\"", "page.png"}, Case{"page.png", "page.png"},
                        Case{"\"page.png", "page.png"}, Case{"\"\"", ""},
                        // Only the first quote's position is skipped: the count is taken from
                        // the last quote, so a value not starting with a quote keeps one.
                        Case{"x\"a.png\"", "a.png\""}}) {
    SCOPED_TRACE(c.value);
    std::string text = std::string("page id=0 file=") + c.value + "\n";
    EXPECT_EQ(SpriteFont::ReadBmFont(text, "f")->PageFile(), c.file);
  }
}

// --- Reading ".cf" ----------------------------------------------------------------------------

std::string CompactFont(int from, int to, const std::vector<std::string>& glyph_lines,
                        const std::string& image_line = "image = ", int height = 16) {
  // The six header lines come in a fixed order, from the title to uv_ofs, and glyph lines follow.
  // The default image line names no file, which makes the reader fall back to the font's own name.
  std::string text = "compact font\n";
  text += "chars_height = " + std::to_string(height) + "\n";
  text += "chars_from = " + std::to_string(from) + "\n";
  text += "chars_to = " + std::to_string(to) + "\n";
  text += image_line + "\n";
  // These offsets are added to the x and y of the glyphs, so expected positions are 1 and 2 higher
  // than the glyph lines say.
  text += "uv_ofs = 1,2\n";
  for (const std::string& line : glyph_lines) text += line + "\n";
  return text;
}

TEST(CompactFontReader, CodeRangeBecomesGlyphs) {
  std::string error;
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadCompactFont(
      CompactFont(32, 34, {"x=0\t y=0\t w=6", "x=7\t y=0\t w=3", "x=11\t y=5\t w=9"}),
      "fonts/digits.cf", &error);
  ASSERT_TRUE(font) << error;
  ASSERT_EQ(font->Glyphs().size(), 3u);
  // Glyph lines are matched to codes by order, the first to chars_from. Height comes from the
  // header and the advance equals the width: x=0, y=0, w=6 becomes 1, 2, 6, 16 with advance 6.
  EXPECT_EQ(*font->FindGlyph(32), (Glyph{1, 2, 6, 16, 0, 0, 6, 0}));
  EXPECT_EQ(*font->FindGlyph(33), (Glyph{8, 2, 3, 16, 0, 0, 3, 0}));
  EXPECT_EQ(*font->FindGlyph(34), (Glyph{12, 7, 9, 16, 0, 0, 9, 0}));
  EXPECT_EQ(font->LineHeight(), 16);
  EXPECT_EQ(font->Base(), 6);  // the width of the first glyph line
  EXPECT_EQ(font->Pages(), 0);
  EXPECT_EQ(font->PageFile(), "digits.png");  // no image word: the stem
  EXPECT_EQ(font->UvOffsetX(), 1);
  EXPECT_EQ(font->UvOffsetY(), 2);

  // Equal range ends mean one glyph, since chars_to is inclusive. The error argument may be left
  // out.
  font = SpriteFont::ReadCompactFont(CompactFont(48, 48, {"x=1\t y=1\t w=4"}, "image = Num.png"),
                                     "n.cf");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->PageFile(), "Num.png");
}

TEST(CompactFontReader, LenientWhereTheFormatIsLoose) {
  // CR LF endings, blanks around '=', a glyph line that matches only in part, spare glyph lines
  // and blank lines at the end.
  std::string text =
      "title\r\nchars_height=10\r\nchars_from =  65\r\nchars_to= 66\r\nimage =\r\nuv_ofs = 5\r\n"
      "x=2\t y=3\t w=4\r\nx=9 junk\r\nx=1\t y=1\t w=1\r\n\r\n  \r\n";
  std::string error;
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadCompactFont(text, "dir.v2/lenient.cf", &error);
  ASSERT_TRUE(font) << error;
  // The dot in the folder "dir.v2" must not be taken for the start of the extension.
  EXPECT_EQ(font->PageFile(), "lenient.png");
  // With a single number in uv_ofs, only x is offset and y stays 0.
  EXPECT_EQ(font->UvOffsetX(), 5);
  EXPECT_EQ(font->UvOffsetY(), 0);
  EXPECT_EQ(*font->FindGlyph(u'A'), (Glyph{7, 3, 4, 10, 0, 0, 4, 0}));
  // Only x could be read from "x=9 junk", so x is 9 + 5 = 14 and y and width are 0. The line still
  // uses up its code; skipping it would give 'B' the values of the spare line.
  EXPECT_EQ(*font->FindGlyph(u'B'), (Glyph{14, 0, 0, 10, 0, 0, 0, 0}));
  EXPECT_EQ(font->Glyphs().size(), 2u);
}

TEST(CompactFontReader, OverlongAndOddFilesFailCleanly) {
  // 256 glyph lines are the most a file may hold, so 257 are refused below even though that range
  // asks for a single glyph.
  std::vector<std::string> lines256(256, "x=1\t y=1\t w=1");
  std::vector<std::string> lines257(257, "x=1\t y=1\t w=1");
  const std::string long_name(SpriteFont::kCompactMaxImageName, 'a');

  // At the limits a file still reads.
  EXPECT_TRUE(SpriteFont::ReadCompactFont(CompactFont(0, 255, lines256), "a.cf"));
  // The image name limit is inclusive: this length reads, and one more character is refused below.
  EXPECT_TRUE(
      SpriteFont::ReadCompactFont(CompactFont(65, 65, {"x=1"}, "image = " + long_name), "a.cf"));
  // 65535 is the last code a 16-bit character can hold.
  EXPECT_TRUE(SpriteFont::ReadCompactFont(CompactFont(65535, 65535, {"x=1"}), "a.cf"));

  struct Case {
    const char* what;
    std::string text;
  };
  // Each text breaks one rule, so a reader that drops a check fails under that case's name. "range
  // wider than the lines" asks for four codes, 32 to 35, from three lines. "huge range" spans
  // 2147483648 codes, one more than a 32-bit int can count.
  const Case cases[] = {
      {"empty", ""},
      {"header cut short", "t\nchars_height = 8\nchars_from = 1\nchars_to = 1\nimage = a\n"},
      {"no height", "t\nheight = 8\nchars_from = 1\nchars_to = 1\nimage =\nuv\nx=1\n"},
      {"height not a number",
       "t\nchars_height = x\nchars_from = 1\nchars_to = 1\nimage =\nuv\nx=1\n"},
      {"no range start", "t\nchars_height = 8\nfrom = 1\nchars_to = 1\nimage =\nuv\nx=1\n"},
      {"no range end", "t\nchars_height = 8\nchars_from = 1\nchars_to =\nimage =\nuv\nx=1\n"},
      {"too many glyph lines", CompactFont(0, 0, lines257)},
      {"range wider than the lines", CompactFont(32, 35, {"x=1", "x=2", "x=3"})},
      {"range backwards", CompactFont(40, 39, {"x=1"})},
      {"range below zero", CompactFont(-1, 0, {"x=1", "x=2"})},
      {"range beyond 16 bits", CompactFont(65535, 65536, {"x=1", "x=2"})},
      {"huge range", CompactFont(0, 2147483647, {"x=1"})},
      {"negative height", CompactFont(1, 1, {"x=1"}, "image =", -3)},
      {"height beyond 16 bits", CompactFont(1, 1, {"x=1"}, "image =", 70000)},
      {"image name too long", CompactFont(65, 65, {"x=1"}, "image = " + long_name + "a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // A refusal must also give a reason, since FromFile passes it to the log.
    EXPECT_FALSE(SpriteFont::ReadCompactFont(c.text, "odd.cf", &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(CompactFontReader, ExtensionChoosesTheReader) {
  EXPECT_TRUE(SpriteFont::IsCompactFontName("fonts/a.cf"));
  // The comparison is case-sensitive, and only a name that ends in ".cf" with its dot counts.
  EXPECT_FALSE(SpriteFont::IsCompactFontName("fonts/a.CF"));
  EXPECT_FALSE(SpriteFont::IsCompactFontName("fonts/a.cf.fnt"));
  EXPECT_FALSE(SpriteFont::IsCompactFontName("fonts/a.cff"));
  EXPECT_FALSE(SpriteFont::IsCompactFontName("cf"));
}

// --- Measuring --------------------------------------------------------------------------------

TEST(SpriteFontMeasure, MissingAndEmptyGlyphsAdvanceByTheBase) {
  // The advance is xadvance minus xoffset, so 'A' gives 6 - 1 = 5 and 0xFFE9 gives 2 + 1 = 3. A
  // code without a glyph, or with one of width 0, advances by the base, 7.
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(
      "common base=7\n"
      "char id=65 width=5 xoffset=1 xadvance=6\n"       // advance 5
      "char id=32 width=0 xadvance=3\n"                 // width 0: the base, not 3
      "char id=65513 width=2 xoffset=-1 xadvance=2\n",  // 0xFFE9: advance 3
      "f");
  struct Case {
    std::u16string text;
    int width;
  };
  // "A A" is 5 + 7 + 5 = 17, and "AZ" is 5 + 7 = 12 because 'Z' has no glyph.
  for (const Case& c : {Case{u"", 0}, Case{u"A", 5}, Case{u"A A", 17}, Case{u"AZ", 12},
                        Case{u"A\rA", 17},  // a CR has no glyph either
                        Case{u"\uFFE9", 3}}) {
    EXPECT_EQ(SpriteFont::MeasureWidth(font, c.text), c.width);
  }
  // Narrow text is widened with sign extension: 0xE9 becomes 0xFFE9, not U+00E9.
  EXPECT_EQ(SpriteFont::MeasureWidthNarrow(font, "A\xE9"), 8);
  EXPECT_EQ(SpriteFont::MeasureWidthNarrow(font, "AZ"), 12);
  EXPECT_EQ(font->Advance(u'Z'), 7);
}

TEST(SpriteFontMeasure, FontsWithoutGlyphsOrWithoutAFont) {
  std::shared_ptr<SpriteFont> empty = SpriteFont::ReadBmFont("common base=9\n", "f");
  // Wide text falls back to the base for each character, 3 x 9 = 27, while narrow text measured
  // with a font that has no glyphs gives 0. Callers may also pass a null font to the static
  // functions and get 0.
  EXPECT_EQ(SpriteFont::MeasureWidth(empty, u"abc"), 27);
  EXPECT_EQ(SpriteFont::MeasureWidthNarrow(empty, "abc"), 0);
  EXPECT_EQ(SpriteFont::MeasureWidth(nullptr, u"abc"), 0);
  EXPECT_EQ(SpriteFont::MeasureWidthNarrow(nullptr, "abc"), 0);
}

TEST(SpriteFontMeasure, HugeWidthsSaturate) {
  std::shared_ptr<SpriteFont> font =
      SpriteFont::ReadBmFont("char id=65 width=1 xoffset=-32768 xadvance=65535\n", "f");
  // 65535 - (-32768) = 98303, which needs more than 16 bits.
  EXPECT_EQ(font->Advance(u'A'), 98303);
  // 30000 x 98303 is 2949090000, above INT_MAX, so the sum has to stop at the limit rather than
  // wrap to a negative width.
  EXPECT_EQ(font->MeasureWidth(std::u16string(30000, u'A')), INT_MAX);
}

TEST(SpriteFontMeasure, LookupAboveLatinFindsEveryGlyph) {
  std::string text;
  // The codes lie on both sides of 0xFF and 0x100 and reach up to the last 16-bit value.
  for (int code : {0x41, 0xFF, 0x100, 0x416, 0x3042, 0x4E00, 0xAC00, 0xFFFF}) {
    // The formula gives each of these codes a different advance above 0, for example 17 for 0x41
    // and 7 for 0xFF, so a lookup that returns another code's glyph is noticed.
    text += "char id=" + std::to_string(code) +
            " width=1 xadvance=" + std::to_string(code % 50 + 2) + "\n";
  }
  std::shared_ptr<SpriteFont> font = SpriteFont::ReadBmFont(text, "f");
  for (int code : {0x41, 0xFF, 0x100, 0x416, 0x3042, 0x4E00, 0xAC00, 0xFFFF}) {
    ASSERT_NE(font->FindGlyph(static_cast<char16_t>(code)), nullptr) << code;
    EXPECT_EQ(font->Advance(static_cast<char16_t>(code)), code % 50 + 2);
  }
  // Direct neighbours of defined codes must give null, not the nearest glyph.
  for (int code : {0x40, 0x101, 0x3041, 0xFFFE}) {
    EXPECT_EQ(font->FindGlyph(static_cast<char16_t>(code)), nullptr) << code;
  }
}

// --- Files, page textures and the resource operations -----------------------------------------

TEST(SpriteFontFile, LoadsThroughTheFileLayerAndTakesThePageSize) {
  ScopedFakePages pages;
  ScratchFolder folder("file");
  // Set before the load, because the font takes its page size from the texture while loading.
  Fake().width = 512.75f;
  Fake().height = 256;
  std::string path = folder.Write("fonts/small.fnt", kSmallFont);

  std::shared_ptr<SpriteFont> font = SpriteFont::FromFile(path);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->IsLoaded());
  EXPECT_EQ(font->Name(), path);
  EXPECT_EQ(font->TypeId(), 9);
  // The page is requested by the name in the font file, without the font's folder.
  EXPECT_EQ(Fake().requested, std::vector<std::string>{"small.png"});
  EXPECT_TRUE(font->PageTexture());
  EXPECT_EQ(font->PageWidth(), 512);  // truncated
  EXPECT_EQ(font->PageHeight(), 256);
  EXPECT_EQ(*font->FindGlyph(u'A'), (Glyph{13, 24, 8, 12, -1, 2, 9, 0}));

  // Only ParseFile leaves the loaded flag to its caller.
  EXPECT_FALSE(SpriteFont::ParseFile(path)->IsLoaded());

  // A ".cf" file without an image word asks for its stem's page.
  std::string cf = folder.Write("fonts/Digits.cf", CompactFont(48, 49, {"x=1", "x=2"}));
  ASSERT_TRUE(SpriteFont::FromFile(cf));
  EXPECT_EQ(Fake().requested.back(), "Digits.png");
}

TEST(SpriteFontFile, FontFilesAreReadAsTheirLanguageVariant) {
  ScopedFakePages pages;
  ScratchFolder folder("variant");
  // The plain file exists as well, so the test shows that the variant is preferred and not merely
  // used as a fallback.
  folder.Write("fonts/title.fnt", "page file=\"title.png\"\n");
  std::string path = folder.Path("fonts/title.fnt");
  folder.Write("fonts/title_rus.fnt", "page file=\"title_rus.png\"\n");
  SetLanguageSuffixSource([] { return "_rus"; });
  std::shared_ptr<SpriteFont> font = SpriteFont::FromFile(path);
  ASSERT_TRUE(font);
  // The page name is taken from the variant's own text, so a language can bring its own texture.
  EXPECT_EQ(font->PageFile(), "title_rus.png");
}

TEST(SpriteFontFile, FailuresGiveNoFont) {
  ScopedFakePages pages;
  ScratchFolder folder("fail");
  testing_support::DebugRecorder log;
  Fake().missing.insert("gone.png");

  EXPECT_FALSE(SpriteFont::FromFile(folder.Path("fonts/missing.fnt")));
  EXPECT_FALSE(SpriteFont::FromFile(folder.Write("fonts/empty.fnt", "")));
  // A missing page texture fails the load, since text would be drawn from it.
  EXPECT_FALSE(SpriteFont::FromFile(folder.Write("fonts/a.fnt", "page file=\"gone.png\"\n")));
  EXPECT_NE(log.Text().find("gone.png"), std::string::npos);
  // The reader accepts text without a page line, as earlier tests show, but loading from a file
  // needs a page to draw from.
  EXPECT_FALSE(SpriteFont::FromFile(folder.Write("fonts/b.fnt", "char id=65 width=1\n")));
  EXPECT_FALSE(SpriteFont::FromFile(folder.Write("fonts/c.cf", "only\ntwo lines\n")));
  // The ".cf" reader's own message must reach the log, not just the fact that loading failed.
  EXPECT_NE(log.Text().find("header lines missing"), std::string::npos);

  // Without a texture layer there is no page either.
  Graphics::SetFontPageHooks({});
  EXPECT_FALSE(SpriteFont::FromFile(folder.Write("fonts/d.fnt", kSmallFont)));
}

TEST(SpriteFontResource, StateLoadAndUnloadPassToThePage) {
  ScopedFakePages pages;
  ScratchFolder folder("resource");
  std::shared_ptr<SpriteFont> font = SpriteFont::FromFile(folder.Write("f.fnt", kSmallFont));
  ASSERT_TRUE(font);
  // The load above created this fake page, so it is the last in the list. The font's operations
  // are observed through it.
  font_test::FakePages::Page& page = *Fake().pages.back();

  EXPECT_EQ(font->State(), 2);
  font->SetState(0);
  font->SetState(2);  // 0 is final for the font; the page still hears of it
  EXPECT_EQ(font->State(), 0);
  EXPECT_EQ(page.last_state, 2);

  page.refuse_unload = true;
  // The page decides: when it refuses, the font stays marked as loaded and can be unloaded later.
  EXPECT_FALSE(font->Unload());
  EXPECT_TRUE(font->IsLoaded());
  page.refuse_unload = false;
  EXPECT_TRUE(font->Unload());
  EXPECT_FALSE(font->IsLoaded());
  EXPECT_TRUE(font->Unload());  // not loaded: nothing to do
  // Neither the refused unload nor the one on a font that was not loaded is counted.
  EXPECT_EQ(page.unloads, 1);

  EXPECT_TRUE(font->Load());
  EXPECT_TRUE(font->IsLoaded());
  EXPECT_TRUE(font->Load());  // unloads first, then loads again
  // One unload from the explicit call and one from the second Load. The two loads are both from
  // here; FromFile's first request for the page does not count as one.
  EXPECT_EQ(page.unloads, 2);
  EXPECT_EQ(page.loads, 2);

  page.refuse_load = true;
  // Load had already unloaded the page before it was refused, so the font ends up unloaded rather
  // than in its earlier state.
  EXPECT_FALSE(font->Load());
  EXPECT_FALSE(font->IsLoaded());

  // A cache that keeps resources of every kind reaches the font's own operations.
  page.refuse_load = false;
  // The same operations are called through the base class, where the flag is read with Loaded().
  Graphics::GraphicsResource& resource = *font;
  EXPECT_EQ(resource.TypeId(), Graphics::kResourceSpriteFont);
  EXPECT_TRUE(resource.Load());
  EXPECT_TRUE(resource.Loaded());
  EXPECT_TRUE(resource.Unload());
  EXPECT_FALSE(font->IsLoaded());
}

TEST(SpriteFontResource, FontLoaderCachesByKeyAndUnloadsAll) {
  ScopedFakePages pages;
  ScratchFolder folder("loader");
  folder.Write("fonts/arial_15.fnt", kSmallFont);
  Content::ContentLoader<SpriteFont> loader(folder.Path("fonts/"));
  // The key is lowered before the file is opened, so this spelling finds the lower-case file even
  // where names are case-sensitive.
  std::shared_ptr<SpriteFont> first = loader.Load("Arial_15.FNT");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->State(), 2);
  EXPECT_EQ(loader.Load("arial_15.fnt"), first);
  // One page request for two loads shows that the second came from the cache.
  EXPECT_EQ(Fake().requested.size(), 1u);
  EXPECT_TRUE(loader.UnloadAll());
  // The test still holds the font, so unloading must change the object itself and not just drop
  // the cache's entry.
  EXPECT_FALSE(first->IsLoaded());
  EXPECT_EQ(loader.Size(), 0u);
}

}  // namespace
