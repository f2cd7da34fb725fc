// Font descriptions on arbitrary bytes: every input goes through both readers, and what they
// read is looked up and measured.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "graphics/sprite_font.h"

namespace {

void Check(const Graphics::SpriteFont& font, std::string_view text) {
  char16_t previous = 0;
  bool first = true;
  for (const Graphics::GlyphEntry& entry : font.Glyphs()) {
    if (!first && entry.code <= previous) std::abort();
    if (font.FindGlyph(entry.code) != &entry.glyph) std::abort();
    previous = entry.code;
    first = false;
  }
  font.MeasureWidthNarrow(text);
  std::u16string_view wide(reinterpret_cast<const char16_t*>(text.data()), text.size() / 2);
  font.MeasureWidth(wide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy so the UTF-16 view below is aligned.
  std::u16string storage((size + 1) / 2, u'\0');
  std::memcpy(storage.data(), data, size);
  const std::string_view text(reinterpret_cast<const char*>(storage.data()), size);

  Check(*Graphics::SpriteFont::ReadBmFont(text, "fuzz.fnt"), text);
  std::string error;
  auto compact = Graphics::SpriteFont::ReadCompactFont(text, "fuzz.cf", &error);
  if (compact) {
    if (compact->Glyphs().size() > Graphics::SpriteFont::kCompactMaxGlyphLines) std::abort();
    Check(*compact, text);
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
