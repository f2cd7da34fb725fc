#include "platform/gpu/draw_recorder.h"

#include <cstring>
#include <memory>

#include "bindings.h"
#include "draw_state.h"

namespace platform::gpu {
namespace {

uint64_t MixWord(uint64_t hash, uint64_t word) {
  // Each word is scrambled on its own before it joins: with a plain xor and multiply, the sign
  // bits of floats flipped together in two words (a move one way and its mirror the other, a
  // turn left and right) cancel, and two different draws would share one fingerprint.
  word ^= word >> 33;
  word *= 0xff51afd7ed558ccdULL;
  word ^= word >> 33;
  word *= 0xc4ceb9fe1a85ec53ULL;
  word ^= word >> 33;
  hash = (hash ^ word) * 0x9e3779b97f4a7c15ULL;
  return hash ^ (hash >> 32);
}

uint64_t MixBytes(uint64_t hash, const void* bytes, size_t size) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  hash = MixWord(hash, size);
  for (; size >= 8; size -= 8, data += 8) {
    uint64_t word = 0;
    std::memcpy(&word, data, 8);
    hash = MixWord(hash, word);
  }
  if (size > 0) {
    uint64_t word = 0;
    std::memcpy(&word, data, size);
    hash = MixWord(hash, word);
  }
  return hash;
}

template <typename T>
uint64_t MixStamp(uint64_t hash, const std::shared_ptr<T>& object) {
  return MixWord(hash, object ? object->ContentStamp() : 0);
}

}  // namespace

void DrawRecorder::Begin() {
  on_ = true;
  hash_ = 0x243f6a8885a308d3ULL;
  shape_ = 0x452821e638d01377ULL;
  values_ = 0;
  depth_ = 0;
}

uint64_t DrawRecorder::End() {
  on_ = false;
  return hash_;
}

void DrawRecorder::SetValues(const void* bytes, size_t size) {
  if (on_) values_ = bytes != nullptr ? MixBytes(0x13198a2e03707344ULL, bytes, size) : 0;
}

void DrawRecorder::FoldVertices(const void* vertices, size_t bytes) {
  shape_ = MixBytes(shape_, vertices, bytes);
}

void DrawRecorder::Draw(const DrawState& draw_state, const Bindings& bindings,
                        const uint32_t* arguments, size_t count) {
  uint64_t folded = MixBytes(shape_, arguments, count * sizeof(uint32_t));
  folded = MixWord(folded, values_);
  // States that cannot change a pixel are left out, so that what the last draw of a frame left
  // (an additive blend with blending off since) does not make the next frame's models look new.
  RenderStates render = draw_state.Render();
  auto state = [&render](RenderState which) -> uint32_t& {
    return render[static_cast<size_t>(which)];
  };
  if (state(RenderState::kAlphaBlendEnable) == 0) {
    state(RenderState::kSrcBlend) = 0;
    state(RenderState::kDestBlend) = 0;
    state(RenderState::kBlendOp) = 0;
  }
  const bool scissored = state(RenderState::kScissorTestEnable) != 0;
  folded = MixBytes(folded, render.data(), sizeof render);
  folded = MixStamp(folded, bindings.Declaration());
  for (const Bindings::Stream& stream : bindings.Streams()) {
    folded = MixStamp(folded, stream.buffer);
    folded = MixWord(folded, (uint64_t{stream.offset} << 32) | stream.stride);
  }
  folded = MixStamp(folded, bindings.Indices());
  folded = MixStamp(folded, bindings.GetProgram());
  const Viewport& v = draw_state.GetViewport();
  const float viewport[6] = {static_cast<float>(v.x),
                             static_cast<float>(v.y),
                             static_cast<float>(v.width),
                             static_cast<float>(v.height),
                             v.min_z,
                             v.max_z};
  folded = MixBytes(folded, viewport, sizeof viewport);
  const ScissorRect& r = draw_state.GetScissorRect();
  const int64_t scissor[4] = {r.left, r.top, r.right, r.bottom};
  if (scissored) folded = MixBytes(folded, scissor, sizeof scissor);
  // Not the target's size: the same draws at another scene scale stay the same models, so a
  // change of scale costs one frame that keeps their layer again at the new size (a layer is put
  // back only at the size it was kept at), not the frames it takes them to join it anew.
  shape_ = folded;
  // GL writes no depth where the depth test is off.
  if (state(RenderState::kZEnable) != 0 && state(RenderState::kZWriteEnable) != 0) {
    depth_ = MixWord(depth_, folded);
  }
  // No shader discards a fragment, so what is sampled changes colours alone.
  const SamplerStates& samplers = draw_state.Samplers();
  uint64_t sampled = MixBytes(folded, samplers.data(), sizeof samplers);
  for (const std::shared_ptr<Texture>& texture : bindings.Textures()) {
    sampled = MixStamp(sampled, texture);
  }
  hash_ = MixWord(hash_, sampled);
}

}  // namespace platform::gpu
