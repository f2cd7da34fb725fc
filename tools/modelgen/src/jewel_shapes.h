#pragma once
// Shapes the jewel models share between the files that build them.

#include <array>

#include "tools/modelgen/geometry.h"

namespace tools::modelgen {

// Texture coordinates seen from above over a jewel's cell.
std::array<float, 2> JewelUv(const Point3& p);

// A sphere cut flat by a table on top and a ring of tilted facets, with a ring round its equator.
MeshData Orb(int facets);

}  // namespace tools::modelgen
