/*
 * Keeps textures, buffers, vertex declarations and linked shader programs, with the defaults and
 * ranges of render and sampler states. Textures and buffers hold their data on the CPU until the
 * render thread can send it to GL: at creation, at an unlock or write, or at the latest when
 * Name() is asked. A GL name is stored with the context generation it was made in, so a name from
 * a lost context is forgotten, not used or deleted in the next one. Programs come from an on-disk
 * cache of binaries or a fresh link, and then pass through Introspect, which lists the uniforms
 * for the setters. One attribute table gives both vertex declarations and linked programs their
 * locations.
 */
#include "platform/gpu_resources.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/folders.h"
#include "platform/main_thread.h"
#include "platform/program_cache.h"
#include "platform/regular_file.h"

namespace platform::gpu {
namespace {

// Only ever counts up. A stored GL name means something only while the generation kept beside it
// equals this number.
std::atomic<uint64_t> g_context_generation{1};
// One bit for each Format value, at the place FormatBit gives it.
std::atomic<uint32_t> g_refused_formats{0};
std::atomic<bool> g_expand_block_textures{false};
// Read once in FromImage. A texture already made keeps the channel count it was given then.
std::atomic<bool> g_compact_grey_textures{true};

// Uploads and read-backs bind on a unit of their own, so the device's bindings of units
// 0..kSamplerCount-1 stay as it left them (GL 3.3 has at least 48 units).
constexpr GLenum kWorkUnit = GL_TEXTURE0 + 47;

// The enumeration's values must stay below 32, since a wider shift of a 32-bit number is
// undefined.
uint32_t FormatBit(Format format) {
  return 1u << static_cast<uint32_t>(format);
}

// Bytes in one block of 4 x 4 texels. Any format but kDxt1 answers 16, so callers first make sure
// that they have a block format.
uint32_t BlockBytes(Format format) {
  return format == Format::kDxt1 ? 8 : 16;
}

// The default case stands for kDxt5. UploadLocked asks only after IsBlockFormat has said yes to
// the layout it holds.
GLenum CompressedFormat(Format format) {
  switch (format) {
    case Format::kDxt1:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case Format::kDxt3:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
}

struct GlTexelFormat {
  GLint internal = 0;
  GLenum format = 0;
  GLenum type = 0;
};

// The three GL arguments describe the texels as they lie in memory. With the _REV types the first
// component named takes the lowest bits, so kA2R10G10B10 (GL_BGRA) has blue there and kA2B10G10R10
// (GL_RGBA) has red. Block and unknown formats get zeros, which are no valid upload arguments.
GlTexelFormat TexelFormat(Format format) {
  switch (format) {
    case Format::kA8R8G8B8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::kX8R8G8B8:
      return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    case Format::kA2R10G10B10:
      return {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV};
    case Format::kA2B10G10R10:
      return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
    case Format::kR16F:
      return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case Format::kR32F:
      return {GL_R32F, GL_RED, GL_FLOAT};
    default:
      return {};
  }
}

GLenum TargetOf(TextureType type) {
  return type == TextureType::kCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// GL numbers the six cube faces in a row, so face 0 to 5 gives +X, -X, +Y, -Y, +Z, -Z. A 2D
// texture ignores the face.
GLenum FaceTarget(TextureType type, uint32_t face) {
  return type == TextureType::kCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

GLenum BindingOf(TextureType type) {
  return type == TextureType::kCube ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D;
}

// Binds a texture on the work unit for the scope, then puts back what was there.
class WorkBinding {
 public:
  WorkBinding(TextureType type, GLuint name) : target_(TargetOf(type)) {
    // The caller's unit has to be read before the switch, and the old binding after it, because GL
    // answers a binding query for the active unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active_);
    glActiveTexture(kWorkUnit);
    glGetIntegerv(BindingOf(type), &previous_);
    glBindTexture(target_, name);
  }
  ~WorkBinding() {
    // The old texture goes back while the work unit is still active. With the two lines swapped it
    // would land on the caller's unit.
    glBindTexture(target_, static_cast<GLuint>(previous_));
    glActiveTexture(static_cast<GLenum>(active_));
  }
  WorkBinding(const WorkBinding&) = delete;
  WorkBinding& operator=(const WorkBinding&) = delete;

 private:
  GLenum target_;
  GLint active_ = GL_TEXTURE0;
  GLint previous_ = 0;
};

}  // namespace

// Makes a texture with a single level and no pixels, for drawing into. The bare name goes to the
// caller with no generation beside it, and no Texture object will delete it. Returns 0 when GL
// gives no name.
uint32_t MakeColourTargetTexture(uint32_t width, uint32_t height, bool like_window) {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  WorkBinding binding(TextureType::k2D, name);
  // Level 0 is the only one there is. GL's default range expects a longer chain and would count
  // the texture as incomplete under a mipmapping filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // The upload format is the driver's hint for the layout it keeps. The software renderer
  // follows it for an unsized format only (the window's layout); a sized one gets the back
  // buffer's.
  glTexImage2D(GL_TEXTURE_2D, 0, like_window ? GL_RGBA : GL_RGBA8, static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  return name;
}

namespace {

// Bytes one level needs in the layout FromImage takes: tight blocks, or rows of pitch bytes.
bool LevelFits(const ImageLevel& level, Format format) {
  // Besides refusing empty levels, this keeps height - 1 in the last test from wrapping around.
  if (level.width == 0 || level.height == 0) return false;
  if (IsBlockFormat(format)) {
    size_t blocks_wide = (level.width + 3) / 4;
    size_t blocks_high = (level.height + 3) / 4;
    // Sides round up to whole blocks: a kDxt1 level of 10 x 6 texels is 3 blocks by 2, so its
    // pitch must be 24 and it needs 48 bytes. The pitch must match exactly, since the compressed
    // upload passes GL no row length.
    return level.pitch == blocks_wide * BlockBytes(format) &&
           level.bytes.size() >= level.pitch * blocks_high;
  }
  size_t row = size_t{level.width} * BytesPerTexel(format);
  // The pitch must be a whole number of texels because UploadLocked hands it to GL as a row length
  // in texels. The last row needs no padding: 3 x 2 texels of 4 bytes at pitch 16 need 16 + 12 =
  // 28 bytes.
  return level.pitch >= row && level.pitch % BytesPerTexel(format) == 0 &&
         level.bytes.size() >= level.pitch * (level.height - 1) + row;
}

void DeleteTextureName(GLuint name, uint64_t generation) {
  // After a context change the same number may name another texture, so a name from an older
  // generation is dropped without a GL call.
  if (name == 0 || generation != ContextGeneration()) return;
  if (IsRenderThread()) {
    glDeleteTextures(1, &name);
    return;
  }
  // The name and generation are copied because the texture is gone when this runs. Both conditions
  // are tested again since the context may have changed while the work waited.
  PostMainThreadWork([name, generation] {
    if (generation == ContextGeneration() && IsRenderThread()) glDeleteTextures(1, &name);
  });
}

// Works as DeleteTextureName does: ignore a stale name, delete at once on the render thread, or
// post the deletion to the main thread.
void DeleteBufferName(GLuint name, uint64_t generation) {
  if (name == 0 || generation != ContextGeneration()) return;
  if (IsRenderThread()) {
    glDeleteBuffers(1, &name);
    return;
  }
  PostMainThreadWork([name, generation] {
    if (generation == ContextGeneration() && IsRenderThread()) glDeleteBuffers(1, &name);
  });
}

}  // namespace

bool IsRenderThread() {
  // The main thread alone is not enough: before a context is current, or after it is gone, this is
  // false and GL must not be called.
  return IsMainThread() && SDL_GL_GetCurrentContext() != nullptr;
}

// One step makes each stored generation stale. Textures and buffers notice at their next use and
// forget their names, so this must be called whenever the context is replaced.
void NoteContextChange() {
  g_context_generation.fetch_add(1);
}

uint64_t ContextGeneration() {
  return g_context_generation.load();
}

uint64_t NewContentStamp() {
  static std::atomic<uint64_t> next{1};
  // Stamps need only differ from each other; they order no other memory, so relaxed is enough. The
  // first one handed out is 1.
  return next.fetch_add(1, std::memory_order_relaxed);
}

// The size of an uncompressed texel. Zero means that a format has no such size (blocks, unknown),
// and CreateLockable uses that zero to refuse it.
uint32_t BytesPerTexel(Format format) {
  switch (format) {
    case Format::kA8R8G8B8:
    case Format::kX8R8G8B8:
    case Format::kA2R10G10B10:
    case Format::kA2B10G10R10:
    case Format::kR32F:
      return 4;
    case Format::kR16F:
      return 2;
    default:
      return 0;
  }
}

bool IsBlockFormat(Format format) {
  return format == Format::kDxt1 || format == Format::kDxt3 || format == Format::kDxt5;
}

bool CheckTextureFormat(Format format) {
  if (format == Format::kUnknown) return false;
  if ((g_refused_formats.load() & FormatBit(format)) != 0) return false;
  // The extension can be queried only with a current context. On other threads a block format
  // passes on the refusal mask alone.
  if (IsBlockFormat(format) && IsRenderThread()) {
    return epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  }
  return true;
}

// Consulted only while FromImage runs, so it must be set before the textures it is meant for are
// made.
void SetBlockTexturesExpanded(bool on) {
  g_expand_block_textures.store(on);
}

bool BlockTexturesExpanded() {
  return g_expand_block_textures.load();
}

void SetGreyTexturesCompact(bool on) {
  g_compact_grey_textures.store(on);
}

void SetTextureFormatRefused(Format format, bool refused) {
  if (refused) {
    // The bit is set or cleared in one atomic step, so two threads changing different formats
    // don't undo each other's change.
    g_refused_formats.fetch_or(FormatBit(format));
  } else {
    g_refused_formats.fetch_and(~FormatBit(format));
  }
}

// --- Texture -----------------------------------------------------------------------------------

namespace {

// The channels a BGRA image needs: 2 when every texel is grey (B = G = R), 1 when that grey is
// also white everywhere, else 4. Font pages and other coverage masks are grey.
uint32_t GreyChannels(const Image& image) {
  // Holds until a texel is found that is not white. Alpha plays no part in the choice, as it is
  // kept for 1 and 2 channels alike.
  bool white = true;
  for (const ImageLevel& level : image.levels) {
    for (uint32_t y = 0; y < level.height; ++y) {
      const uint8_t* texel = level.bytes.data() + y * level.pitch;
      for (uint32_t x = 0; x < level.width; ++x, texel += 4) {
        // The first coloured texel settles it: 200, 200, 201 gives 4 at once. An image of 200,
        // 200, 200 throughout gives 2, and one of 255, 255, 255 gives 1.
        if (texel[0] != texel[1] || texel[1] != texel[2]) return 4;
        white = white && texel[0] == 255;
      }
    }
  }
  return white ? 1 : 2;
}

// Packs every level to its grey and alpha (channels 2) or its alpha alone (1), rows tight.
void KeepChannels(uint32_t channels, Image* image) {
  for (ImageLevel& level : image->levels) {
    std::vector<uint8_t> kept(size_t{level.width} * level.height * channels);
    uint8_t* out = kept.data();
    for (uint32_t y = 0; y < level.height; ++y) {
      const uint8_t* texel = level.bytes.data() + y * level.pitch;
      for (uint32_t x = 0; x < level.width; ++x, texel += 4) {
        // Blue stands for all three colours, which GreyChannels found equal. The texel 80 80 80 40
        // becomes 80 40 with two channels and just 40 with one.
        if (channels == 2) *out++ = texel[0];
        *out++ = texel[3];
      }
    }
    // Bytes and pitch change together, and only after the loops, which still read the old rows
    // through the old pitch.
    level.bytes = std::move(kept);
    level.pitch = size_t{level.width} * channels;
  }
}

}  // namespace

// Turns a decoded image into a texture: checks its shape, expands blocks if asked, makes mip
// levels, packs grey texels and leaves the result in pending_ for UploadLocked. Null means that
// the image was refused. Made off the render thread, the texture has no GL name until the posted
// work or a call of Name() uploads it.
std::shared_ptr<Texture> Texture::FromImage(Image image, TextureType type, bool generate_mips,
                                            bool from_second_level) {
  if (image.empty() || image.info.mip_levels == 0 || image.info.faces == 0) return nullptr;
  // Stays as it is for Bgra8 images, whose case below changes nothing.
  Format format = Format::kA8R8G8B8;
  switch (image.format) {
    case PixelFormat::Dxt1:
      format = Format::kDxt1;
      break;
    case PixelFormat::Dxt3:
      format = Format::kDxt3;
      break;
    case PixelFormat::Dxt5:
      format = Format::kDxt5;
      break;
    case PixelFormat::Bgra8:
      break;
  }
  if (!CheckTextureFormat(format)) return nullptr;
  uint32_t faces = type == TextureType::kCube ? 6 : 1;
  if (image.info.faces < faces) return nullptr;
  if (type == TextureType::kCube && image.info.width != image.info.height) return nullptr;
  // Measured against the image's own face count before the resize, so the resize can only shorten
  // the list and never adds empty levels. A file of 6 faces with 3 levels must bring 18, of which
  // a 2D texture keeps 3.
  if (image.levels.size() < size_t{image.info.faces} * image.info.mip_levels) return nullptr;
  // A 2D texture from a file with more faces keeps the first.
  image.levels.resize(size_t{faces} * image.info.mip_levels);
  image.info.faces = faces;
  for (const ImageLevel& level : image.levels) {
    // The grey scan, the packing and the GL upload below read rows by these sizes without further
    // tests, so each level has to pass first.
    if (!LevelFits(level, format)) return nullptr;
  }

  std::shared_ptr<Texture> texture(new Texture());
  // Only the pixels change: format was chosen earlier, so the texture still reports its DXT
  // format. UploadLocked therefore looks at pending_.format to learn what it really holds.
  if (IsBlockFormat(format) && BlockTexturesExpanded()) image = DecompressToBgra(image);
  texture->type_ = type;
  texture->format_ = format;
  texture->width_ = image.info.width;
  texture->height_ = image.info.height;
  if (image.format == PixelFormat::Bgra8 && g_compact_grey_textures.load()) {
    // Only counted here. The packing waits until the mip chain is made, because AddMipChain is
    // given the image in its four-byte form.
    texture->held_channels_ = GreyChannels(image);
  }
  // The chain is made here where the sides allow it: the driver's own generation builds its blit
  // shaders at the first texture of each format, LLVM work that fell in the launch.
  const bool wants_chain =
      generate_mips && format == Format::kA8R8G8B8 && image.info.mip_levels == 1;
  // AddMipChain runs only for a BGRA image that came with a single level. When it reports failure,
  // generate_mips_ leaves the chain to glGenerateMipmap.
  const bool chain_made = wants_chain && AddMipChain(&image);
  texture->generate_mips_ = wants_chain && !chain_made;
  // Only a chain made here is dropped from the top: its levels below are the whole chain's own.
  if (from_second_level && chain_made && type == TextureType::k2D && image.info.width >= 2 &&
      image.info.height >= 2) {
    // The former second level becomes level 0 and the size follows it: 256 x 128 with 9 levels
    // turns into 128 x 64 with 8. Width_ and height_ must change too, as ReadBack derives each
    // level's size from them.
    image.levels.erase(image.levels.begin());
    --image.info.mip_levels;
    image.info.width = image.levels.front().width;
    image.info.height = image.levels.front().height;
    texture->width_ = image.info.width;
    texture->height_ = image.info.height;
  }
  // While GL still has to make the chain, the image holds one level only, so the count is worked
  // out from the size instead.
  texture->levels_ = texture->generate_mips_ ? FullMipChainLevels(texture->width_, texture->height_)
                                             : image.info.mip_levels;
  // Comes after the chain and the dropped level, so that each level that remains is packed the
  // same way.
  if (texture->held_channels_ != 4) KeepChannels(texture->held_channels_, &image);
  texture->pending_ = std::move(image);

  if (IsRenderThread()) {
    texture->Upload();
  } else {
    // A weak pointer keeps the queued work from prolonging the texture's life. If Name() has
    // uploaded it in the meantime, the posted call finds a name and makes no second texture.
    std::weak_ptr<Texture> weak = texture;
    PostMainThreadWork([weak] {
      if (std::shared_ptr<Texture> pending = weak.lock()) pending->Upload();
    });
  }
  return texture;
}

// Makes a texture of zeros whose texels can be rewritten through Lock or Write. Bad sizes, block
// formats and refused formats give null.
std::shared_ptr<Texture> Texture::CreateLockable(TextureType type, uint32_t width, uint32_t height,
                                                 uint32_t levels, Format format) {
  if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
    return nullptr;
  }
  if (IsBlockFormat(format) || BytesPerTexel(format) == 0 || !CheckTextureFormat(format)) {
    return nullptr;
  }
  if (type == TextureType::kCube && width != height) return nullptr;
  // A request for 0 levels becomes 1, and one for 20 levels at 64 x 64 becomes the full chain of
  // 7.
  levels = std::clamp(levels, 1u, FullMipChainLevels(width, height));

  std::shared_ptr<Texture> texture(new Texture());
  texture->type_ = type;
  texture->format_ = format;
  texture->width_ = width;
  texture->height_ = height;
  texture->levels_ = levels;
  texture->lockable_ = true;
  ImageLevel level;
  level.width = width;
  level.height = height;
  // Rows are tight with no padding: a kR16F row of 3 texels takes 6 bytes. The uploads rely on
  // this and set the unpack alignment to 1.
  level.pitch = size_t{width} * BytesPerTexel(format);
  level.bytes.assign(level.pitch * height, 0);
  texture->pending_.info.width = width;
  texture->pending_.info.height = height;
  // Just one level is held on the CPU, for cubes too: Lock and Write reach face 0, level 0 and
  // nothing else.
  texture->pending_.levels.push_back(std::move(level));
  if (IsRenderThread()) texture->Upload();
  return texture;
}

Texture::~Texture() {
  DeleteTextureName(name_, generation_);
}

bool Texture::Upload() {
  std::lock_guard lock(mutex_);
  // UploadLocked expects mutex_ to be held by its caller, which is why Name and ReadBack call it
  // directly and not through Upload.
  return UploadLocked();
}

// The point where waiting data reaches GL at the latest: a texture made or changed on another
// thread is uploaded by this call. Returns 0 off the render thread or when the upload fails.
uint32_t Texture::Name() {
  std::lock_guard lock(mutex_);
  if (!IsRenderThread()) return 0;
  return UploadLocked() ? name_ : 0;
}

// Only looks and uploads nothing. It can be true while a newer CPU copy still waits to be sent.
bool Texture::Uploaded() const {
  std::lock_guard lock(mutex_);
  return name_ != 0 && generation_ == ContextGeneration();
}

bool Texture::UploadLocked() {
  if (!IsRenderThread()) return false;
  if (name_ != 0 && generation_ != ContextGeneration()) name_ = 0;  // its context is gone
  // With a name in place the storage exists, so at most the changed texels of level 0 are sent.
  if (name_ != 0) return !dirty_ || UploadLockedLevel();
  // An image texture gives up its pixels after a successful upload. Once its context is lost, it
  // has nothing to be made from again and ends here.
  if (pending_.empty()) return false;

  // Clears errors left by earlier calls, so that the test at the end speaks of this upload alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  WorkBinding binding(type_, name);
  const GLenum target = TargetOf(type_);
  // Rows may end at any byte. GL's default alignment of 4 would skip padding that is not there,
  // for example after a row of 3 one-byte texels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint32_t faces = type_ == TextureType::kCube ? 6 : 1;

  if (lockable_) {
    GlTexelFormat texel = TexelFormat(format_);
    // Lockable textures are rewritten every frame (the video). Sized GL_RGBA8 lets Mesa store
    // the texels as RGBA, so each BGRA write is swizzled texel by texel; unsized GL_RGBA keeps
    // the order of the bytes given and a write is a plain copy. Both get eight bits a channel.
    if (format_ == Format::kA8R8G8B8) texel.internal = GL_RGBA;
    for (uint32_t face = 0; face < faces; ++face) {
      for (uint32_t mip = 0; mip < levels_; ++mip) {
        const ImageLevel& level0 = pending_.levels[0];
        bool first = face == 0 && mip == 0;
        // Storage is made for each level, but only the first gets pixels. Sides halve and stop at
        // 1: 16 x 4 is followed by 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        glTexImage2D(FaceTarget(type_, face), static_cast<GLint>(mip), texel.internal,
                     static_cast<GLsizei>(std::max(1u, width_ >> mip)),
                     static_cast<GLsizei>(std::max(1u, height_ >> mip)), 0, texel.format,
                     texel.type, first ? level0.bytes.data() : nullptr);
      }
    }
  } else {
    const uint32_t stored_levels = pending_.info.mip_levels;
    // A DXT image may be held expanded (SetBlockTexturesExpanded).
    const Format held = pending_.format == PixelFormat::Bgra8 ? Format::kA8R8G8B8 : format_;
    for (uint32_t face = 0; face < faces; ++face) {
      for (uint32_t mip = 0; mip < stored_levels; ++mip) {
        const ImageLevel& level = pending_.Level(face, mip);
        const auto width = static_cast<GLsizei>(level.width);
        const auto height = static_cast<GLsizei>(level.height);
        if (IsBlockFormat(held)) {
          // The pitch covers one row of blocks, so the height counts in blocks, rounded up: 6
          // texel rows are 2 block rows, and a pitch of 24 makes 48 bytes.
          size_t size = level.pitch * ((level.height + 3) / 4);
          glCompressedTexImage2D(FaceTarget(type_, face), static_cast<GLint>(mip),
                                 CompressedFormat(format_), width, height, 0,
                                 static_cast<GLsizei>(size), level.bytes.data());
        } else {
          // Packed grey images get a GL format with just as many channels; the swizzle set further
          // down makes them sample as BGRA ones would.
          const GlTexelFormat texel =
              held_channels_ == 2   ? GlTexelFormat{GL_RG8, GL_RG, GL_UNSIGNED_BYTE}
              : held_channels_ == 1 ? GlTexelFormat{GL_R8, GL_RED, GL_UNSIGNED_BYTE}
                                    : TexelFormat(held);
          const uint32_t texel_bytes = held_channels_ == 4 ? BytesPerTexel(held) : held_channels_;
          // GL counts the row length in texels, not bytes: a pitch of 40 with 4-byte texels is 10.
          // LevelFits and KeepChannels make sure that the division leaves no remainder.
          glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(level.pitch / texel_bytes));
          glTexImage2D(FaceTarget(type_, face), static_cast<GLint>(mip), texel.internal, width,
                       height, 0, texel.format, texel.type, level.bytes.data());
          // Zero means tight rows again. The setting is global to the context, and
          // UploadLockedLevel doesn't set it itself.
          glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
      }
    }
    // Has to follow the loops, as GL builds the chain from level 0 of each face.
    if (generate_mips_) glGenerateMipmap(target);
    if (!generate_mips_) levels_ = stored_levels;
    if (held_channels_ != 4) {
      // Two channels sample as (R, R, R, G), that is grey and alpha; one channel samples as (1, 1,
      // 1, R), white with alpha. Shaders need not know how the texture is held.
      const GLint grey = held_channels_ == 2 ? GL_RED : GL_ONE;
      const GLint alpha = held_channels_ == 2 ? GL_GREEN : GL_RED;
      const GLint swizzle[4] = {grey, grey, grey, alpha};
      glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
  }
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // The range must end at the last level that exists. If it went further, the mipmapping filter
  // below would make the texture incomplete.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_ - 1));
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels_ > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

  // On failure neither name_ nor pending_ has been touched, so the next call of Name() can try
  // again from the same data.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return false;
  }
  name_ = name;
  generation_ = ContextGeneration();
  dirty_ = false;
  // The data now lives in GL; a lockable texture keeps its CPU copy for the next lock.
  if (!lockable_) pending_ = Image();
  return true;
}

// Sends the whole of level 0 into storage that already exists. The caller holds mutex_, is on the
// render thread and has checked that name_ belongs to the present context.
bool Texture::UploadLockedLevel() {
  const ImageLevel& level = pending_.levels[0];
  GlTexelFormat texel = TexelFormat(format_);
  WorkBinding binding(type_, name_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(FaceTarget(type_, 0), 0, 0, 0, static_cast<GLsizei>(width_),
                  static_cast<GLsizei>(height_), texel.format, texel.type, level.bytes.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  dirty_ = false;
  return true;
}

// Hands out the CPU copy of level 0. The mutex is released on return, so it is locked_ that turns
// away a second Lock or a Write until Unlock. A refusal gives null and a pitch of 0.
uint8_t* Texture::Lock(size_t* pitch, bool /*discard*/) {
  std::lock_guard lock(mutex_);
  if (!lockable_ || locked_ || pending_.empty()) {
    if (pitch != nullptr) *pitch = 0;
    return nullptr;
  }
  locked_ = true;
  if (pitch != nullptr) *pitch = pending_.levels[0].pitch;
  return pending_.levels[0].bytes.data();
}

void Texture::Unlock() {
  std::lock_guard lock(mutex_);
  if (!locked_) return;
  locked_ = false;
  // Set before the upload is tried, so that a change made off the render thread, or before there
  // is a name, is kept for the next call of Name().
  dirty_ = true;
  stamp_.store(NewContentStamp(), std::memory_order_relaxed);
  if (IsRenderThread() && name_ != 0 && generation_ == ContextGeneration()) UploadLockedLevel();
}

// Replaces the upper-left width x height texels of level 0 without a Lock. It goes straight to GL
// where it can, and otherwise into the CPU copy for a later upload. False means that nothing was
// changed.
bool Texture::Write(const uint8_t* rows, uint32_t width, uint32_t height, size_t pitch) {
  std::lock_guard lock(mutex_);
  if (!lockable_ || locked_ || pending_.empty() || rows == nullptr) return false;
  const size_t texel = BytesPerTexel(format_);
  const size_t row_bytes = size_t{width} * texel;
  // The pitch may be wider than a row but must be whole texels, for the same reason as in
  // LevelFits.
  if (width == 0 || height == 0 || width > width_ || height > height_ || pitch < row_bytes ||
      pitch % texel != 0) {
    return false;
  }
  stamp_.store(NewContentStamp(), std::memory_order_relaxed);
  // A dirty copy rules out the direct way: its later upload covers the whole level and would
  // overwrite what was written here. The rows are then merged into the copy instead.
  if (IsRenderThread() && name_ != 0 && generation_ == ContextGeneration() && !dirty_) {
    const GlTexelFormat gl = TexelFormat(format_);
    WorkBinding binding(type_, name_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / texel));
    glTexSubImage2D(FaceTarget(type_, 0), 0, 0, 0, static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), gl.format, gl.type, rows);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
  }
  ImageLevel& level = pending_.levels[0];
  // Row by row, because the source and the copy may have different pitches and the source may be
  // narrower than the texture.
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(level.bytes.data() + row * level.pitch, rows + row * pitch, row_bytes);
  }
  dirty_ = true;
  return true;
}

bool Texture::ReadBack(uint32_t face, uint32_t level, std::vector<uint8_t>* bgra) {
  std::lock_guard lock(mutex_);
  // Uploading first means that the texels read include changes still waiting on the CPU.
  if (bgra == nullptr || !UploadLocked()) return false;
  uint32_t faces = type_ == TextureType::kCube ? 6 : 1;
  if (face >= faces || level >= levels_) return false;
  bool as_bgra =
      format_ == Format::kA8R8G8B8 || format_ == Format::kX8R8G8B8 || IsBlockFormat(format_);
  // The result has eight bits a channel, so ten-bit and float formats are refused rather than
  // converted.
  if (!as_bgra) return false;
  // The size halves for each level and stops at 1: level 3 of 20 x 4 is 2 x 1.
  const size_t width = std::max(1u, width_ >> level);
  const size_t height = std::max(1u, height_ >> level);
  bgra->assign(width * height * 4, 0);
  WorkBinding binding(type_, name_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (held_channels_ == 4) {
    glGetTexImage(FaceTarget(type_, face), static_cast<GLint>(level), GL_BGRA, GL_UNSIGNED_BYTE,
                  bgra->data());
  } else {
    // The swizzle applies to sampling only: the held channels are read and spread here.
    const size_t channels = held_channels_;
    std::vector<uint8_t> held(width * height * channels);
    glGetTexImage(FaceTarget(type_, face), static_cast<GLint>(level),
                  channels == 2 ? GL_RG : GL_RED, GL_UNSIGNED_BYTE, held.data());
    for (size_t i = 0; i < width * height; ++i) {
      const uint8_t grey = channels == 2 ? held[i * 2] : 255;
      uint8_t* texel = bgra->data() + i * 4;
      texel[0] = texel[1] = texel[2] = grey;
      // Alpha is the last held channel: byte 2i + 1 of a pair, or byte i when alpha is all there
      // is.
      texel[3] = held[i * channels + channels - 1];
    }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return glGetError() == GL_NO_ERROR;
}

// --- Buffers -----------------------------------------------------------------------------------

Buffer::Buffer(size_t bytes, bool dynamic)
    : bytes_(bytes, 0), dynamic_(dynamic), dirty_end_(bytes) {}

Buffer::~Buffer() {
  DeleteBufferName(name_, generation_);
}

// Hands out part of the CPU copy and notes the range to upload later. Offset and size are in
// bytes. Null when already locked or when the range leaves the buffer.
uint8_t* Buffer::Lock(size_t offset, size_t size, uint32_t flags) {
  std::lock_guard lock(mutex_);
  if (locked_ || offset > bytes_.size()) return nullptr;
  // A size of 0 asks for everything from the offset on. An offset at the very end leaves 0 bytes
  // and is refused by the next test.
  if (size == 0) size = bytes_.size() - offset;
  // The subtraction cannot wrap since the offset was checked first, while offset + size might.
  if (size > bytes_.size() - offset || size == 0) return nullptr;
  locked_ = true;
  if ((flags & kLockDiscard) != 0) orphan_ = true;
  // Equal ends mean that nothing waits for upload. Otherwise the range grows to cover both parts
  // and what lies between: bytes 0 to 16 and then 64 to 80 make 0 to 80.
  if (dirty_begin_ == dirty_end_) {
    dirty_begin_ = offset;
    dirty_end_ = offset + size;
  } else {
    dirty_begin_ = std::min(dirty_begin_, offset);
    dirty_end_ = std::max(dirty_end_, offset + size);
  }
  return bytes_.data() + offset;
}

void Buffer::Unlock() {
  std::lock_guard lock(mutex_);
  if (!locked_) return;
  locked_ = false;
  stamp_.store(NewContentStamp(), std::memory_order_relaxed);
  // Off the render thread the range just stays dirty, and Name() sends it later.
  if (IsRenderThread()) UploadLocked();
}

bool Buffer::Write(size_t offset, std::span<const uint8_t> bytes) {
  // Handled apart because Lock would take a size of 0 as the whole rest of the buffer.
  if (bytes.empty()) return offset <= Size();
  // Lock and Unlock each take the mutex themselves, so it must not be held here.
  uint8_t* target = Lock(offset, bytes.size(), 0);
  if (target == nullptr) return false;
  std::memcpy(target, bytes.data(), bytes.size());
  Unlock();
  return true;
}

uint32_t Buffer::Name() {
  std::lock_guard lock(mutex_);
  if (!IsRenderThread() || !UploadLocked()) return 0;
  return name_;
}

bool Buffer::UploadLocked() {
  if (!IsRenderThread()) return false;
  if (name_ != 0 && generation_ != ContextGeneration()) {
    // The CPU copy is kept for the buffer's whole life, so a lost context costs only a full upload
    // under a new name.
    name_ = 0;
    dirty_begin_ = 0;
    dirty_end_ = bytes_.size();
  }
  // The copy-write target leaves the vertex array's element binding alone.
  GLint previous = 0;
  glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &previous);
  const GLenum usage = dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  if (name_ == 0) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    // A new name takes all bytes, whatever the dirty range says, because GL holds nothing yet.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(),
                 usage);
    name_ = name;
    generation_ = ContextGeneration();
  } else if (dirty_begin_ < dirty_end_) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    if (orphan_) {
      // A fresh store, so draws still reading the old one never wait for this write.
      glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes_.size()), nullptr, usage);
      // The fresh store has undefined contents, so the whole copy must follow and not just the
      // dirty range.
      glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(bytes_.size()),
                      bytes_.data());
    } else {
      glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(dirty_begin_),
                      static_cast<GLsizeiptr>(dirty_end_ - dirty_begin_),
                      bytes_.data() + dirty_begin_);
    }
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(previous));
  // Reached from each branch: GL now matches the CPU copy. Left set, the range would be sent again
  // at the next call.
  dirty_begin_ = dirty_end_ = 0;
  orphan_ = false;
  return true;
}

VertexBuffer::VertexBuffer(size_t bytes, bool dynamic) : Buffer(bytes, dynamic) {}

std::shared_ptr<VertexBuffer> VertexBuffer::Create(size_t bytes, bool dynamic) {
  // Zero bytes and sizes above the limit give null, so a buffer made here is never empty.
  if (bytes == 0 || bytes > kMaxBufferBytes) return nullptr;
  return std::shared_ptr<VertexBuffer>(new VertexBuffer(bytes, dynamic));
}

IndexBuffer::IndexBuffer(size_t bytes, IndexFormat format, bool dynamic)
    : Buffer(bytes, dynamic), format_(format) {}

std::shared_ptr<IndexBuffer> IndexBuffer::Create(size_t bytes, IndexFormat format, bool dynamic) {
  if (bytes == 0 || bytes > kMaxBufferBytes) return nullptr;
  return std::shared_ptr<IndexBuffer>(new IndexBuffer(bytes, format, dynamic));
}

// --- Vertex declarations -----------------------------------------------------------------------

namespace {

// Ties a usage and its index to the name of a vertex shader input. Link binds the names by table
// position and AttributeLocation searches the same table, so the two cannot disagree.
struct AttributeSlot {
  DeclUsage usage;
  uint8_t usage_index;
  const char* name;
};

// Location = position in this table.
constexpr std::array<AttributeSlot, 12> kAttributes = {{
    {DeclUsage::kPosition, 0, "inPosition"},
    {DeclUsage::kNormal, 0, "inNormal"},
    {DeclUsage::kTexCoord, 0, "inTexCoord0"},
    {DeclUsage::kTexCoord, 1, "inTexCoord1"},
    {DeclUsage::kTexCoord, 2, "inTexCoord2"},
    {DeclUsage::kTexCoord, 3, "inTexCoord3"},
    {DeclUsage::kColor, 0, "inColor0"},
    {DeclUsage::kColor, 1, "inColor1"},
    {DeclUsage::kTangent, 0, "inTangent"},
    {DeclUsage::kBinormal, 0, "inBinormal"},
    {DeclUsage::kBlendWeight, 0, "inBlendWeight"},
    {DeclUsage::kBlendIndices, 0, "inBlendIndices"},
}};

}  // namespace

// Texture coordinate set 1 gives 3, its place in the table. Set 4 is not listed and gives -1,
// which makes VertexDeclaration::Create refuse the element.
int AttributeLocation(DeclUsage usage, uint8_t usage_index) {
  for (size_t i = 0; i < kAttributes.size(); ++i) {
    if (kAttributes[i].usage == usage && kAttributes[i].usage_index == usage_index) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const char* AttributeName(DeclUsage usage, uint8_t usage_index) {
  int location = AttributeLocation(usage, usage_index);
  return location < 0 ? nullptr : kAttributes[static_cast<size_t>(location)].name;
}

std::shared_ptr<VertexDeclaration> VertexDeclaration::Create(
    std::span<const VertexElement> elements) {
  if (elements.empty() || elements.size() > 16) return nullptr;
  uint32_t used = 0;
  for (const VertexElement& element : elements) {
    int location = AttributeLocation(element.usage, element.usage_index);
    if (location < 0 || element.stream > 3) return nullptr;
    // One bit for each location taken. Two elements with the same usage and index would feed one
    // shader input, so the second makes the declaration fail.
    if ((used & (1u << location)) != 0) return nullptr;
    used |= 1u << location;
  }
  return std::shared_ptr<VertexDeclaration>(
      new VertexDeclaration(std::vector<VertexElement>(elements.begin(), elements.end())));
}

// --- Programs ----------------------------------------------------------------------------------

namespace {

// Compiles one stage and appends its messages, warnings included, to the log. It clears ok on
// failure but never sets it, so Link can compile the stages in turn and report on all of them. The
// shader is returned even when it failed, and the caller deletes it.
GLuint CompileStage(GLenum stage, const std::string& source, const char* label, std::string* log,
                    bool* ok) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The length counts the closing zero, so 1 means an empty log.
  if (length > 1) {
    std::string text_log(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text_log.data());
    text_log.resize(std::strlen(text_log.c_str()));
    if (!text_log.empty()) {
      *log += label;
      *log += " shader:\n";
      *log += text_log;
      if (log->back() != '\n') *log += '\n';
    }
  }
  if (status != GL_TRUE) *ok = false;
  return shader;
}

UniformType UniformTypeOf(GLenum type) {
  switch (type) {
    case GL_FLOAT:
      return UniformType::kFloat;
    case GL_FLOAT_VEC2:
      return UniformType::kFloat2;
    case GL_FLOAT_VEC3:
      return UniformType::kFloat3;
    case GL_FLOAT_VEC4:
      return UniformType::kFloat4;
    case GL_FLOAT_MAT4:
      return UniformType::kFloat4x4;
    case GL_INT:
      return UniformType::kInt;
    case GL_BOOL:
      return UniformType::kBool;
    case GL_SAMPLER_2D:
      return UniformType::kSampler2D;
    case GL_SAMPLER_CUBE:
      return UniformType::kSamplerCube;
    default:
      // ComponentCount gives such a type 0 components, and the setters then leave the uniform
      // alone.
      return UniformType::kOther;
  }
}

// Program binaries fit only the driver that made them. These strings go into the cache file's name
// and contents, so that another driver or version finds no match.
std::string DriverIdentity() {
  auto text = [](GLenum name) {
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    return std::string(value != nullptr ? value : "");
  };
  return text(GL_VENDOR) + "\n" + text(GL_RENDERER) + "\n" + text(GL_VERSION) + "\n" +
         text(GL_SHADING_LANGUAGE_VERSION);
}

// A driver may offer the calls and yet support no binary format, in which case there is nothing to
// store or load.
bool ProgramBinariesAvailable() {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}

// A program from its cache file; 0 when there is none the driver takes.
GLuint LoadCachedProgram(const std::string& path, const ShaderSources& sources,
                         const std::string& driver) {
  const std::optional<std::string> bytes = ReadRegularFile(path, kMaxProgramCacheFileBytes);
  if (!bytes) return 0;
  std::optional<CachedProgram> cached = DecodeProgramCacheFile(
      std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), sources, driver);
  if (!cached) return 0;
  // A refused binary raises a GL error, so older errors must be out of the way before the test
  // below.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint program = glCreateProgram();
  glProgramBinary(program, cached->format, cached->binary.data(),
                  static_cast<GLsizei>(cached->binary.size()));
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  // The driver may turn a binary down at any time. The 0 returned makes Build link from the
  // sources instead.
  if (glGetError() != GL_NO_ERROR || status != GL_TRUE) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Writes the linked program's binary to its cache file, through a temporary file so that a
// reader never sees half of one. Failures only cost the next start its time.
void StoreProgram(GLuint program, const std::string& folder, const std::string& path,
                  const ShaderSources& sources, const std::string& driver) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0 || static_cast<size_t>(length) > kMaxProgramCacheFileBytes) return;
  CachedProgram cached;
  cached.binary.resize(static_cast<size_t>(length));
  GLsizei written = 0;
  GLenum format = 0;
  glGetProgramBinary(program, length, &written, &format, cached.binary.data());
  if (glGetError() != GL_NO_ERROR || written <= 0) return;
  // The driver may write fewer bytes than it announced, and only those belong in the file.
  cached.binary.resize(static_cast<size_t>(written));
  cached.format = format;
  const std::vector<uint8_t> bytes = EncodeProgramCacheFile(sources, driver, cached);
  if (!CreateFolders(folder)) return;
  std::string temporary = path + ".XXXXXX";
  // mkstemp fills in the X's with a unique name and opens the file. It lies in the same folder as
  // the final one, so the rename replaces that in one step.
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return;
  size_t done = 0;
  // A write may take only part of the bytes, so it is repeated from where it stopped. An error or
  // a count of 0 leaves done short, which is noticed below.
  while (done < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count <= 0) break;
    done += static_cast<size_t>(count);
  }
  // Closed even after a failed write, and its result counts because some write errors show up only
  // here.
  const bool closed = close(descriptor) == 0;
  // Tested from left to right, so the rename is tried only for a complete and closed file. In all
  // other cases the temporary file is removed.
  if (done != bytes.size() || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
  }
}

}  // namespace

// Values in one element of a uniform. SetFloats divides by it to find the number of elements, and
// ReadFloats takes that many values for each.
int ComponentCount(UniformType type) {
  switch (type) {
    case UniformType::kFloat:
    case UniformType::kInt:
    case UniformType::kBool:
    case UniformType::kSampler2D:
    case UniformType::kSamplerCube:
      return 1;
    case UniformType::kFloat2:
      return 2;
    case UniformType::kFloat3:
      return 3;
    case UniformType::kFloat4:
      return 4;
    case UniformType::kFloat4x4:
      return 16;
    case UniformType::kOther:
      return 0;
  }
  return 0;
}

// Gives a ready program or null, with the messages in log. Order matters: cache first, then a
// link, then the store, and Introspect last, which takes over the GL name.
std::shared_ptr<Program> Program::Build(const ShaderSources& sources, std::string* log) {
  std::string discarded;
  // Gives the rest of the function a string to write to, so it need not test for null again.
  if (log == nullptr) log = &discarded;
  log->clear();
  if (!IsRenderThread()) {
    *log = "no GL context on this thread\n";
    return nullptr;
  }
  // A program linked on an earlier start, when one for these very sources is kept.
  const std::string& cache_folder = ProgramCacheFolder();
  const bool cache = !cache_folder.empty() && ProgramBinariesAvailable();
  std::string driver;
  std::string cache_path;
  GLuint program = 0;
  if (cache) {
    driver = DriverIdentity();
    cache_path = cache_folder + "/" + ProgramCacheName(sources, driver);
    program = LoadCachedProgram(cache_path, sources, driver);
  }
  const bool from_cache = program != 0;
  if (!from_cache) program = Link(sources, cache, log);
  if (program == 0) return nullptr;
  if (cache && !from_cache && log->empty()) {
    // Only a clean link is kept: a cached one would hide the compiler's warnings next time.
    GLint retrievable = GL_FALSE;
    // The hint was set before linking. A driver that doesn't report it back may have kept no
    // binary, so nothing is stored.
    glGetProgramiv(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, &retrievable);
    if (retrievable == GL_TRUE) StoreProgram(program, cache_folder, cache_path, sources, driver);
  }
  return Introspect(program, log);
}

GLuint Program::Link(const ShaderSources& sources, bool retrievable, std::string* log) {
  bool ok = true;
  GLuint program = glCreateProgram();
  // The hint takes effect only at the next link, so it must be set before glLinkProgram.
  if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  std::vector<GLuint> shaders;
  shaders.push_back(CompileStage(GL_VERTEX_SHADER, sources.vertex, "vertex", log, &ok));
  if (!sources.geometry.empty()) {
    shaders.push_back(CompileStage(GL_GEOMETRY_SHADER, sources.geometry, "geometry", log, &ok));
  }
  shaders.push_back(CompileStage(GL_FRAGMENT_SHADER, sources.fragment, "fragment", log, &ok));
  if (ok) {
    for (GLuint shader : shaders) glAttachShader(program, shader);
    for (size_t i = 0; i < kAttributes.size(); ++i) {
      // Locations too are fixed at the link. Names that a shader doesn't use are simply ignored,
      // so the whole table can be bound for each program.
      glBindAttribLocation(program, static_cast<GLuint>(i), kAttributes[i].name);
    }
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
      std::string text(static_cast<size_t>(length), '\0');
      glGetProgramInfoLog(program, length, nullptr, text.data());
      text.resize(std::strlen(text.c_str()));
      if (!text.empty()) {
        *log += "linker:\n" + text;
        if (log->back() != '\n') *log += '\n';
      }
    }
    if (status != GL_TRUE) ok = false;
    // A shader still attached would live on until its program is deleted. Detached, it is freed by
    // the deletion below.
    for (GLuint shader : shaders) glDetachShader(program, shader);
  }
  // Outside the branch above, since the shader objects exist even if one of them failed to
  // compile.
  for (GLuint shader : shaders) glDeleteShader(shader);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Wraps a linked program and records its uniforms, giving each sampler a texture unit of its own.
// Null when there are too many samplers or an array of them.
std::shared_ptr<Program> Program::Introspect(uint32_t program, std::string* log) {
  std::shared_ptr<Program> built(new Program());
  // From here the object owns the name, so an early return deletes the GL program through the
  // destructor.
  built->name_ = program;
  built->generation_ = ContextGeneration();
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  GLint max_length = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &max_length);
  // A program without uniforms reports a length of 0, so the buffer is kept at one character or
  // more.
  std::string name_buffer(static_cast<size_t>(std::max(max_length, 1)), '\0');
  int next_unit = 0;
  GLint previous_program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous_program);
  // glUniform1i below writes to the program in use, so this one is made current for the loop and
  // the caller's is put back on both ways out.
  glUseProgram(program);
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), max_length, &length, &size, &type,
                       name_buffer.data());
    Uniform uniform;
    uniform.name.assign(name_buffer.data(), static_cast<size_t>(length));
    uniform.location = glGetUniformLocation(program, uniform.name.c_str());
    // GL reports an array by its first element. The location was taken by that full name;
    // afterwards "weights[0]" is stored as "weights", the name FindUniform will be asked for.
    if (uniform.name.size() > 3 && uniform.name.ends_with("[0]")) {
      uniform.name.resize(uniform.name.size() - 3);
    }
    if (uniform.location < 0) continue;  // in a block or built in
    uniform.type = UniformTypeOf(type);
    uniform.count = size;
    if (uniform.type == UniformType::kSampler2D || uniform.type == UniformType::kSamplerCube) {
      if (next_unit >= static_cast<int>(kSamplerCount) || uniform.count != 1) {
        *log += "linker:\ntoo many samplers (at most " + std::to_string(kSamplerCount) +
                ", no arrays): " + uniform.name + "\n";
        glUseProgram(static_cast<GLuint>(previous_program));
        return nullptr;
      }
      uniform.unit = next_unit++;
      // Set once, here: SetInts ignores sampler types, so the unit recorded in the uniform stays
      // true.
      glUniform1i(uniform.location, uniform.unit);
    }
    built->uniforms_.push_back(std::move(uniform));
  }
  glUseProgram(static_cast<GLuint>(previous_program));
  return built;
}

Program::~Program() {
  // A number from an older generation may belong to another program by now, so it is left alone.
  if (name_ != 0 && generation_ == ContextGeneration() && IsRenderThread()) {
    glDeleteProgram(name_);
  }
}

const Program::Uniform* Program::FindUniform(const std::string& name) const {
  for (const Uniform& uniform : uniforms_) {
    if (uniform.name == name) return &uniform;
  }
  return nullptr;
}

// Count is in floats, not elements. The glUniform calls act on the program in use, so this one
// must be current when the method is called.
void Program::SetFloats(const Uniform& uniform, const float* values, size_t count) const {
  const int components = ComponentCount(uniform.type);
  if (components == 0 || values == nullptr) return;
  // Only whole elements are sent, and no more than the uniform has: 8 floats for a kFloat3 array
  // of 4 make 2 elements, and the last two floats are left out.
  const auto elements = static_cast<GLsizei>(std::min<size_t>(
      count / static_cast<size_t>(components), static_cast<size_t>(uniform.count)));
  if (elements == 0) return;
  switch (uniform.type) {
    case UniformType::kFloat:
      glUniform1fv(uniform.location, elements, values);
      break;
    case UniformType::kFloat2:
      glUniform2fv(uniform.location, elements, values);
      break;
    case UniformType::kFloat3:
      glUniform3fv(uniform.location, elements, values);
      break;
    case UniformType::kFloat4:
      glUniform4fv(uniform.location, elements, values);
      break;
    case UniformType::kFloat4x4:
      // Transposed on the way in, GLSL holds the very matrix the system wrote.
      glUniformMatrix4fv(uniform.location, elements, GL_TRUE, values);
      break;
    default:
      break;
  }
}

void Program::SetInts(const Uniform& uniform, const int32_t* values, size_t count) const {
  if (values == nullptr) return;
  const auto elements =
      static_cast<GLsizei>(std::min<size_t>(count, static_cast<size_t>(uniform.count)));
  if (elements == 0) return;
  if (uniform.type == UniformType::kInt || uniform.type == UniformType::kBool) {
    glUniform1iv(uniform.location, elements, values);
  }
}

// Reads the values back from GL into one flat list, element after element. The list is empty for
// an unknown name or off the render thread.
std::vector<float> Program::ReadFloats(const std::string& name) const {
  std::vector<float> values;
  const Uniform* uniform = FindUniform(name);
  if (uniform == nullptr || !IsRenderThread()) return values;
  const int components = ComponentCount(uniform->type);
  for (int element = 0; element < uniform->count; ++element) {
    std::string element_name =
        uniform->count > 1 ? name + "[" + std::to_string(element) + "]" : name;
    // GL returns one element for each query, so each array element is looked up by its own indexed
    // name.
    GLint location = glGetUniformLocation(name_, element_name.c_str());
    // Sixteen floats hold the largest type, a matrix. Smaller types fill only the front, and just
    // that part is appended below.
    std::array<float, 16> read{};
    if (uniform->type == UniformType::kInt || uniform->type == UniformType::kBool ||
        uniform->type == UniformType::kSampler2D || uniform->type == UniformType::kSamplerCube) {
      GLint value = 0;
      glGetUniformiv(name_, location, &value);
      read[0] = static_cast<float>(value);
    } else {
      glGetUniformfv(name_, location, read.data());
    }
    if (uniform->type == UniformType::kFloat4x4) {
      // GL answers column by column; give the matrix back row by row, as it was written.
      std::array<float, 16> rows{};
      // Row 0, column 1 goes to place 1 and comes from place 4 of GL's answer. This undoes the
      // transposition that SetFloats asks for.
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
          rows[static_cast<size_t>(r * 4 + c)] = read[static_cast<size_t>(c * 4 + r)];
      }
      read = rows;
    }
    values.insert(values.end(), read.begin(), read.begin() + components);
  }
  return values;
}

// --- State values ------------------------------------------------------------------------------

uint32_t DefaultRenderState(RenderState state) {
  switch (state) {
    case RenderState::kZEnable:
      return 1;
    case RenderState::kFillMode:
      return kFillSolid;
    case RenderState::kZWriteEnable:
      return 1;
    case RenderState::kSrcBlend:
      return kBlendOne;
    case RenderState::kDestBlend:
      return kBlendZero;
    case RenderState::kCullMode:
      return kCullCCW;
    case RenderState::kZFunc:
      return kCmpLessEqual;
    case RenderState::kAlphaBlendEnable:
      return 0;
    case RenderState::kScissorTestEnable:
      return 0;
    case RenderState::kMultisampleAntialias:
      return 1;
    case RenderState::kColorWriteEnable:
      return 0xF;
    case RenderState::kBlendOp:
      return kBlendOpAdd;
    case RenderState::kCount:
      break;
  }
  // A state without a case of its own gets 0, so each new one has to be entered above.
  return 0;
}

bool ValidRenderStateValue(RenderState state, uint32_t value) {
  switch (state) {
    case RenderState::kZEnable:
    case RenderState::kZWriteEnable:
    case RenderState::kAlphaBlendEnable:
    case RenderState::kScissorTestEnable:
    case RenderState::kMultisampleAntialias:
      return value <= 1;
    case RenderState::kFillMode:
      return value >= kFillPoint && value <= kFillSolid;
    case RenderState::kSrcBlend:
    case RenderState::kDestBlend:
      // The lower and upper ends are the first and last factors accepted; those between must be
      // numbered without gaps.
      return value >= kBlendZero && value <= kBlendSrcAlphaSat;
    case RenderState::kCullMode:
      return value >= kCullNone && value <= kCullCCW;
    case RenderState::kZFunc:
      return value >= kCmpNever && value <= kCmpAlways;
    case RenderState::kColorWriteEnable:
      return value <= 0xF;
    case RenderState::kBlendOp:
      return value >= kBlendOpAdd && value <= kBlendOpMax;
    case RenderState::kCount:
      break;
  }
  // kCount is a count and not a state, so it accepts no value, and neither does a number outside
  // the enumeration.
  return false;
}

uint32_t DefaultSamplerState(SamplerState state) {
  switch (state) {
    case SamplerState::kAddressU:
    case SamplerState::kAddressV:
    case SamplerState::kAddressW:
      return kAddressWrap;
    case SamplerState::kMagFilter:
    case SamplerState::kMinFilter:
      return kFilterPoint;
    case SamplerState::kMipFilter:
      return kFilterNone;
    case SamplerState::kMaxAnisotropy:
      return 1;
    case SamplerState::kCount:
      break;
  }
  return 0;
}

bool ValidSamplerStateValue(SamplerState state, uint32_t value) {
  switch (state) {
    case SamplerState::kAddressU:
    case SamplerState::kAddressV:
    case SamplerState::kAddressW:
      return value >= kAddressWrap && value <= kAddressBorder;
    case SamplerState::kMagFilter:
    case SamplerState::kMinFilter:
    case SamplerState::kMipFilter:
      return value <= kFilterAnisotropic;
    case SamplerState::kMaxAnisotropy:
      // Starts at 1, which is also the default and means no anisotropy. Zero is refused.
      return value >= 1 && value <= 16;
    case SamplerState::kCount:
      break;
  }
  return false;
}

uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t count) {
  // Nothing to draw needs no vertices, while the strip formula alone would give 1 for lines and 2
  // for triangles.
  if (count == 0) return 0;
  switch (type) {
    case PrimitiveType::kPointList:
      return count;
    case PrimitiveType::kLineList:
      return count * 2;
    case PrimitiveType::kLineStrip:
      return count + 1;
    case PrimitiveType::kTriangleList:
      return count * 3;
    case PrimitiveType::kTriangleStrip:
    case PrimitiveType::kTriangleFan:
      // Neighbouring triangles share two vertices, so 10 triangles take 12 vertices, against 30 in
      // a list.
      return count + 2;
  }
  return 0;
}

}  // namespace platform::gpu
