/*
 * Builds small DDS, PNG, JPEG, BMP and TGA files in memory from one kind of source, a Pixels
 * picture, so that a test can decode the bytes and compare the result with the picture it started
 * from. Pattern() paints such pictures in solid squares. DDS, BMP and TGA files are put together
 * by hand, while PNG and JPEG go through libpng and libjpeg. The DDS builders call Pattern() again
 * for further levels, so a test can rebuild what it expects of them. Bad palette or sample counts
 * and libpng errors throw std::runtime_error.
 */
#pragma once
// Image files made in memory for the decoder tests. Headers are laid out byte by byte here, apart
// from the library's own writers, so that a mistake shared by a reader and its writer shows up.

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace image_fixtures {

using Bytes = std::vector<uint8_t>;

// BGRA8 texels, rows top first, tightly packed.
struct Pixels {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;

  // Not range checked: x and y must lie inside the picture. In a picture 4 wide, texel (2, 1)
  // starts at byte (1 * 4 + 2) * 4 = 24. Widening y first keeps the product from overflowing 32
  // bits.
  const uint8_t* At(uint32_t x, uint32_t y) const { return &bgra[(size_t{y} * width + x) * 4]; }
  uint8_t* At(uint32_t x, uint32_t y) { return &bgra[(size_t{y} * width + x) * 4]; }
};

// Repeats the top bits in the low ones so that the range ends are exact: 0 gives 0, 31 gives 255,
// and 8 gives 64 + 2 = 66. Shifting right by 3 returns the original value, which Pack565() relies
// on.
inline uint8_t Expand5(uint32_t v) {
  return static_cast<uint8_t>((v << 3) | (v >> 2));
}
inline uint8_t Expand6(uint32_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// Colours that 565 holds exactly, and alphas that DXT3's four bits hold exactly, so that
// block-compressed fixtures decode to exactly the pattern.
inline const uint8_t kColours[8][3] = {  // B, G, R
    {0, 0, 255},
    {0, 255, 0},
    {255, 0, 0},
    {255, 255, 255},
    {0, 0, 0},
    {Expand5(8), Expand6(40), Expand5(20)},
    {Expand5(30), Expand6(10), Expand5(3)},
    {Expand5(17), Expand6(17), Expand5(17)}};
// Multiples of 17, as four bits v decode to v * 17: 255, 0, 85 and 170 are 15, 0, 5 and 10.
inline const uint8_t kAlphas[4] = {255, 0, 85, 170};

// Solid squares of `block` texels, coloured by position so that rows, columns and faces differ.
inline Pixels Pattern(uint32_t width, uint32_t height, uint32_t seed, uint32_t colours = 8,
                      bool with_alpha = false, uint32_t block = 4) {
  Pixels p{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t bx = x / block, by = y / block;
      // `colours` must be from 1 to 8, the size of the table. With 8, neighbouring squares differ,
      // since a step of 3 or 5 is never a multiple of 8: at seed 0 the first row runs 0, 3, 6, 1.
      // With 3, a whole row of squares would share one colour.
      uint32_t c = (bx * 3 + by * 5 + seed) % colours;
      uint8_t* t = p.At(x, y);
      std::memcpy(t, kColours[c], 3);
      t[3] = with_alpha ? kAlphas[(bx + by * 2 + seed) % 4] : 255;
    }
  }
  return p;
}

// Overwrites four bytes in place, lowest byte first, so the buffer must already reach at + 4.
inline void Put32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Keeps only the low 16 bits, lowest byte first; anything above them is dropped.
inline void Append16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Append32(Bytes& out, uint32_t v) {
  Append16(out, v & 0xFFFF);
  Append16(out, v >> 16);
}

// ---- DDS ----

constexpr uint32_t FourCC(const char (&n)[5]) {
  // The first letter goes into the lowest byte, so writing the value lowest byte first puts the
  // letters in the file in reading order: "DXT1" becomes 0x31545844. The casts to uint8_t stop a
  // negative char from spreading its sign over the other letters.
  return uint32_t(uint8_t(n[0])) | uint32_t(uint8_t(n[1])) << 8 | uint32_t(uint8_t(n[2])) << 16 |
         uint32_t(uint8_t(n[3])) << 24;
}

// Values go into the file as given, without being checked against each other or the payload. So a
// header can hold a wrong size, or a level count whose flag is not set.
struct DdsHeader {
  uint32_t size = 124;
  uint32_t width = 0, height = 0, depth = 0, mips = 1;
  bool mip_flag = true;
  uint32_t pf_flags = 0;  // 0x4 FourCC, 0x40 RGB, 0x1 alpha
  uint32_t four_cc = 0, bits = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // R, G, B, A
  uint32_t caps2 = 0;                // 0x200 cube, 0xFC00 its faces, 0x200000 volume
};

inline Bytes DdsFile(const DdsHeader& d, const Bytes& payload) {
  // Four bytes of magic and a 124-byte header. The offsets below count from the start of the file,
  // and fields that are not written stay zero.
  Bytes out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  Put32(out, 4, d.size);
  // 0x1007 says that the caps, height, width and pixel format fields are valid; 0x20000 adds the
  // level count.
  Put32(out, 8, 0x1007 | (d.mip_flag ? 0x20000 : 0));
  Put32(out, 12, d.height);
  Put32(out, 16, d.width);
  Put32(out, 24, d.depth);
  Put32(out, 28, d.mips);
  // Size of the pixel format block that starts here, which holds the flags, the FourCC, the bit
  // count and the four masks.
  Put32(out, 76, 32);
  Put32(out, 80, d.pf_flags);
  Put32(out, 84, d.four_cc);
  Put32(out, 88, d.bits);
  for (int i = 0; i < 4; ++i) Put32(out, 92 + 4 * i, d.masks[i]);
  Put32(out, 108, 0x1000);
  Put32(out, 112, d.caps2);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline uint16_t Pack565(const uint8_t* bgra) {
  // Drops the low bits of each channel: pure red becomes 31 << 11 = 0xF800. Values made by
  // Expand5() and Expand6() lose nothing.
  return static_cast<uint16_t>(((bgra[2] >> 3) << 11) | ((bgra[1] >> 2) << 5) | (bgra[0] >> 3));
}

// Blocks of one solid colour each (taken from the block's top-left texel): both end points equal,
// every index 0, so the block decodes to that colour exactly.
inline Bytes SolidBlocks(const Pixels& p, const char (&four_cc)[5]) {
  Bytes out;
  std::string code = four_cc;
  // Counts partly filled blocks as whole ones: a width of 6 gives two blocks and a 1 x 1 level
  // gives one. The top-left texel of a block is therefore inside the picture even at the edges.
  for (uint32_t by = 0; by * 4 < p.height; ++by) {
    for (uint32_t bx = 0; bx * 4 < p.width; ++bx) {
      const uint8_t* t = p.At(bx * 4, by * 4);
      if (code == "DXT3") {
        // Eight bytes hold sixteen 4-bit alphas, two to a byte: 85 / 17 = 5 gives 0x55.
        uint8_t nibbles = static_cast<uint8_t>((t[3] / 17) | ((t[3] / 17) << 4));
        for (int i = 0; i < 8; ++i) out.push_back(nibbles);
      } else if (code == "DXT5") {
        // Two equal alpha end points followed by 48 bits of index, all zero, so each texel takes
        // the first end point. Unlike DXT3, this holds any alpha exactly.
        out.push_back(t[3]);
        out.push_back(t[3]);
        for (int i = 0; i < 6; ++i) out.push_back(0);
      }
      // Equal end points put a DXT1 block in its three-colour mode, but index 0 means the first
      // end point in either mode. For codes other than DXT3 and DXT5 these eight bytes are the
      // whole block.
      Append16(out, Pack565(t));
      Append16(out, Pack565(t));
      Append32(out, 0);
    }
  }
  return out;
}

// A block-compressed DDS whose level `mip` of face `face` is Pattern(edge, edge, face * 16 + mip).
inline Bytes DxtDds(const char (&four_cc)[5], uint32_t width, uint32_t height, uint32_t mips,
                    uint32_t faces = 1, bool alpha = false) {
  DdsHeader d;
  d.width = width;
  d.height = height;
  d.mips = mips;
  d.pf_flags = 0x4;
  d.four_cc = FourCC(four_cc);
  // Only a count of six marks the file as a cube map, with all its faces present.
  if (faces == 6) d.caps2 = 0x200 | 0xFC00;
  Bytes payload;
  // A DDS cube map stores all levels of one face before the next face, so the loops must stay
  // nested this way round.
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      // Each side halves on its own and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
      uint32_t w = std::max(1u, width >> mip), h = std::max(1u, height >> mip);
      Bytes blocks = SolidBlocks(Pattern(w, h, face * 16 + mip, 8, alpha), four_cc);
      payload.insert(payload.end(), blocks.begin(), blocks.end());
    }
  }
  return DdsFile(d, payload);
}

// Byte order of an uncompressed DDS texel, as channel letters from the lowest byte up.
inline Bytes RgbDds(const Pixels& p, const std::string& order, bool alpha_flag, uint32_t mips = 1) {
  DdsHeader d;
  d.width = p.width;
  d.height = p.height;
  d.mips = mips;
  d.bits = static_cast<uint32_t>(order.size() * 8);
  d.pf_flags = 0x40 | (alpha_flag ? 0x1 : 0);
  const std::string channels = "RGBA";
  for (size_t i = 0; i < order.size(); ++i) {
    size_t c = channels.find(order[i]);
    // In "BGRA", B is the first byte and gets the mask 0x000000FF. A letter outside RGBA gets no
    // mask, and neither does A without alpha_flag, though its bytes are still written. Channel
    // letters must be among the first four, as a shift of 32 bits is undefined.
    if (c != std::string::npos && (c < 3 || alpha_flag)) d.masks[c] = 0xFFu << (8 * i);
  }
  Bytes payload;
  for (uint32_t mip = 0; mip < mips; ++mip) {
    // Level 0 is the caller's picture. Later levels are fresh opaque patterns seeded with the
    // level number, not shrunken copies.
    Pixels level =
        mip == 0 ? p : Pattern(std::max(1u, p.width >> mip), std::max(1u, p.height >> mip), mip);
    for (size_t t = 0; t < level.bgra.size(); t += 4) {
      for (char c : order) {
        // Unused bytes are filled with 0x5A, which is neither 0 nor 255, so a decoder that takes
        // them for alpha gives itself away.
        payload.push_back(c == 'B'   ? level.bgra[t]
                          : c == 'G' ? level.bgra[t + 1]
                          : c == 'R' ? level.bgra[t + 2]
                          : c == 'A' ? level.bgra[t + 3]
                                     : 0x5A);
      }
    }
  }
  return DdsFile(d, payload);
}

// ---- PNG, JPEG ----

inline Bytes Png(const Pixels& p, uint32_t format = PNG_FORMAT_BGRA) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = p.width;
  png.height = p.height;
  png.format = format;
  // Grey output: take the green channel of each texel.
  std::vector<uint8_t> source = p.bgra;
  // Grey needs one byte a texel. For other formats the bytes are passed on as they are, so the
  // format should have four 8-bit channels.
  if (format == PNG_FORMAT_GRAY) {
    source.resize(size_t{p.width} * p.height);
    for (size_t i = 0; i < source.size(); ++i) source[i] = p.bgra[i * 4 + 1];
  }
  png_alloc_size_t size = 0;
  // A libpng macro that takes the address of its arguments itself, hence no & here. It works out
  // the size needed, and the second call then writes the file.
  if (!png_image_write_get_memory_size(png, size, 0, source.data(), 0, nullptr))
    throw std::runtime_error("png size");
  Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, source.data(), 0, nullptr))
    throw std::runtime_error("png");
  // The write stores the number of bytes it really used in size, so any surplus is cut off.
  out.resize(size);
  return out;
}

// A PNG of 16-bit samples (grey, RGB or RGBA, given most significant byte first by libpng) with
// no gAMA, sRGB or other colour chunk, as image editors write them.
inline Bytes Png16(uint32_t width, uint32_t height, int colour_type,
                   const std::vector<uint16_t>& samples) {
  const int channels = colour_type == PNG_COLOR_TYPE_GRAY  ? 1
                       : colour_type == PNG_COLOR_TYPE_RGB ? 3
                                                           : 4;
  // Colour types other than grey and RGB are counted as four channels. A mismatch has to be caught
  // here, as libpng would read past the end of the rows without noticing.
  if (samples.size() != size_t{width} * height * static_cast<size_t>(channels))
    throw std::runtime_error("png16 samples");
  std::vector<uint8_t> raw;
  for (uint16_t v : samples) {
    raw.push_back(static_cast<uint8_t>(v >> 8));
    raw.push_back(static_cast<uint8_t>(v));
  }
  std::vector<png_bytep> rows(height);
  // The rows point into raw, which must not grow from here on, or the pointers would dangle.
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = raw.data() + size_t{y} * width * static_cast<size_t>(channels) * 2;
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point. The vectors are declared before it, so
  // the jump skips no destructor and the throw releases them normally.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png16");
  }
  // libpng takes a plain function pointer, so the lambda cannot capture anything; the output
  // vector reaches it through the io pointer instead.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t count) {
        auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + count);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, 16, colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

inline Bytes Jpeg(const Pixels& p, J_COLOR_SPACE space = JCS_EXT_BGRA, bool progressive = false) {
  jpeg_compress_struct jpeg{};
  jpeg_error_mgr errors{};
  // The error handler must be in place before jpeg_create_compress(), which may already report
  // errors. The standard one ends the process on a fatal error, so nothing is thrown from here.
  jpeg.err = jpeg_std_error(&errors);
  jpeg_create_compress(&jpeg);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one with malloc and replaces it as the file grows. The
  // pointer and size are final only after jpeg_finish_compress(), and freeing the buffer is left
  // to the caller.
  jpeg_mem_dest(&jpeg, &buffer, &size);
  jpeg.image_width = p.width;
  jpeg.image_height = p.height;
  std::vector<uint8_t> source = p.bgra;
  if (space == JCS_GRAYSCALE || space == JCS_CMYK) {
    int components = space == JCS_CMYK ? 4 : 1;
    source.assign(size_t{p.width} * p.height * components, 0);
    for (size_t i = 0; i < size_t{p.width} * p.height; ++i) {
      // The green channel goes into every component, so a CMYK source has four equal values in
      // each texel.
      for (int c = 0; c < components; ++c) source[i * components + c] = p.bgra[i * 4 + 1];
    }
    jpeg.input_components = components;
  } else {
    jpeg.input_components = 4;
  }
  jpeg.in_color_space = space;
  // Needs the input colour space, from which it picks the colour space of the file. Quality,
  // sampling factors and progression have to follow it, as it resets them.
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, 95, TRUE);
  // Full-resolution chroma, so solid 8x8 areas come back within a few levels.
  for (int c = 0; c < jpeg.num_components; ++c)
    jpeg.comp_info[c].h_samp_factor = jpeg.comp_info[c].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&jpeg);
  jpeg_start_compress(&jpeg, TRUE);
  size_t row_bytes = source.size() / p.height;
  // libjpeg advances next_scanline itself with each row written.
  while (jpeg.next_scanline < jpeg.image_height) {
    JSAMPROW row = &source[jpeg.next_scanline * row_bytes];
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&jpeg);
  std::free(buffer);
  return out;
}

// ---- BMP ----

struct BmpOptions {
  uint32_t bits = 24;  // 1, 4, 8 (palette), 24 or 32
  bool top_down = false;
  uint32_t header = 40;     // 12 (core), 40, 108 or 124
  bool alpha_mask = false;  // 32 bits with bit-field masks that include alpha (header >= 56)
};

inline Bytes Bmp(const Pixels& p, const BmpOptions& o) {
  bool palette = o.bits <= 8;
  std::map<uint32_t, uint32_t> index_of;
  std::vector<uint32_t> colours;
  if (palette) {
    for (size_t t = 0; t < p.bgra.size(); t += 4) {
      uint32_t c = p.bgra[t] | (p.bgra[t + 1] << 8) | (p.bgra[t + 2] << 16);
      // emplace() leaves an existing colour alone and reports true only for a new one, so indices
      // follow the order of first appearance and match the positions in colours.
      if (index_of.emplace(c, static_cast<uint32_t>(colours.size())).second) colours.push_back(c);
    }
    // The limit is 2, 16 or 256 colours. The full eight-colour pattern therefore needs at least 4
    // bits.
    if (colours.size() > (1u << o.bits))
      throw std::runtime_error("too many colours for the palette");
  }
  // Rows are padded to a multiple of four bytes: 5 texels of 24 bits are 15 bytes and take 16.
  size_t stride = (size_t{p.width} * o.bits + 31) / 32 * 4;
  Bytes header;
  Append32(header, o.header);
  if (o.header == 12) {
    Append16(header, p.width);
    Append16(header, p.height);
    Append16(header, 1);
    Append16(header, o.bits);
  } else {
    Append32(header, p.width);
    // A negative height marks rows stored top first: a height of 2 is written as 0xFFFFFFFE.
    Append32(header,
             o.top_down ? static_cast<uint32_t>(-static_cast<int32_t>(p.height)) : p.height);
    Append16(header, 1);
    Append16(header, o.bits);
    // 3 announces bit-field masks and 0 plain uncompressed texels.
    Append32(header, o.alpha_mask ? 3 : 0);
    Append32(header, static_cast<uint32_t>(stride * p.height));
    Append32(header, 2835);
    Append32(header, 2835);
    Append32(header, static_cast<uint32_t>(colours.size()));
    Append32(header, 0);
    if (o.header > 40) {
      Append32(header, 0x00FF0000);
      Append32(header, 0x0000FF00);
      Append32(header, 0x000000FF);
      Append32(header, o.alpha_mask ? 0xFF000000 : 0);
      // The fields and masks so far take 56 bytes, and zeros fill the rest: 52 of them for a
      // 108-byte header. A size between 40 and 56 would cut into the masks.
      header.resize(o.header, 0);
    }
  }
  Bytes table;
  for (uint32_t c : colours) {
    table.push_back(static_cast<uint8_t>(c));
    table.push_back(static_cast<uint8_t>(c >> 8));
    table.push_back(static_cast<uint8_t>(c >> 16));
    // Palette entries have a fourth, unused byte except with the 12-byte core header.
    if (o.header != 12) table.push_back(0);
  }
  Bytes out = {'B', 'M'};
  // Where the texels start, counting the 14-byte file header: 54 for 24 bits with a 40-byte
  // header, or 86 with eight palette entries of four bytes added.
  uint32_t offset = static_cast<uint32_t>(14 + header.size() + table.size());
  Append32(out, static_cast<uint32_t>(offset + stride * p.height));
  Append32(out, 0);
  Append32(out, offset);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), table.begin(), table.end());
  for (uint32_t r = 0; r < p.height; ++r) {
    // BMP rows run from the bottom up unless the header says otherwise, so row 0 of the file is
    // normally the last row of the picture.
    uint32_t y = o.top_down ? r : p.height - 1 - r;
    Bytes row(stride, 0);
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint8_t* t = p.At(x, y);
      if (palette) {
        uint32_t index = index_of[t[0] | (t[1] << 8) | (t[2] << 16)];
        size_t bit = size_t{x} * o.bits;
        // The leftmost texel takes the highest bits of a byte. At 4 bits, x = 0 is shifted by 4
        // and x = 1 by 0. The row starts zeroed, so the indices can simply be OR-ed in.
        row[bit / 8] |= static_cast<uint8_t>(index << (8 - o.bits - bit % 8));
      } else {
        // At 24 bits this copies blue, green and red and leaves alpha out; at 32 bits alpha is
        // written even when no mask announces it.
        std::memcpy(&row[x * (o.bits / 8)], t, o.bits / 8);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// ---- TGA ----

// A run-length encoded 32-bit TGA with the top-left origin: runs of equal texels, raw packets
// for the rest, packets crossing row ends as the format allows.
inline Bytes RleTga(const Pixels& p) {
  Bytes out(18, 0);
  // Type 10 is run-length encoded true colour.
  out[2] = 10;
  out[12] = static_cast<uint8_t>(p.width);
  out[13] = static_cast<uint8_t>(p.width >> 8);
  out[14] = static_cast<uint8_t>(p.height);
  out[15] = static_cast<uint8_t>(p.height >> 8);
  out[16] = 32;
  // 0x20 puts the origin at the top left, and the low bits give eight bits of alpha.
  out[17] = 0x28;
  size_t texels = size_t{p.width} * p.height;
  auto same = [&](size_t a, size_t b) {
    return std::memcmp(&p.bgra[a * 4], &p.bgra[b * 4], 4) == 0;
  };
  for (size_t i = 0; i < texels;) {
    size_t run = 1;
    while (i + run < texels && run < 128 && same(i, i + run)) ++run;
    if (run > 1) {
      // The top bit marks a run and the low seven hold its length less one, hence the limit of
      // 128: five equal texels give 0x84 and then one texel.
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), &p.bgra[i * 4], &p.bgra[i * 4] + 4);
    } else {
      size_t raw = 1;
      // A raw packet stops before a texel that equals the one after it, leaving that pair to a
      // run. For A B C C it takes A and B (length byte 0x01), and the next pass writes a run of
      // two (0x81). The last texel has nothing after it to match, so it joins the packet.
      while (i + raw < texels && raw < 128 && !(i + raw + 1 < texels && same(i + raw, i + raw + 1)))
        ++raw;
      out.push_back(static_cast<uint8_t>(raw - 1));
      out.insert(out.end(), &p.bgra[i * 4], &p.bgra[(i + raw) * 4]);
      run = raw;
    }
    i += run;
  }
  return out;
}

}  // namespace image_fixtures
