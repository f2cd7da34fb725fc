// Writer of POD model files, the counterpart of platform/pod.h, for the content compilers: it lays
// out meshes in the game's vertex formats, groups skinned triangles into bone batches, sets node
// animation and serialises a scene. Runs at build time; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bounding_box.h"
#include "platform/pod.h"

namespace tools::pod {

// Bones one batch may use: the skinned technique has room for nine bone matrices.
inline constexpr uint32_t kMaxBonesPerBatch = 9;

// The three model vertex formats. All start with position, normal, tangent and binormal (3 floats
// each) and the first texture coordinate (2 floats); then
//  - Plain: nothing more (56 bytes);
//  - Lightmapped: the second texture coordinate, 2 floats (64 bytes);
//  - Skinned: 2 bone weights (floats) and 4 bone-index bytes, the first two used (68 bytes).
enum class VertexLayout { Plain, Lightmapped, Skinned };

inline constexpr uint32_t kPlainStride = 56;
inline constexpr uint32_t kLightmappedStride = 64;
inline constexpr uint32_t kSkinnedStride = 68;

uint32_t StrideOf(VertexLayout layout);

// One vertex as a model compiler describes it; each layout takes the fields it holds.
struct Vertex {
  platform::Point3 position;
  platform::Point3 normal;
  platform::Point3 tangent;
  platform::Point3 binormal;
  std::array<float, 2> uv{};
  std::array<float, 2> uv2{};            // lightmap coordinates
  std::array<float, 2> weights{};        // skinned: weights of the two bones
  std::array<int32_t, 2> bones{-1, -1};  // skinned: node indices of the two bones (−1: none)
};

// Builds an indexed triangle-list mesh (three indices per triangle) in `layout`. For Skinned the
// triangles are regrouped into bone batches of at most `maxBonesPerBatch` bones; a vertex used by
// several batches is repeated in each, and its bone indices become positions in its batch's bone
// list. Fails with a reason on an index out of range, a triangle count that is not whole, a
// skinned vertex without weight, a triangle needing more bones than a batch holds, or more than
// 65536 resulting vertices.
std::optional<platform::pod::Mesh> BuildMesh(VertexLayout layout, std::span<const Vertex> vertices,
                                             std::span<const uint32_t> triangleIndices,
                                             std::string* reason = nullptr,
                                             uint32_t maxBonesPerBatch = kMaxBonesPerBatch);

// Sets each vertex's tangent and binormal (unit length, along increasing u and v) from the
// positions, normals and first texture coordinates of the triangles that use it.
void ComputeTangents(std::span<Vertex> vertices, std::span<const uint32_t> triangleIndices);

// The stored quaternion for a turn of `radians` about `axis` (any length but zero), turning points
// counter-clockwise when looking down the axis toward the origin (see
// platform::pod::RotationMatrix).
std::array<float, 4> AxisAngle(const platform::Point3& axis, float radians);

struct Transform {
  platform::Point3 position;
  std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // stored quaternion, see AxisAngle
  platform::Point3 scale{1.0f, 1.0f, 1.0f};
};

// A node that keeps one transform.
void SetTransform(platform::pod::Node& node, const Transform& transform);

// A node animated through `frames`, one transform per frame (the scene's frame count should match).
void SetAnimation(platform::pod::Node& node, std::span<const Transform> frames);

// The bytes of a POD file holding `scene`. The bytes are read back before they are returned, so a
// scene the reader would refuse (counts, references or vertex data that do not hold together)
// gives nullopt and the reader's reason.
std::optional<std::vector<uint8_t>> WriteScene(const platform::pod::Scene& scene,
                                               std::string* reason = nullptr);

}  // namespace tools::pod
