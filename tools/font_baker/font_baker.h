#pragma once
// The font baker: renders characters of TrueType/OpenType faces with FreeType into one page
// image and writes the BMFont text description the game's font reader takes.
//
// The game moves its pen by (xadvance - xoffset) and advances a glyph of width 0 by the font's
// base, so the baker writes xadvance = advance + xoffset and gives blank characters (space and
// the like) a 1 x 1 image on a transparent spot: text then spaces as the face intends.
// Output is deterministic: the same faces, size and characters give the same bytes.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fontbake {

struct FaceSpec {
  std::string path;    // a font file; a collection (".ttc") holds several faces
  std::string family;  // the face of that family name in a collection; empty: the first face
};

struct BakeOptions {
  // The first face gives the line metrics; later faces fill in characters it lacks.
  std::vector<FaceSpec> faces;
  int pixel_size = 16;            // em size in pixels
  int outline = 0;                // width of a dark outline around every glyph, pixels (0: none)
  int spacing = 2;                // transparent texels between images and around the page's edge
  int max_page = 4096;            // largest page edge tried
  std::set<char32_t> characters;  // code points; those beyond 16 bits and controls are skipped
  std::string page_file;          // the page's name in the description ("arial_15_0.png")
};

// One character as written to the description (texels).
struct BakedGlyph {
  char16_t code = 0;
  int x = 0, y = 0, width = 0, height = 0;  // place on the page
  int x_offset = 0, y_offset = 0;
  int advance = 0;     // how far the pen moves, as the face intends
  bool blank = false;  // drawn from the shared transparent spot
};

struct BakedFont {
  std::string description;  // the ".fnt" text
  uint32_t page_width = 0;
  uint32_t page_height = 0;
  // Grey and alpha per texel, rows top first. Glyphs are white on transparent (grey 255 where
  // nothing is drawn) so a tint colours them; an outline is black, transparent texels then
  // black too, so filtering at glyph edges does not lighten it.
  std::vector<uint8_t> page;
  uint16_t line_height = 0;
  uint16_t base = 0;
  std::vector<BakedGlyph> glyphs;  // in code order
  std::vector<char32_t> missing;   // asked-for characters no face has
};

// Bakes a font. False with a reason when a face cannot be opened or sized, the family is not in
// the collection, or the glyphs do not fit on a page of max_page x max_page.
bool Bake(const BakeOptions& options, BakedFont& out, std::string& error);

// The page as an 8-bit grey-and-alpha PNG; empty on failure.
std::vector<uint8_t> EncodePagePng(const BakedFont& font);

// Adds every character of UTF-8 text. False on malformed UTF-8 (nothing is added then).
bool AddUtf8Characters(std::string_view utf8, std::set<char32_t>& out);
// Adds "A-B" or "A" (hexadecimal, "0x" optional). False when it is not such a range.
bool AddCharacterRange(std::string_view range, std::set<char32_t>& out);

}  // namespace fontbake
