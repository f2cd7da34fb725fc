// Small POD files built block by block, so a test can break exactly one thing; and fixture loading.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pod_format.h"

namespace podtest {

namespace tag = platform::pod::tag;

// Appends tagged blocks to one byte vector; the calls return the object so that they chain.
// Everything goes through Marker, and nothing checks nesting, so a caller has to pair each Open
// with a Close of the same tag, inner blocks closed first.
class Blocks {
 public:
  Blocks& Open(uint32_t t) { return Marker(t, 0); }
  Blocks& Close(uint32_t t) { return Marker(t | platform::pod::kEndBit, 0); }
  // A leaf is a start marker carrying the payload size, the payload, then an end marker: U32 adds
  // 8 + 4 + 8 = 20 bytes. No padding follows an odd size, so later markers may start unaligned.
  Blocks& Leaf(uint32_t t, const void* data, size_t size) {
    Marker(t, static_cast<uint32_t>(size));
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return Close(t);
  }
  Blocks& U32(uint32_t t, uint32_t v) { return Leaf(t, &v, 4); }
  Blocks& I32(uint32_t t, int32_t v) { return Leaf(t, &v, 4); }
  Blocks& Floats(uint32_t t, const std::vector<float>& v) {
    return Leaf(t, v.data(), v.size() * 4);
  }
  // The terminating NUL belongs to the payload and is counted in its length: "mat" is stored as 4
  // bytes.
  Blocks& Text(uint32_t t, const std::string& s) { return Leaf(t, s.c_str(), s.size() + 1); }
  // Both words are copied in the byte order of the machine running the test. The length is taken
  // as given and not compared with what follows.
  Blocks& Marker(uint32_t t, uint32_t length) {
    const uint32_t words[2] = {t, length};
    const auto* p = reinterpret_cast<const uint8_t*>(words);
    bytes.insert(bytes.end(), p, p + 8);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

// Knobs of a small, valid file: one triangle mesh of three float positions (12-byte vertices)
// placed by node 0, node 1 a child of node 0 whose position moves over two frames.
struct Spec {
  std::string version = "AB.POD.2.0";
  // The mesh and node counts only go into the scene's count leaves. Build writes one mesh block
  // and two nodes, or three with matrixNode, whatever they say, so changing a count alone makes
  // the file contradict its blocks.
  uint32_t numMeshes = 1;
  uint32_t numNodes = 2;
  uint32_t numFrames = 2;
  uint32_t numVertices = 3;
  // How many vertices are really written, apart from the number declared in numVertices: 2 stored
  // against 3 declared leaves 24 bytes where a 12-byte stride needs 36.
  uint32_t storedVertices = 3;
  uint32_t numFaces = 1;
  uint32_t numUvw = 0;
  uint32_t numStrips = 0;
  std::vector<uint32_t> stripLengths;
  std::vector<uint16_t> indices = {0, 1, 2};
  bool indexed = true;
  uint32_t positionOffset = 0;
  uint32_t positionStride = 12;
  uint32_t positionType = 1;  // float
  int32_t meshNodeIndex = 0;
  int32_t nodeMaterial = 0;
  int32_t diffuseTexture = 0;
  int32_t parent0 = -1;
  int32_t parent1 = 0;
  uint32_t flags1 = platform::pod::kHasPositionAnimation;
  // Three floats a frame, so a test that changes numFrames has to resize this too if the channel
  // is to stay complete.
  std::vector<float> positions1 = {0, 0, 0, 0, 0, 10};  // two frames
  // Node 0's constant transform: at (1, 0, 0), turned by the stored quaternion.
  std::vector<float> rotation0 = {0, 0, 0, 1};
  // Bone batches on the mesh (none by default).
  uint32_t batchCount = 0;
  uint32_t batchMax = 0;
  std::vector<int32_t> batchBones;
  std::vector<uint32_t> batchBoneCounts;
  std::vector<uint32_t> batchOffsets;
  // Extra blocks the reader does not know, placed inside the scene and the mesh.
  bool unknownBlocks = false;
  // Node 2 holding a two-frame matrix channel (numNodes must count it).
  bool matrixNode = false;
};

inline std::vector<uint8_t> Build(const Spec& s) {
  Blocks b;
  b.Text(tag::Version, s.version);
  // Seven characters without a terminating NUL, hence Leaf and not Text.
  b.Leaf(tag::ExportOptions, "options", 7);
  b.Open(tag::Scene);
  b.U32(tag::NumCameras, 0).U32(tag::NumLights, 0).U32(tag::NumMeshes, s.numMeshes);
  b.U32(tag::NumNodes, s.numNodes).U32(tag::NumMeshNodes, 1).U32(tag::NumTextures, 1);
  b.U32(tag::NumMaterials, 1).U32(tag::NumFrames, s.numFrames);
  if (s.unknownBlocks) {
    b.U32(2999, 7);                          // an unknown leaf
    b.Open(2998).U32(6000, 99).Close(2998);  // an unknown container holding a known-looking tag
  }
  b.Open(tag::Material)
      .Text(tag::MatName, "mat")
      .I32(tag::MatTexDiffuse, s.diffuseTexture)
      .Close(tag::Material);
  b.Open(tag::Mesh);
  b.U32(tag::MeshNumVertices, s.numVertices).U32(tag::MeshNumFaces, s.numFaces);
  b.U32(tag::MeshNumUvw, s.numUvw).U32(tag::MeshNumStrips, s.numStrips);
  // An empty list leaves the block out while MeshNumStrips is still written, so a mesh can declare
  // strips and carry no lengths.
  if (!s.stripLengths.empty())
    b.Leaf(tag::MeshStripLengths, s.stripLengths.data(), s.stripLengths.size() * 4);
  std::vector<float> vertices;
  for (uint32_t v = 0; v < s.storedVertices; ++v) {
    // Three vertices come out as (0, 0, 1), (1, 1, 1) and (2, 4, 1); the square keeps them off one
    // line, so the triangle has an area.
    vertices.insert(vertices.end(), {float(v), float(v * v), 1.0f});
  }
  b.Leaf(tag::MeshInterleaved, vertices.data(), vertices.size() * 4);
  if (s.unknownBlocks) b.U32(6999, 1);
  if (s.batchCount > 0) {
    b.U32(tag::MeshBoneBatchBoneMax, s.batchMax).U32(tag::MeshBoneBatchCount, s.batchCount);
    b.Leaf(tag::MeshBoneBatches, s.batchBones.data(), s.batchBones.size() * 4);
    b.Leaf(tag::MeshBoneBatchBoneCounts, s.batchBoneCounts.data(), s.batchBoneCounts.size() * 4);
    b.Leaf(tag::MeshBoneBatchOffsets, s.batchOffsets.data(), s.batchOffsets.size() * 4);
  }
  if (s.indexed) {
    b.Open(tag::MeshFaces)
        .U32(tag::DataType, 3)
        .U32(tag::DataComponents, 1)
        .U32(tag::DataStride, 2);
    b.Leaf(tag::DataBytes, s.indices.data(), s.indices.size() * 2).Close(tag::MeshFaces);
  }
  b.Open(tag::MeshVertices).U32(tag::DataType, s.positionType).U32(tag::DataComponents, 3);
  // Under MeshVertices, DataBytes holds a four-byte offset for the interleaved data; under
  // MeshFaces the same tag holds the index bytes themselves.
  b.U32(tag::DataStride, s.positionStride)
      .U32(tag::DataBytes, s.positionOffset)
      .Close(tag::MeshVertices);
  b.Close(tag::Mesh);
  b.Open(tag::Node).I32(tag::NodeIndex, s.meshNodeIndex).Text(tag::NodeName, "mesh node");
  b.I32(tag::NodeMaterial, s.nodeMaterial)
      .I32(tag::NodeParent, s.parent0)
      .U32(tag::NodeAnimFlags, 0);
  // With animation flags of 0 the channels hold one value instead of one per frame: 3 floats of
  // position, 4 of rotation, 7 of scale.
  b.Floats(tag::NodeAnimPosition, {1, 0, 0}).Floats(tag::NodeAnimRotation, s.rotation0);
  b.Floats(tag::NodeAnimScale, {1, 1, 1, 0, 0, 0, 0}).Close(tag::Node);
  b.Open(tag::Node).I32(tag::NodeIndex, -1).Text(tag::NodeName, "child");
  b.I32(tag::NodeParent, s.parent1).U32(tag::NodeAnimFlags, s.flags1);
  b.Floats(tag::NodeAnimPosition, s.positions1).Close(tag::Node);
  if (s.matrixNode) {
    // One matrix of 16 floats a frame, with the translation in elements 12 to 14: frame 0 moves by
    // (5, 6, 7), frame 1 scales by 2 and moves by (8, 9, 10).
    std::vector<float> matrices = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7,  1,
                                   2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 8, 9, 10, 1};
    b.Open(tag::Node).I32(tag::NodeIndex, -1).Text(tag::NodeName, "matrix");
    b.U32(tag::NodeAnimFlags, platform::pod::kHasMatrixAnimation);
    b.Floats(tag::NodeAnimMatrix, matrices).Close(tag::Node);
  }
  b.Open(tag::Texture).Text(tag::TexName, "wall.png").Close(tag::Texture);
  b.Close(tag::Scene);
  return b.bytes;
}

inline std::filesystem::path FixtureDir() {
  return std::filesystem::path(ZANTHELO_FIXTURES_DIR) / "pod";
}

// A file that cannot be opened gives an empty vector and no error, so a caller that needs the
// fixture has to check for that.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace podtest
