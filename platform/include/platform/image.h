#pragma once
// CPU-side images: DDS, PNG, JPEG, BMP and TGA files held in memory are decoded into faces and
// mip levels, and TGA, DDS and PNG files are written. No GPU code lives here. Every function is
// pure and safe to call from any thread, so textures can decode on pool workers and upload on
// the main thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Decoders refuse an edge longer than this, and images whose decoded bytes (all faces and
// levels together) would exceed kMaxDecodedBytes.
inline constexpr uint32_t kMaxImageDimension = 16384;
inline constexpr size_t kMaxDecodedBytes = size_t{256} << 20;

// The kind of file the bytes held.
enum class ImageFileFormat { Unknown, Bmp, Jpeg, Tga, Png, Dds };

// The pixel format as the file stores it: what an image-info query about the file answers.
enum class StoredFormat {
  Unknown,
  Dxt1,
  Dxt2,
  Dxt3,
  Dxt4,
  Dxt5,
  A8R8G8B8,
  X8R8G8B8,
  A8B8G8R8,
  X8B8G8R8,
  R8G8B8,
  P8,  // palette indices (BMP of 1, 4 or 8 bits)
  L8,  // grey
};

// True for DXT1 to DXT5: the formats a ".dds" texture is expected to hold.
bool IsBlockCompressed(StoredFormat format);

// Layout of decoded bytes: BGRA8 texels (bytes B, G, R, A), or 4x4 blocks kept as the file had
// them so they can go to the GPU compressed. DXT2 and DXT4 keep the block layout of DXT3 and DXT5.
enum class PixelFormat { Bgra8, Dxt1, Dxt3, Dxt5 };

// What the file says about the image.
struct ImageInfo {
  uint32_t width = 0;       // top level, texels
  uint32_t height = 0;      // top level, texels
  uint32_t depth = 1;       // volume files are refused, so always 1
  uint32_t faces = 1;       // 6 for a cube map, in the order +X, -X, +Y, -Y, +Z, -Z
  uint32_t mip_levels = 1;  // levels held by the file (only DDS holds more than one)
  StoredFormat format = StoredFormat::Unknown;
  ImageFileFormat file_format = ImageFileFormat::Unknown;
};

// One mip level of one face. Rows run top first.
struct ImageLevel {
  uint32_t width = 0;   // texels
  uint32_t height = 0;  // texels
  size_t pitch = 0;  // bytes from one row to the next; for DXT, from one row of blocks to the next
  std::vector<uint8_t> bytes;  // pitch times the number of rows (of blocks, for DXT)
};

struct Image {
  ImageInfo info;
  PixelFormat format = PixelFormat::Bgra8;
  std::vector<ImageLevel> levels;  // face-major: levels[face * info.mip_levels + mip]

  bool empty() const { return levels.empty(); }
  const ImageLevel& Level(uint32_t face, uint32_t mip) const {
    return levels[size_t{face} * info.mip_levels + mip];
  }
  ImageLevel& Level(uint32_t face, uint32_t mip) {
    return levels[size_t{face} * info.mip_levels + mip];
  }

  // One level of zeroed BGRA8 texels (such as the CPU copy of a lockable texture); empty when
  // a size is 0 or beyond the limits.
  static Image Bgra(uint32_t width, uint32_t height);
};

// A decoded image, or the reason there is none.
struct ImageResult {
  Image image;        // empty on failure
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Recognises a file by its signature (TGA, which has none, by a plausible header).
ImageFileFormat DetectImageFileFormat(std::span<const uint8_t> bytes);

// The top level's size as the file's header gives it, read without decoding anything, so that a
// caller can refuse a picture larger than it needs before it costs memory. False when the format
// is not recognised or the header is cut short; a true answer does not promise the rest decodes.
[[nodiscard]] bool ReadImageSize(std::span<const uint8_t> bytes, uint32_t* width, uint32_t* height);

// Decodes whichever format DetectImageFileFormat recognises. A truncated, corrupt or unsupported
// file gives an empty image and a one-line reason; it never reads past the bytes given.
ImageResult DecodeImage(std::span<const uint8_t> bytes);

// DXT1/2/3/4/5 (kept compressed) or 24/32-bit RGB with byte-aligned masks; 2D or a cube map
// with all six faces; with its mip chain.
ImageResult DecodeDds(std::span<const uint8_t> bytes);
// Any PNG, to BGRA8 (sRGB, 8 bits).
ImageResult DecodePng(std::span<const uint8_t> bytes);
// Baseline and progressive JPEG, greyscale or colour, to BGRA8 with alpha 255.
ImageResult DecodeJpeg(std::span<const uint8_t> bytes);
// Uncompressed BMP of 1, 4, 8 (palette), 24 or 32 bits, bottom-up or top-down, to BGRA8.
ImageResult DecodeBmp(std::span<const uint8_t> bytes);
// TGA of 24 or 32 bits, or 8-bit grey, plain or run-length encoded, any origin, to BGRA8.
ImageResult DecodeTga(std::span<const uint8_t> bytes);

// A BGRA8 copy of every face and level, block-compressed texels decompressed; the info is kept.
Image DecompressToBgra(const Image& image);

// Levels of a whole mip chain from width x height down to 1 x 1.
uint32_t FullMipChainLevels(uint32_t width, uint32_t height);

// Gives a BGRA8 image of one level per face its whole mip chain, each level half the size of the
// one above down to 1 x 1; false (the image untouched) unless both sides are powers of two, the
// shapes where every texel below comes from whole 2 x 2 texels above. Each channel is filtered as
// llvmpipe's linear blit does it, so the chain equals the one the driver would generate.
[[nodiscard]] bool AddMipChain(Image* image);

// A view of BGRA8 rows held by someone else. bottom_up rows run bottom first, as a GL read-back
// of the frame buffer gives them; the others run top first.
struct BgraRows {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t pitch = 0;  // bytes from one row in memory to the next, at least width * 4
  bool bottom_up = false;
};

// The rows of one BGRA8 level.
BgraRows RowsOf(const ImageLevel& level);

enum class TgaDepth { Bgr24, Bgra32 };

// An uncompressed true-colour TGA: 24 bits drop alpha, 32 bits keep it (8 alpha bits declared).
// The file always declares the top-left origin and stores its rows top first, whatever order the
// view's rows are in, so readers that honour the origin and readers that only note it agree.
// Empty when the view is unusable.
std::vector<uint8_t> EncodeTga(const BgraRows& rows, TgaDepth depth);

// Writes EncodeTga's bytes to path through a temporary file renamed into place, so a failed
// write leaves no file behind. False, with the reason in error when given, on any failure.
[[nodiscard]] bool WriteTgaFile(const std::string& path, const BgraRows& rows, TgaDepth depth,
                                std::string* error = nullptr);

// An 8-bit RGBA PNG of the rows; empty on failure.
std::vector<uint8_t> EncodePng(const BgraRows& rows);

// A DDS file of the image: DXT blocks under their FourCC, BGRA8 as A8R8G8B8 (X8R8G8B8 when the
// info says so), every face and level. Empty when the levels do not match the info.
std::vector<uint8_t> EncodeDds(const Image& image);

}  // namespace platform
