// The model compiler's whole output: every model the game's data files name with the bounds
// files of the skinned ones, the jewels' clip table and every texture the models name, as files
// below the pack root. Build time only; the same bytes on every run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/mode_count.h"

namespace tools::modelgen {

// The modes in the order of modes.xml, as their files name them (board_NAME.pod, ...).
inline constexpr auto kModeNames =
    PerMode<const char*>({"zizidi", "clusters", "rorodoz", "zuzide", "pathfinder", "gravity"});

struct GeneratedFile {
  std::string path;  // below the pack root, such as "res-pc/meshes/gem_red.pod"
  std::vector<uint8_t> bytes;
};

// Builds everything, in a fixed order. Throws std::runtime_error when a model does not hold
// together (the POD writer refuses it) or a texture cannot be encoded.
std::vector<GeneratedFile> BuildContent();

}  // namespace tools::modelgen
