#include "scaled_scene.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "draw_state.h"
#include "platform/gpu/draw_counter.h"
#include "platform/window.h"

namespace platform::gpu {

ScaledScene::ScaledScene(Window& window, RenderTargets& targets, DrawState& state,
                         DrawCounter& counter)
    : window_(window),
      targets_(targets),
      state_(state),
      counter_(counter),
      stretch_(targets, counter) {}

void ScaledScene::SetScale(float scale) {
  // NaN lands on 1: a bad reading draws at full size rather than not at all.
  scale_ = scale >= 1.0f || std::isnan(scale) ? 1.0f : std::max(scale, Device::kMinSceneScale);
}

bool ScaledScene::Begin() {
  begun_ = true;
  if (scaled_ || scale_ >= 1.0f || !targets_.CanDraw()) return false;
  const auto scaled = [this](uint32_t size) {
    return static_cast<uint32_t>(std::max(1L, std::lround(static_cast<float>(size) * scale_)));
  };
  const PresentParameters& parameters = targets_.Parameters();
  const uint32_t width = scaled(parameters.back_buffer_width);
  const uint32_t height = scaled(parameters.back_buffer_height);
  window_.MakeCurrent();
  // llvmpipe builds a shader again for every other kind of target a draw meets (no off-screen
  // target shares the window's), which made a screen's first reduction a long frame. So the
  // scene is drawn where the full-size one is and stretched from there. Samples cannot be
  // stretched from, so a multisampled back buffer still hands the scene a target of its own.
  const bool in_corner = !targets_.Multisampled();
  if (!(in_corner ? MakeStretch() : MakeTarget(width, height))) return false;
  scaled_ = true;
  frames_at_full_size_ = 0;
  changes_.BeginFrame();
  in_corner_ = in_corner;
  width_ = width;
  height_ = height;
  targets_.SetSceneFramebuffer(in_corner ? 0 : target_.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, targets_.Current());
  state_.SetTargetSize(width, height);
  state_.ApplyViewport();
  state_.ApplyScissor();
  return true;
}

bool ScaledScene::MakeTarget(uint32_t width, uint32_t height) {
  // (A reset, which can bring or take samples, destroys the target.)
  if (target_.framebuffer != 0 && target_.width == width && target_.height == height) return true;
  Destroy();
  return targets_.MakePlain(target_, width, height, false);
}

bool ScaledScene::MakeStretch() {
  if (stretch_.Fits()) return true;
  Destroy();
  return stretch_.Make();
}

void ScaledScene::End() {
  if (!scaled_) return;
  scaled_ = false;
  targets_.SetSceneFramebuffer(0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (std::exchange(in_corner_, false)) {
    stretch_.Stretch(changes_.EndFrame(), width_, height_, scale_);
  } else {
    StretchTarget();
  }
  BackToFullSize();
}

void ScaledScene::StretchTarget() {
  const PresentParameters& parameters = targets_.Parameters();
  const auto width = static_cast<GLint>(parameters.back_buffer_width);
  const auto height = static_cast<GLint>(parameters.back_buffer_height);
  const auto scene_width = static_cast<GLint>(width_);
  const auto scene_height = static_cast<GLint>(height_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
  if (targets_.Multisampled()) {
    // GL 3.3 blits into samples only at the same size: stretch into the single-sampled resolve
    // target, then copy that into every sample.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targets_.ResolveFramebuffer());
    glBlitFramebuffer(0, 0, scene_width, scene_height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targets_.ResolveFramebuffer());
    counter_.Copied();
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targets_.DrawFramebuffer());
  if (targets_.Multisampled()) {
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    glBlitFramebuffer(0, 0, scene_width, scene_height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
  }
  counter_.Copied();
}

void ScaledScene::BackToFullSize() {
  state_.SetFullSizeTarget();
  targets_.RestoreDrawState();
  state_.ApplyViewport();
  state_.ApplyScissor();
}

void ScaledScene::EndFrame() {
  End();
  if (!stretch_.TakeStretched()) changes_.Forget();
}

void ScaledScene::Presented() {
  const bool reduced_targets = HoldsTargets();
  if (frames_at_full_size_++ > Device::kFramesUnused && reduced_targets) Destroy();
}

void ScaledScene::Destroy() {
  if (scaled_) {
    scaled_ = false;
    in_corner_ = false;
    targets_.SetSceneFramebuffer(0);
    state_.SetFullSizeTarget();
  }
  RenderTargets::DeletePlain(target_);
  stretch_.Delete();
  changes_.Forget();
}

}  // namespace platform::gpu
