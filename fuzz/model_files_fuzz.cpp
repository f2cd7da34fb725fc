// Feeds arbitrary bytes to the two small readers beside the models: the ".bvh" bounds file and
// the clip-table XML. The first byte picks the reader (even: bounds, odd: clips); the rest is the
// file. An accepted bounds file has every frame it counts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "graphics/animation_clips.h"
#include "graphics/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool clips = (data[0] & 1) != 0;
  ++data;
  --size;
  if (!clips) {
    Graphics::BoundsFileData bounds;
    if (Graphics::Model::ReadBoundsFile({data, size}, &bounds) == 0) {
      if (bounds.frame_boxes.size() != static_cast<size_t>(bounds.frame_count) ||
          bounds.frame_spheres.size() != static_cast<size_t>(bounds.frame_count)) {
        std::abort();
      }
    }
    return 0;
  }
  auto table = Graphics::AnimationClips::ParseText(
      std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  if (!table) return 0;
  for (const auto& [name, clip] : table->Clips()) {
    if (clip.name != name || table->Find(name) != &clip) std::abort();
  }
  const size_t before = table->Clips().size();
  table->Lookup("absent clip name");
  if (table->Clips().size() != before) std::abort();
  return 0;
}
