#pragma once
// Bitmap fonts: a table of glyph rectangles and metrics read from a BMFont text file (".fnt") or
// a compact ".cf" file, and one page texture that holds every glyph image. The 2D layer draws
// text with them and the UI measures text with them. All sizes are page texels; callers scale.
//
// The description is pure CPU data. The page texture is loaded through FontPageHooks, which the
// renderer installs (graphics/font_pages.h) and tests replace: a font never touches the GPU
// itself. A font is a graphics resource of type 9, so content loaders cache it like a texture.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graphics_resource.h"

namespace Graphics {

class Texture2D;

// One character's image on the page and how it moves the pen. Texels.
struct Glyph {
  uint16_t x = 0;      // left edge on the page, the uv offset included
  uint16_t y = 0;      // top edge on the page, the uv offset included
  uint16_t width = 0;  // 0: nothing is drawn and the pen moves by the font's base
  uint16_t height = 0;
  int16_t x_offset = 0;    // from the pen to the image's left edge
  int16_t y_offset = 0;    // from the line top to the image's top edge
  uint16_t x_advance = 0;  // the pen moves by x_advance - x_offset after the image
  uint16_t page = 0;       // kept only: every glyph is drawn from the one page texture

  bool operator==(const Glyph&) const = default;
};

struct GlyphEntry {
  char16_t code = 0;
  Glyph glyph;
};

// What the "info" line says about the font; informational, never used for drawing.
struct FontInfo {
  std::string face;     // as written, quotes included
  std::string charset;  // as written
  int16_t size = 0;
  bool italic = false;
  bool bold = false;
  bool unicode = false;
  bool smooth = false;
  bool aa = false;
  std::array<uint32_t, 2> spacing{};
};

// --- The seam to the texture layer ----------------------------------------------------------

// A font's page texture as the texture layer hands it over.
struct FontPage {
  std::shared_ptr<Texture2D> texture;  // null: the page could not be loaded
  float width = 0;                     // the device texture's size, texels
  float height = 0;
};

// What fonts need of the texture layer, installed once at start-up before any font loads
// (SetFontPageHooks). A missing hook counts as a failure of that step.
struct FontPageHooks {
  // The page image of that file name through the UI-texture loader (rooted at the "uitexture"
  // folder; the missing-service box when that loader is missing). Any thread that loads fonts.
  FontPage (*load_page)(const std::string& file) = nullptr;
  // The texture's own Load, Unload and SetState. Main thread.
  bool (*load_texture)(Texture2D& texture) = nullptr;
  bool (*unload_texture)(Texture2D& texture) = nullptr;
  void (*set_texture_state)(Texture2D& texture, int32_t state) = nullptr;
};

// Replaces the hooks (an empty set removes them). Any thread; fonts copy them per call.
void SetFontPageHooks(const FontPageHooks& hooks);
FontPageHooks GetFontPageHooks();

// --- The font ---------------------------------------------------------------------------------

class SpriteFont : public GraphicsResource {
 public:
  static constexpr int32_t kTypeId = kResourceSpriteFont;
  // Limits of the ".cf" format.
  static constexpr size_t kCompactMaxGlyphLines = 256;
  static constexpr size_t kCompactMaxImageName = 301;

  // An empty, unloaded font named after its file; state 2.
  explicit SpriteFont(std::string name);
  ~SpriteFont() override;
  SpriteFont(const SpriteFont&) = delete;
  SpriteFont& operator=(const SpriteFont&) = delete;

  // --- Loading

  // Reads a description file through the file layer (".cf" when the name ends exactly so,
  // BMFont text otherwise) and loads its page texture. Null when the file cannot be read, a
  // ".cf" file is malformed or over its limits, or the page texture cannot be loaded; the
  // reason is logged. Not yet marked loaded.
  static std::shared_ptr<SpriteFont> ParseFile(const std::string& path);
  // ParseFile, then marked loaded.
  static std::shared_ptr<SpriteFont> FromFile(const std::string& path);
  // The font content loader's entry (root + key).
  static std::shared_ptr<SpriteFont> FromFileForLoader(const std::string& path);

  // The description alone, without the page texture (page size 0): the readers behind
  // ParseFile, for tools and tests. BMFont text never fails; a ".cf" text that is malformed
  // or over its limits gives null and the reason in error when given.
  static std::shared_ptr<SpriteFont> ReadBmFont(std::string_view text, std::string name);
  static std::shared_ptr<SpriteFont> ReadCompactFont(std::string_view text, std::string name,
                                                     std::string* error = nullptr);
  // True when the text from the last '.' is exactly ".cf".
  static bool IsCompactFontName(std::string_view path);

  // --- Measuring (texels; main thread or any thread that holds the font)

  // The sum of the characters' advances; 0 for a null font.
  static int MeasureWidth(const std::shared_ptr<SpriteFont>& font, std::u16string_view text);
  // Bytes widened with sign extension (0x80..0xFF become 0xFF80..0xFFFF); 0 for a null font
  // and for a font without glyphs.
  static int MeasureWidthNarrow(const std::shared_ptr<SpriteFont>& font, std::string_view text);
  int MeasureWidth(std::u16string_view text) const;
  int MeasureWidthNarrow(std::string_view text) const;
  // How far one character moves the pen: x advance - x offset of its glyph, or the base for a
  // character without a glyph or with a glyph of width 0. The 2D layer moves its pen so too.
  int Advance(char16_t code) const;
  // The glyph of a character; null when the font has none.
  const Glyph* FindGlyph(char16_t code) const;

  // --- Resource operations (main thread)

  // Stores the state unless the current one is 0 (final); passed on to the page texture.
  void SetState(int32_t state) override;
  // Unload, then the page texture's Load: true when the font is loaded afterwards.
  [[nodiscard]] bool Load() override;
  // When loaded: the page texture's Unload; false when it refuses, else not loaded, true.
  bool Unload() override;

  // --- What was read

  bool IsLoaded() const { return Loaded(); }

  uint16_t LineHeight() const { return line_height_; }
  // The base line value; also the advance of a character without a glyph.
  uint16_t Base() const { return base_; }
  uint16_t PageWidth() const { return page_width_; }
  uint16_t PageHeight() const { return page_height_; }
  uint16_t Pages() const { return pages_; }
  int16_t UvOffsetX() const { return uv_offset_x_; }
  int16_t UvOffsetY() const { return uv_offset_y_; }
  // The page image's file name in the "uitexture" folder.
  const std::string& PageFile() const { return page_file_; }
  // The slot the texture layer fills; null until the page is loaded.
  const std::shared_ptr<Texture2D>& PageTexture() const { return page_texture_; }
  const FontInfo& Info() const { return info_; }

  // Glyphs in ascending code order.
  std::span<const GlyphEntry> Glyphs() const { return glyphs_; }
  // Kerning amounts by (first, second); kept, never used for drawing or measuring.
  const std::map<std::pair<char16_t, char16_t>, int8_t>& Kernings() const { return kernings_; }

 private:
  // Sorts the glyphs read into the lookup tables.
  void SetGlyphs(const std::map<char16_t, Glyph>& glyphs);
  // Loads the page texture of page_file_ through the hooks; false when there is none.
  bool AttachPage();

  uint16_t line_height_ = 0;
  uint16_t base_ = 0;
  uint16_t page_width_ = 0;
  uint16_t page_height_ = 0;
  uint16_t pages_ = 0;
  int16_t uv_offset_x_ = 0;
  int16_t uv_offset_y_ = 0;
  std::string page_file_;
  std::shared_ptr<Texture2D> page_texture_;
  FontInfo info_;
  std::vector<GlyphEntry> glyphs_;
  // Index + 1 into glyphs_ of the codes below 256, 0 for none: the common case skips the search.
  std::array<uint16_t, 256> low_index_{};
  std::map<std::pair<char16_t, char16_t>, int8_t> kernings_;
};

}  // namespace Graphics
