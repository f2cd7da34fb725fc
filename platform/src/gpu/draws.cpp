// The device's states and bindings as Direct3D sets them, and its draw calls over GL.

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "bindings.h"
#include "draw_state.h"
#include "platform/gpu.h"
#include "platform/gpu/draw_counter.h"
#include "platform/gpu/draw_recorder.h"
#include "raster_pacer.h"
#include "render_targets.h"
#include "scaled_scene.h"

namespace platform::gpu {
namespace {

// Each Direct3D type has a GL mode that takes its vertices in the same number, so a vertex count
// worked out for the type serves the GL call unchanged.
GLenum PrimitiveMode(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::kPointList:
      return GL_POINTS;
    case PrimitiveType::kLineList:
      return GL_LINES;
    case PrimitiveType::kLineStrip:
      return GL_LINE_STRIP;
    case PrimitiveType::kTriangleList:
      return GL_TRIANGLES;
    case PrimitiveType::kTriangleStrip:
      return GL_TRIANGLE_STRIP;
    case PrimitiveType::kTriangleFan:
      return GL_TRIANGLE_FAN;
  }
  // Reached only by a value outside the types above, which is drawn as a triangle list.
  return GL_TRIANGLES;
}

// Points the draw's inputs at the sources, drawing into the target draws go to now; how many
// whole vertices all of them can read.
uint64_t BindForDraw(const RenderTargets& targets, Bindings& bindings,
                     const Bindings::Sources& sources) {
  glBindFramebuffer(GL_FRAMEBUFFER, targets.Current());
  return bindings.BindInputs(sources);
}

// The largest of count indices of index_size bytes.
uint64_t LargestIndex(const uint8_t* data, uint64_t count, uint64_t index_size) {
  // Reads every index of the draw, so the cost grows with count; a count of 0 gives 0.
  uint64_t largest = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t index = 0;
    if (index_size == 2) {
      // Low byte first: the bytes 0x34, 0x12 give 0x1234.
      index = uint32_t{data[i * 2]} | uint32_t{data[i * 2 + 1]} << 8;
    } else {
      // Copied rather than read through a cast pointer, since the bytes need not be aligned for a
      // uint32_t.
      std::memcpy(&index, data + i * 4, 4);
    }
    largest = std::max<uint64_t>(largest, index);
  }
  return largest;
}

}  // namespace

// --- States and bindings ----------------------------------------------------------------------

Result Device::SetRenderState(RenderState state, uint32_t value) {
  return states_->SetRenderState(state, value);
}

uint32_t Device::GetRenderState(RenderState state) const {
  return states_->GetRenderState(state);
}

Result Device::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  return states_->SetSamplerState(sampler, state, value);
}

uint32_t Device::GetSamplerState(uint32_t sampler, SamplerState state) const {
  return states_->GetSamplerState(sampler, state);
}

Result Device::SetViewport(const Viewport& viewport) {
  return states_->SetViewport(viewport);
}

Viewport Device::GetViewport() const {
  return states_->GetViewport();
}

Result Device::SetScissorRect(const ScissorRect& rect) {
  return states_->SetScissorRect(rect);
}

ScissorRect Device::GetScissorRect() const {
  return states_->GetScissorRect();
}

Result Device::SetTexture(uint32_t sampler, std::shared_ptr<Texture> texture) {
  return bindings_->SetTexture(sampler, std::move(texture));
}

// Answers kOk whatever is set: a missing declaration is refused by the draws below, not here. The
// same goes for the indices and the program.
Result Device::SetVertexDeclaration(std::shared_ptr<VertexDeclaration> declaration) {
  bindings_->SetVertexDeclaration(std::move(declaration));
  return Result::kOk;
}

Result Device::SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer,
                               uint32_t offset, uint32_t stride) {
  return bindings_->SetStreamSource(stream, std::move(buffer), offset, stride);
}

Result Device::SetIndices(std::shared_ptr<IndexBuffer> buffer) {
  bindings_->SetIndices(std::move(buffer));
  return Result::kOk;
}

Result Device::SetProgram(std::shared_ptr<Program> program) {
  bindings_->SetProgram(std::move(program));
  return Result::kOk;
}

std::shared_ptr<Program> Device::GetProgram() const {
  return bindings_->GetProgram();
}

// --- Draws ------------------------------------------------------------------------------------

void Device::Drawing() {
  // Each draw calls this after its last check and just before its GL call, so draws that are
  // refused, skipped or recorded are neither counted nor told to the scene here.
  counter_->Drew();
  scene_->Drawn();
}

void Device::SetRasterBatch(uint64_t primitives) {
  pacer_->SetBatchPrimitives(primitives);
}

Result Device::DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count) {
  // Checked before CanDraw, so a draw without a program or declaration is refused even while the
  // device cannot draw.
  if (!bindings_->GetProgram() || !bindings_->Declaration()) return Result::kInvalidCall;
  // A device that cannot draw drops the call and still answers kOk, before any range is checked.
  if (!status_.CanDraw()) return Result::kOk;
  const uint64_t count = VerticesForPrimitives(type, primitive_count);
  if (count == 0) return Result::kOk;
  if (recorder_->Recording()) {
    // The first number tells the kinds of draw apart: 1 here, 2 for indexed draws, 3 for draws
    // from the caller's memory.
    const uint32_t arguments[] = {1, static_cast<uint32_t>(type), start_vertex, primitive_count};
    // A recorded draw returns before the vertex range is checked and before GL is called, so its
    // kOk does not say that its vertices exist.
    recorder_->Draw(*states_, *bindings_, arguments, std::size(arguments));
    return Result::kOk;
  }
  const uint64_t available = BindForDraw(*targets_, *bindings_, bindings_->StreamSources(0));
  // Added in 64 bits so that a start near the 32-bit limit cannot wrap to a small sum. With 100
  // vertices available, start 88 and count 12 just fit; start 90 needs 102 and is refused.
  if (uint64_t{start_vertex} + count > available) return Result::kInvalidCall;
  Drawing();
  glDrawArrays(PrimitiveMode(type), static_cast<GLint>(start_vertex), static_cast<GLsizei>(count));
  pacer_->Drew(primitive_count);
  return Result::kOk;
}

// The caller's lowest index and vertex count are ignored: the range is found from the indices
// themselves.
Result Device::DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t /*min_index*/,
                                    uint32_t /*vertex_count*/, uint32_t start_index,
                                    uint32_t primitive_count) {
  if (!bindings_->GetProgram() || !bindings_->Declaration() || !bindings_->Indices()) {
    return Result::kInvalidCall;
  }
  if (!status_.CanDraw()) return Result::kOk;
  const uint64_t count = VerticesForPrimitives(type, primitive_count);
  if (count == 0) return Result::kOk;
  if (recorder_->Recording()) {
    // A negative base vertex is recorded as its unsigned bits, -1 as 4294967295.
    const uint32_t arguments[] = {2, static_cast<uint32_t>(type),
                                  static_cast<uint32_t>(base_vertex), start_index, primitive_count};
    recorder_->Draw(*states_, *bindings_, arguments, std::size(arguments));
    return Result::kOk;
  }
  IndexBuffer& indices = *bindings_->Indices();
  const uint64_t index_size = indices.IndexSize();
  // Must come before LargestIndex, which reads the index memory without a bound of its own. Start
  // 6 and count 6 with 2-byte indices need 24 bytes.
  if ((uint64_t{start_index} + count) * index_size > indices.Size()) return Result::kInvalidCall;
  const uint64_t available = BindForDraw(*targets_, *bindings_, bindings_->StreamSources(0));
  // GL does not check indices; an index past the vertex data is refused here instead.
  const uint64_t largest =
      LargestIndex(indices.Data() + start_index * index_size, count, index_size);
  // The sign is tested first because a negative base cast to 64 bits could wrap in the sum: -1
  // plus 5 would pass as 4. The largest vertex is a position, not a count, hence >=: with 100
  // available, base 10 takes indices up to 89.
  if (base_vertex < 0 || uint64_t(base_vertex) + largest >= available) {
    return Result::kInvalidCall;
  }
  // With an element buffer bound, GL takes the pointer argument below as a byte offset into it:
  // start index 6 of 2-byte indices becomes 12.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.Name());
  Drawing();
  glDrawElementsBaseVertex(
      PrimitiveMode(type), static_cast<GLsizei>(count),
      index_size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
      reinterpret_cast<const void*>(static_cast<uintptr_t>(start_index * index_size)), base_vertex);
  pacer_->Drew(primitive_count);
  return Result::kOk;
}

Result Device::DrawPrimitiveUP(PrimitiveType type, uint32_t primitive_count, const void* vertices,
                               uint32_t stride) {
  if (!bindings_->GetProgram() || !bindings_->Declaration() || vertices == nullptr || stride == 0) {
    return Result::kInvalidCall;
  }
  // Stream 0 is emptied even when the draw is then skipped or found too large, so a later
  // DrawPrimitive that reads it needs SetStreamSource again. A call refused above leaves it alone.
  bindings_->SetStreamSource(0, nullptr, 0, 0);
  if (!status_.CanDraw()) return Result::kOk;
  const uint64_t count = VerticesForPrimitives(type, primitive_count);
  if (count == 0) return Result::kOk;
  const uint64_t bytes = count * stride;
  // Tested before the recorder or GL reads the caller's memory, so an oversized draw is refused
  // while recording too. 6 vertices of stride 20 are 120 bytes.
  if (bytes > kMaxBufferBytes) return Result::kInvalidCall;
  if (recorder_->Recording()) {
    const uint32_t arguments[] = {3, static_cast<uint32_t>(type), primitive_count, stride};
    // The bytes themselves are folded in, since the arguments hold only their count and stride and
    // stream 0 no longer names a buffer.
    recorder_->FoldVertices(vertices, static_cast<size_t>(bytes));
    recorder_->Draw(*states_, *bindings_, arguments, std::size(arguments));
    return Result::kOk;
  }
  const Bindings::Source memory = bindings_->MemorySource(vertices, bytes, stride);
  Bindings::Sources sources = bindings_->StreamSources(1);
  // The caller's memory takes the place of stream 0 in this local copy only; the bindings keep the
  // stream empty.
  sources[0] = memory;
  const uint64_t available = BindForDraw(*targets_, *bindings_, sources);
  // The vertices start at 0 in the caller's memory, so count alone is compared.
  if (count > available) return Result::kInvalidCall;
  Drawing();
  glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(count));
  pacer_->Drew(primitive_count);
  return Result::kOk;
}

}  // namespace platform::gpu
