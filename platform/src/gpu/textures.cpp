// Textures: their formats, uploads from decoded images and lockable CPU copies, and read-backs.

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "internal.h"
#include "objects.h"
#include "platform/debug_output.h"
#include "platform/gpu_resources.h"
#include "platform/main_thread.h"
#include "platform/process_state.h"

namespace platform::gpu {
namespace {

struct BlockTextures {
  std::atomic<bool> expanded{false};
};

// Uploads and read-backs bind on a unit of their own, so the device's bindings of units
// 0..kSamplerCount-1 stay as it left them (GL 3.3 has at least 48 units).
constexpr GLenum kWorkUnit = GL_TEXTURE0 + 47;

uint32_t BlockBytes(Format format) {
  return format == Format::kDxt1 ? 8 : 16;
}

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
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active_);
    glActiveTexture(kWorkUnit);
    glGetIntegerv(BindingOf(type), &previous_);
    glBindTexture(target_, name);
  }
  ~WorkBinding() {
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

uint32_t MakeColourTargetTexture(uint32_t width, uint32_t height, bool like_window) {
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  WorkBinding binding(TextureType::k2D, name);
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
  if (level.width == 0 || level.height == 0) return false;
  if (IsBlockFormat(format)) {
    size_t blocks_wide = (level.width + 3) / 4;
    size_t blocks_high = (level.height + 3) / 4;
    return level.pitch == blocks_wide * BlockBytes(format) &&
           level.bytes.size() >= level.pitch * blocks_high;
  }
  size_t row = size_t{level.width} * BytesPerTexel(format);
  return level.pitch >= row && level.pitch % BytesPerTexel(format) == 0 &&
         level.bytes.size() >= level.pitch * (level.height - 1) + row;
}

}  // namespace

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
  const uint32_t refused = Texture::ProcessRules().refused_formats.load();
  if ((refused & (1u << static_cast<uint32_t>(format))) != 0) return false;
  if (IsBlockFormat(format) && IsRenderThread()) {
    return epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  }
  return true;
}

void SetBlockTexturesExpanded(bool on) {
  ProcessState<BlockTextures>().expanded.store(on);
}

bool BlockTexturesExpanded() {
  return ProcessState<BlockTextures>().expanded.load();
}

// --- Texture -----------------------------------------------------------------------------------

Texture::Rules& Texture::ProcessRules() {
  return ProcessState<Rules>();
}

namespace {

// The channels a BGRA image needs: 2 when every texel is grey (B = G = R), 1 when that grey is
// also white everywhere, else 4. Font pages and other coverage masks are grey.
uint32_t GreyChannels(const Image& image) {
  bool white = true;
  for (const ImageLevel& level : image.levels) {
    for (uint32_t y = 0; y < level.height; ++y) {
      const uint8_t* texel = level.bytes.data() + y * level.pitch;
      for (uint32_t x = 0; x < level.width; ++x, texel += 4) {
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
        if (channels == 2) *out++ = texel[0];
        *out++ = texel[3];
      }
    }
    level.bytes = std::move(kept);
    level.pitch = size_t{level.width} * channels;
  }
}

}  // namespace

std::shared_ptr<Texture> Texture::FromImage(Image image, TextureType type, bool generate_mips,
                                            bool from_second_level) {
  if (image.empty() || image.info.mip_levels == 0 || image.info.faces == 0) return nullptr;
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
  if (image.levels.size() < size_t{image.info.faces} * image.info.mip_levels) return nullptr;
  // A 2D texture from a file with more faces keeps the first.
  image.levels.resize(size_t{faces} * image.info.mip_levels);
  image.info.faces = faces;
  for (const ImageLevel& level : image.levels) {
    if (!LevelFits(level, format)) return nullptr;
  }

  std::shared_ptr<Texture> texture(new Texture());
  if (IsBlockFormat(format) && BlockTexturesExpanded()) image = DecompressToBgra(image);
  texture->type_ = type;
  texture->format_ = format;
  texture->width_ = image.info.width;
  texture->height_ = image.info.height;
  if (image.format == PixelFormat::Bgra8 && ProcessRules().compact_grey.load()) {
    texture->held_channels_ = GreyChannels(image);
  }
  // The chain is made here where the sides allow it: the driver's own generation builds its blit
  // shaders at the first texture of each format, LLVM work that fell in the launch.
  const bool wants_chain =
      generate_mips && format == Format::kA8R8G8B8 && image.info.mip_levels == 1;
  const bool chain_made = wants_chain && AddMipChain(&image);
  texture->generate_mips_ = wants_chain && !chain_made;
  // Only a chain made here is dropped from the top: its levels below are the whole chain's own.
  if (from_second_level && chain_made && type == TextureType::k2D && image.info.width >= 2 &&
      image.info.height >= 2) {
    image.levels.erase(image.levels.begin());
    --image.info.mip_levels;
    image.info.width = image.levels.front().width;
    image.info.height = image.levels.front().height;
    texture->width_ = image.info.width;
    texture->height_ = image.info.height;
  }
  texture->levels_ = texture->generate_mips_ ? FullMipChainLevels(texture->width_, texture->height_)
                                             : image.info.mip_levels;
  if (texture->held_channels_ != 4) KeepChannels(texture->held_channels_, &image);
  texture->pending_ = std::move(image);

  if (IsRenderThread()) {
    // Texels GL refuses make no texture, as an image that cannot be decoded makes none.
    if (!texture->Upload()) return nullptr;
  } else {
    std::weak_ptr<Texture> weak = texture;
    PostMainThreadWork([weak] {
      std::shared_ptr<Texture> pending = weak.lock();
      // The texture is already in its owner's hands: it is tried again at its first use, which
      // binds nothing while GL refuses it.
      if (pending && IsRenderThread() && !pending->Upload()) {
        DebugOutput("A texture of " + std::to_string(pending->Width()) + " x " +
                    std::to_string(pending->Height()) + " texels could not be made in GL\n");
      }
    });
  }
  return texture;
}

std::shared_ptr<Texture> Texture::CreateLockable(TextureType type, uint32_t width, uint32_t height,
                                                 uint32_t levels, Format format) {
  if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension) {
    return nullptr;
  }
  if (IsBlockFormat(format) || BytesPerTexel(format) == 0 || !CheckTextureFormat(format)) {
    return nullptr;
  }
  if (type == TextureType::kCube && width != height) return nullptr;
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
  level.pitch = size_t{width} * BytesPerTexel(format);
  level.bytes.assign(level.pitch * height, 0);
  texture->pending_.info.width = width;
  texture->pending_.info.height = height;
  texture->pending_.levels.push_back(std::move(level));
  if (IsRenderThread() && !texture->Upload()) return nullptr;
  return texture;
}

Texture::~Texture() {
  DeleteGlName(name_, generation_, [](uint32_t name) { glDeleteTextures(1, &name); });
}

bool Texture::Upload() {
  std::lock_guard lock(mutex_);
  return UploadLocked();
}

uint32_t Texture::Name() {
  std::lock_guard lock(mutex_);
  if (!IsRenderThread()) return 0;
  return UploadLocked() ? name_ : 0;
}

bool Texture::Uploaded() const {
  std::lock_guard lock(mutex_);
  return name_ != 0 && generation_ == ContextGeneration();
}

bool Texture::UploadLocked() {
  if (!IsRenderThread()) return false;
  if (name_ != 0 && generation_ != ContextGeneration()) name_ = 0;  // its context is gone
  if (name_ != 0) {
    if (dirty_) UploadLockedLevel();
    return true;
  }
  if (pending_.empty()) return false;

  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  WorkBinding binding(type_, name);
  const GLenum target = TargetOf(type_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint32_t faces = type_ == TextureType::kCube ? 6 : 1;

  if (lockable_) {
    // Made again after a lost context from zeros, as at the start, unless a lock has filled it.
    const ImageLevel& level0 = HeldCopy();
    GlTexelFormat texel = TexelFormat(format_);
    // Lockable textures are rewritten every frame (the video). Sized GL_RGBA8 lets Mesa store
    // the texels as RGBA, so each BGRA write is swizzled texel by texel; unsized GL_RGBA keeps
    // the order of the bytes given and a write is a plain copy. Both get eight bits a channel.
    if (format_ == Format::kA8R8G8B8) texel.internal = GL_RGBA;
    for (uint32_t face = 0; face < faces; ++face) {
      for (uint32_t mip = 0; mip < levels_; ++mip) {
        bool first = face == 0 && mip == 0;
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
          size_t size = level.pitch * ((level.height + 3) / 4);
          glCompressedTexImage2D(FaceTarget(type_, face), static_cast<GLint>(mip),
                                 CompressedFormat(format_), width, height, 0,
                                 static_cast<GLsizei>(size), level.bytes.data());
        } else {
          const GlTexelFormat texel =
              held_channels_ == 2   ? GlTexelFormat{GL_RG8, GL_RG, GL_UNSIGNED_BYTE}
              : held_channels_ == 1 ? GlTexelFormat{GL_R8, GL_RED, GL_UNSIGNED_BYTE}
                                    : TexelFormat(held);
          const uint32_t texel_bytes = held_channels_ == 4 ? BytesPerTexel(held) : held_channels_;
          glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(level.pitch / texel_bytes));
          glTexImage2D(FaceTarget(type_, face), static_cast<GLint>(mip), texel.internal, width,
                       height, 0, texel.format, texel.type, level.bytes.data());
          glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
      }
    }
    if (generate_mips_) glGenerateMipmap(target);
    if (!generate_mips_) levels_ = stored_levels;
    if (held_channels_ != 4) {
      const GLint grey = held_channels_ == 2 ? GL_RED : GL_ONE;
      const GLint alpha = held_channels_ == 2 ? GL_GREEN : GL_RED;
      const GLint swizzle[4] = {grey, grey, grey, alpha};
      glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
  }
  glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_ - 1));
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels_ > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &name);
    return false;
  }
  name_ = name;
  generation_ = ContextGeneration();
  dirty_ = false;
  // The data now lives in GL. A lockable texture keeps its CPU copy once a lock has used it; a
  // written one (the video's frames) is rewritten in GL straight and needs none.
  if (!lockable_) {
    pending_ = Image();
  } else if (!keeps_copy_) {
    std::vector<uint8_t>().swap(pending_.levels[0].bytes);
  }
  return true;
}

ImageLevel& Texture::HeldCopy() {
  // Let go once in GL, the copy comes back as it was made: zeros.
  ImageLevel& copy = pending_.levels[0];
  if (copy.bytes.empty()) copy.bytes.assign(copy.pitch * copy.height, 0);
  return copy;
}

void Texture::UploadLockedLevel() {
  const ImageLevel& level = pending_.levels[0];
  GlTexelFormat texel = TexelFormat(format_);
  WorkBinding binding(type_, name_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(FaceTarget(type_, 0), 0, 0, 0, static_cast<GLsizei>(width_),
                  static_cast<GLsizei>(height_), texel.format, texel.type, level.bytes.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  dirty_ = false;
}

uint8_t* Texture::Lock(size_t* pitch, bool /*discard*/) {
  std::lock_guard lock(mutex_);
  if (!lockable_ || locked_ || pending_.empty()) {
    if (pitch != nullptr) *pitch = 0;
    return nullptr;
  }
  locked_ = true;
  keeps_copy_ = true;
  ImageLevel& copy = HeldCopy();
  if (pitch != nullptr) *pitch = copy.pitch;
  return copy.bytes.data();
}

void Texture::Unlock() {
  std::lock_guard lock(mutex_);
  if (!locked_) return;
  locked_ = false;
  dirty_ = true;
  stamp_.store(NewContentStamp(), std::memory_order_relaxed);
  if (IsRenderThread() && name_ != 0 && generation_ == ContextGeneration()) UploadLockedLevel();
}

bool Texture::Write(const uint8_t* rows, uint32_t width, uint32_t height, size_t pitch) {
  std::lock_guard lock(mutex_);
  if (!lockable_ || locked_ || pending_.empty() || rows == nullptr) return false;
  const size_t texel = BytesPerTexel(format_);
  const size_t row_bytes = size_t{width} * texel;
  if (width == 0 || height == 0 || width > width_ || height > height_ || pitch < row_bytes ||
      pitch % texel != 0) {
    return false;
  }
  stamp_.store(NewContentStamp(), std::memory_order_relaxed);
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
  ImageLevel& level = HeldCopy();
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(level.bytes.data() + row * level.pitch, rows + row * pitch, row_bytes);
  }
  dirty_ = true;
  return true;
}

bool Texture::ReadBack(uint32_t face, uint32_t level, std::vector<uint8_t>* bgra) {
  std::lock_guard lock(mutex_);
  if (bgra == nullptr || !UploadLocked()) return false;
  uint32_t faces = type_ == TextureType::kCube ? 6 : 1;
  if (face >= faces || level >= levels_) return false;
  bool as_bgra =
      format_ == Format::kA8R8G8B8 || format_ == Format::kX8R8G8B8 || IsBlockFormat(format_);
  if (!as_bgra) return false;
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
      texel[3] = held[i * channels + channels - 1];
    }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return glGetError() == GL_NO_ERROR;
}

}  // namespace platform::gpu
