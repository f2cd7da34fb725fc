// Feeds arbitrary bytes to the POD reader, then touches everything a model load and a skinned draw
// would use of an accepted scene.

#include <cstddef>
#include <cstdint>

#include "platform/pod.h"

namespace pod = platform::pod;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto scene = pod::ReadScene({data, size});
  if (!scene) return 0;
  for (const pod::Mesh& mesh : scene->meshes) {
    pod::MeshBox(mesh);
    float values[16];
    // First, middle and last vertex; with numVertices 0 the last wraps to 0xFFFFFFFF, far out of
    // range.
    for (uint32_t v : {0u, mesh.numVertices / 2, mesh.numVertices - 1}) {
      for (const pod::VertexElement* e :
           {&mesh.positions, &mesh.normals, &mesh.tangents, &mesh.binormals, &mesh.colours,
            &mesh.boneIndices, &mesh.boneWeights}) {
        pod::ReadVertex(mesh, *e, v, values, 16);
      }
      for (const pod::VertexElement& e : mesh.uvs) pod::ReadVertex(mesh, e, v, values, 16);
    }
  }
  const float last = static_cast<float>(scene->numFrames);
  // For 10 frames these are 0, 0.5, 9.75 and 11: on a frame, between two, and past the end.
  for (float frame : {0.0f, 0.5f, last - 0.25f, last + 1.0f}) {
    pod::WorldMatrices(*scene, frame);
    for (size_t n = 0; n < scene->numMeshNodes; ++n) {
      // The node's index is used unchecked, so an accepted scene must hold a valid one in every
      // mesh node.
      const pod::BoneBatches& batches = scene->meshes[scene->nodes[n].index].boneBatches;
      // Count() is tested first because boneCounts[0] needs a batch; only the first batch's bones
      // are visited.
      for (size_t j = 0; batches.Count() > 0 && j < batches.boneCounts[0]; ++j) {
        pod::BoneMatrix(*scene, n, batches.bones[j], frame);
      }
    }
  }
  return 0;
}
