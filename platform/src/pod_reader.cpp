// POD reading: the block stream, the scene's parts, then the checks that need the whole scene.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "platform/pod.h"
#include "platform/pod_format.h"

namespace platform::pod {
namespace {

// Parses a POD file held in memory into a Scene, or reports the first reason it cannot. A cursor
// walks tag-and-length markers, and one generic loop hands the blocks of a container to a handler
// that stores them or leaves them to be skipped. Blocks may come in any order, so mesh data is
// first kept raw and turned into vertex elements, indices and bone batches once the mesh has
// ended; references between parts are checked after the whole scene. Later code, such as the
// vertex reading at the end, indexes without repeating those checks.
static_assert(std::endian::native == std::endian::little,
              "POD data is read in place as little-endian");

// The tag carries kEndBit when the marker closes a block. The length counts the data bytes that
// follow the marker, without the marker's own 8.
struct Marker {
  uint32_t tag = 0;
  uint32_t length = 0;
};

// The byte stream of markers and block data. The first failure is kept as the reason.
class Reader {
 public:
  // Keeps a view, not a copy, so the bytes must outlive the reader.
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool AtEnd() const { return pos_ == bytes_.size(); }

  // Next marker; false when fewer than 8 bytes remain or its data would run past the end.
  bool Next(Marker& m) {
    // The subtraction cannot wrap, because pos_ never passes the end of the bytes.
    if (bytes_.size() - pos_ < 8) {
      // Running out exactly at the end returns false without a reason. Callers know whether that
      // is an error in their place and add their own text, so they test Failed() first.
      if (!AtEnd()) Fail("file ends inside a block marker");
      return false;
    }
    // Copied rather than cast, since a marker can start at any byte and need not be aligned.
    std::memcpy(&m.tag, bytes_.data() + pos_, 4);
    std::memcpy(&m.length, bytes_.data() + pos_ + 4, 4);
    pos_ += 8;
    // Comparing with what is left, instead of adding to pos_, avoids overflow for a huge length.
    // In a 20-byte file whose first marker claims 13 bytes, 12 are left and the block is refused.
    // Passing this test is what lets Take go without a check.
    if (m.length > bytes_.size() - pos_) {
      return Fail("block " + std::to_string(m.tag & ~kEndBit) + " claims " +
                  std::to_string(m.length) + " bytes, " + std::to_string(bytes_.size() - pos_) +
                  " left in the file");
    }
    return true;
  }

  // The data of a block whose marker Next has accepted.
  std::span<const uint8_t> Take(uint32_t length) {
    // The length must not exceed what Next has accepted for the current block; subspan does not
    // check it. Each block's data may be taken once, otherwise the cursor leaves the marker
    // boundaries.
    auto data = bytes_.subspan(pos_, length);
    pos_ += length;
    return data;
  }

  // Returns false so that a caller can write return r.Fail(...). The reason must not be empty,
  // because Failed() recognises a failure by its text alone.
  bool Fail(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason);
    return false;
  }
  bool Failed() const { return !reason_.empty(); }
  const std::string& Reason() const { return reason_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  std::string reason_;
};

std::string Where(const char* part, size_t index) {
  return std::string(part) + " " + std::to_string(index);
}

// Reads the blocks of one container up to its end marker. `handle` returns true when it used the
// block (and took its data); other blocks, end markers of leaves included, are skipped.
template <typename Handle>
bool ReadBlocks(Reader& r, uint32_t container, const std::string& where, Handle&& handle) {
  for (;;) {
    Marker m;
    // If Next has already given a reason, passing it again changes nothing; only a clean end of
    // data gets the message about the open container.
    if (!r.Next(m)) return r.Fail(r.Failed() ? r.Reason() : "file ends inside " + where);
    // Only the container's own end marker leaves the loop. It is tested before the handler runs,
    // so handlers never see end markers.
    if (m.tag == (container | kEndBit)) return true;
    bool used = false;
    if ((m.tag & kEndBit) == 0) {
      // A false result means either "not mine" or "failed", and only Failed() tells them apart. A
      // handler that returns false without failing must not have taken any data, or the Take below
      // would skip those bytes a second time.
      used = handle(m);
      if (r.Failed()) return false;
    }
    if (!used) r.Take(m.length);
  }
}

// Leaf values. Each checks the block's length against what the value needs.
bool LengthIs(Reader& r, const Marker& m, size_t expected, const std::string& where) {
  // On a mismatch nothing is taken from the stream. That does no harm, because the failure ends
  // every enclosing ReadBlocks.
  if (m.length == expected) return true;
  return r.Fail(where + ": block " + std::to_string(m.tag) + " holds " + std::to_string(m.length) +
                " bytes, " + std::to_string(expected) + " expected");
}

bool ReadU32(Reader& r, const Marker& m, const std::string& where, uint32_t& out) {
  if (!LengthIs(r, m, 4, where)) return false;
  std::memcpy(&out, r.Take(4).data(), 4);
  return true;
}

bool ReadI32(Reader& r, const Marker& m, const std::string& where, int32_t& out) {
  if (!LengthIs(r, m, 4, where)) return false;
  std::memcpy(&out, r.Take(4).data(), 4);
  return true;
}

bool ReadFloats(Reader& r, const Marker& m, const std::string& where, float* out, size_t count) {
  // The length must match exactly: a colour of three floats needs a block of 12 bytes, and 16 is
  // refused rather than cut short.
  if (!LengthIs(r, m, count * 4, where)) return false;
  std::memcpy(out, r.Take(m.length).data(), count * 4);
  return true;
}

template <typename T>
bool ReadArray(Reader& r, const Marker& m, const std::string& where, std::vector<T>& out) {
  // The bytes are copied straight over the elements, so only 4-byte element types fit the length
  // arithmetic.
  static_assert(sizeof(T) == 4);
  if (m.length % 4 != 0) {
    return r.Fail(where + ": block " + std::to_string(m.tag) + " holds " +
                  std::to_string(m.length) + " bytes, not a whole number of 4-byte values");
  }
  // A 12-byte block gives three values. If the same block comes twice, the later one replaces the
  // earlier.
  out.resize(m.length / 4);
  // An empty block has nothing to take, and skipping the copy keeps null pointers of empty buffers
  // out of memcpy.
  if (m.length > 0) std::memcpy(out.data(), r.Take(m.length).data(), m.length);
  return true;
}

// Copies the data, so the finished scene does not depend on the caller's input bytes.
void ReadBytes(Reader& r, const Marker& m, std::vector<uint8_t>& out) {
  auto data = r.Take(m.length);
  out.assign(data.begin(), data.end());
}

// Names are stored with a terminating zero; the text ends at the first zero.
void ReadString(Reader& r, const Marker& m, std::string& out) {
  // The whole block is taken even when the text ends early, which keeps the cursor on the next
  // marker. Without a zero, all the bytes become the text.
  auto data = r.Take(m.length);
  size_t n = 0;
  while (n < data.size() && data[n] != 0) ++n;
  out.assign(reinterpret_cast<const char*>(data.data()), n);
}

// A vertex-data block as stored, checked once the whole mesh is known.
struct RawData {
  uint32_t type = 0;
  uint32_t components = 0;
  uint32_t stride = 0;
  std::vector<uint8_t> bytes;
};

// The vertex attributes and the faces share this inner layout and differ only in the tag around
// it, so the caller passes that tag as the container whose end marker to wait for.
bool ReadData(Reader& r, uint32_t container, const std::string& where, RawData& out) {
  return ReadBlocks(r, container, where, [&](const Marker& m) {
    switch (m.tag) {
      case tag::DataType:
        return ReadU32(r, m, where, out.type);
      case tag::DataComponents:
        return ReadU32(r, m, where, out.components);
      case tag::DataStride:
        return ReadU32(r, m, where, out.stride);
      case tag::DataBytes:
        ReadBytes(r, m, out.bytes);
        return true;
      default:
        return false;
    }
  });
}

// Holds what a mesh's blocks say until its end marker. The vertex count, the interleaved bytes and
// the attributes may arrive in any order, so nothing here can be checked against the rest earlier.
struct RawMesh {
  uint32_t numUvw = 0;
  uint32_t numStrips = 0;
  RawData faces;
  RawData positions, normals, tangents, binormals, colours, boneIndices, boneWeights;
  std::vector<RawData> uvs;
  std::vector<int32_t> batchBones;
  std::vector<uint32_t> batchBoneCounts;
  std::vector<uint32_t> batchOffsets;
  uint32_t batchBoneMax = 0;
  uint32_t batchCount = 0;
};

bool MakeElement(Reader& r, const RawData& raw, const Mesh& mesh, const char* name,
                 const std::string& where, VertexElement& out) {
  out = {};
  if (raw.components == 0) return true;  // absent, whatever else the block says
  const std::string what = where + " " + name;
  // The cast accepts any number from the file. An unknown one is caught below, because
  // DataTypeSize returns 0 for it.
  out.type = static_cast<DataType>(raw.type);
  out.components = raw.components;
  out.stride = raw.stride;
  // Computed in 64 bits, so a large component count cannot wrap to a small size and slip through
  // the checks below.
  const uint64_t size = uint64_t{DataTypeSize(out.type)} * raw.components;
  if (size == 0) return r.Fail(what + ": unknown data type " + std::to_string(raw.type));
  if (mesh.IsInterleaved()) {
    // With interleaved data the block holds the attribute's offset inside a vertex.
    if (raw.bytes.size() != 4)
      return r.Fail(what + ": interleaved attribute without a 4-byte offset");
    std::memcpy(&out.offset, raw.bytes.data(), 4);
    // size is 64-bit, so the sum cannot wrap for a large offset. An offset of 12 with 8 bytes
    // needs a stride of at least 20.
    if (out.offset + size > out.stride) {
      return r.Fail(what + ": offset " + std::to_string(out.offset) + " + " + std::to_string(size) +
                    " bytes does not fit in a " + std::to_string(out.stride) + "-byte vertex");
    }
    // Interleaved vertices are counted at full stride, the last one included. With the offset
    // check above, this keeps every attribute of every vertex inside the buffer.
    if (uint64_t{mesh.numVertices} * out.stride > mesh.interleaved.size()) {
      return r.Fail(what + ": " + std::to_string(mesh.numVertices) + " vertices of " +
                    std::to_string(out.stride) + " bytes need more than the " +
                    std::to_string(mesh.interleaved.size()) + " interleaved bytes");
    }
    return true;
  }
  if (out.stride < size) {
    return r.Fail(what + ": stride " + std::to_string(out.stride) + " shorter than the " +
                  std::to_string(size) + "-byte attribute");
  }
  // The last vertex needs only its own bytes, not a full stride: 10 vertices with stride 16 and
  // 12-byte values need 9 * 16 + 12 = 156 bytes. The test for zero keeps numVertices - 1 from
  // wrapping.
  const uint64_t needed =
      mesh.numVertices == 0 ? 0 : uint64_t{mesh.numVertices - 1} * out.stride + size;
  if (needed > raw.bytes.size()) {
    return r.Fail(what + ": " + std::to_string(mesh.numVertices) + " vertices need " +
                  std::to_string(needed) + " bytes, " + std::to_string(raw.bytes.size()) +
                  " stored");
  }
  out.data = raw.bytes;
  return true;
}

bool MakeIndices(Reader& r, const RawData& raw, Mesh& mesh, const std::string& where) {
  // IndexCount depends on the strip lengths, so those must already be in the mesh.
  const uint64_t needed = mesh.IndexCount();
  if (raw.components == 0 || raw.bytes.empty()) {
    // Without indices the faces take the vertices in order.
    if (needed > mesh.numVertices) {
      return r.Fail(where + ": faces need " + std::to_string(needed) + " vertices, " +
                    std::to_string(mesh.numVertices) + " stored");
    }
    // mesh.indices stays empty in this case, and the check above has made sure that the implied
    // indices 0, 1, 2 and so on exist.
    return true;
  }
  const auto type = static_cast<DataType>(raw.type);
  if (type != DataType::UnsignedShort && type != DataType::UnsignedInt) {
    return r.Fail(where + ": index data of type " + std::to_string(raw.type));
  }
  const size_t size = DataTypeSize(type);
  // More indices than the faces need are accepted, and the surplus is neither checked nor kept.
  // The byte count still has to be a whole number of indices.
  if (raw.bytes.size() % size != 0 || raw.bytes.size() / size < needed) {
    return r.Fail(where + ": faces need " + std::to_string(needed) + " indices, " +
                  std::to_string(raw.bytes.size() / size) + " stored");
  }
  mesh.indices.resize(needed);
  for (size_t i = 0; i < needed; ++i) {
    // Starting from zero matters for 2-byte indices: memcpy fills only the low half, which on a
    // little-endian machine gives the right value.
    uint32_t index = 0;
    std::memcpy(&index, raw.bytes.data() + i * size, size);
    // Indices are kept in 16 bits, so 65535 is the largest accepted even when the file stores
    // 32-bit ones and the mesh has more vertices. Without this test the cast below would silently
    // wrap 65536 to 0.
    if (index >= mesh.numVertices || index > UINT16_MAX) {
      return r.Fail(where + ": index " + std::to_string(index) + " out of range (" +
                    std::to_string(mesh.numVertices) + " vertices)");
    }
    mesh.indices[i] = static_cast<uint16_t>(index);
  }
  return true;
}

bool MakeBatches(Reader& r, const RawMesh& raw, Mesh& mesh, const std::string& where) {
  BoneBatches& batches = mesh.boneBatches;
  batches = {};
  if (raw.batchCount == 0) return true;
  const uint64_t count = raw.batchCount;
  // Two 32-bit factors cannot overflow a 64-bit product, so huge counts fail the size test below
  // instead of wrapping past it. Three batches of at most 8 bones need 24 slots.
  const uint64_t slots = count * raw.batchBoneMax;
  if (raw.batchBones.size() < slots || raw.batchBoneCounts.size() < count ||
      raw.batchOffsets.size() < count) {
    return r.Fail(where + ": " + std::to_string(count) + " bone batches of " +
                  std::to_string(raw.batchBoneMax) + " bones, but shorter batch tables");
  }
  batches.maxBones = raw.batchBoneMax;
  // The tables may be longer than needed; only the part the batches use is copied.
  batches.bones.assign(raw.batchBones.begin(), raw.batchBones.begin() + slots);
  batches.boneCounts.assign(raw.batchBoneCounts.begin(), raw.batchBoneCounts.begin() + count);
  batches.firstTriangle.assign(raw.batchOffsets.begin(), raw.batchOffsets.begin() + count);
  for (size_t b = 0; b < count; ++b) {
    // Each batch owns maxBones slots, so a larger count would read into the slots of the next
    // batch.
    if (batches.boneCounts[b] > batches.maxBones) {
      return r.Fail(where + ": bone batch " + std::to_string(b) + " uses " +
                    std::to_string(batches.boneCounts[b]) + " bones, at most " +
                    std::to_string(batches.maxBones));
    }
    const uint32_t first = batches.firstTriangle[b];
    // Starts may repeat, which makes an empty batch, and may equal the face count. With 100 faces,
    // starts 0, 40, 40, 100 pass, while 0, 40, 30 is refused because the start goes backwards.
    if (first > mesh.numFaces || (b > 0 && first < batches.firstTriangle[b - 1])) {
      return r.Fail(where + ": bone batch " + std::to_string(b) + " starts at triangle " +
                    std::to_string(first) + ", out of order or past " +
                    std::to_string(mesh.numFaces));
    }
  }
  return true;
}

bool ReadMesh(Reader& r, const std::string& where, Mesh& mesh) {
  RawMesh raw;
  std::vector<uint32_t> stripLengths;
  const bool read = ReadBlocks(r, tag::Mesh, where, [&](const Marker& m) {
    switch (m.tag) {
      case tag::MeshNumVertices:
        return ReadU32(r, m, where, mesh.numVertices);
      case tag::MeshNumFaces:
        return ReadU32(r, m, where, mesh.numFaces);
      case tag::MeshNumUvw:
        return ReadU32(r, m, where, raw.numUvw);
      case tag::MeshNumStrips:
        return ReadU32(r, m, where, raw.numStrips);
      case tag::MeshStripLengths:
        return ReadArray(r, m, where, stripLengths);
      case tag::MeshInterleaved:
        ReadBytes(r, m, mesh.interleaved);
        return true;
      case tag::MeshFaces:
        // m.tag is passed on as the container, so the nested read ends at the end marker of this
        // same block.
        return ReadData(r, m.tag, where + " faces", raw.faces);
      case tag::MeshVertices:
        return ReadData(r, m.tag, where + " positions", raw.positions);
      case tag::MeshNormals:
        return ReadData(r, m.tag, where + " normals", raw.normals);
      case tag::MeshTangents:
        return ReadData(r, m.tag, where + " tangents", raw.tangents);
      case tag::MeshBinormals:
        return ReadData(r, m.tag, where + " binormals", raw.binormals);
      case tag::MeshColours:
        return ReadData(r, m.tag, where + " colours", raw.colours);
      case tag::MeshBoneIndices:
        return ReadData(r, m.tag, where + " bone indices", raw.boneIndices);
      case tag::MeshBoneWeights:
        return ReadData(r, m.tag, where + " bone weights", raw.boneWeights);
      case tag::MeshUvw:
        // Each such block appends one set, so the order in the file decides a set's index.
        raw.uvs.emplace_back();
        return ReadData(r, m.tag, where + " texture coordinates", raw.uvs.back());
      case tag::MeshBoneBatches:
        return ReadArray(r, m, where, raw.batchBones);
      case tag::MeshBoneBatchBoneCounts:
        return ReadArray(r, m, where, raw.batchBoneCounts);
      case tag::MeshBoneBatchOffsets:
        return ReadArray(r, m, where, raw.batchOffsets);
      case tag::MeshBoneBatchBoneMax:
        return ReadU32(r, m, where, raw.batchBoneMax);
      case tag::MeshBoneBatchCount:
        return ReadU32(r, m, where, raw.batchCount);
      case tag::MeshUnpackMatrix:
        // The matrix has to exist before ReadFloats can write into it. If the read fails, the
        // whole scene is dropped, so a half-set matrix never reaches the caller.
        mesh.unpackMatrix.emplace();
        return ReadFloats(r, m, where, mesh.unpackMatrix->data(), 16);
      default:
        return false;
    }
  });
  if (!read) return false;

  // A count whose block never came stays 0, so stored sets without an announcement are refused
  // too.
  if (raw.numUvw != raw.uvs.size()) {
    return r.Fail(where + ": " + std::to_string(raw.numUvw) +
                  " texture coordinate sets announced, " + std::to_string(raw.uvs.size()) +
                  " stored");
  }
  if (raw.numStrips != stripLengths.size()) {
    return r.Fail(where + ": " + std::to_string(raw.numStrips) + " strips announced, " +
                  std::to_string(stripLengths.size()) + " lengths stored");
  }
  // Must come before MakeIndices, which takes the number of indices from the strip lengths.
  mesh.stripLengths = std::move(stripLengths);

  // Runs only after all of the mesh's blocks are read, since each element is checked against the
  // final vertex count and interleaved bytes.
  if (!MakeElement(r, raw.positions, mesh, "positions", where, mesh.positions) ||
      !MakeElement(r, raw.normals, mesh, "normals", where, mesh.normals) ||
      !MakeElement(r, raw.tangents, mesh, "tangents", where, mesh.tangents) ||
      !MakeElement(r, raw.binormals, mesh, "binormals", where, mesh.binormals) ||
      !MakeElement(r, raw.colours, mesh, "colours", where, mesh.colours) ||
      !MakeElement(r, raw.boneIndices, mesh, "bone indices", where, mesh.boneIndices) ||
      !MakeElement(r, raw.boneWeights, mesh, "bone weights", where, mesh.boneWeights)) {
    return false;
  }
  mesh.uvs.resize(raw.uvs.size());
  for (size_t i = 0; i < raw.uvs.size(); ++i) {
    if (!MakeElement(r, raw.uvs[i], mesh, "texture coordinates", where, mesh.uvs[i])) return false;
  }
  if (mesh.IsInterleaved()) {
    // One vertex layout: every attribute steps by the same stride.
    const uint32_t stride = mesh.Stride();
    for (const VertexElement* e : {&mesh.positions, &mesh.normals, &mesh.tangents, &mesh.binormals,
                                   &mesh.colours, &mesh.boneIndices, &mesh.boneWeights}) {
      if (e->Present() && e->stride != stride)
        return r.Fail(where + ": interleaved attributes differ in stride");
    }
    for (const VertexElement& e : mesh.uvs) {
      if (e.Present() && e.stride != stride)
        return r.Fail(where + ": interleaved attributes differ in stride");
    }
  }
  return MakeIndices(r, raw.faces, mesh, where) && MakeBatches(r, raw, mesh, where);
}

// Fills only the values. The frame offsets come in a block of their own, possibly earlier or
// later, so the two are compared in CheckChannel.
bool ReadChannel(Reader& r, const Marker& m, const std::string& where, Channel& channel) {
  return ReadArray(r, m, where, channel.values);
}

// Parent, object index and channels are stored as read, because the parts they refer to may not
// have been read yet. CheckScene tests them at the end.
bool ReadNode(Reader& r, const std::string& where, Node& node) {
  return ReadBlocks(r, tag::Node, where, [&](const Marker& m) {
    switch (m.tag) {
      case tag::NodeIndex:
        return ReadI32(r, m, where, node.index);
      case tag::NodeName:
        ReadString(r, m, node.name);
        return true;
      case tag::NodeMaterial:
        return ReadI32(r, m, where, node.material);
      case tag::NodeParent:
        return ReadI32(r, m, where, node.parent);
      case tag::NodeAnimFlags:
        return ReadU32(r, m, where, node.animFlags);
      case tag::NodeAnimPosition:
        return ReadChannel(r, m, where, node.position);
      case tag::NodeAnimRotation:
        return ReadChannel(r, m, where, node.rotation);
      case tag::NodeAnimScale:
        return ReadChannel(r, m, where, node.scale);
      case tag::NodeAnimMatrix:
        return ReadChannel(r, m, where, node.matrix);
      case tag::NodeAnimPositionIndex:
        return ReadArray(r, m, where, node.position.frameOffsets);
      case tag::NodeAnimRotationIndex:
        return ReadArray(r, m, where, node.rotation.frameOffsets);
      case tag::NodeAnimScaleIndex:
        return ReadArray(r, m, where, node.scale.frameOffsets);
      case tag::NodeAnimMatrixIndex:
        return ReadArray(r, m, where, node.matrix.frameOffsets);
      case tag::NodeUserData:
        ReadBytes(r, m, node.userData);
        return true;
      default:
        return false;
    }
  });
}

// A field whose block is missing keeps the default it has in Material. Single values and colours
// must have the exact length, while names and user data may have any.
bool ReadMaterial(Reader& r, const std::string& where, Material& mat) {
  return ReadBlocks(r, tag::Material, where, [&](const Marker& m) {
    switch (m.tag) {
      case tag::MatName:
        ReadString(r, m, mat.name);
        return true;
      case tag::MatTexDiffuse:
        return ReadI32(r, m, where, mat.diffuseTexture);
      case tag::MatTexAmbient:
        return ReadI32(r, m, where, mat.ambientTexture);
      case tag::MatTexSpecularColour:
        return ReadI32(r, m, where, mat.specularColourTexture);
      case tag::MatTexSpecularLevel:
        return ReadI32(r, m, where, mat.specularLevelTexture);
      case tag::MatTexBump:
        return ReadI32(r, m, where, mat.bumpTexture);
      case tag::MatTexEmissive:
        return ReadI32(r, m, where, mat.emissiveTexture);
      case tag::MatTexGlossiness:
        return ReadI32(r, m, where, mat.glossinessTexture);
      case tag::MatTexOpacity:
        return ReadI32(r, m, where, mat.opacityTexture);
      case tag::MatTexReflection:
        return ReadI32(r, m, where, mat.reflectionTexture);
      case tag::MatTexRefraction:
        return ReadI32(r, m, where, mat.refractionTexture);
      case tag::MatOpacity:
        return ReadFloats(r, m, where, &mat.opacity, 1);
      case tag::MatAmbient:
        return ReadFloats(r, m, where, mat.ambient.data(), 3);
      case tag::MatDiffuse:
        return ReadFloats(r, m, where, mat.diffuse.data(), 3);
      case tag::MatSpecular:
        return ReadFloats(r, m, where, mat.specular.data(), 3);
      case tag::MatShininess:
        return ReadFloats(r, m, where, &mat.shininess, 1);
      case tag::MatEffectFile:
        ReadString(r, m, mat.effectFile);
        return true;
      case tag::MatEffectName:
        ReadString(r, m, mat.effectName);
        return true;
      case tag::MatBlendSrcRgb:
        return ReadU32(r, m, where, mat.blendSrcRgb);
      case tag::MatBlendSrcA:
        return ReadU32(r, m, where, mat.blendSrcA);
      case tag::MatBlendDstRgb:
        return ReadU32(r, m, where, mat.blendDstRgb);
      case tag::MatBlendDstA:
        return ReadU32(r, m, where, mat.blendDstA);
      case tag::MatBlendOpRgb:
        return ReadU32(r, m, where, mat.blendOpRgb);
      case tag::MatBlendOpA:
        return ReadU32(r, m, where, mat.blendOpA);
      case tag::MatBlendColour:
        return ReadFloats(r, m, where, mat.blendColour.data(), 4);
      case tag::MatBlendFactor:
        return ReadFloats(r, m, where, mat.blendFactor.data(), 4);
      case tag::MatFlags:
        return ReadU32(r, m, where, mat.flags);
      case tag::MatUserData:
        ReadBytes(r, m, mat.userData);
        return true;
      default:
        return false;
    }
  });
}

// Only the name is used; other blocks inside the texture return false here and are skipped by
// ReadBlocks.
bool ReadTexture(Reader& r, const std::string& where, Texture& texture) {
  return ReadBlocks(r, tag::Texture, where, [&](const Marker& m) {
    if (m.tag != tag::TexName) return false;
    ReadString(r, m, texture.name);
    return true;
  });
}

bool ReadCamera(Reader& r, const std::string& where, Camera& camera) {
  return ReadBlocks(r, tag::Camera, where, [&](const Marker& m) {
    switch (m.tag) {
      case tag::CameraTarget:
        return ReadI32(r, m, where, camera.target);
      case tag::CameraFov:
        return ReadFloats(r, m, where, &camera.fov, 1);
      case tag::CameraFar:
        return ReadFloats(r, m, where, &camera.farPlane, 1);
      case tag::CameraNear:
        return ReadFloats(r, m, where, &camera.nearPlane, 1);
      case tag::CameraAnimFov:
        // Takes any whole number of floats; the length is not compared with the scene's frame
        // count here.
        return ReadArray(r, m, where, camera.fovPerFrame);
      default:
        return false;
    }
  });
}

bool ReadLight(Reader& r, const std::string& where, Light& light) {
  return ReadBlocks(r, tag::Light, where, [&](const Marker& m) {
    switch (m.tag) {
      case tag::LightTarget:
        return ReadI32(r, m, where, light.target);
      case tag::LightColour:
        return ReadFloats(r, m, where, light.colour.data(), 3);
      case tag::LightType:
        return ReadU32(r, m, where, light.type);
      case tag::LightConstantAttenuation:
        return ReadFloats(r, m, where, &light.constantAttenuation, 1);
      case tag::LightLinearAttenuation:
        return ReadFloats(r, m, where, &light.linearAttenuation, 1);
      case tag::LightQuadraticAttenuation:
        return ReadFloats(r, m, where, &light.quadraticAttenuation, 1);
      case tag::LightFalloffAngle:
        return ReadFloats(r, m, where, &light.falloffAngle, 1);
      case tag::LightFalloffExponent:
        return ReadFloats(r, m, where, &light.falloffExponent, 1);
      default:
        return false;
    }
  });
}

// The counts the scene announces, needed only until CountMatches has compared them with what was
// stored. They never size an allocation, so a false count cannot make the reader reserve memory.
struct Counts {
  uint32_t cameras = 0, lights = 0, meshes = 0, nodes = 0, textures = 0, materials = 0;
};

template <typename T>
bool CountMatches(Reader& r, const std::vector<T>& items, uint32_t announced, const char* what) {
  if (items.size() == announced) return true;
  return r.Fail("scene announces " + std::to_string(announced) + " " + what + ", " +
                std::to_string(items.size()) + " stored");
}

// The wide signed parameter keeps a negative index negative, so it is refused before the unsigned
// comparison.
bool IndexInRange(int64_t index, size_t count) {
  return index >= 0 && static_cast<uint64_t>(index) < count;
}

bool CheckChannel(Reader& r, const Channel& channel, size_t recordFloats, bool animated,
                  uint32_t frames, const std::string& what) {
  if (channel.values.empty()) {
    if (!channel.frameOffsets.empty()) return r.Fail(what + ": frame offsets without values");
    return true;
  }
  if (channel.values.size() % recordFloats != 0) {
    return r.Fail(what + ": " + std::to_string(channel.values.size()) +
                  " floats, not whole values of " + std::to_string(recordFloats));
  }
  // An animated channel needs a value for each frame, and at least one even if the scene says 0
  // frames. A still channel needs one, since ValueAt then reads frame 0 only.
  const uint64_t used = animated ? std::max<uint32_t>(frames, 1) : 1;
  if (!channel.frameOffsets.empty()) {
    if (channel.frameOffsets.size() < used) {
      return r.Fail(what + ": " + std::to_string(channel.frameOffsets.size()) +
                    " frame offsets for " + std::to_string(used) + " frames");
    }
    // Every offset is tested, also those beyond the frames in use. Offsets count floats: with 15
    // floats and 3 per value, 12 is the last valid offset and 13 would run past the end.
    for (uint32_t offset : channel.frameOffsets) {
      if (uint64_t{offset} + recordFloats > channel.values.size()) {
        return r.Fail(what + ": frame offset " + std::to_string(offset) + " past the values");
      }
    }
    return true;
  }
  // Without offsets, the values lie one after another: 10 animated frames of 3 floats need at
  // least 30, and further values are allowed.
  if (channel.values.size() < used * recordFloats) {
    return r.Fail(what + ": " + std::to_string(channel.values.size() / recordFloats) +
                  " values for " + std::to_string(used) + " frames");
  }
  return true;
}

// Checks that need the whole scene: references between parts and the animation against the frames.
bool CheckScene(Reader& r, const Scene& scene) {
  const size_t nodeCount = scene.nodes.size();
  // The first term is widened to 64 bits, so the sum cannot wrap and pass with too few nodes.
  if (uint64_t{scene.numMeshNodes} + scene.lights.size() + scene.cameras.size() > nodeCount) {
    return r.Fail("scene has " + std::to_string(nodeCount) + " nodes, fewer than its " +
                  std::to_string(scene.numMeshNodes) + " mesh nodes, lights and cameras");
  }
  // Nodes are ordered by kind: mesh nodes, then lights, then cameras, then the rest. With 3 mesh
  // nodes, 2 lights and 1 camera, nodes 0 to 2 are meshes, 3 and 4 lights, and 5 the camera.
  const size_t firstLight = scene.numMeshNodes;
  const size_t firstCamera = firstLight + scene.lights.size();
  for (size_t i = 0; i < nodeCount; ++i) {
    const Node& node = scene.nodes[i];
    const std::string where = Where("node", i);
    // -1 is the only negative value accepted and marks a node without a parent. The loop search
    // below indexes by parent and stops only at -1, so this test has to run for all nodes first.
    if (node.parent != -1 && !IndexInRange(node.parent, nodeCount)) {
      return r.Fail(where + ": parent " + std::to_string(node.parent) + " out of range");
    }
    const char* kind = nullptr;
    size_t limit = 0;
    if (i < firstLight) {
      kind = "mesh";
      limit = scene.meshes.size();
    } else if (i < firstCamera) {
      kind = "light";
      limit = scene.lights.size();
    } else if (i < firstCamera + scene.cameras.size()) {
      kind = "camera";
      limit = scene.cameras.size();
    }
    // From the first node after the cameras on, kind stays null and the index is not checked.
    if (kind != nullptr && !IndexInRange(node.index, limit)) {
      return r.Fail(where + ": " + kind + " " + std::to_string(node.index) + " out of range");
    }
    if (!CheckChannel(r, node.position, kPositionFloats, node.animFlags & kHasPositionAnimation,
                      scene.numFrames, where + " positions") ||
        !CheckChannel(r, node.rotation, kRotationFloats, node.animFlags & kHasRotationAnimation,
                      scene.numFrames, where + " rotations") ||
        !CheckChannel(r, node.scale, kScaleFloats, node.animFlags & kHasScaleAnimation,
                      scene.numFrames, where + " scales") ||
        !CheckChannel(r, node.matrix, kMatrixFloats, node.animFlags & kHasMatrixAnimation,
                      scene.numFrames, where + " matrices")) {
      return false;
    }
  }
  // Parent loops would make world matrices endless: walk each chain once, marking finished nodes.
  std::vector<uint8_t> state(nodeCount, 0);  // 0 unseen, 1 on the current walk, 2 finished
  std::vector<size_t> walk;
  for (size_t start = 0; start < nodeCount; ++start) {
    walk.clear();
    int32_t n = static_cast<int32_t>(start);
    // The walk stops at a root or at any node seen before, so each node is entered once and the
    // whole search takes linear time.
    while (n != -1 && state[n] == 0) {
      state[n] = 1;
      walk.push_back(n);
      n = scene.nodes[n].parent;
    }
    // Meeting a node of the current walk means a loop: with 0 under 1 and 1 under 0, the walk from
    // 0 comes back to 0 in state 1. State 2 means the chain joins one already found to end.
    if (n != -1 && state[n] == 1) return r.Fail(Where("node", n) + ": parent chain loops");
    for (size_t w : walk) state[w] = 2;
  }
  for (size_t c = 0; c < scene.cameras.size(); ++c) {
    const int32_t target = scene.cameras[c].target;
    if (target != -1 && !IndexInRange(target, nodeCount))
      return r.Fail(Where("camera", c) + ": target out of range");
  }
  for (size_t l = 0; l < scene.lights.size(); ++l) {
    const int32_t target = scene.lights[l].target;
    if (target != -1 && !IndexInRange(target, nodeCount))
      return r.Fail(Where("light", l) + ": target out of range");
  }
  for (size_t m = 0; m < scene.meshes.size(); ++m) {
    const BoneBatches& batches = scene.meshes[m].boneBatches;
    // This has to wait until here because the bones are node indices, and nodes may follow the
    // meshes in the file.
    for (size_t b = 0; b < batches.Count(); ++b) {
      for (size_t j = 0; j < batches.boneCounts[b]; ++j) {
        // Batch b starts at slot b * maxBones: with 8 slots per batch, bone 3 of batch 2 is in
        // slot 19. Slots beyond a batch's bone count are not looked at.
        const int32_t bone = batches.bones[b * batches.maxBones + j];
        if (!IndexInRange(bone, nodeCount)) {
          return r.Fail(Where("mesh", m) + ": bone batch " + std::to_string(b) + " names node " +
                        std::to_string(bone) + ", out of range");
        }
      }
    }
  }
  return true;
}

// Parts are appended in file order, and that position is the index by which other parts refer to
// them. Skipping a part would therefore shift the references behind it.
bool ReadSceneBlock(Reader& r, Scene& scene) {
  Counts counts;
  const std::string where = "scene";
  const bool read = ReadBlocks(r, tag::Scene, where, [&](const Marker& m) {
    switch (m.tag) {
      case tag::ColourBackground:
        return ReadFloats(r, m, where, scene.backgroundColour.data(), 3);
      case tag::ColourAmbient:
        return ReadFloats(r, m, where, scene.ambientColour.data(), 3);
      case tag::NumCameras:
        return ReadU32(r, m, where, counts.cameras);
      case tag::NumLights:
        return ReadU32(r, m, where, counts.lights);
      case tag::NumMeshes:
        return ReadU32(r, m, where, counts.meshes);
      case tag::NumNodes:
        return ReadU32(r, m, where, counts.nodes);
      case tag::NumMeshNodes:
        return ReadU32(r, m, where, scene.numMeshNodes);
      case tag::NumTextures:
        return ReadU32(r, m, where, counts.textures);
      case tag::NumMaterials:
        return ReadU32(r, m, where, counts.materials);
      case tag::NumFrames:
        return ReadU32(r, m, where, scene.numFrames);
      case tag::SceneFlags:
        return ReadU32(r, m, where, scene.flags);
      case tag::Fps:
        return ReadU32(r, m, where, scene.fps);
      case tag::Units:
        return ReadFloats(r, m, where, &scene.units, 1);
      case tag::SceneUserData:
        ReadBytes(r, m, scene.userData);
        return true;
      case tag::Camera:
        return ReadCamera(r, Where("camera", scene.cameras.size()), scene.cameras.emplace_back());
      case tag::Light:
        return ReadLight(r, Where("light", scene.lights.size()), scene.lights.emplace_back());
      case tag::Mesh:
        return ReadMesh(r, Where("mesh", scene.meshes.size()), scene.meshes.emplace_back());
      case tag::Node:
        return ReadNode(r, Where("node", scene.nodes.size()), scene.nodes.emplace_back());
      case tag::Texture:
        return ReadTexture(r, Where("texture", scene.textures.size()),
                           scene.textures.emplace_back());
      case tag::Material:
        return ReadMaterial(r, Where("material", scene.materials.size()),
                            scene.materials.emplace_back());
      default:
        return false;
    }
  });
  // The chain stops at the first failure, so CheckScene runs only on a scene whose parts agree
  // with the announced counts.
  return read && CountMatches(r, scene.cameras, counts.cameras, "cameras") &&
         CountMatches(r, scene.lights, counts.lights, "lights") &&
         CountMatches(r, scene.meshes, counts.meshes, "meshes") &&
         CountMatches(r, scene.nodes, counts.nodes, "nodes") &&
         CountMatches(r, scene.textures, counts.textures, "textures") &&
         CountMatches(r, scene.materials, counts.materials, "materials") && CheckScene(r, scene);
}

bool ReadFile(Reader& r, Scene& scene) {
  Marker m;
  // Next gives no reason for empty input, so this adds one; a truncated marker keeps its own.
  if (!r.Next(m)) return r.Fail(r.Failed() ? r.Reason() : "empty file");
  // This tag marks a file in the other byte order. It is tested first so that such a file gets a
  // clearer message than "not a POD file".
  if (m.tag == tag::VersionSwapped) return r.Fail("big-endian POD files are not supported");
  if (m.tag != tag::Version) return r.Fail("not a POD file: no version block at the start");
  auto version = r.Take(m.length);
  const size_t textLength = kVersionText.size();
  // The version text is accepted with or without a terminating zero. The length is tested first,
  // so memcmp never reads past the block.
  const bool versionOk = (version.size() == textLength ||
                          (version.size() == textLength + 1 && version[textLength] == 0)) &&
                         std::memcmp(version.data(), kVersionText.data(), textLength) == 0;
  if (!versionOk) return r.Fail("unsupported POD version");
  // Blocks before the scene (export options, history) are skipped; what follows it is not read.
  for (;;) {
    if (!r.Next(m)) return r.Fail(r.Failed() ? r.Reason() : "no scene block");
    if (m.tag == tag::Scene) return ReadSceneBlock(r, scene);
    r.Take(m.length);
  }
}

}  // namespace

// Size of one component in bytes, or 0 for None and for any number that is not a listed type;
// MakeElement uses the 0 to refuse such data. Colour and packed types count 4 bytes per component,
// in step with the four values ReadVertex returns for them.
uint32_t DataTypeSize(DataType type) {
  switch (type) {
    case DataType::Float:
    case DataType::Int:
    case DataType::Rgba:
    case DataType::Argb:
    case DataType::D3dColor:
    case DataType::UByte4:
    case DataType::Dec3N:
    case DataType::Fixed16_16:
    case DataType::UnsignedInt:
    case DataType::Abgr:
      return 4;
    case DataType::UnsignedShort:
    case DataType::Short:
    case DataType::ShortNorm:
    case DataType::UnsignedShortNorm:
      return 2;
    case DataType::UnsignedByte:
    case DataType::Byte:
    case DataType::ByteNorm:
    case DataType::UnsignedByteNorm:
      return 1;
    case DataType::None:
      break;
  }
  return 0;
}

// Separate arrays each have a stride of their own, so the answer is 0 for them. For interleaved
// data the first attribute present speaks for the rest, which ReadMesh has checked to be equal.
uint32_t Mesh::Stride() const {
  if (!IsInterleaved()) return 0;
  for (const VertexElement* e :
       {&positions, &normals, &tangents, &binormals, &colours, &boneIndices, &boneWeights}) {
    if (e->Present()) return e->stride;
  }
  for (const VertexElement& e : uvs) {
    if (e.Present()) return e.stride;
  }
  return 0;
}

uint64_t Mesh::IndexCount() const {
  // A triangle list needs three indices per face. A strip length counts triangles, and a strip of
  // n triangles has n + 2 indices, so strips of 3 and 1 need 5 + 3 = 8. The sums are 64-bit
  // because the counts come straight from the file.
  if (stripLengths.empty()) return uint64_t{numFaces} * 3;
  uint64_t count = 0;
  for (uint32_t length : stripLengths) count += uint64_t{length} + 2;
  return count;
}

// Gives either a complete, checked scene or nothing; a partly read scene is discarded. The reason
// may be null, and otherwise it is cleared on success so that no old text remains.
std::optional<Scene> ReadScene(std::span<const uint8_t> bytes, std::string* reason) {
  Reader r(bytes);
  Scene scene;
  if (!ReadFile(r, scene)) {
    if (reason != nullptr) *reason = r.Reason();
    return std::nullopt;
  }
  if (reason != nullptr) reason->clear();
  return scene;
}

namespace {

// Colour and packed types hold four bytes per component, read one by one.
bool IsPacked(DataType type) {
  return type == DataType::Rgba || type == DataType::Argb || type == DataType::D3dColor ||
         type == DataType::UByte4 || type == DataType::Dec3N || type == DataType::Abgr;
}

template <typename T>
T Load(const uint8_t* at) {
  T v;
  // Interleaved offsets and strides need not be multiples of the value's size, so the value is
  // copied instead of read through a cast pointer.
  std::memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

size_t ReadVertex(const Mesh& mesh, const VertexElement& element, uint32_t vertex, float* out,
                  size_t count) {
  // Returns 0 and leaves out untouched. Beyond this test the function relies on the bounds that
  // MakeElement has checked.
  if (!element.Present() || vertex >= mesh.numVertices) return 0;
  const uint8_t* base =
      mesh.IsInterleaved() ? mesh.interleaved.data() + element.offset : element.data.data();
  // The index is widened before the multiplication, which would otherwise be done in 32 bits.
  const uint8_t* at = base + size_t{vertex} * element.stride;
  // One packed colour component yields four values, so a buffer of four floats is needed to get
  // all of it.
  const size_t values =
      IsPacked(element.type) ? size_t{element.components} * 4 : element.components;
  // Entries of out past the returned count keep what the caller put there, so defaults can be set
  // beforehand.
  const size_t n = std::min(count, values);
  for (size_t i = 0; i < n; ++i) {
    switch (element.type) {
      case DataType::Float:
        out[i] = Load<float>(at + 4 * i);
        break;
      case DataType::Int:
        out[i] = static_cast<float>(Load<int32_t>(at + 4 * i));
        break;
      case DataType::UnsignedInt:
        out[i] = static_cast<float>(Load<uint32_t>(at + 4 * i));
        break;
      case DataType::Fixed16_16:
        // The stored integer counts 1/65536 steps: 98304 becomes 1.5.
        out[i] = static_cast<float>(Load<int32_t>(at + 4 * i)) / 65536.0f;
        break;
      case DataType::UnsignedShort:
      case DataType::UnsignedShortNorm:
        // Normalised types come out as the stored integers, not scaled to a unit range: 65535
        // stays 65535. The signed and byte cases below do the same.
        out[i] = Load<uint16_t>(at + 2 * i);
        break;
      case DataType::Short:
      case DataType::ShortNorm:
        out[i] = Load<int16_t>(at + 2 * i);
        break;
      case DataType::Byte:
      case DataType::ByteNorm:
        // The cast restores the sign: a stored byte 255 is -1 here.
        out[i] = static_cast<int8_t>(at[i]);
        break;
      default:
        out[i] = at[i];
        break;  // unsigned bytes, colours and packed values
    }
  }
  return n;
}

Box8 MeshBox(const Mesh& mesh) {
  const VertexElement& p = mesh.positions;
  // Float positions with at least three components can be read where they lie, stepping by the
  // stride, without a temporary list.
  if (p.type == DataType::Float && p.components >= 3) {
    const uint8_t* base = mesh.IsInterleaved() ? mesh.interleaved.data() + p.offset : p.data.data();
    return BoxFromPoints(base, mesh.numVertices, p.stride);
  }
  std::vector<Point3> points;
  points.reserve(p.Present() ? mesh.numVertices : 0);
  for (uint32_t v = 0; p.Present() && v < mesh.numVertices; ++v) {
    // Zeroed for every vertex, because ReadVertex writes only the components that exist:
    // two-component positions get z = 0.
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    ReadVertex(mesh, p, v, xyz, 3);
    points.push_back({xyz[0], xyz[1], xyz[2]});
  }
  // Without positions the list is empty, so BoxFromPoints decides what box that gives.
  return BoxFromPoints(points);
}

}  // namespace platform::pod
