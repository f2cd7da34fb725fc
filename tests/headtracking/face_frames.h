#pragma once
// Camera frames made from the photographs in tests/fixtures/faces: a photo placed on a plain
// background, shifted, scaled and turned a little, as a webcam would send it (24 bits, B, G, R,
// bottom row first).

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "headtracking/face_tracker.h"
#include "platform/image.h"

namespace testing_support {

inline platform::Image LoadFacePhoto(const std::string& name) {
  std::ifstream file(std::string(ZANTHELO_FACES_DIR) + "/" + name, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  return platform::DecodeJpeg(bytes).image;
}

struct Placement {
  float centre_x = 320.0f;  // where the photo's centre lands, frame pixels (top-down)
  float centre_y = 240.0f;
  float scale = 1.0f;
  float degrees = 0.0f;  // turned clockwise on screen
};

// A width x height frame: the photo placed as asked on a plain grey background.
inline std::vector<uint8_t> ComposeFrame(const platform::Image& photo, const Placement& at,
                                         int32_t width = 640, int32_t height = 480) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3, 96);
  if (photo.empty()) return frame;
  const platform::ImageLevel& level = photo.levels[0];
  const float radians = at.degrees * 3.14159265f / 180.0f;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  for (int32_t y = 0; y < height; ++y) {
    // Bottom row first.
    uint8_t* row = frame.data() + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      const float dx = (static_cast<float>(x) - at.centre_x) / at.scale;
      const float dy = (static_cast<float>(y) - at.centre_y) / at.scale;
      const float px = c * dx + s * dy + static_cast<float>(level.width) / 2.0f;
      const float py = -s * dx + c * dy + static_cast<float>(level.height) / 2.0f;
      if (px < 0.0f || py < 0.0f || px >= static_cast<float>(level.width) ||
          py >= static_cast<float>(level.height)) {
        continue;
      }
      const uint8_t* texel =
          level.bytes.data() + static_cast<size_t>(py) * level.pitch + static_cast<size_t>(px) * 4;
      row[x * 3 + 0] = texel[0];
      row[x * 3 + 1] = texel[1];
      row[x * 3 + 2] = texel[2];
    }
  }
  return frame;
}

inline float CentreX(const FaceRect& rect) {
  return static_cast<float>(rect.left + rect.right) / 2.0f;
}
inline float CentreY(const FaceRect& rect) {
  return static_cast<float>(rect.top + rect.bottom) / 2.0f;
}

// The bytes of a cascade file as the pack holds it (the build copies them from opencv-data).
inline std::vector<uint8_t> CascadeBytes(int32_t index) {
  const std::string path =
      std::string(ZANTHELO_BINARY_DIR) + "/content-cascades/" + FaceTracker::kCascadeFiles[index];
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
