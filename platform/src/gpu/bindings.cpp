/*
 * Keeps what draws read from and points GL's vertex inputs at it. Textures and programs are bound
 * in GL as soon as they are set, while the declaration, streams and indices are only recorded. For
 * a draw, sources are gathered from the streams or from memory and given to BindInputs, which
 * needs a declaration to have been set. A bit mask mirrors which inputs are enabled in the vertex
 * array, so only differences are sent to GL.
 */
#include "bindings.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>

namespace platform::gpu {
namespace {

struct AttributeFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
  // Bytes one vertex reads for this input, kept apart because size holds the enum GL_BGRA, not a
  // count, for colours.
  uint32_t bytes;
};

AttributeFormat FormatOf(DeclType type) {
  switch (type) {
    case DeclType::kFloat1:
      return {1, GL_FLOAT, GL_FALSE, 4};
    case DeclType::kFloat2:
      return {2, GL_FLOAT, GL_FALSE, 8};
    case DeclType::kFloat3:
      return {3, GL_FLOAT, GL_FALSE, 12};
    case DeclType::kFloat4:
      return {4, GL_FLOAT, GL_FALSE, 16};
    case DeclType::kColor:
      // GL_BGRA as the size swizzles the bytes B, G, R, A into (R, G, B, A).
      return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4};
    case DeclType::kUByte4:
      // Not normalized: a byte of 255 reaches the shader as 255.0, where kColor would give 1.0.
      return {4, GL_UNSIGNED_BYTE, GL_FALSE, 4};
    case DeclType::kShort2:
      return {2, GL_SHORT, GL_FALSE, 4};
    case DeclType::kShort4:
      return {4, GL_SHORT, GL_FALSE, 8};
  }
  return {4, GL_FLOAT, GL_FALSE, 16};
}

GLenum TextureTarget(const Texture& texture) {
  return texture.Type() == TextureType::kCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

}  // namespace

Bindings::Bindings() : generation_(ContextGeneration()) {
  glGenVertexArrays(1, &vertex_array_);
  glGenBuffers(1, &memory_buffer_);
  glBindVertexArray(vertex_array_);
  Reset();
}

Bindings::~Bindings() {
  // After a change of context the names may belong to nothing or to other objects, and GL calls
  // belong on the render thread. In either case the GL objects are left alone, while the shared
  // references are still released.
  if (generation_ != ContextGeneration() || !IsRenderThread()) return;
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vertex_array_);
  glDeleteBuffers(1, &memory_buffer_);
  glUseProgram(0);
}

// The vertex array's enabled inputs and their mask are both left untouched, so they still agree.
// Unit 0 is active again at the end, as SetTexture also leaves it.
void Bindings::Reset() {
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    textures_[unit].reset();
  }
  glActiveTexture(GL_TEXTURE0);
  declaration_.reset();
  for (Stream& stream : streams_) stream = Stream{};
  indices_.reset();
  program_.reset();
  glUseProgram(0);
}

Result Bindings::SetTexture(uint32_t sampler, std::shared_ptr<Texture> texture) {
  if (sampler >= kSamplerCount) return Result::kInvalidCall;
  std::shared_ptr<Texture>& bound = textures_[sampler];
  glActiveTexture(GL_TEXTURE0 + sampler);
  // A unit has separate 2D and cube bindings. Binding a 2D texture would leave an earlier cube map
  // in place, so the old target is cleared when the type changes or the texture is removed.
  if (bound && (!texture || bound->Type() != texture->Type())) {
    glBindTexture(TextureTarget(*bound), 0);
  }
  if (texture) glBindTexture(TextureTarget(*texture), texture->Name());
  glActiveTexture(GL_TEXTURE0);
  // The old texture's reference is dropped only after its binding has been replaced.
  bound = std::move(texture);
  return Result::kOk;
}

void Bindings::SetVertexDeclaration(std::shared_ptr<VertexDeclaration> declaration) {
  declaration_ = std::move(declaration);
}

Result Bindings::SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer,
                                 uint32_t offset, uint32_t stride) {
  if (stream >= kStreamCount) return Result::kInvalidCall;
  streams_[stream] = Stream{std::move(buffer), offset, stride};
  return Result::kOk;
}

void Bindings::SetIndices(std::shared_ptr<IndexBuffer> buffer) {
  indices_ = std::move(buffer);
}

void Bindings::SetProgram(std::shared_ptr<Program> program) {
  if (program != program_) glUseProgram(program ? program->Name() : 0);
  program_ = std::move(program);
}

// Entries before first stay marked as not present, which leaves room for another source: with
// first = 1, slot 0 can take the result of MemorySource.
Bindings::Sources Bindings::StreamSources(uint32_t first) const {
  Sources sources;
  for (uint32_t i = first; i < kStreamCount; ++i) {
    const Stream& stream = streams_[i];
    if (!stream.buffer) continue;
    sources[i] =
        Source{stream.buffer->Name(), stream.offset, stream.stride, stream.buffer->Size(), true};
  }
  return sources;
}

Bindings::Source Bindings::MemorySource(const void* vertices, uint64_t bytes, uint32_t stride) {
  glBindBuffer(GL_ARRAY_BUFFER, memory_buffer_);
  // Replaces the buffer's entire contents, so a source returned earlier describes data that is
  // gone after the next call.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, GL_STREAM_DRAW);
  return Source{memory_buffer_, 0, stride, bytes, true};
}

uint64_t Bindings::BindInputs(const Sources& sources) {
  glBindVertexArray(vertex_array_);
  uint64_t available = UINT64_MAX;
  uint32_t wanted = 0;
  for (const VertexElement& element : declaration_->Elements()) {
    const Source& source = sources[element.stream];
    const AttributeFormat format = FormatOf(element.type);
    const uint64_t first = source.offset + element.offset;
    // The input's first value must fit completely; otherwise not even one vertex can be drawn.
    if (!source.present || first + format.bytes > source.size) return 0;
    if (source.stride > 0) {
      // The last vertex needs only its own bytes, not a full stride. With size 100, first 12, 12
      // bytes and stride 32, this is 76 / 32 + 1 = 3 vertices, at 12, 44 and 76. The input with
      // the fewest limits the draw.
      available = std::min(available, (source.size - first - format.bytes) / source.stride + 1);
    }
    const int location = AttributeLocation(element.usage, element.usage_index);
    const auto slot = static_cast<GLuint>(location);
    glBindBuffer(GL_ARRAY_BUFFER, source.name);
    // GL records the buffer bound at this moment for the input, so the bind must come before it,
    // and the unbinding at the end does not disturb it.
    glVertexAttribPointer(slot, format.size, format.type, format.normalized,
                          static_cast<GLsizei>(source.stride),
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(first)));
    if ((enabled_attributes_ & (1u << location)) == 0) glEnableVertexAttribArray(slot);
    wanted |= 1u << location;
  }
  for (GLuint slot = 0; slot < 32; ++slot) {
    // Turns off inputs left from an earlier declaration: with slots 0, 1 and 2 enabled and only 0
    // and 2 wanted, slot 1 is disabled.
    if ((enabled_attributes_ & ~wanted & (1u << slot)) != 0) glDisableVertexAttribArray(slot);
  }
  enabled_attributes_ = wanted;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return available;
}

}  // namespace platform::gpu
