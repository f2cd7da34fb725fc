// The two description readers: BMFont text and the compact ".cf" format.

#include <map>
#include <vector>

#include "font_text.h"
#include "graphics/sprite_font.h"

namespace Graphics {

namespace {

using font_text::LeadingInteger;
using font_text::NextLine;
using font_text::Scanner;
using font_text::Words;

// Numbers keep their low bits in the field's type, as a C cast would; a value that is not a
// number leaves the field as it was.
template <class T>
void ReadNumber(std::string_view value, T& field) {
  // LeadingInteger saturates at 2^40, whose low 16 bits are all zero, so an absurdly long number
  // puts 0 in a 16-bit field, while 65537 puts 1 there.
  if (std::optional<int64_t> number = LeadingInteger(value)) field = static_cast<T>(*number);
}

// Any number other than 0 counts as true, -1 included; text that does not start with a number
// leaves the flag alone.
void ReadFlag(std::string_view value, bool& field) {
  if (std::optional<int64_t> number = LeadingInteger(value)) field = *number != 0;
}

// "1,1": two numbers with one character between them.
void ReadPair(std::string_view value, std::array<uint32_t, 2>& field) {
  size_t used = 0;
  std::optional<int64_t> first = LeadingInteger(value, &used);
  if (!first) return;
  field[0] = static_cast<uint32_t>(*first);
  // For "1,2" used is 1, so the second number starts at index 2. With nothing after the separator,
  // field[1] keeps its old value.
  if (used + 1 >= value.size()) return;
  if (std::optional<int64_t> second = LeadingInteger(value.substr(used + 1))) {
    field[1] = static_cast<uint32_t>(*second);
  }
}

// The text after the first double quote, at most (position of the last quote - 1) characters;
// a value without quotes stays whole.
std::string Unquote(std::string_view value) {
  size_t first = value.find('"');
  if (first == std::string_view::npos) return std::string(value);
  size_t last = value.rfind('"');
  // For "a.png" in quotes, the quotes sit at 0 and 6, so 5 characters are taken from index 1. A
  // lone quote at position 0 takes all that follows it.
  size_t count = last == 0 ? std::string_view::npos : last - 1;
  return std::string(value.substr(first + 1, count));
}

// Splits "key=value" at the first '='; false for a word without one.
bool SplitPair(std::string_view word, std::string_view& key, std::string_view& value) {
  // Later '=' signs stay in the value: "a=b=c" gives key "a" and value "b=c".
  size_t eq = word.find('=');
  if (eq == std::string_view::npos) return false;
  key = word.substr(0, eq);
  value = word.substr(eq + 1);
  return true;
}

// The file name between the last '/' and the last '.'.
std::string_view Stem(std::string_view path) {
  size_t slash = path.rfind('/');
  size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot before start belongs to a directory, as in "v1.2/main", and must not cut the name;
  // without this test dot - start would wrap around.
  if (dot == std::string_view::npos || dot < start) return path.substr(start);
  return path.substr(start, dot - start);
}

// Callers that do not want the reason may pass a null error.
bool Fail(std::string* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

}  // namespace

// Looks at the last dot and compares case exactly, so "main.CF" is read as BMFont text.
bool SpriteFont::IsCompactFontName(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot != std::string_view::npos && path.substr(dot) == ".cf";
}

// Reads line by line and skips what it does not know, so it never returns null: text that is no
// font at all gives a font without glyphs or page file. Callers have to look at PageFile() to
// notice that, as FindFontFileProblem does.
std::shared_ptr<SpriteFont> SpriteFont::ReadBmFont(std::string_view text, std::string name) {
  auto font = std::make_shared<SpriteFont>(std::move(name));
  std::map<char16_t, Glyph> glyphs;
  uint16_t id = 0;  // a "char" line without an id reuses the last one read
  std::string_view line;
  while (NextLine(text, line)) {
    Words words(line);
    std::string_view tag;
    if (!words.Next(tag)) continue;
    std::string_view word, key, value;
    if (tag == "info") {
      FontInfo& info = font->info_;
      while (words.Next(word)) {
        if (!SplitPair(word, key, value)) continue;
        if (key == "face") {
          info.face = value;
        } else if (key == "size") {
          ReadNumber(value, info.size);
        } else if (key == "charset") {
          info.charset = value;
        } else if (key == "bold") {
          ReadFlag(value, info.bold);
        } else if (key == "italic") {
          ReadFlag(value, info.italic);
        } else if (key == "unicode") {
          ReadFlag(value, info.unicode);
        } else if (key == "smooth") {
          ReadFlag(value, info.smooth);
        } else if (key == "aa") {
          ReadFlag(value, info.aa);
        } else if (key == "spacing") {
          ReadPair(value, info.spacing);
        }
      }
    } else if (tag == "common") {
      while (words.Next(word)) {
        if (!SplitPair(word, key, value)) continue;
        if (key == "lineHeight") {
          ReadNumber(value, font->line_height_);
        } else if (key == "base") {
          ReadNumber(value, font->base_);
        } else if (key == "pages") {
          ReadNumber(value, font->pages_);
        }
      }
    } else if (tag == "page") {
      while (words.Next(word)) {
        if (!SplitPair(word, key, value)) continue;
        if (key == "file") {
          // One page name is kept, so a later "page" line replaces an earlier one.
          font->page_file_ = Unquote(value);
        } else if (key == "uvoffsx") {
          ReadNumber(value, font->uv_offset_x_);
        } else if (key == "uvoffsy") {
          ReadNumber(value, font->uv_offset_y_);
        }
      }
    } else if (tag == "char") {
      // Each line starts from a fresh Glyph, so keys it leaves out get the defaults and not the
      // previous character's values.
      Glyph glyph;
      while (words.Next(word)) {
        if (!SplitPair(word, key, value)) continue;
        if (key == "id") {
          ReadNumber(value, id);
        } else if (key == "x") {
          ReadNumber(value, glyph.x);
        } else if (key == "y") {
          ReadNumber(value, glyph.y);
        } else if (key == "width") {
          ReadNumber(value, glyph.width);
        } else if (key == "height") {
          ReadNumber(value, glyph.height);
        } else if (key == "xoffset") {
          ReadNumber(value, glyph.x_offset);
        } else if (key == "yoffset") {
          ReadNumber(value, glyph.y_offset);
        } else if (key == "xadvance") {
          ReadNumber(value, glyph.x_advance);
        } else if (key == "page") {
          ReadNumber(value, glyph.page);
        }
      }
      // Added after the whole line is read, so the order of its keys does not matter. The "page"
      // line must come before the "char" lines, though, since offsets read later do not reach
      // glyphs already stored.
      glyph.x = static_cast<uint16_t>(glyph.x + font->uv_offset_x_);
      glyph.y = static_cast<uint16_t>(glyph.y + font->uv_offset_y_);
      glyphs.try_emplace(static_cast<char16_t>(id), glyph);  // the first definition stays
    } else if (tag == "kerning") {
      uint16_t first = 0, second = 0;
      int8_t amount = 0;
      while (words.Next(word)) {
        if (!SplitPair(word, key, value)) continue;
        if (key == "first") {
          ReadNumber(value, first);
        } else if (key == "second") {
          ReadNumber(value, second);
        } else if (key == "amount") {
          ReadNumber(value, amount);
        }
      }
      // Unlike a glyph, a repeated pair takes the last amount given.
      font->kernings_[{static_cast<char16_t>(first), static_cast<char16_t>(second)}] = amount;
    }
    // Other tags, such as the generator's "chars count=" lines, carry nothing we use.
  }
  font->SetGlyphs(glyphs);
  return font;
}

// Expects six header lines, then one line per character. The height, the range and the line counts
// are strict: a bad one returns null with a reason in error. The image, offset and glyph lines are
// lenient and fall back to defaults. All checks come before the font is built, so no half-read
// font gets out.
std::shared_ptr<SpriteFont> SpriteFont::ReadCompactFont(std::string_view text, std::string name,
                                                        std::string* error) {
  std::vector<std::string_view> lines;
  std::string_view line;
  while (NextLine(text, line)) lines.push_back(line);
  // Blank lines at the end are not glyph lines.
  auto blank = [](std::string_view l) {
    // '\r' counts as blank, so the empty lines of a file with CRLF endings are dropped too.
    for (char c : l) {
      if (!font_text::IsBlank(c)) return false;
    }
    return true;
  };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();

  constexpr size_t kHeaderLines = 6;
  // Must come before the subtraction below, which would wrap around, and before lines[1] to
  // lines[5] are used without further checks.
  if (lines.size() < kHeaderLines) {
    Fail(error, "header lines missing");
    return nullptr;
  }
  const size_t glyph_lines = lines.size() - kHeaderLines;
  if (glyph_lines > kCompactMaxGlyphLines) {
    Fail(error, "more than 256 glyph lines");
    return nullptr;
  }

  int32_t height = 0, from = 0, to = 0;
  // lines[0] is never looked at. Blanks in the patterns are optional, so "chars_height=12" matches
  // as well.
  Scanner height_line(lines[1]), from_line(lines[2]), to_line(lines[3]);
  if (!height_line.Literal("chars_height = ") || !height_line.Int(height)) {
    Fail(error, "no chars_height");
    return nullptr;
  }
  if (!from_line.Literal("chars_from = ") || !from_line.Int(from)) {
    Fail(error, "no chars_from");
    return nullptr;
  }
  if (!to_line.Literal("chars_to = ") || !to_line.Int(to)) {
    Fail(error, "no chars_to");
    return nullptr;
  }
  // Keeps the height exact when it is narrowed to 16 bits further down.
  if (height < 0 || height > UINT16_MAX) {
    Fail(error, "chars_height out of range");
    return nullptr;
  }
  // With both ends within 0 to 65535 and in order, to - from cannot overflow and every code fits a
  // char16_t.
  if (from < 0 || to > UINT16_MAX || from > to) {
    Fail(error, "character range out of order or beyond 16 bits");
    return nullptr;
  }
  // Both ends are included: 32 to 126 makes 95 characters.
  const size_t count = static_cast<size_t>(to - from) + 1;
  // Since count is at least 1, passing this also proves that table[0] exists. Surplus glyph lines
  // are allowed; they are scanned but make no glyph.
  if (count > glyph_lines) {
    Fail(error, "character range wider than the glyph lines");
    return nullptr;
  }

  std::string_view image;
  Scanner image_line(lines[4]);
  // image is a view into text and is copied only when page_file_ is set.
  bool has_image = image_line.Literal("image = ") && image_line.Word(image);
  if (has_image && image.size() > kCompactMaxImageName) {
    Fail(error, "image name longer than 301 characters");
    return nullptr;
  }

  // Both offsets as far as the line gives them; missing ones stay 0.
  int32_t uv_x = 0, uv_y = 0;
  Scanner uv_line(lines[5]);
  // "uv_ofs = 4, 2" gives 4 and 2, while "uv_ofs = 4" gives 4 and 0. The comma has to follow the
  // first number directly.
  if (uv_line.Literal("uv_ofs = ") && uv_line.Int(uv_x) && uv_line.Literal(",")) {
    uv_line.Int(uv_y);
  }

  // A glyph line sets its fields as far as it matches; the rest stay 0.
  std::vector<std::array<int32_t, 3>> table(glyph_lines, std::array<int32_t, 3>{});
  for (size_t k = 0; k < glyph_lines; ++k) {
    Scanner scan(lines[kHeaderLines + k]);
    std::array<int32_t, 3>& entry = table[k];
    // "x=5 y=9 w=7" gives 5, 9, 7; "x=5 w=7" stops at the missing y and gives 5, 0, 0.
    if (scan.Literal("x=") && scan.Int(entry[0]) && scan.Literal("\t y=") && scan.Int(entry[1]) &&
        scan.Literal("\t w=")) {
      scan.Int(entry[2]);
    }
  }

  auto font = std::make_shared<SpriteFont>(std::move(name));
  font->uv_offset_x_ = static_cast<int16_t>(uv_x);
  font->uv_offset_y_ = static_cast<int16_t>(uv_y);
  std::map<char16_t, Glyph> glyphs;
  for (size_t j = 0; j < count; ++j) {
    Glyph glyph;
    // Summed in 64 bits because a scanned value can be INT32_MAX, which a positive offset would
    // overflow in 32.
    glyph.x = static_cast<uint16_t>(int64_t{table[j][0]} + font->uv_offset_x_);
    glyph.y = static_cast<uint16_t>(int64_t{table[j][1]} + font->uv_offset_y_);
    glyph.width = static_cast<uint16_t>(table[j][2]);
    glyph.height = static_cast<uint16_t>(height);
    // The format has no advance of its own, so a glyph moves the pen by its width.
    glyph.x_advance = static_cast<uint16_t>(table[j][2]);
    glyphs.try_emplace(static_cast<char16_t>(from + static_cast<int32_t>(j)), glyph);
  }
  font->SetGlyphs(glyphs);
  // Without an image line "fonts/main.cf" looks for "main.png", with the directory dropped. The
  // stem comes from font->Name() because name has been moved away.
  font->page_file_ = has_image ? std::string(image) : std::string(Stem(font->Name())) + ".png";
  font->line_height_ = static_cast<uint16_t>(height);
  // The base is the width of the first character in the range.
  font->base_ = static_cast<uint16_t>(table[0][2]);
  return font;
}

}  // namespace Graphics
