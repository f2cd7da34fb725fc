// The device: its making, the lost/reset protocol, present and clear, and the parts it is made of
// (the draw state and bindings, the render targets, the scaled scene, the kept layers, reads,
// recording and counts).

#include <epoxy/gl.h>

#include "bindings.h"
#include "draw_state.h"
#include "platform/gpu.h"
#include "platform/gpu/draw_counter.h"
#include "platform/gpu/draw_recorder.h"
#include "platform/gpu/frame_reads.h"
#include "platform/gpu/kept_layers.h"
#include "platform/window.h"
#include "raster_pacer.h"
#include "render_targets.h"
#include "scaled_scene.h"

namespace platform::gpu {

// Writes *result on both paths, so it must not be null. When the targets cannot be built, the
// device just made is destroyed on return and the caller gets null with kInvalidCall.
std::unique_ptr<Device> Direct3D::CreateDevice(const PresentParameters& parameters,
                                               Result* result) {
  // The context has to be current before the constructor runs, because DrawState creates its GL
  // samplers there.
  window_.MakeCurrent();
  const bool robustness = facts_.gl_version >= 45 || epoxy_has_gl_extension("GL_KHR_robustness");
  const bool clip_control =
      facts_.gl_version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  std::unique_ptr<Device> device(new Device(window_, *this, parameters, robustness, clip_control));
  if (!device->targets_->Build(parameters)) {
    *result = Result::kInvalidCall;
    return nullptr;
  }
  *result = Result::kOk;
  return device;
}

// Members are built in the order the class declares them, not the order written here. The later
// parts are given references to the earlier ones, so the declarations must keep states_ and
// counter_ before targets_, targets_ before scene_, and scene_ before layers_. No targets exist
// yet at the end of this: CreateDevice builds them.
Device::Device(Window& window, const Direct3D& adapter, const PresentParameters& parameters,
               bool robustness, bool clip_control)
    : window_(window),
      adapter_(adapter),
      status_(robustness),
      states_(std::make_unique<DrawState>(parameters)),
      bindings_(std::make_unique<Bindings>()),
      counter_(std::make_unique<DrawCounter>(window, adapter.PipelineStatistics())),
      targets_(std::make_unique<RenderTargets>(window, adapter, status_, *states_, *counter_)),
      scene_(std::make_unique<ScaledScene>(window, *targets_, *states_, *counter_)),
      layers_(std::make_unique<KeptLayers>(window, *targets_, *states_, *scene_, clip_control)),
      reads_(std::make_unique<FrameReads>(window, *targets_)),
      recorder_(std::make_unique<DrawRecorder>()),
      pacer_(std::make_unique<RasterPacer>(adapter.SwapKeepsBackBuffer())) {}

// The context is made current first, and stays so while the members are destroyed after this body,
// since parts such as DrawState and DrawCounter delete GL objects of their own.
Device::~Device() {
  window_.MakeCurrent();
  pacer_->Forget();
  DestroyTargets();
}

// --- The lost/reset protocol ------------------------------------------------------------------

Result DeviceStatus::Test() {
  // GL is asked only where robustness is there, and no more once an error was seen. ResetRefusal
  // turns a reset down in that state, so Reset does not lead out of it.
  if (robustness_ && state_ != State::kDriverError && glGetGraphicsResetStatus() != GL_NO_ERROR) {
    state_ = State::kDriverError;
  }
  switch (state_) {
    case State::kDriverError:
      return Result::kDriverInternalError;
    case State::kLost:
      // The call that ends the countdown still reports the loss. With lost_checks_ at 2, two calls
      // return kDeviceLost and the third returns kDeviceNotReset.
      if (--lost_checks_ <= 0) state_ = State::kNotReset;
      return Result::kDeviceLost;
    case State::kNotReset:
      return Result::kDeviceNotReset;
    case State::kOperational:
      break;
  }
  return Result::kOk;
}

// Gives nothing when a reset may go ahead, which takes in a device that is still working as well
// as one waiting for its reset.
std::optional<Result> DeviceStatus::ResetRefusal() const {
  if (state_ == State::kDriverError) return Result::kDriverInternalError;
  if (state_ == State::kLost) return Result::kDeviceLost;
  return std::nullopt;
}

// Uses up one of the resets set to fail and leaves the device not reset. Device::Reset asks before
// it destroys anything, so such a failure keeps the old targets.
bool DeviceStatus::ResetFails() {
  if (failing_resets_ <= 0) return false;
  --failing_resets_;
  state_ = State::kNotReset;
  return true;
}

void DeviceStatus::SetRebuilt(bool rebuilt) {
  state_ = rebuilt ? State::kOperational : State::kNotReset;
}

Result Device::TestCooperativeLevel() {
  return status_.Test();
}

Result Device::Reset(const PresentParameters& parameters) {
  if (const std::optional<Result> refusal = status_.ResetRefusal()) return *refusal;
  window_.MakeCurrent();
  // Forgotten before the reset can fail, so that a scene left open does not make the next
  // BeginScene fail.
  in_scene_ = false;
  if (status_.ResetFails()) return Result::kInvalidCall;
  DestroyTargets();
  if (!targets_->Build(parameters)) {
    // The old targets are gone by now. The device stays not reset, and ResetRefusal lets the
    // caller try again.
    status_.SetRebuilt(false);
    return Result::kInvalidCall;
  }
  // A reset device starts from the default state, as Direct3D's does.
  states_->ResetToDefaults(parameters);
  bindings_->Reset();
  status_.SetRebuilt(true);
  return Result::kOk;
}

void Device::DestroyTargets() {
  // The scaled scene draws over the back buffer it was begun on.
  scene_->Destroy();
  // Scene and layers were built on targets_, so they let go of what they hold before it destroys
  // its own.
  layers_->DropAll();
  layers_->DropLooks();
  targets_->Destroy();
}

// Makes the targets again with the parameters they had. Unlike Reset it keeps the render states
// and bindings, and only the viewport is sent again. On failure the device is left not reset.
bool Device::Rebuild() {
  DestroyTargets();
  if (!targets_->Build(targets_->Parameters())) {
    status_.SetRebuilt(false);
    return false;
  }
  states_->ApplyViewport();
  return true;
}

// --- The frame --------------------------------------------------------------------------------

Result Device::Present() {
  if (!status_.CanDraw()) return Result::kDeviceLost;
  window_.MakeCurrent();
  // These two come before the swap, as anything drawn into the window after it would miss this
  // frame.
  scene_->EndFrame();
  targets_->Show();
  window_.SwapBuffers();
  // Frames without the 3D scene (a screen that hides it) neither use nor age what it keeps.
  if (scene_->TakeBegun()) layers_->EndFrame();
  scene_->Presented();
  // A window that changed size, or came back to the back buffer's, changes the way.
  if (targets_->WayChanged() && !Rebuild()) return Result::kOk;
  // Reached only with targets in place. A failed rebuild has returned kOk above, since the frame
  // itself was swapped; the not-reset state shows at the next TestCooperativeLevel.
  targets_->RestoreDrawState();
  return Result::kOk;
}

// BeginScene and EndScene only check that they come in pairs: a second begin, or an end without a
// begin, is refused. Neither touches GL.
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

// Direct3D's clear ignores the write masks while glClear obeys them. The masks are therefore read
// from GL, opened for the buffers being cleared and put back afterwards. With nothing to draw on,
// the clear is skipped and still reports success.
Result Device::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  if (!targets_->CanDraw()) return Result::kOk;
  scene_->Drawn();
  GLbitfield mask = 0;
  GLboolean colour_mask[4];
  GLboolean depth_mask = GL_TRUE;
  GLint stencil_mask = 0;
  glGetBooleanv(GL_COLOR_WRITEMASK, colour_mask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil_mask);
  if ((flags & kClearTarget) != 0) {
    // The colour is packed as alpha, red, green, blue from the top byte down: 0xFF804020 gives red
    // 128/255, green 64/255, blue 32/255 and alpha 1.
    glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  // A depth or stencil flag is dropped without an error where the target has no depth buffer.
  if ((flags & kClearZBuffer) != 0 && targets_->HasDepth()) {
    glClearDepth(z);
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if ((flags & kClearStencil) != 0 && targets_->HasDepth()) {
    glClearStencil(static_cast<GLint>(stencil));
    glStencilMask(0xFF);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, targets_->Current());
  if (mask != 0) glClear(mask);
  glColorMask(colour_mask[0], colour_mask[1], colour_mask[2], colour_mask[3]);
  glDepthMask(depth_mask);
  glStencilMask(static_cast<GLuint>(stencil_mask));
  return Result::kOk;
}

const PresentParameters& Device::Parameters() const {
  return targets_->Parameters();
}

bool Device::SwapIntervalSet() const {
  return targets_->SwapIntervalSet();
}

uint32_t Device::BackBufferFramebuffer() const {
  return targets_->DrawFramebuffer();
}

// A change of way rebuilds the targets at once, but only on a device that can draw. Otherwise the
// wish is just handed to targets_.
void Device::SetDrawToWindow(bool on) {
  targets_->SetDrawToWindow(on);
  if (!status_.CanDraw() || !targets_->WayChanged()) return;
  window_.MakeCurrent();
  // After a failed rebuild there are no targets to restore the draw state for.
  if (Rebuild()) targets_->RestoreDrawState();
}

bool Device::DrawsToWindow() const {
  return targets_->Direct();
}

// --- The scaled scene -------------------------------------------------------------------------

void Device::SetSceneScale(float scale) {
  // This and the calls below go straight to scene_: they neither check the device's status nor
  // make the context current here.
  scene_->SetScale(scale);
}

float Device::SceneScale() const {
  return scene_->Scale();
}

void Device::MarkFrameUnsteady(bool new_scene) {
  scene_->MarkFrameUnsteady(new_scene);
}

bool Device::TakeFrameUnsteady() {
  return scene_->TakeFrameUnsteady();
}

bool Device::TakeNewScene() {
  return scene_->TakeNewScene();
}

bool Device::BeginScaledScene() {
  return scene_->Begin();
}

void Device::EndScaledScene() {
  scene_->End();
}

void Device::BeginChangedArea(const ScissorRect& area) {
  scene_->BeginChangedArea(area);
}

void Device::EndChangedArea() {
  scene_->EndChangedArea();
}

bool Device::HoldsReducedScene() const {
  return scene_->HoldsTargets();
}

}  // namespace platform::gpu
