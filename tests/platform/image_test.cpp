/*
 * Tests decoding of DDS, PNG, JPEG, BMP and TGA bytes into images, expansion of DXT blocks to
 * BGRA, and the DDS, TGA and PNG writers. Two tables drive the larger part: Fixtures() pairs valid
 * files with the texels they must give, and Corruptions() pairs broken files with words their
 * error must contain. googletest turns each table row into a parameter for the TEST_P bodies, so a
 * new row is tested without new test code. The plain tests below them use blocks and rows small
 * enough to check by hand, and the writer tests feed output back through the decoders.
 */
#include "platform/image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/image_fixtures.h"
#include "support/temp_folder.h"

namespace {

using platform::DecodeImage;
using platform::Image;
using platform::ImageFileFormat;
using platform::ImageResult;
using platform::PixelFormat;
using platform::StoredFormat;
using namespace image_fixtures;

// Largest difference of any channel between a decoded level and the expected texels.
int MaxDifference(const platform::ImageLevel& level, const Pixels& expected) {
  int worst = 0;
  for (uint32_t y = 0; y < expected.height; ++y) {
    for (uint32_t x = 0; x < expected.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Rows are found through the level's own pitch, which may exceed width * 4. The level must
        // be at least as large as expected, since nothing here checks it; callers assert the sizes
        // first.
        int got = level.bytes[y * level.pitch + x * 4 + c];
        worst = std::max(worst, std::abs(got - expected.At(x, y)[c]));
      }
    }
  }
  return worst;
}

// Works on a by-value copy, so the caller's pattern keeps its alpha and can serve other fixtures.
// Gives the expected texels for formats that store no alpha, which must decode as 255.
Pixels Opaque(Pixels p) {
  for (size_t i = 3; i < p.bgra.size(); i += 4) p.bgra[i] = 255;
  return p;
}

// Takes green as the grey level and copies it into blue and red. Blue and red are overwritten from
// a byte that the loop never changes, so the order of the assignments does not matter.
Pixels Grey(Pixels p) {
  for (size_t i = 0; i < p.bgra.size(); i += 4) {
    p.bgra[i] = p.bgra[i + 2] = p.bgra[i + 1];
    p.bgra[i + 3] = 255;
  }
  return p;
}

// One valid file and what decoding it must give. Rows are filled by position, so a field added or
// moved here shifts the values in Fixtures(). expected must hold faces * mips entries, all levels
// of face 0 first.
struct Fixture {
  std::string name;
  Bytes file;
  ImageFileFormat file_format;
  StoredFormat stored;
  PixelFormat layout;
  uint32_t faces = 1;
  uint32_t mips = 1;
  std::vector<Pixels> expected;  // per face, per level
  // Largest accepted difference per channel: 0 for lossless formats, a few steps for JPEG.
  int tolerance = 0;
  // Set to false where the file ends in bytes that carry no texels: the closing chunk of a PNG,
  // the end marker of a JPEG, or the row padding of a BMP.
  bool last_byte_matters = true;  // cutting the final byte must fail
};

// Faces are the outer loop and levels the inner one, the order in which the decode test indexes
// Fixture::expected.
std::vector<Pixels> MipPatterns(uint32_t width, uint32_t height, uint32_t mips, uint32_t faces,
                                bool alpha) {
  std::vector<Pixels> out;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t mip = 0; mip < mips; ++mip) {
      // Halving stops at one texel: 64x32 with 7 levels ends in 2x1 and 1x1, where 32 >> 6 alone
      // would give a height of 0. The third argument differs for each face and level while a chain
      // has at most 16 levels; face 2, level 3 gives 35.
      out.push_back(Pattern(std::max(1u, width >> mip), std::max(1u, height >> mip),
                            face * 16 + mip, 8, alpha));
    }
  }
  return out;
}

// Names become part of the test names, so they must be unique and use letters and digits. Trailing
// fields left out of a row keep the defaults: exact texels, and a cut of the last byte must fail.
std::vector<Fixture> Fixtures() {
  std::vector<Fixture> f;
  f.push_back({"Dxt1WithMipChain", DxtDds("DXT1", 64, 32, 7), ImageFileFormat::Dds,
               StoredFormat::Dxt1, PixelFormat::Dxt1, 1, 7, MipPatterns(64, 32, 7, 1, false)});
  f.push_back({"Dxt3", DxtDds("DXT3", 16, 8, 1, 1, true), ImageFileFormat::Dds, StoredFormat::Dxt3,
               PixelFormat::Dxt3, 1, 1, MipPatterns(16, 8, 1, 1, true)});
  // Blocks cover 4x4 texels, so 10x6 needs 3x2 blocks and its 5x3 second level 2x1. The decoded
  // levels must still have the true sizes, not the block-rounded ones.
  f.push_back({"Dxt5NotMultipleOfFour", DxtDds("DXT5", 10, 6, 2, 1, true), ImageFileFormat::Dds,
               StoredFormat::Dxt5, PixelFormat::Dxt5, 1, 2, MipPatterns(10, 6, 2, 1, true)});
  // Six faces with the five levels 16, 8, 4, 2 and 1 make 30 expected entries.
  f.push_back({"Dxt1CubeMap", DxtDds("DXT1", 16, 16, 5, 6), ImageFileFormat::Dds,
               StoredFormat::Dxt1, PixelFormat::Dxt1, 6, 5, MipPatterns(16, 16, 5, 6, false)});

  Pixels npot = Pattern(300, 200, 1, 8, true);
  f.push_back({"A8R8G8B8Dds",
               RgbDds(npot, "BGRA", true),
               ImageFileFormat::Dds,
               StoredFormat::A8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {npot}});
  Pixels small = Pattern(8, 12, 2, 8, true);
  // The levels are 8x12, 4x6 and 2x3. The smaller two are patterns of their own rather than
  // shrunken copies, so a level read from the wrong offset does not pass as a scaled match.
  f.push_back({"X8R8G8B8DdsWithMips",
               RgbDds(small, "BGRx", false, 3),
               ImageFileFormat::Dds,
               StoredFormat::X8R8G8B8,
               PixelFormat::Bgra8,
               1,
               3,
               {Opaque(small), Pattern(4, 6, 1), Pattern(2, 3, 2)}});
  // Same layout as above but with the alpha flag set. Without a mask there is no alpha to read, so
  // the file must still count as X8R8G8B8 and come out opaque.
  f.push_back({"DdsAlphaFlagWithoutMask",
               RgbDds(small, "BGRx", true),
               ImageFileFormat::Dds,
               StoredFormat::X8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {Opaque(small)}});
  // Red comes first in the file, yet the expected texels are the unchanged BGRA pattern, so the
  // decoder has to swap red and blue.
  f.push_back({"A8B8G8R8Dds",
               RgbDds(small, "RGBA", true),
               ImageFileFormat::Dds,
               StoredFormat::A8B8G8R8,
               PixelFormat::Bgra8,
               1,
               1,
               {small}});
  f.push_back({"R8G8B8Dds",
               RgbDds(small, "BGR", false),
               ImageFileFormat::Dds,
               StoredFormat::R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {Opaque(small)}});

  f.push_back({"PngNonPowerOfTwo",
               Png(npot),
               ImageFileFormat::Png,
               StoredFormat::A8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {npot},
               0,
               false});
  Pixels grey_source = Pattern(33, 17, 3);
  // The stored format is reported as L8 while the texels are widened to BGRA: info.format
  // describes the file, image.format the memory.
  f.push_back({"PngGrey",
               Png(grey_source, PNG_FORMAT_GRAY),
               ImageFileFormat::Png,
               StoredFormat::L8,
               PixelFormat::Bgra8,
               1,
               1,
               {Grey(grey_source)},
               0,
               false});

  // Solid 8x8 areas line up with JPEG's blocks, so only rounding remains.
  Pixels photo = Pattern(64, 48, 4, 8, false, 8);
  f.push_back({"Jpeg",
               Jpeg(photo),
               ImageFileFormat::Jpeg,
               StoredFormat::X8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {photo},
               6,
               false});
  f.push_back({"JpegProgressive",
               Jpeg(photo, JCS_EXT_BGRA, true),
               ImageFileFormat::Jpeg,
               StoredFormat::X8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {photo},
               6,
               false});
  f.push_back({"JpegGrey",
               Jpeg(photo, JCS_GRAYSCALE),
               ImageFileFormat::Jpeg,
               StoredFormat::L8,
               PixelFormat::Bgra8,
               1,
               1,
               {Grey(photo)},
               3,
               false});

  // Odd widths give padded rows.
  Pixels odd = Pattern(7, 9, 5);
  // Seven texels of three bytes make 21 bytes, padded to 24 in each row. The file therefore ends
  // in padding, and cutting its last byte is not tried.
  f.push_back({"Bmp24BottomUp",
               Bmp(odd, {24, false}),
               ImageFileFormat::Bmp,
               StoredFormat::R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {odd},
               0,
               false});
  f.push_back({"Bmp24TopDown",
               Bmp(odd, {24, true}),
               ImageFileFormat::Bmp,
               StoredFormat::R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {odd},
               0,
               false});
  Pixels translucent = Pattern(7, 9, 5, 8, true);
  // The fourth byte of each texel holds real alpha values, but this header declares no alpha mask,
  // so they must be ignored. Rows of 28 bytes need no padding, so here the last byte does matter.
  f.push_back({"Bmp32IgnoresUndeclaredAlpha",
               Bmp(translucent, {32}),
               ImageFileFormat::Bmp,
               StoredFormat::X8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {Opaque(translucent)}});
  f.push_back({"Bmp32V5WithAlphaMask",
               Bmp(translucent, {32, true, 124, true}),
               ImageFileFormat::Bmp,
               StoredFormat::A8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {translucent}});
  f.push_back({"Bmp8Palette",
               Bmp(odd, {8}),
               ImageFileFormat::Bmp,
               StoredFormat::P8,
               PixelFormat::Bgra8,
               1,
               1,
               {odd},
               0,
               false});
  Pixels four = Pattern(13, 5, 6, 5);
  // Thirteen 4-bit indices take 7 bytes, padded to 8. The 12-byte header is the old core form,
  // whose palette entries are three bytes instead of four.
  f.push_back({"Bmp4PaletteCoreHeader",
               Bmp(four, {4, false, 12}),
               ImageFileFormat::Bmp,
               StoredFormat::P8,
               PixelFormat::Bgra8,
               1,
               1,
               {four},
               0,
               false});
  Pixels two = Pattern(21, 6, 0, 2);
  // Twenty-one 1-bit indices take 3 bytes, padded to 4.
  f.push_back({"Bmp1Palette",
               Bmp(two, {1}),
               ImageFileFormat::Bmp,
               StoredFormat::P8,
               PixelFormat::Bgra8,
               1,
               1,
               {two},
               0,
               false});

  // Holds a bare pointer into translucent, which must stay alive and unresized until the last
  // EncodeTga call below.
  platform::BgraRows rows{translucent.bgra.data(), translucent.width, translucent.height,
                          translucent.width * 4u};
  f.push_back({"Tga32",
               platform::EncodeTga(rows, platform::TgaDepth::Bgra32),
               ImageFileFormat::Tga,
               StoredFormat::A8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {translucent}});
  f.push_back({"Tga24",
               platform::EncodeTga(rows, platform::TgaDepth::Bgr24),
               ImageFileFormat::Tga,
               StoredFormat::R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {Opaque(translucent)}});
  // Exporters leave a colour-map entry size in the header of images that have no colour map.
  Bytes unused_map_size = platform::EncodeTga(rows, platform::TgaDepth::Bgr24);
  // Byte 7 of a TGA header is that entry size; the rest of the file equals the Tga24 one.
  unused_map_size[7] = 24;
  f.push_back({"Tga24UnusedColourMapEntrySize",
               unused_map_size,
               ImageFileFormat::Tga,
               StoredFormat::R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {Opaque(translucent)}});
  // Solid areas 64 texels wide split each row of 150 into 64, 64 and 22, which gives the
  // run-length encoder long runs to pack.
  Pixels runs = Pattern(150, 10, 7, 8, true, 64);
  f.push_back({"TgaRunLengthTopLeft",
               RleTga(runs),
               ImageFileFormat::Tga,
               StoredFormat::A8R8G8B8,
               PixelFormat::Bgra8,
               1,
               1,
               {runs}});
  return f;
}

// googletest finds this overload by argument lookup and prints the name instead of dumping the
// bytes of the object.
void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

class ImageFixtures : public testing::TestWithParam<Fixture> {};

TEST_P(ImageFixtures, DecodesSizesFormatsAndTexels) {
  const Fixture& f = GetParam();
  ImageResult result = DecodeImage(f.file);
  // Asserts rather than expects, because a failed result has no levels for the checks below to
  // read.
  ASSERT_TRUE(result.ok()) << result.error;
  const Image& image = result.image;
  EXPECT_EQ(image.info.file_format, f.file_format);
  EXPECT_EQ(image.info.format, f.stored);
  EXPECT_EQ(image.format, f.layout);
  EXPECT_EQ(image.info.width, f.expected[0].width);
  EXPECT_EQ(image.info.height, f.expected[0].height);
  EXPECT_EQ(image.info.depth, 1u);
  EXPECT_EQ(image.info.faces, f.faces);
  EXPECT_EQ(image.info.mip_levels, f.mips);
  ASSERT_EQ(image.levels.size(), f.expected.size());

  // Expands DXT levels to BGRA so that one texel comparison serves compressed and uncompressed
  // fixtures alike.
  Image texels = platform::DecompressToBgra(image);
  for (uint32_t face = 0; face < f.faces; ++face) {
    for (uint32_t mip = 0; mip < f.mips; ++mip) {
      // Same order as MipPatterns: for the cube map with 5 levels, face 2, level 3 is entry 13.
      const Pixels& want = f.expected[face * f.mips + mip];
      const platform::ImageLevel& level = texels.Level(face, mip);
      // The size checks must stop the test before MaxDifference, which indexes the level by the
      // expected size.
      ASSERT_EQ(level.width, want.width) << "face " << face << " level " << mip;
      ASSERT_EQ(level.height, want.height) << "face " << face << " level " << mip;
      ASSERT_EQ(level.bytes.size(), level.pitch * level.height);
      EXPECT_LE(MaxDifference(level, want), f.tolerance) << "face " << face << " level " << mip;
    }
  }
}

// The header alone tells the size the decoder will make, so a caller can refuse a large picture
// before it is decoded; a copy cut inside the header tells nothing.
TEST_P(ImageFixtures, HeaderSizeIsTheDecodedSize) {
  const Fixture& f = GetParam();
  uint32_t width = 0;
  uint32_t height = 0;
  ASSERT_TRUE(platform::ReadImageSize(f.file, &width, &height));
  EXPECT_EQ(width, f.expected[0].width);
  EXPECT_EQ(height, f.expected[0].height);
  // Nine bytes hold a complete signature, such as PNG's eight, but end before the size is
  // complete: a PNG width starts at byte 16, a TGA width at byte 12.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{9}}) {
    EXPECT_FALSE(platform::ReadImageSize(std::span(f.file.data(), cut), &width, &height))
        << "cut at " << cut;
  }
}

TEST_P(ImageFixtures, TruncatedCopiesFailWithAReason) {
  const Fixture& f = GetParam();
  // Covers no data, a lone byte, one byte less than the 18-byte TGA header, and a loss of half the
  // file.
  std::vector<size_t> cuts = {0, 1, 17, f.file.size() / 2};
  if (f.last_byte_matters) cuts.push_back(f.file.size() - 1);
  for (size_t cut : cuts) {
    ImageResult result = DecodeImage(std::span(f.file.data(), cut));
    EXPECT_FALSE(result.ok()) << "cut at " << cut;
    // A failure must not hand back a partly decoded image, whatever had been read before the data
    // ran out.
    EXPECT_TRUE(result.image.empty()) << "cut at " << cut;
    EXPECT_FALSE(result.error.empty()) << "cut at " << cut;
  }
}

// 16-bit samples are the stored values scaled to 8 bits: a file without colour chunks is not
// taken as linear light, so mid grey stays 128.
TEST(PngSixteenBits, ScalesStoredValuesWithoutGamma) {
  struct Case {
    const char* name;
    Bytes file;
    StoredFormat stored;
    std::vector<uint8_t> bgra;
  };
  // 65535 / 255 is 257, so 77 * 257 comes back as exactly 77, while 32768 / 257 is about 127.5 and
  // rounds to 128. Taken as linear light and converted to sRGB, that mid grey would be near 188.
  // Expected bytes are in BGRA order, so the rgb samples 65535, 32768, 0 read 0, 128, 255.
  const Case cases[] = {
      {"grey",
       Png16(4, 1, PNG_COLOR_TYPE_GRAY, {0, 32768, 65535, 77 * 257}),
       StoredFormat::L8,
       {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255, 77, 77, 77, 255}},
      {"rgb",
       Png16(1, 1, PNG_COLOR_TYPE_RGB, {65535, 32768, 0}),
       StoredFormat::X8R8G8B8,
       {0, 128, 255, 255}},
      {"rgba",
       Png16(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, {128 * 257, 64 * 257, 192 * 257, 32768, 0, 0, 0, 0}),
       StoredFormat::A8R8G8B8,
       {192, 64, 128, 128, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageResult result = DecodeImage(c.file);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.image.info.format, c.stored);
    const platform::ImageLevel& level = result.image.levels[0];
    // Compares as many bytes as the case lists; the images are one row high, so no row pitch comes
    // into it.
    EXPECT_EQ(std::vector<uint8_t>(level.bytes.begin(), level.bytes.begin() + c.bgra.size()),
              c.bgra);
  }
}

// Fixtures() runs when googletest registers the tests, and the lambda replaces the default numeric
// suffix with the fixture's name.
INSTANTIATE_TEST_SUITE_P(Files, ImageFixtures, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<Fixture>& info) {
                           return info.param.name;
                         });

// Mutations of a valid file, each with the words its reason must contain.
struct Corruption {
  const char* name;
  // Called inside the test, so the broken file is built when its test runs and not at
  // registration.
  std::function<Bytes()> make;
  // A fragment to look for, not the full message, so the wording around it can change.
  const char* reason;
};

// Starts from a 16x16 DXT1 header. That level needs 16 blocks of 8 bytes, 128 in all, so the
// default payload of 64 is short. Cases expecting another reason thereby also require the header
// to be refused before the payload is measured.
Bytes Dxt1Header(std::function<void(DdsHeader&)> change, size_t payload_bytes = 64) {
  DdsHeader d;
  d.width = 16;
  d.height = 16;
  d.pf_flags = 0x4;
  d.four_cc = FourCC("DXT1");
  // Runs after the defaults are set, so a case can override any of them.
  change(d);
  return DdsFile(d, Bytes(payload_bytes, 0));
}

// Patches a copy, so one source file can serve several cases. The offset must lie inside the file.
Bytes WithByte(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

// PNG with a patched IHDR size and its CRC recomputed, so only the size is wrong.
Bytes PngClaiming(uint32_t width, uint32_t height) {
  Bytes b = Png(Pattern(4, 4, 0));
  auto be32 = [&](size_t at, uint32_t v) {
    // PNG stores numbers with the high byte first: 16385 is written as 00 00 40 01.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  be32(16, width);
  be32(20, height);
  uint32_t crc = 0xFFFFFFFFu;
  // The CRC covers the chunk type at byte 12 and the 13 data bytes up to byte 28, but not the
  // length before them. It has to be computed after both sizes are patched.
  for (size_t i = 12; i < 29; ++i) {
    crc ^= b[i];
    // One bit of the reflected CRC-32 at a time. 0 - (crc & 1) is all ones when the low bit is set
    // and zero otherwise, so the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  be32(29, ~crc);
  return b;
}

std::vector<Corruption> Corruptions() {
  // The BMP cases patch single bytes of little-endian fields. Byte 21 is the top of the width, so
  // 0xFF makes it negative; byte 15 raises the header size from 40 to 0x1028, or 4136; byte 12
  // moves the data offset 4 MiB on, far past the end.
  Bytes bmp = Bmp(Pattern(6, 6, 0), {24});
  // The palette starts at byte 54, after the 14-byte and 40-byte headers, so the case that keeps
  // 60 bytes leaves one and a half entries.
  Bytes bmp8 = Bmp(Pattern(6, 6, 0), {8});
  // Lambdas using bmp or bmp8 capture by value, because they outlive this function. Among the DDS
  // cases, a 16-texel edge allows 5 levels, so 6 is one too many, and 0x7C00 sets five of the six
  // face bits in 0xFC00.
  return {
      {"DdsBadHeaderSize", [] { return Dxt1Header([](DdsHeader& d) { d.size = 100; }); },
       "header size"},
      {"DdsZeroWidth", [] { return Dxt1Header([](DdsHeader& d) { d.width = 0; }); }, "no texels"},
      {"DdsTooWide", [] { return Dxt1Header([](DdsHeader& d) { d.width = 16385; }); },
       "largest supported edge"},
      {"DdsOverDecodedLimit",
       [] {
         // The edges are at the limit and pass, but 16384 * 16384 texels of 4 bytes make 1 GiB.
         // The next case keeps the edges in DXT1, at half a byte per texel or 128 MiB, and must
         // get as far as the truncation check.
         return Dxt1Header([](DdsHeader& d) {
           d.width = d.height = 16384;
           d.pf_flags = 0x41;
           d.bits = 32;
           d.masks[0] = 0xFF0000, d.masks[1] = 0xFF00, d.masks[2] = 0xFF, d.masks[3] = 0xFF000000;
         });
       },
       "more than the limit"},
      {"DdsLargeDxt1HeaderOnly",
       [] { return Dxt1Header([](DdsHeader& d) { d.width = d.height = 16384; }); }, "truncated"},
      {"DdsDx10", [] { return Dxt1Header([](DdsHeader& d) { d.four_cc = FourCC("DX10"); }); },
       "DX10"},
      {"DdsUnknownFourCC",
       [] { return Dxt1Header([](DdsHeader& d) { d.four_cc = FourCC("ATI2"); }); },
       "unsupported compressed"},
      {"DdsVolume",
       [] { return Dxt1Header([](DdsHeader& d) { d.caps2 = 0x200000, d.depth = 4; }); }, "volume"},
      {"DdsCubeMissingAFace",
       [] { return Dxt1Header([](DdsHeader& d) { d.caps2 = 0x200 | 0x7C00; }, 384); }, "six faces"},
      {"DdsCubeNotSquare",
       [] { return Dxt1Header([](DdsHeader& d) { d.width = 32, d.caps2 = 0x200 | 0xFC00; }, 768); },
       "square"},
      {"DdsMoreMipsThanTheChain", [] { return Dxt1Header([](DdsHeader& d) { d.mips = 6; }, 1000); },
       "mip levels"},
      {"DdsSixteenBits",
       [] {
         return Dxt1Header(
             [](DdsHeader& d) { d.pf_flags = 0x40, d.bits = 16, d.masks[0] = 0xF800; });
       },
       "bits per texel"},
      {"DdsMasksNotWholeBytes",
       [] {
         // The first mask covers bits 20 to 29, ten bits across two bytes. The payload of 1024 is
         // the full 16 * 16 * 4, so missing data cannot be the reason for the failure.
         return Dxt1Header(
             [](DdsHeader& d) {
               d.pf_flags = 0x40, d.bits = 32, d.masks[0] = 0x3FF00000, d.masks[1] = 0xFF00,
               d.masks[2] = 0xFF;
             },
             1024);
       },
       "colour masks"},
      {"DdsNoPixelFormat", [] { return Dxt1Header([](DdsHeader& d) { d.pf_flags = 0; }); },
       "pixel format"},
      {"PngTooWide", [] { return PngClaiming(16385, 1); }, "largest supported edge"},
      {"PngTooSmallForItsSize", [] { return PngClaiming(8000, 8000); }, "too small"},
      {"PngBadCrc", [] { return WithByte(Png(Pattern(4, 4, 0)), 30, 0x55); }, "PNG:"},
      {"JpegCmyk", [] { return Jpeg(Pattern(16, 16, 0), JCS_CMYK); }, "CMYK"},
      {"JpegGarbageAfterStart",
       [] { return Bytes{0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78}; }, "JPEG:"},
      {"BmpRunLength", [=] { return WithByte(bmp8, 30, 1); }, "compression"},
      {"BmpSixteenBits", [=] { return WithByte(bmp, 28, 16); }, "bits per texel"},
      {"BmpNegativeWidth", [=] { return WithByte(bmp, 21, 0xFF); }, "negative width"},
      {"BmpHugeHeader", [=] { return WithByte(bmp, 15, 0x10); }, "shorter than its header"},
      {"BmpOddHeaderSize", [=] { return WithByte(bmp, 14, 20); }, "header size"},
      {"BmpDataOffsetPastTheEnd", [=] { return WithByte(bmp, 12, 0x40); }, "truncated"},
      {"BmpPaletteCountPastTheEnd", [=] { return Bytes(bmp8.begin(), bmp8.begin() + 60); },
       "palette"},
      {"TgaColourMapped",
       [] {
         // TGA has no signature at its start, so an image type the decoder does not accept is
         // reported like an unknown file.
         return Bytes{0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 1, 2, 3, 4, 5, 6, 0};
       },
       "unrecognised"},
      {"TgaRunPastTheData",
       [] {
         // One row of 200 texels at 24 bits. Packet byte 0x05 has its top bit clear and announces
         // 6 literal texels, 18 bytes, but just 6 bytes follow.
         return Bytes{0, 0, 10, 0,  0, 0,    0, 0, 0, 0,    0, 0, 200,
                      0, 1, 0,  24, 0, 0x05, 1, 2, 3, 0xFF, 1, 2};
       },
       "truncated"},
      {"Unknown", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}; }, "unrecognised"},
      {"Empty", [] { return Bytes{}; }, "no data"},
  };
}

void PrintTo(const Corruption& c, std::ostream* os) {
  *os << c.name;
}

class ImageCorruptions : public testing::TestWithParam<Corruption> {};

TEST_P(ImageCorruptions, FailWithTheirReason) {
  Bytes file = GetParam().make();
  ImageResult result = DecodeImage(file);
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.image.empty());
  // The full message is printed on a mismatch, which shows when a file was refused by a different
  // check than the intended one.
  EXPECT_NE(result.error.find(GetParam().reason), std::string::npos) << result.error;
}

INSTANTIATE_TEST_SUITE_P(Files, ImageCorruptions, testing::ValuesIn(Corruptions()),
                         [](const testing::TestParamInfo<Corruption>& info) {
                           return info.param.name;
                         });

// One block decoded by hand against the published interpolation rules.
Image OneBlock(PixelFormat format, Bytes block, uint32_t width = 4, uint32_t height = 4) {
  Image image;
  image.format = format;
  image.info.width = width;
  image.info.height = height;
  platform::ImageLevel level;
  level.width = width;
  level.height = height;
  // One row of blocks is the whole payload, so the pitch is the block's size; this holds for
  // heights up to four. It must be read before the block is moved away on the next line.
  level.pitch = block.size();
  level.bytes = std::move(block);
  image.levels.push_back(std::move(level));
  return platform::DecompressToBgra(image);
}

// Returns blue, green, red, alpha from level 0. The coordinates are not checked against the
// level's size.
std::vector<uint8_t> Texel(const Image& image, uint32_t x, uint32_t y) {
  const uint8_t* t = &image.levels[0].bytes[y * image.levels[0].pitch + x * 4];
  return {t[0], t[1], t[2], t[3]};
}

TEST(DxtDecompression, ColourBlocksInterpolateOrCutOut) {
  // Red (0xF800) over blue (0x001F): four colours, indices 0, 1, 2, 3 in the first row.
  Bytes four = {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0};
  // Indices take two bits each from the low end, so 0b11100100 reads 0, 1, 2, 3. End points are
  // little-endian: the bytes 00 F8 are 0xF800.
  Image a = OneBlock(PixelFormat::Dxt1, four);
  EXPECT_EQ(Texel(a, 0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(Texel(a, 1, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
  // Index 2 is two thirds of the first end point and one third of the second: red 170, blue 85.
  // Index 3 is the reverse.
  EXPECT_EQ(Texel(a, 2, 0), (std::vector<uint8_t>{85, 0, 170, 255}));
  EXPECT_EQ(Texel(a, 3, 0), (std::vector<uint8_t>{170, 0, 85, 255}));
  EXPECT_EQ(Texel(a, 3, 3), (std::vector<uint8_t>{0, 0, 255, 255}));

  // Swapped end points: three colours and transparent black.
  Bytes three = {0x1F, 0x00, 0x00, 0xF8, 0b11100100, 0, 0, 0};
  Image b = OneBlock(PixelFormat::Dxt1, three);
  // Index 2 is now the plain average, 255 / 2 cut down to 127, and index 3 is transparent.
  EXPECT_EQ(Texel(b, 2, 0), (std::vector<uint8_t>{127, 0, 127, 255}));
  EXPECT_EQ(Texel(b, 3, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Equal end points count as the three-colour order too.
  Bytes equal = {0x1F, 0x00, 0x1F, 0x00, 0b11000000, 0, 0, 0};
  EXPECT_EQ(Texel(OneBlock(PixelFormat::Dxt1, equal), 3, 0), (std::vector<uint8_t>{0, 0, 0, 0}));

  // The same colour block inside DXT3 always has four colours.
  Bytes dxt3(8, 0xFF);
  dxt3.insert(dxt3.end(), three.begin(), three.end());
  // Blue is the first end point here, so index 3 gives blue 255 / 3 = 85 and red 170, where DXT1
  // gave transparent black.
  EXPECT_EQ(Texel(OneBlock(PixelFormat::Dxt3, dxt3), 3, 0),
            (std::vector<uint8_t>{85, 0, 170, 255}));
}

TEST(DxtDecompression, AlphaBlocks) {
  Bytes colour = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  // DXT3: four bits per texel, low nibble first.
  Bytes dxt3 = {0x30, 0xF0, 0, 0, 0, 0, 0, 0x0F};
  dxt3.insert(dxt3.end(), colour.begin(), colour.end());
  Image a = OneBlock(PixelFormat::Dxt3, dxt3);
  // A nibble is widened by 17: byte 0x30 gives 0 and then 3 * 17 = 51. The final 0x0F holds the
  // last two texels of row 3, so texel 2 is 255 and texel 3 is 0.
  EXPECT_EQ(Texel(a, 0, 0)[3], 0);
  EXPECT_EQ(Texel(a, 1, 0)[3], 51);
  EXPECT_EQ(Texel(a, 3, 0)[3], 255);
  EXPECT_EQ(Texel(a, 2, 3)[3], 255);
  EXPECT_EQ(Texel(a, 3, 3)[3], 0);

  // DXT5 eight-value form (a0 > a1): indices 0, 1, 2, 7 in the first four texels, three bits each.
  uint32_t bits = 0 | (1 << 3) | (2 << 6) | (7 << 9);
  // bits is 0x0E88, stored low byte first as 88 0E. Texel 3's index straddles neither byte, but
  // texel 2's does.
  Bytes eight = {210, 0, static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), 0, 0, 0, 0};
  eight.insert(eight.end(), colour.begin(), colour.end());
  Image b = OneBlock(PixelFormat::Dxt5, eight);
  EXPECT_EQ(Texel(b, 0, 0)[3], 210);
  EXPECT_EQ(Texel(b, 1, 0)[3], 0);
  // Index 2 is (6 * 210 + 0) / 7 = 180, and index 7 is (210 + 6 * 0) / 7 = 30.
  EXPECT_EQ(Texel(b, 2, 0)[3], 180);
  EXPECT_EQ(Texel(b, 3, 0)[3], 30);

  // Six-value form (a0 <= a1): indices 6 and 7 are 0 and 255.
  Bytes six = {50, 100, static_cast<uint8_t>(6 | (7 << 3) | (2 << 6)), 0, 0, 0, 0, 0};
  six.insert(six.end(), colour.begin(), colour.end());
  Image c = OneBlock(PixelFormat::Dxt5, six);
  EXPECT_EQ(Texel(c, 0, 0)[3], 0);
  EXPECT_EQ(Texel(c, 1, 0)[3], 255);
  // Between the end points this form steps in fifths: index 2 is (4 * 50 + 100) / 5 = 60.
  EXPECT_EQ(Texel(c, 2, 0)[3], 60);
}

TEST(DxtDecompression, ShortLevelDecodesAsZeroesInsteadOfOverreading) {
  // A DXT1 block takes 8 bytes and just 2 are given. The output must still have its full 4 * 4 * 4
  // = 64 bytes.
  Image image = OneBlock(PixelFormat::Dxt1, Bytes{0xFF, 0xFF}, 4, 4);
  ASSERT_EQ(image.levels[0].bytes.size(), 64u);
  EXPECT_EQ(Texel(image, 3, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(TgaWriter, HeaderAndRowsInEitherMemoryOrder) {
  Pixels p = Pattern(5, 3, 1, 8, true);
  // Rows padded in memory, and a bottom-first copy as a GL read-back gives them.
  size_t pitch = 5 * 4 + 12;
  // The 0xEE filler stands in the 12 padding bytes of each row, so a writer that copied padding
  // would put it in the file.
  std::vector<uint8_t> top_first(pitch * 3, 0xEE), bottom_first(pitch * 3, 0xEE);
  for (uint32_t y = 0; y < 3; ++y) {
    std::memcpy(&top_first[y * pitch], p.At(0, y), 20);
    // Image row 0 goes to the last memory row, 2, and row 2 to memory row 0.
    std::memcpy(&bottom_first[(2 - y) * pitch], p.At(0, y), 20);
  }
  Bytes a = platform::EncodeTga({top_first.data(), 5, 3, pitch, false}, platform::TgaDepth::Bgra32);
  Bytes b =
      platform::EncodeTga({bottom_first.data(), 5, 3, pitch, true}, platform::TgaDepth::Bgra32);
  ASSERT_EQ(a.size(), 18u + 5 * 3 * 4);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[2], 2);  // uncompressed true colour
  EXPECT_EQ(a[16], 32);
  EXPECT_EQ(a[17], 0x28);                             // eight alpha bits, top-left origin
  EXPECT_EQ(0, std::memcmp(&a[18], p.At(0, 0), 20));  // the top row comes first

  Bytes c = platform::EncodeTga({top_first.data(), 5, 3, pitch, false}, platform::TgaDepth::Bgr24);
  ASSERT_EQ(c.size(), 18u + 5 * 3 * 3);
  EXPECT_EQ(c[16], 24);
  EXPECT_EQ(c[17], 0x20);
  EXPECT_EQ(0, std::memcmp(&c[18], p.At(0, 0), 3));

  EXPECT_TRUE(
      platform::EncodeTga({nullptr, 5, 3, pitch, false}, platform::TgaDepth::Bgra32).empty());
  // A pitch of 16 cannot hold five texels of 4 bytes, so the writer must refuse it and return
  // nothing.
  EXPECT_TRUE(
      platform::EncodeTga({top_first.data(), 5, 3, 16, false}, platform::TgaDepth::Bgra32).empty());
}

class TgaFile : public testing::Test {
 protected:
  // Directory iteration has no fixed order, so compare the result directly only when at most one
  // name is expected.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename());
    return names;
  }
  // Must stay declared before folder_, which is initialised from it.
  test_support::TempFolder scratch_{"image"};
  const std::string folder_ = scratch_.string();
};

TEST_F(TgaFile, WritesAndOverwritesInPlaceWithoutLeftovers) {
  // Both images hold 16 texels, so the two files have the same length and the second write shows
  // in the contents, not the size.
  Pixels first = Pattern(4, 4, 0), second = Pattern(8, 2, 1);
  std::string path = folder_ + "/TEMPORARY_TEST1.tga";
  std::string error;
  ASSERT_TRUE(platform::WriteTgaFile(path, {first.bgra.data(), 4, 4, 16},
                                     platform::TgaDepth::Bgra32, &error))
      << error;
  ASSERT_TRUE(platform::WriteTgaFile(path, {second.bgra.data(), 8, 2, 32},
                                     platform::TgaDepth::Bgra32, &error))
      << error;
  // Also proves that no helper file stays beside the target after two writes.
  EXPECT_EQ(Names(), std::vector<std::string>{"TEMPORARY_TEST1.tga"});
  std::ifstream in(path, std::ios::binary);
  Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ImageResult back = platform::DecodeTga(written);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.image.levels[0].bytes, second.bgra);
}

TEST_F(TgaFile, FailureLeavesNoFile) {
  Pixels p = Pattern(4, 4, 0);
  std::string error;
  EXPECT_FALSE(platform::WriteTgaFile(folder_ + "/missing/shot.tga", {p.bgra.data(), 4, 4, 16},
                                      platform::TgaDepth::Bgr24, &error));
  EXPECT_NE(error.find("shot.tga"), std::string::npos);
  // Zero width is refused in a folder that does exist, and the call leaves out the error pointer,
  // which is optional.
  EXPECT_FALSE(platform::WriteTgaFile(folder_ + "/empty.tga", {p.bgra.data(), 0, 4, 16},
                                      platform::TgaDepth::Bgr24));
  EXPECT_TRUE(Names().empty());
}

TEST(ImageWriters, DdsRoundTripsEveryFaceAndLevel) {
  for (const Bytes& file : {DxtDds("DXT1", 16, 16, 5, 6), DxtDds("DXT5", 12, 20, 3, 1, true),
                            RgbDds(Pattern(6, 5, 0, 8, true), "BGRA", true, 3),
                            RgbDds(Pattern(6, 5, 0), "BGRx", false)}) {
    ImageResult first = DecodeImage(file);
    ASSERT_TRUE(first.ok()) << first.error;
    ImageResult again = DecodeImage(platform::EncodeDds(first.image));
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(again.image.info.format, first.image.info.format);
    EXPECT_EQ(again.image.info.faces, first.image.info.faces);
    EXPECT_EQ(again.image.info.mip_levels, first.image.info.mip_levels);
    ASSERT_EQ(again.image.levels.size(), first.image.levels.size());
    for (size_t i = 0; i < first.image.levels.size(); ++i) {
      // DXT levels stay compressed in the decoded image, so stored blocks are compared byte for
      // byte with no recompression loss.
      EXPECT_EQ(again.image.levels[i].bytes, first.image.levels[i].bytes) << "level " << i;
    }
  }
}

TEST(ImageWriters, DdsRefusesLevelsThatDoNotMatchTheInfo) {
  ImageResult decoded = DecodeImage(DxtDds("DXT1", 16, 16, 3));
  ASSERT_TRUE(decoded.ok());
  Image missing_level = decoded.image;
  // info still claims three levels while two remain, so the writer has to compare the list with
  // the info.
  missing_level.levels.pop_back();
  EXPECT_TRUE(platform::EncodeDds(missing_level).empty());
  Image short_bytes = decoded.image;
  // Level 1 is 8x8, which takes four blocks or 32 bytes; 4 bytes cannot fill it.
  short_bytes.levels[1].bytes.resize(4);
  EXPECT_TRUE(platform::EncodeDds(short_bytes).empty());
}

TEST(ImageWriters, PngRoundTripsBottomUpRows) {
  Pixels p = Pattern(9, 7, 2, 8, true);
  std::vector<uint8_t> flipped(p.bgra.size());
  // A row is 9 * 4 = 36 bytes. Writing row y to 6 - y puts the bottom row first, which the final
  // true passed to EncodePng declares.
  for (uint32_t y = 0; y < 7; ++y) std::memcpy(&flipped[(6 - y) * 36], p.At(0, y), 36);
  ImageResult back = platform::DecodePng(platform::EncodePng({flipped.data(), 9, 7, 36, true}));
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.image.levels[0].bytes, p.bgra);
}

TEST(ImageBuffers, BgraImageIsZeroedAndBounded) {
  Image lockable = Image::Bgra(192, 144);
  ASSERT_EQ(lockable.levels.size(), 1u);
  EXPECT_EQ(lockable.info.width, 192u);
  EXPECT_EQ(lockable.info.height, 144u);
  // 192 texels of 4 bytes, with no padding between rows.
  EXPECT_EQ(lockable.levels[0].pitch, 768u);
  EXPECT_EQ(lockable.levels[0].bytes, std::vector<uint8_t>(768 * 144, 0));
  EXPECT_TRUE(Image::Bgra(0, 10).empty());
  EXPECT_TRUE(Image::Bgra(16385, 1).empty());
  EXPECT_TRUE(Image::Bgra(16384, 16384).empty());  // a gigabyte of texels
}

}  // namespace
