/*
 * Sends scenes through the POD writer and the platform reader and compares the results. Most tests
 * make vertices in code, let BuildMesh lay them out, wrap the mesh in a small scene and pass it to
 * ReadBack, which writes the scene to bytes and reads them again. Geometry is then checked with
 * the reader's own vertex, box and matrix functions, so both sides have to agree on meaning as
 * well as on bytes. The refusal tests expect an empty result and a reason text instead.
 */
#include "tools/pod_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/pod_test_files.h"

namespace {

namespace pod = platform::pod;
namespace writer = tools::pod;
using platform::Matrix16;
using platform::Point3;
using ::testing::HasSubstr;

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

// Multiplies p as a row vector with an implied w of 1, so m[12] to m[14] hold the translation. The
// resulting w is not computed, which suits matrices without projection.
Point3 Apply(const Matrix16& m, const Point3& p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
          p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

void ExpectNear(const Point3& got, const Point3& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

Point3 Element3(const pod::Mesh& mesh, const pod::VertexElement& e, uint32_t v) {
  float f[3] = {0, 0, 0};
  pod::ReadVertex(mesh, e, v, f, 3);
  return {f[0], f[1], f[2]};
}

// A unit quad in the xy plane facing +z, its texture coordinates following x and y.
std::vector<writer::Vertex> Quad() {
  std::vector<writer::Vertex> v(4);
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    v[i].position = {corners[i][0], corners[i][1], 0};
    v[i].normal = {0, 0, 1};
    v[i].uv = {corners[i][0], corners[i][1]};
    // The second set is scaled and shifted so that it differs from the first at each corner:
    // corner (1, 1) gets (0.5, 0.75). A mix-up of the two sets then shows in the comparison.
    v[i].uv2 = {corners[i][0] * 0.5f, 0.25f + corners[i][1] * 0.5f};
  }
  return v;
}
const std::vector<uint32_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

// One mesh placed by node 0, one material, the given texture names.
pod::Scene SceneOf(pod::Mesh mesh, std::vector<std::string> textures) {
  pod::Scene scene;
  scene.meshes.push_back(std::move(mesh));
  scene.numMeshNodes = 1;
  // The mesh node comes first, so nodes that a test appends later start at 1; the skinning test
  // counts on this for its bone numbers.
  pod::Node& node = scene.nodes.emplace_back();
  node.index = 0;
  node.name = "quad";
  node.material = 0;
  writer::SetTransform(node, {{0, 1, 0}, writer::AxisAngle({0, 1, 0}, 0.5f), {2, 2, 2}});
  pod::Material& material = scene.materials.emplace_back();
  material.name = "wall";
  if (!textures.empty()) material.diffuseTexture = 0;
  if (textures.size() > 1) material.ambientTexture = 1;  // the lightmap
  for (auto& name : textures) scene.textures.push_back({name});
  return scene;
}

// Failures are reported with EXPECT because ASSERT cannot be used in a function that returns a
// value. An empty scene comes back instead, so the caller goes on and its own comparison fails
// too.
pod::Scene ReadBack(const pod::Scene& scene) {
  std::string reason;
  auto bytes = writer::WriteScene(scene, &reason);
  EXPECT_TRUE(bytes) << reason;
  if (!bytes) return {};
  auto read = pod::ReadScene(*bytes, &reason);
  EXPECT_TRUE(read) << reason;
  return read ? *read : pod::Scene{};
}

TEST(PodWriter, StaticBumpAndLightmappedMeshesRoundTrip) {
  struct Case {
    const char* name;
    writer::VertexLayout layout;
    bool tangents;
    std::vector<std::string> textures;
    uint32_t stride;
    size_t uvSets;
  } cases[] = {
      {"static", writer::VertexLayout::Plain, false, {}, 56, 1},
      {"textured with bump", writer::VertexLayout::Plain, true, {"wall.png"}, 56, 1},
      {"lightmapped",
       writer::VertexLayout::Lightmapped,
       true,
       {"board.png", "board_lm.png"},
       64,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<writer::Vertex> vertices = Quad();
    // Without this call the tangents keep the values a fresh Vertex has, and the check below
    // expects those to come back as well.
    if (c.tangents) writer::ComputeTangents(vertices, kQuadIndices);
    std::string reason;
    auto mesh = writer::BuildMesh(c.layout, vertices, kQuadIndices, &reason);
    ASSERT_TRUE(mesh) << reason;
    const pod::Scene scene = SceneOf(*mesh, c.textures);
    const pod::Scene read = ReadBack(scene);
    EXPECT_EQ(read, scene);

    const pod::Mesh& m = read.meshes.at(0);
    EXPECT_EQ(m.Stride(), c.stride);
    EXPECT_EQ(m.numFaces, 2u);
    EXPECT_FALSE(m.IsSkinned());
    ASSERT_EQ(m.uvs.size(), c.uvSets);
    for (uint32_t v = 0; v < 4; ++v) {
      ExpectNear(Element3(m, m.positions, v), vertices[v].position, 0);
      ExpectNear(Element3(m, m.tangents, v), vertices[v].tangent, 0);
      float uv[2];
      pod::ReadVertex(m, m.uvs.back(), v, uv, 2);
      const auto& want = c.uvSets == 2 ? vertices[v].uv2 : vertices[v].uv;
      EXPECT_EQ(uv[0], want[0]);
      EXPECT_EQ(uv[1], want[1]);
    }
    EXPECT_EQ(platform::BoxMaximum(pod::MeshBox(m)), (Point3{1, 1, 0}));
  }
}

// Strips and attributes kept in their own arrays are written as the reader takes them.
TEST(PodWriter, StripsAndSeparateArraysRoundTrip) {
  auto quad = writer::BuildMesh(writer::VertexLayout::Plain, Quad(), kQuadIndices);
  ASSERT_TRUE(quad);
  pod::Mesh strip = *quad;
  // stripLengths counts triangles, not indices: 2 triangles take 2 + 2 = 4 indices. The strip 0,
  // 1, 3, 2 gives triangles over 0, 1, 3 and 1, 3, 2, which cover the same quad, so numFaces stays
  // 2.
  strip.stripLengths = {2};
  strip.indices = {0, 1, 3, 2};

  pod::Mesh separate;
  separate.numVertices = 3;
  separate.numFaces = 1;
  separate.positions.type = pod::DataType::Float;
  separate.positions.components = 3;
  separate.positions.stride = 12;
  const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  separate.positions.data.assign(reinterpret_cast<const uint8_t*>(points),
                                 reinterpret_cast<const uint8_t*>(points) + 36);

  for (const pod::Mesh& mesh : {strip, separate}) {
    const pod::Scene scene = SceneOf(mesh, {});
    EXPECT_EQ(ReadBack(scene), scene);
  }
  EXPECT_EQ(platform::BoxMaximum(pod::MeshBox(separate)), (Point3{1, 1, 0}));
}

// A strip of twelve segments along x, each vertex bound to two of twelve bones; each bone then
// moves up by its own amount.
struct Strip {
  std::vector<writer::Vertex> vertices;
  std::vector<uint32_t> indices;
  static constexpr int kBones = 12;
  // The y part differs for every bone, so taking a wrong bone changes the result: bone 4 moves by
  // (0, 5, 1), bone 5 by (0, 6, 2).
  static Point3 Offset(int bone) { return {0, float(bone + 1), float(bone % 3)}; }
};

Strip MakeStrip() {
  Strip s;
  for (int i = 0; i <= Strip::kBones; ++i) {
    for (float y : {0.0f, 1.0f}) {
      writer::Vertex v;
      v.position = {float(i), y, 0};
      v.normal = {0, 0, 1};
      // Column i hangs on bone i and the one before it, clamped at both ends. Column 5 gets bones
      // 5 and 4 with weights 0.75 and 0.25; column 0 gets bone 0 twice and column 12 bone 11
      // twice, so there the first slot takes the whole weight.
      const int b0 = std::min(i, Strip::kBones - 1), b1 = std::max(i - 1, 0);
      v.bones = {b0 + 1, b1 + 1};  // bone k is node k + 1
      v.weights = b0 == b1 ? std::array<float, 2>{1, 0} : std::array<float, 2>{0.75f, 0.25f};
      s.vertices.push_back(v);
    }
  }
  for (uint32_t i = 0; i < Strip::kBones; ++i) {
    // Lower left, upper left, lower right and upper right of segment i. Both triangles run
    // counter-clockwise seen from +z, matching the normals.
    const uint32_t a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
    s.indices.insert(s.indices.end(), {a, c, d, a, d, b});
  }
  return s;
}

TEST(PodWriter, SkinnedMeshRoundTripsInBatchesAndSkinsLikeItsBones) {
  const Strip strip = MakeStrip();
  std::string reason;
  auto mesh =
      writer::BuildMesh(writer::VertexLayout::Skinned, strip.vertices, strip.indices, &reason);
  ASSERT_TRUE(mesh) << reason;

  pod::Scene scene = SceneOf(*mesh, {"jewel.png"});
  // Replaces the turned and scaled placement that SceneOf gives the node; the expected positions
  // below are worked out with no mesh transform.
  writer::SetTransform(scene.nodes[0], {});
  scene.numFrames = 2;
  for (int k = 0; k < Strip::kBones; ++k) {
    pod::Node& bone = scene.nodes.emplace_back();
    bone.name = "bone" + std::to_string(k);
    const Point3 rest = {float(k), 0, 0}, o = Strip::Offset(k);
    // Frame 0 rests bone k at x = k and frame 1 adds its offset. Only the translation changes, so
    // at frame 0.5 a point should have moved by half the offset.
    const writer::Transform frames[2] = {{rest}, {{rest.x + o.x, rest.y + o.y, rest.z + o.z}}};
    writer::SetAnimation(bone, frames);
  }
  const pod::Scene read = ReadBack(scene);
  ASSERT_EQ(read, scene);

  const pod::Mesh& m = read.meshes[0];
  EXPECT_EQ(m.Stride(), 68u);
  EXPECT_EQ(m.boneWeights.offset, 56u);
  EXPECT_EQ(m.boneIndices.offset, 64u);
  EXPECT_EQ(m.boneIndices.components, 2u);
  const pod::BoneBatches& batches = m.boneBatches;
  // Twelve bones do not fit a batch of nine, so one batch cannot be enough.
  ASSERT_GE(batches.Count(), 2u);
  EXPECT_EQ(batches.maxBones, 9u);
  EXPECT_EQ(batches.firstTriangle[0], 0u);
  std::set<int32_t> used;
  for (size_t b = 0; b < batches.Count(); ++b) {
    EXPECT_LE(batches.boneCounts[b], 9u);
    // bones is a table with 9 slots for each batch, of which the first boneCounts[b] are in use;
    // batch 1 starts at slot 9.
    for (size_t j = 0; j < batches.boneCounts[b]; ++j) used.insert(batches.bones[b * 9 + j]);
  }
  EXPECT_EQ(used.size(), size_t{Strip::kBones});

  // Skinning every batch's triangles with its bone matrices moves each vertex by the weighted
  // offsets of its two bones, scaled by how far the animation has gone.
  for (float frame : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(frame);
    for (size_t b = 0; b < batches.Count(); ++b) {
      // firstTriangle holds only the starts, so the last batch ends at the face count.
      const uint32_t end = b + 1 < batches.Count() ? batches.firstTriangle[b + 1] : m.numFaces;
      for (uint32_t i = batches.firstTriangle[b] * 3; i < end * 3; ++i) {
        const uint16_t v = m.indices[i];
        float w[2], local[2];
        pod::ReadVertex(m, m.boneWeights, v, w, 2);
        pod::ReadVertex(m, m.boneIndices, v, local, 2);
        const Point3 p = Element3(m, m.positions, v);
        Point3 skinned{0, 0, 0}, want = p;
        for (int k = 0; k < 2; ++k) {
          if (w[k] == 0.0f) continue;
          ASSERT_LT(local[k], float(batches.boneCounts[b]));
          // The stored bone index counts within the batch, not within the scene, and this table
          // turns it into a node. The same number can mean different bones in different batches,
          // so a vertex has to be read under the batch that draws it.
          const int32_t node = batches.bones[b * 9 + size_t(local[k])];
          const Point3 q = Apply(pod::BoneMatrix(read, 0, node, frame), p);
          skinned = {skinned.x + w[k] * q.x, skinned.y + w[k] * q.y, skinned.z + w[k] * q.z};
          // For column 5 at frame 0.5 the y shift adds up to 0.5 * (0.75 * 6 + 0.25 * 5) = 2.875.
          const Point3 o = Strip::Offset(node - 1);
          want = {want.x + w[k] * frame * o.x, want.y + w[k] * frame * o.y,
                  want.z + w[k] * frame * o.z};
        }
        ExpectNear(skinned, want, 1e-4f);
      }
    }
  }
}

TEST(PodWriter, TangentsFollowTheTextureDirections) {
  struct Case {
    const char* name;
    bool mirrorU;
    Point3 tangent, binormal;
  } cases[] = {
      {"u along +x", false, {1, 0, 0}, {0, 1, 0}},
      {"u mirrored", true, {-1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<writer::Vertex> vertices = Quad();
    if (c.mirrorU) {
      // u now grows towards -x, so the tangent must flip, while v is untouched and the binormal
      // stays +y.
      for (auto& v : vertices) v.uv[0] = 1 - v.uv[0];
    }
    writer::ComputeTangents(vertices, kQuadIndices);
    for (const auto& v : vertices) {
      ExpectNear(v.tangent, c.tangent);
      ExpectNear(v.binormal, c.binormal);
    }
  }
}

TEST(PodWriter, StoredRotationsTurnPointsAboutTheirAxis) {
  const auto turn = [](Point3 axis, float angle, Point3 p) {
    const auto q = writer::AxisAngle(axis, angle);
    return Apply(pod::RotationMatrix(q[0], q[1], q[2], q[3]), p);
  };
  // Angles follow the right-hand rule: a quarter turn about y takes +x to -z. The axis of length 5
  // in the next check must still give a plain rotation, so the result may not depend on the axis
  // length.
  ExpectNear(turn({0, 1, 0}, kQuarterTurn, {1, 0, 0}), {0, 0, -1});
  ExpectNear(turn({0, 0, 5}, kQuarterTurn, {1, 0, 0}), {0, 1, 0});
  ExpectNear(turn({1, 0, 0}, kQuarterTurn, {0, 1, 0}), {0, 0, 1});

  // Animated from no turn to a quarter turn about z: halfway is an eighth.
  pod::Scene scene;
  scene.numFrames = 2;
  const writer::Transform frames[2] = {{}, {{}, writer::AxisAngle({0, 0, 1}, kQuarterTurn)}};
  writer::SetAnimation(scene.nodes.emplace_back(), frames);
  const float h = std::sqrt(0.5f);
  ExpectNear(Apply(pod::WorldMatrix(ReadBack(scene), 0, 0.5f), {1, 0, 0}), {h, h, 0});
}

TEST(PodWriter, RefusesMeshesItCannotLayOut) {
  const std::vector<writer::Vertex> quad = Quad();
  std::vector<writer::Vertex> unweighted = quad;  // skinned vertices with no weight at all
  std::vector<writer::Vertex> boneless = quad;
  for (auto& v : boneless) v.weights = {1, 0};  // weighted, but bone −1
  std::vector<writer::Vertex> spread = quad;    // a triangle touching six bones
  // Vertex i takes bones 2i and 2i + 1, so triangle 0, 1, 2 touches bones 0 to 5, more than the
  // limit of 4 its case sets.
  for (int i = 0; i < 4; ++i)
    spread[i].bones = {2 * i, 2 * i + 1}, spread[i].weights = {0.5f, 0.5f};
  // One more than the 65536 vertices a 16-bit index can reach. The indices 0, 1, 2 in its case are
  // valid, so the count alone causes the refusal.
  const std::vector<writer::Vertex> many(65537, quad[0]);
  struct Case {
    const char* name;
    writer::VertexLayout layout;
    const std::vector<writer::Vertex>* vertices;
    std::vector<uint32_t> indices;
    uint32_t maxBones;
    const char* reason;
  } cases[] = {
      {"broken triangle",
       writer::VertexLayout::Plain,
       &quad,
       {0, 1},
       9,
       "do not make whole triangles"},
      {"index past the vertices",
       writer::VertexLayout::Plain,
       &quad,
       {0, 1, 4},
       9,
       "index 4 out of range"},
      {"skinned without weights", writer::VertexLayout::Skinned, &unweighted, kQuadIndices, 9,
       "no bone weight"},
      {"weighted bone without node", writer::VertexLayout::Skinned, &boneless, kQuadIndices, 9,
       "weighs a bone without a node"},
      {"triangle above the batch", writer::VertexLayout::Skinned, &spread, kQuadIndices, 4,
       "needs 6 bones, a batch holds 4"},
      {"beyond 16-bit indices", writer::VertexLayout::Plain, &many, {0, 1, 2}, 9, "at most 65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(writer::BuildMesh(c.layout, *c.vertices, c.indices, &reason, c.maxBones));
    EXPECT_THAT(reason, HasSubstr(c.reason));
  }
}

TEST(PodWriter, RefusesScenesThatWouldNotReadBack) {
  auto mesh = writer::BuildMesh(writer::VertexLayout::Plain, Quad(), kQuadIndices);
  ASSERT_TRUE(mesh);
  pod::Scene scene = SceneOf(*mesh, {});
  // The mesh itself is sound, so the refusal must come from WriteScene checking the node's
  // reference to it.
  scene.nodes[0].index = 1;  // no second mesh
  std::string reason;
  EXPECT_FALSE(writer::WriteScene(scene, &reason));
  EXPECT_THAT(reason, HasSubstr("mesh 1 out of range"));
}

// The writer holds everything the reader takes from the exporter's files.
TEST(PodWriter, ExporterFilesRewriteUnchanged) {
  for (const auto& entry : std::filesystem::directory_iterator(podtest::FixtureDir())) {
    SCOPED_TRACE(entry.path().filename().string());
    // The comparison is between parsed scenes, not file bytes. Each entry in the folder must
    // parse; one that does not ends the test here.
    auto original = pod::ReadScene(podtest::ReadBytes(entry.path()));
    ASSERT_TRUE(original);
    EXPECT_EQ(ReadBack(*original), *original);
  }
}

}  // namespace
