/*
 * Holds render states, sampler states, viewport and scissor in Direct3D's terms and turns them
 * into GL calls. A setter checks a value, stores it and applies it at once, while the Apply
 * methods send what is stored and so can repair GL after other code has changed it. Viewport and
 * scissor are kept in back-buffer pixels with rows from the top; they are scaled to the target and
 * turned over only on the way to GL. SetTargetSize changes that mapping but sends nothing, so
 * ApplyViewport and ApplyScissor have to follow it.
 */
#include "draw_state.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace platform::gpu {
namespace {

// A value without a case becomes GL_ONE, so the function has an answer for whatever is stored.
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

// A value without a case becomes GL_ALWAYS, which lets the fragment pass.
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

// Clamping goes to the edge texel, so the border colour comes in only with kAddressBorder. A value
// without a case repeats.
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

size_t StateIndex(RenderState state) {
  return static_cast<size_t>(state);
}

// A back-buffer coordinate on a target of another size.
GLint OnTarget(int64_t value, uint32_t target, uint32_t back_buffer) {
  // Equal sizes give the value back untouched, and a back buffer of 0 would divide by zero.
  // Otherwise it is scaled and rounded: on a target of 600 for a back buffer of 800, 100 becomes
  // 75 and 101 becomes 76 (from 75.75).
  if (target == back_buffer || back_buffer == 0) return static_cast<GLint>(value);
  return static_cast<GLint>(
      std::llround(static_cast<double>(value) * target / static_cast<double>(back_buffer)));
}

}  // namespace

// The generation is noted so that the destructor can tell whether the sampler names still belong
// to the current context.
DrawState::DrawState(const PresentParameters& parameters) : generation_(ContextGeneration()) {
  glGenSamplers(static_cast<GLsizei>(kSamplerCount), sampler_objects_.data());
  // Without one of these extensions the anisotropy parameter is not sent at all, as GL could
  // reject it as an unknown name.
  anisotropy_ = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  // Each unit keeps its own sampler object from here on. While one is bound, GL uses its filters
  // and address modes in place of the texture's own.
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
    glBindSampler(unit, sampler_objects_[unit]);
  }
  ResetToDefaults(parameters);
}

DrawState::~DrawState() {
  // In a newer context these numbers could be another object's samplers, and off the render thread
  // GL must not be called, so in both cases the names are left alone.
  if (generation_ != ContextGeneration() || !IsRenderThread()) return;
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) glBindSampler(unit, 0);
  glDeleteSamplers(static_cast<GLsizei>(kSamplerCount), sampler_objects_.data());
}

void DrawState::ResetToDefaults(const PresentParameters& parameters) {
  for (size_t i = 0; i < kRenderStateCount; ++i) {
    auto state = static_cast<RenderState>(i);
    render_[i] = DefaultRenderState(state);
    // Without a depth buffer there is nothing to test against.
    if (state == RenderState::kZEnable && !parameters.auto_depth_stencil) render_[i] = 0;
    // Sent without comparing, because GL may hold something else by now. The two blend factors go
    // out as a pair, so the pair is right only once the later of them has been stored.
    ApplyRenderState(state);
  }
  for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
    for (size_t i = 0; i < kSamplerStateCount; ++i) {
      samplers_[unit][i] = DefaultSamplerState(static_cast<SamplerState>(i));
    }
    ApplySamplerState(unit);
  }
  // The sizes are set before the viewport and scissor are applied, since both are scaled by them.
  // Target and back buffer start out equal, so the mapping is one to one.
  back_buffer_width_ = parameters.back_buffer_width;
  back_buffer_height_ = parameters.back_buffer_height;
  target_width_ = back_buffer_width_;
  target_height_ = back_buffer_height_;
  viewport_ = Viewport{0, 0, parameters.back_buffer_width, parameters.back_buffer_height, 0, 1};
  scissor_ = ScissorRect{0, 0, static_cast<int32_t>(parameters.back_buffer_width),
                         static_cast<int32_t>(parameters.back_buffer_height)};
  ApplyViewport();
  ApplyScissor();
}

// A refused value leaves both the stored state and GL as they were.
Result DrawState::SetRenderState(RenderState state, uint32_t value) {
  if (state >= RenderState::kCount || !ValidRenderStateValue(state, value)) {
    return Result::kInvalidCall;
  }
  uint32_t& current = render_[StateIndex(state)];
  // The skip relies on GL still holding the stored value. Code that changes GL directly has to
  // restore it, or setting the same value again does nothing.
  if (current == value) return Result::kOk;
  current = value;
  ApplyRenderState(state);
  return Result::kOk;
}

// An unknown state reads as 0, which cannot be told from a state whose value is 0.
uint32_t DrawState::GetRenderState(RenderState state) const {
  if (state >= RenderState::kCount) return 0;
  return render_[StateIndex(state)];
}

Result DrawState::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  if (sampler >= kSamplerCount || state >= SamplerState::kCount ||
      !ValidSamplerStateValue(state, value)) {
    return Result::kInvalidCall;
  }
  uint32_t& current = samplers_[sampler][static_cast<size_t>(state)];
  if (current == value) return Result::kOk;
  current = value;
  // The unit's whole set is sent for one change, because GL's minification filter and anisotropy
  // are each worked out from several states together.
  ApplySamplerState(sampler);
  return Result::kOk;
}

uint32_t DrawState::GetSamplerState(uint32_t sampler, SamplerState state) const {
  if (sampler >= kSamplerCount || state >= SamplerState::kCount) return 0;
  return samplers_[sampler][static_cast<size_t>(state)];
}

Result DrawState::SetViewport(const Viewport& viewport) {
  // The sums are made in 64 bits, since in 32 an x of 0xFFFFFFFF and a width of 2 would wrap to 1
  // and pass. The depth test is written as a negated whole so that a NaN is refused too.
  if (viewport.width == 0 || viewport.height == 0 ||
      uint64_t{viewport.x} + viewport.width > back_buffer_width_ ||
      uint64_t{viewport.y} + viewport.height > back_buffer_height_ ||
      !(viewport.min_z >= 0.0f && viewport.min_z <= viewport.max_z && viewport.max_z <= 1.0f)) {
    return Result::kInvalidCall;
  }
  viewport_ = viewport;
  ApplyViewport();
  return Result::kOk;
}

Result DrawState::SetScissorRect(const ScissorRect& rect) {
  // An empty rectangle is allowed and shuts out all drawing while the scissor test is on. The back
  // buffer's bounds are not checked, as pixels outside the target do not exist to be drawn.
  if (rect.left > rect.right || rect.top > rect.bottom) return Result::kInvalidCall;
  scissor_ = rect;
  ApplyScissor();
  return Result::kOk;
}

void DrawState::SetTargetSize(uint32_t width, uint32_t height) {
  target_width_ = width;
  target_height_ = height;
}

// Gives the row order in force and goes back to rows from the bottom. GL keeps the old viewport
// and scissor until they are applied again.
bool DrawState::TakeRowsFromTop() {
  const bool was = rows_from_top_;
  rows_from_top_ = false;
  return was;
}

void DrawState::ApplyRenderState(RenderState state) const {
  auto on = [](GLenum capability, uint32_t value) {
    if (value != 0) {
      glEnable(capability);
    } else {
      glDisable(capability);
    }
  };
  const uint32_t value = render_[StateIndex(state)];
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
    // GL takes both factors in one call, so a change to either sends the two stored values.
    case RenderState::kDestBlend:
      glBlendFunc(BlendFactor(render_[StateIndex(RenderState::kSrcBlend)]),
                  BlendFactor(render_[StateIndex(RenderState::kDestBlend)]));
      break;
    case RenderState::kCullMode:
      // The back buffer is shown the way GL numbers its rows, so a winding seen clockwise on
      // the screen is clockwise in GL's window space too.
      if (value == kCullNone) {
        glDisable(GL_CULL_FACE);
      } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Direct3D names the winding to be culled, GL the one that faces front: with kCullCCW the
        // clockwise triangles stay, so the front is GL_CW.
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
      // From the lowest bit up the value allows red, green, blue and alpha; 7 writes the colour
      // and leaves alpha as it is.
      glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
      break;
    case RenderState::kBlendOp:
      glBlendEquation(BlendEquation(value));
      break;
    case RenderState::kCount:
      break;
  }
}

void DrawState::ApplySamplerState(uint32_t unit) const {
  const auto& state = samplers_[unit];
  auto get = [&state](SamplerState which) { return state[static_cast<size_t>(which)]; };
  const GLuint sampler = sampler_objects_[unit];
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(get(SamplerState::kAddressU)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(get(SamplerState::kAddressV)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(get(SamplerState::kAddressW)));
  const bool mag_linear = get(SamplerState::kMagFilter) >= kFilterLinear;
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag_linear ? GL_LINEAR : GL_NEAREST);
  const bool min_linear = get(SamplerState::kMinFilter) >= kFilterLinear;
  // GL joins the filter within a level and the one between levels in a single value: linear with a
  // point mip filter gives GL_LINEAR_MIPMAP_NEAREST. Without a mip filter the plain value stays
  // and only the base level is read.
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
  if (anisotropy_) {
    // Either filter being anisotropic is enough. Otherwise 1 is sent, not nothing, so that an
    // earlier amount does not stay in the sampler.
    bool anisotropic = get(SamplerState::kMinFilter) == kFilterAnisotropic ||
                       get(SamplerState::kMagFilter) == kFilterAnisotropic;
    float amount = anisotropic ? static_cast<float>(get(SamplerState::kMaxAnisotropy)) : 1.0f;
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
  }
}

void DrawState::ApplyViewport() const {
  // Direct3D counts rows from the top, GL from the bottom.
  const GLint left = OnTarget(viewport_.x, target_width_, back_buffer_width_);
  // The far edge is scaled, not the width, so two viewports that share an edge on the back buffer
  // still share it on the target after rounding.
  const GLint right =
      OnTarget(int64_t{viewport_.x} + viewport_.width, target_width_, back_buffer_width_);
  const GLint top = OnTarget(viewport_.y, target_height_, back_buffer_height_);
  const GLint bottom =
      OnTarget(int64_t{viewport_.y} + viewport_.height, target_height_, back_buffer_height_);
  // On a 300-row target for a 600-row back buffer, a viewport of y 0 and height 300 has its edges
  // at 0 and 150, so GL's y is 300 - 150 = 150, the upper half. At least one pixel is kept where a
  // thin viewport would round away.
  glViewport(left, rows_from_top_ ? top : static_cast<GLint>(target_height_) - bottom,
             std::max(1, right - left), std::max(1, bottom - top));
  glDepthRange(viewport_.min_z, viewport_.max_z);
}

// Gives x, y, width and height with y counted from the bottom, whatever rows_from_top_ says. With
// an 800 by 600 back buffer and a 400 by 300 target, the rectangle 0, 0, 100, 50 becomes 0, 275,
// 50, 25. Unlike a viewport, a box may shrink to nothing.
std::array<int32_t, 4> DrawState::TargetBox(const ScissorRect& rect) const {
  const GLint left = OnTarget(rect.left, target_width_, back_buffer_width_);
  const GLint right = OnTarget(rect.right, target_width_, back_buffer_width_);
  const GLint top = OnTarget(rect.top, target_height_, back_buffer_height_);
  const GLint bottom = OnTarget(rect.bottom, target_height_, back_buffer_height_);
  return {left, static_cast<GLint>(target_height_) - bottom, std::max(0, right - left),
          std::max(0, bottom - top)};
}

void DrawState::ApplyScissor() const {
  const std::array<int32_t, 4> box = TargetBox(scissor_);
  // Turns the box over again for a target with rows from the top: 300 - 275 - 25 gives back the 0
  // it started from.
  const GLint y = rows_from_top_ ? static_cast<GLint>(target_height_) - box[1] - box[3] : box[1];
  glScissor(box[0], y, box[2], box[3]);
}

// Sends these three again after code that set them directly in GL; CornerStretch::Stretch, for
// one, leaves the scissor test off. SetRenderState could not do it, as it skips a value equal to
// the stored one.
void DrawState::ApplyMasks() const {
  ApplyRenderState(RenderState::kScissorTestEnable);
  ApplyRenderState(RenderState::kColorWriteEnable);
  ApplyRenderState(RenderState::kZWriteEnable);
}

}  // namespace platform::gpu
