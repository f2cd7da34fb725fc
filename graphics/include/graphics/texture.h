#pragma once
// Textures: 2D textures from image files, from images held in memory, or lockable (the video
// player and the webcam preview fill them every frame); cube textures for reflections; the two
// default textures models fall back to.
//
// Threads: textures from files are made on the main thread and on the pool workers that load
// the board's models. A worker decodes the file; the GL object is made on the main thread (see
// platform/gpu_resources.h). Lock, Unlock, Load and Unload run on the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/graphics_resource.h"
#include "platform/gpu_resources.h"

namespace Graphics {

class GraphicsDevice;

// A device texture; the holder's reference stands for the one a caller must release.
using DeviceTexture = std::shared_ptr<platform::gpu::Texture>;

// The format of a dynamic texture's format index: 0 A8R8G8B8, 1 A2R10G10B10, 2 A2B10G10R10,
// 3 R16F, 4 R32F; kUnknown for any other index.
platform::gpu::Format FormatFromIndex(int32_t index);

// What CreateTextureFromFile and CreateCubeTextureFromFile make.
struct CreatedTexture {
  DeviceTexture texture;
  uint32_t width = 0;  // the device texture's top level (each side a power of two)
  uint32_t height = 0;
  uint32_t image_width = 0;  // the image as the file stores it
  uint32_t image_height = 0;
  bool only_black = false;  // every texel's colour is black, whatever its alpha
};

// Makes a device texture from an image file: the whole file at path, or the memory image when
// one is given (path then only names it for the warning). The image is stretched to the next
// power of two on each side, as the device texture's size reports, and gets its mip chain. An
// image that is not block-compressed in a file whose name ends in "dds" (exactly; at least 4
// characters) shows "Uncompressed Texture Found: <path>" under "Warning" and is used anyway;
// from a worker the box is left to the main thread, so the load never waits for it. False for
// a missing, short or undecodable file. Any thread.
// With from_second_level, the device texture holds the chain from its second level on (see
// platform::gpu::Texture::FromImage); the sizes given are still the whole texture's.
[[nodiscard]] bool CreateTextureFromFile(const std::string& path, const void* memory, size_t size,
                                         CreatedTexture* out, bool from_second_level = false);

// The name a 2D content loader knows an image file by when its texture is to be held from the
// second level on: for a picture never drawn larger than half its texture on either side, which
// then draws the same from a quarter of the memory. Its cache entry is apart from the file's.
inline constexpr const char* kSecondLevelSuffix = "#from-second-level";
std::string SecondLevelName(const std::string& name);
// Whether the texture of the image file at path (a resource), stretched to a power of two on
// each side, is at least twice width x height: a picture drawn no larger never samples its top
// level. Reads the file's header only; false when it cannot be read or told.
bool TextureAtLeastTwice(const std::string& path, float width, float height);
// The same for a cube map (a DDS with all six faces); never warns. Any thread.
[[nodiscard]] bool CreateCubeTextureFromFile(const std::string& path, CreatedTexture* out);

// The fields textures share.
class ITexture : public GraphicsResource {
 public:
  float Width() const { return width_; }  // the device texture's top level, texels
  float Height() const { return height_; }
  float ImageWidth() const { return image_width_; }  // as the file stores it; 0 for lockables
  float ImageHeight() const { return image_height_; }
  int32_t Levels() const { return levels_; }
  int32_t FormatIndex() const { return format_index_; }
  bool Dynamic() const { return dynamic_; }
  // Made from an image file whose every texel is black (any alpha): blended over black, any
  // tint of it leaves black.
  bool OnlyBlack() const { return only_black_; }

  // The device texture with a reference for the caller, or null.
  DeviceTexture GetD3DTexture() const;

 protected:
  ITexture(std::string name, int32_t type_id) : GraphicsResource(std::move(name), type_id) {}
  void Take(const CreatedTexture& created);
  void SetDeviceTexture(DeviceTexture texture);

  float width_ = 0.0f;
  float height_ = 0.0f;
  float image_width_ = 0.0f;
  float image_height_ = 0.0f;
  int32_t levels_ = 0;
  int32_t format_index_ = 0;
  bool dynamic_ = false;
  bool only_black_ = false;

 private:
  mutable std::mutex mutex_;
  DeviceTexture texture_;
};

class Texture2D final : public ITexture {
 public:
  // A texture from the image file at path (type 5, levels 0, format index 0, loaded); null when
  // it cannot be made. Nothing is shown for a failure. Any thread.
  static std::shared_ptr<Texture2D> FromFile(const std::string& path,
                                             bool from_second_level = false);
  // The entry of the 2D content loaders: FromFile of the joined root and name, from the second
  // level for a name made by SecondLevelName.
  static std::shared_ptr<Texture2D> FromFileForLoader(const std::string& path);
  // A texture from an image file held in memory (named "FROM_MEM_FILE"); the caller keeps the
  // buffer. Never warns.
  static std::shared_ptr<Texture2D> FromMemory(const void* buffer, size_t size);
  // A dynamic A8R8G8B8 texture of one level named "TexToLock" (type 4), filled through Lock.
  // Without A8R8G8B8 support or for a size below 1 it has no device texture, and Lock fails.
  // The device is where the caller draws; GL keeps one set of objects for every device.
  static std::shared_ptr<Texture2D> CreateLockable(GraphicsDevice* device, int width, int height);

  // Locks level 0 for a whole rewrite: row pitch in bytes and the first row (bytes B, G, R, A,
  // rows top first). False when there is no device texture. Main thread.
  bool LockDiscard(size_t* pitch, uint8_t** bits);
  // Locks level 0 keeping its contents: the first row, or null with pitch 0.
  uint8_t* Lock(size_t* pitch);
  // Sends the locked level to the device.
  void Unlock();
  // Replaces the top-left width x height texels of level 0 with rows (B, G, R, A, rows top
  // first, pitch bytes apart), sent to the device straight from rows: no lock and no copy. False
  // without a device texture or when the texture is locked or smaller. Main thread.
  bool Write(const uint8_t* rows, int width, int height, size_t pitch);

  // A dynamic texture gets a new device texture of its size, levels and format (after a
  // reset); others answer true untouched. False when the format has no device format or the
  // device refuses it.
  [[nodiscard]] bool Load() override;
  // A loaded dynamic texture drops its device texture (before a reset). Always true.
  bool Unload() override;

 private:
  Texture2D(std::string name, int32_t type_id) : ITexture(std::move(name), type_id) {}
  uint8_t* LockLevel(size_t* pitch, bool discard);
};

class TextureCUBE final : public ITexture {
 public:
  // A cube texture from a DDS cube map (type 7); null when it cannot be made. Any thread.
  static std::shared_ptr<TextureCUBE> FromFile(const std::string& path);
  static std::shared_ptr<TextureCUBE> FromFileForLoader(const std::string& path);

  // Reads its file again (or, dynamic, makes a new empty cube of its size and format).
  [[nodiscard]] bool Load() override;
  // A loaded dynamic cube drops its device texture. Always true.
  bool Unload() override;

 private:
  explicit TextureCUBE(std::string name) : ITexture(std::move(name), kResourceTextureCube) {}
};

// A resource of the atlas loader, which nothing asks for an asset: it holds no device data.
class TextureAtlas final : public GraphicsResource {
 public:
  explicit TextureAtlas(std::string name)
      : GraphicsResource(std::move(name), kResourceTextureAtlas) {}
  [[nodiscard]] bool Load() override { return false; }
  bool Unload() override { return true; }
};

// Where the default textures are looked for, in order: the Data folder beside the working folder
// (an installed game), then the one inside it (a build folder, which keeps its outputs inside).
inline constexpr const char* kDefaultTextureFolders[] = {"../Data/Defaults/", "Data/Defaults/"};
inline constexpr const char* kDefaultTextureName = "default.dds";
inline constexpr const char* kDefaultBumpTextureName = "default_bump.dds";

// The default texture and the default normal map, each made on its first request from the first
// folder that holds a usable file, and kept for the rest of the process; null while no file can
// be made, and tried again on the next request. Two requests at once make it once. Any thread.
DeviceTexture GetDefaultTexture();
DeviceTexture GetDefaultBumpTexture();
// Test hook: forgets both, so the next request makes them again.
void ResetDefaultTextures();

}  // namespace Graphics
