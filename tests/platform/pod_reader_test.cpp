/*
 * Feeds POD scene files to the reader and compares the scene it returns, or the reason it gives
 * for refusing one. The exported fixtures are checked against a table of known contents and then
 * used for geometry: cameras must face their targets and a skinned figure must keep its shape.
 * Small files built from a Spec pin down exact values, and each entry of the fault tables spoils a
 * fresh one and looks for a piece of the expected reason. Matrices come from the reader's own
 * functions, while the skinning is done here by hand from its bone batches.
 */
#include "platform/pod.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pod_test_files.h"

namespace {

namespace pod = platform::pod;
using platform::Matrix16;
using podtest::Build;
using podtest::Spec;
using ::testing::HasSubstr;

std::optional<pod::Scene> Read(const std::vector<uint8_t>& bytes, std::string* reason = nullptr) {
  return pod::ReadScene(bytes, reason);
}

// A failed load is recorded here with the reader's reason but does not end the test, so callers
// assert on the result before they use it.
std::optional<pod::Scene> ReadFixture(const std::string& name) {
  std::string reason;
  auto scene = Read(podtest::ReadBytes(podtest::FixtureDir() / name), &reason);
  EXPECT_TRUE(scene.has_value()) << name << ": " << reason;
  return scene;
}

struct Vec {
  float x, y, z;
};
Vec Translation(const Matrix16& m) {
  return {m[12], m[13], m[14]};
}
// Treats the point as a column vector and the matrix as stored column by column: elements 0-2, 4-6
// and 8-10 are where the x, y and z axes go, and 12-14 are the translation. The camera and parent
// tests below read axes straight out of the matrix by the same layout.
Vec Apply(const Matrix16& m, const float* p) {
  return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
          p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
          p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}
float Distance(const Vec& a, const Vec& b) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The tolerance holds for each coordinate on its own, not for the distance between the points; 0
// asks for equal values.
void ExpectNear(const Vec& got, const Vec& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// What each exporter-made fixture holds.
struct FixtureCase {
  const char* file;
  size_t nodes;
  // Mesh nodes come first in the node list, so this is also the index of the first node that draws
  // no mesh. In beachball.pod nodes 0 to 3 draw and node 4 does not.
  uint32_t meshNodes;
  std::vector<std::string> materials;
  std::vector<std::string> textures;
  size_t cameras;
  size_t lights;
  uint32_t frames;
  // Compared as the reader reports it: head.pod and mallet.pod have 101 frames and still 0 here.
  uint32_t fps;
  std::vector<std::array<uint32_t, 3>> meshes;  // vertices, triangles, bone batches
};

const FixtureCase kFixtures[] = {
    {"beachball.pod",
     5,
     4,
     {"MatWhite", "MatRed", "MatBlue", "MatGreen"},
     {},
     0,
     0,
     0,
     0,
     {{383, 624, 0}, {105, 160, 0}, {105, 160, 0}, {105, 160, 0}}},
    {"diecube.pod", 3, 2, {"die", "eyes"}, {}, 0, 0, 0, 0, {{3557, 6816, 0}, {1869, 3360, 0}}},
    {"head.pod", 3, 1, {"head_polybump"}, {"Head_diffuse.bmp"}, 1, 0, 101, 0, {{153, 276, 0}}},
    {"hello-world.pod", 1, 1, {"MatLogo"}, {}, 0, 0, 0, 0, {{5020, 4992, 0}}},
    {"introducingpod_float.pod",
     8,
     4,
     {"Mat_Arm", "Mat_Base"},
     {"tex_arm.pvr", "tex_base.pvr", "tex_arm.png", "tex_base.png"},
     1,
     1,
     101,
     30,
     {{170, 216, 0}, {170, 216, 0}, {267, 368, 0}, {197, 390, 0}}},
    {"mallet.pod",
     11,
     3,
     {"Material #1"},
     {"mallet.png"},
     1,
     0,
     101,
     0,
     {{24, 12, 0}, {24, 12, 0}, {2245, 3475, 1}}},
    {"man.pod",
     44,
     3,
     {"Mat_body", "Mat_legs", "Mat_belt"},
     {"body.png", "legs.png", "belt.png"},
     1,
     1,
     17,
     25,
     {{1124, 1120, 2}, {340, 494, 1}, {208, 216, 1}}},
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// FixtureCase. Failures then show the file name instead of a dump of the struct.
void PrintTo(const FixtureCase& c, std::ostream* os) {
  *os << c.file;
}

class PodFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(PodFixture, LoadsWithItsMeshesNodesMaterialsAndAnimation) {
  const FixtureCase& c = GetParam();
  auto scene = ReadFixture(c.file);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->nodes.size(), c.nodes);
  EXPECT_EQ(scene->numMeshNodes, c.meshNodes);
  EXPECT_EQ(scene->cameras.size(), c.cameras);
  EXPECT_EQ(scene->lights.size(), c.lights);
  EXPECT_EQ(scene->numFrames, c.frames);
  EXPECT_EQ(scene->fps, c.fps);
  std::vector<std::string> materials, textures;
  for (const auto& m : scene->materials) materials.push_back(m.name);
  for (const auto& t : scene->textures) textures.push_back(t.name);
  EXPECT_EQ(materials, c.materials);
  EXPECT_EQ(textures, c.textures);

  ASSERT_EQ(scene->meshes.size(), c.meshes.size());
  for (size_t i = 0; i < c.meshes.size(); ++i) {
    SCOPED_TRACE("mesh " + std::to_string(i));
    const pod::Mesh& mesh = scene->meshes[i];
    EXPECT_EQ(mesh.numVertices, c.meshes[i][0]);
    EXPECT_EQ(mesh.numFaces, c.meshes[i][1]);
    EXPECT_EQ(mesh.boneBatches.Count(), c.meshes[i][2]);
    // No strips means plain triangle lists with three indices per face: the first mesh of
    // beachball.pod has 624 faces and so 1872 indices.
    EXPECT_TRUE(mesh.stripLengths.empty());
    EXPECT_EQ(mesh.indices.size(), size_t{mesh.numFaces} * 3);
    // The vertex data must be exactly as long as its vertices need, with nothing left over at the
    // end.
    EXPECT_EQ(mesh.interleaved.size(), size_t{mesh.numVertices} * mesh.Stride());
    EXPECT_EQ(mesh.positions.type, pod::DataType::Float);
    EXPECT_EQ(mesh.positions.offset, 0u);
    // Positions fill the first three 4-byte floats of a vertex, so the normals start at byte 12.
    EXPECT_EQ(mesh.normals.offset, 12u);
    EXPECT_EQ(mesh.IsSkinned(), c.meshes[i][2] > 0);
    const auto lo = platform::BoxMinimum(pod::MeshBox(mesh));
    const auto hi = platform::BoxMaximum(pod::MeshBox(mesh));
    // The z extent is not compared, so a mesh that is flat along z passes too.
    EXPECT_LT(lo.x, hi.x);
    EXPECT_LT(lo.y, hi.y);
  }
  for (size_t n = 0; n < scene->numMeshNodes; ++n) {
    // The cast turns a negative index into a huge one, so this one comparison catches both ends of
    // the range.
    EXPECT_LT(static_cast<size_t>(scene->nodes[n].index), scene->meshes.size());
  }
  // Every node has a finite world matrix across the animation, fractional frames included.
  const float last = scene->numFrames > 0 ? float(scene->numFrames - 1) : 0.0f;
  for (float frame : {0.0f, last * 0.37f, last}) {
    for (const Matrix16& m : pod::WorldMatrices(*scene, frame)) {
      EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); }));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Exported, PodFixture, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                           // Test names may hold letters, digits and underscores, so the suffix is
                           // cut off and dashes are replaced: hello-world.pod becomes hello_world.
                           // Two fixtures must not end up with the same name.
                           std::string name = info.param.file;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The skinned fixtures' vertex bone indices stay inside the bones of the batch that draws them.
TEST(PodFixtures, SkinnedVerticesIndexTheirBatchBones) {
  for (const char* file : {"man.pod", "mallet.pod"}) {
    SCOPED_TRACE(file);
    auto scene = ReadFixture(file);
    ASSERT_TRUE(scene);
    for (const pod::Mesh& mesh : scene->meshes) {
      if (!mesh.IsSkinned()) continue;
      EXPECT_EQ(mesh.boneIndices.components, 2u);
      EXPECT_EQ(mesh.boneWeights.components, 2u);
      const pod::BoneBatches& batches = mesh.boneBatches;
      for (size_t b = 0; b < batches.Count(); ++b) {
        // A batch stores its first triangle but no length, so it ends where the next one starts,
        // and the last one ends with the mesh. In man.pod the first mesh has 1120 triangles and
        // batches starting at 0 and 843, which cover 0-842 and 843-1119.
        const uint32_t end = b + 1 < batches.Count() ? batches.firstTriangle[b + 1] : mesh.numFaces;
        for (uint32_t t = batches.firstTriangle[b]; t < end; ++t) {
          for (int k = 0; k < 3; ++k) {
            float bones[2], weights[2];
            pod::ReadVertex(mesh, mesh.boneIndices, mesh.indices[t * 3 + k], bones, 2);
            pod::ReadVertex(mesh, mesh.boneWeights, mesh.indices[t * 3 + k], weights, 2);
            for (int i = 0; i < 2; ++i) {
              // A slot with no weight adds nothing to the vertex, so its bone index is not held to
              // the range.
              if (weights[i] > 0.0f) {
                // The index counts within the batch's own bone list, not among the scene's nodes,
                // so the batch's bone count is its limit.
                EXPECT_LT(bones[i], float(batches.boneCounts[b]));
              }
            }
          }
        }
      }
    }
  }
  auto man = ReadFixture("man.pod");
  ASSERT_TRUE(man);
  EXPECT_EQ(man->meshes[0].boneBatches.boneCounts, (std::vector<uint32_t>{9, 7}));
  EXPECT_EQ(man->meshes[0].boneBatches.firstTriangle, (std::vector<uint32_t>{0, 843}));
}

// The exporter aims each camera's −Y axis at its target node: a check, on files others wrote, of
// how stored rotations turn into matrices and how frames interpolate.
TEST(PodFixtures, CamerasLookAtTheirTargetsAtEveryFrame) {
  for (const char* file : {"head.pod", "introducingpod_float.pod", "mallet.pod", "man.pod"}) {
    SCOPED_TRACE(file);
    auto scene = ReadFixture(file);
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->cameras.size(), 1u);
    // Lights follow the mesh nodes and cameras follow the lights, so the first camera's node is
    // found by adding both counts. In man.pod that is 3 + 1 = node 4.
    const size_t cameraNode = scene->numMeshNodes + scene->lights.size();
    const float last = float(scene->numFrames - 1);
    for (float frame : {0.0f, 10.0f, 10.5f, last / 2, last}) {
      const Matrix16 eye = pod::WorldMatrix(*scene, cameraNode, frame);
      // Both matrices are taken at the same frame, since the target may move as well as the
      // camera.
      const Vec target = Translation(pod::WorldMatrix(*scene, scene->cameras[0].target, frame));
      Vec toward = {target.x - eye[12], target.y - eye[13], target.z - eye[14]};
      const float length = std::hypot(toward.x, toward.y, toward.z);
      toward = {toward.x / length, toward.y / length, toward.z / length};
      // Elements 4 to 6 are the camera's y axis in the world. Negated, they can be compared with a
      // direction of length 1 as long as the matrix does not scale.
      ExpectNear({-eye[4], -eye[5], -eye[6]}, toward, 0.02f);
    }
  }
}

// A walking figure skinned with the bone matrices keeps its shape: its triangle edges stretch a
// little at the joints, never by a limb's length (as they do with wrongly turned bones).
TEST(PodFixtures, SkinnedFigureKeepsItsShapeThroughTheWalk) {
  auto scene = ReadFixture("man.pod");
  ASSERT_TRUE(scene);
  for (size_t meshNode = 0; meshNode < scene->numMeshNodes; ++meshNode) {
    const pod::Mesh& mesh = scene->meshes[scene->nodes[meshNode].index];
    // Places each vertex at one frame by blending two bones by weight. Vertices that no triangle
    // uses stay at the origin, which does no harm as edges are measured through the indices. A
    // vertex shared by two batches keeps the result of the later one.
    auto skin = [&](float frame) {
      std::vector<Vec> out(mesh.numVertices);
      const pod::BoneBatches& batches = mesh.boneBatches;
      for (size_t b = 0; b < batches.Count(); ++b) {
        std::vector<Matrix16> bones;
        for (size_t j = 0; j < batches.boneCounts[b]; ++j) {
          bones.push_back(
              pod::BoneMatrix(*scene, meshNode, batches.bones[b * batches.maxBones + j], frame));
        }
        const uint32_t end = b + 1 < batches.Count() ? batches.firstTriangle[b + 1] : mesh.numFaces;
        for (uint32_t i = batches.firstTriangle[b] * 3; i < end * 3; ++i) {
          const uint16_t v = mesh.indices[i];
          float p[3], w[2], bi[2];
          pod::ReadVertex(mesh, mesh.positions, v, p, 3);
          pod::ReadVertex(mesh, mesh.boneWeights, v, w, 2);
          pod::ReadVertex(mesh, mesh.boneIndices, v, bi, 2);
          Vec sum{0, 0, 0};
          for (int k = 0; k < 2; ++k) {
            // The list of matrices was filled in the batch's order, so the vertex's batch-local
            // index picks the right one directly.
            const Vec q = Apply(bones[size_t(bi[k])], p);
            sum = {sum.x + w[k] * q.x, sum.y + w[k] * q.y, sum.z + w[k] * q.z};
          }
          out[v] = sum;
        }
      }
      return out;
    };
    // Frame 0 is the pose that edge lengths are measured against, so a fault that bends every
    // frame alike would not show here.
    const std::vector<Vec> rest = skin(0.0f);
    // Steps of a half are exact in a float, so the loop does reach 16, the last of the 17 frames,
    // after 32 poses. Every other pose lies between two stored frames.
    for (float frame = 0.5f; frame <= 16.0f; frame += 0.5f) {
      const std::vector<Vec> posed = skin(frame);
      float worst = 0.0f;
      for (size_t i = 0; i < mesh.indices.size(); ++i) {
        const uint16_t a = mesh.indices[i];
        // Pairs each corner with the next one and the third with the first again: indices 3, 4 and
        // 5 give the edges 3-4, 4-5 and 5-3.
        const uint16_t b = mesh.indices[i % 3 == 2 ? i - 2 : i + 1];
        worst =
            std::max(worst, std::fabs(Distance(posed[a], posed[b]) - Distance(rest[a], rest[b])));
      }
      EXPECT_LT(worst, 25.0f) << "mesh node " << meshNode << " frame "
                              << frame;  // the figure is ~200 tall
    }
  }
}

TEST(PodFixtures, FramesOutsideTheAnimationAreClamped) {
  auto scene = ReadFixture("introducingpod_float.pod");
  ASSERT_TRUE(scene);
  const size_t camera = scene->numMeshNodes + scene->lights.size();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(pod::WorldMatrix(*scene, camera, -3.0f), pod::WorldMatrix(*scene, camera, 0.0f));
  // NaN compares false with everything, so a clamp made of plain comparisons could let it through;
  // it has to count as frame 0.
  EXPECT_EQ(pod::WorldMatrix(*scene, camera, nan), pod::WorldMatrix(*scene, camera, 0.0f));
  // The file has 101 frames, so 100 is the last.
  EXPECT_EQ(pod::WorldMatrix(*scene, camera, 1000.0f), pod::WorldMatrix(*scene, camera, 100.0f));
  // The camera still moves at the end of the animation, so the match above comes from clamping and
  // not from a camera at rest.
  EXPECT_NE(pod::WorldMatrix(*scene, camera, 99.5f), pod::WorldMatrix(*scene, camera, 100.0f));
  // Asking for all matrices at once must give the same bits as asking for one node.
  EXPECT_EQ(pod::WorldMatrices(*scene, 42.25f)[camera], pod::WorldMatrix(*scene, camera, 42.25f));
}

TEST(PodFixtures, EveryTruncationIsRefused) {
  for (const auto& entry : std::filesystem::directory_iterator(podtest::FixtureDir())) {
    const std::vector<uint8_t> whole = podtest::ReadBytes(entry.path());
    SCOPED_TRACE(entry.path().filename().string());
    // Every cut of the small file, evenly spread cuts of the others.
    const size_t step = whole.size() < 16384 ? 1 : whole.size() / 97;
    for (size_t cut = 0; cut < whole.size(); cut += step) {
      std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
      std::string reason;
      EXPECT_FALSE(Read(part, &reason)) << "cut at " << cut;
      EXPECT_FALSE(reason.empty());
    }
  }
}

TEST(PodReader, SmallFileReadsWhatItHolds) {
  std::string reason;
  // The default Spec is the base for the tests below: one mesh with a single triangle, and two
  // nodes, the second a child of the first. Tests change just the fields they are about.
  auto scene = Read(Build(Spec{}), &reason);
  ASSERT_TRUE(scene) << reason;
  EXPECT_TRUE(reason.empty());
  ASSERT_EQ(scene->meshes.size(), 1u);
  const pod::Mesh& mesh = scene->meshes[0];
  EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(mesh.Stride(), 12u);
  float p[3];
  ASSERT_EQ(pod::ReadVertex(mesh, mesh.positions, 2, p, 3), 3u);
  EXPECT_EQ(p[0], 2.0f);
  EXPECT_EQ(p[1], 4.0f);
  // The return value is the number of components read. Vertex 3 is one past the end and the mesh
  // has no normals, so both calls give 0 instead of reading outside the data.
  EXPECT_EQ(pod::ReadVertex(mesh, mesh.positions, 3, p, 3), 0u);
  EXPECT_EQ(pod::ReadVertex(mesh, mesh.normals, 0, p, 3), 0u);
  EXPECT_EQ(platform::BoxMaximum(pod::MeshBox(mesh)).y, 4.0f);
  EXPECT_EQ(scene->textures[0].name, "wall.png");
  EXPECT_EQ(scene->materials[0].diffuseTexture, 0);
  EXPECT_EQ(scene->nodes[1].name, "child");
}

// Each strip takes its length + 2 indices (or vertices, without indices).
TEST(PodReader, StripsAndUnindexedFacesTakeTheirShareOfIndices) {
  Spec strips;
  strips.numStrips = 3;
  // The lengths count triangles: 4 + 2 + 6 = 12 faces, which take 6 + 4 + 8 = 18 indices.
  strips.stripLengths = {4, 2, 6};
  strips.numFaces = 12;
  strips.storedVertices = strips.numVertices = 8;
  strips.indices = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1};
  auto scene = Read(Build(strips));
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->meshes[0].stripLengths, (std::vector<uint32_t>{4, 2, 6}));
  EXPECT_EQ(scene->meshes[0].IndexCount(), 18u);
  EXPECT_EQ(scene->meshes[0].indices.size(), 18u);

  // One index short of 18 must be refused rather than the last strip being cut.
  strips.indices.pop_back();
  std::string reason;
  EXPECT_FALSE(Read(Build(strips), &reason));
  EXPECT_THAT(reason, HasSubstr("faces need 18 indices, 17 stored"));

  // Without indices the strips use up the vertices in order, so the 8 that were enough for the
  // indexed mesh no longer are.
  strips.indexed = false;
  EXPECT_FALSE(Read(Build(strips), &reason));
  EXPECT_THAT(reason, HasSubstr("faces need 18 vertices, 8 stored"));
  strips.storedVertices = strips.numVertices = 18;
  scene = Read(Build(strips), &reason);
  ASSERT_TRUE(scene) << reason;
  EXPECT_TRUE(scene->meshes[0].indices.empty());
}

// Material and texture references stay as stored: the model code substitutes its defaults for
// ones past its tables, so the file must still load.
TEST(PodReader, MaterialAndTextureReferencesAreLeftToTheCaller) {
  Spec s;
  s.nodeMaterial = 7;
  s.diffuseTexture = 9;
  auto scene = Read(Build(s));
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->nodes[0].material, 7);
  EXPECT_EQ(scene->materials[0].diffuseTexture, 9);
}

TEST(PodReader, UnknownBlocksAreSkipped) {
  Spec withUnknown;
  withUnknown.unknownBlocks = true;
  auto plain = Read(Build(Spec{}));
  std::string reason;
  auto skipped = Read(Build(withUnknown), &reason);
  ASSERT_TRUE(skipped) << reason;
  // Compares the whole scene, so an unknown block may not shift or change any value read after it.
  EXPECT_EQ(*skipped, *plain);
}

// A child moving along z under a parent at (1, 0, 0) that is turned a quarter about y: halfway
// through, the child is 5 along z in the parent's frame, which the turn carries to +x.
TEST(PodReader, WorldMatrixInterpolatesAndFollowsTheParentChain) {
  Spec s;
  // The sine and cosine of 45 degrees, half the quarter turn, as a quaternion holds the half
  // angle.
  const float h = std::sqrt(0.5f);
  s.rotation0 = {0, -h, 0, h};  // a quarter turn about +y, stored as the conjugate
  auto scene = Read(Build(s));
  ASSERT_TRUE(scene);
  ExpectNear(Translation(pod::WorldMatrix(*scene, 1, 0.5f)), {6, 0, 0}, 1e-5f);
  // At the last frame the child is 10 along z, which the parent's turn and offset make 1 + 10 = 11
  // along x.
  ExpectNear(Translation(pod::WorldMatrix(*scene, 1, 1.0f)), {11, 0, 0}, 1e-5f);
  // The local matrix leaves the parent out, so a quarter of the way is simply 2.5 along z.
  ExpectNear(Translation(pod::LocalMatrix(*scene, 1, 0.25f)), {0, 0, 2.5f}, 1e-5f);
  // The parent's x axis turns to −z.
  const Matrix16 parent = pod::WorldMatrix(*scene, 0, 0.0f);
  ExpectNear({parent[0], parent[1], parent[2]}, {0, 0, -1}, 1e-6f);
  EXPECT_EQ(pod::WorldMatrix(*scene, 99, 0.0f),
            pod::LocalMatrix(*scene, 99, 0.0f));  // out of range: identity
}

TEST(PodReader, MatrixChannelTakesTheEarlierFrame) {
  Spec s;
  s.matrixNode = true;
  s.numNodes = 3;
  auto scene = Read(Build(s));
  ASSERT_TRUE(scene);
  // Stored matrices are not blended: frame 0.7 still gives the matrix of frame 0, to the last
  // digit, and the next one takes over at frame 1.
  ExpectNear(Translation(pod::WorldMatrix(*scene, 2, 0.7f)), {5, 6, 7}, 0.0f);
  ExpectNear(Translation(pod::WorldMatrix(*scene, 2, 1.0f)), {8, 9, 10}, 0.0f);
}

// The bone matrix carries a mesh point from where it was bound to where the bone has gone.
TEST(PodReader, BoneMatrixFollowsTheBoneFromItsFirstFrame) {
  auto scene = Read(Build(Spec{}));
  ASSERT_TRUE(scene);
  const float point[3] = {1, 2, 3};
  // Node 1 moves by (0, 0, 10) over the animation; the mesh node's own placement is undone.
  ExpectNear(Apply(pod::BoneMatrix(*scene, 0, 1, 1.0f), point), {2, 2, 13}, 1e-5f);
  // At frame 0 the bone has not moved yet. The step in x from 1 to 2 is there at both frames, and
  // just z differs: 3 here, 13 at frame 1.
  ExpectNear(Apply(pod::BoneMatrix(*scene, 0, 1, 0.0f), point), {2, 2, 3}, 1e-5f);
}

struct FaultCase {
  const char* name;
  // Changes a default Spec before it is built. The rest of the file should stay valid, or the
  // reader may stop at another fault first and report a different reason.
  std::function<void(Spec&)> breakIt;
  // A piece of the message, not all of it, so wording around it may change freely.
  const char* reason;
};

const FaultCase kFaults[] = {
    {"wrong version", [](Spec& s) { s.version = "AB.POD.1.0"; }, "unsupported POD version"},
    {"index past the vertices",
     [](Spec& s) {
       // The triangle has vertices 0 to 2, so 3 is the first index out of range.
       s.indices = {0, 1, 3};
     },
     "index 3 out of range"},
    {"fewer indices than faces", [](Spec& s) { s.numFaces = 2; }, "faces need 6 indices, 3 stored"},
    {"vertices past the interleaved data", [](Spec& s) { s.numVertices = 4; },
     "need more than the 36"},
    {"attribute past its vertex", [](Spec& s) { s.positionOffset = 4; },
     "does not fit in a 12-byte vertex"},
    {"unknown data type", [](Spec& s) { s.positionType = 77; }, "unknown data type 77"},
    {"mesh count above the meshes", [](Spec& s) { s.numMeshes = 2; },
     "announces 2 meshes, 1 stored"},
    {"node count below the nodes", [](Spec& s) { s.numNodes = 1; }, "announces 1 nodes, 2 stored"},
    {"mesh node naming an absent mesh", [](Spec& s) { s.meshNodeIndex = 1; },
     "mesh 1 out of range"},
    {"parent out of range", [](Spec& s) { s.parent1 = 5; }, "parent 5 out of range"},
    {"parent loop", [](Spec& s) { s.parent0 = 1; }, "parent chain loops"},
    {"animation shorter than the frames", [](Spec& s) { s.numFrames = 3; },
     "2 values for 3 frames"},
    {"animation not whole values",
     [](Spec& s) {
       // Four floats are one position and a third of another.
       s.positions1 = {0, 0, 0, 1};
     },
     "not whole values of 3"},
    {"strips without their lengths", [](Spec& s) { s.numStrips = 1; },
     "1 strips announced, 0 lengths"},
    {"texture sets without their blocks", [](Spec& s) { s.numUvw = 1; },
     "1 texture coordinate sets"},
    {"bone batch naming an absent node",
     [](Spec& s) {
       // Two slots, both in use: bone 1 is a real node, while 9 lies past the two nodes stored.
       s.batchCount = 1, s.batchMax = 2, s.batchBones = {1, 9}, s.batchBoneCounts = {2},
       s.batchOffsets = {0};
     },
     "names node 9, out of range"},
    {"bone batch above its slots",
     [](Spec& s) {
       // The one bone listed is valid; the fault is the count of 2 in a batch with a single slot.
       s.batchCount = 1, s.batchMax = 1, s.batchBones = {1}, s.batchBoneCounts = {2},
       s.batchOffsets = {0};
     },
     "uses 2 bones, at most 1"},
    {"bone batch starting past the faces",
     [](Spec& s) {
       // The mesh has one triangle, so a batch cannot start at number 2.
       s.batchCount = 1, s.batchMax = 1, s.batchBones = {1}, s.batchBoneCounts = {1},
       s.batchOffsets = {2};
     },
     "starts at triangle 2"},
    {"bone batch tables too short",
     [](Spec& s) {
       // Two batches are announced, but the count and offset tables hold one entry each.
       s.batchCount = 2, s.batchMax = 1, s.batchBones = {1}, s.batchBoneCounts = {1},
       s.batchOffsets = {0};
     },
     "shorter batch tables"},
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class PodFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PodFault, IsRefusedWithItsReason) {
  Spec s;
  GetParam().breakIt(s);
  std::string reason;
  EXPECT_FALSE(Read(Build(s), &reason));
  EXPECT_THAT(reason, HasSubstr(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(Faults, PodFault, ::testing::ValuesIn(kFaults), [](const auto& info) {
  // Spaces are the one thing replaced, so names in the fault table must be unique and otherwise
  // made of letters, digits and underscores.
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
});

TEST(PodReader, BrokenStreamsAreRefused) {
  // These faults lie in the bytes themselves, so they are made by editing a finished file. A block
  // marker is 8 bytes, a 4-byte tag and then a 4-byte length, low byte first. Setting bytes 4 and
  // 5 to 0xFF therefore makes the first block claim 65535 bytes, and dropping 5 bytes at the end
  // leaves 3 of the last marker.
  const std::vector<uint8_t> good = Build(Spec{});
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> breakIt;
    const char* reason;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "empty file"},
      {"big-endian", [](auto& b) { b[0] = 0, b[1] = 0, b[2] = 0x03, b[3] = 0xE8; }, "big-endian"},
      {"not a POD", [](auto& b) { b[0] = 'P'; }, "no version block"},
      {"version block past the end", [](auto& b) { b[4] = 0xFF, b[5] = 0xFF; },
       "claims 65535 bytes"},
      {"no scene", [](auto& b) { b.resize(19 + 8 + 15 + 8); }, "no scene block"},
      {"half a marker", [](auto& b) { b.resize(b.size() - 5); }, "ends inside a block marker"},
      {"leaf with the wrong size",
       [](auto& b) {
         // The first scene value (camera count) claims 2 bytes.
         const size_t at = 19 + 8 + 15 + 8 + 8 + 4;
         // The scene block starts at byte 50, where the "no scene" case cuts. Its 8-byte marker
         // and the value's 4-byte tag put the length at byte 62, and changing the low byte is
         // enough.
         b[at] = 2;
       },
       "holds 2 bytes, 4 expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils its own copy, so faults do not add up.
    std::vector<uint8_t> bytes = good;
    c.breakIt(bytes);
    std::string reason;
    EXPECT_FALSE(Read(bytes, &reason));
    EXPECT_THAT(reason, HasSubstr(c.reason));
  }
}

TEST(PodReader, EveryTruncationOfASmallFileIsRefused) {
  const std::vector<uint8_t> whole = Build(Spec{});
  // Cuts that fall exactly between two blocks are among these, so the reader must insist on the
  // closing markers and not just on whole blocks. Cut 0 is the empty file.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::string reason;
    EXPECT_FALSE(Read({whole.begin(), whole.begin() + cut}, &reason)) << "cut at " << cut;
  }
}

}  // namespace
