/*
 * Enlarges the corner with a filtered blit into a kept target, then copies that target back
 * unfiltered, because a blit within one framebuffer is undefined where source and destination
 * overlap. Stretch draws into target_ without checking it, so Fits must hold first, through Make
 * where it did not. The kept width and height tie the picture to the scene size it came from and
 * decide whether a part may be redone alone.
 */
#include "corner_stretch.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/gpu/draw_counter.h"

namespace platform::gpu {

CornerStretch::CornerStretch(RenderTargets& targets, DrawCounter& counter)
    : targets_(targets), counter_(counter) {}

// Whether the target was made like the window counts as much as its size, since Stretch keeps the
// picture upside down for the window and upright otherwise.
bool CornerStretch::Fits() const {
  const PresentParameters& parameters = targets_.Parameters();
  const bool of_window = targets_.DrawFramebuffer() == 0;
  return target_.framebuffer != 0 && target_.width == parameters.back_buffer_width &&
         target_.height == parameters.back_buffer_height && target_.like_window == of_window;
}

bool CornerStretch::Make() {
  const PresentParameters& parameters = targets_.Parameters();
  // No drawn scene is 0 wide, so the next Stretch passes over the changed area and fills the new
  // target whole.
  width_ = 0;
  return targets_.MakePlain(target_, parameters.back_buffer_width, parameters.back_buffer_height,
                            targets_.DrawFramebuffer() == 0, false);
}

void CornerStretch::Stretch(const std::optional<ScissorRect>& changed, uint32_t scene_width,
                            uint32_t scene_height, float scale) {
  const PresentParameters& parameters = targets_.Parameters();
  const auto width = static_cast<GLint>(parameters.back_buffer_width);
  const auto height = static_cast<GLint>(parameters.back_buffer_height);
  const uint32_t draw_framebuffer = targets_.DrawFramebuffer();
  const bool of_window = draw_framebuffer == 0;
  // Back-buffer pixels, rows from the top: the whole stretch, or the changed area where the
  // stretch kept is of the frame before.
  ScissorRect box{0, 0, width, height};
  // A changed source pixel reaches a pixel and a half of its own size each way.
  const auto margin = static_cast<int32_t>(std::ceil(2.0f / scale)) + 2;
  const bool follows = changed && width_ == scene_width && height_ == scene_height;
  if (follows) {
    // At scale 0.5 the margin is ceil(4) + 2 = 6, so a change from 100 to 200 across becomes 94 to
    // 206, cut to the back buffer.
    box = {std::max(0, changed->left - margin), std::max(0, changed->top - margin),
           std::min(width, changed->right + margin), std::min(height, changed->bottom + margin)};
    if (box.right <= box.left || box.bottom <= box.top) box = {};
  }
  // The filter reads past the corner only at its right and top edges, so a box away from both
  // needs no clamping.
  if (box.right > box.left && (box.right > width - margin || box.top < margin)) {
    ClampEdges(static_cast<GLint>(scene_width), static_cast<GLint>(scene_height));
  }
  if (follows) {
    // The stretch is kept as the window's memory holds it, upside down (see KeptLayers).
    glScissor(box.left, of_window ? box.top : height - box.bottom, box.right - box.left,
              box.bottom - box.top);
    glEnable(GL_SCISSOR_TEST);
  }
  // The same stretch whole or in part: inside the scissor the very pixels of a whole one.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_.framebuffer);
  // For a window 600 rows high the blit runs from row 600 down to 0, which turns the picture over.
  // The copy back names the same rows as its source and so turns it upright again.
  const GLint to_top = of_window ? height : 0;
  glBlitFramebuffer(0, 0, static_cast<GLint>(scene_width), static_cast<GLint>(scene_height), 0,
                    to_top, width, height - to_top, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  // The copy back must cover the whole back buffer, as the small scene still lies in its corner
  // even where nothing changed.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target_.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer);
  glBlitFramebuffer(0, to_top, width, height - to_top, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  counter_.Copied(2);
  width_ = scene_width;
  height_ = scene_height;
  this_frame_ = true;
}

bool CornerStretch::TakeStretched() {
  return std::exchange(this_frame_, false);
}

void CornerStretch::ClampEdges(int32_t scene_width, int32_t scene_height) {
  const PresentParameters& parameters = targets_.Parameters();
  const auto width = static_cast<GLint>(parameters.back_buffer_width);
  const auto height = static_cast<GLint>(parameters.back_buffer_height);
  const uint32_t draw_framebuffer = targets_.DrawFramebuffer();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_framebuffer);
  // A scene as wide as the back buffer has no column beyond it to fill.
  if (scene_width < width) {
    glBlitFramebuffer(scene_width - 1, 0, scene_width, scene_height, scene_width, 0,
                      scene_width + 1, scene_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  if (scene_height < height) {
    // The row takes in the column just filled, so the pixel diagonally past the corner is set too;
    // that is why the column goes first. A 400 by 300 scene copies columns 0 to 400 of row 299
    // into row 300.
    const GLint right = std::min(scene_width + 1, width);
    glBlitFramebuffer(0, scene_height - 1, right, scene_height, 0, scene_height, right,
                      scene_height + 1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
}

}  // namespace platform::gpu
