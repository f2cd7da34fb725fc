// Vertex and index buffers with their CPU copies, and the vertex declarations that read them.

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "objects.h"
#include "platform/gpu_resources.h"

namespace platform::gpu {

// --- Buffers -----------------------------------------------------------------------------------

Buffer::Buffer(size_t bytes, bool dynamic)
    : bytes_(bytes, 0), dynamic_(dynamic), dirty_end_(bytes) {}

// The name goes to DeleteGlName together with the generation it was made in, because a GL name
// means something only in its own context.
Buffer::~Buffer() {
  DeleteGlName(name_, generation_, [](uint32_t name) { glDeleteBuffers(1, &name); });
}

// Hands out a pointer into the CPU copy, not into GL memory. The mutex is held only for the call
// itself; locked_ is what keeps a second Lock out until Unlock. Size 0 means the rest of the
// buffer: in one of 100 bytes, offset 40 and size 0 lock 60 bytes, while offset 100 leaves nothing
// and gives null.
uint8_t* Buffer::Lock(size_t offset, size_t size, uint32_t flags) {
  std::lock_guard lock(mutex_);
  if (locked_ || offset > bytes_.size()) return nullptr;
  if (size == 0) size = bytes_.size() - offset;
  // Compared with what is left after the offset, since offset + size could wrap round and pass.
  if (size > bytes_.size() - offset || size == 0) return nullptr;
  locked_ = true;
  // The discard is only noted here and acted on at the next upload. The CPU copy keeps its old
  // bytes.
  if ((flags & kLockDiscard) != 0) orphan_ = true;
  // One span covers the locks since the last upload, and equal ends mean there is none. Locks of 0
  // to 16 and 64 to 80 give 0 to 80; the bytes between are sent too, unchanged.
  if (dirty_begin_ == dirty_end_) {
    dirty_begin_ = offset;
    dirty_end_ = offset + size;
  } else {
    dirty_begin_ = std::min(dirty_begin_, offset);
    dirty_end_ = std::max(dirty_end_, offset + size);
  }
  return bytes_.data() + offset;
}

// Off the render thread the written range just stays dirty, and the next Name() on the render
// thread uploads it. The new content stamp is set either way, so a reader of the stamp sees the
// change before GL has it.
void Buffer::Unlock() {
  std::lock_guard lock(mutex_);
  if (!locked_) return;
  locked_ = false;
  stamp_.store(NewContentStamp(), std::memory_order_relaxed);
  if (IsRenderThread()) UploadLocked();
}

bool Buffer::Write(size_t offset, std::span<const uint8_t> bytes) {
  // Taken apart from the rest because Lock would read a size of 0 as the whole remainder.
  if (bytes.empty()) return offset <= Size();
  uint8_t* target = Lock(offset, bytes.size(), 0);
  if (target == nullptr) return false;
  std::memcpy(target, bytes.data(), bytes.size());
  Unlock();
  return true;
}

// Uploads what is pending before giving the name, so a draw that asks for it here gets the bytes
// written so far. Off the render thread it gives 0 and touches no GL.
uint32_t Buffer::Name() {
  std::lock_guard lock(mutex_);
  if (!IsRenderThread()) return 0;
  UploadLocked();
  return name_;
}

// The caller holds mutex_ and is on the render thread.
void Buffer::UploadLocked() {
  // A name from an earlier context is forgotten, not deleted: in the present one the same number
  // may belong to another object. The CPU copy then fills a new buffer.
  if (name_ != 0 && generation_ != ContextGeneration()) {
    name_ = 0;
    dirty_begin_ = 0;
    dirty_end_ = bytes_.size();
  }
  // The copy-write target leaves the vertex array's element binding alone.
  GLint previous = 0;
  glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &previous);
  const GLenum usage = dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  // A new store takes the whole copy, whatever the dirty range says.
  if (name_ == 0) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(),
                 usage);
    name_ = name;
    generation_ = ContextGeneration();
  } else if (dirty_begin_ < dirty_end_) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
    // After a discard the whole copy is sent, not the dirty range alone, because the fresh store
    // holds nothing defined.
    if (orphan_) {
      // A fresh store, so draws still reading the old one never wait for this write.
      glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes_.size()), nullptr, usage);
      glBufferSubData(GL_COPY_WRITE_BUFFER, 0, static_cast<GLsizeiptr>(bytes_.size()),
                      bytes_.data());
    } else {
      glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(dirty_begin_),
                      static_cast<GLsizeiptr>(dirty_end_ - dirty_begin_),
                      bytes_.data() + dirty_begin_);
    }
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, static_cast<GLuint>(previous));
  dirty_begin_ = dirty_end_ = 0;
  orphan_ = false;
}

VertexBuffer::VertexBuffer(size_t bytes, bool dynamic) : Buffer(bytes, dynamic) {}

std::shared_ptr<VertexBuffer> VertexBuffer::Create(size_t bytes, bool dynamic) {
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

// Gives -1 for a usage and index that the table does not have, such as a fifth texture coordinate.
int AttributeLocation(DeclUsage usage, uint8_t usage_index) {
  for (size_t i = 0; i < kAttributes.size(); ++i) {
    if (kAttributes[i].usage == usage && kAttributes[i].usage_index == usage_index) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Refuses an empty list, more than 16 elements, an unknown usage, a stream above 3 and two
// elements at one location. The bits of used mark the locations taken: kTexCoord with index 1 is
// location 3 and sets bit value 8, so a second such element finds it set and the result is null.
std::shared_ptr<VertexDeclaration> VertexDeclaration::Create(
    std::span<const VertexElement> elements) {
  if (elements.empty() || elements.size() > 16) return nullptr;
  uint32_t used = 0;
  for (const VertexElement& element : elements) {
    int location = AttributeLocation(element.usage, element.usage_index);
    if (location < 0 || element.stream > 3) return nullptr;
    if ((used & (1u << location)) != 0) return nullptr;
    used |= 1u << location;
  }
  return std::shared_ptr<VertexDeclaration>(
      new VertexDeclaration(std::vector<VertexElement>(elements.begin(), elements.end())));
}

// Must run before the program is linked, as GL takes these locations up only at the next link. It
// uses the same table as AttributeLocation, which is what lets a declaration fit a program without
// asking it.
void BindAttributeLocations(uint32_t program) {
  for (size_t i = 0; i < kAttributes.size(); ++i) {
    glBindAttribLocation(program, static_cast<GLuint>(i), kAttributes[i].name);
  }
}

}  // namespace platform::gpu
