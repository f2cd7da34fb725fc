// Reader of POD model files (version "AB.POD.2.0"): meshes, nodes with their animation, materials,
// texture names, cameras and lights; node world matrices and skinning bone matrices at a fractional
// frame; mesh boxes. Plain data and pure functions: any thread, no GPU.
//
// Matrices are 16 floats row by row used with row vectors (platform::Matrix16). POD files store a
// node's matrix as 16 floats that column-vector tools read column by column; those same 16 floats
// read row by row are the row-vector form, so they are taken over unchanged (translation in
// elements 12..14).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/bounding_box.h"

namespace platform::pod {

// Component types of vertex and index data.
enum class DataType : uint32_t {
  None = 0,
  Float = 1,
  Int = 2,
  UnsignedShort = 3,
  Rgba = 4,
  Argb = 5,
  D3dColor = 6,
  UByte4 = 7,
  Dec3N = 8,
  Fixed16_16 = 9,
  UnsignedByte = 10,
  Short = 11,
  ShortNorm = 12,
  Byte = 13,
  ByteNorm = 14,
  UnsignedByteNorm = 15,
  UnsignedShortNorm = 16,
  UnsignedInt = 17,
  Abgr = 18,
};

// Bytes of one component; 0 for None and for values outside the list.
uint32_t DataTypeSize(DataType type);

// One per-vertex attribute. With interleaved mesh data it sits `offset` bytes into each vertex of
// the mesh's interleaved bytes; otherwise `data` holds its own array, `stride` bytes per vertex.
struct VertexElement {
  DataType type = DataType::None;
  uint32_t components = 0;  // 0: the mesh has no such attribute
  uint32_t stride = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> data;

  bool Present() const { return components > 0; }
  uint32_t ByteSize() const { return DataTypeSize(type) * components; }
  bool operator==(const VertexElement&) const = default;
};

// Skinning batches: the triangles of a mesh in runs, each run drawn with its own small set of
// bones. The vertex bone indices of a run index its set.
struct BoneBatches {
  uint32_t maxBones = 0;                // slots per batch in `bones`
  std::vector<int32_t> bones;           // batch b's node indices at b × maxBones + j
  std::vector<uint32_t> boneCounts;     // bones used by each batch
  std::vector<uint32_t> firstTriangle;  // first triangle of each batch, ascending

  size_t Count() const { return boneCounts.size(); }
  bool operator==(const BoneBatches&) const = default;
};

struct Mesh {
  uint32_t numVertices = 0;
  uint32_t numFaces = 0;               // triangles
  std::vector<uint32_t> stripLengths;  // triangles per strip; empty: a triangle list
  std::vector<uint16_t> indices;       // empty: not indexed
  std::vector<uint8_t> interleaved;    // numVertices × stride bytes, or empty
  VertexElement positions;
  VertexElement normals;
  VertexElement tangents;
  VertexElement binormals;
  std::vector<VertexElement> uvs;  // one per texture coordinate set
  VertexElement colours;
  VertexElement boneIndices;
  VertexElement boneWeights;
  BoneBatches boneBatches;
  std::optional<Matrix16> unpackMatrix;

  bool IsInterleaved() const { return !interleaved.empty(); }
  // Bytes per vertex of the interleaved data (0 when not interleaved).
  uint32_t Stride() const;
  bool IsSkinned() const { return boneWeights.Present(); }
  // Indices the faces use: 3 per triangle of a list, length + 2 per strip.
  uint64_t IndexCount() const;
  bool operator==(const Mesh&) const = default;
};

// Bits of Node::animFlags: which channels hold one value per frame.
inline constexpr uint32_t kHasPositionAnimation = 0x01;
inline constexpr uint32_t kHasRotationAnimation = 0x02;
inline constexpr uint32_t kHasScaleAnimation = 0x04;
inline constexpr uint32_t kHasMatrixAnimation = 0x08;

// Floats per value of each channel. A scale value is x, y, z and a stretch rotation that the
// matrices do not use.
inline constexpr size_t kPositionFloats = 3;
inline constexpr size_t kRotationFloats = 4;
inline constexpr size_t kScaleFloats = 7;
inline constexpr size_t kMatrixFloats = 16;

// A node's channel: one value when constant, one per frame when animated. With `frameOffsets`
// (one per frame) frame k's value starts at float frameOffsets[k] of `values`, so repeated values
// can share storage. An empty channel is the identity.
struct Channel {
  std::vector<float> values;
  std::vector<uint32_t> frameOffsets;
  bool operator==(const Channel&) const = default;
};

// The nodes are ordered: first the mesh nodes (Scene::numMeshNodes of them), then one per light,
// then one per camera, then the others (bones, targets, helpers).
struct Node {
  int32_t index = -1;  // mesh, light or camera it places, by its position in the node array
  std::string name;
  int32_t material = -1;  // as stored; may be −1 or past the materials, callers check
  int32_t parent = -1;
  uint32_t animFlags = 0;
  Channel position;  // x, y, z
  Channel rotation;  // quaternion x, y, z, w, applied as described at RotationMatrix
  Channel scale;     // x, y, z and four unused floats
  Channel matrix;    // a whole local matrix; when present it replaces the other three
  std::vector<uint8_t> userData;
  bool operator==(const Node&) const = default;
};

// A material flag: its meshes are closed solids, every triangle wound clockwise as seen from
// outside, so a draw that covers what lies behind may cull the back faces.
inline constexpr uint32_t kMaterialClosed = 1u << 1;

// Texture indices are as stored: −1 for none, and possibly past the scene's texture list, which
// callers check (they may append textures of their own).
struct Material {
  std::string name;
  int32_t diffuseTexture = -1;
  int32_t ambientTexture = -1;
  int32_t specularColourTexture = -1;
  int32_t specularLevelTexture = -1;
  int32_t bumpTexture = -1;
  int32_t emissiveTexture = -1;
  int32_t glossinessTexture = -1;
  int32_t opacityTexture = -1;
  int32_t reflectionTexture = -1;
  int32_t refractionTexture = -1;
  float opacity = 1.0f;
  std::array<float, 3> ambient{};
  std::array<float, 3> diffuse{};
  std::array<float, 3> specular{};
  float shininess = 0.0f;
  std::string effectFile;
  std::string effectName;
  uint32_t blendSrcRgb = 1;
  uint32_t blendSrcA = 1;
  uint32_t blendDstRgb = 0;
  uint32_t blendDstA = 0;
  uint32_t blendOpRgb = 0x8006;  // add
  uint32_t blendOpA = 0x8006;
  std::array<float, 4> blendColour{};
  std::array<float, 4> blendFactor{};
  uint32_t flags = 0;
  std::vector<uint8_t> userData;
  bool operator==(const Material&) const = default;
};

struct Texture {
  std::string name;
  bool operator==(const Texture&) const = default;
};

struct Camera {
  int32_t target = -1;  // node it looks at
  float fov = 0.0f;     // radians
  float farPlane = 0.0f;
  float nearPlane = 0.0f;
  std::vector<float> fovPerFrame;
  bool operator==(const Camera&) const = default;
};

struct Light {
  int32_t target = -1;
  std::array<float, 3> colour{};
  uint32_t type = 0;  // 0 point, 1 directional, 2 spot
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  float quadraticAttenuation = 0.0f;
  float falloffAngle = 0.0f;
  float falloffExponent = 0.0f;
  bool operator==(const Light&) const = default;
};

struct Scene {
  std::array<float, 3> backgroundColour{};
  std::array<float, 3> ambientColour{};
  uint32_t numMeshNodes = 0;
  uint32_t numFrames = 0;
  uint32_t fps = 0;  // 0: the file does not say
  uint32_t flags = 0;
  float units = 1.0f;
  std::vector<Camera> cameras;
  std::vector<Light> lights;
  std::vector<Mesh> meshes;
  std::vector<Node> nodes;
  std::vector<Texture> textures;
  std::vector<Material> materials;
  std::vector<uint8_t> userData;
  bool operator==(const Scene&) const = default;
};

// Reads a POD file held in memory. Every block length and count is checked against the bytes; a
// file that does not hold together (truncated, wrong version, counts that disagree with the
// blocks, vertex or index data that does not fit, references to absent nodes or meshes, parent
// loops) gives nullopt and, when `reason` is set, one line saying why. Unknown blocks are skipped.
std::optional<Scene> ReadScene(std::span<const uint8_t> bytes, std::string* reason = nullptr);

// Reads up to `count` components of one vertex's attribute as floats (Fixed16_16 scaled, integer
// types as their values; colour and packed types give their bytes). Returns how many were read: 0
// for an absent attribute or a vertex past the end.
size_t ReadVertex(const Mesh& mesh, const VertexElement& element, uint32_t vertex, float* out,
                  size_t count);

// The box of a mesh's vertex positions (all corners at the origin without vertices).
Box8 MeshBox(const Mesh& mesh);

// Rotation matrix of a stored quaternion (x, y, z, w). The stored value is the conjugate of the
// rotation it applies to row vectors: q = (−n sin(a/2), cos(a/2)) turns points by angle a about
// the unit axis n, counter-clockwise when looking down n toward the origin.
Matrix16 RotationMatrix(float x, float y, float z, float w);

// A node's local matrix at `frame` (scale, then rotation, then translation; or the matrix
// channel). Frames are clamped to 0 .. numFrames − 1; between two frames positions and scales are
// interpolated linearly and rotations spherically, and matrices take the earlier frame. A node
// index out of range gives the identity.
Matrix16 LocalMatrix(const Scene& scene, size_t node, float frame);

// The node's local matrix times its parent's world matrix, up the parent chain.
Matrix16 WorldMatrix(const Scene& scene, size_t node, float frame);

// World matrices of every node at `frame`, each parent evaluated once.
std::vector<Matrix16> WorldMatrices(const Scene& scene, float frame);

// The skinning matrix of `boneNode` for vertices of `meshNode`: it takes a point of the mesh as
// stored to where the bone carries it at `frame`, i.e. mesh world at frame 0 × inverse of the bone
// world at frame 0 × bone world at `frame`.
Matrix16 BoneMatrix(const Scene& scene, size_t meshNode, size_t boneNode, float frame);

}  // namespace platform::pod
