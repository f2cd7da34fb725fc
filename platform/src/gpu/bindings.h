#pragma once
// What the device's draws read from: the textures bound to the samplers, the vertex declaration,
// the vertex streams, the index buffer and the program, and the GL vertex array whose inputs are
// pointed at the streams for each draw. The device holds a reference to each while it is bound.
// Main thread, with the device's context current.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/gpu.h"

namespace platform::gpu {

inline constexpr uint32_t kStreamCount = 4;

class Bindings {
 public:
  struct Stream {
    std::shared_ptr<VertexBuffer> buffer;
    uint32_t offset = 0;  // bytes to the first vertex
    uint32_t stride = 0;
  };
  // Where one stream's vertices come from for a draw.
  struct Source {
    uint32_t name = 0;  // the GL buffer
    uint64_t offset = 0;
    uint64_t stride = 0;
    uint64_t size = 0;
    bool present = false;
  };
  using Sources = std::array<Source, kStreamCount>;

  // Makes the vertex array (bound from then on) and the buffer of vertices drawn from memory.
  Bindings();
  ~Bindings();
  Bindings(const Bindings&) = delete;
  Bindings& operator=(const Bindings&) = delete;

  // Unbinds every texture and object.
  void Reset();
  // As Device::SetTexture and the rest: kInvalidCall for a sampler or stream out of range.
  Result SetTexture(uint32_t sampler, std::shared_ptr<Texture> texture);
  void SetVertexDeclaration(std::shared_ptr<VertexDeclaration> declaration);
  Result SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer, uint32_t offset,
                         uint32_t stride);
  void SetIndices(std::shared_ptr<IndexBuffer> buffer);
  void SetProgram(std::shared_ptr<Program> program);

  const std::shared_ptr<Program>& GetProgram() const { return program_; }
  const std::shared_ptr<VertexDeclaration>& Declaration() const { return declaration_; }
  const std::shared_ptr<IndexBuffer>& Indices() const { return indices_; }
  const std::array<Stream, kStreamCount>& Streams() const { return streams_; }
  const std::array<std::shared_ptr<Texture>, kSamplerCount>& Textures() const { return textures_; }

  // The bound streams from `first` on as sources, their GL buffers made and filled first where
  // still pending.
  Sources StreamSources(uint32_t first) const;
  // The vertices as a source of their own, in the buffer kept for them.
  Source MemorySource(const void* vertices, uint64_t bytes, uint32_t stride);
  // Points every input of the declaration at its source and answers how many whole vertices all
  // of them can read (UINT64_MAX for streams of stride 0), or 0 when an input has no data.
  uint64_t BindInputs(const Sources& sources);

 private:
  std::array<std::shared_ptr<Texture>, kSamplerCount> textures_;
  std::shared_ptr<VertexDeclaration> declaration_;
  std::array<Stream, kStreamCount> streams_;
  std::shared_ptr<IndexBuffer> indices_;
  std::shared_ptr<Program> program_;
  uint32_t vertex_array_ = 0;
  uint32_t memory_buffer_ = 0;
  uint32_t enabled_attributes_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace platform::gpu
