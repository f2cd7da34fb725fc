// The fonts the build bakes into the content pack: every name and language variant the game
// can ask for is there, reads back, fits its page and holds the characters its languages use.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "font_baker.h"
#include "graphics/sprite_font.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFonts = fs::path(ZANTHELO_BINARY_DIR) / "content-fonts/res-pc/fonts";
const fs::path kPages = fs::path(ZANTHELO_BINARY_DIR) / "content-fonts/res-pc/uitextures";
const fs::path kLanguageSources = fs::path(ZANTHELO_CONTENT_DIR) / "language-src";
const fs::path kCharsets = fs::path(ZANTHELO_FONT_BAKER_DIR) / "charsets";

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    return uint32_t{static_cast<uint8_t>(png[at])} << 24 |
           uint32_t{static_cast<uint8_t>(png[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(png[at + 2])} << 8 | static_cast<uint8_t>(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

struct Variant {
  const char* suffix;
  std::vector<const char*> languages;  // language sources whose text the variant shows
  const char* charset;                 // fallback set while there are no sources
  std::u32string must_have;
};

const std::u32string kLatin =
    U"AZaz09.,!?%&()\"'-ÄäÖöÜüßÀàÂâÇçÉéÈèÊêËëÎîÏïÔôÙùÛûŸÿŒœÁáÍíÑñÓóÚú¿¡ÌìÒò"
    U"ĄąĆćĘęŁłŃńŚśŹźŻżČčĎďĚěŇňŘřŠšŤťŮůŽž€–—…“”„‘’«»";
const std::u32string kCyrillic =
    U"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

const Variant kVariants[] = {
    {"", {"en", "fr", "it", "ge", "sp", "pl", "cz"}, nullptr, kLatin + kCyrillic},
    {"_rus", {"ru"}, nullptr, kLatin + kCyrillic},
    {"_jp", {"jp"}, "jp.txt", U"Az09あいうアイウ。「」日本語"},
    {"_sc", {"sc"}, "sc.txt", U"Az09。，简体中文"},
    {"_tc", {"tc"}, "tc.txt", U"Az09。，繁體中文"},
    {"_ko", {"ko"}, "ko.txt", U"Az09。한국어"},
};

std::set<char32_t> Needed(const Variant& variant) {
  std::set<char32_t> needed(variant.must_have.begin(), variant.must_have.end());
  bool sources = false;
  for (const char* code : variant.languages) {
    fs::path source = kLanguageSources / (std::string(code) + ".txt");
    if (!fs::exists(source)) continue;
    sources = true;
    EXPECT_TRUE(fontbake::AddUtf8Characters(Read(source), needed)) << source;
  }
  if (!sources && variant.charset != nullptr) {
    EXPECT_TRUE(fontbake::AddUtf8Characters(Read(kCharsets / variant.charset), needed));
  }
  // Line ends and the byte-order mark are not drawn.
  std::erase_if(needed, [](char32_t c) { return c < 0x20 || c == 0xFEFF; });
  return needed;
}

TEST(BakedFonts, EveryNamedFontAndVariantReadsBackAndFitsItsPage) {
  for (const char* name : {"arial_15", "quorn_20", "quorn_40"}) {
    for (const Variant& variant : kVariants) {
      const std::string file = std::string(name) + variant.suffix + ".fnt";
      SCOPED_TRACE(file);
      ASSERT_TRUE(fs::exists(kFonts / file));
      std::shared_ptr<Graphics::SpriteFont> font =
          Graphics::SpriteFont::ReadBmFont(Read(kFonts / file), file);
      EXPECT_EQ(font->PageFile(), std::string(name) + variant.suffix + "_0.png");
      const auto [width, height] = PngSize(Read(kPages / font->PageFile()));
      ASSERT_GT(width, 0u);
      EXPECT_LE(std::max(width, height), 4096u);
      EXPECT_GT(font->LineHeight(), 0);
      EXPECT_GT(font->Base(), 0);

      for (const Graphics::GlyphEntry& entry : font->Glyphs()) {
        EXPECT_LE(entry.glyph.x + entry.glyph.width, width) << static_cast<int>(entry.code);
        EXPECT_LE(entry.glyph.y + entry.glyph.height, height) << static_cast<int>(entry.code);
        // Nothing moves the pen by the base the way a missing glyph does: blanks have images.
        EXPECT_GT(entry.glyph.width, 0) << static_cast<int>(entry.code);
      }
      std::u32string lacking;
      for (char32_t c : Needed(variant)) {
        if (c > 0xFFFF || font->FindGlyph(static_cast<char16_t>(c)) == nullptr) lacking += c;
      }
      EXPECT_TRUE(lacking.empty()) << lacking.size() << " characters lacking, first U+" << std::hex
                                   << static_cast<uint32_t>(lacking.empty() ? 0 : lacking[0]);
    }
  }
}

}  // namespace
