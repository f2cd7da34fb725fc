/*
 * Holds a bitmap font: glyph metrics looked up by UTF-16 unit, text widths summed from them, and
 * the texture page that the glyphs are drawn from. ParseFile reads a compact or a BMFont file and
 * then attaches the page; FromFile also marks the font as loaded. Page textures are handled
 * through process-wide hooks, which have to be set before a font is parsed, since a font whose
 * page cannot be attached is rejected.
 */
#include "graphics/sprite_font.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "core/diagnostics.h"
#include "core/files.h"
#include "platform/process_state.h"

namespace Graphics {

namespace {

struct PageHooks {
  // Guards hooks, so that a reader never sees a half-replaced set.
  std::mutex mutex;
  FontPageHooks hooks;
};

// A sum of advances that cannot overflow: clamped to int at the end.
int ClampWidth(int64_t width) {
  if (width > INT_MAX) return INT_MAX;
  if (width < INT_MIN) return INT_MIN;
  return static_cast<int>(width);
}

}  // namespace

void SetFontPageHooks(const FontPageHooks& hooks) {
  PageHooks& state = platform::ProcessState<PageHooks>();
  std::lock_guard lock(state.mutex);
  state.hooks = hooks;
}

// Returns a copy, so callers run the hooks after the lock has been released, and a hook may itself
// call these functions.
FontPageHooks GetFontPageHooks() {
  PageHooks& state = platform::ProcessState<PageHooks>();
  std::lock_guard lock(state.mutex);
  return state.hooks;
}

SpriteFont::SpriteFont(std::string name) : GraphicsResource(std::move(name), kTypeId) {}

SpriteFont::~SpriteFont() = default;

// The map is walked in ascending code order, which leaves glyphs_ sorted as the binary search in
// FindGlyph requires.
void SpriteFont::SetGlyphs(const std::map<char16_t, Glyph>& glyphs) {
  glyphs_.clear();
  glyphs_.reserve(glyphs.size());
  low_index_.fill(0);
  for (const auto& [code, glyph] : glyphs) {
    // Stores the position plus one, so that 0 can mean "no glyph": the third glyph, at position 2,
    // is entered as 3. Low codes come first in the map, so these numbers stay small.
    if (code < low_index_.size()) low_index_[code] = static_cast<uint16_t>(glyphs_.size() + 1);
    glyphs_.push_back({code, glyph});
  }
}

// Low codes take one table read, the others a binary search. The pointer refers into glyphs_ and
// is invalid after the next SetGlyphs.
const Glyph* SpriteFont::FindGlyph(char16_t code) const {
  if (code < low_index_.size()) {
    uint16_t index = low_index_[code];
    return index == 0 ? nullptr : &glyphs_[index - 1].glyph;
  }
  auto found = std::lower_bound(glyphs_.begin(), glyphs_.end(), code,
                                [](const GlyphEntry& entry, char16_t c) { return entry.code < c; });
  return found != glyphs_.end() && found->code == code ? &found->glyph : nullptr;
}

int SpriteFont::Advance(char16_t code) const {
  const Glyph* glyph = FindGlyph(code);
  // A missing glyph and one without width both advance by base_, so unknown characters still take
  // up room.
  if (glyph == nullptr || glyph->width == 0) return base_;
  return int{glyph->x_advance} - int{glyph->x_offset};
}

int SpriteFont::MeasureWidth(std::u16string_view text) const {
  int64_t width = 0;
  // Works per UTF-16 unit, so a surrogate pair counts as two advances.
  for (char16_t c : text) width += Advance(c);
  return ClampWidth(width);
}

int SpriteFont::MeasureWidthNarrow(std::string_view text) const {
  // Without glyphs the narrow width is 0, whereas the wide version still adds base_ for each unit.
  if (glyphs_.empty()) return 0;
  int64_t width = 0;
  for (char c : text) {
    // Each byte sign-extended to 16 bits, as the narrow text functions widen it.
    width += Advance(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
  }
  return ClampWidth(width);
}

int SpriteFont::MeasureWidth(const std::shared_ptr<SpriteFont>& font, std::u16string_view text) {
  return font ? font->MeasureWidth(text) : 0;
}

int SpriteFont::MeasureWidthNarrow(const std::shared_ptr<SpriteFont>& font, std::string_view text) {
  return font ? font->MeasureWidthNarrow(text) : 0;
}

// The page texture follows the font's state, provided that there is a page and a hook for it.
void SpriteFont::SetState(int32_t state) {
  GraphicsResource::SetState(state);
  FontPageHooks hooks = GetFontPageHooks();
  if (page_texture_ && hooks.set_texture_state != nullptr) {
    hooks.set_texture_state(*page_texture_, state);
  }
}

bool SpriteFont::Load() {
  Unload();
  FontPageHooks hooks = GetFontPageHooks();
  if (page_texture_ && hooks.load_texture != nullptr && hooks.load_texture(*page_texture_)) {
    SetLoaded(true);
  }
  return Loaded();
}

bool SpriteFont::Unload() {
  if (!Loaded()) return true;
  FontPageHooks hooks = GetFontPageHooks();
  // With a page present, a missing or failing hook leaves the font marked as loaded, matching the
  // texture that was not released.
  if (page_texture_ && (hooks.unload_texture == nullptr || !hooks.unload_texture(*page_texture_))) {
    return false;
  }
  SetLoaded(false);
  return true;
}

bool SpriteFont::AttachPage() {
  FontPageHooks hooks = GetFontPageHooks();
  if (hooks.load_page == nullptr || page_file_.empty()) return false;
  FontPage page = hooks.load_page(page_file_);
  if (!page.texture) return false;
  // The page size is the texture's, truncated; a size beyond 16 bits cannot be a page.
  auto texels = [](float size) -> uint16_t {
    // A NaN or negative size also ends up as 0, since converting such a float to an unsigned
    // integer would be undefined.
    return size >= 0 && size <= UINT16_MAX ? static_cast<uint16_t>(size) : 0;
  };
  page_texture_ = std::move(page.texture);
  page_width_ = texels(page.width);
  page_height_ = texels(page.height);
  return true;
}

std::shared_ptr<SpriteFont> SpriteFont::ParseFile(const std::string& path) {
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, path);
  if (!file) return nullptr;
  const uint64_t length = file->Length();
  IO::Buffer data;
  const size_t got = file->ReadAll(data);
  file.reset();
  // A short read is refused here, so neither parser sees a truncated file.
  if (got == 0 || got != length) return nullptr;

  std::shared_ptr<SpriteFont> font;
  if (IsCompactFontName(path)) {
    std::string error;
    font = ReadCompactFont(data.view(), path, &error);
    if (!font) {
      ERROR_HERE("Font %s cannot be read: %s", path.c_str(), error.c_str());
      return nullptr;
    }
  } else {
    font = ReadBmFont(data.view(), path);
  }
  // Text is drawn from the page unconditionally, so a font without one is no font.
  if (!font->AttachPage()) {
    ERROR_HERE("Font %s: page texture \"%s\" cannot be loaded", path.c_str(),
               font->page_file_.c_str());
    return nullptr;
  }
  return font;
}

std::shared_ptr<SpriteFont> SpriteFont::FromFile(const std::string& path) {
  std::shared_ptr<SpriteFont> font = ParseFile(path);
  // Attaching the page already produced its texture, so no separate Load call is needed.
  if (font) font->SetLoaded(true);
  return font;
}

std::shared_ptr<SpriteFont> SpriteFont::FromFileForLoader(const std::string& path) {
  return FromFile(path);
}

}  // namespace Graphics
