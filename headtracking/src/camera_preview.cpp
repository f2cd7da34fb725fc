/*
 * Paints the camera preview into a small lockable texture on the CPU. One process-wide holder
 * keeps the texture and the random state. A texture must have been requested before an update does
 * anything; each update then locks it, writes either the camera picture or noise, and unlocks it.
 * Releasing drops the texture, and updates do nothing until it is requested again.
 */
#include <algorithm>
#include <cstring>

#include "graphics/texture.h"
#include "headtracking/face_tracker.h"
#include "platform/process_state.h"

namespace FaceTracker {

namespace {

// Grey noise without a camera: translucent, so the scene shows through.
constexpr uint8_t kNoiseAlpha = 64;
// The camera picture flickers between these alphas.
constexpr int32_t kFlickerAlphaBase = 80;
constexpr int32_t kFlickerAlphaSpan = 64;
// The face box: B, G, R, A.
constexpr uint8_t kBoxPixel[4] = {250, 180, 40, 192};

// The preview's noise and flicker come from the C library's generator form, started at 1.
struct PreviewRandom {
  uint32_t state = 1;
  int32_t Next() {
    // The unsigned state wraps modulo 2^32, and bits 16 to 30 are the result, 0..32767. From state
    // 1 the next state is 2745024, which gives 41.
    state = state * 214013u + 2531011u;
    return static_cast<int32_t>((state >> 16) & 0x7fffu);
  }
};

struct Preview {
  std::shared_ptr<Graphics::Texture2D> texture;
  PreviewRandom random;
};

Preview& Holder() {
  return platform::ProcessState<Preview>();
}

void FillNoise(uint8_t* bits, size_t pitch, PreviewRandom& random) {
  for (int32_t y = 0; y < kPreviewHeight; ++y) {
    // Rows are stepped by the pitch the lock returned, which need not equal kPreviewWidth * 4.
    uint8_t* pixel = bits + pitch * static_cast<size_t>(y);
    for (int32_t x = 0; x < kPreviewWidth; ++x, pixel += 4) {
      const auto grey = static_cast<uint8_t>(random.Next() % 256);
      pixel[0] = grey;
      pixel[1] = grey;
      pixel[2] = grey;
      pixel[3] = kNoiseAlpha;
    }
  }
}

void FillFromCamera(uint8_t* bits, size_t pitch, PreviewRandom& random) {
  const uint8_t* frame = LatestFrame(FrameReader::kPreview);
  const auto cw = static_cast<int32_t>(FrameWidth());
  const auto ch = static_cast<int32_t>(FrameHeight());
  if (frame == nullptr || cw <= 0 || ch <= 0) return;
  const float sx = static_cast<float>(cw) * (1.0f / kPreviewWidth);
  const float sy = static_cast<float>(ch) * (1.0f / kPreviewHeight);
  const bool found = IsFaceFound();
  const FaceRect face = FaceRectangle();
  // The face is in capture pixels, so it is divided by the same scale that samples the frame. At
  // 640 wide sx is about 3.33, and a left edge of 320 becomes preview column 96.
  const auto l = static_cast<int32_t>(static_cast<float>(face.left) / sx);
  const auto r = static_cast<int32_t>(static_cast<float>(face.right) / sx);
  const auto t = static_cast<int32_t>(static_cast<float>(face.top) / sy);
  const auto b = static_cast<int32_t>(static_cast<float>(face.bottom) / sy);
  const size_t frame_row = static_cast<size_t>(cw) * 3;

  for (int32_t y = 0; y < kPreviewHeight; ++y) {
    // The frame's first row is the picture's bottom; the texture's first row is its top.
    const auto source_row = std::min(static_cast<int32_t>(static_cast<float>(y) * sy), ch - 1);
    const uint8_t* source = frame + frame_row * static_cast<size_t>(source_row);
    uint8_t* row = bits + pitch * static_cast<size_t>(kPreviewHeight - 1 - y);
    // Counts rows from the top of the picture, as the face rectangle does, starting at 1: y = 143
    // writes texture row 0 and has n = 1.
    const int32_t n = kPreviewHeight - y;
    float u = 0.0f;
    for (int32_t x = 0; x < kPreviewWidth; ++x, u += sx) {
      // Mirrored, so the player moves the way the picture does.
      uint8_t* pixel = row + static_cast<size_t>(kPreviewWidth - 1 - x) * 4;
      const auto column = std::min(static_cast<int32_t>(u), cw - 1);
      const uint8_t* colour = source + static_cast<size_t>(column) * 3;
      // Gives 80..143. Drawn for box pixels too, so each camera picture advances the generator by
      // the same amount.
      const auto alpha =
          static_cast<uint8_t>(kFlickerAlphaBase + random.Next() % kFlickerAlphaSpan);
      // Edges are two pixels thick, growing inward. x is the column before mirroring, like l and
      // r, so the box is mirrored together with the picture.
      const bool on_box =
          found && ((l <= x && x <= r && (n == t || n == t + 1 || n == b || n == b - 1)) ||
                    (t <= n && n <= b && (x == l || x == l + 1 || x == r || x == r - 1)));
      if (on_box) {
        std::memcpy(pixel, kBoxPixel, 4);
      } else {
        pixel[0] = colour[0];
        pixel[1] = colour[1];
        pixel[2] = colour[2];
        pixel[3] = alpha;
      }
    }
  }
}

}  // namespace

std::shared_ptr<Graphics::Texture2D> PreviewTexture(Graphics::GraphicsDevice* device) {
  Preview& preview = Holder();
  // The device matters only when the holder is empty; otherwise the existing texture is returned.
  if (!preview.texture) {
    preview.texture = Graphics::Texture2D::CreateLockable(device, kPreviewWidth, kPreviewHeight);
  }
  return preview.texture;
}

void UpdatePreview() {
  Preview& preview = Holder();
  if (!preview.texture) return;
  size_t pitch = 0;
  uint8_t* bits = nullptr;
  if (!preview.texture->LockDiscard(&pitch, &bits) || bits == nullptr) return;
  if (HasDevice()) {
    FillFromCamera(bits, pitch, preview.random);
  } else {
    FillNoise(bits, pitch, preview.random);
  }
  preview.texture->Unlock();
}

void ReleasePreview() {
  // The random state stays, so the noise carries on from where it was with the next texture.
  Holder().texture.reset();
}

}  // namespace FaceTracker
