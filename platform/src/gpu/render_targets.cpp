/*
 * Builds the device's back buffer, either as renderbuffers off the screen or as the window's own
 * framebuffer, and moves pixels between it, its resolve copy, the plain targets and the window. A
 * build picks the way and clears the result; at a present, Show resolves samples when there are
 * any and blits to the window, or does nothing when the draws already went there. Framebuffer name
 * 0 stands for the window throughout, and the name held for resolving equals the drawing one
 * unless there are samples. Copies disturb GL bindings and masks, so drawing may go on only after
 * RestoreDrawState.
 */
#include "render_targets.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include "draw_state.h"
#include "internal.h"
#include "platform/gpu/draw_counter.h"
#include "platform/window.h"

namespace platform::gpu {
namespace {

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
  // With name 0 nothing is attached, which leaves a framebuffer of colour alone.
  if (depth_stencil != 0) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depth_stencil);
  }
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

}  // namespace

// Hands back a name even when GL could not allocate the storage: that failure waits in GL's error
// flag, which the callers read after building the framebuffer.
uint32_t MakeRenderbuffer(uint32_t internal_format, int32_t samples, int32_t width,
                          int32_t height) {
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

// This and the two deleters below zero the caller's name, so a second call, or one on a half-built
// target, does nothing.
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

// Only references are kept, so all five objects must outlive this one.
RenderTargets::RenderTargets(Window& window, const Direct3D& adapter, const DeviceStatus& status,
                             DrawState& state, DrawCounter& counter)
    : window_(window), adapter_(adapter), status_(status), state_(state), counter_(counter) {}

bool RenderTargets::WantsDirect(const PresentParameters& parameters) const {
  if (!draw_to_window_ || parameters.multisample_type > 0) return false;
  if (!adapter_.SwapKeepsBackBuffer()) return false;
  if (parameters.auto_depth_stencil && !adapter_.WindowHasDepthStencil()) return false;
  int width = 0;
  int height = 0;
  window_.DrawableSize(&width, &height);
  // The sizes must match exactly because a direct back buffer is never scaled: a 1280x720 back
  // buffer in a 1920x1080 drawable goes off-screen, and Show stretches it.
  return static_cast<uint32_t>(width) == parameters.back_buffer_width &&
         static_cast<uint32_t>(height) == parameters.back_buffer_height;
}

// Call Destroy before building again: names from an earlier build are overwritten here, not
// deleted, and direct_ is cleared only there.
bool RenderTargets::Build(const PresentParameters& parameters) {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  // Rejected before anything is made, and before the sizes are cast to GL's signed type.
  if (parameters.back_buffer_width == 0 || parameters.back_buffer_height == 0 ||
      parameters.back_buffer_width > static_cast<uint32_t>(max_size) ||
      parameters.back_buffer_height > static_cast<uint32_t>(max_size)) {
    return false;
  }
  if (parameters.multisample_type > 0 &&
      !adapter_.CheckDeviceMultiSampleType(parameters.multisample_type)) {
    return false;
  }
  // Errors left by earlier calls are drained, so the out-of-memory test in BuildOffScreen sees
  // only this build's.
  while (glGetError() != GL_NO_ERROR) {
  }
  const auto width = static_cast<GLsizei>(parameters.back_buffer_width);
  const auto height = static_cast<GLsizei>(parameters.back_buffer_height);
  if (WantsDirect(parameters)) {
    // No framebuffer is made on this path: draw_framebuffer_ stays 0, and the bind below therefore
    // selects the window.
    direct_ = true;
  } else if (!BuildOffScreen(parameters)) {
    return false;
  }

  glBindFramebuffer(GL_FRAMEBUFFER, draw_framebuffer_);
  glViewport(0, 0, width, height);
  // Stored only after the last failing return, which keeps the old parameters in force on failure,
  // yet before the clear, since HasDepth reads them for a direct back buffer.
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

bool RenderTargets::HasDepth() const {
  // A direct back buffer has no renderbuffer to look at; its answer comes from the parameters, as
  // WantsDirect accepted them only if the window could supply the depth-stencil asked for.
  return direct_ ? parameters_.auto_depth_stencil : depth_renderbuffer_ != 0;
}

bool RenderTargets::BuildOffScreen(const PresentParameters& parameters) {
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
    // Sharing the name is what makes Multisampled false, and it lets Show read from the resolve
    // framebuffer in both cases.
    resolve_framebuffer_ = draw_framebuffer_;
  }
  if (glGetError() == GL_OUT_OF_MEMORY) complete = false;
  if (!complete) {
    // Works on a partly built set, since names not yet made are still 0.
    Destroy();
    return false;
  }
  return true;
}

void RenderTargets::Destroy() {
  // Without samples both fields hold one name; clearing the alias first keeps it from being
  // deleted twice.
  if (resolve_framebuffer_ == draw_framebuffer_) resolve_framebuffer_ = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Framebuffers go before their renderbuffers, so no attachment keeps the storage alive.
  DeleteFramebuffer(&resolve_framebuffer_);
  DeleteFramebuffer(&draw_framebuffer_);
  DeleteRenderbuffer(&resolve_renderbuffer_);
  DeleteRenderbuffer(&depth_renderbuffer_);
  DeleteRenderbuffer(&colour_renderbuffer_);
  direct_ = false;
}

void RenderTargets::ApplySwapInterval(PresentInterval interval) {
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
  // A refused longer interval falls back to every refresh: kThree tries 3, then 1.
  if (!set && swap > 1) set = SDL_GL_SetSwapInterval(1) == 0;
  // An accepted interval of 0 still counts as not set, because the driver then holds no frame
  // back.
  swap_interval_set_ = set && swap > 0;
}

uint32_t RenderTargets::Current() const {
  // The layer comes first, so a layer drawn while a scaled scene has its own target receives the
  // draws.
  if (layer_framebuffer_ != 0) return layer_framebuffer_;
  return scene_framebuffer_ != 0 ? scene_framebuffer_ : draw_framebuffer_;
}

void RenderTargets::Resolve() {
  if (!Multisampled()) return;
  const auto width = static_cast<GLint>(parameters_.back_buffer_width);
  const auto height = static_cast<GLint>(parameters_.back_buffer_height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_framebuffer_);
  // Both boxes are the full back buffer, as GL requires equal sizes when it reads from samples.
  // Only colour is resolved; depth stays behind.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  counter_.Copied();
}

void RenderTargets::Show() {
  if (direct_) return;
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
  // Equal sizes copy pixel for pixel; otherwise, as from 1280x720 to 1920x1080, linear filtering
  // smooths the stretch.
  glBlitFramebuffer(0, 0, width, height, 0, 0, window_width, window_height, GL_COLOR_BUFFER_BIT,
                    same_size ? GL_NEAREST : GL_LINEAR);
  counter_.Copied();
}

// The target must hold nothing on entry, as its names are overwritten; ScaledScene destroys its
// old one first.
bool RenderTargets::MakePlain(PlainTarget& target, uint32_t width, uint32_t height,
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
  // MakeFramebuffer left the new target bound, so the current one goes back before either return.
  glBindFramebuffer(GL_FRAMEBUFFER, Current());
  if (!complete) {
    DeletePlain(target);
    return false;
  }
  // Filled in only on success; ScaledScene compares the size to decide whether a kept target still
  // fits.
  target.width = width;
  target.height = height;
  target.like_window = like_window;
  return true;
}

void RenderTargets::DeletePlain(PlainTarget& target) {
  DeleteFramebuffer(&target.framebuffer);
  DeleteRenderbuffer(&target.depth);
  DeleteTexture(&target.colour);
  target.width = 0;
  target.height = 0;
}

bool RenderTargets::Blit(uint32_t from, uint32_t to, const std::array<int32_t, 4>& from_box,
                         const std::array<int32_t, 4>& to_box, uint32_t buffers) {
  // Drained so that the error read after the blit can only be from this copy.
  while (glGetError() != GL_NO_ERROR) {
  }
  // GL clips blits to the scissor box, which would cut the copy short.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  // Nearest is the only filter GL allows when the buffers include depth or stencil.
  glBlitFramebuffer(from_box[0], from_box[1], from_box[2], from_box[3], to_box[0], to_box[1],
                    to_box[2], to_box[3], buffers, GL_NEAREST);
  // The window's depth buffer may be of another format than the layer's: GL refuses the copy.
  const bool copied = glGetError() == GL_NO_ERROR;
  counter_.Copied();
  // Runs after the error was read, so its own GL calls cannot change the answer.
  RestoreDrawState();
  return copied;
}

void RenderTargets::RestoreDrawState() {
  state_.ApplyMasks();
  // Binds for reading and drawing at once, undoing the separate bindings a blit makes.
  glBindFramebuffer(GL_FRAMEBUFFER, Current());
}

}  // namespace platform::gpu
