// Models of the pack drawn on a real GL device through the uber effect: a skinned jewel at two
// animation frames against the same vertices skinned on the CPU, and a lightmapped board whose
// lightmap decides its colour.

#include <SDL.h>
#include <gtest/gtest.h>

#include "core/content_loader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "core/services.h"
#include "graphics/animation_clips.h"
#include "graphics/effect.h"
#include "graphics/model.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "model_fixtures.h"
#include "platform/gpu.h"
#include "platform/gpu/frame_reads.h"
#include "platform/image_fixtures.h"
#include "platform/main_thread.h"
#include "platform/window.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "support/effect_test_access.h"
#include "support/gl_device.h"

namespace {

namespace fs = std::filesystem;
namespace pod = platform::pod;
using platform::gpu::RenderState;

const std::string kPack = std::string(ZANTHELO_BINARY_DIR) + "/content-models/";

// Pixels of the back buffer that are not the clear colour (black), as a box and a count.
struct Coverage {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int count = 0;
  std::set<uint32_t> colours;
  float CentreX() const { return (left + right) * 0.5f; }
  float CentreY() const { return (top + bottom) * 0.5f; }
};

class ModelDrawing : public ::testing::Test {
 protected:
  static constexpr uint32_t kSize = 256;

  void SetUp() override {
    ASSERT_EQ(OpenGlTestDevice(kSize, kSize, "models", gl_), "") << SDL_GetError();
    const fs::path previous = fs::current_path();
    fs::current_path(ZANTHELO_CONTENT_DIR);
    effect_ = Graphics::LoadUberEffect(device_.get());
    fs::current_path(previous);
    ASSERT_TRUE(effect_);
    Services::TextureLoaderSlot.Register(&textures_);
    Services::CubeTextureLoaderSlot.Register(&cubes_);
    camera_.SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    camera_.SetPerspective(45.0f, 1.0f);
  }

  void TearDown() override {
    Services::TextureLoaderSlot.Reset();
    Services::CubeTextureLoaderSlot.Reset();
    textures_.UnloadAll();
    cubes_.UnloadAll();
    effect_.reset();
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
  }

  std::shared_ptr<Graphics::Model> LoadModel(const std::string& name) {
    return Graphics::Model::FromFile(kPack + "res-pc/meshes/" + name);
  }

  void Draw(Graphics::Model& model, float frame,
            const std::shared_ptr<sg::Material>& material = nullptr) {
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(RenderState::kCullMode, platform::gpu::kCullNone);
    // The renderer gives the effect the camera's eye before its models.
    camera_.Refresh();
    const Math::Vec3 eye = camera_.WorldEye();
    const float eye_floats[3] = {eye.x, eye.y, eye.z};
    effect_->Compiled()->SetFloats(effect_->cam_pos, eye_floats, 3);
    model.SetEffect(effect_.get());
    model.Draw(camera_, Math::Matrix4::Identity(), frame, material);
  }

  Coverage Covered() {
    std::vector<uint8_t> bgra(size_t{kSize} * kSize * 4);
    EXPECT_TRUE(device_->Reads().BackBuffer(bgra.data()));
    Coverage out;
    for (uint32_t row = 0; row < kSize; ++row) {
      const int y = static_cast<int>(kSize - 1 - row);  // bottom row first
      for (uint32_t x = 0; x < kSize; ++x) {
        const uint8_t* p = &bgra[(size_t{row} * kSize + x) * 4];
        if (std::max({p[0], p[1], p[2]}) <= 6) continue;
        out.left = std::min(out.left, static_cast<int>(x));
        out.right = std::max(out.right, static_cast<int>(x));
        out.top = std::min(out.top, y);
        out.bottom = std::max(out.bottom, y);
        ++out.count;
        out.colours.insert(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
      }
    }
    return out;
  }

  // The back buffer's pixel at (x, y) from the top left: R, G, B.
  std::array<int, 3> Pixel(int x, int y) {
    std::vector<uint8_t> bgra(size_t{kSize} * kSize * 4);
    EXPECT_TRUE(device_->Reads().BackBuffer(bgra.data()));
    const uint8_t* p = &bgra[(size_t(kSize - 1 - y) * kSize + x) * 4];
    return {p[2], p[1], p[0]};
  }

  GlTestDevice gl_;
  std::unique_ptr<platform::Window>& window_ = gl_.window;
  std::unique_ptr<platform::gpu::Direct3D>& adapter_ = gl_.adapter;
  std::unique_ptr<platform::gpu::Device>& device_ = gl_.device;
  std::shared_ptr<Graphics::GDEffect> effect_;
  Content::ContentLoader<Graphics::Texture2D> textures_{kPack + "res-pc/textures/"};
  Content::ContentLoader<Graphics::TextureCUBE> cubes_{kPack + "res-pc/textures/"};
  sg::Camera camera_;
};

// The box of the model's vertices skinned on the CPU at frame, as the shader should place them.
struct PixelBox {
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
};

// The model keeps its vertices in its buffers only: the file's are read again here.
pod::Scene SceneOfFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  return pod::ReadScene(bytes).value_or(pod::Scene{});
}

PixelBox SkinOnCpu(const Graphics::Model& model, const pod::Scene& scene, float frame,
                   uint32_t size) {
  const pod::Mesh& mesh = scene.meshes[0];
  const pod::BoneBatches& batches = mesh.boneBatches;
  Math::Matrix4 node;
  const platform::Matrix16 world = pod::WorldMatrix(scene, 0, frame);
  std::copy(world.begin(), world.end(), node.m);
  const Math::Matrix4 clip = node * model.DrawWorldViewProjection();
  PixelBox box;
  for (size_t b = 0; b < batches.Count(); ++b) {
    const uint32_t first = batches.firstTriangle[b];
    const uint32_t end = b + 1 < batches.Count() ? batches.firstTriangle[b + 1] : mesh.numFaces;
    for (uint32_t i = first * 3; i < end * 3; ++i) {
      const uint32_t v = mesh.indices[i];
      float p[3], w[2], idx[2];
      pod::ReadVertex(mesh, mesh.positions, v, p, 3);
      pod::ReadVertex(mesh, mesh.boneWeights, v, w, 2);
      pod::ReadVertex(mesh, mesh.boneIndices, v, idx, 2);
      Math::Vec3 skinned;
      for (int k = 0; k < 2; ++k) {
        if (w[k] == 0.0f) continue;
        const int32_t bone = batches.bones[b * batches.maxBones + static_cast<size_t>(idx[k])];
        const platform::Matrix16 m = pod::BoneMatrix(scene, 0, static_cast<size_t>(bone), frame);
        Math::Matrix4 bm;
        std::copy(m.begin(), m.end(), bm.m);
        skinned = skinned + Math::TransformPoint({p[0], p[1], p[2]}, bm) * w[k];
      }
      const Math::Vec4 c = Math::Transform({skinned.x, skinned.y, skinned.z, 1.0f}, clip);
      const float x = (c.x / c.w + 1.0f) * 0.5f * static_cast<float>(size);
      const float y = (1.0f - c.y / c.w) * 0.5f * static_cast<float>(size);
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST_F(ModelDrawing, SkinnedJewelLandsWhereCpuSkinningPutsItAtEachFrame) {
  auto jewel = LoadModel("gem_red.pod");
  ASSERT_TRUE(jewel);
  const pod::Scene scene = SceneOfFile(kPack + "res-pc/meshes/gem_red.pod");
  ASSERT_FALSE(scene.meshes.empty());
  auto clips = Graphics::AnimationClips::FromFile(kPack + "res-common/anims/jewel_clips.xml");
  ASSERT_TRUE(clips);
  jewel->SetClips(clips);
  const Graphics::AnimationClip* move = clips->Find("moveright");
  ASSERT_NE(move, nullptr);
  camera_.LookAt({0.0f, 3.0f, 1.2f}, {0.0f, 0.0f, 0.0f});

  auto material = std::make_shared<sg::Material>();
  material->tint = {220, 40, 50, 255};
  const float kFrames[] = {0.0f, static_cast<float>(move->end - 1)};
  float shifts[2][2] = {};
  for (int i = 0; i < 2; ++i) {
    Draw(*jewel, kFrames[i], material);
    const Coverage drawn = Covered();
    const PixelBox expected = SkinOnCpu(*jewel, scene, kFrames[i], kSize);
    ASSERT_GT(drawn.count, 200) << "frame " << kFrames[i];
    // The silhouette's edges are the projected vertices' extremes, to a few pixels (thin
    // points like the culet lose a pixel or two to rasterisation).
    EXPECT_NEAR(drawn.left, expected.left, 3.0f) << "frame " << kFrames[i];
    EXPECT_NEAR(drawn.right, expected.right, 3.0f) << "frame " << kFrames[i];
    EXPECT_NEAR(drawn.top, expected.top, 3.0f) << "frame " << kFrames[i];
    EXPECT_NEAR(drawn.bottom, expected.bottom, 3.0f) << "frame " << kFrames[i];
    shifts[i][0] = drawn.CentreX();
    shifts[i][1] = (expected.left + expected.right) * 0.5f;
    // A crystal material: the reflecting technique; lit facets give many shades.
    EXPECT_EQ(effect_->current_technique, effect_->render_skinned_ref_raf);
    EXPECT_GT(drawn.colours.size(), 40u);
  }
  // One cell to the side moves the jewel well across the screen, as skinned on the CPU.
  EXPECT_GT(std::abs(shifts[1][0] - shifts[0][0]), 20.0f);
  EXPECT_NEAR(shifts[1][0] - shifts[0][0], shifts[1][1] - shifts[0][1], 2.0f);
}

TEST_F(ModelDrawing, JewelWithoutClipsDrawsThroughTheStaticPath) {
  auto jewel = LoadModel("orb_blue.pod");
  ASSERT_TRUE(jewel);
  camera_.LookAt({0.0f, 3.0f, 1.2f}, {0.0f, 0.0f, 0.0f});
  // The static path draws a skinned mesh with the plain format: it still shows, unanimated.
  Draw(*jewel, 0.0f);
  EXPECT_EQ(effect_->current_technique, effect_->render_static_ref_raf);
  EXPECT_GT(Covered().count, 200);
}

// The uber effect builds a model's technique at the model's first draw, with the values set
// before it (the camera, a tint), and the frame is the very one an effect built whole draws.
TEST_F(ModelDrawing, AModelsTechniqueBuiltAtItsFirstDrawDrawsAsOneBuiltAtOnce) {
  struct Case {
    const char* model;
    bool jewel;     // seen from close by; the board from above
    bool animated;  // with the jewels' clips: the skinned path
    const Graphics::TechniqueHandle Graphics::GDEffect::*technique;
  };
  const Case kCases[] = {
      {"board_zizidi.pod", false, false, &Graphics::GDEffect::render_static_lm},
      {"orb_blue.pod", true, false, &Graphics::GDEffect::render_static_ref_raf},
      {"gem_red.pod", true, true, &Graphics::GDEffect::render_skinned_ref_raf},
  };
  auto clips = Graphics::AnimationClips::FromFile(kPack + "res-common/anims/jewel_clips.xml");
  ASSERT_TRUE(clips);
  auto material = std::make_shared<sg::Material>();
  material->tint = {220, 40, 50, 255};
  auto frame = [&] {
    std::vector<uint8_t> bgra(size_t{kSize} * kSize * 4);
    EXPECT_TRUE(device_->Reads().BackBuffer(bgra.data()));
    return bgra;
  };
  auto load_effect = [&](bool whole) {
    const fs::path previous = fs::current_path();
    fs::current_path(ZANTHELO_CONTENT_DIR);
    effect_ = whole ? std::make_shared<Graphics::GDEffect>(device_.get(), Graphics::kUberEffectFile)
                    : Graphics::LoadUberEffect(device_.get());
    fs::current_path(previous);
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.model);
    load_effect(false);
    ASSERT_TRUE(effect_);
    for (Graphics::TechniqueHandle technique :
         {effect_->render_static, effect_->render_static_lm, effect_->render_static_ref_raf,
          effect_->render_skinned, effect_->render_skinned_ref_raf}) {
      EXPECT_EQ(test_support::PassProgram(*effect_->Compiled(), technique), nullptr)
          << "none before a draw";
    }
    EXPECT_NE(test_support::PassProgram(*effect_->Compiled(), effect_->render_2d), nullptr);
    auto model = LoadModel(c.model);
    ASSERT_TRUE(model);
    if (c.animated) model->SetClips(clips);
    camera_.LookAt(c.jewel ? Math::Vec3{0.0f, 3.0f, 1.2f} : Math::Vec3{0.0f, 14.0f, 0.5f},
                   {0.0f, 0.0f, 0.0f});
    Draw(*model, 0.0f, material);
    const Graphics::TechniqueHandle drawn_with = (*effect_).*c.technique;
    EXPECT_EQ(effect_->current_technique, drawn_with);
    EXPECT_NE(test_support::PassProgram(*effect_->Compiled(), drawn_with), nullptr);
    const std::vector<uint8_t> first_use = frame();
    EXPECT_GT(Covered().count, 200);

    load_effect(true);
    ASSERT_TRUE(effect_);
    Draw(*model, 0.0f, material);
    EXPECT_TRUE(frame() == first_use) << "the same frame to the byte";
  }
}

// The board's load tasks build models on pool workers; their buffers and textures get GL
// objects on the main thread when first drawn.
TEST_F(ModelDrawing, ModelLoadedOnAWorkerDrawsOnTheMainThread) {
  std::shared_ptr<Graphics::Model> jewel;
  std::thread worker([&] { jewel = LoadModel("gem_green.pod"); });
  worker.join();
  ASSERT_TRUE(jewel);
  ASSERT_FALSE(jewel->KeptTextures().empty());
  camera_.LookAt({0.0f, 3.0f, 1.2f}, {0.0f, 0.0f, 0.0f});
  platform::RunMainThreadWork();
  Draw(*jewel, 0.0f);
  const Coverage drawn = Covered();
  EXPECT_GT(drawn.count, 200);
  EXPECT_GT(drawn.colours.size(), 40u) << "textured and lit, not flat";
}

std::shared_ptr<Graphics::Texture2D> Solid(uint8_t r, uint8_t g, uint8_t b) {
  image_fixtures::Pixels pixels;
  pixels.width = pixels.height = 4;
  for (int i = 0; i < 16; ++i) pixels.bgra.insert(pixels.bgra.end(), {b, g, r, 255});
  const image_fixtures::Bytes bytes = image_fixtures::RgbDds(pixels, "BGRA", true);
  return Graphics::Texture2D::FromMemory(bytes.data(), bytes.size());
}

TEST_F(ModelDrawing, LightmappedBoardIsLitByItsLightmap) {
  auto board = LoadModel("board_zizidi.pod");
  ASSERT_TRUE(board);
  ASSERT_TRUE(board->Lightmapped());
  camera_.LookAt({0.0f, 14.0f, 0.5f}, {0.0f, 0.0f, 0.0f});
  Draw(*board, 0.0f);
  EXPECT_EQ(effect_->current_technique, effect_->render_static_lm);
  const std::array<int, 3> lit = Pixel(kSize / 2, kSize / 2);
  EXPECT_GT(lit[0] + lit[1] + lit[2], 60);

  // The software renderer runs a branch's both sides: a board that mirrors nothing must draw
  // with a program that never samples the environment cube, or each new look of the board
  // costs a cube lookup for every pixel.
  const auto program = [&](Graphics::TechniqueHandle technique) {
    return test_support::PassProgram(*effect_->Compiled(), technique);
  };
  ASSERT_NE(program(effect_->render_static_lm), nullptr);
  EXPECT_EQ(program(effect_->render_static_lm)->FindUniform("g_TexRefRaf"), nullptr);
  ASSERT_TRUE(effect_->SetTechnique(effect_->render_static_lm_cube));
  ASSERT_TRUE(effect_->Begin() && effect_->BeginPass(0));
  effect_->EndPass();
  effect_->End();
  ASSERT_NE(program(effect_->render_static_lm_cube), nullptr);
  EXPECT_NE(program(effect_->render_static_lm_cube)->FindUniform("g_TexRefRaf"), nullptr)
      << "a mirroring lightmapped material keeps its cube";

  board->SetLightMapTexture(Solid(0, 0, 0));
  Draw(*board, 0.0f);
  const std::array<int, 3> dark = Pixel(kSize / 2, kSize / 2);
  EXPECT_LT(dark[0] + dark[1] + dark[2], 10) << "no light in the lightmap: black";

  board->SetLightMapTexture(Solid(255, 0, 0));
  Draw(*board, 0.0f);
  const std::array<int, 3> red = Pixel(kSize / 2, kSize / 2);
  EXPECT_GT(red[0], 40);
  EXPECT_LT(red[1] + red[2], 10) << "red light only";
}

// Writes a scene to a temporary file and loads it as a model.
std::shared_ptr<Graphics::Model> FromScene(const model_fixtures::TempFolder& folder,
                                           const std::string& name, const pod::Scene& scene) {
  return Graphics::Model::FromFile(folder.Write(name, model_fixtures::PodBytes(scene)));
}

TEST_F(ModelDrawing, MaterialsSetTheDeviceStatesAndEffectValues) {
  model_fixtures::TempFolder folder("model-states");
  auto model = FromScene(folder, "square.pod",
                         model_fixtures::StaticScene(tools::pod::VertexLayout::Plain, {"gem.tga"},
                                                     {model_fixtures::NamedMaterial("a", 0)}));
  ASSERT_TRUE(model);
  camera_.LookAt({0.0f, 3.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
  Graphics::CompiledEffect& compiled = *effect_->Compiled();

  auto material = std::make_shared<sg::Material>();
  material->flags = sg::Material::kAlphaBlend | sg::Material::kDepthTest;
  material->source_blend = 5;
  material->destination_blend = 6;
  material->tint = {255, 128, 0, 64};
  material->opacity = 0.7f;
  material->reflectance = 0.25f;
  Draw(*model, 0.0f, material);
  EXPECT_EQ(device_->GetRenderState(RenderState::kAlphaBlendEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kSrcBlend), 5u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kDestBlend), 6u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZWriteEnable), 0u);
  EXPECT_EQ(compiled.GetFloats(effect_->tint_color),
            (std::vector<float>{255 / 256.0f, 128 / 256.0f, 0.0f, 64 / 256.0f}));
  EXPECT_EQ(compiled.GetFloats(effect_->opacity), std::vector<float>{0.7f});
  EXPECT_EQ(compiled.GetFloats(effect_->reflectance), std::vector<float>{0.25f});
  // A material that mirrors nothing draws without the cube, which llvmpipe would sample anyway.
  EXPECT_EQ(effect_->current_technique, effect_->render_static_plain);
  const auto plain = test_support::PassProgram(compiled, effect_->render_static_plain);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->FindUniform("g_TexRefRaf"), nullptr);

  // Without a node material: the default render state.
  Draw(*model, 0.0f, nullptr);
  EXPECT_EQ(device_->GetRenderState(RenderState::kAlphaBlendEnable), 0u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZWriteEnable), 1u);
  EXPECT_EQ(compiled.GetFloats(effect_->tint_color), std::vector<float>(4, 255 / 256.0f));
  EXPECT_EQ(compiled.GetFloats(effect_->opacity), std::vector<float>{1.0f});
  EXPECT_EQ(compiled.GetFloats(effect_->selected), std::vector<float>{0.0f});
  EXPECT_EQ(compiled.GetFloats(effect_->reflectance), std::vector<float>{1.0f});
  EXPECT_EQ(compiled.GetFloats(effect_->fake_hdr), std::vector<float>{0.0f});
  EXPECT_GT(Covered().count, 100) << "the square is drawn";
}

// Three strips of 4, 2 and 6 triangles in one indexed mesh: each starts two indices after the
// previous one's last triangle, so no triangle bridges the gaps between them.
TEST_F(ModelDrawing, StripsStartWhereThePreviousStripEnded) {
  const float kLeft[] = {-1.6f, -0.3f, 1.0f};
  const uint32_t kLengths[] = {4, 2, 6};
  std::vector<tools::pod::Vertex> vertices;
  for (int s = 0; s < 3; ++s) {
    for (uint32_t k = 0; k < kLengths[s] + 2; ++k) {
      tools::pod::Vertex v;
      v.position = {kLeft[s] + static_cast<float>(k % 2) * 0.6f, 0.0f,
                    -0.8f + 0.4f * static_cast<float>(k / 2)};
      v.normal = {0, 1, 0};
      v.uv = {0.5f, 0.5f};
      vertices.push_back(v);
    }
  }
  std::vector<uint32_t> list;  // only to lay the vertices out; replaced by the strips below
  for (uint32_t i = 0; i + 2 < vertices.size(); i += 3) list.insert(list.end(), {i, i + 1, i + 2});
  std::string reason;
  auto mesh = tools::pod::BuildMesh(tools::pod::VertexLayout::Plain, vertices, list, &reason);
  ASSERT_TRUE(mesh) << reason;
  mesh->indices.clear();
  for (uint16_t i = 0; i < vertices.size(); ++i) mesh->indices.push_back(i);
  mesh->stripLengths = {4, 2, 6};
  mesh->numFaces = 12;
  pod::Scene scene = model_fixtures::StaticScene(tools::pod::VertexLayout::Plain, {"gem.tga"},
                                                 {model_fixtures::NamedMaterial("a", 0)});
  scene.meshes[0] = *mesh;
  model_fixtures::TempFolder folder("model-strips");
  auto model = FromScene(folder, "strips.pod", scene);
  ASSERT_TRUE(model);
  camera_.LookAt({0.0f, 4.0f, 0.01f}, {0.0f, 0.0f, 0.0f});
  Draw(*model, 0.0f);

  // Where a model point lands on the screen.
  auto screen = [&](float x, float z) {
    const Math::Vec4 c = Math::Transform({x, 0.0f, z, 1.0f}, model->DrawWorldViewProjection());
    return std::array<int, 2>{static_cast<int>((c.x / c.w + 1.0f) * 0.5f * kSize),
                              static_cast<int>((1.0f - c.y / c.w) * 0.5f * kSize)};
  };
  auto lit = [&](float x, float z) {
    const auto at = screen(x, z);
    const auto rgb = Pixel(at[0], at[1]);
    return std::max({rgb[0], rgb[1], rgb[2]}) > 6;
  };
  // Inside each strip, near its far end (strips reach z = 0, -0.4 and 0.4).
  EXPECT_TRUE(lit(-1.3f, -0.15f));
  EXPECT_TRUE(lit(0.0f, -0.55f));
  EXPECT_TRUE(lit(1.3f, 0.25f));
  // Between the strips, and beyond the short middle strip's end.
  for (const auto& [x, z] :
       {std::pair{-0.65f, -0.3f}, std::pair{-0.65f, -0.6f}, std::pair{0.65f, -0.3f},
        std::pair{0.65f, 0.2f}, std::pair{0.0f, -0.1f}}) {
    EXPECT_FALSE(lit(x, z)) << x << " " << z;
  }
}

// The skinned technique blends exactly two bones: a mesh with three indices per vertex is
// skipped, while the same mesh with two is drawn, moved by its bone.
TEST_F(ModelDrawing, OnlyTwoBoneSkinnedMeshesAreDrawn) {
  model_fixtures::TempFolder folder("model-bones");
  auto clips = Graphics::AnimationClips::ParseText("<animation fps='30'/>", "clips");
  camera_.LookAt({0.0f, 6.0f, 0.01f}, {0.0f, 0.0f, 0.0f});
  for (uint32_t bones : {2u, 3u}) {
    pod::Scene scene = model_fixtures::SkinnedScene(4);
    scene.textures[0].name = "gem.tga";
    scene.meshes[0].boneIndices.components = bones;
    const std::string name = "bones" + std::to_string(bones);
    folder.Write(name + ".bvh", model_fixtures::BoundsBytes(4));
    auto model = FromScene(folder, name + ".pod", scene);
    ASSERT_TRUE(model) << bones;
    model->SetClips(clips);
    Draw(*model, 2.0f);
    const Coverage drawn = Covered();
    if (bones == 3) {
      EXPECT_EQ(drawn.count, 0);
      continue;
    }
    ASSERT_GT(drawn.count, 50);
    // Frame 2 carries the square two units along x.
    const Math::Vec4 c =
        Math::Transform({2.0f, 0.0f, 0.0f, 1.0f}, model->DrawWorldViewProjection());
    const float x = (c.x / c.w + 1.0f) * 0.5f * kSize;
    const float y = (1.0f - c.y / c.w) * 0.5f * kSize;
    EXPECT_NEAR(drawn.CentreX(), x, 3.0f);
    EXPECT_NEAR(drawn.CentreY(), y, 3.0f);
  }
}

}  // namespace
