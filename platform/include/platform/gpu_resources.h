#pragma once
// The GPU objects of the device with Direct3D 9's shape over OpenGL 3.3 core: textures (2D and
// cube, from decoded images or empty and lockable), vertex and index buffers with lock and
// discard, vertex declarations as attribute layouts, shader programs, and the render and sampler
// state values the device keeps (platform/gpu.h draws with them).
//
// Threads: objects can be made on any thread (the loaders build them on pool workers). Every GL
// call runs on the main thread with the window's context current: an object made elsewhere keeps
// its data in CPU memory and gets its GL object from the main-thread queue
// (platform/main_thread.h) or, at the latest, when it is first used. Lock, Unlock and drawing
// are main-thread operations.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/image.h"

namespace platform::gpu {

// True when GL can be called here: the main thread with a GL context current.
bool IsRenderThread();

// Counts GL contexts: each new context (and each destroyed one) starts a new generation, and GL
// names made in an older one are never used or deleted again. Called by the window.
void NoteContextChange();
uint64_t ContextGeneration();

// A number no object or contents had before in this process. Textures, buffers, declarations and
// programs take one when made and a new one whenever their contents change, so two equal stamps
// mean the very same data.
uint64_t NewContentStamp();

// --- Formats -----------------------------------------------------------------------------------

enum class Format {
  kUnknown,
  kA8R8G8B8,     // bytes B, G, R, A
  kX8R8G8B8,     // bytes B, G, R, unused
  kA2R10G10B10,  // 32-bit words, blue in the low bits
  kA2B10G10R10,  // 32-bit words, red in the low bits
  kR16F,
  kR32F,
  kDxt1,
  kDxt3,
  kDxt5,
};

// Bytes per texel of an uncompressed format; 0 for the block formats and kUnknown.
uint32_t BytesPerTexel(Format format);
bool IsBlockFormat(Format format);

// Whether textures of the format can be made: the 3.3 core formats always, DXT with S3TC. Answers
// for the GL 3.3 requirement when no context is current. Any thread.
bool CheckTextureFormat(Format format);

// On: textures made from DXT images afterwards hold them expanded to BGRA8 (TextureFormat still
// names the DXT format). A software renderer samples DXT several times slower than plain texels,
// and the pack's textures are small; the adapter turns it on for one. Any thread.
void SetBlockTexturesExpanded(bool on);
bool BlockTexturesExpanded();

// --- Textures ----------------------------------------------------------------------------------

enum class TextureType { k2D, kCube };

class TextureTestAccess;

class Texture {
 public:
  // A texture holding the decoded image: every face and level as given, rows top first becoming
  // texture row 0 (v = 0 at the top, as the system's texture coordinates expect). DXT stays
  // block-compressed. With generate_mips, a BGRA image of one level gets its whole mip chain, made
  // at once where both sides are powers of two (AddMipChain) and by the driver otherwise. A cube
  // texture needs six square faces. Any thread; null for an empty image, a format the device
  // refuses or, made on the render thread, texels GL refuses. With from_second_level as well, a 2D
  // image whose chain is made at once (at least 2 x 2) is held from its chain's second level on:
  // half the size on each side, its levels those the whole chain has below its top, to the byte, so
  // a draw that never samples the top level shows the same; Width and Height give the size held.
  // Other images are held whole.
  static std::shared_ptr<Texture> FromImage(Image image, TextureType type, bool generate_mips,
                                            bool from_second_level = false);

  // An empty (zeroed) texture of levels levels whose level 0 of face 0 is locked through a CPU
  // copy and uploaded at Unlock. Any thread; null when a size is 0, beyond the limits, or the
  // format is refused, or when GL refuses it on the render thread.
  static std::shared_ptr<Texture> CreateLockable(TextureType type, uint32_t width, uint32_t height,
                                                 uint32_t levels, Format format);

  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  TextureType Type() const { return type_; }
  uint32_t Width() const { return width_; }  // top level, texels
  uint32_t Height() const { return height_; }
  uint32_t Levels() const { return levels_; }  // mip levels the GL object holds
  Format TextureFormat() const { return format_; }
  uint64_t ContentStamp() const { return stamp_.load(std::memory_order_relaxed); }

  // Makes the GL object from the pending data (main thread). True when it exists afterwards.
  [[nodiscard]] bool Upload();
  // The GL texture name, made first when still pending; 0 off the render thread or on failure.
  uint32_t Name();
  // True once the GL object exists in the current context.
  bool Uploaded() const;

  // Locks level 0 of face 0 of a lockable texture: the CPU copy's first row, rows top first,
  // and the pitch in bytes. discard: the old contents need not be kept. Null (pitch 0) for a
  // texture that is not lockable or already locked. Main thread.
  uint8_t* Lock(size_t* pitch, bool discard);
  // Uploads the locked level (at once on the render thread, else when next used). Main thread.
  void Unlock();
  // Replaces the top-left width x height texels of level 0 of face 0 of an unlocked lockable
  // texture with rows (rows top first, pitch bytes apart, the texture's format). Once the GL
  // object exists it goes to GL straight from rows, on the render thread, and a CPU copy kept for
  // locks keeps what it held; else it is copied into the CPU copy for the upload to come. False for
  // a texture that is not lockable or is locked, or a size or pitch that does not fit. Main thread.
  [[nodiscard]] bool Write(const uint8_t* rows, uint32_t width, uint32_t height, size_t pitch);

  // Level `level` of face `face` read back from GL as BGRA8 rows, top first (tests and
  // screenshots). Main thread; false without a GL object or for a format not kept as BGRA.
  [[nodiscard]] bool ReadBack(uint32_t face, uint32_t level, std::vector<uint8_t>* bgra);

 private:
  // Tests refuse formats as an adapter without them would, and hold grey images whole to compare
  // (tests/support/gpu_test_access.h).
  friend class TextureTestAccess;
  friend bool CheckTextureFormat(Format format);

  Texture() = default;
  [[nodiscard]] bool UploadLocked();  // with mutex_ held

  // For the whole process, any thread: the formats refused (a bit for each Format), and whether
  // grey images are held in fewer channels.
  struct Rules {
    std::atomic<uint32_t> refused_formats{0};
    std::atomic<bool> compact_grey{true};
  };
  static Rules& ProcessRules();
  void UploadLockedLevel();
  // A lockable texture's CPU copy of level 0, made again (zeros) when it was let go.
  ImageLevel& HeldCopy();

  TextureType type_ = TextureType::k2D;
  Format format_ = Format::kUnknown;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t levels_ = 1;
  bool lockable_ = false;
  bool generate_mips_ = false;
  // Channels the GL object holds of an image's texels: 4 (B, G, R, A), 2 (grey, A) or 1 (A under
  // white). A BGRA image whose texels are all grey (B = G = R) is held in two channels, grey and
  // alpha, and one whose grey is white everywhere in alpha alone; sampling answers the same
  // texels.
  uint32_t held_channels_ = 4;

  mutable std::mutex mutex_;
  // Data not yet in GL; empty once uploaded. A lockable texture keeps its one level, whose bytes
  // it lets go once in GL until a lock wants them (keeps_copy_).
  Image pending_;
  bool keeps_copy_ = false;
  bool dirty_ = false;  // a lockable texture's level 0 changed since its upload
  bool locked_ = false;
  uint32_t name_ = 0;
  uint64_t generation_ = 0;
  std::atomic<uint64_t> stamp_{NewContentStamp()};
};

// --- Buffers -----------------------------------------------------------------------------------

enum class IndexFormat { k16, k32 };

// Lock flags in Direct3D's sense.
inline constexpr uint32_t kLockDiscard = 0x2000;      // the whole old contents may go
inline constexpr uint32_t kLockNoOverwrite = 0x1000;  // no data in use is written

// A vertex or index buffer: a CPU copy that Lock hands out and Unlock sends to GL.
class Buffer {
 public:
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  size_t Size() const { return bytes_.size(); }
  bool Dynamic() const { return dynamic_; }
  uint64_t ContentStamp() const { return stamp_.load(std::memory_order_relaxed); }

  // The bytes from offset (size 0: to the end). Null when out of range or already locked.
  // Any thread for a buffer still being built, main thread once it draws.
  uint8_t* Lock(size_t offset, size_t size, uint32_t flags);
  // Sends the locked range to GL (at once on the render thread, else when next used).
  void Unlock();
  // Fills from bytes at offset: Lock, copy, Unlock. False when out of range.
  [[nodiscard]] bool Write(size_t offset, std::span<const uint8_t> bytes);

  // The GL buffer name with the CPU copy sent (main thread); 0 off the render thread.
  uint32_t Name();
  const uint8_t* Data() const { return bytes_.data(); }

 protected:
  Buffer(size_t bytes, bool dynamic);

 private:
  // Sends the CPU copy's changed range to GL, making the GL buffer first. Render thread, with
  // mutex_ held.
  void UploadLocked();

  std::vector<uint8_t> bytes_;
  bool dynamic_ = false;
  mutable std::mutex mutex_;
  bool locked_ = false;
  bool orphan_ = false;     // the next upload replaces the whole store
  size_t dirty_begin_ = 0;  // range changed since the last upload
  size_t dirty_end_ = 0;
  uint32_t name_ = 0;
  uint64_t generation_ = 0;
  std::atomic<uint64_t> stamp_{NewContentStamp()};
};

class VertexBuffer final : public Buffer {
 public:
  // A zeroed buffer of bytes bytes; null for 0 bytes or beyond the limit. Any thread.
  static std::shared_ptr<VertexBuffer> Create(size_t bytes, bool dynamic);

 private:
  VertexBuffer(size_t bytes, bool dynamic);
};

class IndexBuffer final : public Buffer {
 public:
  static std::shared_ptr<IndexBuffer> Create(size_t bytes, IndexFormat format, bool dynamic);
  IndexFormat Format() const { return format_; }
  uint32_t IndexSize() const { return format_ == IndexFormat::k16 ? 2 : 4; }

 private:
  IndexBuffer(size_t bytes, IndexFormat format, bool dynamic);
  IndexFormat format_;
};

// The largest buffer made: far above any the game uses.
inline constexpr size_t kMaxBufferBytes = size_t{64} << 20;

// --- Vertex declarations -----------------------------------------------------------------------

enum class DeclType {
  kFloat1,
  kFloat2,
  kFloat3,
  kFloat4,
  kColor,   // four bytes B, G, R, A, normalised: the shader sees (R, G, B, A) in 0..1
  kUByte4,  // four bytes as they are (bone indices)
  kShort2,
  kShort4,
};

enum class DeclUsage {
  kPosition,
  kBlendWeight,
  kBlendIndices,
  kNormal,
  kTexCoord,
  kTangent,
  kBinormal,
  kColor,
};

struct VertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;  // bytes into the vertex
  DeclType type = DeclType::kFloat4;
  DeclUsage usage = DeclUsage::kPosition;
  uint8_t usage_index = 0;
};

// The fixed location of an element's input, or -1.
int AttributeLocation(DeclUsage usage, uint8_t usage_index);

class VertexDeclaration {
 public:
  // Null for no elements, more than 16, a stream above 3 or two elements feeding one input.
  static std::shared_ptr<VertexDeclaration> Create(std::span<const VertexElement> elements);
  const std::vector<VertexElement>& Elements() const { return elements_; }
  uint64_t ContentStamp() const { return stamp_; }

 private:
  explicit VertexDeclaration(std::vector<VertexElement> elements)
      : elements_(std::move(elements)) {}
  std::vector<VertexElement> elements_;
  uint64_t stamp_ = NewContentStamp();
};

// --- Shader programs ---------------------------------------------------------------------------

struct ShaderSources {
  std::string vertex;
  std::string geometry;  // empty: none
  std::string fragment;
};

enum class UniformType {
  kFloat,
  kFloat2,
  kFloat3,
  kFloat4,
  kFloat4x4,
  kInt,
  kBool,
  kSampler2D,
  kSamplerCube,
  kOther,
};

// A linked GLSL program. Made, used and destroyed on the main thread.
class Program {
 public:
  struct Uniform {
    std::string name;  // "[0]" of an array dropped
    UniformType type = UniformType::kOther;
    int count = 1;  // array elements
    int location = -1;
    int unit = -1;  // samplers: the texture unit they read
  };

  // Compiles and links the sources (each already complete with its #version line), binding the
  // vertex inputs to their fixed locations and each sampler to its own unit in uniform order.
  // Null on failure. log receives the compiler's and linker's text either way (warnings can come
  // with success). A program the cache (program_cache.h) kept for the same sources and driver
  // is taken instead, when the driver accepts it. Render thread.
  static std::shared_ptr<Program> Build(const ShaderSources& sources, std::string* log);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  uint32_t Name() const { return name_; }
  uint64_t ContentStamp() const { return stamp_; }
  const std::vector<Uniform>& Uniforms() const { return uniforms_; }
  const Uniform* FindUniform(const std::string& name) const;

  // Uniform setters; the program must be the device's current one. Matrices arrive as the
  // system keeps them (row-major, used with row vectors) and reach GLSL as the same matrix, so
  // shaders multiply row vectors on the left: "v * m".
  void SetFloats(const Uniform& uniform, const float* values, size_t count) const;
  void SetInts(const Uniform& uniform, const int32_t* values, size_t count) const;

 private:
  Program() = default;
  // Compiles and links; 0 on failure. retrievable: the driver is to keep the binary.
  static uint32_t Link(const ShaderSources& sources, bool retrievable, std::string* log);
  // The program object around a linked GL program, its uniforms read and samplers assigned.
  static std::shared_ptr<Program> Introspect(uint32_t program, std::string* log);
  uint32_t name_ = 0;
  uint64_t generation_ = 0;
  uint64_t stamp_ = NewContentStamp();
  std::vector<Uniform> uniforms_;
};

// Components of a float or int uniform (16 for a matrix, 1 for a sampler), 0 for kOther.
int ComponentCount(UniformType type);

// --- Render and sampler states -----------------------------------------------------------------
// The values are Direct3D 9's numbers, since data files (materials, effects) carry them.

enum class RenderState {
  kZEnable,           // 0 / 1
  kFillMode,          // kFill*
  kZWriteEnable,      // 0 / 1
  kSrcBlend,          // kBlend*
  kDestBlend,         // kBlend*
  kCullMode,          // kCull*
  kZFunc,             // kCmp*
  kAlphaBlendEnable,  // 0 / 1
  kScissorTestEnable,
  kMultisampleAntialias,
  kColorWriteEnable,  // bits: 1 red, 2 green, 4 blue, 8 alpha
  kBlendOp,           // kBlendOp*
  kCount,
};

inline constexpr uint32_t kFillPoint = 1;
inline constexpr uint32_t kFillWireframe = 2;
inline constexpr uint32_t kFillSolid = 3;

inline constexpr uint32_t kBlendZero = 1;
inline constexpr uint32_t kBlendOne = 2;
inline constexpr uint32_t kBlendSrcColor = 3;
inline constexpr uint32_t kBlendInvSrcColor = 4;
inline constexpr uint32_t kBlendSrcAlpha = 5;
inline constexpr uint32_t kBlendInvSrcAlpha = 6;
inline constexpr uint32_t kBlendDestAlpha = 7;
inline constexpr uint32_t kBlendInvDestAlpha = 8;
inline constexpr uint32_t kBlendDestColor = 9;
inline constexpr uint32_t kBlendInvDestColor = 10;
inline constexpr uint32_t kBlendSrcAlphaSat = 11;

// Which winding is culled, as seen on the screen.
inline constexpr uint32_t kCullNone = 1;
inline constexpr uint32_t kCullCW = 2;
inline constexpr uint32_t kCullCCW = 3;

inline constexpr uint32_t kCmpNever = 1;
inline constexpr uint32_t kCmpLess = 2;
inline constexpr uint32_t kCmpEqual = 3;
inline constexpr uint32_t kCmpLessEqual = 4;
inline constexpr uint32_t kCmpGreater = 5;
inline constexpr uint32_t kCmpNotEqual = 6;
inline constexpr uint32_t kCmpGreaterEqual = 7;
inline constexpr uint32_t kCmpAlways = 8;

inline constexpr uint32_t kBlendOpAdd = 1;
inline constexpr uint32_t kBlendOpSubtract = 2;
inline constexpr uint32_t kBlendOpRevSubtract = 3;
inline constexpr uint32_t kBlendOpMin = 4;
inline constexpr uint32_t kBlendOpMax = 5;

// A fresh (or reset) device's value of each state.
uint32_t DefaultRenderState(RenderState state);
// Whether a value is one the state takes.
bool ValidRenderStateValue(RenderState state, uint32_t value);

enum class SamplerState {
  kAddressU,  // kAddress*
  kAddressV,
  kAddressW,
  kMagFilter,  // kFilter*
  kMinFilter,
  kMipFilter,
  kMaxAnisotropy,
  kCount,
};

inline constexpr uint32_t kAddressWrap = 1;
inline constexpr uint32_t kAddressMirror = 2;
inline constexpr uint32_t kAddressClamp = 3;
inline constexpr uint32_t kAddressBorder = 4;

inline constexpr uint32_t kFilterNone = 0;
inline constexpr uint32_t kFilterPoint = 1;
inline constexpr uint32_t kFilterLinear = 2;
inline constexpr uint32_t kFilterAnisotropic = 3;

uint32_t DefaultSamplerState(SamplerState state);
bool ValidSamplerStateValue(SamplerState state, uint32_t value);

inline constexpr uint32_t kSamplerCount = 16;

enum class PrimitiveType {
  kPointList,
  kLineList,
  kLineStrip,
  kTriangleList,
  kTriangleStrip,
  kTriangleFan,
};

// Vertices a draw of count primitives reads.
uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t count);

// A viewport in back-buffer pixels, origin top left, with its depth range.
struct Viewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float min_z = 0.0f;
  float max_z = 1.0f;
};

// A rectangle in back-buffer pixels, origin top left; right and bottom exclusive.
struct ScissorRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

}  // namespace platform::gpu
