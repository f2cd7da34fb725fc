#include "platform/gpu.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "internal.h"
#include "layer_places.h"
#include "kept_looks.h"
#include "raster_pacer.h"
#include "platform/dialogs.h"
#include "platform/window.h"

namespace platform::gpu {
namespace {

// Shader model 2.0 in GL terms: GLSL 3.30 with sixteen vertex inputs and sixteen samplers.
constexpr int kRequiredGlsl = 330;
constexpr int kRequiredVertexAttribs = 16;
constexpr int kRequiredTextureUnits = 16;

int ParseGlslVersion(const char* text) {
  if (text == nullptr) return 0;
  int major = std::atoi(text);
  const char* dot = std::strchr(text, '.');
  int minor = dot != nullptr ? std::atoi(dot + 1) : 0;
  return major * 100 + minor;
}

std::vector<int> SampleCounts(GLenum internal_format) {
  GLint count = 0;
  glGetInternalformativ(GL_RENDERBUFFER, internal_format, GL_NUM_SAMPLE_COUNTS, 1, &count);
  if (count <= 0 || count > 64) return {};
  std::vector<int> samples(static_cast<std::size_t>(count));
  glGetInternalformativ(GL_RENDERBUFFER, internal_format, GL_SAMPLES, count, samples.data());
  return samples;
}

bool CanRenderTo(GLenum internal_format) {
  GLuint renderbuffer = 0;
  GLuint framebuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, internal_format, 4, 4);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glDeleteRenderbuffers(1, &renderbuffer);
  return complete;
}

GLuint MakeRenderbuffer(GLenum internal_format, GLsizei samples, GLsizei width, GLsizei height) {
  GLuint renderbuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  if (samples > 0) {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal_format, width, height);
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, internal_format, width, height);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  return renderbuffer;
}

// A framebuffer of the colour renderbuffer (or texture) and, when given, the depth-stencil
// renderbuffer, left bound; false when it is not complete (the caller deletes it either way).
bool MakeFramebuffer(GLuint colour, GLuint depth_stencil, uint32_t* framebuffer,
                     bool colour_texture = false) {
  glGenFramebuffers(1, framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
  if (colour_texture) {
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  } else {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  }
  if (depth_stencil != 0) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depth_stencil);
  }
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void DeleteTexture(uint32_t* texture) {
  if (*texture != 0) glDeleteTextures(1, texture);
  *texture = 0;
}

void DeleteRenderbuffer(uint32_t* renderbuffer) {
  if (*renderbuffer != 0) glDeleteRenderbuffers(1, renderbuffer);
  *renderbuffer = 0;
}

void DeleteFramebuffer(uint32_t* framebuffer) {
  if (*framebuffer != 0) glDeleteFramebuffers(1, framebuffer);
  *framebuffer = 0;
}

// Whether the window's own framebuffer has the 24-bit depth and 8-bit stencil the back buffer
// has, so that the device can draw into it.
bool WindowFramebufferHasDepthStencil() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  auto bits = [](GLenum attachment, GLenum size_name) {
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return 0;
    GLint size = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, size_name, &size);
    return static_cast<int>(size);
  };
  const bool enough = bits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) >= 24 &&
                      bits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) >= 8;
  while (glGetError() != GL_NO_ERROR) {
  }
  return enough;
}

}  // namespace

PresentInterval IntervalFromSwapInterval(int swap_interval) {
  switch (swap_interval) {
    case 0:
      return PresentInterval::kImmediate;
    case 1:
      return PresentInterval::kOne;
    case 2:
      return PresentInterval::kTwo;
    case 3:
      return PresentInterval::kThree;
    default:
      return PresentInterval::kFour;
  }
}

std::optional<Refusal> FindAdapterRefusal(const AdapterFacts& facts) {
  if (!facts.s3tc) return Refusal{"Texture Compression DXT1 Not Supported", "Resource Error"};
  if (!facts.colour_render_target)
    return Refusal{"No Color Render Target Supported", "General Error"};
  bool glsl = facts.glsl_version >= kRequiredGlsl;
  if (facts.hardware_vertex_processing &&
      !(glsl && facts.max_vertex_attribs >= kRequiredVertexAttribs)) {
    return Refusal{"Vertex Shader 2.0 version not supported !", "Shader Model Error"};
  }
  if (!(glsl && facts.max_texture_units >= kRequiredTextureUnits)) {
    return Refusal{"Pixel Shader 2.0 version not supported !", "Shader Model Error"};
  }
  return std::nullopt;
}

bool CheckAdapterCapabilities(const AdapterFacts& facts) {
  std::optional<Refusal> refusal = FindAdapterRefusal(facts);
  if (!refusal) return true;
  MessageBox(refusal->text, refusal->title, kBoxOk);
  return false;
}

std::unique_ptr<Direct3D> Direct3D::Create(Window& window) {
  if (!window.HasGlContext()) return nullptr;
  window.MakeCurrent();
  std::unique_ptr<Direct3D> adapter(new Direct3D(window));
  AdapterFacts& facts = adapter->facts_;
  facts.gl_version = epoxy_gl_version();
  if (facts.gl_version < 33) return nullptr;
  facts.glsl_version =
      ParseGlslVersion(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
  facts.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
  if (const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
    facts.description = renderer;
  }
  // The driver's own answer first; without it, the card the system booted with.
  std::optional<PciIds> ids = RendererPciIds(window.Handle());
  if (!ids) ids = DisplayAdapterPciIds();
  if (ids) {
    facts.vendor_id = ids->vendor;
    facts.device_id = ids->device;
  }
  facts.colour_render_target = CanRenderTo(GL_RGBA8);
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &facts.max_vertex_attribs);
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &facts.max_texture_units);
  glGetIntegerv(GL_MAX_SAMPLES, &adapter->max_samples_);
  adapter->window_depth_stencil_ = WindowFramebufferHasDepthStencil();
  // Mesa's software renderers show a frame by copying the window's back buffer out, which keeps
  // it as drawn; nothing promises that of a GPU's swap.
  adapter->software_swap_ = RendererAccelerated(window.Handle()) == false;
  SetBlockTexturesExpanded(adapter->software_swap_);
  adapter->pipeline_statistics_ =
      facts.gl_version >= 46 || epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
  if (facts.gl_version >= 42 || epoxy_has_gl_extension("GL_ARB_internalformat_query")) {
    adapter->exact_sample_counts_ = true;
    adapter->colour_samples_ = SampleCounts(GL_RGBA8);
    adapter->depth_samples_ = SampleCounts(GL_DEPTH24_STENCIL8);
  }
  return adapter;
}

bool Direct3D::GetAdapterDisplayMode(int* width, int* height) const {
  int display = SDL_GetWindowDisplayIndex(window_.Handle());
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

bool Direct3D::CheckDeviceType() const {
  int red = 0;
  int green = 0;
  int blue = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &red);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &green);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &blue);
  return red >= 8 && green >= 8 && blue >= 8;
}

std::optional<uint32_t> Direct3D::CheckDeviceMultiSampleType(uint32_t samples) const {
  if (samples == 0) return 1u;
  if (exact_sample_counts_) {
    auto has = [samples](const std::vector<int>& counts) {
      return std::find(counts.begin(), counts.end(), static_cast<int>(samples)) != counts.end();
    };
    if (has(colour_samples_) && has(depth_samples_)) return 1u;
    return std::nullopt;
  }
  if (samples <= static_cast<uint32_t>(std::max(max_samples_, 0))) return 1u;
  return std::nullopt;
}

std::unique_ptr<Device> Direct3D::CreateDevice(const PresentParameters& parameters,
                                               Result* result) {
  window_.MakeCurrent();
  std::unique_ptr<Device> device(new Device(window_, *this));
  device->robustness_ = facts_.gl_version >= 45 || epoxy_has_gl_extension("GL_KHR_robustness");
  device->clip_control_ = facts_.gl_version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  if (!device->Build(parameters)) {
    *result = Result::kInvalidCall;
    return nullptr;
  }
  device->draw_ = std::make_unique<Device::DrawState>(parameters);
  *result = Result::kOk;
  return device;
}

Device::Device(Window& window, const Direct3D& adapter)
    : window_(window),
      adapter_(adapter),
      kept_layers_(std::make_unique<KeptLayers>(*this)),
      kept_looks_(std::make_unique<KeptLooks>(*this)),
      pacer_(std::make_unique<RasterPacer>(adapter.SwapKeepsBackBuffer())) {}

Device::~Device() {
  window_.MakeCurrent();
  pacer_->Forget();
  if (queries_[0] != 0) glDeleteQueries(3, queries_);
  DestroyTargets();
}

bool Device::WantsDirect(const PresentParameters& parameters) const {
  if (!draw_to_window_ || parameters.multisample_type > 0) return false;
  if (!adapter_.SwapKeepsBackBuffer()) return false;
  if (parameters.auto_depth_stencil && !adapter_.WindowHasDepthStencil()) return false;
  int width = 0;
  int height = 0;
  window_.DrawableSize(&width, &height);
  return static_cast<uint32_t>(width) == parameters.back_buffer_width &&
         static_cast<uint32_t>(height) == parameters.back_buffer_height;
}

void Device::SetDrawToWindow(bool on) {
  draw_to_window_ = on;
  if (state_ != State::kOperational || WantsDirect(parameters_) == direct_) return;
  window_.MakeCurrent();
  DestroyTargets();
  if (!Build(parameters_)) {
    state_ = State::kNotReset;
    return;
  }
  RestoreDrawState();
  if (draw_) draw_->ApplyViewport();
}

void Device::SetSceneScale(float scale) {
  // NaN lands on 1: a bad reading draws at full size rather than not at all.
  scene_scale_ = scale >= 1.0f || std::isnan(scale) ? 1.0f : std::max(scale, kMinSceneScale);
}

bool Device::BuildPlainTarget(PlainTarget& target, uint32_t width, uint32_t height,
                              bool like_window, bool depth) {
  while (glGetError() != GL_NO_ERROR) {
  }
  const auto w = static_cast<GLsizei>(width);
  const auto h = static_cast<GLsizei>(height);
  target.colour = MakeColourTargetTexture(width, height, like_window);
  if (depth && parameters_.auto_depth_stencil) {
    target.depth = MakeRenderbuffer(GL_DEPTH24_STENCIL8, 0, w, h);
  }
  bool complete = MakeFramebuffer(target.colour, target.depth, &target.framebuffer, true);
  if (glGetError() == GL_OUT_OF_MEMORY) complete = false;
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
  if (!complete) {
    DeletePlainTarget(target);
    return false;
  }
  target.width = width;
  target.height = height;
  target.like_window = like_window;
  return true;
}

void Device::DeletePlainTarget(PlainTarget& target) {
  DeleteFramebuffer(&target.framebuffer);
  DeleteRenderbuffer(&target.depth);
  DeleteTexture(&target.colour);
  target.width = 0;
  target.height = 0;
}

void Device::DestroySceneTarget() {
  if (scaled_) {
    scaled_ = false;
    scene_in_corner_ = false;
    if (draw_) {
      draw_->target_width = draw_->back_buffer_width;
      draw_->target_height = draw_->back_buffer_height;
    }
  }
  DeletePlainTarget(scene_);
  DeletePlainTarget(stretched_);
  scene_changes_.Forget();
}

bool Device::BeginScaledScene() {
  scene_begun_ = true;
  if (scaled_ || scene_scale_ >= 1.0f || !draw_ || state_ != State::kOperational || !HasTargets())
    return false;
  const auto scaled = [this](uint32_t size) {
    return static_cast<uint32_t>(
        std::max(1L, std::lround(static_cast<float>(size) * scene_scale_)));
  };
  const uint32_t width = scaled(parameters_.back_buffer_width);
  const uint32_t height = scaled(parameters_.back_buffer_height);
  window_.MakeCurrent();
  // llvmpipe builds a shader again for every other kind of target a draw meets (no off-screen
  // target shares the window's), which made a screen's first reduction a long frame. So the
  // scene is drawn where the full-size one is and stretched from there. Samples cannot be
  // stretched from, so a multisampled back buffer still hands the scene a target of its own.
  const bool in_corner = resolve_framebuffer_ == draw_framebuffer_;
  if (!(in_corner ? MakeStretchTarget() : MakeSceneTarget(width, height))) return false;
  scaled_ = true;
  frames_at_full_size_ = 0;
  scene_changes_.BeginFrame();
  scene_in_corner_ = in_corner;
  scene_width_ = width;
  scene_height_ = height;
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
  draw_->target_width = width;
  draw_->target_height = height;
  draw_->ApplyViewport();
  draw_->ApplyScissor();
  return true;
}

bool Device::MakeSceneTarget(uint32_t width, uint32_t height) {
  // (A reset, which can bring or take samples, destroys the target.)
  if (scene_.framebuffer != 0 && scene_.width == width && scene_.height == height) return true;
  DestroySceneTarget();
  return BuildPlainTarget(scene_, width, height, false);
}

bool Device::MakeStretchTarget() {
  const bool of_window = draw_framebuffer_ == 0;
  if (stretched_.framebuffer != 0 && stretched_.width == parameters_.back_buffer_width &&
      stretched_.height == parameters_.back_buffer_height && stretched_.like_window == of_window) {
    return true;
  }
  DestroySceneTarget();
  stretched_width_ = 0;
  return BuildPlainTarget(stretched_, parameters_.back_buffer_width, parameters_.back_buffer_height,
                          of_window, false);
}

void Device::EndScaledScene() {
  if (!scaled_) return;
  scaled_ = false;
  draw_->target_width = draw_->back_buffer_width;
  draw_->target_height = draw_->back_buffer_height;
  const auto width = static_cast<GLint>(parameters_.back_buffer_width);
  const auto height = static_cast<GLint>(parameters_.back_buffer_height);
  const auto scene_width = static_cast<GLint>(scene_width_);
  const auto scene_height = static_cast<GLint>(scene_height_);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (std::exchange(scene_in_corner_, false)) {
    StretchFromCorner(scene_changes_.EndFrame());
    stretched_this_frame_ = true;
    RestoreDrawState();
    draw_->ApplyViewport();
    draw_->ApplyScissor();
    return;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.framebuffer);
  if (resolve_framebuffer_ != draw_framebuffer_) {
    // GL 3.3 blits into samples only at the same size: stretch into the single-sampled resolve
    // target, then copy that into every sample.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_framebuffer_);
    glBlitFramebuffer(0, 0, scene_width, scene_height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_framebuffer_);
    ++counts_.copies;
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer_);
  if (resolve_framebuffer_ != draw_framebuffer_) {
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    glBlitFramebuffer(0, 0, scene_width, scene_height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
  }
  ++counts_.copies;
  RestoreDrawState();
  draw_->ApplyViewport();
  draw_->ApplyScissor();
}

void Device::StretchFromCorner(const std::optional<ScissorRect>& changed) {
  const auto width = static_cast<GLint>(parameters_.back_buffer_width);
  const auto height = static_cast<GLint>(parameters_.back_buffer_height);
  const auto scene_width = static_cast<GLint>(scene_width_);
  const auto scene_height = static_cast<GLint>(scene_height_);
  const bool of_window = draw_framebuffer_ == 0;
  // Back-buffer pixels, rows from the top: the whole stretch, or the changed area where the
  // stretch kept is of the frame before.
  ScissorRect box{0, 0, width, height};
  // A changed source pixel reaches a pixel and a half of its own size each way.
  const auto margin = static_cast<int32_t>(std::ceil(2.0f / scene_scale_)) + 2;
  const bool follows =
      changed && stretched_width_ == scene_width_ && stretched_height_ == scene_height_;
  if (follows) {
    box = {std::max(0, changed->left - margin), std::max(0, changed->top - margin),
           std::min(width, changed->right + margin), std::min(height, changed->bottom + margin)};
    if (box.right <= box.left || box.bottom <= box.top) box = {};
  }
  if (box.right > box.left && (box.right > width - margin || box.top < margin)) {
    ClampSceneEdges();
  }
  if (follows) {
    // The stretch is kept as the window's memory holds it, upside down (see KeptLayers).
    glScissor(box.left, of_window ? box.top : height - box.bottom, box.right - box.left,
              box.bottom - box.top);
    glEnable(GL_SCISSOR_TEST);
  }
  // The same stretch whole or in part: inside the scissor the very pixels of a whole one.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, stretched_.framebuffer);
  const GLint to_top = of_window ? height : 0;
  glBlitFramebuffer(0, 0, scene_width, scene_height, 0, to_top, width, height - to_top,
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, stretched_.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer_);
  glBlitFramebuffer(0, to_top, width, height - to_top, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  counts_.copies += 2;
  stretched_width_ = scene_width_;
  stretched_height_ = scene_height_;
}

void Device::ClampSceneEdges() {
  const auto width = static_cast<GLint>(parameters_.back_buffer_width);
  const auto height = static_cast<GLint>(parameters_.back_buffer_height);
  const auto scene_width = static_cast<GLint>(scene_width_);
  const auto scene_height = static_cast<GLint>(scene_height_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer_);
  if (scene_width < width) {
    glBlitFramebuffer(scene_width - 1, 0, scene_width, scene_height, scene_width, 0,
                      scene_width + 1, scene_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  if (scene_height < height) {
    const GLint right = std::min(scene_width + 1, width);
    glBlitFramebuffer(0, scene_height - 1, right, scene_height, 0, scene_height, right,
                      scene_height + 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
}

void Device::BeginChangedArea(const ScissorRect& area) {
  changed_area_ = area;
}

void Device::EndChangedArea() {
  changed_area_.reset();
}

bool Device::StoreLayer(uint64_t key, uint64_t spare, uint64_t ahead, uint64_t depth,
                        const DrawnOver* over) {
  const bool stored = kept_layers_->Store(key, spare, ahead, depth, over);
  if (stored && scaled_) scene_changes_.Stored(key);
  return stored;
}

bool Device::RestoreLayer(uint64_t key, const ScissorRect* area) {
  if (!kept_layers_->Restore(key, area)) return false;
  if (area != nullptr) {
    SceneDrawn(*area);
  } else if (scaled_) {
    scene_changes_.Restored(key);
  }
  return true;
}

bool Device::BeginLayerDrawing(uint64_t key, uint64_t from, uint64_t spare, uint64_t ahead,
                               uint64_t depth) {
  if (layer_framebuffer_ != 0 || scaled_ || !draw_) return false;
  const bool of_window = TargetFramebuffer() == 0;
  if (of_window && !clip_control_) return false;
  const uint32_t framebuffer = kept_layers_->StartOver(key, from, spare, ahead, depth);
  if (framebuffer == 0) return false;
  layer_framebuffer_ = framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  if (of_window) {
    // Upside down, as the layer holds the window's rows: each pixel then is what the window's
    // drawn the same would be.
    glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    draw_->rows_from_top = true;
  }
  draw_->ApplyViewport();
  draw_->ApplyScissor();
  return true;
}

void Device::EndLayerDrawing() {
  if (layer_framebuffer_ == 0) return;
  layer_framebuffer_ = 0;
  if (std::exchange(draw_->rows_from_top, false)) {
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
  draw_->ApplyViewport();
  draw_->ApplyScissor();
}

bool Device::CanKeepLayers() const {
  const bool multisampled = !scaled_ && resolve_framebuffer_ != draw_framebuffer_;
  return draw_ && state_ == State::kOperational && HasTargets() && !multisampled;
}

bool Device::KeepsLayer(uint64_t key) const {
  return kept_layers_->Keeps(key);
}

bool Device::HasLayer() const {
  return kept_layers_->Any();
}

bool Device::KeepLook(uint64_t key, const ScissorRect& area) {
  const std::optional<KeptLooks::Place> place = kept_layers_->LookPlace(key, area);
  return place && kept_looks_->Keep(key, *place);
}

bool Device::TurnLayer(uint64_t from, uint64_t to, const ScissorRect& area) {
  return kept_layers_->Turn(from, to, area, *kept_looks_);
}

void Device::DropLooks() {
  kept_looks_->DropAll();
}

void Device::SetRasterBatch(uint64_t primitives) {
  pacer_->SetBatchPrimitives(primitives);
}

size_t Device::KeptLayerBytes() const {
  return kept_layers_->Bytes() + kept_looks_->Bytes();
}

void Device::DropLayer() {
  kept_layers_->DropAll();
}

void Device::DropLayer(uint64_t key) {
  kept_layers_->Drop(key);
}

bool Device::Blit(uint32_t from, uint32_t to, const std::array<int32_t, 4>& from_box,
                  const std::array<int32_t, 4>& to_box, uint32_t buffers) {
  while (glGetError() != GL_NO_ERROR) {
  }
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glBlitFramebuffer(from_box[0], from_box[1], from_box[2], from_box[3], to_box[0], to_box[1],
                    to_box[2], to_box[3], buffers, GL_NEAREST);
  // The window's depth buffer may be of another format than the layer's: GL refuses the copy.
  const bool copied = glGetError() == GL_NO_ERROR;
  ++counts_.copies;
  RestoreDrawState();
  return copied;
}

void Device::StartCounting() {
  counts_ = DrawCounts{};
  counting_ = true;
  if (!adapter_.PipelineStatistics()) return;
  window_.MakeCurrent();
  if (queries_[0] == 0) glGenQueries(3, queries_);
  glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, queries_[0]);
  glBeginQuery(GL_PRIMITIVES_SUBMITTED_ARB, queries_[1]);
  glBeginQuery(GL_SAMPLES_PASSED, queries_[2]);
}

DrawCounts Device::StopCounting() {
  if (!counting_) return DrawCounts{};
  counting_ = false;
  DrawCounts counts = counts_;
  if (!adapter_.PipelineStatistics()) return counts;
  window_.MakeCurrent();
  glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
  glEndQuery(GL_PRIMITIVES_SUBMITTED_ARB);
  glEndQuery(GL_SAMPLES_PASSED);
  GLuint64 values[3] = {};
  for (int i = 0; i < 3; ++i) glGetQueryObjectui64v(queries_[i], GL_QUERY_RESULT, &values[i]);
  counts.fragments = values[0];
  counts.primitives = values[1];
  counts.samples_passed = values[2];
  counts.driver_statistics = true;
  return counts;
}

bool Device::Build(const PresentParameters& parameters) {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  if (parameters.back_buffer_width == 0 || parameters.back_buffer_height == 0 ||
      parameters.back_buffer_width > static_cast<uint32_t>(max_size) ||
      parameters.back_buffer_height > static_cast<uint32_t>(max_size)) {
    return false;
  }
  if (parameters.multisample_type > 0 &&
      !adapter_.CheckDeviceMultiSampleType(parameters.multisample_type)) {
    return false;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  const auto width = static_cast<GLsizei>(parameters.back_buffer_width);
  const auto height = static_cast<GLsizei>(parameters.back_buffer_height);
  if (WantsDirect(parameters)) {
    direct_ = true;
  } else if (!BuildTargets(parameters)) {
    return false;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, draw_framebuffer_);
  glViewport(0, 0, width, height);
  parameters_ = parameters;
  ApplySwapInterval(parameters.presentation_interval);
  // A new back buffer starts black, as a fresh device's does, whatever the draw state masks
  // (RestoreDrawState puts them back).
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepth(1.0);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | (HasDepth() ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
  return true;
}

bool Device::HasDepth() const {
  return direct_ ? parameters_.auto_depth_stencil : depth_renderbuffer_ != 0;
}

bool Device::BuildTargets(const PresentParameters& parameters) {
  const auto width = static_cast<GLsizei>(parameters.back_buffer_width);
  const auto height = static_cast<GLsizei>(parameters.back_buffer_height);
  const auto samples = static_cast<GLsizei>(parameters.multisample_type);
  colour_renderbuffer_ = MakeRenderbuffer(GL_RGBA8, samples, width, height);
  if (parameters.auto_depth_stencil) {
    depth_renderbuffer_ = MakeRenderbuffer(GL_DEPTH24_STENCIL8, samples, width, height);
  }
  bool complete = MakeFramebuffer(colour_renderbuffer_, depth_renderbuffer_, &draw_framebuffer_);

  if (complete && samples > 0) {
    // Multisampled pixels cannot be shown or read directly: they resolve into this one.
    resolve_renderbuffer_ = MakeRenderbuffer(GL_RGBA8, 0, width, height);
    complete = MakeFramebuffer(resolve_renderbuffer_, 0, &resolve_framebuffer_);
  } else {
    resolve_framebuffer_ = draw_framebuffer_;
  }
  if (glGetError() == GL_OUT_OF_MEMORY) complete = false;
  if (!complete) {
    DestroyTargets();
    return false;
  }
  return true;
}

void Device::DestroyTargets() {
  // The scaled scene draws over the back buffer it was begun on.
  DestroySceneTarget();
  DropLayer();
  DropLooks();
  if (resolve_framebuffer_ == draw_framebuffer_) resolve_framebuffer_ = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  DeleteFramebuffer(&resolve_framebuffer_);
  DeleteFramebuffer(&draw_framebuffer_);
  DeleteRenderbuffer(&resolve_renderbuffer_);
  DeleteRenderbuffer(&depth_renderbuffer_);
  DeleteRenderbuffer(&colour_renderbuffer_);
  direct_ = false;
}

void Device::ApplySwapInterval(PresentInterval interval) {
  int swap = 0;
  switch (interval) {
    case PresentInterval::kImmediate:
      swap = 0;
      break;
    case PresentInterval::kOne:
      swap = 1;
      break;
    case PresentInterval::kTwo:
      swap = 2;
      break;
    case PresentInterval::kThree:
      swap = 3;
      break;
    case PresentInterval::kFour:
      swap = 4;
      break;
  }
  // Vertical sync is a wish: where the driver refuses it, the shell paces the frames itself.
  bool set = SDL_GL_SetSwapInterval(swap) == 0;
  if (!set && swap > 1) set = SDL_GL_SetSwapInterval(1) == 0;
  swap_interval_set_ = set && swap > 0;
}

Result Device::TestCooperativeLevel() {
  if (robustness_ && state_ != State::kDriverError && glGetGraphicsResetStatus() != GL_NO_ERROR) {
    state_ = State::kDriverError;
  }
  switch (state_) {
    case State::kDriverError:
      return Result::kDriverInternalError;
    case State::kLost:
      if (--lost_checks_ <= 0) state_ = State::kNotReset;
      return Result::kDeviceLost;
    case State::kNotReset:
      return Result::kDeviceNotReset;
    case State::kOperational:
      break;
  }
  return Result::kOk;
}

Result Device::Reset(const PresentParameters& parameters) {
  if (state_ == State::kDriverError) return Result::kDriverInternalError;
  if (state_ == State::kLost) return Result::kDeviceLost;
  window_.MakeCurrent();
  in_scene_ = false;
  if (failing_resets_ > 0) {
    --failing_resets_;
    state_ = State::kNotReset;
    return Result::kInvalidCall;
  }
  DestroyTargets();
  if (!Build(parameters)) {
    state_ = State::kNotReset;
    return Result::kInvalidCall;
  }
  // A reset device starts from the default state, as Direct3D's does.
  if (draw_) draw_->ResetToDefaults(parameters);
  state_ = State::kOperational;
  return Result::kOk;
}

void Device::Resolve() {
  if (resolve_framebuffer_ == draw_framebuffer_) return;
  const auto width = static_cast<GLint>(parameters_.back_buffer_width);
  const auto height = static_cast<GLint>(parameters_.back_buffer_height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_framebuffer_);
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  ++counts_.copies;
}

Result Device::Present() {
  if (state_ != State::kOperational) return Result::kDeviceLost;
  window_.MakeCurrent();
  EndScaledScene();
  // A frame drawn at full size breaks the chain of stretches.
  if (!std::exchange(stretched_this_frame_, false)) scene_changes_.Forget();
  if (!direct_) {
    Resolve();
    int window_width = 0;
    int window_height = 0;
    window_.DrawableSize(&window_width, &window_height);
    const auto width = static_cast<GLint>(parameters_.back_buffer_width);
    const auto height = static_cast<GLint>(parameters_.back_buffer_height);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    bool same_size = width == window_width && height == window_height;
    glBlitFramebuffer(0, 0, width, height, 0, 0, window_width, window_height, GL_COLOR_BUFFER_BIT,
                      same_size ? GL_NEAREST : GL_LINEAR);
    ++counts_.copies;
  }
  window_.SwapBuffers();
  // Frames without the 3D scene (a screen that hides it) neither use nor age what it keeps.
  if (std::exchange(scene_begun_, false)) {
    kept_layers_->EndFrame();
    kept_looks_->EndFrame();
  }
  const bool reduced_targets = scene_.framebuffer != 0 || stretched_.framebuffer != 0;
  if (frames_at_full_size_++ > kFramesUnused && reduced_targets) DestroySceneTarget();
  // A window that changed size, or came back to the back buffer's, changes the way.
  if (WantsDirect(parameters_) != direct_) {
    DestroyTargets();
    if (!Build(parameters_)) {
      state_ = State::kNotReset;
      return Result::kOk;
    }
    if (draw_) draw_->ApplyViewport();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, draw_framebuffer_);
  RestoreDrawState();
  return Result::kOk;
}

Result Device::BeginScene() {
  if (in_scene_) return Result::kInvalidCall;
  in_scene_ = true;
  return Result::kOk;
}

Result Device::EndScene() {
  if (!in_scene_) return Result::kInvalidCall;
  in_scene_ = false;
  return Result::kOk;
}

Result Device::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  if (state_ != State::kOperational || !HasTargets()) return Result::kOk;
  SceneDrawn();
  GLbitfield mask = 0;
  GLboolean colour_mask[4];
  GLboolean depth_mask = GL_TRUE;
  GLint stencil_mask = 0;
  glGetBooleanv(GL_COLOR_WRITEMASK, colour_mask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil_mask);
  if ((flags & kClearTarget) != 0) {
    glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & kClearZBuffer) != 0 && HasDepth()) {
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & kClearStencil) != 0 && HasDepth()) {
    glClearStencil(static_cast<GLint>(stencil));
    glStencilMask(0xFF);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
  if (mask != 0) glClear(mask);
  glColorMask(colour_mask[0], colour_mask[1], colour_mask[2], colour_mask[3]);
  glDepthMask(depth_mask);
  glStencilMask(static_cast<GLuint>(stencil_mask));
  return Result::kOk;
}

// Drawing to the window happens only where the swap keeps the back buffer, so the presented
// frame is read from there too.
bool Device::ReadFrame(int width, int height, uint8_t* rgb) {
  return ReadThrough(resolve_framebuffer_, width, height, GL_RGB, rgb);
}

bool Device::ReadFrameBgra(int width, int height, uint8_t* bgra) {
  return ReadThrough(resolve_framebuffer_, width, height, GL_BGRA, bgra);
}

bool Device::ReadBackBuffer(uint8_t* bgra) {
  return ReadThrough(draw_framebuffer_, static_cast<int>(parameters_.back_buffer_width),
                     static_cast<int>(parameters_.back_buffer_height), GL_BGRA, bgra);
}

void Device::PresentSize(int* width, int* height) const {
  window_.DrawableSize(width, height);
}

bool Device::ReadThrough(uint32_t source, int width, int height, uint32_t format, uint8_t* pixels) {
  if (!HasTargets() || width <= 0 || height <= 0 || pixels == nullptr) return false;
  window_.MakeCurrent();
  while (glGetError() != GL_NO_ERROR) {
  }
  // A single-sampled off-screen source of the size asked for is read as it is: a copy of it
  // would hold the very same bytes, and a new target of a frame's size for every read costs
  // most where memory is mapped afresh for each large block (the sanitizers' allocator).
  const bool straight = source != 0 && source == resolve_framebuffer_ &&
                        static_cast<uint32_t>(width) == parameters_.back_buffer_width &&
                        static_cast<uint32_t>(height) == parameters_.back_buffer_height;
  uint32_t framebuffer = 0;
  uint32_t renderbuffer = 0;
  bool ok = straight || CopyForReading(source, width, height, &framebuffer, &renderbuffer);
  if (ok) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, straight ? source : framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels);
    ok = glGetError() == GL_NO_ERROR;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, TargetFramebuffer());
  DeleteFramebuffer(&framebuffer);
  DeleteRenderbuffer(&renderbuffer);
  RestoreDrawState();
  return ok;
}

bool Device::CopyForReading(uint32_t source, int width, int height, uint32_t* framebuffer,
                            uint32_t* renderbuffer) {
  *renderbuffer = MakeRenderbuffer(GL_RGBA8, 0, width, height);
  glGenFramebuffers(1, framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, *framebuffer);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                            *renderbuffer);
  if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  const auto source_width = static_cast<GLint>(parameters_.back_buffer_width);
  const auto source_height = static_cast<GLint>(parameters_.back_buffer_height);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  const bool same_size = source_width == width && source_height == height;
  glBlitFramebuffer(0, 0, source_width, source_height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    same_size ? GL_NEAREST : GL_LINEAR);
  return true;
}

}  // namespace platform::gpu
