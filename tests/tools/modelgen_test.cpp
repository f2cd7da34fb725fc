// The model compiler's output: models that read back in the game's vertex formats, bounds files
// that hold the animated jewels, a clip table with every clip the jewels play, textures for every
// name the models hold, and geometry that lands where the scene files place it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/xml.h"
#include "definitions/readers.h"
#include "platform/image.h"
#include "platform/pod.h"
#include "tools/modelgen/content.h"
#include "tools/modelgen/geometry.h"
#include "tools/modelgen/jewels.h"
#include "tools/modelgen/textures.h"

namespace {

using platform::Point3;
using tools::modelgen::GeneratedFile;
namespace pod = platform::pod;
namespace mg = tools::modelgen;
using mg::operator-;
using mg::operator+;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the build generated, in the order the compiler made it (its stamp lists the files).
const std::vector<GeneratedFile>& Content() {
  static const std::vector<GeneratedFile> kContent = [] {
    std::vector<GeneratedFile> files;
    std::ifstream stamp(ZANTHELO_BINARY_DIR "/tools/modelgen.stamp");
    for (std::string path; std::getline(stamp, path);) {
      if (!path.empty())
        files.push_back({path, ReadBytes(ZANTHELO_BINARY_DIR "/content-models/" + path)});
    }
    return files;
  }();
  return kContent;
}

const GeneratedFile* Find(const std::string& path) {
  for (const GeneratedFile& f : Content())
    if (f.path == path) return &f;
  return nullptr;
}

pod::Scene ReadModel(const std::string& name) {
  const GeneratedFile* file = Find("res-pc/meshes/" + name);
  if (file == nullptr) {
    ADD_FAILURE() << name << " was not generated";
    return {};
  }
  std::string reason;
  auto scene = pod::ReadScene(file->bytes, &reason);
  if (!scene) {
    ADD_FAILURE() << name << ": " << reason;
    return {};
  }
  return *scene;
}

std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (const GeneratedFile& f : Content()) {
    if (f.path.ends_with(".pod")) names.push_back(f.path.substr(std::strlen("res-pc/meshes/")));
  }
  return names;
}

const std::vector<std::string> kColours = {"green", "blue",   "yellow", "purple",
                                           "red",   "orange", "white"};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Point3 Apply(const Point3& p, const platform::Matrix16& m) {
  return mg::TransformPoint(p, m);
}

// Where the drawn model puts a point of its file: turned by the draw turn, then placed.
Point3 DrawTurned(const Point3& p) {
  return Apply(p, mg::RotationY(mg::kDrawTurnRadians));
}

std::vector<Point3> Positions(const pod::Mesh& mesh) {
  std::vector<Point3> out;
  for (uint32_t v = 0; v < mesh.numVertices; ++v) {
    float xyz[3];
    pod::ReadVertex(mesh, mesh.positions, v, xyz, 3);
    out.push_back({xyz[0], xyz[1], xyz[2]});
  }
  return out;
}

TEST(ModelContent, EveryDataFileModelIsGenerated) {
  std::set<std::string> expected = {"gridcell.pod", "interface.pod", "logo.pod"};
  for (const std::string& c : kColours) {
    expected.insert("gem_" + c + ".pod");
    expected.insert("orb_" + c + ".pod");
  }
  for (const char* mode : mg::kModeNames) {
    expected.insert(std::string("board_") + mode + ".pod");
    expected.insert(std::string("preview_") + mode + ".pod");
  }
  // The names the data files hold are the ones generated.
  std::vector<JewelDefinition> jewels;
  auto reader = CreateXmlReaderFromMemory(
      ReadText(ZANTHELO_SOURCE_DIR "/content/res-common/common/jewels.xml"));
  ReadJewels(*reader, jewels);
  ASSERT_EQ(jewels.size(), 42u);
  for (const JewelDefinition& j : jewels) EXPECT_TRUE(expected.count(j.name)) << j.name;
  std::vector<ModeDefinition> modes;
  reader = CreateXmlReaderFromMemory(
      ReadText(ZANTHELO_SOURCE_DIR "/content/res-common/common/modes.xml"));
  ReadModes(*reader, modes);
  ASSERT_EQ(modes.size(), mg::kModeNames.size());
  for (const ModeDefinition& m : modes) {
    EXPECT_TRUE(expected.count(m.board_model)) << m.board_model;
    EXPECT_TRUE(expected.count(m.preview_model)) << m.preview_model;
  }
  const std::vector<std::string> names = ModelNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
}

TEST(ModelContent, ModelsReadBackInTheirVertexFormats) {
  for (const std::string& name : ModelNames()) {
    SCOPED_TRACE(name);
    const pod::Scene scene = ReadModel(name);
    const bool jewel = name.starts_with("gem_") || name.starts_with("orb_");
    const bool board = name.starts_with("board_");
    ASSERT_GE(scene.numMeshNodes, 1u);
    ASSERT_FALSE(scene.textures.empty()) << "a model without textures falls back on the defaults";
    for (uint32_t n = 0; n < scene.numMeshNodes; ++n) {
      const pod::Node& node = scene.nodes[n];
      ASSERT_GE(node.index, 0);
      ASSERT_LT(static_cast<size_t>(node.index), scene.meshes.size());
      ASSERT_GE(node.material, 0);
      ASSERT_LT(static_cast<size_t>(node.material), scene.materials.size());
      const pod::Mesh& mesh = scene.meshes[static_cast<size_t>(node.index)];
      EXPECT_TRUE(mesh.IsInterleaved());
      EXPECT_TRUE(mesh.stripLengths.empty());
      EXPECT_EQ(mesh.IndexCount(), mesh.indices.size());
      EXPECT_EQ(mesh.Stride(), jewel ? 68u : board ? 64u : 56u);
      EXPECT_EQ(mesh.uvs.size(), board ? 2u : 1u);
      EXPECT_EQ(mesh.IsSkinned(), jewel);
      // Normals and tangents are unit vectors at right angles: the bump mapping needs both.
      for (uint32_t v = 0; v < mesh.numVertices; v += 7) {
        float n3[3], t3[3];
        pod::ReadVertex(mesh, mesh.normals, v, n3, 3);
        pod::ReadVertex(mesh, mesh.tangents, v, t3, 3);
        const Point3 normal{n3[0], n3[1], n3[2]}, tangent{t3[0], t3[1], t3[2]};
        ASSERT_NEAR(mg::Length(normal), 1.0f, 1e-3f) << "vertex " << v;
        ASSERT_NEAR(mg::Length(tangent), 1.0f, 1e-3f) << "vertex " << v;
        ASSERT_NEAR(mg::Dot(normal, tangent), 0.0f, 1e-3f) << "vertex " << v;
      }
    }
    for (const pod::Material& m : scene.materials) {
      for (int32_t t : {m.diffuseTexture, m.ambientTexture}) {
        EXPECT_LT(t, static_cast<int32_t>(scene.textures.size())) << m.name;
      }
    }
    // Jewels reflect their surroundings; the boards carry their lightmap in the last material.
    EXPECT_EQ(jewel, scene.materials[0].name.starts_with("crystal_a")) << scene.materials[0].name;
    EXPECT_EQ(board, scene.materials.back().ambientTexture >= 0);
    if (jewel) {
      EXPECT_EQ(scene.numFrames, static_cast<uint32_t>(mg::JewelFrameCount()));
    }
  }
}

TEST(ModelContent, SkinnedBatchesFitTheBoneLimit) {
  for (const std::string& name : ModelNames()) {
    const pod::Scene scene = ReadModel(name);
    for (const pod::Mesh& mesh : scene.meshes) {
      if (!mesh.IsSkinned()) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(mesh.boneIndices.components, 2u);
      EXPECT_EQ(mesh.boneWeights.components, 2u);
      ASSERT_GE(mesh.boneBatches.Count(), 1u);
      EXPECT_EQ(mesh.boneBatches.firstTriangle[0], 0u);
      for (size_t b = 0; b < mesh.boneBatches.Count(); ++b) {
        EXPECT_LE(mesh.boneBatches.boneCounts[b], 9u);
        for (uint32_t j = 0; j < mesh.boneBatches.boneCounts[b]; ++j) {
          const int32_t bone = mesh.boneBatches.bones[b * mesh.boneBatches.maxBones + j];
          EXPECT_GE(bone, static_cast<int32_t>(scene.numMeshNodes));
          EXPECT_LT(bone, static_cast<int32_t>(scene.nodes.size()));
        }
      }
    }
  }
}

// Horizontal reach of a jewel from its cell centre, as drawn at rest.
float Reach(const pod::Scene& scene) {
  float reach = 0.0f;
  for (const Point3& p : Positions(scene.meshes[0])) reach = std::max(reach, std::hypot(p.x, p.z));
  return reach;
}

TEST(ModelContent, JewelsFitTheirCellAndDifferInShape) {
  std::set<std::pair<long, long>> outlines;
  for (const char* family : {"gem_", "orb_"}) {
    for (const std::string& colour : kColours) {
      const pod::Scene scene = ReadModel(family + colour + ".pod");
      SCOPED_TRACE(family + colour);
      // Spinning neighbours one unit apart never touch.
      EXPECT_LT(Reach(scene), 0.46f);
      EXPECT_GT(Reach(scene), 0.3f);
      // The outline seen from above: extent across and along the board, as drawn at rest.
      platform::Box8 box = platform::BoxFromPoints(Positions(scene.meshes[0]));
      for (Point3& p : box) p = DrawTurned(p);
      const Point3 lo = platform::BoxMinimum(box), hi = platform::BoxMaximum(box);
      // With the facets: how many ways the surface faces.
      std::set<std::array<long, 3>> facing;
      const pod::Mesh& mesh = scene.meshes[0];
      for (uint32_t v = 0; v < mesh.numVertices; ++v) {
        float n[3];
        pod::ReadVertex(mesh, mesh.normals, v, n, 3);
        facing.insert({std::lround(n[0] * 100), std::lround(n[1] * 100), std::lround(n[2] * 100)});
      }
      outlines.insert(
          {std::lround((hi.x - lo.x) * 1000) * 100000 + std::lround((hi.z - lo.z) * 1000),
           static_cast<long>(facing.size())});
    }
  }
  EXPECT_EQ(outlines.size(), 14u) << "every kind has its own figure";
}

// The cut figures are flat faces meeting the sphere and each other edge to edge: welded by
// position, the orb's body (all but its equator ring, a separate open tube) has every edge in
// exactly two triangles, so no gap and no point lying on another triangle's edge can open a
// crack.
TEST(ModelContent, OrbBodiesAreClosed) {
  for (const std::string& colour : kColours) {
    SCOPED_TRACE(colour);
    const pod::Scene scene = ReadModel("orb_" + colour + ".pod");
    ASSERT_FALSE(scene.meshes.empty());
    const pod::Mesh& mesh = scene.meshes[0];
    const std::vector<Point3> positions = Positions(mesh);
    // One id per place.
    std::vector<size_t> id(positions.size());
    std::vector<Point3> places;
    for (size_t v = 0; v < positions.size(); ++v) {
      size_t found = places.size();
      for (size_t p = 0; p < places.size() && found == places.size(); ++p) {
        if (mg::Length(places[p] - positions[v]) < 1e-5f) found = p;
      }
      if (found == places.size()) places.push_back(positions[v]);
      id[v] = found;
    }
    std::map<std::pair<size_t, size_t>, int> edges;
    std::vector<std::array<size_t, 3>> triangles;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      const std::array<size_t, 3> t = {id[mesh.indices[i]], id[mesh.indices[i + 1]],
                                       id[mesh.indices[i + 2]]};
      if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;  // at the poles
      triangles.push_back(t);
      for (int e = 0; e < 3; ++e) {
        ++edges[std::minmax(t[e], t[(e + 1) % 3])];
      }
    }
    // The body: every place joined by edges to the top of the orb.
    size_t top = 0;
    for (size_t p = 0; p < places.size(); ++p) {
      if (places[p].y > places[top].y) top = p;
    }
    std::vector<bool> body(places.size(), false);
    body[top] = true;
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [edge, count] : edges) {
        if (body[edge.first] != body[edge.second]) {
          body[edge.first] = body[edge.second] = true;
          grew = true;
        }
      }
    }
    size_t bodyEdges = 0;
    for (const auto& [edge, count] : edges) {
      if (!body[edge.first]) continue;
      ++bodyEdges;
      EXPECT_EQ(count, 2) << "edge " << places[edge.first].x << "," << places[edge.first].y << ","
                          << places[edge.first].z << " to " << places[edge.second].x << ","
                          << places[edge.second].y << "," << places[edge.second].z;
    }
    EXPECT_GT(bodyEdges, 100u);
    // The lowest point belongs to the body too: it is one surface round the whole sphere.
    size_t bottom = 0;
    for (size_t p = 0; p < places.size(); ++p) {
      if (places[p].y < places[bottom].y) bottom = p;
    }
    EXPECT_TRUE(body[bottom]);
  }
}

// A model says it is a closed solid only when every triangle is wound clockwise as seen from
// where its normals point (the cross product of its edges points inward): the game culls the
// faces wound the other way, and a triangle wound wrongly would vanish. The orbs are such solids;
// the cut stones are not flagged.
TEST(ModelContent, ClosedJewelsWindEveryTriangleClockwiseFromOutside) {
  for (const std::string figure : {"orb_", "gem_"}) {
    for (const std::string& colour : kColours) {
      SCOPED_TRACE(figure + colour);
      const pod::Scene scene = ReadModel(figure + colour + ".pod");
      ASSERT_EQ(scene.materials.size(), 1u);
      const bool closed = (scene.materials[0].flags & pod::kMaterialClosed) != 0;
      EXPECT_EQ(closed, figure == "orb_");
      if (!closed) continue;
      const pod::Mesh& mesh = scene.meshes[0];
      const std::vector<Point3> positions = Positions(mesh);
      auto normal = [&](uint32_t v) {
        float n[3];
        pod::ReadVertex(mesh, mesh.normals, v, n, 3);
        return Point3{n[0], n[1], n[2]};
      };
      size_t wound = 0;
      for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        const Point3 edges = mg::Cross(positions[b] - positions[a], positions[c] - positions[a]);
        if (mg::Length(edges) < 1e-9f) continue;  // at the poles
        const Point3 outward = normal(a) + normal(b) + normal(c);
        EXPECT_LT(mg::Dot(edges, outward), 0.0f) << "triangle " << i / 3;
        ++wound;
      }
      EXPECT_GT(wound, 500u);
    }
  }
}

// --- Bounds files -------------------------------------------------------------------------------

struct Bounds {
  int32_t frames = 0;
  platform::Box8 overall;
  float overallSphere[4];
  std::vector<platform::Box8> boxes;
  std::vector<std::array<float, 4>> spheres;
};

// Reads what the game's loader reads, refusing what it would refuse.
bool ParseBounds(const std::vector<uint8_t>& bytes, Bounds& out) {
  if (bytes.size() < 130 || std::memcmp(bytes.data(), "BM.BVH.1.0", 10) != 0) return false;
  std::memcpy(&out.frames, bytes.data() + 14, 4);
  if (out.frames < 0 || bytes.size() != 130 + 112 * static_cast<size_t>(out.frames)) return false;
  const uint8_t* p = bytes.data() + 18;
  auto box = [&p](platform::Box8& b) {
    for (Point3& c : b) {
      std::memcpy(&c, p, 12);
      p += 12;
    }
  };
  box(out.overall);
  std::memcpy(out.overallSphere, p, 16);
  p += 16;
  out.boxes.resize(static_cast<size_t>(out.frames));
  out.spheres.resize(static_cast<size_t>(out.frames));
  for (auto& b : out.boxes) box(b);
  for (auto& s : out.spheres) {
    std::memcpy(s.data(), p, 16);
    p += 16;
  }
  return true;
}

// The jewel's vertices where the skinned draw puts them at a frame.
std::vector<Point3> SkinnedAt(const pod::Scene& scene, float frame) {
  const pod::Mesh& mesh = scene.meshes[0];
  std::vector<Point3> out;
  const platform::Matrix16 bone =
      pod::BoneMatrix(scene, 0, static_cast<size_t>(mesh.boneBatches.bones[0]), frame);
  for (const Point3& p : Positions(mesh)) out.push_back(Apply(p, bone));
  return out;
}

bool Inside(const Point3& p, const platform::Box8& box, float slack) {
  const Point3 lo = platform::BoxMinimum(box), hi = platform::BoxMaximum(box);
  return p.x >= lo.x - slack && p.y >= lo.y - slack && p.z >= lo.z - slack && p.x <= hi.x + slack &&
         p.y <= hi.y + slack && p.z <= hi.z + slack;
}

TEST(BoundsFiles, AreWellFormedAndHoldTheAnimatedJewel) {
  const auto& clips = mg::JewelClips();
  for (const std::string model : {"gem_red", "gem_white", "orb_blue"}) {
    SCOPED_TRACE(model);
    const GeneratedFile* file = Find("res-pc/meshes/" + model + ".bvh");
    ASSERT_NE(file, nullptr);
    Bounds bounds;
    ASSERT_TRUE(ParseBounds(file->bytes, bounds));
    const pod::Scene scene = ReadModel(model + ".pod");
    ASSERT_EQ(bounds.frames, static_cast<int32_t>(scene.numFrames));
    // Each frame's box holds the jewel at that frame and on its way to the next frame of its clip.
    for (const mg::Clip& clip : clips) {
      for (int f = clip.first; f < clip.end; f += 3) {
        for (float step : {0.0f, 0.25f, 0.75f}) {
          const float at = std::min(f + step, static_cast<float>(clip.end - 1));
          for (const Point3& p : SkinnedAt(scene, at)) {
            ASSERT_TRUE(Inside(p, bounds.boxes[static_cast<size_t>(f)], 1e-3f))
                << clip.name << " at " << at;
            ASSERT_TRUE(Inside(p, bounds.overall, 1e-3f));
          }
        }
        // Each sphere is the box's: centre and half diagonal.
        const platform::Box8& box = bounds.boxes[static_cast<size_t>(f)];
        const Point3 lo = platform::BoxMinimum(box), hi = platform::BoxMaximum(box);
        const auto& s = bounds.spheres[static_cast<size_t>(f)];
        EXPECT_NEAR(s[0], (lo.x + hi.x) * 0.5f, 1e-5f);
        EXPECT_NEAR(s[2], (lo.z + hi.z) * 0.5f, 1e-5f);
        EXPECT_NEAR(s[3], mg::Length(hi - lo) * 0.5f, 1e-5f);
        EXPECT_EQ(box[0], lo);
        EXPECT_EQ(box[7], hi);
      }
    }
  }
}

TEST(BoundsFiles, OnlySkinnedModelsHaveThem) {
  for (const std::string& name : ModelNames()) {
    const bool skinned = ReadModel(name).meshes[0].IsSkinned();
    EXPECT_EQ(skinned, Find("res-pc/meshes/" + name.substr(0, name.size() - 4) + ".bvh") != nullptr)
        << name;
  }
}

// --- Clip table ---------------------------------------------------------------------------------

struct ClipRecord {
  int first = 0, end = 0, event = -1;
};

// Read as the game reads it: every "animation" and "clip" element, clip attributes by position.
std::map<std::string, ClipRecord> ReadClips(const std::string& text, float& fps) {
  std::map<std::string, ClipRecord> clips;
  fps = 30.0f;
  auto reader = CreateXmlReaderFromMemory(text);
  while (reader->Read()) {
    if (reader->NodeType() != XmlNodeType::Element) continue;
    const std::string element = reader->NodeName();
    if (element == "animation") fps = reader->AttributeAsFloat("fps");
    if (element != "clip" || reader->AttributeCount() < 1) continue;
    ClipRecord r{reader->AttributeAsInt(1), reader->AttributeAsInt(2),
                 reader->AttributeCount() > 3 ? reader->AttributeAsInt(3) : -1};
    clips.emplace(reader->AttributeValue(0), r);
  }
  return clips;
}

// Every clip the jewels play, with the cells it moves the jewel (columns along x, rows along z).
struct Played {
  std::string name;
  float dx, dz;
};
std::vector<Played> PlayedClips() {
  std::vector<Played> out = {{"rotate", 0, 0},    {"appear", 0, 0},    {"shake", 0, 0},
                             {"disappear", 0, 0}, {"moveleft", -1, 0}, {"moveright", 1, 0},
                             {"moveup", 0, -1},   {"movedown", 0, 1},  {"goleft", -1, 0},
                             {"goright", 1, 0},   {"goup", 0, -1},     {"godown", 0, 1}};
  for (int n = 1; n <= 7; ++n)
    out.push_back({"cascade" + std::to_string(n), 0, static_cast<float>(-n)});
  return out;
}

TEST(ClipTable, HoldsEveryClipTheJewelsPlay) {
  const GeneratedFile* file = Find("res-common/anims/jewel_clips.xml");
  ASSERT_NE(file, nullptr);
  float fps = 0.0f;
  const auto clips = ReadClips(std::string(file->bytes.begin(), file->bytes.end()), fps);
  EXPECT_EQ(fps, 30.0f);
  EXPECT_EQ(clips.size(), PlayedClips().size());
  std::vector<std::pair<int, int>> ranges;
  std::set<int> events;
  for (const Played& played : PlayedClips()) {
    SCOPED_TRACE(played.name);
    auto it = clips.find(played.name);
    ASSERT_NE(it, clips.end());
    const ClipRecord& c = it->second;
    // At least two frames: a loop of one frame would never leave it.
    EXPECT_LT(c.first + 1, c.end);
    EXPECT_LE(c.end, mg::JewelFrameCount());
    ranges.push_back({c.first, c.end});
    if (played.name.starts_with("cascade")) {
      // The landing sound fires inside the fall, before it holds on its last frame.
      EXPECT_GT(c.event, c.first);
      EXPECT_LT(c.event, c.end - 1);
      EXPECT_TRUE(events.insert(c.event).second) << "one event per frame number";
    } else {
      EXPECT_EQ(c.event, -1);
    }
  }
  EXPECT_EQ(clips.at("rotate").first, 0) << "the rest pose is the bind pose";
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i) EXPECT_LE(ranges[i - 1].second, ranges[i].first);
}

// The jewel's centre in the scene, relative to its cell, as the board draws it: skinned, turned by
// the draw turn and by the jewel's own turn.
Point3 JewelCentre(const pod::Scene& scene, float frame) {
  const platform::Matrix16 bone = pod::BoneMatrix(scene, 0, 1, frame);
  const platform::Matrix16 turns =
      mg::Multiply(mg::RotationY(mg::kDrawTurnRadians), mg::RotationY(mg::kJewelTurnRadians));
  return Apply(Apply({0, 0, 0}, bone), turns);
}

float Scale(const pod::Scene& scene, float frame) {
  const platform::Matrix16 bone = pod::BoneMatrix(scene, 0, 1, frame);
  return mg::Length(mg::TransformDirection({1, 0, 0}, bone));
}

TEST(ClipTable, ClipsCarryTheJewelByTheirDisplacement) {
  const pod::Scene scene = ReadModel("gem_orange.pod");
  std::map<std::string, mg::Clip> clips;
  for (const mg::Clip& c : mg::JewelClips()) clips[c.name] = c;
  for (const Played& played : PlayedClips()) {
    SCOPED_TRACE(played.name);
    const mg::Clip& c = clips.at(played.name);
    const Point3 start = JewelCentre(scene, static_cast<float>(c.first));
    EXPECT_NEAR(mg::Length(start), 0.0f, 1e-4f) << "starts in its cell";
    const Point3 end = JewelCentre(scene, static_cast<float>(c.end - 1));
    EXPECT_NEAR(end.x, played.dx, 1e-3f);
    EXPECT_NEAR(end.y, 0.0f, 1e-3f);
    EXPECT_NEAR(end.z, played.dz, 1e-3f);
    if (c.event >= 0) {
      EXPECT_NEAR(JewelCentre(scene, static_cast<float>(c.event)).z, played.dz, 1e-3f) << "landed";
    }
    if (played.name == "disappear") {
      EXPECT_LT(Scale(scene, static_cast<float>(c.end - 1)), 0.05f);
    } else {
      // Hands over to the rest pose without a jump.
      EXPECT_NEAR(Scale(scene, static_cast<float>(c.end - 1)), 1.0f, 1e-4f);
      EXPECT_NEAR(Scale(scene, static_cast<float>(c.first)), played.name == "appear" ? 0.05f : 1.0f,
                  1e-4f);
    }
  }
  // The spin loops seamlessly: its last frame is its first.
  const mg::Clip& rotate = clips.at("rotate");
  const auto first = pod::BoneMatrix(scene, 0, 1, static_cast<float>(rotate.first));
  const auto last = pod::BoneMatrix(scene, 0, 1, static_cast<float>(rotate.end - 1));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(first[i], last[i], 1e-4f);
}

// --- Textures -----------------------------------------------------------------------------------

std::string DdsName(const std::string& name) {
  if (name.find(".dds") != std::string::npos) return name;
  return name.substr(0, name.rfind('.')) + ".dds";
}

std::string BumpName(const std::string& name) {
  if (name.find(".dds") != std::string::npos) return name;
  return name.substr(0, name.rfind('.')) + "_bump.dds";
}

platform::Image DecodeTexture(const std::string& name) {
  const GeneratedFile* file = Find("res-pc/textures/" + name);
  if (file == nullptr) {
    ADD_FAILURE() << name << " was not generated";
    return {};
  }
  platform::ImageResult result = platform::DecodeDds(file->bytes);
  EXPECT_TRUE(result.ok()) << name << ": " << result.error;
  return result.image;
}

bool IsCrystal(const std::string& material) {
  std::string lower = material.substr(0, 9);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower == "crystal_a";
}

TEST(ModelTextures, EveryTextureAModelNamesIsGenerated) {
  for (const std::string& name : ModelNames()) {
    SCOPED_TRACE(name);
    const pod::Scene scene = ReadModel(name);
    for (const pod::Material& m : scene.materials) {
      if (m.diffuseTexture >= 0) {
        const std::string& texture = scene.textures[static_cast<size_t>(m.diffuseTexture)].name;
        // A colour map that is its own normal map would shade the surface by its colours.
        EXPECT_EQ(texture.find(".dds"), std::string::npos) << texture;
        EXPECT_FALSE(DecodeTexture(DdsName(texture)).empty());
        EXPECT_FALSE(DecodeTexture(BumpName(texture)).empty());
      }
      if (m.ambientTexture >= 0) {
        EXPECT_FALSE(
            DecodeTexture(DdsName(scene.textures[static_cast<size_t>(m.ambientTexture)].name))
                .empty());
      }
      // Crystal and metal materials reflect the two cube maps the loader adds.
      if (IsCrystal(m.name)) {
        EXPECT_EQ(DecodeTexture("cubemap.dds").info.faces, 6u);
      }
      if (m.name.starts_with("metal_reflection")) {
        EXPECT_EQ(DecodeTexture("cuberef.dds").info.faces, 6u);
      }
    }
  }
  // The modes' lightmaps.
  for (const char* lightmap : {"lightmap_default.dds", "lightmap_red.dds", "lightmap_white.dds"}) {
    EXPECT_FALSE(DecodeTexture(lightmap).empty());
  }
}

TEST(ModelTextures, AreBlockCompressedWithFullMipChains) {
  size_t textures = 0;
  for (const GeneratedFile& f : Content()) {
    if (!f.path.ends_with(".dds")) continue;
    ++textures;
    SCOPED_TRACE(f.path);
    EXPECT_TRUE(std::none_of(f.path.begin(), f.path.end(),
                             [](unsigned char c) { return std::isupper(c); }));
    const platform::ImageResult r = platform::DecodeDds(f.bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(platform::IsBlockCompressed(r.image.info.format))
        << "an uncompressed .dds warns at load";
    EXPECT_EQ(
        r.image.info.mip_levels,
        static_cast<uint32_t>(std::bit_width(std::max(r.image.info.width, r.image.info.height))));
  }
  EXPECT_GT(textures, 40u);
}

// Largest difference of a channel between the picture and its DXT1 round trip.
int RoundTripError(const mg::Picture& picture) {
  platform::Image image;
  image.format = platform::PixelFormat::Dxt1;
  image.info.width = picture.width;
  image.info.height = picture.height;
  image.info.format = platform::StoredFormat::Dxt1;
  image.levels.push_back(mg::CompressDxt1(picture));
  const platform::Image decoded = platform::DecompressToBgra(image);
  int worst = 0;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint8_t* bgra = &decoded.levels[0].bytes[y * decoded.levels[0].pitch + x * 4];
      const mg::Rgb& c = picture.At(x, y);
      const float want[3] = {c.b, c.g, c.r};
      for (int k = 0; k < 3; ++k)
        worst = std::max(worst, std::abs(bgra[k] - static_cast<int>(std::lround(want[k] * 255))));
    }
  }
  return worst;
}

TEST(Dxt1, StaysCloseToTheSource) {
  struct Case {
    const char* what;
    std::function<mg::Rgb(uint32_t, uint32_t)> texel;
    int tolerance;
  };
  const Case cases[] = {
      {"flat colour",
       [](uint32_t, uint32_t) {
         return mg::Rgb{0.2f, 0.6f, 0.9f};
       },
       5},
      {"two colours",
       [](uint32_t x, uint32_t) {
         return x % 2 ? mg::Rgb{1, 1, 1} : mg::Rgb{0, 0, 0};
       },
       2},
      {"grey ramp",
       [](uint32_t x, uint32_t y) {
         const float v = (x + y) / 14.0f;
         return mg::Rgb{v, v, v};
       },
       24},
      {"colour ramp",
       [](uint32_t x, uint32_t) {
         return mg::Rgb{x / 7.0f, 0.5f, 1 - x / 7.0f};
       },
       24},
  };
  for (const Case& c : cases) {
    mg::Picture p(8, 8);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) p.At(x, y) = c.texel(x, y);
    EXPECT_LE(RoundTripError(p), c.tolerance) << c.what;
  }
  // Levels smaller than a block still make one whole block.
  mg::Picture tiny(2, 1);
  tiny.At(0, 0) = {1, 0, 0};
  tiny.At(1, 0) = {0, 0, 1};
  EXPECT_EQ(mg::CompressDxt1(tiny).bytes.size(), 8u);
  EXPECT_LE(RoundTripError(tiny), 8);
}

// --- Placement in the scenes --------------------------------------------------------------------

BackgroundScene ReadSceneFile(const std::string& file) {
  BackgroundScene scene;
  auto reader =
      CreateXmlReaderFromMemory(ReadText(ZANTHELO_SOURCE_DIR "/content/res-pc/scenes/" + file));
  ReadBackgroundScene(*reader, scene);
  return scene;
}

const SceneObject3D& Object(const BackgroundScene& scene, const std::string& name) {
  for (const SceneObject3D& o : scene.objects)
    if (o.name == name) return o;
  throw std::runtime_error("no scene object " + name);
}

// Every point of a static model in the scene, placed by an unrotated scene object (translated,
// then scaled).
std::vector<Point3> Placed(const pod::Scene& scene, const SceneObject3D& object, size_t meshNode) {
  std::vector<Point3> out;
  const pod::Mesh& mesh = scene.meshes[static_cast<size_t>(scene.nodes[meshNode].index)];
  for (const Point3& p : Positions(mesh)) {
    const Point3 q = DrawTurned(p);
    out.push_back({(q.x + object.position.x) * object.scale.x,
                   (q.y + object.position.y) * object.scale.y,
                   (q.z + object.position.z) * object.scale.z});
  }
  return out;
}

// What a camera looking straight down sees at height y: x range and z range.
struct View {
  float left, right, near, far;
};
View Visible(const BackgroundScene& scene, float y, float aspect) {
  const float distance = scene.camera.eye.y - y;
  const float half = distance * std::tan(scene.camera.field_of_view * 0.017444445f * 0.5f);
  return {scene.camera.target.x - half * aspect, scene.camera.target.x + half * aspect,
          scene.camera.target.z - half, scene.camera.target.z + half};
}

TEST(SceneFit, TheBoardLiesUnderTheJewelsCells) {
  const BackgroundScene game = ReadSceneFile("game_scene.xml");
  for (const char* mode : mg::kModeNames) {
    SCOPED_TRACE(mode);
    const pod::Scene board = ReadModel(std::string("board_") + mode + ".pod");
    const std::vector<Point3> points = Placed(board, Object(game, "background"), 0);
    const platform::Box8 box = platform::BoxFromPoints(points);
    const Point3 lo = platform::BoxMinimum(box), hi = platform::BoxMaximum(box);
    // All 64 cells (x = column, z = row) and a margin, below the jewels' lowest point.
    EXPECT_LE(lo.x, -0.5f);
    EXPECT_GE(hi.x, 7.5f);
    EXPECT_LE(lo.z, -0.5f);
    EXPECT_GE(hi.z, 7.5f);
    EXPECT_LT(hi.y, -0.3f);
    // A tile top under every cell centre.
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        float top = -100.0f;
        for (const Point3& p : points)
          if (std::fabs(p.x - column) < 0.3f && std::fabs(p.z - row) < 0.3f)
            top = std::max(top, p.y);
        EXPECT_GT(top, -0.5f) << row << "," << column;
      }
    }
  }
}

TEST(SceneFit, TheBackdropFillsBothViewsAndTheLogoFitsTheGameView) {
  const pod::Scene interface = ReadModel("interface.pod");
  const pod::Scene logo = ReadModel("logo.pod");
  for (const std::string file : {"menu_scene.xml", "game_scene.xml"}) {
    SCOPED_TRACE(file);
    const BackgroundScene scene = ReadSceneFile(file);
    const platform::Box8 backdrop =
        platform::BoxFromPoints(Placed(interface, Object(scene, "interface"), 0));
    const Point3 lo = platform::BoxMinimum(backdrop), hi = platform::BoxMaximum(backdrop);
    // Wide screens too.
    const View view = Visible(scene, lo.y, 16.0f / 9.0f);
    EXPECT_LE(lo.x, view.left);
    EXPECT_GE(hi.x, view.right);
    EXPECT_LE(lo.z, view.near);
    EXPECT_GE(hi.z, view.far);
    // The logo, all of it, on a 4:3 screen.
    std::vector<Point3> letters = Placed(logo, Object(scene, "logo"), 0);
    const platform::Box8 box = platform::BoxFromPoints(letters);
    const Point3 llo = platform::BoxMinimum(box), lhi = platform::BoxMaximum(box);
    const View seen = Visible(scene, lhi.y, 4.0f / 3.0f);
    EXPECT_GE(llo.x, seen.left);
    EXPECT_LE(lhi.x, seen.right);
    EXPECT_GE(llo.z, seen.near);
    EXPECT_LE(lhi.z, seen.far);
    // Reading left to right on screen means toward -x, so it is wider along x than along z.
    EXPECT_GT(lhi.x - llo.x, 3.0f * (lhi.z - llo.z));
  }
}

TEST(SceneFit, GridCellsCentreOnTheirNodes) {
  const pod::Scene cell = ReadModel("gridcell.pod");
  const platform::Box8 box = platform::BoxFromPoints(Positions(cell.meshes[0]));
  const Point3 lo = platform::BoxMinimum(box), hi = platform::BoxMaximum(box);
  // Picking projects the centre of the model's box.
  EXPECT_NEAR(lo.x + hi.x, 0.0f, 1e-4f);
  EXPECT_NEAR(lo.y + hi.y, 0.0f, 1e-4f);
  EXPECT_NEAR(lo.z + hi.z, 0.0f, 1e-4f);
}

// --- Determinism --------------------------------------------------------------------------------

TEST(ModelContent, IsTheSameOnEveryRun) {
  // This run against the build's run.
  const std::vector<GeneratedFile> again = mg::BuildContent();
  ASSERT_EQ(again.size(), Content().size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].path, Content()[i].path);
    EXPECT_TRUE(again[i].bytes == Content()[i].bytes) << again[i].path;
  }
}

}  // namespace
