// The adapter behind the window's GL context: the facts that stand for its capabilities, and the
// refusal of one the game cannot run on.

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "platform/dialogs.h"
#include "platform/gpu.h"
#include "platform/window.h"

namespace platform::gpu {
namespace {

// Shader model 2.0 in GL terms: GLSL 3.30 with sixteen vertex inputs and sixteen samplers.
constexpr int kRequiredGlsl = 330;
constexpr int kRequiredVertexAttribs = 16;
constexpr int kRequiredTextureUnits = 16;

// Turns "3.30" into 3 * 100 + 30 = 330, the form kRequiredGlsl uses. atoi stops at the first
// non-digit, so driver text after the number is ignored. A null string gives 0, which fails the
// version check.
int ParseGlslVersion(const char* text) {
  if (text == nullptr) return 0;
  int major = std::atoi(text);
  const char* dot = std::strchr(text, '.');
  int minor = dot != nullptr ? std::atoi(dot + 1) : 0;
  return major * 100 + minor;
}

// Asks for the number of sample counts first, then for the list itself. The count starts at 0, so
// a query that writes nothing gives an empty list, and the limit of 64 bounds the allocation.
std::vector<int> SampleCounts(GLenum internal_format) {
  GLint count = 0;
  glGetInternalformativ(GL_RENDERBUFFER, internal_format, GL_NUM_SAMPLE_COUNTS, 1, &count);
  if (count <= 0 || count > 64) return {};
  std::vector<int> samples(static_cast<std::size_t>(count));
  glGetInternalformativ(GL_RENDERBUFFER, internal_format, GL_SAMPLES, count, samples.data());
  return samples;
}

// Attaches a throwaway 4 by 4 renderbuffer to a throwaway framebuffer and asks whether GL accepts
// the pair. Both binding points are left at 0 afterwards, whatever was bound before.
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

// Whether the window's own framebuffer has the 24-bit depth and 8-bit stencil the back buffer
// has, so that the device can draw into it.
bool WindowFramebufferHasDepthStencil() {
  // Framebuffer 0 is the window's own, and GL_DEPTH and GL_STENCIL below are attachment names that
  // apply only to it.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  auto bits = [](GLenum attachment, GLenum size_name) {
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // An absent attachment has no size to ask for: the size query would raise a GL error, so it
    // counts as 0 bits.
    if (type == GL_NONE) return 0;
    GLint size = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, size_name, &size);
    return static_cast<int>(size);
  };
  const bool enough = bits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) >= 24 &&
                      bits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) >= 8;
  // Empties GL's error queue so that an error from these queries is not blamed on a later call.
  // Errors already pending before this function are dropped as well.
  while (glGetError() != GL_NO_ERROR) {
  }
  return enough;
}

}  // namespace

// Negative intervals, such as SDL's -1 for adaptive sync, land in the default case together with
// everything above 3.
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

// The first failing check decides the message, so the order matters. A GLSL version that is too
// low gives the vertex shader message with hardware vertex processing and the pixel shader message
// without it. Too few vertex inputs refuse the adapter only when vertices are processed in
// hardware.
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

// Blames the first shortfall in a message box before answering false. Direct3D::Create does not
// call this, so a created adapter has not yet passed these checks.
bool CheckAdapterCapabilities(const AdapterFacts& facts) {
  std::optional<Refusal> refusal = FindAdapterRefusal(facts);
  if (!refusal) return true;
  MessageBox(refusal->text, refusal->title, kBoxOk);
  return false;
}

// Returns null only without a GL context or below GL 3.3. Other shortfalls are recorded in the
// facts for FindAdapterRefusal to judge.
std::unique_ptr<Direct3D> Direct3D::Create(Window& window) {
  if (!window.HasGlContext()) return nullptr;
  // The queries below all speak to the current context, so this has to come first.
  window.MakeCurrent();
  std::unique_ptr<Direct3D> adapter(new Direct3D(window));
  AdapterFacts& facts = adapter->facts_;
  facts.gl_version = epoxy_gl_version();
  // epoxy gives the version as major * 10 + minor, so 33 is GL 3.3.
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
  // With no ids from either source, both fields keep their initial values.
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
  // Without this query the sample lists stay empty and exact_sample_counts_ keeps its initial
  // value, and CheckDeviceMultiSampleType can fall back on max_samples_.
  if (facts.gl_version >= 42 || epoxy_has_gl_extension("GL_ARB_internalformat_query")) {
    adapter->exact_sample_counts_ = true;
    adapter->colour_samples_ = SampleCounts(GL_RGBA8);
    adapter->depth_samples_ = SampleCounts(GL_DEPTH24_STENCIL8);
  }
  return adapter;
}

// Reports the desktop mode of the display the window is on, which need not be display 0. The
// outputs are written only on success.
bool Direct3D::GetAdapterDisplayMode(int* width, int* height) const {
  int display = SDL_GetWindowDisplayIndex(window_.Handle());
  SDL_DisplayMode mode;
  if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

// SDL reads these sizes from the current GL context, so one must be current. The zeros make a
// failed query count as too few bits.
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
  // Zero samples means no multisampling, which needs no support from the driver.
  if (samples == 0) return 1u;
  if (exact_sample_counts_) {
    auto has = [samples](const std::vector<int>& counts) {
      return std::find(counts.begin(), counts.end(), static_cast<int>(samples)) != counts.end();
    };
    // Colour and depth are drawn together, so both must offer the count: with colour at 8, 4, 2
    // and depth at 4, 2, asking for 4 gives one level and asking for 8 gives nullopt.
    if (has(colour_samples_) && has(depth_samples_)) return 1u;
    return std::nullopt;
  }
  // Only the maximum is known here, so with a maximum of 8 a count of 3 is accepted and 16 is not.
  // The clamp keeps a negative maximum from turning into a huge unsigned number.
  if (samples <= static_cast<uint32_t>(std::max(max_samples_, 0))) return 1u;
  return std::nullopt;
}

}  // namespace platform::gpu
