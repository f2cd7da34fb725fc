// The effects compiled and drawn with on a real GL device: the shipped uber effect, values read
// back from GL, the draw protocol's states, and what a broken effect shows.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "gl_fixture.h"
#include "graphics/effect.h"
#include "graphics/texture.h"
#include "platform/gpu/draw_recorder.h"
#include "support/effect_test_access.h"
#include "support/recorders.h"
#include "support/uniform_values.h"

namespace {

namespace fs = std::filesystem;
using graphics_testing::GlDevice;
using platform::gpu::RenderState;

// Runs the test body with the working folder at dir, as the game's effects resolve from there.
class WorkingFolder {
 public:
  // The old folder is read in the initializer, before the body changes it. The working folder
  // belongs to the whole process, so an object of this class should live no longer than the code
  // that needs it.
  explicit WorkingFolder(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  // Nested objects are destroyed in reverse order, so each puts back the folder it found.
  ~WorkingFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Each test gets a newly loaded effect. The effect keeps the values set on it between passes, so
// sharing one would let a tint or matrix leak from test to test.
class UberEffect : public GlDevice {
 protected:
  void SetUp() override {
    // The device has to exist first, since the effect's programs are built on it. The folder
    // change lasts until this function returns, which covers the load; the test body then runs in
    // the former folder.
    GlDevice::SetUp();
    WorkingFolder content(ZANTHELO_CONTENT_DIR);
    effect_ = Graphics::LoadUberEffect(device_.get());
    ASSERT_TRUE(effect_);
  }
  void TearDown() override {
    // The effect goes before the device, because its programs are GL objects that need the context
    // to be freed.
    effect_.reset();
    GlDevice::TearDown();
  }

  // A one-texel texture of the colour (bytes B, G, R, A).
  static std::shared_ptr<platform::gpu::Texture> Solid(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    platform::Image image = platform::Image::Bgra(1, 1);
    // Four bytes are exactly the one texel of level 0. Solid(200, 100, 50, 255), for example, has
    // red 50, which Pixel returns at index 0, as it answers in R, G, B, A order.
    image.levels[0].bytes = {b, g, r, a};
    return platform::gpu::Texture::FromImage(std::move(image), platform::gpu::TextureType::k2D,
                                             false);
  }

  // Reads what GL holds in the linked program, not the effect's own copy. PassProgram gives null
  // for a technique whose programs are not built, and the result is dereferenced here, so call
  // this only while the technique has its program; the tests do so inside an open pass.
  std::vector<float> Uniform(Graphics::TechniqueHandle technique, const char* name) {
    return test_support::ReadUniformFloats(
        *test_support::PassProgram(*effect_->Compiled(), technique), name);
  }

  std::shared_ptr<Graphics::GDEffect> effect_;
};

TEST_F(UberEffect, HasEveryTechniqueAndParameterTheDrawPathsLookUp) {
  // The recorder has to be in place before the effect is constructed, because the constructor is
  // what shows a box. For the same reason the test builds a second effect: the one from SetUp was
  // loaded without a recorder.
  testing_support::BoxRecorder boxes;
  WorkingFolder content(ZANTHELO_CONTENT_DIR);
  Graphics::GDEffect effect(device_.get(), Graphics::kUberEffectFile);
  EXPECT_TRUE(boxes.Boxes().empty()) << "the compiler has nothing to say";
  ASSERT_TRUE(effect.Compiled());
  for (Graphics::TechniqueHandle technique :
       {effect.render_skinned, effect.render_static, effect.render_static_lm,
        effect.render_static_lm_cube, effect.render_skinned_ref_raf, effect.render_static_ref_raf,
        effect.render_2d, effect.particles, effect.render_color, effect.render_blob}) {
    // The handles are looked up by name during construction, and a name the file lacks leaves a
    // null one.
    EXPECT_NE(technique, nullptr);
  }
  for (Graphics::ParameterHandle parameter : {effect.wvp_matrix,        effect.world_matrix,
                                              effect.tex_diffuse,       effect.tex_normal_map,
                                              effect.tex_light_map,     effect.tex_ref_raf,
                                              effect.tint_color,        effect.fake_hdr,
                                              effect.bone_count,        effect.bone_matrix_array,
                                              effect.lm_factor,         effect.opacity,
                                              effect.selected,          effect.reflectance,
                                              effect.cube_reflection,   effect.cam_pos,
                                              effect.light_ambient,     effect.light_diffuse,
                                              effect.light_specular,    effect.light_dir,
                                              effect.color_only,        effect.gui_3d,
                                              effect.gui_camera_matrix, effect.gui_wvp,
                                              effect.gui_top_left,      effect.gui_bottom_right,
                                              effect.gui_depth,         effect.gui_rhw_scale}) {
    EXPECT_NE(parameter, nullptr);
  }
}

TEST_F(UberEffect, ColoursReachTheShadersAsBytesOver256) {
  struct Case {
    sg::Color colour;
    std::array<float, 4> tint;
  };
  // Dividing by 256 makes 128 exactly 0.5, while a full 255 arrives as 0.99609375 and not as 1.
  const Case kCases[] = {
      {{255, 255, 255, 255}, {255 / 256.0f, 255 / 256.0f, 255 / 256.0f, 255 / 256.0f}},
      {{128, 0, 0, 255}, {0.5f, 0.0f, 0.0f, 255 / 256.0f}},
  };
  // The order is fixed: choose the technique, Begin, then BeginPass. EndPass and End close them in
  // reverse.
  ASSERT_TRUE(effect_->SetTechnique(effect_->render_2d));
  ASSERT_TRUE(effect_->Begin());
  ASSERT_TRUE(effect_->BeginPass(0));
  for (const Case& c : kCases) {
    effect_->SetTintColor(c.colour);
    // A value set while the pass is open reaches the program only through CommitChanges; without
    // it the second case would still read the first tint.
    ASSERT_TRUE(effect_->CommitChanges());
    std::vector<float> tint = Uniform(effect_->render_2d, "g_TintColor");
    ASSERT_EQ(tint.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(tint[i], c.tint[i]) << i;
  }
  effect_->EndPass();
  effect_->End();

  // The specular colour's bytes / 256, then the power as it is.
  effect_->SetLightSpecular(sg::Color{255, 0, 0, 7}, 32.0f);
  ASSERT_TRUE(effect_->SetTechnique(effect_->render_static));
  ASSERT_TRUE(effect_->Begin());
  ASSERT_TRUE(effect_->BeginPass(0));
  std::vector<float> specular = Uniform(effect_->render_static, "g_LightSpecular");
  effect_->EndPass();
  effect_->End();
  ASSERT_EQ(specular.size(), 4u);
  EXPECT_FLOAT_EQ(specular[0], 255 / 256.0f);
  EXPECT_FLOAT_EQ(specular[1], 0.0f);
  EXPECT_FLOAT_EQ(specular[2], 0.0f);
  EXPECT_FLOAT_EQ(specular[3], 32.0f);
}

TEST_F(UberEffect, ParametersTheCodeNeverSetsKeepTheFilesValues) {
  ASSERT_TRUE(effect_->SetTechnique(effect_->render_static_lm));
  ASSERT_TRUE(effect_->Begin());
  ASSERT_TRUE(effect_->BeginPass(0));
  // Nothing in this test sets the factor, so the 2 comes from the file's value by way of the
  // program.
  EXPECT_EQ(Uniform(effect_->render_static_lm, "g_LMFactor"), std::vector<float>{2.0f});
  effect_->EndPass();
  effect_->End();
  ASSERT_TRUE(effect_->SetTechnique(effect_->render_static));
  ASSERT_TRUE(effect_->Begin());
  ASSERT_TRUE(effect_->BeginPass(0));
  // The values are copied out while the pass is open, so the comparison can wait until the pass is
  // closed.
  std::vector<float> direction = Uniform(effect_->render_static, "g_LightDir");
  effect_->EndPass();
  effect_->End();
  EXPECT_EQ(direction, (std::vector<float>{0.35f, -0.8f, -0.5f}));
}

TEST_F(UberEffect, MatricesReachTheShadersAsTheSystemWritesThem) {
  Math::Matrix4 matrix;
  // Sixteen different values show up any reordering: a transposed upload would read back 1, 5, 9,
  // 13 first instead of 1, 2, 3, 4.
  for (int i = 0; i < 16; ++i) matrix.m[i] = static_cast<float>(i + 1);
  effect_->SetMatrix(effect_->wvp_matrix, matrix);
  ASSERT_TRUE(effect_->SetTechnique(effect_->particles));
  ASSERT_TRUE(effect_->Begin());
  ASSERT_TRUE(effect_->BeginPass(0));
  std::vector<float> read = Uniform(effect_->particles, "g_WVPXf");
  effect_->EndPass();
  effect_->End();
  EXPECT_EQ(read, std::vector<float>(std::begin(matrix.m), std::end(matrix.m)));
}

// A flat 2D pass as the 2D layer opens it, on the 64 x 64 back buffer.
void Begin2D(Graphics::GDEffect& effect) {
  // The caller must pass an effect that compiled, and has to close the pass with EndPass and End.
  // An ASSERT that fails in here returns from this helper only; the caller goes on.
  Graphics::CompiledEffect& compiled = *effect.Compiled();
  compiled.SetFloat(effect.gui_3d, 0.0f);
  // Multiplied by 2/64, the 64 pixels of the back buffer span 2 units, the width of clip space.
  // The minus sign turns y round, so larger y values lie further down.
  const float scale[4] = {2.0f / 64, -2.0f / 64, 1.0f, 1.0f};
  compiled.SetVector(effect.gui_rhw_scale, scale);
  effect.current_technique = effect.render_2d;
  ASSERT_TRUE(effect.SetTechnique(effect.current_technique));
  ASSERT_TRUE(effect.Begin());
  ASSERT_TRUE(effect.BeginPass(0));
}

// Six floats without padding make 24 bytes, the stride the draws below pass as a plain number.
struct Vertex2D {
  float x, y, z, w, u, v;
};

std::shared_ptr<platform::gpu::VertexDeclaration> Declaration2D() {
  // The offsets have to follow Vertex2D: the four position floats fill bytes 0 to 15, so the
  // texture coordinates start at 16.
  const platform::gpu::VertexElement elements[] = {
      {0, 0, platform::gpu::DeclType::kFloat4, platform::gpu::DeclUsage::kPosition, 0},
      {0, 16, platform::gpu::DeclType::kFloat2, platform::gpu::DeclUsage::kTexCoord, 0},
  };
  return platform::gpu::VertexDeclaration::Create(elements);
}

// A texture's texels land on the screen's pixels one for one, top row at the top, with the
// half-pixel shift the 2D layer applies.
TEST_F(UberEffect, Render2DPutsTexelsOnPixelsTopRowFirst) {
  platform::Image image = platform::Image::Bgra(4, 4);
  // All sixteen texels differ: blue climbs from 0 to 240 and green falls from 255 to 15. A
  // flipped, mirrored or shifted image would therefore put a wrong colour on some pixel.
  for (uint32_t i = 0; i < 16; ++i) {
    uint8_t* texel = &image.levels[0].bytes[i * 4];
    texel[0] = static_cast<uint8_t>(i * 16);        // blue: the column and row
    texel[1] = static_cast<uint8_t>(255 - i * 16);  // green
    texel[2] = 40;
    texel[3] = 255;
  }
  auto texture = platform::gpu::Texture::FromImage(image, platform::gpu::TextureType::k2D, false);
  Clear(0xFF000000u);
  device_->SetVertexDeclaration(Declaration2D());
  Begin2D(*effect_);
  effect_->SetTintColor(sg::Color{255, 255, 255, 255});
  effect_->SetDiffuseTexture(texture);
  effect_->Compiled()->SetBool(effect_->color_only, false);
  // Begin2D has already opened the pass, so the tint, the texture and the switch set since then
  // have to be committed before the draw.
  ASSERT_TRUE(effect_->CommitChanges());
  // The 4 x 4 image at (10, 20), one pixel per texel.
  const float l = 10 - 0.5f, t = 20 - 0.5f, r = l + 4, b = t + 4;
  // The corners run top left, top right, bottom left, bottom right, which a strip turns into two
  // triangles. The quad spans 9.5 to 13.5 across and 19.5 to 23.5 down, so it fills pixels 10 to
  // 13 and 20 to 23.
  const Vertex2D quad[] = {
      {l, t, 1, 1, 0, 0}, {r, t, 1, 1, 1, 0}, {l, b, 1, 1, 0, 1}, {r, b, 1, 1, 1, 1}};
  ASSERT_EQ(device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleStrip, 2, quad, 24),
            platform::gpu::Result::kOk);
  effect_->EndPass();
  effect_->End();
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t column = 0; column < 4; ++column) {
      const uint8_t* texel = &image.levels[0].bytes[(row * 4 + column) * 4];
      std::array<uint8_t, 4> pixel = Pixel(10 + column, 20 + row);
      // The tint of 255/256 scales colour and alpha, and the blend takes 1/256 of the black
      // behind: two levels off at most. Neighbouring texels differ by 16 and more.
      EXPECT_NEAR(pixel[0], texel[2], 2) << row << "," << column;
      EXPECT_NEAR(pixel[1], texel[1], 2) << row << "," << column;
      EXPECT_NEAR(pixel[2], texel[0], 2) << row << "," << column;
    }
  }
  // Green tells image from background because no texel has it at 0. Were the image one pixel too
  // far left, its first texel would show 255 here.
  EXPECT_EQ(Pixel(9, 20)[1], 0) << "nothing left of the image";
  EXPECT_EQ(Pixel(10, 24)[1], 0) << "nothing below it";
}

// An effect whose programs were let go builds them again at its next pass and draws the same,
// with the values set before (a tint the file does not hold) sent to the new program.
TEST_F(UberEffect, AnEffectWhoseProgramsWereLetGoDrawsTheSameAgain) {
  auto texture = Solid(200, 100, 50, 255);
  effect_->SetTintColor(sg::Color{128, 255, 64, 255});
  effect_->SetDiffuseTexture(texture);
  effect_->Compiled()->SetBool(effect_->color_only, false);
  // The closure sets neither tint nor texture. Later calls can only give the same pixel if the
  // effect itself has kept both while its programs were gone.
  auto draw = [&] {
    Clear(0xFF000000u);
    device_->SetVertexDeclaration(Declaration2D());
    Begin2D(*effect_);
    const Vertex2D quad[] = {{9.5f, 19.5f, 1, 1, 0, 0},
                             {13.5f, 19.5f, 1, 1, 1, 0},
                             {9.5f, 23.5f, 1, 1, 0, 1},
                             {13.5f, 23.5f, 1, 1, 1, 1}};
    EXPECT_EQ(device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleStrip, 2, quad, 24),
              platform::gpu::Result::kOk);
    effect_->EndPass();
    effect_->End();
    // The pixel lies inside the quad, which fills columns 10 to 13 and rows 20 to 23.
    return Pixel(11, 21);
  };
  // Those no draw path uses come without programs from the start.
  EXPECT_EQ(test_support::PassProgram(*effect_->Compiled(), effect_->render_color), nullptr);
  // LoadUberEffect leaves this technique without a program, though its handle is valid.
  EXPECT_EQ(test_support::PassProgram(*effect_->Compiled(), effect_->render_blob), nullptr);
  const std::array<uint8_t, 4> before = draw();
  // The tint byte 128 is 0.5 in the shader, so 50 becomes 25; the tolerance covers the blend and
  // the rounding.
  EXPECT_NEAR(before[0], 25, 2) << "red: the texel's 50 at half tint";

  // One technique's programs, then every one.
  effect_->Compiled()->ReleasePrograms(effect_->render_2d);
  // Only the programs of the named technique go, as the next line shows for the particles. The
  // handle stays usable: draw chooses the same one again, and BeginPass rebuilds the program.
  EXPECT_EQ(test_support::PassProgram(*effect_->Compiled(), effect_->render_2d), nullptr);
  EXPECT_NE(test_support::PassProgram(*effect_->Compiled(), effect_->particles), nullptr);
  // The comparison is exact, as the same values go through the same shader again.
  EXPECT_EQ(draw(), before);
  EXPECT_NE(test_support::PassProgram(*effect_->Compiled(), effect_->render_2d), nullptr);
  // Without an argument the call lets go of the programs of all techniques.
  effect_->Compiled()->ReleasePrograms();
  EXPECT_EQ(test_support::PassProgram(*effect_->Compiled(), effect_->particles), nullptr);
  EXPECT_EQ(draw(), before);
}

TEST_F(UberEffect, Render2DBlendsOverWhatIsThereAndEndPutsTheStatesBack) {
  // The starting states are asserted first, since "put back" means nothing unless they differ from
  // those the pass sets.
  ASSERT_EQ(device_->GetRenderState(RenderState::kZEnable), 1u);
  ASSERT_EQ(device_->GetRenderState(RenderState::kAlphaBlendEnable), 0u);
  Clear(0xFF0000FFu);  // blue
  device_->SetVertexDeclaration(Declaration2D());
  Begin2D(*effect_);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZEnable), 0u);
  EXPECT_EQ(device_->GetRenderState(RenderState::kAlphaBlendEnable), 1u);
  // A rectangle of half-transparent red.
  effect_->Compiled()->SetBool(effect_->color_only, true);
  effect_->SetTintColor(sg::Color{255, 0, 0, 128});
  ASSERT_TRUE(effect_->CommitChanges());
  const Vertex2D quad[] = {
      {0, 0, 1, 1, 0, 0}, {64, 0, 1, 1, 0, 0}, {0, 64, 1, 1, 0, 0}, {64, 64, 1, 1, 0, 0}};
  device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleStrip, 2, quad, 24);
  effect_->EndPass();
  effect_->End();
  std::array<uint8_t, 4> pixel = Pixel(32, 32);
  // Alpha 128 is 0.5, so red gives 255 * 255/256 * 0.5, about 127, and half of the blue behind,
  // about 128, remains.
  EXPECT_NEAR(pixel[0], 127, 2);
  EXPECT_NEAR(pixel[2], 128, 2);
  EXPECT_EQ(device_->GetRenderState(RenderState::kZEnable), 1u) << "put back by End";
  EXPECT_EQ(device_->GetRenderState(RenderState::kAlphaBlendEnable), 0u);
  // The cull mode and the program binding have to be back as well, not just the two states
  // compared above.
  EXPECT_EQ(device_->GetRenderState(RenderState::kCullMode), platform::gpu::kCullCCW);
  EXPECT_EQ(device_->GetProgram(), nullptr);
}

// While the device records, a draw's fingerprint holds the values the pass draws with: a pass
// begun with the last model's values and then given its own fingerprints as one given its own at
// once, so a still model drawn after a moving one is known to draw the same.
TEST_F(UberEffect, ARecordedDrawCountsTheValuesItDrawsWithNotThoseWrittenOver) {
  device_->SetVertexDeclaration(Declaration2D());
  const Vertex2D quad[] = {
      {0, 0, 1, 1, 0, 0}, {64, 0, 1, 1, 0, 0}, {0, 64, 1, 1, 0, 0}, {64, 64, 1, 1, 0, 0}};
  const sg::Color red{255, 0, 0, 255};
  const sg::Color white{255, 255, 255, 255};
  // Each tint is committed in turn; the draw comes after the last.
  auto record = [&](std::initializer_list<sg::Color> tints) {
    // Recording starts before the pass is opened, so the values sent at BeginPass fall inside it
    // too.
    device_->Recorder().Begin();
    Begin2D(*effect_);
    effect_->Compiled()->SetBool(effect_->color_only, true);
    for (const sg::Color& tint : tints) {
      effect_->SetTintColor(tint);
      EXPECT_TRUE(effect_->CommitChanges());
    }
    device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleStrip, 2, quad, 24);
    effect_->EndPass();
    effect_->End();
    // Ending the recording returns one number for all that was drawn, and equal numbers stand for
    // equal drawing.
    return device_->Recorder().End();
  };
  const uint64_t white_at_once = record({white});
  // This pass opens with the white left by the recording above, turns red, and is white again at
  // the draw.
  EXPECT_EQ(record({red, white}), white_at_once) << "red written over before the draw";
  EXPECT_NE(record({white, red}), white_at_once) << "red in force at the draw";
  EXPECT_NE(record({red}), white_at_once);
}

// The fourteen floats lie without padding in 56 bytes, and StaticModelDeclaration repeats these
// offsets. A field added or moved here has to be changed there too.
struct ModelVertex {
  float position[3];
  float normal[3];
  float tangent[3];
  float binormal[3];
  float uv[2];
};

std::shared_ptr<platform::gpu::VertexDeclaration> StaticModelDeclaration() {
  using platform::gpu::DeclType;
  using platform::gpu::DeclUsage;
  // The fields begin at 0, 12, 24, 36 and 48, as each three-float vector takes 12 bytes. The
  // stride is not part of the declaration; the draws pass sizeof(ModelVertex).
  const platform::gpu::VertexElement elements[] = {
      {0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
      {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
      {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
      {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
      {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
  };
  return platform::gpu::VertexDeclaration::Create(elements);
}

// A triangle over the whole screen at clip depth z (Direct3D's 0..1), wound clockwise.
std::array<ModelVertex, 3> Cover(float z) {
  // The corners lie at (-1, 1), (3, 1) and (-1, -3). The long edge passes exactly through the
  // screen corner (1, -1), so the single triangle covers the clip square from -1 to 1. The winding
  // matters because the device culls counter-clockwise faces.
  return {{{{-1, 1, z}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0}},
           {{3, 1, z}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0}},
           {{-1, -3, z}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0}}}};
}

// Depth arrives in Direct3D's range: 0..1 is drawn and tested, below 0 is in front of the near
// plane and clipped.
TEST_F(UberEffect, RenderStaticTestsDepthInDirect3DsRange) {
  auto white = Solid(255, 255, 255, 255);
  Clear(0xFF000000u);
  device_->SetVertexDeclaration(StaticModelDeclaration());
  const Math::Matrix4 identity = Math::Matrix4::Identity();
  // With identity matrices the vertex positions are already clip positions, so z is the tested
  // depth itself.
  effect_->SetMatrix(effect_->wvp_matrix, identity);
  effect_->SetMatrix(effect_->world_matrix, identity);
  effect_->SetDiffuseTexture(white);
  effect_->SetLightSpecular({0, 0, 0, 0}, 1.0f);  // no highlight to tint the other channels
  ASSERT_TRUE(effect_->SetTechnique(effect_->render_static));
  ASSERT_TRUE(effect_->Begin());
  ASSERT_TRUE(effect_->BeginPass(0));
  auto draw = [&](float z, sg::Color colour) {
    // The colour changes between draws of one open pass, so each draw has to commit it.
    effect_->SetTintColor(colour);
    effect_->CommitChanges();
    std::array<ModelVertex, 3> triangle = Cover(z);
    ASSERT_EQ(device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleList, 1,
                                       triangle.data(), sizeof(ModelVertex)),
              platform::gpu::Result::kOk);
  };
  draw(0.2f, {0, 255, 0, 255});   // green, near
  draw(0.6f, {255, 0, 0, 255});   // red, farther: hidden
  // Blue comes last and nearest, so it would win the depth test if it were not clipped. In
  // OpenGL's own range of -1 to 1, a depth of -0.2 would be visible and the pixel would turn blue.
  draw(-0.2f, {0, 0, 255, 255});  // blue, before the near plane: clipped
  effect_->EndPass();
  effect_->End();
  std::array<uint8_t, 4> pixel = Pixel(32, 32);
  // Lighting scales the green, so only a lower bound is checked. Red and blue have to be exactly
  // 0, since neither the tint nor the black highlight adds any.
  EXPECT_GT(pixel[1], 100);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[2], 0);
}

// A recorded draw's fingerprint holds the values the draw is made with: a matrix the previous
// draw left in the effect when the pass began, replaced before this draw, does not count (it
// would keep an unchanged model out of its kept layer whenever the draw before it changed).
TEST_F(UberEffect, ARecordedDrawCountsTheValuesItIsDrawnWith) {
  auto white = Solid(255, 255, 255, 255);
  device_->SetVertexDeclaration(StaticModelDeclaration());
  effect_->SetDiffuseTexture(white);
  Math::Matrix4 shift = Math::Matrix4::Identity();
  // Row 3, column 0 holds the x translation for row vectors.
  shift(3, 0) = 0.5f;
  // The first matrix is in the effect when the pass opens; the second replaces it inside the pass
  // before the draw. The tint and the other values stay the same throughout, so the matrices alone
  // can change the fingerprint.
  auto record = [&](const Math::Matrix4& at_begin, const Math::Matrix4& at_draw) {
    device_->Recorder().Begin();
    effect_->SetMatrix(effect_->wvp_matrix, at_begin);
    EXPECT_TRUE(effect_->SetTechnique(effect_->render_static));
    EXPECT_TRUE(effect_->Begin());
    EXPECT_TRUE(effect_->BeginPass(0));
    effect_->SetMatrix(effect_->wvp_matrix, at_draw);
    effect_->CommitChanges();
    std::array<ModelVertex, 3> triangle = Cover(0.5f);
    EXPECT_EQ(device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleList, 1,
                                       triangle.data(), sizeof(ModelVertex)),
              platform::gpu::Result::kOk);
    effect_->EndPass();
    effect_->End();
    return device_->Recorder().End();
  };
  const Math::Matrix4 identity = Math::Matrix4::Identity();
  const uint64_t base = record(identity, identity);
  EXPECT_EQ(record(shift, identity), base) << "replaced before the draw";
  // The counterpart: a changed matrix at the draw has to give another number, or a moved model
  // would pass for a still one.
  EXPECT_NE(record(identity, shift), base) << "the matrix the draw uses";
}

// The translation in the matrix's fourth row moves a point used as a row vector.
TEST_F(UberEffect, RowVectorsAreMultipliedOnTheLeft) {
  auto white = Solid(255, 255, 255, 255);
  Clear(0xFF000000u);
  device_->SetVertexDeclaration(StaticModelDeclaration());
  Math::Matrix4 shift = Math::Matrix4::Identity();
  // Clip space is 2 units wide, so a shift of 1 is half of it. A row vector (x, y, z, 1) times the
  // matrix gives x + 1. Multiplied the other way round, the 1 would end up in w and x would not
  // move.
  shift(3, 0) = 1.0f;  // half the screen to the right
  effect_->SetMatrix(effect_->wvp_matrix, shift);
  effect_->SetDiffuseTexture(white);
  effect_->SetTintColor({255, 255, 255, 255});
  ASSERT_TRUE(effect_->SetTechnique(effect_->render_static));
  ASSERT_TRUE(effect_->Begin());
  ASSERT_TRUE(effect_->BeginPass(0));
  // A clockwise triangle on the left half of the screen before the shift.
  const ModelVertex triangle[] = {{{-1, 1, 0.5f}, {0, 0, 1}, {}, {}, {}},
                                  {{0, 1, 0.5f}, {0, 0, 1}, {}, {}, {}},
                                  {{-1, -1, 0.5f}, {0, 0, 1}, {}, {}, {}}};
  // The triangle starts with its corners at pixels (0, 0), (32, 0) and (0, 64) and should end 32
  // pixels further right.
  device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleList, 1, triangle,
                           sizeof(ModelVertex));
  effect_->EndPass();
  effect_->End();
  // Pixel (4, 4) is inside the triangle's old place and (36, 4) is the same point after the shift,
  // so the two checks together tell a moved triangle from one left where it was.
  EXPECT_EQ(Pixel(4, 4)[0], 0) << "the left half stays black";
  EXPECT_GT(Pixel(36, 4)[0], 50) << "the triangle moved right";
}

// The position takes 16 bytes, the colour 4 and the texture coordinates 8: 28 without padding,
// matching the offsets 0, 16 and 20 declared in the test.
struct ParticleVertex {
  float position[4];
  uint8_t colour[4];  // B, G, R, A
  float uv[2];
};

TEST_F(UberEffect, ParticlesTakeTheirColourFromTheVertexBytes) {
  auto white = Solid(255, 255, 255, 255);
  Clear(0xFF000000u);
  using platform::gpu::DeclType;
  using platform::gpu::DeclUsage;
  const platform::gpu::VertexElement elements[] = {
      {0, 0, DeclType::kFloat4, DeclUsage::kPosition, 0},
      {0, 16, DeclType::kColor, DeclUsage::kColor, 0},
      {0, 20, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
  };
  device_->SetVertexDeclaration(platform::gpu::VertexDeclaration::Create(elements));
  // Culling is off, so the winding of the strip does not matter.
  device_->SetRenderState(RenderState::kCullMode, platform::gpu::kCullNone);
  effect_->SetMatrix(effect_->wvp_matrix, Math::Matrix4::Identity());
  effect_->SetDiffuseTexture(white);
  ASSERT_TRUE(effect_->SetTechnique(effect_->particles));
  ASSERT_TRUE(effect_->Begin());
  ASSERT_TRUE(effect_->BeginPass(0));
  effect_->CommitChanges();
  // In B, G, R, A order this is red 255, green 128 and blue 0. A shader that took the bytes as R,
  // G, B, A would show blue instead.
  const uint8_t orange[4] = {0, 128, 255, 255};
  ParticleVertex quad[4] = {};
  const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  for (int i = 0; i < 4; ++i) {
    quad[i].position[0] = corners[i][0];
    quad[i].position[1] = corners[i][1];
    quad[i].position[2] = 0.5f;
    quad[i].position[3] = 1.0f;
    std::copy(std::begin(orange), std::end(orange), quad[i].colour);
  }
  device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleStrip, 2, quad,
                           sizeof(ParticleVertex));
  effect_->EndPass();
  effect_->End();
  std::array<uint8_t, 4> pixel = Pixel(32, 32);
  // Red has to be exactly 255. Vertex bytes therefore count as parts of 255, unlike the tints,
  // whose 255/256 would give 254.
  EXPECT_EQ(pixel[0], 255);
  EXPECT_NEAR(pixel[1], 128, 1);
  EXPECT_EQ(pixel[2], 0);
}

// --- Files other than the shipped ones -----------------------------------------------------------

class EffectFiles : public GlDevice {
 protected:
  void SetUp() override {
    GlDevice::SetUp();
    // The process id keeps the folders of test processes running at once apart.
    dir_ = fs::temp_directory_path() / ("zanthelo-effects-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The effects of these tests are locals of the test body, so they are already gone when the
    // device is taken down.
    fs::remove_all(dir_);
    GlDevice::TearDown();
  }
  std::string Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // path is returned. A second call with the same name replaces the file.
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }

  fs::path dir_;
};

// The tests below make their variants by searching this text for exact pieces such as "c =
// g_TintColor;" and "1 1 1 1". If the wording changes, find returns npos and replace throws. The
// vertex shader passes positions straight through, so vertices for it are given in clip space.
constexpr const char* kOnly2D = R"(<effect>
  <parameter name="g_TintColor" type="float4" value="1 1 1 1"/>
  <technique name="Render2D"><pass>
    <vertex>in vec4 inPosition; void main() { gl_Position = inPosition; }</vertex>
    <fragment>uniform vec4 g_TintColor; out vec4 c; void main() { c = g_TintColor; }</fragment>
  </pass></technique>
</effect>)";

TEST_F(EffectFiles, AMissingNameGivesANullHandleThatDoesNothing) {
  // A GDEffect rather than a plain Effect, because it looks up the named handles while it is
  // built. All but those of Render2D and the tint are absent from this file.
  Graphics::GDEffect effect(device_.get(), Write("only2d.fxo", kOnly2D));
  ASSERT_TRUE(effect.Compiled());
  EXPECT_NE(effect.render_2d, nullptr);
  EXPECT_EQ(effect.render_static, nullptr);
  EXPECT_EQ(effect.light_specular, nullptr);
  EXPECT_EQ(effect.Compiled()->GetParameterByName("g_NoSuchName"), nullptr);

  // Setting a missing parameter, or choosing a missing technique, changes nothing.
  effect.SetLightSpecular({255, 255, 255, 255}, 8.0f);
  effect.Compiled()->SetFloat(nullptr, 1.0f);
  effect.Compiled()->SetTexture(nullptr, nullptr);
  EXPECT_TRUE(effect.Compiled()->GetFloats(nullptr).empty());
  ASSERT_TRUE(effect.SetTechnique(effect.render_2d));
  // The refused choice leaves the earlier technique in force, and the pass below still opens with
  // it.
  EXPECT_FALSE(effect.SetTechnique(effect.render_static));
  EXPECT_EQ(effect.Compiled()->GetCurrentTechnique(), effect.render_2d);
  ASSERT_TRUE(effect.Begin());
  ASSERT_TRUE(effect.BeginPass(0));
  effect.EndPass();
  effect.End();
}

TEST_F(EffectFiles, ACompileErrorShowsTheCompilersTextAndLeavesNoEffect) {
  testing_support::BoxRecorder boxes;
  std::string broken = kOnly2D;
  // The piece replaced is 16 characters long. The file stays a valid effect, so it is the GLSL
  // compiler that has to object.
  broken.replace(broken.find("c = g_TintColor;"), 16, "c = undeclared_name;");
  Graphics::Effect effect(device_.get(), Write("broken.fxo", broken));
  EXPECT_EQ(effect.Compiled(), nullptr);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].title, "SHADER COMPILER ERROR");
  // The pass has no name in the file, so the message calls it by its position, P0.
  EXPECT_NE(boxes.Boxes()[0].text.find("technique Render2D, pass P0"), std::string::npos);
  EXPECT_NE(boxes.Boxes()[0].text.find("undeclared_name"), std::string::npos)
      << boxes.Boxes()[0].text;
}

// Techniques built at their first pass: nothing is linked before, the pass then draws as one built
// at once, and what the compiler says about a broken one comes at that pass, once, in the words a
// build at once gives. A file that is no effect is still told of when it is read.
TEST_F(EffectFiles, ATechniqueBuiltAtItsFirstPassDrawsAndReportsAsOneBuiltAtOnce) {
  std::string undeclared = kOnly2D;
  // Here the file reads well and the shader does not compile.
  undeclared.replace(undeclared.find("c = g_TintColor;"), 16, "c = undeclared_name;");
  std::string stray = kOnly2D;
  stray.replace(stray.find("<parameter"), stray.find("/>") + 2 - stray.find("<parameter"), "");
  std::string green = kOnly2D;
  // The tint becomes green, so a successful draw stands out from the blue clear colour.
  green.replace(green.find("1 1 1 1"), 7, "0 1 0 1");
  struct Case {
    const char* name;
    std::string text;
    bool reads;  // the file is an effect
    bool draws;
  };
  const Case kCases[] = {
      {"sound", green, true, true},
      {"undeclared", undeclared, true, false},
      {"stray", stray, true, false},
      {"no effect", "<effect><technique name=\"Render2D\">", false, false},
  };
  const std::array<uint8_t, 4> kBlue = {0, 0, 255, 255};
  const std::array<uint8_t, 4> kGreen = {0, 255, 0, 255};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string file = Write("first-use.fxo", c.text);
    // Keeps the message of the build at once, as the text the build at first use has to repeat.
    // The block around that build ends its effect and its recorder before the second ones are
    // made.
    std::string at_once;
    {
      testing_support::BoxRecorder boxes;
      Graphics::Effect effect(device_.get(), file);
      ASSERT_EQ(effect.Compiled() != nullptr, c.draws);
      if (!boxes.Boxes().empty()) at_once = boxes.Boxes()[0].text;
    }
    ASSERT_EQ(at_once.empty(), c.draws);

    testing_support::BoxRecorder boxes;
    // The predicate answers true to whatever it is asked, which puts off building until the first
    // pass.
    Graphics::Effect effect(device_.get(), file, [](std::string_view) { return true; });
    if (!c.reads) {
      EXPECT_EQ(effect.Compiled(), nullptr);
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, at_once);
      // No technique can be chosen without an effect, so the rest applies only to files that read.
      continue;
    }
    ASSERT_NE(effect.Compiled(), nullptr);
    EXPECT_TRUE(boxes.Boxes().empty()) << "nothing is built yet";
    const Graphics::TechniqueHandle technique = effect.Compiled()->GetTechniqueByName("Render2D");
    EXPECT_EQ(test_support::PassProgram(*effect.Compiled(), technique), nullptr);
    // The second round matters in both directions: a sound technique has to draw again, and a
    // broken one has to fail again without a second box.
    for (int pass = 0; pass < 2; ++pass) {
      Clear(0xFF0000FFu);
      device_->SetVertexDeclaration(Declaration2D());
      // The strip below runs counter-clockwise on the screen, which the device culls by default.
      device_->SetRenderState(RenderState::kCullMode, platform::gpu::kCullNone);
      ASSERT_TRUE(effect.SetTechnique(technique));
      ASSERT_TRUE(effect.Begin());
      // A technique that cannot be built makes BeginPass answer false. EndPass is then left out,
      // but End still has to match the Begin that succeeded.
      EXPECT_EQ(effect.BeginPass(0), c.draws);
      if (c.draws) {
        const Vertex2D quad[] = {
            {-1, -1, 0, 1, 0, 0}, {1, -1, 0, 1, 0, 0}, {-1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 0, 0}};
        EXPECT_EQ(
            device_->DrawPrimitiveUP(platform::gpu::PrimitiveType::kTriangleStrip, 2, quad, 24),
            platform::gpu::Result::kOk);
        effect.EndPass();
      }
      effect.End();
      // The screen shows green after a draw and keeps the blue of the clear when the pass was
      // refused.
      EXPECT_EQ(Pixel(32, 32), c.draws ? kGreen : kBlue) << "pass " << pass;
    }
    if (c.draws) {
      EXPECT_TRUE(boxes.Boxes().empty());
      continue;
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "told once, not at every pass";
    EXPECT_EQ(boxes.Boxes()[0].title, "SHADER COMPILER ERROR");
    EXPECT_EQ(boxes.Boxes()[0].text, at_once);
    // The effect keeps the text as well, so it can be read after the box is closed.
    EXPECT_EQ(effect.Messages(), at_once);
  }
}

TEST_F(EffectFiles, AUniformThatIsNoParameterIsRefused) {
  testing_support::BoxRecorder boxes;
  std::string stray = kOnly2D;
  // The length is that of the whole parameter element, so it is removed in full while the shader
  // keeps its uniform.
  stray.replace(
      stray.find("<parameter"),
      std::string(R"(<parameter name="g_TintColor" type="float4" value="1 1 1 1"/>)").size(), "");
  // The GLSL alone would compile; the refusal comes from matching the uniforms against the
  // declared parameters.
  Graphics::Effect effect(device_.get(), Write("stray.fxo", stray));
  EXPECT_EQ(effect.Compiled(), nullptr);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("g_TintColor is no parameter"), std::string::npos)
      << boxes.Boxes()[0].text;
}

// Int values beyond the integer range, from the file or from the game, end at its limits.
TEST_F(EffectFiles, IntParametersSaturate) {
  std::string file = kOnly2D;
  // Each edit searches the text the previous one left. The parameters go in front of the
  // technique, and the shader declares and uses both uniforms, so both belong to the linked
  // program.
  file.replace(file.find("<technique"), 0,
               R"(<parameter name="g_Big" type="int" value="1e10"/>
  <parameter name="g_Small" type="int" value="-1e10"/>
  )");
  file.replace(file.find("c = g_TintColor;"), 16, "c = g_TintColor * float(g_Big + g_Small);");
  file.replace(file.find("uniform vec4 g_TintColor;"), 0,
               "uniform int g_Big; uniform int g_Small; ");
  Graphics::Effect effect(device_.get(), Write("ints.fxo", file));
  ASSERT_NE(effect.Compiled(), nullptr);
  Graphics::CompiledEffect& compiled = *effect.Compiled();
  // A float cannot hold 2147483647 and rounds it to 2147483648, so the expected value goes through
  // the same conversion.
  const float top = static_cast<float>(std::numeric_limits<int32_t>::max());
  const float bottom = static_cast<float>(std::numeric_limits<int32_t>::min());
  EXPECT_EQ(compiled.GetFloats(compiled.GetParameterByName("g_Big")), std::vector<float>{top});
  EXPECT_EQ(compiled.GetFloats(compiled.GetParameterByName("g_Small")), std::vector<float>{bottom});
  // Stores a value and reads it back from the effect, with no pass open, so the limits apply when
  // the value is set.
  auto set = [&](float value) {
    compiled.SetFloat(compiled.GetParameterByName("g_Big"), value);
    return compiled.GetFloats(compiled.GetParameterByName("g_Big"));
  };
  // A NaN has no nearest limit and becomes 0.
  EXPECT_EQ(set(std::nanf("")), std::vector<float>{0.0f});
  EXPECT_EQ(set(-1e20f), std::vector<float>{bottom});
  // Values within the range are cut toward zero: -7.9 gives -7, where rounding down would give -8.
  EXPECT_EQ(set(-7.9f), std::vector<float>{-7.0f});
}

TEST_F(EffectFiles, AnUnreadableFileShowsNothing) {
  testing_support::BoxRecorder boxes;
  Graphics::Effect effect(device_.get(), (dir_ / "missing.fxo").string());
  EXPECT_EQ(effect.Compiled(), nullptr);
  // An unreadable file differs from a broken one: no box appears, and only the null Compiled tells
  // the caller.
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(effect.Begin()) << "the protocol does nothing without an effect";
}

}  // namespace
