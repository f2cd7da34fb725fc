// Models read from POD files made by the writer: buffers, texture tables, bounds, the bounds
// file, the name rules and the refusals; and the clip tables.

#include "graphics/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/content_loader.h"
#include "core/services.h"
#include "graphics/animation_clips.h"
#include "graphics/services.h"
#include "model_fixtures.h"
#include "platform/image_fixtures.h"
#include "platform/main_thread.h"
#include "scene/camera.h"

namespace {

using model_fixtures::Bytes;
using model_fixtures::NamedMaterial;
using model_fixtures::PodBytes;
using model_fixtures::StaticScene;
using model_fixtures::TempFolder;
using tools::pod::VertexLayout;
namespace fs = std::filesystem;
namespace pod = platform::pod;

// Pins the three name rules against one table. DdsName and BoundsFileName look for the last '.'
// and overwrite from there, so a dot in a folder name is left alone. BumpName cuts everything from
// that dot before it appends, so "x.jpeg" gives "x_bump.dds" with no stray "g". The exception for
// names holding ".dds" covers the texture names only: "wall.dds" still becomes "wall.bvh".
TEST(ModelNames, TextureAndBoundsFileNames) {
  struct Case {
    const char* name;
    const char* dds;
    const char* bump;
    const char* bounds;
  };
  const Case kCases[] = {
      {"wall.tga", "wall.dds", "wall_bump.dds", "wall.bvh"},
      {"wall.dds", "wall.dds", "wall.dds", "wall.bvh"},
      {"board.png", "board.dds", "board_bump.dds", "board.bvh"},
      // Four characters are replaced, whatever follows them.
      {"x.jpeg", "x.ddsg", "x_bump.dds", "x.bvhg"},
      {"a.b", "a.dds", "a_bump.dds", "a.bvh"},
      {"dir.v2/gem.tga", "dir.v2/gem.dds", "dir.v2/gem_bump.dds", "dir.v2/gem.bvh"},
      // ".dds" anywhere in the name keeps it, case-sensitively.
      {"old.dds.tga", "old.dds.tga", "old.dds.tga", "old.dds.bvh"},
      {"WALL.DDS", "WALL.dds", "WALL_bump.dds", "WALL.bvh"},
      // No '.' at all: the extension is appended.
      {"plain", "plain.dds", "plain_bump.dds", "plain.bvh"},
      {"", ".dds", "_bump.dds", ".bvh"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Graphics::Model::DdsName(c.name), c.dds) << c.name;
    EXPECT_EQ(Graphics::Model::BumpName(c.name), c.bump) << c.name;
    EXPECT_EQ(Graphics::Model::BoundsFileName(c.name), c.bounds) << c.name;
  }
}

// ReadBoundsFile returns 0 when it accepts the bytes and 1 when it refuses them. The accepted
// cases come first, then a table of damaged files that must each leave the caller's data as it
// was.
TEST(BoundsFile, ReadsEveryFrameAndRefusesWhatDoesNotHoldTogether) {
  Graphics::BoundsFileData data;
  ASSERT_EQ(Graphics::Model::ReadBoundsFile(model_fixtures::BoundsBytes(3), &data), 0);
  EXPECT_EQ(data.reserved, 7);
  ASSERT_EQ(data.frame_count, 3);
  ASSERT_EQ(data.frame_boxes.size(), 3u);
  ASSERT_EQ(data.frame_spheres.size(), 3u);
  // Bits 4, 2 and 1 of a corner's index choose the high end in x, y and z, so corner 0 is the low
  // corner and corner 7 the high one. With three frames the overall box ends at 3.
  EXPECT_FLOAT_EQ(data.box.corners[7].x, 3.0f);
  EXPECT_FLOAT_EQ(data.sphere.radius, 1.5f);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(data.frame_boxes[k].corners[0].y, static_cast<float>(k));
    EXPECT_FLOAT_EQ(data.frame_boxes[k].corners[7].z, static_cast<float>(k + 1));
    EXPECT_FLOAT_EQ(data.frame_spheres[k].centre.x, static_cast<float>(k));
    EXPECT_FLOAT_EQ(data.frame_spheres[k].radius, static_cast<float>(k) + 0.5f);
  }

  Graphics::BoundsFileData none;
  ASSERT_EQ(Graphics::Model::ReadBoundsFile(model_fixtures::BoundsBytes(0), &none), 0);
  EXPECT_EQ(none.frame_count, 0);
  EXPECT_TRUE(none.frame_boxes.empty());
  // The smallest valid file: 10 bytes of tag, two 4-byte integers, 96 bytes for eight corners of
  // three floats and 16 for the sphere, 130 in all. Each frame adds another 96 + 16 = 112.
  EXPECT_EQ(model_fixtures::BoundsBytes(0).size(), 130u);

  // The result pointer may be null when only the verdict is wanted.
  Bytes longer = model_fixtures::BoundsBytes(2);
  longer.push_back(0);
  EXPECT_EQ(Graphics::Model::ReadBoundsFile(longer, nullptr), 0) << "trailing bytes are unread";

  // One byte short of the fixed part, with no frames to blame; short_by_one below instead loses
  // the last byte of its last frame's sphere.
  Bytes header_only_short = model_fixtures::BoundsBytes(0);
  header_only_short.pop_back();
  Bytes short_by_one = model_fixtures::BoundsBytes(3);
  short_by_one.pop_back();
  Bytes negative = model_fixtures::BoundsBytes(0);
  // Bytes 14 to 17 are the frame count, after the tag and the first integer, lowest byte first.
  // All four set to 0xFF read as -1.
  negative[14] = negative[15] = negative[16] = negative[17] = 0xFF;
  Bytes huge = model_fixtures::BoundsBytes(1);
  // Raising only the top byte of a count of 1 gives 0x7F000001 frames. At 112 bytes each their
  // size does not fit in 32 bits, so the check has to hold for counts far larger than the file.
  huge[17] = 0x7F;
  const Bytes kRefused[] = {
      model_fixtures::BoundsBytes(2, "BM.BVH.2.0"),
      model_fixtures::BoundsBytes(2, "bm.bvh.1.0"),
      short_by_one,
      header_only_short,
      Bytes(),
      Bytes{'B', 'M'},
      negative,
      huge,
  };
  for (size_t i = 0; i < std::size(kRefused); ++i) {
    // 42 is a marker: it shows that a refusal writes no part of the header into the result, even
    // where the count itself could be read.
    Graphics::BoundsFileData untouched;
    untouched.frame_count = 42;
    EXPECT_EQ(Graphics::Model::ReadBoundsFile(kRefused[i], &untouched), 1) << i;
    EXPECT_EQ(untouched.frame_count, 42) << i;
  }
}

// Models in a temporary folder, with the texture loaders over it and the default textures where
// the game looks for them.
class ModelFiles : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so the old one is kept for TearDown. The
  // default textures are written beside "work", not inside it; seen from the current directory
  // they are in ../Data/Defaults.
  void SetUp() override {
    previous_ = fs::current_path();
    fs::create_directories(folder_.Path("work"));
    fs::current_path(folder_.Path("work"));
    folder_.Write("Data/Defaults/default.dds", image_fixtures::DxtDds("DXT1", 8, 8, 1));
    folder_.Write("Data/Defaults/default_bump.dds", image_fixtures::DxtDds("DXT1", 4, 4, 1));
    Services::TextureLoaderSlot.Register(&textures_);
    Services::CubeTextureLoaderSlot.Register(&cubes_);
  }
  // The slots are emptied first because they point at loaders that are members of this fixture and
  // die with it. The default textures are dropped too, so that the next test loads them from its
  // own folder, and work queued for the main thread is run before the directory changes back.
  void TearDown() override {
    Services::TextureLoaderSlot.Reset();
    Services::CubeTextureLoaderSlot.Reset();
    Graphics::ResetDefaultTextures();
    platform::RunMainThreadWork();
    fs::current_path(previous_);
  }

  // Writes a square texture under "tex/", the root of both loaders. Tests give the name in lower
  // case, which is how the loaders look it up.
  void Texture(const std::string& name, uint32_t edge = 8) {
    folder_.Write("tex/" + name, image_fixtures::DxtDds("DXT1", edge, edge, 1));
  }
  // The last argument asks for the six faces of a cube map.
  void Cube(const std::string& name) {
    folder_.Write("tex/" + name, image_fixtures::DxtDds("DXT1", 8, 8, 1, 6));
  }
  // Any bounds file must be written before this call, since loading looks for it beside the model.
  // PodBytes throws if the writer rejects the scene, so a null result here means that the model
  // itself was refused.
  std::shared_ptr<Graphics::Model> Load(const std::string& name, const pod::Scene& scene) {
    return Graphics::Model::FromFile(folder_.Write(name, PodBytes(scene)));
  }

  // Must stay declared above the loaders: members are built in order of declaration, and the
  // loaders' roots are taken from this folder.
  TempFolder folder_{"models"};
  fs::path previous_;
  Content::ContentLoader<Graphics::Texture2D> textures_{folder_.Root() + "tex/"};
  Content::ContentLoader<Graphics::TextureCUBE> cubes_{folder_.Root() + "tex/"};
};

TEST_F(ModelFiles, UntexturedModelGetsTheDefaultPairAndVertexBounds) {
  const pod::Scene scene =
      StaticScene(VertexLayout::Plain, {}, {NamedMaterial("a"), NamedMaterial("b")});
  auto model = Load("plain.pod", scene);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->TypeId(), Graphics::kResourceModel);
  EXPECT_FALSE(model->Lightmapped());
  // A table normally has one entry per texture, then one bump entry per material. With no textures
  // at all it shrinks to the default colour and bump textures, however many materials there are.
  ASSERT_EQ(model->TextureTable().size(), 2u);
  EXPECT_EQ(model->TextureTable()[0], Graphics::GetDefaultTexture());
  EXPECT_EQ(model->TextureTable()[1], Graphics::GetDefaultBumpTexture());
  // Without this the comparison above would also pass if the default texture had failed to load
  // and both sides were null.
  EXPECT_NE(model->TextureTable()[0], nullptr);

  // One buffer pair per mesh, holding the mesh's bytes.
  ASSERT_EQ(model->VertexBuffers().size(), 2u);
  ASSERT_EQ(model->IndexBuffers().size(), 2u);
  // Each square has four vertices and two triangles, so six indices of two bytes each.
  EXPECT_EQ(model->VertexBuffers()[0]->Size(), 4u * tools::pod::kPlainStride);
  EXPECT_EQ(model->IndexBuffers()[1]->Size(), 6u * 2);
  // The buffers' copies are the only ones the model keeps of the vertices.
  for (size_t m = 0; m < 2; ++m) {
    const std::vector<uint8_t>& written = scene.meshes[m].interleaved;
    EXPECT_TRUE(std::equal(written.begin(), written.end(), model->VertexBuffers()[m]->Data()));
    EXPECT_TRUE(model->Scene().meshes[m].interleaved.empty());
  }

  // The two squares lie at heights 0 and 1.
  const sg::ModelBounds& bounds = model->Bounds();
  EXPECT_FLOAT_EQ(bounds.box_min.x, -0.5f);
  EXPECT_FLOAT_EQ(bounds.box_min.y, 0.0f);
  EXPECT_FLOAT_EQ(bounds.box_max.y, 1.0f);
  EXPECT_FLOAT_EQ(bounds.box_max.z, 0.5f);
  // The box is one unit along each axis, from (-0.5, 0, -0.5) to (0.5, 1, 0.5). The sphere sits at
  // its centre and reaches the corners: half the diagonal, sqrt(3) / 2, about 0.866.
  EXPECT_FLOAT_EQ(bounds.sphere.centre.y, 0.5f);
  EXPECT_FLOAT_EQ(bounds.sphere.radius, std::sqrt(3.0f) * 0.5f);
  EXPECT_TRUE(bounds.frames.empty());
  EXPECT_FALSE(model->ClipFramesPerSecond());

  // The material step reads past the two-entry table for the second material: it binds the
  // default bump texture there.
  EXPECT_EQ(model->TableEntry(2, true), Graphics::GetDefaultBumpTexture());
  // Past the end of the table the second argument picks which default is returned: bump for true,
  // colour for false.
  EXPECT_EQ(model->TableEntry(9, false), Graphics::GetDefaultTexture());
}

TEST_F(ModelFiles, TexturedModelLoadsColourAndBumpThroughTheSharedCache) {
  Texture("wall.dds");
  Texture("wall_bump.dds", 4);
  Texture("stone.dds");  // its bump is missing
  // Four materials test the bump entries: one with a bump file, one without, one that reuses the
  // first texture and one whose texture index is out of range.
  auto model = Load("wall.pod", StaticScene(VertexLayout::Plain, {"wall.tga", "Stone.png"},
                                            {NamedMaterial("wall", 0), NamedMaterial("stone", 1),
                                             NamedMaterial("again", 0), NamedMaterial("far", 7)}));
  ASSERT_TRUE(model);
  const auto& table = model->TextureTable();
  // Entries 0 and 1 are the two colour textures; entry 2 + i is the bump of material i.
  ASSERT_EQ(table.size(), 2u + 4u);
  auto wall = textures_.Load("wall.dds");
  ASSERT_TRUE(wall);
  EXPECT_EQ(table[0], wall->GetD3DTexture()) << "one object per name, shared with the cache";
  EXPECT_EQ(table[1], textures_.Load("stone.dds")->GetD3DTexture())
      << "names are looked up lower-cased";
  EXPECT_EQ(table[2], textures_.Load("wall_bump.dds")->GetD3DTexture());
  EXPECT_EQ(table[3], nullptr) << "a missing texture leaves its entry empty";
  EXPECT_EQ(table[4], table[2]);
  EXPECT_EQ(table[5], nullptr) << "no texture 7 to take a bump from";
  // Index 7 lies beyond the six entries, so the default stands in. The stored table itself keeps
  // null for a bump that was not found.
  EXPECT_EQ(model->TableEntry(7, false), Graphics::GetDefaultTexture());
  EXPECT_FALSE(model->Lightmapped());

  // The model's state reaches every texture it keeps.
  ASSERT_EQ(model->KeptTextures().size(), 5u);
  model->SetState(5);
  for (const auto& texture : model->KeptTextures()) EXPECT_EQ(texture->State(), 5);
}

// A material counts as lightmapped through its ambient texture, the third argument of
// NamedMaterial. Here that is texture 1, so the lightmap sits in entry 1 of the table.
TEST_F(ModelFiles, LightmapFlagFollowsTheLastMaterialAndTheLightmapCanBeSwapped) {
  Texture("board.dds");
  Texture("board_bump.dds");
  Texture("lightmap_a.dds");
  Texture("lightmap_b.dds");
  auto board =
      Load("board.pod", StaticScene(VertexLayout::Lightmapped, {"board.tga", "lightmap_a.tga"},
                                    {NamedMaterial("board", 0, 1)}));
  ASSERT_TRUE(board);
  EXPECT_TRUE(board->Lightmapped());
  auto old_lightmap = textures_.Load("lightmap_a.dds");
  EXPECT_EQ(board->TextureTable()[1], old_lightmap->GetD3DTexture());
  // A state other than cached is set first, so that the swap below visibly changes both textures:
  // the old lightmap falls back to cached and the new one takes over the model's 5.
  board->SetState(5);
  EXPECT_EQ(old_lightmap->State(), 5);

  auto new_lightmap = textures_.Load("lightmap_b.dds");
  board->SetLightMapTexture(new_lightmap);
  EXPECT_EQ(board->TextureTable()[1], new_lightmap->GetD3DTexture());
  EXPECT_EQ(old_lightmap->State(), Graphics::kResourceStateCached);
  EXPECT_EQ(new_lightmap->State(), board->State());
  const auto& kept = board->KeptTextures();
  // The model lets go of the old lightmap; it is still alive here only because the test and the
  // loader hold it.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), old_lightmap), 0);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), new_lightmap), 1);
  EXPECT_TRUE(board->Lightmapped());

  // Same textures, but the last material has no lightmap. That alone clears the flag, although the
  // first material is lit.
  auto unlit_last =
      Load("mixed.pod", StaticScene(VertexLayout::Lightmapped, {"board.tga", "lightmap_a.tga"},
                                    {NamedMaterial("lit", 0, 1), NamedMaterial("unlit", 0)}));
  ASSERT_TRUE(unlit_last);
  EXPECT_FALSE(unlit_last->Lightmapped());
}

TEST_F(ModelFiles, CrystalAndMetalMaterialsGetTheCubeMaps) {
  Cube("cubemap.dds");
  Cube("cuberef.dds");
  // Three textures from the file mean that the first cube map added by the loading gets index 3.
  // The material names are matched without regard to case and may carry a suffix.
  const std::vector<std::string> kThree = {"a.tga", "b.tga", "c.tga"};
  auto crystal = Load("crystal.pod", StaticScene(VertexLayout::Plain, kThree,
                                                 {NamedMaterial("Crystal_A_glass", 0)}));
  ASSERT_TRUE(crystal);
  ASSERT_EQ(crystal->Scene().textures.size(), 4u);
  EXPECT_EQ(crystal->Scene().textures[3].name, "cubemap.dds");
  EXPECT_EQ(crystal->Scene().materials[0].reflectionTexture, 3);
  EXPECT_EQ(crystal->TextureTable()[3], cubes_.Load("cubemap.dds")->GetD3DTexture());
  EXPECT_EQ(crystal->KeptCubeTextures().size(), 1u);

  auto both =
      Load("both.pod", StaticScene(VertexLayout::Plain, kThree,
                                   {NamedMaterial("METAL_REFLECTION_trim", 1),
                                    NamedMaterial("crystal_a", 0), NamedMaterial("plain", 2)}));
  ASSERT_TRUE(both);
  const auto& scene = both->Scene();
  // Three file textures plus one entry for each of the two cube maps.
  ASSERT_EQ(scene.textures.size(), 5u);
  EXPECT_EQ(scene.textures[3].name, "cubemap.dds");
  EXPECT_EQ(scene.textures[4].name, "cuberef.dds");
  EXPECT_EQ(scene.materials[1].reflectionTexture, 3);
  // The metal material comes first, before any crystal was seen.
  EXPECT_EQ(scene.materials[0].refractionTexture, 3);
  EXPECT_EQ(scene.materials[2].reflectionTexture, -1);
  EXPECT_EQ(scene.materials[2].refractionTexture, -1);
}

// A skinned model needs a readable bounds file of the same base name. The plain models in the
// other tests load without one.
TEST_F(ModelFiles, SkinnedModelTakesItsBoundsFile) {
  const pod::Scene scene = model_fixtures::SkinnedScene(4);
  folder_.Write("jewel.bvh", model_fixtures::BoundsBytes(4));
  auto jewel = Load("jewel.pod", scene);
  ASSERT_TRUE(jewel);
  ASSERT_EQ(jewel->Bounds().frames.size(), 4u);
  // In BoundsBytes frame k has radius k + 0.5 and a box ending at k + 1, so frame 2 gives 2.5 and
  // frame 3 gives 4. These values show that frames are neither shifted nor swapped.
  EXPECT_FLOAT_EQ(jewel->Bounds().frames[2].sphere.radius, 2.5f);
  EXPECT_FLOAT_EQ(jewel->Bounds().frames[3].box.corners[7].x, 4.0f);
  // The vertex bounds stay beside them.
  EXPECT_FLOAT_EQ(jewel->Bounds().box_max.x, 0.5f);

  auto clips = Graphics::AnimationClips::ParseText("<animation fps='24'/>", "clips");
  jewel->SetClips(clips);
  EXPECT_EQ(jewel->ClipFramesPerSecond(), 24.0f);

  folder_.Write("still.bvh", model_fixtures::BoundsBytes(0));
  auto still = Load("still.pod", scene);
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->Bounds().frames.empty()) << "no frames: vertex bounds only";

  // Sixteen bytes are one sphere, so the file lacks exactly the last frame's sphere while its
  // header still promises four frames.
  Bytes short_file = model_fixtures::BoundsBytes(4);
  short_file.resize(short_file.size() - 16);
  folder_.Write("short.bvh", short_file);
  folder_.Write("tagged.bvh", model_fixtures::BoundsBytes(4, "BM.BVH.0.9"));
  // All three use the scene that loaded above, so only the bounds file can cause the refusal. No
  // "missing.bvh" is ever written.
  for (const char* name : {"missing.pod", "short.pod", "tagged.pod"}) {
    EXPECT_FALSE(Load(name, scene)) << name;
  }
}

TEST_F(ModelFiles, ModelsThatCannotBeDrawnAreRefused) {
  // A mesh whose vertex data is not interleaved.
  pod::Scene separate =
      StaticScene(VertexLayout::Plain, {}, {NamedMaterial("a"), NamedMaterial("b")});
  {
    // Gives the second mesh a separate, tightly packed array per vertex element. The first mesh
    // stays interleaved, so the refusal shows that later meshes are checked as well.
    pod::Mesh& mesh = separate.meshes[1];
    // Taken before the loop, which rewrites the strides of the elements one by one while the
    // interleaved bytes keep their old layout.
    const uint32_t stride = mesh.Stride();
    for (pod::VertexElement* e :
         {&mesh.positions, &mesh.normals, &mesh.tangents, &mesh.binormals, &mesh.uvs[0]}) {
      e->data.clear();
      for (uint32_t v = 0; v < mesh.numVertices; ++v) {
        const uint8_t* at = mesh.interleaved.data() + size_t{v} * stride + e->offset;
        e->data.insert(e->data.end(), at, at + e->ByteSize());
      }
      // Only after the copy, which still needs the element's old offset into the interleaved
      // bytes.
      e->stride = e->ByteSize();
      e->offset = 0;
    }
    mesh.interleaved.clear();
  }
  EXPECT_FALSE(Load("separate.pod", separate));

  pod::Scene empty;
  EXPECT_FALSE(Load("empty.pod", empty));

  // A batch of ten bones: the effect holds nine.
  pod::Scene wide;
  wide.numMeshNodes = 1;
  wide.numFrames = 1;
  std::vector<tools::pod::Vertex> vertices(12);
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < 12; ++i) {
    vertices[i].position = {static_cast<float>(i % 3), 0, static_cast<float>(i / 3)};
    vertices[i].normal = {0, 1, 0};
    // Node 0 is the body and nodes 1 to 10 are the bones. Vertices 0 to 9 use one bone each;
    // vertices 10 and 11 go back to bones 1 and 2.
    vertices[i].bones = {static_cast<int32_t>(1 + i % 10), -1};
    vertices[i].weights = {1, 0};
    indices.push_back(i);
  }
  std::string reason;
  // The last argument raises the bone limit of a batch to 12, so that all ten bones end up in a
  // single batch; the assertion on boneCounts below confirms it.
  auto mesh = tools::pod::BuildMesh(VertexLayout::Skinned, vertices, indices, &reason, 12);
  ASSERT_TRUE(mesh) << reason;
  ASSERT_EQ(mesh->boneBatches.boneCounts.at(0), 10u);
  wide.meshes.push_back(*mesh);
  pod::Node body;
  body.index = 0;
  tools::pod::SetTransform(body, {});
  wide.nodes.push_back(body);
  for (int b = 0; b < 10; ++b) {
    pod::Node bone;
    bone.name = "bone" + std::to_string(b);
    tools::pod::SetTransform(bone, {});
    wide.nodes.push_back(bone);
  }
  // With a valid bounds file in place, the size of the batch is the reason left for refusing the
  // model.
  folder_.Write("wide.bvh", model_fixtures::BoundsBytes(1));
  EXPECT_FALSE(Load("wide.pod", wide));

  // The file itself fails here: it does not exist, holds 64 bytes that are no POD, or is empty.
  // Each gives a null model, not an exception.
  EXPECT_FALSE(Graphics::Model::FromFile(folder_.Path("absent.pod")));
  EXPECT_FALSE(Graphics::Model::FromFile(folder_.Write("junk.pod", Bytes(64, 0x41))));
  EXPECT_FALSE(Graphics::Model::FromFile(folder_.Write("nothing.pod", Bytes())));
}

TEST_F(ModelFiles, DrawComposesTheTurnTheNodeAndTheCamera) {
  // 180 taken as radians: about 233 degrees about y.
  const Math::Matrix4 turn = Graphics::Model::DrawTurn();
  // The cosine of 180 radians is about -0.598 and the sine about -0.801. Entry (2, 0) holds the
  // sine and (0, 2) its negative; y is left alone.
  EXPECT_NEAR(turn(0, 0), -0.598f, 1e-3f);
  EXPECT_NEAR(turn(0, 2), 0.801f, 1e-3f);
  EXPECT_NEAR(turn(2, 0), -0.801f, 1e-3f);
  EXPECT_NEAR(turn(2, 2), -0.598f, 1e-3f);
  EXPECT_FLOAT_EQ(turn(1, 1), 1.0f);

  auto model = Load("cell.pod", StaticScene(VertexLayout::Plain, {}, {NamedMaterial("a")}));
  ASSERT_TRUE(model);
  // The test never refreshes the camera after changing it, so Draw has to do that before it uses
  // the matrices.
  sg::Camera camera;
  camera.LookAt({0.0f, 5.0f, 2.0f}, {0.0f, 0.0f, 0.0f});
  camera.SetPerspective(45.0f, 4.0f / 3.0f);
  camera.world = Math::Translation(0.0f, 1.0f, 0.0f);
  const Math::Matrix4 world = Math::Translation(3.0f, 0.0f, 2.0f);
  // Without an effect nothing is drawn, but the matrices are made.
  model->Draw(camera, world, 0.0f, nullptr);
  // The left factor is applied first: the turn about the model's own origin, then the placing in
  // the world. The node's own transform is the identity in StaticScene, so it drops out of the
  // expected product.
  const Math::Matrix4 placed = turn * world;
  const Math::Matrix4 expected_world = placed * camera.world;
  const Math::Matrix4 expected_wvp = placed * camera.ViewProjection();
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(model->DrawWorld().m[i], expected_world.m[i], 1e-5f) << i;
    EXPECT_NEAR(model->DrawWorldViewProjection().m[i], expected_wvp.m[i], 1e-5f) << i;
  }
  EXPECT_FALSE(camera.changed) << "the camera's matrices were brought up to date";
}

TEST_F(ModelFiles, TheModelLoaderCachesAndMarksModels) {
  // Without materials StaticScene still makes one mesh, whose node has material -1.
  folder_.Write("meshes/cell.pod", PodBytes(StaticScene(VertexLayout::Plain, {}, {})));
  Content::ContentLoader<Graphics::Model> models(folder_.Root() + "meshes/");
  auto cell = models.Load("Cell.POD");
  ASSERT_TRUE(cell);
  // Another spelling of the same name must return the same object, not a second copy.
  EXPECT_EQ(models.Load("cell.pod"), cell);
  EXPECT_EQ(cell->State(), Graphics::kResourceStateCached);
  EXPECT_FALSE(cell->Load()) << "models are never rebuilt";
  EXPECT_TRUE(cell->Unload());
  EXPECT_FALSE(models.Load("none.pod"));
  EXPECT_TRUE(models.UnloadAll());
  EXPECT_EQ(models.Size(), 0u);
}

// --- Clip tables
// ----------------------------------------------------------------------------------

TEST(AnimationClips, ReadsTheFormatByPosition) {
  // The attribute values are taken in order as name, first, end and event; what the attributes are
  // called does not matter. Clips are found at any depth.
  auto clips = Graphics::AnimationClips::ParseText(R"(<?xml version="1.0"?>
<!-- a comment -->
<root>
  <animation fps="25.5"/>
  <group>
    <clip name="rotate" first="0" end="61"/>
    <clip name="rotate" first="5" end="9" event="7"/>
    <clip name="cascade1" first="12.9" end="20" event="15.99"/>
    <clip end="40" name="swapped" first="30"/>
    <clip name="short"/>
    <clip/>
    <Clip name="capital" first="1" end="2"/>
  </group>
</root>)",
                                                   "clips.xml");
  ASSERT_TRUE(clips);
  EXPECT_FLOAT_EQ(clips->FramesPerSecond(), 25.5f);
  // Four of the seven elements are stored: the second "rotate" repeats a name, the clip without
  // attributes has no name to be stored under, and "Clip" is not the element looked for.
  EXPECT_EQ(clips->Clips().size(), 4u);
  struct Case {
    const char* name;
    int first, end, event;
  };
  const Case kCases[] = {
      {"rotate", 0, 61, -1},     // the first of a name wins; three attributes: no event
      {"cascade1", 12, 20, 15},  // numbers truncated
      {"40", 0, 30, -1},         // read by position: name "40", first "swapped" reads 0
      {"short", 0, 0, -1},       // missing numbers read 0
  };
  for (const Case& c : kCases) {
    const Graphics::AnimationClip* clip = clips->Find(c.name);
    ASSERT_NE(clip, nullptr) << c.name;
    EXPECT_EQ(clip->name, c.name);
    EXPECT_EQ(clip->first, c.first) << c.name;
    EXPECT_EQ(clip->end, c.end) << c.name;
    EXPECT_EQ(clip->event_frame, c.event) << c.name;
  }
  EXPECT_EQ(clips->Find("capital"), nullptr) << "element names are case-sensitive";
}

TEST(AnimationClips, FrameRateDefaultsAndTheLastAnimationElementWins) {
  // No animation element at all leaves the rate at 30. An element that is present but has no fps,
  // as in the next case, sets it to 0.
  auto none =
      Graphics::AnimationClips::ParseText("<clips><clip name='a' first='1' end='3'/></clips>", "x");
  ASSERT_TRUE(none);
  EXPECT_FLOAT_EQ(none->FramesPerSecond(), 30.0f);
  auto missing = Graphics::AnimationClips::ParseText(
      "<animation><clip name='a' first='1' end='3'/></animation>", "x");
  ASSERT_TRUE(missing);
  EXPECT_FLOAT_EQ(missing->FramesPerSecond(), 0.0f);
  EXPECT_NE(missing->Find("a"), nullptr);
  auto last =
      Graphics::AnimationClips::ParseText("<a><animation fps='10'/><animation fps='12'/></a>", "x");
  EXPECT_FLOAT_EQ(last->FramesPerSecond(), 12.0f);
  // A document that breaks off keeps what came before.
  auto cut = Graphics::AnimationClips::ParseText(
      "<animation fps='5'><clip name='kept' first='1' end='2'/><clip name='lost", "x");
  ASSERT_TRUE(cut);
  EXPECT_NE(cut->Find("kept"), nullptr);
}

TEST(AnimationClips, LookingUpAnAbsentNameLeavesTheSharedTableAlone) {
  auto clips =
      Graphics::AnimationClips::ParseText("<clip name='a' first='1' end='3' event='2'/>", "x");
  ASSERT_TRUE(clips);
  // Lookup returns a blank clip that carries the name asked for, with no event, where Find returns
  // null. Neither adds to the table, which every model using these clips shares.
  const Graphics::AnimationClip absent = clips->Lookup("nope");
  EXPECT_EQ(absent.name, "nope");
  EXPECT_EQ(absent.first, 0);
  EXPECT_EQ(absent.end, 0);
  EXPECT_EQ(absent.event_frame, -1);
  EXPECT_EQ(clips->Clips().size(), 1u);
  EXPECT_EQ(clips->Find("nope"), nullptr);
  EXPECT_EQ(clips->Lookup("a").event_frame, 2);
}

TEST(AnimationClips, FilesComeThroughTheClipLoader) {
  TempFolder folder("clips");
  // The bytes spell a clip whose only attribute is called "n". It is still found as "x", because
  // attributes are read by position through the loader too.
  folder.Write("anims/jewel_clips.xml",
               Bytes{'<', 'c', 'l', 'i', 'p', ' ', 'n', '=', '"', 'x', '"', '/', '>'});
  Content::ContentLoader<Graphics::AnimationClips> loader(folder.Root() + "anims/");
  auto clips = loader.Load("Jewel_Clips.xml");
  ASSERT_TRUE(clips);
  EXPECT_TRUE(clips->Loaded());
  EXPECT_EQ(clips->TypeId(), Graphics::kResourceAnimationClips);
  EXPECT_NE(clips->Find("x"), nullptr);
  // Unlike a model, a clip table reports success when asked to load again.
  EXPECT_TRUE(clips->Load());
  EXPECT_TRUE(clips->Unload());
  EXPECT_FALSE(loader.Load("missing.xml"));
  EXPECT_FALSE(Graphics::AnimationClips::ParseFile(folder.Path("missing.xml")));
}

}  // namespace
