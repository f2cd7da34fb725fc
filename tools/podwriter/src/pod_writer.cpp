/*
 * Packs vertices into interleaved buffers, splits skinned triangles into bone batches, derives
 * tangent frames and encodes a finished scene as tagged blocks. The parts meet in the platform's
 * Scene type: BuildMesh returns a mesh, SetTransform or SetAnimation fills a node, and the caller
 * puts both in the scene that WriteScene encodes. ComputeTangents must run before BuildMesh, which
 * copies tangents and binormals as it finds them. Calls share no state, and failures are explained
 * through an optional reason string.
 */
#include "tools/pod_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "platform/pod_format.h"

namespace tools::pod {

namespace pod = platform::pod;
namespace tag = platform::pod::tag;
using platform::Point3;

namespace {

// Put and BlockWriter copy numbers from memory without swapping bytes, so the host's byte order
// becomes the file's.
static_assert(std::endian::native == std::endian::little,
              "POD data is written in place as little-endian");

// Attribute offsets inside a vertex of the three layouts.
constexpr uint32_t kPositionOffset = 0;
// Each offset is the end of the field before it: three floats take 12 bytes, so the steps are 0,
// 12, 24, 36 and 48.
constexpr uint32_t kNormalOffset = 12;
constexpr uint32_t kTangentOffset = 24;
constexpr uint32_t kBinormalOffset = 36;
constexpr uint32_t kUvOffset = 48;
// The second texture coordinate and the bone weights share offset 56, because a layout holds one
// or the other, never both.
constexpr uint32_t kUv2Offset = 56;
constexpr uint32_t kWeightsOffset = 56;
// The weights end at 56 + 8 = 64, and four index bytes bring the vertex to the skinned stride of
// 68.
constexpr uint32_t kBoneIndicesOffset = 64;
// Mesh indices are 16 bits wide and reach 0 to 65535.
constexpr uint32_t kMaxVertices = 65536;

// Returns false so that bool functions can fail in one statement; functions returning an optional
// call it and then return nullopt. A null reason drops the text.
bool Fail(std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
  return false;
}

// Describes an attribute by its place in the shared vertex buffer; it fills in no values of its
// own.
pod::VertexElement Element(pod::DataType type, uint32_t components, uint32_t stride,
                           uint32_t offset) {
  pod::VertexElement e;
  e.type = type;
  e.components = components;
  e.stride = stride;
  e.offset = offset;
  return e;
}

// Does not grow the buffer: at + size must already lie within out.
void Put(std::vector<uint8_t>& out, size_t at, const void* data, size_t size) {
  std::memcpy(out.data() + at, data, size);
}

// Lays out one vertex at `at`; `local` are the skinned vertex's bone positions in its batch.
void PutVertex(std::vector<uint8_t>& out, size_t at, VertexLayout layout, const Vertex& v,
               const std::array<uint8_t, 2>& local) {
  // The 12-byte copies rely on Point3 being three floats in a row, x first.
  Put(out, at + kPositionOffset, &v.position, 12);
  Put(out, at + kNormalOffset, &v.normal, 12);
  Put(out, at + kTangentOffset, &v.tangent, 12);
  Put(out, at + kBinormalOffset, &v.binormal, 12);
  Put(out, at + kUvOffset, v.uv.data(), 8);
  if (layout == VertexLayout::Lightmapped) Put(out, at + kUv2Offset, v.uv2.data(), 8);
  if (layout == VertexLayout::Skinned) {
    Put(out, at + kWeightsOffset, v.weights.data(), 8);
    // The last two bytes are written as zero, so the field is always four bytes long.
    const uint8_t bytes[4] = {local[0], local[1], 0, 0};
    Put(out, at + kBoneIndicesOffset, bytes, 4);
  }
}

// Sets up only the attribute descriptions; vertices, indices and face count are left to the
// caller. The offsets must agree with those PutVertex writes to, which is why both use the same
// constants.
pod::Mesh EmptyMesh(VertexLayout layout) {
  const uint32_t stride = StrideOf(layout);
  pod::Mesh mesh;
  mesh.positions = Element(pod::DataType::Float, 3, stride, kPositionOffset);
  mesh.normals = Element(pod::DataType::Float, 3, stride, kNormalOffset);
  mesh.tangents = Element(pod::DataType::Float, 3, stride, kTangentOffset);
  mesh.binormals = Element(pod::DataType::Float, 3, stride, kBinormalOffset);
  mesh.uvs.push_back(Element(pod::DataType::Float, 2, stride, kUvOffset));
  if (layout == VertexLayout::Lightmapped)
    mesh.uvs.push_back(Element(pod::DataType::Float, 2, stride, kUv2Offset));
  if (layout == VertexLayout::Skinned) {
    mesh.boneWeights = Element(pod::DataType::Float, 2, stride, kWeightsOffset);
    // Declares two components although four bytes are stored; the stride carries a reader past the
    // other two.
    mesh.boneIndices = Element(pod::DataType::UnsignedByte, 2, stride, kBoneIndicesOffset);
  }
  return mesh;
}

// Bones a skinned vertex really uses.
std::vector<int32_t> BonesOf(const Vertex& v) {
  std::vector<int32_t> bones;
  for (int i = 0; i < 2; ++i) {
    // A slot with zero weight is ignored and a bone named twice counts once: bones {5, 7} with
    // weights {1, 0} give {5}, and bones {5, 5} with weights {0.5, 0.5} give {5} as well.
    if (v.weights[i] != 0.0f && std::find(bones.begin(), bones.end(), v.bones[i]) == bones.end()) {
      bones.push_back(v.bones[i]);
    }
  }
  return bones;
}

// Each batch takes, in order, every remaining triangle whose bones still fit; what does not fit
// waits for a later batch.
struct Batch {
  // Node indices. The order matters, because a bone's position here is the number written into the
  // batch's vertices.
  std::vector<int32_t> bones;
  // Triangle numbers in the input, in rising order.
  std::vector<size_t> triangles;
};

// First gathers the distinct bones of each triangle, then fills batches greedily. Indices must
// already be in range and every vertex used must have a weighted bone, which BuildMesh and
// BuildSkinned check beforehand.
bool MakeBatches(std::span<const Vertex> vertices, std::span<const uint32_t> indices,
                 uint32_t maxBones, std::vector<Batch>& batches, std::string* reason) {
  const size_t triangles = indices.size() / 3;
  std::vector<std::vector<int32_t>> triangleBones(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    auto& bones = triangleBones[t];
    for (int k = 0; k < 3; ++k) {
      for (int32_t b : BonesOf(vertices[indices[t * 3 + k]])) {
        if (std::find(bones.begin(), bones.end(), b) == bones.end()) bones.push_back(b);
      }
    }
    // This test also makes the loop below end: each triangle fits an empty batch, so every round
    // takes at least the first one waiting.
    if (bones.size() > maxBones) {
      return Fail(reason, "triangle " + std::to_string(t) + " needs " +
                              std::to_string(bones.size()) + " bones, a batch holds " +
                              std::to_string(maxBones));
    }
  }
  std::vector<size_t> waiting(triangles);
  for (size_t t = 0; t < triangles; ++t) waiting[t] = t;
  while (!waiting.empty()) {
    Batch batch;
    std::vector<size_t> later;
    // With room for 4 bones and triangles using {1, 2, 3}, {4, 5} and {2, 4}, the first batch
    // takes the first triangle, puts off the second (5 bones together) and takes the third (bones
    // 1, 2, 3, 4). The second triangle then opens the next batch.
    for (size_t t : waiting) {
      // Tried on a copy, so a triangle that does not fit leaves the batch's bones unchanged.
      std::vector<int32_t> joined = batch.bones;
      for (int32_t b : triangleBones[t]) {
        if (std::find(joined.begin(), joined.end(), b) == joined.end()) joined.push_back(b);
      }
      if (joined.size() <= maxBones) {
        batch.bones = std::move(joined);
        batch.triangles.push_back(t);
      } else {
        later.push_back(t);
      }
    }
    batches.push_back(std::move(batch));
    waiting = std::move(later);
  }
  return true;
}

// Writes vertices in the order the batched triangles first use them, so the result has its own
// numbering and a vertex that no triangle uses is left out. Triangles may change order too.
bool BuildSkinned(pod::Mesh& mesh, std::span<const Vertex> vertices,
                  std::span<const uint32_t> indices, uint32_t maxBones, std::string* reason) {
  // Covers all input vertices, even those no triangle uses, so a stray one without weight fails
  // the mesh.
  for (size_t v = 0; v < vertices.size(); ++v) {
    const Vertex& vertex = vertices[v];
    if (vertex.weights[0] == 0.0f && vertex.weights[1] == 0.0f) {
      return Fail(reason, "skinned vertex " + std::to_string(v) + " has no bone weight");
    }
    for (int i = 0; i < 2; ++i) {
      if (vertex.weights[i] != 0.0f && vertex.bones[i] < 0) {
        return Fail(reason,
                    "skinned vertex " + std::to_string(v) + " weighs a bone without a node");
      }
    }
  }
  std::vector<Batch> batches;
  if (!MakeBatches(vertices, indices, maxBones, batches, reason)) return false;

  const uint32_t stride = StrideOf(VertexLayout::Skinned);
  pod::BoneBatches& out = mesh.boneBatches;
  out.maxBones = maxBones;
  std::vector<uint16_t> newIndices;
  std::vector<uint8_t>& data = mesh.interleaved;
  for (const Batch& batch : batches) {
    // Taken before the batch adds its triangles, so batches of 10 and 5 triangles start at 0 and
    // 10.
    out.firstTriangle.push_back(static_cast<uint32_t>(newIndices.size() / 3));
    out.boneCounts.push_back(static_cast<uint32_t>(batch.bones.size()));
    // Each batch fills exactly maxBones entries, so batch b starts at b * maxBones. With 9 places
    // and 2 bones, seven zeros follow, and boneCounts tells which entries are real.
    for (uint32_t j = 0; j < maxBones; ++j)
      out.bones.push_back(j < batch.bones.size() ? batch.bones[j] : 0);
    std::map<uint32_t, uint16_t> copies;  // vertex → its copy in this batch
    for (size_t t : batch.triangles) {
      for (int k = 0; k < 3; ++k) {
        const uint32_t source = indices[t * 3 + k];
        // The 0 is a placeholder, replaced below when the vertex is new to this batch. The map
        // starts empty for each batch because the same bone can have another position in the next
        // one.
        auto [it, added] = copies.try_emplace(source, 0);
        if (added) {
          const size_t count = data.size() / stride;
          // Checked before the cast to 16 bits, so an index cannot wrap: the last vertex accepted
          // gets number 65535.
          if (count >= kMaxVertices) return Fail(reason, "more than 65536 vertices after batching");
          it->second = static_cast<uint16_t>(count);
          const Vertex& v = vertices[source];
          std::array<uint8_t, 2> local{0, 0};
          // Turns node indices into positions in the batch: with batch bones {12, 4, 7}, a vertex
          // on bones {7, 12} gets {2, 0}. The search finds every weighted bone, since the batch
          // took in all bones of this triangle. An unweighted slot stays 0.
          for (int i = 0; i < 2; ++i) {
            if (v.weights[i] == 0.0f) continue;
            const auto pos = std::find(batch.bones.begin(), batch.bones.end(), v.bones[i]);
            local[i] = static_cast<uint8_t>(pos - batch.bones.begin());
          }
          // Grown first, because PutVertex writes only into existing bytes.
          data.resize(data.size() + stride);
          PutVertex(data, count * stride, VertexLayout::Skinned, v, local);
        }
        newIndices.push_back(it->second);
      }
    }
  }
  mesh.numVertices = static_cast<uint32_t>(data.size() / stride);
  mesh.indices = std::move(newIndices);
  return true;
}

// Serialisation: every block closed by its end marker.
class BlockWriter {
 public:
  // A container has length 0 in its marker; its extent is given by the matching Close, so each
  // Open needs a Close with the same tag.
  void Open(uint32_t t) { Marker(t, 0); }
  void Close(uint32_t t) { Marker(t | pod::kEndBit, 0); }

  // A leaf block is a marker with the payload's length, the payload and an end marker. A 4-byte
  // value thus takes 8 + 4 + 8 = 20 bytes.
  void Bytes(uint32_t t, const void* data, size_t size) {
    Marker(t, static_cast<uint32_t>(size));
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
    Close(t);
  }
  void U32(uint32_t t, uint32_t v) { Bytes(t, &v, 4); }
  void I32(uint32_t t, int32_t v) { Bytes(t, &v, 4); }
  void F32(uint32_t t, float v) { Bytes(t, &v, 4); }
  // The closing zero byte is part of the payload, so "abc" has length 4.
  void Text(uint32_t t, const std::string& s) { Bytes(t, s.c_str(), s.size() + 1); }
  template <typename T>
  void Array(uint32_t t, const std::vector<T>& values) {
    // Elements go out as they lie in memory, and the length counts bytes, not elements: three
    // 16-bit indices give 6.
    Bytes(t, values.data(), values.size() * sizeof(T));
  }
  template <typename T, size_t N>
  void Array(uint32_t t, const std::array<T, N>& values) {
    Bytes(t, values.data(), N * sizeof(T));
  }

  // Moves the buffer out, so this is the last call on a writer.
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  // Two 32-bit words, tag then length, with no padding between blocks.
  void Marker(uint32_t t, uint32_t length) {
    const uint32_t words[2] = {t, length};
    const auto* p = reinterpret_cast<const uint8_t*>(words);
    out_.insert(out_.end(), p, p + 8);
  }
  std::vector<uint8_t> out_;
};

// The same tag carries two things: in an interleaved mesh DataBytes holds the attribute's offset
// in the shared buffer, otherwise the attribute's own values.
void WriteElement(BlockWriter& w, uint32_t t, const pod::VertexElement& e, bool interleaved) {
  w.Open(t);
  w.U32(tag::DataType, static_cast<uint32_t>(e.type));
  w.U32(tag::DataComponents, e.components);
  w.U32(tag::DataStride, e.stride);
  if (interleaved) {
    w.U32(tag::DataBytes, e.offset);
  } else {
    w.Array(tag::DataBytes, e.data);
  }
  w.Close(t);
}

void WriteMesh(BlockWriter& w, const pod::Mesh& mesh) {
  w.Open(tag::Mesh);
  w.U32(tag::MeshNumVertices, mesh.numVertices);
  w.U32(tag::MeshNumFaces, mesh.numFaces);
  w.U32(tag::MeshNumUvw, static_cast<uint32_t>(mesh.uvs.size()));
  w.U32(tag::MeshNumStrips, static_cast<uint32_t>(mesh.stripLengths.size()));
  if (!mesh.stripLengths.empty()) w.Array(tag::MeshStripLengths, mesh.stripLengths);
  if (mesh.IsInterleaved()) w.Array(tag::MeshInterleaved, mesh.interleaved);
  const pod::BoneBatches& batches = mesh.boneBatches;
  // A mesh without batches gets none of these five blocks. The bone table is read in rows of
  // maxBones, so the width must be the one it was padded to.
  if (batches.Count() > 0) {
    w.U32(tag::MeshBoneBatchBoneMax, batches.maxBones);
    w.U32(tag::MeshBoneBatchCount, static_cast<uint32_t>(batches.Count()));
    w.Array(tag::MeshBoneBatches, batches.bones);
    w.Array(tag::MeshBoneBatchBoneCounts, batches.boneCounts);
    w.Array(tag::MeshBoneBatchOffsets, batches.firstTriangle);
  }
  if (mesh.unpackMatrix) w.Array(tag::MeshUnpackMatrix, *mesh.unpackMatrix);
  if (!mesh.indices.empty()) {
    w.Open(tag::MeshFaces);
    // Describes the indices as single 16-bit numbers two bytes apart, matching the element type of
    // mesh.indices.
    w.U32(tag::DataType, static_cast<uint32_t>(pod::DataType::UnsignedShort));
    w.U32(tag::DataComponents, 1);
    w.U32(tag::DataStride, 2);
    w.Array(tag::DataBytes, mesh.indices);
    w.Close(tag::MeshFaces);
  }
  const bool interleaved = mesh.IsInterleaved();
  const std::pair<uint32_t, const pod::VertexElement*> elements[] = {
      {tag::MeshVertices, &mesh.positions},     {tag::MeshNormals, &mesh.normals},
      {tag::MeshTangents, &mesh.tangents},      {tag::MeshBinormals, &mesh.binormals},
      {tag::MeshColours, &mesh.colours},        {tag::MeshBoneIndices, &mesh.boneIndices},
      {tag::MeshBoneWeights, &mesh.boneWeights}};
  for (const auto& [t, e] : elements) {
    // Absent attributes are skipped; no announced count covers them, unlike the texture coordinate
    // sets below.
    if (e->Present()) WriteElement(w, t, *e, interleaved);
  }
  // Every set is written, absent ones too, so the announced count holds.
  for (const pod::VertexElement& uv : mesh.uvs) WriteElement(w, tag::MeshUvw, uv, interleaved);
  w.Close(tag::Mesh);
}

// Values and frame offsets are tested separately, so a channel without offsets writes its values
// alone and an empty channel writes nothing.
void WriteChannel(BlockWriter& w, uint32_t valuesTag, uint32_t offsetsTag, const pod::Channel& c) {
  if (!c.values.empty()) w.Array(valuesTag, c.values);
  if (!c.frameOffsets.empty()) w.Array(offsetsTag, c.frameOffsets);
}

void WriteNode(BlockWriter& w, const pod::Node& node) {
  w.Open(tag::Node);
  w.I32(tag::NodeIndex, node.index);
  w.Text(tag::NodeName, node.name);
  w.I32(tag::NodeMaterial, node.material);
  w.I32(tag::NodeParent, node.parent);
  w.U32(tag::NodeAnimFlags, node.animFlags);
  // Each channel passes its own pair of tags, values first and offsets second; swapping them would
  // label the data wrongly.
  WriteChannel(w, tag::NodeAnimPosition, tag::NodeAnimPositionIndex, node.position);
  WriteChannel(w, tag::NodeAnimRotation, tag::NodeAnimRotationIndex, node.rotation);
  WriteChannel(w, tag::NodeAnimScale, tag::NodeAnimScaleIndex, node.scale);
  WriteChannel(w, tag::NodeAnimMatrix, tag::NodeAnimMatrixIndex, node.matrix);
  if (!node.userData.empty()) w.Array(tag::NodeUserData, node.userData);
  w.Close(tag::Node);
}

// Texture references go out as signed numbers, so a negative one keeps its value.
void WriteMaterial(BlockWriter& w, const pod::Material& m) {
  w.Open(tag::Material);
  w.U32(tag::MatFlags, m.flags);
  w.Text(tag::MatName, m.name);
  w.I32(tag::MatTexDiffuse, m.diffuseTexture);
  w.I32(tag::MatTexAmbient, m.ambientTexture);
  w.I32(tag::MatTexSpecularColour, m.specularColourTexture);
  w.I32(tag::MatTexSpecularLevel, m.specularLevelTexture);
  w.I32(tag::MatTexBump, m.bumpTexture);
  w.I32(tag::MatTexEmissive, m.emissiveTexture);
  w.I32(tag::MatTexGlossiness, m.glossinessTexture);
  w.I32(tag::MatTexOpacity, m.opacityTexture);
  w.I32(tag::MatTexReflection, m.reflectionTexture);
  w.I32(tag::MatTexRefraction, m.refractionTexture);
  w.F32(tag::MatOpacity, m.opacity);
  w.Array(tag::MatAmbient, m.ambient);
  w.Array(tag::MatDiffuse, m.diffuse);
  w.Array(tag::MatSpecular, m.specular);
  w.F32(tag::MatShininess, m.shininess);
  // An empty name is left out altogether; Text would otherwise write a block holding a single zero
  // byte.
  if (!m.effectFile.empty()) w.Text(tag::MatEffectFile, m.effectFile);
  if (!m.effectName.empty()) w.Text(tag::MatEffectName, m.effectName);
  w.U32(tag::MatBlendSrcRgb, m.blendSrcRgb);
  w.U32(tag::MatBlendSrcA, m.blendSrcA);
  w.U32(tag::MatBlendDstRgb, m.blendDstRgb);
  w.U32(tag::MatBlendDstA, m.blendDstA);
  w.U32(tag::MatBlendOpRgb, m.blendOpRgb);
  w.U32(tag::MatBlendOpA, m.blendOpA);
  w.Array(tag::MatBlendColour, m.blendColour);
  w.Array(tag::MatBlendFactor, m.blendFactor);
  if (!m.userData.empty()) w.Array(tag::MatUserData, m.userData);
  w.Close(tag::Material);
}

void WriteCamera(BlockWriter& w, const pod::Camera& c) {
  w.Open(tag::Camera);
  w.I32(tag::CameraTarget, c.target);
  w.F32(tag::CameraFov, c.fov);
  w.F32(tag::CameraFar, c.farPlane);
  w.F32(tag::CameraNear, c.nearPlane);
  // The fixed fov above is written either way; the per-frame list comes in addition.
  if (!c.fovPerFrame.empty()) w.Array(tag::CameraAnimFov, c.fovPerFrame);
  w.Close(tag::Camera);
}

void WriteLight(BlockWriter& w, const pod::Light& l) {
  w.Open(tag::Light);
  w.I32(tag::LightTarget, l.target);
  w.Array(tag::LightColour, l.colour);
  w.U32(tag::LightType, l.type);
  w.F32(tag::LightConstantAttenuation, l.constantAttenuation);
  w.F32(tag::LightLinearAttenuation, l.linearAttenuation);
  w.F32(tag::LightQuadraticAttenuation, l.quadraticAttenuation);
  w.F32(tag::LightFalloffAngle, l.falloffAngle);
  w.F32(tag::LightFalloffExponent, l.falloffExponent);
  w.Close(tag::Light);
}

Point3 Sub(const Point3& a, const Point3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 Add(const Point3& a, const Point3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3 Scale(const Point3& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
float Dot(const Point3& a, const Point3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order of the arguments sets the sign: x cross y gives +z, y cross x gives -z.
Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Returns the fallback for a length of 1e-12 or less, which avoids dividing by zero. A NaN length
// fails the comparison and takes the fallback too.
Point3 Normalized(const Point3& a, const Point3& fallback) {
  const float length = std::sqrt(Dot(a, a));
  return length > 1e-12f ? Scale(a, 1.0f / length) : fallback;
}

}  // namespace

uint32_t StrideOf(VertexLayout layout) {
  switch (layout) {
    case VertexLayout::Lightmapped:
      return kLightmappedStride;
    case VertexLayout::Skinned:
      return kSkinnedStride;
    // Plain leaves the switch for the final return, which also gives a result for a value outside
    // the enum.
    case VertexLayout::Plain:
      break;
  }
  return kPlainStride;
}

// Checks the index list once for all layouts and then takes one of two paths. Skinned meshes are
// renumbered by BuildSkinned; the others keep the vertices in their given order, including unused
// ones. An empty index list passes and gives a mesh with no faces.
std::optional<pod::Mesh> BuildMesh(VertexLayout layout, std::span<const Vertex> vertices,
                                   std::span<const uint32_t> indices, std::string* reason,
                                   uint32_t maxBones) {
  if (indices.size() % 3 != 0) {
    Fail(reason, std::to_string(indices.size()) + " indices do not make whole triangles");
    return std::nullopt;
  }
  // Later steps look vertices up by index without testing, so every index is checked here first.
  for (uint32_t index : indices) {
    if (index >= vertices.size()) {
      Fail(reason, "index " + std::to_string(index) + " out of range (" +
                       std::to_string(vertices.size()) + " vertices)");
      return std::nullopt;
    }
  }
  pod::Mesh mesh = EmptyMesh(layout);
  mesh.numFaces = static_cast<uint32_t>(indices.size() / 3);
  if (layout == VertexLayout::Skinned) {
    if (!BuildSkinned(mesh, vertices, indices, maxBones, reason)) return std::nullopt;
    return mesh;
  }
  // Tested after the skinned path because that one counts vertices after batching. Exactly 65536
  // still fit, the last being number 65535.
  if (vertices.size() > kMaxVertices) {
    Fail(reason, std::to_string(vertices.size()) + " vertices, at most 65536 fit 16-bit indices");
    return std::nullopt;
  }
  const uint32_t stride = StrideOf(layout);
  mesh.numVertices = static_cast<uint32_t>(vertices.size());
  mesh.interleaved.resize(vertices.size() * stride);
  for (size_t v = 0; v < vertices.size(); ++v)
    PutVertex(mesh.interleaved, v * stride, layout, vertices[v], {0, 0});
  // Narrowing to 16 bits loses nothing: each index is below the vertex count, which is at most
  // 65536.
  mesh.indices.assign(indices.begin(), indices.end());
  return mesh;
}

// Works in two passes: each triangle adds its texture directions to its three vertices, then each
// vertex turns its sums into a frame at right angles to its normal. Summing first lets triangles
// that share a vertex blend.
void ComputeTangents(std::span<Vertex> vertices, std::span<const uint32_t> indices) {
  std::vector<Point3> tangents(vertices.size()), binormals(vertices.size());
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    // Triangles with a bad index are passed over, as is an incomplete one at the end; BuildMesh
    // refuses both.
    if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) continue;
    const Vertex &a = vertices[i0], &b = vertices[i1], &c = vertices[i2];
    const Point3 e1 = Sub(b.position, a.position), e2 = Sub(c.position, a.position);
    const float du1 = b.uv[0] - a.uv[0], dv1 = b.uv[1] - a.uv[1];
    const float du2 = c.uv[0] - a.uv[0], dv2 = c.uv[1] - a.uv[1];
    // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B for T and B. Edges (2, 0, 0) and
    // (0, 2, 0) with uv steps (1, 0) and (0, 1) give det 1, tangent (2, 0, 0) and binormal (0, 2,
    // 0).
    const float det = du1 * dv2 - du2 * dv1;
    if (std::fabs(det) < 1e-12f) continue;  // no texture mapping to follow
    const float r = 1.0f / det;
    const Point3 tangent = Scale(Sub(Scale(e1, dv2), Scale(e2, dv1)), r);
    const Point3 binormal = Scale(Sub(Scale(e2, du1), Scale(e1, du2)), r);
    for (uint32_t i : {i0, i1, i2}) {
      tangents[i] = Add(tangents[i], tangent);
      binormals[i] = Add(binormals[i], binormal);
    }
  }
  for (size_t v = 0; v < vertices.size(); ++v) {
    // The unit normal serves the calculation only; the stored one is not changed. A vertex without
    // a usable tangent sum gets a direction across its normal instead: the y axis cross the
    // normal, or the x axis when the normal is vertical.
    const Point3 n = Normalized(vertices[v].normal, {0.0f, 0.0f, 1.0f});
    // Keep the frame at right angles to the normal.
    const Point3 t = Normalized(Sub(tangents[v], Scale(n, Dot(n, tangents[v]))),
                                Normalized(Cross({0.0f, 1.0f, 0.0f}, n), {1.0f, 0.0f, 0.0f}));
    Point3 b = Cross(n, t);
    // The cross product alone gives one handedness. Where the texture is mirrored, the summed
    // binormal points the other way, and the flip makes the result follow increasing v.
    if (Dot(b, binormals[v]) < 0.0f) b = Scale(b, -1.0f);
    vertices[v].tangent = t;
    vertices[v].binormal = b;
  }
}

// Uses half the angle, as unit quaternions do: a quarter turn about (0, 0, 2) gives about {0, 0,
// -0.707, 0.707}. The axis is brought to unit length first, and a zero axis falls back to y.
std::array<float, 4> AxisAngle(const Point3& axis, float radians) {
  const Point3 n = Normalized(axis, {0.0f, 1.0f, 0.0f});
  const float s = std::sin(radians * 0.5f);
  // Stored as the conjugate of the turn it applies to row vectors.
  return {-n.x * s, -n.y * s, -n.z * s, std::cos(radians * 0.5f)};
}

// Clears the four animation flags, so that the single set of values is not taken for frames, and
// keeps the node's other flags. Frame offsets and matrix are emptied to remove what an earlier
// animation left.
void SetTransform(pod::Node& node, const Transform& t) {
  node.animFlags &= ~(pod::kHasPositionAnimation | pod::kHasRotationAnimation |
                      pod::kHasScaleAnimation | pod::kHasMatrixAnimation);
  node.position = {{t.position.x, t.position.y, t.position.z}, {}};
  node.rotation = {{t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3]}, {}};
  // The scale channel takes seven values per entry, with the last four left at zero.
  node.scale = {{t.scale.x, t.scale.y, t.scale.z, 0.0f, 0.0f, 0.0f, 0.0f}, {}};
  node.matrix = {};
}

void SetAnimation(pod::Node& node, std::span<const Transform> frames) {
  // Emptied first because the loop appends; old values would otherwise come before frame 0.
  node.position = {};
  node.rotation = {};
  node.scale = {};
  node.matrix = {};
  // Each frame adds 3 position, 4 rotation and 7 scale values, so 10 frames give 30, 40 and 70. No
  // frame offsets are set, and the values simply lie in frame order.
  for (const Transform& t : frames) {
    node.position.values.insert(node.position.values.end(),
                                {t.position.x, t.position.y, t.position.z});
    node.rotation.values.insert(node.rotation.values.end(), t.rotation.begin(), t.rotation.end());
    node.scale.values.insert(node.scale.values.end(),
                             {t.scale.x, t.scale.y, t.scale.z, 0.0f, 0.0f, 0.0f, 0.0f});
  }
  // The matrix flag is cleared to match the emptied matrix channel; unrelated flags survive.
  node.animFlags = (node.animFlags & ~pod::kHasMatrixAnimation) | pod::kHasPositionAnimation |
                   pod::kHasRotationAnimation | pod::kHasScaleAnimation;
}

// Writes the version block, then one scene block that holds everything else, and returns the bytes
// only after they have been parsed again.
std::optional<std::vector<uint8_t>> WriteScene(const pod::Scene& scene, std::string* reason) {
  BlockWriter w;
  std::string version(pod::kVersionText);
  w.Text(tag::Version, version);
  w.Open(tag::Scene);
  w.Array(tag::ColourBackground, scene.backgroundColour);
  w.Array(tag::ColourAmbient, scene.ambientColour);
  // These counts come from the lists themselves and so match the blocks written below. The
  // mesh-node and frame counts are taken from the scene as given, so the caller must keep them
  // right.
  w.U32(tag::NumCameras, static_cast<uint32_t>(scene.cameras.size()));
  w.U32(tag::NumLights, static_cast<uint32_t>(scene.lights.size()));
  w.U32(tag::NumMeshes, static_cast<uint32_t>(scene.meshes.size()));
  w.U32(tag::NumNodes, static_cast<uint32_t>(scene.nodes.size()));
  w.U32(tag::NumMeshNodes, scene.numMeshNodes);
  w.U32(tag::NumTextures, static_cast<uint32_t>(scene.textures.size()));
  w.U32(tag::NumMaterials, static_cast<uint32_t>(scene.materials.size()));
  w.U32(tag::NumFrames, scene.numFrames);
  // A rate of 0 writes no block at all.
  if (scene.fps != 0) w.U32(tag::Fps, scene.fps);
  w.U32(tag::SceneFlags, scene.flags);
  w.F32(tag::Units, scene.units);
  if (!scene.userData.empty()) w.Array(tag::SceneUserData, scene.userData);
  // Blocks of each kind follow their list's order, so the n-th block of a kind is element n.
  for (const pod::Camera& c : scene.cameras) WriteCamera(w, c);
  for (const pod::Light& l : scene.lights) WriteLight(w, l);
  for (const pod::Material& m : scene.materials) WriteMaterial(w, m);
  for (const pod::Mesh& m : scene.meshes) WriteMesh(w, m);
  for (const pod::Node& n : scene.nodes) WriteNode(w, n);
  for (const pod::Texture& t : scene.textures) {
    w.Open(tag::Texture);
    w.Text(tag::TexName, t.name);
    w.Close(tag::Texture);
  }
  w.Close(tag::Scene);
  std::vector<uint8_t> bytes = w.Take();

  std::string why;
  // Only success matters here; the parsed scene is thrown away.
  if (!pod::ReadScene(bytes, &why)) {
    Fail(reason, "the scene would not read back: " + why);
    return std::nullopt;
  }
  // Removes text left by an earlier failure, so an empty reason goes with success. BuildMesh, by
  // contrast, leaves the string alone when it succeeds.
  if (reason != nullptr) reason->clear();
  return bytes;
}

}  // namespace tools::pod
