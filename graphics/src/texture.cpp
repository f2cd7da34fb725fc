/*
 * Creates 2D and cube textures from files, from memory or as empty lockable surfaces, and keeps
 * the shared default textures. Image data takes one path: the bytes are decoded, stretched to
 * power-of-two sides where needed, checked for being all black and turned into a device texture,
 * whose description Take copies into the texture object. The device handle is read and replaced
 * under a mutex. Only dynamic textures let go of it in Unload, and their Load creates a new
 * surface from the stored size, level count and format.
 */
#include "graphics/texture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string_view>

#include "core/files.h"
#include "platform/dialogs.h"
#include "platform/image.h"
#include "platform/main_thread.h"
#include "whole_file.h"

namespace Graphics {
namespace {

using platform::gpu::Format;
using platform::gpu::TextureType;

constexpr const char* kMemoryTextureName = "FROM_MEM_FILE";
constexpr const char* kLockableTextureName = "TexToLock";
constexpr const char* kWarningTitle = "Warning";

// Bilinear stretch of BGRA8 rows (texel centres mapped onto texel centres).
platform::ImageLevel Stretch(const platform::ImageLevel& source, uint32_t width, uint32_t height) {
  platform::ImageLevel out;
  out.width = width;
  out.height = height;
  out.pitch = size_t{width} * 4;
  out.bytes.resize(out.pitch * height);
  const float scale_x = static_cast<float>(source.width) / static_cast<float>(width);
  const float scale_y = static_cast<float>(source.height) / static_cast<float>(height);
  const auto last_x = static_cast<float>(source.width - 1);
  const auto last_y = static_cast<float>(source.height - 1);
  for (uint32_t y = 0; y < height; ++y) {
    // Going from 3 rows to 4, row 1 maps to 1.5 * 0.75 - 0.5 = 0.625, so it mixes source rows 0
    // and 1 with weight 0.625 on row 1. Row 0 would map to -0.125 and is clamped to the edge.
    float sy = std::clamp((static_cast<float>(y) + 0.5f) * scale_y - 0.5f, 0.0f, last_y);
    auto y0 = static_cast<uint32_t>(sy);
    // On the last row both samples are the same one, which keeps the read inside the image.
    uint32_t y1 = std::min(y0 + 1, source.height - 1);
    float fy = sy - static_cast<float>(y0);
    for (uint32_t x = 0; x < width; ++x) {
      float sx = std::clamp((static_cast<float>(x) + 0.5f) * scale_x - 0.5f, 0.0f, last_x);
      auto x0 = static_cast<uint32_t>(sx);
      uint32_t x1 = std::min(x0 + 1, source.width - 1);
      float fx = sx - static_cast<float>(x0);
      const uint8_t* a = &source.bytes[y0 * source.pitch + x0 * 4];
      const uint8_t* b = &source.bytes[y0 * source.pitch + x1 * 4];
      const uint8_t* c = &source.bytes[y1 * source.pitch + x0 * 4];
      const uint8_t* d = &source.bytes[y1 * source.pitch + x1 * 4];
      uint8_t* t = &out.bytes[y * out.pitch + x * 4];
      for (int i = 0; i < 4; ++i) {
        float top = static_cast<float>(a[i]) + (static_cast<float>(b[i]) - a[i]) * fx;
        float bottom = static_cast<float>(c[i]) + (static_cast<float>(d[i]) - c[i]) * fx;
        // Rounds to nearest; a plain cast would truncate and darken the picture slightly.
        t[i] = static_cast<uint8_t>(std::lround(top + (bottom - top) * fy));
      }
    }
  }
  return out;
}

// The device texture of an image is a power of two on each side, the image stretched over it;
// its mip chain is made again from the stretched top level.
platform::Image FitToPowerOfTwo(platform::Image image) {
  // An image that already fits passes through untouched, with its compression and its own mip
  // levels.
  if (std::has_single_bit(image.info.width) && std::has_single_bit(image.info.height)) return image;
  // Stretching needs plain BGRA8 texels, so any other format is decompressed first.
  platform::Image texels =
      image.format == platform::PixelFormat::Bgra8 ? std::move(image) : DecompressToBgra(image);
  // Sides round up, never down: 300 by 200 becomes 512 by 256, and a side of 64 stays 64.
  const uint32_t width = std::bit_ceil(texels.info.width);
  const uint32_t height = std::bit_ceil(texels.info.height);
  platform::Image out;
  out.info = texels.info;
  out.info.width = width;
  out.info.height = height;
  out.info.mip_levels = 1;
  out.format = platform::PixelFormat::Bgra8;
  // Only the top level of each face is stretched, in agreement with the mip_levels of 1 set above.
  for (uint32_t face = 0; face < texels.info.faces; ++face) {
    out.levels.push_back(Stretch(texels.Level(face, 0), width, height));
  }
  return out;
}

// Stops at the first texel with colour, which most images have in their first row.
bool OnlyBlack(const platform::Image& image) {
  // Block-compressed and other formats are not examined and count as not black, even when they
  // hold nothing but black.
  if (image.format != platform::PixelFormat::Bgra8 || image.empty()) return false;
  for (const platform::ImageLevel& level : image.levels) {
    for (uint32_t y = 0; y < level.height; ++y) {
      const uint8_t* row = level.bytes.data() + y * level.pitch;
      for (uint32_t x = 0; x < level.width; ++x) {
        // Alpha is left out: a transparent or opaque black texel counts as black alike.
        if ((row[x * 4] | row[x * 4 + 1] | row[x * 4 + 2]) != 0) return false;
      }
    }
  }
  return true;
}

// Compares the last three characters exactly, so a name ending in "DDS" in capitals brings no
// warning.
bool WarnsUncompressed(const std::string& path, platform::StoredFormat stored) {
  return !platform::IsBlockCompressed(stored) && path.size() >= 4 &&
         path.compare(path.size() - 3, 3, "dds") == 0;
}

// On the main thread the box is shown at once, and the call returns after it is closed. Elsewhere
// the text moves into posted work, so the loading thread goes on without waiting.
void ShowUncompressedWarning(const std::string& path) {
  std::string text = "Uncompressed Texture Found: " + path;
  if (platform::IsMainThread()) {
    platform::MessageBox(text, kWarningTitle, platform::kBoxIconError);
    return;
  }
  // A box on a worker would hold the load, and with it the main thread waiting for the pool.
  platform::PostMainThreadWork([text = std::move(text)] {
    platform::MessageBox(text, kWarningTitle, platform::kBoxIconError);
  });
}

// Decodes the bytes into a device texture of the type; false when they are no usable image.
bool MakeTexture(const uint8_t* bytes, size_t size, TextureType type, bool from_second_level,
                 CreatedTexture* out, platform::StoredFormat* stored) {
  platform::ImageResult decoded = platform::DecodeImage({bytes, size});
  if (!decoded.ok()) return false;
  // A flat image cannot supply the six sides of a cube.
  if (type == TextureType::kCube && decoded.image.info.faces != 6) return false;
  // The original size has to be taken here, because the image is moved away and may be stretched
  // below.
  const uint32_t image_width = decoded.image.info.width;
  const uint32_t image_height = decoded.image.info.height;
  *stored = decoded.image.info.format;
  platform::Image fitted = FitToPowerOfTwo(std::move(decoded.image));
  CreatedTexture created;
  // These are the sides of the fitted top level, also when from_second_level asks the device
  // texture to begin one level further down.
  created.width = fitted.info.width;
  created.height = fitted.info.height;
  created.image_width = image_width;
  created.image_height = image_height;
  created.only_black = OnlyBlack(fitted);
  created.texture =
      platform::gpu::Texture::FromImage(std::move(fitted), type, true, from_second_level);
  // The caller's output is written only after this point, so a failure leaves it as it was.
  if (!created.texture) return false;
  *out = std::move(created);
  return true;
}

}  // namespace

// The index is what textures keep in format_index_. Values outside 0 to 4 give kUnknown, which the
// Load methods refuse.
Format FormatFromIndex(int32_t index) {
  switch (index) {
    case 0:
      return Format::kA8R8G8B8;
    case 1:
      return Format::kA2R10G10B10;
    case 2:
      return Format::kA2B10G10R10;
    case 3:
      return Format::kR16F;
    case 4:
      return Format::kR32F;
    default:
      return Format::kUnknown;
  }
}

// With memory given, path is used only for the warning and no file is opened; with null memory the
// size argument is ignored and replaced by the file's.
bool CreateTextureFromFile(const std::string& path, const void* memory, size_t size,
                           CreatedTexture* out, bool from_second_level) {
  if (out == nullptr) return false;
  IO::Buffer file;
  const uint8_t* bytes = static_cast<const uint8_t*>(memory);
  if (bytes == nullptr) {
    if (!detail::ReadWholeFile(path, file)) return false;
    bytes = file.data();
    size = file.size();
  }
  // Covers an empty file as well as an empty memory block before the decoder is called.
  if (size == 0) return false;
  platform::StoredFormat stored = platform::StoredFormat::Unknown;
  if (!MakeTexture(bytes, size, TextureType::k2D, from_second_level, out, &stored)) return false;
  // The warning comes after success and does not change the result: the uncompressed texture is
  // still used.
  if (WarnsUncompressed(path, stored)) ShowUncompressedWarning(path);
  return true;
}

// Follows the 2D path but requires six faces, and it gives no warning about uncompressed files.
bool CreateCubeTextureFromFile(const std::string& path, CreatedTexture* out) {
  if (out == nullptr) return false;
  IO::Buffer file;
  if (!detail::ReadWholeFile(path, file)) return false;
  platform::StoredFormat stored = platform::StoredFormat::Unknown;
  return MakeTexture(file.data(), file.size(), TextureType::kCube, false, out, &stored);
}

// --- ITexture ----------------------------------------------------------------------------------

DeviceTexture ITexture::GetD3DTexture() const {
  std::lock_guard lock(mutex_);
  return texture_;
}

void ITexture::SetDeviceTexture(DeviceTexture texture) {
  std::lock_guard lock(mutex_);
  texture_ = std::move(texture);
}

// Keeps two sizes. A 300 by 200 image leaves 512 and 256 in width_ and height_, and 300 and 200 in
// image_width_ and image_height_.
void ITexture::Take(const CreatedTexture& created) {
  width_ = static_cast<float>(created.width);
  height_ = static_cast<float>(created.height);
  image_width_ = static_cast<float>(created.image_width);
  image_height_ = static_cast<float>(created.image_height);
  only_black_ = created.only_black;
  SetDeviceTexture(created.texture);
}

// --- Texture2D ---------------------------------------------------------------------------------

std::shared_ptr<Texture2D> Texture2D::FromFile(const std::string& path, bool from_second_level) {
  CreatedTexture created;
  if (!CreateTextureFromFile(path, nullptr, 0, &created, from_second_level)) return nullptr;
  std::shared_ptr<Texture2D> texture(new Texture2D(path, kResourceTexture2D));
  texture->Take(created);
  texture->SetLoaded(true);
  return texture;
}

std::shared_ptr<Texture2D> Texture2D::FromFileForLoader(const std::string& path) {
  const std::string_view suffix = kSecondLevelSuffix;
  // Undoes SecondLevelName: the suffix selects the smaller version and is removed to get the real
  // path. The strict size test keeps a name made of the suffix alone from turning into an empty
  // path.
  if (path.size() > suffix.size() && path.ends_with(suffix))
    return FromFile(path.substr(0, path.size() - suffix.size()), true);
  return FromFile(path);
}

// The marked name differs from the plain one, so the two versions of a file can be told apart by
// name. It is not a path that can be opened directly.
std::string SecondLevelName(const std::string& name) {
  return name + kSecondLevelSuffix;
}

// Answers from the header, without decoding the image. Anything that cannot be opened or
// understood counts as not large enough.
bool TextureAtLeastTwice(const std::string& path, float width, float height) {
  // Enough for the header of every format the decoder knows but a JPEG's behind large markers,
  // which then simply loads whole.
  constexpr size_t kHeaderBytes = 4096;
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, path);
  if (!file) return false;
  std::array<uint8_t, kHeaderBytes> head{};
  const size_t got = file->Read(head.data(), head.size());
  uint32_t image_width = 0, image_height = 0;
  if (!platform::ReadImageSize({head.data(), got}, &image_width, &image_height)) return false;
  // A header past what the decoder takes (the file then fails to load anyway) has no next power.
  if (image_width > platform::kMaxImageDimension || image_height > platform::kMaxImageDimension)
    return false;
  // Compares the sides the device texture would get. For a wanted width of 256, an image 300 wide
  // rounds up to 512 and passes, while one 256 wide does not; both directions have to pass.
  return 2.0f * width <= static_cast<float>(std::bit_ceil(image_width)) &&
         2.0f * height <= static_cast<float>(std::bit_ceil(image_height));
}

std::shared_ptr<Texture2D> Texture2D::FromMemory(const void* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return nullptr;
  CreatedTexture created;
  // No name to warn about: the image comes from memory.
  if (!CreateTextureFromFile("", buffer, size, &created)) return nullptr;
  std::shared_ptr<Texture2D> texture(new Texture2D(kMemoryTextureName, kResourceTexture2D));
  texture->Take(created);
  texture->SetLoaded(true);
  return texture;
}

std::shared_ptr<Texture2D> Texture2D::CreateLockable(GraphicsDevice* /*device*/, int width,
                                                     int height) {
  std::shared_ptr<Texture2D> texture(new Texture2D(kLockableTextureName, kResourceLockableTexture));
  texture->width_ = static_cast<float>(width);
  texture->height_ = static_cast<float>(height);
  texture->levels_ = 1;
  // Index 0 is kA8R8G8B8 in FormatFromIndex, the same format as used below, so a later Load makes
  // an equal surface.
  texture->format_index_ = 0;
  texture->dynamic_ = true;
  // The sizes are checked while still signed, since a negative one would become huge when cast. If
  // no surface can be made the object is still returned, and LockLevel then gives null.
  if (width > 0 && height > 0 && platform::gpu::CheckTextureFormat(Format::kA8R8G8B8)) {
    texture->SetDeviceTexture(platform::gpu::Texture::CreateLockable(
        TextureType::k2D, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
        Format::kA8R8G8B8));
  }
  texture->SetLoaded(true);
  return texture;
}

// Passing discard tells the device texture that the old contents are not needed. Without a texture
// the pitch is set to 0 along with the null result.
uint8_t* Texture2D::LockLevel(size_t* pitch, bool discard) {
  DeviceTexture texture = GetD3DTexture();
  if (!texture) {
    if (pitch != nullptr) *pitch = 0;
    return nullptr;
  }
  return texture->Lock(pitch, discard);
}

// Both outputs are optional. The return value tells whether there is memory to write to, and a
// successful lock has to be ended with Unlock.
bool Texture2D::LockDiscard(size_t* pitch, uint8_t** bits) {
  uint8_t* first_row = LockLevel(pitch, true);
  if (bits != nullptr) *bits = first_row;
  return first_row != nullptr;
}

uint8_t* Texture2D::Lock(size_t* pitch) {
  return LockLevel(pitch, false);
}

void Texture2D::Unlock() {
  // Fetches the handle again, so the texture must not be replaced between Lock and Unlock, or the
  // wrong one is unlocked.
  if (DeviceTexture texture = GetD3DTexture()) texture->Unlock();
}

bool Texture2D::Write(const uint8_t* rows, int width, int height, size_t pitch) {
  DeviceTexture texture = GetD3DTexture();
  // Rejects sizes below 1 before the casts to unsigned.
  if (!texture || width < 1 || height < 1) return false;
  return texture->Write(rows, static_cast<uint32_t>(width), static_cast<uint32_t>(height), pitch);
}

bool Texture2D::Load() {
  // A texture made from an image has nothing to rebuild here: its device texture stays in place
  // through Unload.
  if (!dynamic_) return true;
  if (Loaded() && !Unload()) return false;
  const Format format = FormatFromIndex(format_index_);
  if (format == Format::kUnknown || !platform::gpu::CheckTextureFormat(format)) return false;
  if (width_ < 1.0f || height_ < 1.0f) return false;
  // The new surface does not take over the old texels, so the owner has to fill it again after a
  // reload.
  DeviceTexture texture = platform::gpu::Texture::CreateLockable(
      TextureType::k2D, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
      static_cast<uint32_t>(std::max(levels_, 1)), format);
  if (!texture) return false;
  SetDeviceTexture(std::move(texture));
  SetLoaded(true);
  return true;
}

bool Texture2D::Unload() {
  // Size, level count and format are kept, as Load needs them to create the surface again. In all
  // other cases nothing is released, and the call still reports success.
  if (Loaded() && dynamic_ && GetD3DTexture()) {
    SetDeviceTexture(nullptr);
    SetLoaded(false);
  }
  return true;
}

// --- TextureCUBE -------------------------------------------------------------------------------

std::shared_ptr<TextureCUBE> TextureCUBE::FromFile(const std::string& path) {
  CreatedTexture created;
  if (!CreateCubeTextureFromFile(path, &created)) return nullptr;
  std::shared_ptr<TextureCUBE> texture(new TextureCUBE(path));
  texture->Take(created);
  texture->SetLoaded(true);
  return texture;
}

std::shared_ptr<TextureCUBE> TextureCUBE::FromFileForLoader(const std::string& path) {
  return FromFile(path);
}

// Unlike the 2D version, this reads a non-dynamic texture from its file again, which relies on
// Name being the path.
bool TextureCUBE::Load() {
  if (Loaded() && !Unload()) return false;
  if (!dynamic_) {
    CreatedTexture created;
    if (!CreateCubeTextureFromFile(Name(), &created)) return false;
    // The old device texture is replaced only at this point, so a failed read leaves the previous
    // one in use.
    Take(created);
    SetLoaded(true);
    return true;
  }
  const Format format = FormatFromIndex(format_index_);
  if (format == Format::kUnknown || !platform::gpu::CheckTextureFormat(format)) return false;
  if (width_ < 1.0f) return false;
  // Cube faces are square, so width_ alone gives the edge and height_ is not consulted.
  const auto edge = static_cast<uint32_t>(width_);
  DeviceTexture texture = platform::gpu::Texture::CreateLockable(
      TextureType::kCube, edge, edge, static_cast<uint32_t>(std::max(levels_, 1)), format);
  if (!texture) return false;
  SetDeviceTexture(std::move(texture));
  SetLoaded(true);
  return true;
}

// A cube read from a file keeps its device texture and stays marked as loaded; only a dynamic one
// is released.
bool TextureCUBE::Unload() {
  if (Loaded() && dynamic_ && GetD3DTexture()) {
    SetDeviceTexture(nullptr);
    SetLoaded(false);
  }
  return true;
}

// --- Default textures --------------------------------------------------------------------------

namespace {

// A texture made on first request and shared afterwards. The mutex covers both the handle and the
// making of it.
class DefaultTexture {
 public:
  explicit DefaultTexture(const char* name) : name_(name) {}

  DeviceTexture Get() {
    // Held while the file is made, so two loads asking at once make it once.
    std::lock_guard lock(mutex_);
    // Folders are tried in order until one yields a texture, and an existing texture ends the loop
    // at once. A complete failure returns an empty handle and is not remembered, so the next
    // request tries again.
    for (const char* folder : kDefaultTextureFolders) {
      if (texture_) break;
      CreatedTexture created;
      if (CreateTextureFromFile(LocateStartupFile(std::string(folder) + name_), nullptr, 0,
                                &created)) {
        texture_ = created.texture;
      }
    }
    return texture_;
  }

  // Drops only the handle held here; the next Get reads the file again.
  void Reset() {
    std::lock_guard lock(mutex_);
    texture_.reset();
  }

 private:
  // Only the pointer is stored, so the name has to outlive the object, as a string constant does.
  const char* name_;
  std::mutex mutex_;
  DeviceTexture texture_;
};

DefaultTexture& DefaultDiffuse() {
  // Created on first use and never deleted, so no destructor runs at exit and the texture object
  // remains usable while other statics are being destroyed.
  static DefaultTexture* texture = new DefaultTexture(kDefaultTextureName);
  return *texture;
}

DefaultTexture& DefaultBump() {
  static DefaultTexture* texture = new DefaultTexture(kDefaultBumpTextureName);
  return *texture;
}

}  // namespace

DeviceTexture GetDefaultTexture() {
  return DefaultDiffuse().Get();
}

DeviceTexture GetDefaultBumpTexture() {
  return DefaultBump().Get();
}

// The two are reset one after the other under separate locks, so a request from another thread in
// between can still get the old bump texture.
void ResetDefaultTextures() {
  DefaultDiffuse().Reset();
  DefaultBump().Reset();
}

}  // namespace Graphics
