// The jewel models: seven cut stones and seven orbs, each a skinned mesh on one bone whose
// animation holds every clip the jewel game plays, the clip table that names the clips' frame
// ranges, and the per-frame bounds file of each model. Build time only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pod.h"
#include "tools/modelgen/geometry.h"

namespace tools::modelgen {

// Frames per second of the jewels' animation.
inline constexpr int kJewelFps = 30;

// A named range of the shared animation: frames first .. end - 1, and the frame at which the
// game's frame event fires (-1: none).
struct Clip {
  std::string name;
  int first = 0;
  int end = 0;
  int event = -1;
};

// The clips in the order they lie in the animation; "rotate" starts at frame 0, the rest pose.
const std::vector<Clip>& JewelClips();
// Frames in the shared animation.
int JewelFrameCount();

// The jewel at one frame, in the board's terms: its turn about its vertical axis in radians, its
// offset from its cell in cells (x columns, y up, z rows) and its scale.
struct JewelPose {
  float spin = 0.0f;
  Point3 offset;
  Point3 scale{1.0f, 1.0f, 1.0f};
};

// The clip table file.
std::string ClipTableXml();

struct JewelModel {
  std::string name;  // file name, such as "gem_red.pod"
  platform::pod::Scene scene;
};

// The fourteen jewel models in a fixed order: gem_* then orb_*, colours in the order of
// jewels.xml.
std::vector<JewelModel> BuildJewels();

// The bounds file of a skinned model animated through JewelClips(): per frame the box and
// sphere of its skinned vertices over the frame and the moments up to the next frame of the
// same clip, and over all frames the box and sphere of those.
std::vector<uint8_t> BoundsFile(const platform::pod::Scene& scene);

}  // namespace tools::modelgen
