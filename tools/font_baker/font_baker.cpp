/*
 * Renders characters from one or more font faces onto a single page of grey and alpha texels, and
 * writes a text description and a record for each glyph; helpers build the character set and
 * encode the page as PNG. Bake runs the stages in a fixed order: open FreeType, measure the line,
 * render, pack, draw, describe. The stages share vector indices: places[i] belongs to glyphs[i],
 * and one extra place at the end serves the blank glyphs. Hard failures return false with a reason
 * in error, while a character that cannot be rendered is only listed in out.missing.
 */
#include "font_baker.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace fontbake {

namespace {

// --- FreeType handles, one owner each ---------------------------------------------------------

struct LibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct StrokerDeleter {
  void operator()(FT_Stroker stroker) const { FT_Stroker_Done(stroker); }
};
struct GlyphDeleter {
  void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using Library = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using Face = std::unique_ptr<FT_FaceRec_, FaceDeleter>;
using Stroker = std::unique_ptr<FT_StrokerRec_, StrokerDeleter>;
using GlyphHandle = std::unique_ptr<FT_GlyphRec_, GlyphDeleter>;

// Light hinting keeps the shapes of the face and sits stems on whole pixels vertically.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;

Face OpenFace(FT_Library library, const FaceSpec& spec, std::string& error) {
  // Index -1 opens no particular face; it only makes num_faces available, so the probe is closed
  // before the real search.
  FT_Face probe = nullptr;
  if (FT_New_Face(library, spec.path.c_str(), -1, &probe) != 0) {
    error = spec.path + ": cannot be opened as a font";
    return nullptr;
  }
  const FT_Long count = probe->num_faces;
  FT_Done_Face(probe);
  for (FT_Long index = 0; index < count; ++index) {
    FT_Face face = nullptr;
    // One unreadable face in a collection does not end the search; the next index is tried.
    if (FT_New_Face(library, spec.path.c_str(), index, &face) != 0) continue;
    Face owned(face);
    // An empty family accepts the first face that opens. Otherwise the name must match exactly,
    // including case and blanks.
    if (spec.family.empty() || (face->family_name != nullptr && spec.family == face->family_name)) {
      return owned;
    }
  }
  error = spec.path + ": no face of family \"" + spec.family + "\"";
  return nullptr;
}

// Values in descriptions cannot hold blanks.
std::string FaceName(FT_Face face) {
  std::string name = face->family_name != nullptr ? face->family_name : "Unknown";
  std::string style = face->style_name != nullptr ? face->style_name : "";
  // Family "My Sans" with style "Bold" becomes "MySans-Bold", while with "Regular" or "Book" it
  // stays "MySans".
  if (!style.empty() && style != "Regular" && style != "Book") name += "-" + style;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  return name;
}

// One glyph image: coverage of the fill and of the outline ring, placed against the pen.
struct Image {
  int width = 0;
  int height = 0;
  int left = 0;  // from the pen to the left column
  int top = 0;   // from the base line up to the top row
  // Row by row from the top, width * height bytes, 0 for uncovered and 255 for fully covered.
  std::vector<uint8_t> fill;
  std::vector<uint8_t> ring;  // empty without an outline
};

// The coverage bitmap of a glyph; false when FreeType cannot render it.
bool Render(FT_Glyph source, Image& out, std::vector<uint8_t>& coverage) {
  // Works on a copy because the conversion replaces the glyph it is given, and RenderGlyph still
  // needs the source outline for stroking.
  FT_Glyph glyph = nullptr;
  if (FT_Glyph_Copy(source, &glyph) != 0) return false;
  if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
    FT_Done_Glyph(glyph);
    return false;
  }
  // Ownership starts only here: a successful conversion frees the copy and puts a new glyph in the
  // pointer, so a handle taken earlier would hold a freed one.
  GlyphHandle owned(glyph);
  auto* bitmap_glyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
  const FT_Bitmap& bitmap = bitmap_glyph->bitmap;
  // The loop below reads one byte per pixel with rows running downward, so other pixel modes,
  // negative pitches and rows shorter than the width are refused.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0 ||
      static_cast<unsigned>(bitmap.pitch) < bitmap.width) {
    return false;
  }
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = bitmap_glyph->left;
  out.top = bitmap_glyph->top;
  coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
  // Scales coverage to 0..255. With 256 greys levels is 255 and values stay as they are; with 5
  // greys levels is 4 and a value of 2 becomes 2 * 255 / 4 = 127. The fallback avoids a division
  // by zero.
  const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
  for (int y = 0; y < out.height; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<size_t>(y) * bitmap.pitch;
    for (int x = 0; x < out.width; ++x) {
      coverage[static_cast<size_t>(y) * out.width + x] =
          static_cast<uint8_t>(row[x] * 255 / levels);
    }
  }
  return true;
}

// Fill and, with a stroker, the outline ring around it on one canvas.
bool RenderGlyph(FT_GlyphSlot slot, FT_Stroker stroker, Image& out) {
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(slot, &glyph) != 0) return false;
  GlyphHandle owned(glyph);
  Image fill;
  std::vector<uint8_t> fill_coverage;
  if (!Render(glyph, fill, fill_coverage)) return false;
  // Only outlines can be stroked. In the other cases ring stays empty, which DrawImage takes as a
  // plain white glyph.
  if (stroker == nullptr || glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    out = fill;
    out.fill = std::move(fill_coverage);
    return true;
  }
  FT_Glyph stroked = nullptr;
  if (FT_Glyph_Copy(glyph, &stroked) != 0) return false;
  // With inside = 0 this keeps the outer border, so the rendered "ring" covers the whole grown
  // shape, including the area under the fill. DrawImage relies on this when it lays the fill on
  // top.
  if (FT_Glyph_StrokeBorder(&stroked, stroker, /*inside=*/0, /*destroy=*/1) != 0) {
    FT_Done_Glyph(stroked);
    return false;
  }
  GlyphHandle stroked_owner(stroked);
  Image ring;
  std::vector<uint8_t> ring_coverage;
  if (!Render(stroked, ring, ring_coverage)) return false;

  // The box that holds both images. Tops count upward from the base line, hence max for the top
  // and min for the bottom. A fill at left 1, top 10, size 8 x 10 and a ring at left -1, top 12,
  // size 12 x 14 give left -1, top 12, size 12 x 14.
  const int left = std::min(fill.left, ring.left);
  const int top = std::max(fill.top, ring.top);
  const int right = std::max(fill.left + fill.width, ring.left + ring.width);
  const int bottom = std::min(fill.top - fill.height, ring.top - ring.height);
  out.left = left;
  out.top = top;
  out.width = right - left;
  out.height = top - bottom;
  const size_t count = static_cast<size_t>(out.width) * out.height;
  out.fill.assign(count, 0);
  out.ring.assign(count, 0);
  auto copy = [&](const Image& from, const std::vector<uint8_t>& coverage,
                  std::vector<uint8_t>& to) {
    for (int y = 0; y < from.height; ++y) {
      for (int x = 0; x < from.width; ++x) {
        // Shifts from the image's own corner to that of the shared box; in the example above the
        // fill starts at (2, 2). Since the box encloses both images, the indices stay in range.
        int cx = from.left - left + x;
        int cy = top - from.top + y;
        to[static_cast<size_t>(cy) * out.width + cx] =
            coverage[static_cast<size_t>(y) * from.width + x];
      }
    }
  };
  copy(fill, fill_coverage, out.fill);
  copy(ring, ring_coverage, out.ring);
  return true;
}

// A character on its way through the stages: BakeGlyph fills everything but x and y, which
// DrawPage sets from the packed places.
struct Baked {
  char16_t code = 0;
  Image image;
  bool blank = false;  // drawn from the transparent spot
  // Whole pixels, with the outline width added once.
  int advance = 0;
  int x = 0, y = 0;  // place on the page
};

// The size is set by PackPage before packing; the position is set by Pack.
struct Place {
  int width, height;
  int x = 0, y = 0;
};

// Rows of images, tallest first, left to right. False when they do not fit.
bool Pack(std::vector<Place>& places, const std::vector<size_t>& order, int page_width,
          int page_height, int spacing) {
  // The spacing is kept at the page's edges as well as between images. On a page 64 wide with
  // spacing 1, widths 30, 30 and 10 start at x = 1, x = 32 and, as 63 + 10 + 1 exceeds 64, at the
  // start of a new row.
  int x = spacing, y = spacing, row_height = 0;
  for (size_t index : order) {
    Place& place = places[index];
    // A new row cannot help an image that is too wide for an empty one.
    if (place.width + 2 * spacing > page_width) return false;
    if (x + place.width + spacing > page_width) {
      y += row_height + spacing;
      x = spacing;
      row_height = 0;
    }
    // Places set before this failure are harmless, as the next attempt on a larger page sets them
    // all again.
    if (y + place.height + spacing > page_height) return false;
    place.x = x;
    place.y = y;
    x += place.width + spacing;
    row_height = std::max(row_height, place.height);
  }
  return true;
}

// Control characters, surrogates, U+FEFF and everything above U+FFFD. The upper limit also ensures
// that BakeGlyph's cast to char16_t loses nothing.
bool Skipped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF ||
         c > 0xFFFD;
}

int Clamp(int value, int low, int high) {
  return std::max(low, std::min(high, value));
}

// Runs before anything is opened; Bake depends on it when it takes the front of the face list as
// the primary face.
bool ValidOptions(const BakeOptions& options, std::string& error) {
  if (options.faces.empty()) {
    error = "no face given";
    return false;
  }
  if (options.pixel_size < 1 || options.pixel_size > 512 || options.outline < 0 ||
      options.outline > 16 || options.spacing < 1) {
    error = "size, outline or spacing out of range";
    return false;
  }
  return true;
}

// FreeType with the faces opened and sized, and the stroker of the outline (none without one).
// The library is declared first so that it is freed last.
struct Fonts {
  // Members are destroyed in reverse order. FT_Done_FreeType also discards the faces still open in
  // the library, so freeing it before them would leave their handles dangling.
  Library library;
  // In the order of the options, which is the order FaceWith searches.
  std::vector<Face> faces;
  Stroker stroker;
};

bool OpenFaces(const BakeOptions& options, Fonts& fonts, std::string& error) {
  for (const FaceSpec& spec : options.faces) {
    Face face = OpenFace(fonts.library.get(), spec, error);
    if (!face) return false;
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(options.pixel_size)) != 0) {
      error = spec.path + ": cannot be sized to " + std::to_string(options.pixel_size);
      return false;
    }
    fonts.faces.push_back(std::move(face));
  }
  return true;
}

bool OpenStroker(int outline, Fonts& fonts, std::string& error) {
  FT_Stroker raw_stroker = nullptr;
  if (FT_Stroker_New(fonts.library.get(), &raw_stroker) != 0) {
    error = "FreeType stroker cannot start";
    return false;
  }
  fonts.stroker.reset(raw_stroker);
  // The radius is in 1/64 pixel, so an outline of 2 is passed as 128 and grows the glyph by 2
  // pixels on each side.
  FT_Stroker_Set(raw_stroker, outline * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  return true;
}

bool OpenFonts(const BakeOptions& options, Fonts& fonts, std::string& error) {
  FT_Library raw_library = nullptr;
  if (FT_Init_FreeType(&raw_library) != 0) {
    error = "FreeType cannot start";
    return false;
  }
  // Handed over at once, so that a failure in the steps below still frees the library when the
  // caller's Fonts goes away.
  fonts.library.reset(raw_library);
  if (!OpenFaces(options, fonts, error)) return false;
  // Without an outline the stroker stays null, and RenderGlyph then produces the fill alone.
  return options.outline == 0 || OpenStroker(options.outline, fonts, error);
}

// Line metrics of the first face; every glyph sits on its base line.
struct LineMetrics {
  int base = 0;
  int line_height = 0;
};

LineMetrics MeasureLine(FT_Face first, int outline) {
  const FT_Size_Metrics& metrics = first->size->metrics;
  // Metrics are in 1/64 pixel: the ascender is rounded up, the descender down and the height to
  // the nearest. An ascender of 912 (14.25) gives 15, a descender of -224 (-3.5) gives -4 and a
  // height of 1152 gives 18. With an outline of 2, base is 17 and line_height is max(18, 19) + 4 =
  // 23.
  const int ascender = static_cast<int>((metrics.ascender + 63) >> 6);
  const int descender = static_cast<int>(metrics.descender >> 6);  // floor, negative
  const int line_gap_height = static_cast<int>((metrics.height + 32) >> 6);
  LineMetrics line;
  line.base = ascender + outline;
  line.line_height = std::max(line_gap_height, ascender - descender) + 2 * outline;
  return line;
}

// The first face that holds the character, with the glyph's index there; null when none does.
FT_Face FaceWith(const std::vector<Face>& faces, char32_t c, FT_UInt& index) {
  for (const Face& candidate : faces) {
    index = FT_Get_Char_Index(candidate.get(), c);
    // Index 0 is the face's missing-glyph shape, so it counts as not held and the next face gets
    // its turn.
    if (index != 0) return candidate.get();
  }
  return nullptr;
}

// Renders one character; false when no face holds it or FreeType cannot load or render it.
bool BakeGlyph(char32_t c, const Fonts& fonts, int outline, Baked& baked) {
  FT_UInt index = 0;
  FT_Face face = FaceWith(fonts.faces, c, index);
  if (face == nullptr || FT_Load_Glyph(face, index, kLoadFlags) != 0) return false;
  baked.code = static_cast<char16_t>(c);
  // Rounded to the nearest pixel: 614 (about 9.6) gives 10, and 12 with an outline of 2.
  baked.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6) + outline;
  // The face's glyph slot is reused by the next load, so the image has to be extracted now.
  if (!RenderGlyph(face->glyph, fonts.stroker.get(), baked.image)) return false;
  // A character without ink, such as the space, has an empty box; it keeps its advance and needs
  // no room on the page.
  baked.blank = baked.image.width == 0 || baked.image.height == 0;
  return true;
}

// The characters asked for in code order; those no face can render go to `missing`.
std::vector<Baked> BakeGlyphs(const BakeOptions& options, const Fonts& fonts,
                              std::vector<char32_t>& missing) {
  std::vector<Baked> glyphs;
  for (char32_t c : options.characters) {
    // These are dropped without being listed as missing.
    if (Skipped(c)) continue;
    Baked baked;
    if (!BakeGlyph(c, fonts, options.outline, baked)) {
      missing.push_back(c);
      continue;
    }
    glyphs.push_back(std::move(baked));
  }
  return glyphs;
}

struct Page {
  int width = 64, height = 64;
  // A place for every glyph and, last, the 1 x 1 transparent spot of the blank characters.
  std::vector<Place> places;
};

// Which places are packed, tallest first, then widest: all but the blank glyphs'.
std::vector<size_t> PackOrder(const std::vector<Baked>& glyphs, const std::vector<Place>& places) {
  std::vector<size_t> order;
  for (size_t i = 0; i < places.size(); ++i) {
    // The last place has no glyph, so the size test must come first or glyphs[i] would read past
    // the end.
    if (i == glyphs.size() || !glyphs[i].blank) order.push_back(i);
  }
  // Stable, so images of equal size stay in code order and the same input gives the same layout.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (places[a].height != places[b].height) return places[a].height > places[b].height;
    return places[a].width > places[b].width;
  });
  return order;
}

// Doubles the page from 64 x 64, one edge at a time, until every image fits. False when it
// would outgrow max_page.
bool PackPage(const std::vector<Baked>& glyphs, const BakeOptions& options, Page& page,
              std::string& error) {
  for (const Baked& glyph : glyphs) {
    // Blank glyphs get an empty place too, which keeps places and glyphs on the same indices.
    page.places.push_back(
        {glyph.blank ? 0 : glyph.image.width, glyph.blank ? 0 : glyph.image.height});
  }
  page.places.push_back({1, 1});
  const std::vector<size_t> order = PackOrder(glyphs, page.places);
  while (!Pack(page.places, order, page.width, page.height, options.spacing)) {
    // The width grows first: 64 x 64, 128 x 64, 128 x 128, 256 x 128. The height therefore never
    // exceeds the width, and testing the width against max_page covers both.
    if (page.width == page.height) {
      page.width *= 2;
    } else {
      page.height *= 2;
    }
    if (page.width > options.max_page) {
      error = "the glyphs do not fit on a page of " + std::to_string(options.max_page) + " x " +
              std::to_string(options.max_page);
      return false;
    }
  }
  return true;
}

// One image on the page with its top-left texel at (left, top).
void DrawImage(const Image& image, int left, int top, int page_width, std::vector<uint8_t>& page) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t at = static_cast<size_t>(y) * image.width + x;
      const int fill = image.fill[at];
      const int ring = image.ring.empty() ? 0 : image.ring[at];
      // Fill over ring: alpha = f + r (1 - f); the grey is the fill's share of it.
      const int alpha = fill + (ring * (255 - fill) + 127) / 255;
      // The grey is not multiplied by alpha: a fill of 128 with no ring under it gives alpha 128
      // and grey 255. Over a full ring of 255 it gives alpha 255 and grey 128. An alpha of 0 is
      // handled apart to avoid dividing by zero.
      const int grey =
          image.ring.empty() ? 255 : (alpha == 0 ? 0 : (fill * 255 + alpha / 2) / alpha);
      // Two bytes a texel, grey then alpha, the layout EncodePagePng hands to libpng.
      uint8_t* texel = &page[(static_cast<size_t>(top + y) * page_width + left + x) * 2];
      texel[0] = static_cast<uint8_t>(grey);
      texel[1] = static_cast<uint8_t>(alpha);
    }
  }
}

// The page: white glyphs, or white over a black ring. Each glyph takes its place on it.
void DrawPage(std::vector<Baked>& glyphs, const Page& page, int outline, BakedFont& out) {
  out.page_width = static_cast<uint32_t>(page.width);
  out.page_height = static_cast<uint32_t>(page.height);
  // Empty texels are transparent but carry the colour of the glyphs' rim, so texture filtering at
  // an edge does not mix in a foreign colour.
  const uint8_t clear_grey = outline > 0 ? 0 : 255;
  out.page.assign(static_cast<size_t>(page.width) * page.height * 2, 0);
  for (size_t i = 0; i < out.page.size(); i += 2) out.page[i] = clear_grey;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    Baked& glyph = glyphs[i];
    if (glyph.blank) continue;
    glyph.x = page.places[i].x;
    glyph.y = page.places[i].y;
    DrawImage(glyph.image, glyph.x, glyph.y, page.width, out.page);
  }
}

// The description's head: the face, the line and the page.
void DescribeFont(const BakeOptions& options, FT_Face primary, const LineMetrics& line,
                  const Page& page, size_t glyph_count, std::string& text) {
  char buffer[256];
  // The name and the style flags come from the first face, even when later faces supplied some of
  // the glyphs.
  std::snprintf(buffer, sizeof buffer,
                "info face=\"%s\" size=%d bold=%d italic=%d charset=\"\" unicode=1 stretchH=100 "
                "smooth=1 aa=1 padding=0,0,0,0 spacing=%d,%d outline=%d\n",
                FaceName(primary).c_str(), options.pixel_size,
                (primary->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1 : 0,
                (primary->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 1 : 0, options.spacing,
                options.spacing, options.outline);
  text += buffer;
  std::snprintf(buffer, sizeof buffer,
                "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=0\n",
                line.line_height, line.base, page.width, page.height);
  text += buffer;
  text += "page id=0 file=\"" + options.page_file + "\"\n";
  // Blank glyphs count, missing ones do not, which matches the char lines DescribeGlyphs adds.
  std::snprintf(buffer, sizeof buffer, "chars count=%zu\n", glyph_count);
  text += buffer;
}

// Blank glyphs share the one transparent texel at the spot, with offsets of 0 and their own
// advance.
BakedGlyph RecordOf(const Baked& glyph, const Place& spot, int base) {
  BakedGlyph record;
  record.code = glyph.code;
  record.blank = glyph.blank;
  record.x = glyph.blank ? spot.x : glyph.x;
  record.y = glyph.blank ? spot.y : glyph.y;
  record.width = glyph.blank ? 1 : glyph.image.width;
  record.height = glyph.blank ? 1 : glyph.image.height;
  record.x_offset = glyph.blank ? 0 : Clamp(glyph.image.left, -32768, 32767);
  // The distance from the top of the line down to the image's top row: base 17 and top 12 give 5.
  // It is negative for an image that rises above the line.
  record.y_offset = glyph.blank ? 0 : Clamp(base - glyph.image.top, -32768, 32767);
  record.advance = glyph.advance;
  return record;
}

// A record and a description line for every glyph; the blank ones point at the spot.
void DescribeGlyphs(const std::vector<Baked>& glyphs, const Place& spot, int base, BakedFont& out) {
  char line[256];
  for (const Baked& glyph : glyphs) {
    const BakedGlyph record = RecordOf(glyph, spot, base);
    // The text's xadvance includes the left offset, while the record keeps the plain advance: an
    // advance of 12 with an offset of -1 is written as 11 here and stays 12 in the record.
    const int x_advance = Clamp(glyph.advance + record.x_offset, 0, 65535);
    std::snprintf(line, sizeof line,
                  "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d "
                  "page=0 chnl=15\n",
                  static_cast<int>(record.code), record.x, record.y, record.width, record.height,
                  record.x_offset, record.y_offset, x_advance);
    out.description += line;
    out.glyphs.push_back(record);
  }
}

// The face's glyph index of a printable ASCII character that is asked for; 0 otherwise.
FT_UInt KernedIndex(FT_Face face, const std::set<char32_t>& characters, char32_t c) {
  const FT_UInt index = FT_Get_Char_Index(face, c);
  return index != 0 && characters.count(c) != 0 ? index : 0;
}

// Kerning of the printable ASCII pairs the first face holds; kept by the reader, not drawn.
void DescribeKernings(FT_Face primary, const std::set<char32_t>& characters, std::string& text) {
  // Such a face adds no kernings section at all, not even a count of 0.
  if (!FT_HAS_KERNING(primary)) return;
  // Lines are gathered first because the count has to stand before them.
  std::vector<std::string> kernings;
  char line[256];
  for (char32_t left = 0x21; left < 0x7F; ++left) {
    const FT_UInt left_index = KernedIndex(primary, characters, left);
    if (left_index == 0) continue;
    for (char32_t right = 0x21; right < 0x7F; ++right) {
      const FT_UInt right_index = KernedIndex(primary, characters, right);
      if (right_index == 0) continue;
      FT_Vector kerning{};
      if (FT_Get_Kerning(primary, left_index, right_index, FT_KERNING_DEFAULT, &kerning) != 0) {
        continue;
      }
      // From 1/64 pixel to whole pixels, so -128 becomes -2. Pairs that come to 0 are left out.
      const int amount = Clamp(static_cast<int>(kerning.x >> 6), -128, 127);
      if (amount == 0) continue;
      std::snprintf(line, sizeof line, "kerning first=%d second=%d amount=%d\n",
                    static_cast<int>(left), static_cast<int>(right), amount);
      kernings.push_back(line);
    }
  }
  if (kernings.empty()) return;
  std::snprintf(line, sizeof line, "kernings count=%zu\n", kernings.size());
  text += line;
  for (const std::string& kerning : kernings) text += kerning;
}

}  // namespace

bool Bake(const BakeOptions& options, BakedFont& out, std::string& error) {
  // Clears the results of an earlier call, since the stages append to the description, the glyphs
  // and the missing list.
  out = {};
  if (!ValidOptions(options, error)) return false;
  Fonts fonts;
  if (!OpenFonts(options, fonts, error)) return false;
  // Borrowed from fonts, so valid only as long as that object lives.
  FT_Face primary = fonts.faces.front().get();
  const LineMetrics line = MeasureLine(primary, options.outline);
  std::vector<Baked> glyphs = BakeGlyphs(options, fonts, out.missing);
  Page page;
  // Has to precede DrawPage, which reads the final page size and places.
  if (!PackPage(glyphs, options, page, error)) return false;
  DrawPage(glyphs, page, options.outline, out);
  // This call and the next two append to the same text, so their order is the order of its
  // sections.
  DescribeFont(options, primary, line, page, glyphs.size(), out.description);
  // The back of places is the transparent spot, which PackPage adds last.
  DescribeGlyphs(glyphs, page.places.back(), line.base, out);
  DescribeKernings(primary, options.characters, out.description);
  out.line_height = static_cast<uint16_t>(line.line_height);
  out.base = static_cast<uint16_t>(line.base);
  return true;
}

std::vector<uint8_t> EncodePagePng(const BakedFont& font) {
  // libpng reads page_height rows of this width without knowing the buffer's length, so the size
  // must match exactly. An empty result is the only sign of failure.
  if (font.page_width == 0 || font.page_height == 0 ||
      font.page.size() != size_t{font.page_width} * font.page_height * 2) {
    return {};
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = font.page_width;
  image.height = font.page_height;
  image.format = PNG_FORMAT_GA;
  const auto stride = static_cast<png_int_32>(font.page_width * 2);
  // One pass into a buffer sized for the worst case, instead of measuring with a second pass.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, font.page.data(), stride,
                                 nullptr)) {
    png_image_free(&image);
    return {};
  }
  // The write call has replaced the capacity in size with the number of bytes used.
  bytes.resize(size);
  return bytes;
}

bool AddUtf8Characters(std::string_view utf8, std::set<char32_t>& out) {
  // Collected apart from out, so malformed text leaves the caller's set unchanged.
  std::vector<char32_t> decoded;
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length;
    char32_t c;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its bytes are read.
    if (i + static_cast<size_t>(length) > utf8.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
      // 0x20AC.
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are malformed.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    decoded.push_back(c);
    i += static_cast<size_t>(length);
  }
  out.insert(decoded.begin(), decoded.end());
  return true;
}

bool AddCharacterRange(std::string_view range, std::set<char32_t>& out) {
  auto number = [](std::string_view text) -> std::optional<char32_t> {
    // The prefix is optional and the digits are hexadecimal either way. A bare "0x" keeps its x
    // and is refused as a digit below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      text.remove_prefix(2);
    }
    // Six hex digits reach at most 0xFFFFFF, so the sum cannot overflow before the Unicode limit
    // is tested.
    if (text.empty() || text.size() > 6) return std::nullopt;
    char32_t value = 0;
    for (char c : text) {
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + static_cast<char32_t>(digit);
    }
    if (value > 0x10FFFF) return std::nullopt;
    return value;
  };
  size_t dash = range.find('-');
  // Without a dash the whole text is one number and serves as both ends: "41" adds only U+0041,
  // while "41-43" adds three characters.
  std::optional<char32_t> first = number(range.substr(0, dash));
  std::optional<char32_t> last =
      dash == std::string_view::npos ? first : number(range.substr(dash + 1));
  // Both ends are checked before the first insertion, so a refused range, including a reversed
  // one, adds nothing.
  if (!first || !last || *first > *last) return false;
  for (char32_t c = *first; c <= *last; ++c) out.insert(c);
  return true;
}

}  // namespace fontbake
