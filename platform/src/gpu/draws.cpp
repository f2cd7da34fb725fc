// The device's drawing state and draw calls over GL.

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "internal.h"
#include "raster_pacer.h"

namespace platform::gpu {
namespace {

GLenum BlendFactor(uint32_t value) {
  switch (value) {
    case kBlendZero:
      return GL_ZERO;
    case kBlendOne:
      return GL_ONE;
    case kBlendSrcColor:
      return GL_SRC_COLOR;
    case kBlendInvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha:
      return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha:
      return GL_DST_ALPHA;
    case kBlendInvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor:
      return GL_DST_COLOR;
    case kBlendInvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat:
      return GL_SRC_ALPHA_SATURATE;
    default:
      return GL_ONE;
  }
}

GLenum CompareFunction(uint32_t value) {
  switch (value) {
    case kCmpNever:
      return GL_NEVER;
    case kCmpLess:
      return GL_LESS;
    case kCmpEqual:
      return GL_EQUAL;
    case kCmpLessEqual:
      return GL_LEQUAL;
    case kCmpGreater:
      return GL_GREATER;
    case kCmpNotEqual:
      return GL_NOTEQUAL;
    case kCmpGreaterEqual:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

GLenum BlendEquation(uint32_t value) {
  switch (value) {
    case kBlendOpSubtract:
      return GL_FUNC_SUBTRACT;
    case kBlendOpRevSubtract:
      return GL_FUNC_REVERSE_SUBTRACT;
    case kBlendOpMin:
      return GL_MIN;
    case kBlendOpMax:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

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
  return GL_TRIANGLES;
}

GLint AddressMode(uint32_t value) {
  switch (value) {
    case kAddressMirror:
      return GL_MIRRORED_REPEAT;
    case kAddressClamp:
      return GL_CLAMP_TO_EDGE;
    case kAddressBorder:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_REPEAT;
  }
}

struct AttributeFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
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
      return {4, GL_UNSIGNED_BYTE, GL_FALSE, 4};
    case DeclType::kShort2:
      return {2, GL_SHORT, GL_FALSE, 4};
    case DeclType::kShort4:
      return {4, GL_SHORT, GL_FALSE, 8};
  }
  return {4, GL_FLOAT, GL_FALSE, 16};
}

size_t StateIndex(RenderState state) {
  return static_cast<size_t>(state);
}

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

// --- DrawState ---------------------------------------------------------------------------------

Device::DrawState::DrawState(const PresentParameters& parameters) {
  generation = ContextGeneration();
  glGenVertexArrays(1, &vertex_array);
  glGenBuffers(1, &memory_buffer);
  glGenSamplers(static_cast<GLsizei>(kSamplerCount), sampler_objects.data());
  anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
               epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
    glBindSampler(unit, sampler_objects[unit]);
  }
  glBindVertexArray(vertex_array);
  ResetToDefaults(parameters);
}

Device::DrawState::~DrawState() {
  if (generation != ContextGeneration() || !IsRenderThread()) return;
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) glBindSampler(unit, 0);
  glDeleteSamplers(static_cast<GLsizei>(kSamplerCount), sampler_objects.data());
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vertex_array);
  glDeleteBuffers(1, &memory_buffer);
  glUseProgram(0);
}

void Device::DrawState::ResetToDefaults(const PresentParameters& parameters) {
  for (size_t i = 0; i < kRenderStateCount; ++i) {
    auto state = static_cast<RenderState>(i);
    render[i] = DefaultRenderState(state);
    // Without a depth buffer there is nothing to test against.
    if (state == RenderState::kZEnable && !parameters.auto_depth_stencil) render[i] = 0;
    ApplyRenderState(state);
  }
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
    for (size_t i = 0; i < kSamplerStateCount; ++i) {
      samplers[unit][i] = DefaultSamplerState(static_cast<SamplerState>(i));
    }
    ApplySamplerState(unit);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    textures[unit].reset();
  }
  glActiveTexture(GL_TEXTURE0);
  declaration.reset();
  for (Stream& stream : streams) stream = Stream{};
  indices.reset();
  program.reset();
  glUseProgram(0);
  back_buffer_width = parameters.back_buffer_width;
  back_buffer_height = parameters.back_buffer_height;
  target_width = back_buffer_width;
  target_height = back_buffer_height;
  viewport = Viewport{0, 0, parameters.back_buffer_width, parameters.back_buffer_height, 0, 1};
  scissor = ScissorRect{0, 0, static_cast<int32_t>(parameters.back_buffer_width),
                        static_cast<int32_t>(parameters.back_buffer_height)};
  ApplyViewport();
  ApplyScissor();
}

void Device::DrawState::ApplyRenderState(RenderState state) const {
  auto on = [](GLenum capability, uint32_t value) {
    if (value != 0) {
      glEnable(capability);
    } else {
      glDisable(capability);
    }
  };
  const uint32_t value = render[StateIndex(state)];
  switch (state) {
    case RenderState::kZEnable:
      on(GL_DEPTH_TEST, value);
      break;
    case RenderState::kFillMode:
      glPolygonMode(GL_FRONT_AND_BACK, value == kFillPoint       ? GL_POINT
                                       : value == kFillWireframe ? GL_LINE
                                                                 : GL_FILL);
      break;
    case RenderState::kZWriteEnable:
      glDepthMask(value != 0 ? GL_TRUE : GL_FALSE);
      break;
    case RenderState::kSrcBlend:
    case RenderState::kDestBlend:
      glBlendFunc(BlendFactor(render[StateIndex(RenderState::kSrcBlend)]),
                  BlendFactor(render[StateIndex(RenderState::kDestBlend)]));
      break;
    case RenderState::kCullMode:
      // The back buffer is shown the way GL numbers its rows, so a winding seen clockwise on
      // the screen is clockwise in GL's window space too.
      if (value == kCullNone) {
        glDisable(GL_CULL_FACE);
      } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(value == kCullCCW ? GL_CW : GL_CCW);
      }
      break;
    case RenderState::kZFunc:
      glDepthFunc(CompareFunction(value));
      break;
    case RenderState::kAlphaBlendEnable:
      on(GL_BLEND, value);
      break;
    case RenderState::kScissorTestEnable:
      on(GL_SCISSOR_TEST, value);
      break;
    case RenderState::kMultisampleAntialias:
      on(GL_MULTISAMPLE, value);
      break;
    case RenderState::kColorWriteEnable:
      glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
      break;
    case RenderState::kBlendOp:
      glBlendEquation(BlendEquation(value));
      break;
    case RenderState::kCount:
      break;
  }
}

void Device::DrawState::ApplySamplerState(uint32_t unit) const {
  const auto& state = samplers[unit];
  auto get = [&state](SamplerState which) { return state[static_cast<size_t>(which)]; };
  const GLuint sampler = sampler_objects[unit];
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(get(SamplerState::kAddressU)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(get(SamplerState::kAddressV)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(get(SamplerState::kAddressW)));
  const bool mag_linear = get(SamplerState::kMagFilter) >= kFilterLinear;
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag_linear ? GL_LINEAR : GL_NEAREST);
  const bool min_linear = get(SamplerState::kMinFilter) >= kFilterLinear;
  GLint min_filter = min_linear ? GL_LINEAR : GL_NEAREST;
  switch (get(SamplerState::kMipFilter)) {
    case kFilterPoint:
      min_filter = min_linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
      break;
    case kFilterLinear:
    case kFilterAnisotropic:
      min_filter = min_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
      break;
    default:
      break;
  }
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min_filter);
  if (anisotropy) {
    bool anisotropic = get(SamplerState::kMinFilter) == kFilterAnisotropic ||
                       get(SamplerState::kMagFilter) == kFilterAnisotropic;
    float amount = anisotropic ? static_cast<float>(get(SamplerState::kMaxAnisotropy)) : 1.0f;
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
  }
}

namespace {

// A back-buffer coordinate on a target of another size.
GLint OnTarget(int64_t value, uint32_t target, uint32_t back_buffer) {
  if (target == back_buffer || back_buffer == 0) return static_cast<GLint>(value);
  return static_cast<GLint>(
      std::llround(static_cast<double>(value) * target / static_cast<double>(back_buffer)));
}

}  // namespace

void Device::DrawState::ApplyViewport() const {
  // Direct3D counts rows from the top, GL from the bottom.
  const GLint left = OnTarget(viewport.x, target_width, back_buffer_width);
  const GLint right =
      OnTarget(int64_t{viewport.x} + viewport.width, target_width, back_buffer_width);
  const GLint top = OnTarget(viewport.y, target_height, back_buffer_height);
  const GLint bottom =
      OnTarget(int64_t{viewport.y} + viewport.height, target_height, back_buffer_height);
  glViewport(left, rows_from_top ? top : static_cast<GLint>(target_height) - bottom,
             std::max(1, right - left), std::max(1, bottom - top));
  glDepthRange(viewport.min_z, viewport.max_z);
}

std::array<int32_t, 4> Device::DrawState::TargetBox(const ScissorRect& rect) const {
  const GLint left = OnTarget(rect.left, target_width, back_buffer_width);
  const GLint right = OnTarget(rect.right, target_width, back_buffer_width);
  const GLint top = OnTarget(rect.top, target_height, back_buffer_height);
  const GLint bottom = OnTarget(rect.bottom, target_height, back_buffer_height);
  return {left, static_cast<GLint>(target_height) - bottom, std::max(0, right - left),
          std::max(0, bottom - top)};
}

void Device::DrawState::ApplyScissor() const {
  const std::array<int32_t, 4> box = TargetBox(scissor);
  const GLint y = rows_from_top ? static_cast<GLint>(target_height) - box[1] - box[3] : box[1];
  glScissor(box[0], y, box[2], box[3]);
}

// --- Device: state -----------------------------------------------------------------------------

void Device::RestoreDrawState() {
  if (!draw_) return;
  draw_->ApplyRenderState(RenderState::kScissorTestEnable);
  draw_->ApplyRenderState(RenderState::kColorWriteEnable);
  draw_->ApplyRenderState(RenderState::kZWriteEnable);
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
}

Result Device::SetRenderState(RenderState state, uint32_t value) {
  if (!draw_ || state >= RenderState::kCount || !ValidRenderStateValue(state, value)) {
    return Result::kInvalidCall;
  }
  uint32_t& current = draw_->render[StateIndex(state)];
  if (current == value) return Result::kOk;
  current = value;
  draw_->ApplyRenderState(state);
  return Result::kOk;
}

uint32_t Device::GetRenderState(RenderState state) const {
  if (!draw_ || state >= RenderState::kCount) return 0;
  return draw_->render[StateIndex(state)];
}

Result Device::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  if (!draw_ || sampler >= kSamplerCount || state >= SamplerState::kCount ||
      !ValidSamplerStateValue(state, value)) {
    return Result::kInvalidCall;
  }
  uint32_t& current = draw_->samplers[sampler][static_cast<size_t>(state)];
  if (current == value) return Result::kOk;
  current = value;
  draw_->ApplySamplerState(sampler);
  return Result::kOk;
}

uint32_t Device::GetSamplerState(uint32_t sampler, SamplerState state) const {
  if (!draw_ || sampler >= kSamplerCount || state >= SamplerState::kCount) return 0;
  return draw_->samplers[sampler][static_cast<size_t>(state)];
}

Result Device::SetTexture(uint32_t sampler, std::shared_ptr<Texture> texture) {
  if (!draw_ || sampler >= kSamplerCount) return Result::kInvalidCall;
  std::shared_ptr<Texture>& bound = draw_->textures[sampler];
  glActiveTexture(GL_TEXTURE0 + sampler);
  if (bound && (!texture || bound->Type() != texture->Type())) {
    glBindTexture(bound->Type() == TextureType::kCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 0);
  }
  if (texture) {
    glBindTexture(texture->Type() == TextureType::kCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D,
                  texture->Name());
  }
  glActiveTexture(GL_TEXTURE0);
  bound = std::move(texture);
  return Result::kOk;
}

Result Device::SetVertexDeclaration(std::shared_ptr<VertexDeclaration> declaration) {
  if (!draw_) return Result::kInvalidCall;
  draw_->declaration = std::move(declaration);
  return Result::kOk;
}

Result Device::SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer,
                               uint32_t offset, uint32_t stride) {
  if (!draw_ || stream >= kStreamCount) return Result::kInvalidCall;
  draw_->streams[stream] = DrawState::Stream{std::move(buffer), offset, stride};
  return Result::kOk;
}

Result Device::SetIndices(std::shared_ptr<IndexBuffer> buffer) {
  if (!draw_) return Result::kInvalidCall;
  draw_->indices = std::move(buffer);
  return Result::kOk;
}

Result Device::SetProgram(std::shared_ptr<Program> program) {
  if (!draw_) return Result::kInvalidCall;
  if (program != draw_->program) glUseProgram(program ? program->Name() : 0);
  draw_->program = std::move(program);
  return Result::kOk;
}

std::shared_ptr<Program> Device::GetProgram() const {
  return draw_ ? draw_->program : nullptr;
}

Result Device::SetViewport(const Viewport& viewport) {
  if (!draw_ || viewport.width == 0 || viewport.height == 0 ||
      uint64_t{viewport.x} + viewport.width > parameters_.back_buffer_width ||
      uint64_t{viewport.y} + viewport.height > parameters_.back_buffer_height ||
      !(viewport.min_z >= 0.0f && viewport.min_z <= viewport.max_z && viewport.max_z <= 1.0f)) {
    return Result::kInvalidCall;
  }
  draw_->viewport = viewport;
  draw_->ApplyViewport();
  return Result::kOk;
}

Viewport Device::GetViewport() const {
  return draw_ ? draw_->viewport : Viewport{};
}

Result Device::SetScissorRect(const ScissorRect& rect) {
  if (!draw_ || rect.left > rect.right || rect.top > rect.bottom) return Result::kInvalidCall;
  draw_->scissor = rect;
  draw_->ApplyScissor();
  return Result::kOk;
}

ScissorRect Device::GetScissorRect() const {
  return draw_ ? draw_->scissor : ScissorRect{};
}

// --- Device: recording ------------------------------------------------------------------------

void Device::BeginRecording() {
  record_ = Record{true, 0x243f6a8885a308d3ULL, 0x452821e638d01377ULL, 0};
}

uint64_t Device::EndRecording() {
  record_.on = false;
  return record_.hash;
}

void Device::RecordValues(const void* bytes, size_t size) {
  if (record_.on) {
    record_.values = bytes != nullptr ? MixBytes(0x13198a2e03707344ULL, bytes, size) : 0;
  }
}

void Device::Record::Draw(const DrawState& draw_state, const uint32_t* arguments, size_t count) {
  uint64_t folded = MixBytes(shape, arguments, count * sizeof(uint32_t));
  folded = MixWord(folded, values);
  // States that cannot change a pixel are left out, so that what the last draw of a frame left
  // (an additive blend with blending off since) does not make the next frame's models look new.
  std::array<uint32_t, kRenderStateCount> render = draw_state.render;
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
  folded = MixStamp(folded, draw_state.declaration);
  for (const DrawState::Stream& stream : draw_state.streams) {
    folded = MixStamp(folded, stream.buffer);
    folded = MixWord(folded, (uint64_t{stream.offset} << 32) | stream.stride);
  }
  folded = MixStamp(folded, draw_state.indices);
  folded = MixStamp(folded, draw_state.program);
  const Viewport& v = draw_state.viewport;
  const float viewport[6] = {static_cast<float>(v.x),
                             static_cast<float>(v.y),
                             static_cast<float>(v.width),
                             static_cast<float>(v.height),
                             v.min_z,
                             v.max_z};
  folded = MixBytes(folded, viewport, sizeof viewport);
  const ScissorRect& r = draw_state.scissor;
  const int64_t scissor[4] = {r.left, r.top, r.right, r.bottom};
  if (scissored) folded = MixBytes(folded, scissor, sizeof scissor);
  // Not the target's size: the same draws at another scene scale stay the same models, so a
  // change of scale costs one frame that keeps their layer again at the new size (a layer is put
  // back only at the size it was kept at), not the frames it takes them to join it anew.
  shape = folded;
  // GL writes no depth where the depth test is off.
  if (state(RenderState::kZEnable) != 0 && state(RenderState::kZWriteEnable) != 0) {
    depth = MixWord(depth, folded);
  }
  // No shader discards a fragment, so what is sampled changes colours alone.
  uint64_t sampled = MixBytes(folded, draw_state.samplers.data(), sizeof draw_state.samplers);
  for (const std::shared_ptr<Texture>& texture : draw_state.textures) {
    sampled = MixStamp(sampled, texture);
  }
  hash = MixWord(hash, sampled);
}

// --- Device: draws -----------------------------------------------------------------------------

namespace {

// Where one stream's vertices come from for a draw.
struct StreamSource {
  GLuint name = 0;
  uint64_t offset = 0;
  uint64_t stride = 0;
  uint64_t size = 0;
  bool present = false;
};

}  // namespace

// Points every input of the declaration at its stream and answers how many whole vertices all
// of them can read (UINT64_MAX for streams of stride 0), or 0 when an input has no data.
static uint64_t BindInputs(const VertexDeclaration& declaration,
                           const std::array<StreamSource, kStreamCount>& sources,
                           uint32_t* enabled) {
  uint64_t available = UINT64_MAX;
  uint32_t wanted = 0;
  for (const VertexElement& element : declaration.Elements()) {
    const StreamSource& source = sources[element.stream];
    const AttributeFormat format = FormatOf(element.type);
    const uint64_t first = source.offset + element.offset;
    if (!source.present || first + format.bytes > source.size) return 0;
    if (source.stride > 0) {
      available = std::min(available, (source.size - first - format.bytes) / source.stride + 1);
    }
    const int location = AttributeLocation(element.usage, element.usage_index);
    const auto slot = static_cast<GLuint>(location);
    glBindBuffer(GL_ARRAY_BUFFER, source.name);
    glVertexAttribPointer(slot, format.size, format.type, format.normalized,
                          static_cast<GLsizei>(source.stride),
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(first)));
    if ((*enabled & (1u << location)) == 0) glEnableVertexAttribArray(slot);
    wanted |= 1u << location;
  }
  for (GLuint slot = 0; slot < 32; ++slot) {
    if ((*enabled & ~wanted & (1u << slot)) != 0) glDisableVertexAttribArray(slot);
  }
  *enabled = wanted;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return available;
}

Result Device::DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count) {
  if (!draw_ || !draw_->program || !draw_->declaration) return Result::kInvalidCall;
  if (state_ != State::kOperational) return Result::kOk;
  const uint64_t count = VerticesForPrimitives(type, primitive_count);
  if (count == 0) return Result::kOk;
  if (record_.on) {
    const uint32_t arguments[] = {1, static_cast<uint32_t>(type), start_vertex, primitive_count};
    record_.Draw(*draw_, arguments, std::size(arguments));
    return Result::kOk;
  }
  std::array<StreamSource, kStreamCount> sources;
  for (uint32_t i = 0; i < kStreamCount; ++i) {
    const DrawState::Stream& stream = draw_->streams[i];
    if (!stream.buffer) continue;
    sources[i] = StreamSource{stream.buffer->Name(), stream.offset, stream.stride,
                              stream.buffer->Size(), true};
  }
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
  glBindVertexArray(draw_->vertex_array);
  const uint64_t available = BindInputs(*draw_->declaration, sources, &draw_->enabled_attributes);
  if (uint64_t{start_vertex} + count > available) return Result::kInvalidCall;
  ++counts_.draws;
  SceneDrawn();
  glDrawArrays(PrimitiveMode(type), static_cast<GLint>(start_vertex), static_cast<GLsizei>(count));
  pacer_->Drew(primitive_count);
  return Result::kOk;
}

Result Device::DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t /*min_index*/,
                                    uint32_t /*vertex_count*/, uint32_t start_index,
                                    uint32_t primitive_count) {
  if (!draw_ || !draw_->program || !draw_->declaration || !draw_->indices) {
    return Result::kInvalidCall;
  }
  if (state_ != State::kOperational) return Result::kOk;
  const uint64_t count = VerticesForPrimitives(type, primitive_count);
  if (count == 0) return Result::kOk;
  if (record_.on) {
    const uint32_t arguments[] = {2, static_cast<uint32_t>(type),
                                  static_cast<uint32_t>(base_vertex), start_index, primitive_count};
    record_.Draw(*draw_, arguments, std::size(arguments));
    return Result::kOk;
  }
  const IndexBuffer& indices = *draw_->indices;
  const uint64_t index_size = indices.IndexSize();
  if ((uint64_t{start_index} + count) * index_size > indices.Size()) return Result::kInvalidCall;

  std::array<StreamSource, kStreamCount> sources;
  for (uint32_t i = 0; i < kStreamCount; ++i) {
    const DrawState::Stream& stream = draw_->streams[i];
    if (!stream.buffer) continue;
    sources[i] = StreamSource{stream.buffer->Name(), stream.offset, stream.stride,
                              stream.buffer->Size(), true};
  }
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
  glBindVertexArray(draw_->vertex_array);
  const uint64_t available = BindInputs(*draw_->declaration, sources, &draw_->enabled_attributes);
  // GL does not check indices; an index past the vertex data is refused here instead.
  const uint8_t* data = indices.Data() + start_index * index_size;
  uint64_t largest = 0;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t index = 0;
    if (index_size == 2) {
      index = uint32_t{data[i * 2]} | uint32_t{data[i * 2 + 1]} << 8;
    } else {
      std::memcpy(&index, data + i * 4, 4);
    }
    largest = std::max<uint64_t>(largest, index);
  }
  if (base_vertex < 0 || uint64_t(base_vertex) + largest >= available) {
    return Result::kInvalidCall;
  }
  GLuint index_name = draw_->indices->Name();
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_name);
  ++counts_.draws;
  SceneDrawn();
  glDrawElementsBaseVertex(
      PrimitiveMode(type), static_cast<GLsizei>(count),
      index_size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
      reinterpret_cast<const void*>(static_cast<uintptr_t>(start_index * index_size)), base_vertex);
  pacer_->Drew(primitive_count);
  return Result::kOk;
}

Result Device::DrawPrimitiveUP(PrimitiveType type, uint32_t primitive_count, const void* vertices,
                               uint32_t stride) {
  if (!draw_ || !draw_->program || !draw_->declaration || vertices == nullptr || stride == 0) {
    return Result::kInvalidCall;
  }
  draw_->streams[0] = DrawState::Stream{};
  if (state_ != State::kOperational) return Result::kOk;
  const uint64_t count = VerticesForPrimitives(type, primitive_count);
  if (count == 0) return Result::kOk;
  const uint64_t bytes = count * stride;
  if (bytes > kMaxBufferBytes) return Result::kInvalidCall;
  if (record_.on) {
    const uint32_t arguments[] = {3, static_cast<uint32_t>(type), primitive_count, stride};
    record_.shape = MixBytes(record_.shape, vertices, static_cast<size_t>(bytes));
    record_.Draw(*draw_, arguments, std::size(arguments));
    return Result::kOk;
  }
  glBindBuffer(GL_ARRAY_BUFFER, draw_->memory_buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, GL_STREAM_DRAW);
  std::array<StreamSource, kStreamCount> sources;
  sources[0] = StreamSource{draw_->memory_buffer, 0, stride, bytes, true};
  for (uint32_t i = 1; i < kStreamCount; ++i) {
    const DrawState::Stream& stream = draw_->streams[i];
    if (!stream.buffer) continue;
    sources[i] = StreamSource{stream.buffer->Name(), stream.offset, stream.stride,
                              stream.buffer->Size(), true};
  }
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
  glBindVertexArray(draw_->vertex_array);
  const uint64_t available = BindInputs(*draw_->declaration, sources, &draw_->enabled_attributes);
  if (count > available) return Result::kInvalidCall;
  ++counts_.draws;
  SceneDrawn();
  glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(count));
  pacer_->Drew(primitive_count);
  return Result::kOk;
}

}  // namespace platform::gpu
