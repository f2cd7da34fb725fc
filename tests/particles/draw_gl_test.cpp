// The particle drawing on the real device under Xvfb: a known effect drawn through the scene's
// frame lands where its bounds project, with the colour its blend gives; quads of one texture and
// blend share one draw call; the quality level thins the drawn particles.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "particle_fixtures.h"
#include "particles/drawing_transforms.h"
#include "particles/particle_effect.h"
#include "particles/particle_system.h"
#include "particles/quad_buckets.h"
#include "particles/quality.h"
#include "particles/scene_particle_layer.h"
#include "renderer_gl_fixture.h"
#include "scene/camera.h"
#include "scene/node.h"
#include "scene/scene.h"

namespace {

using renderer_testing::kHeight;
using renderer_testing::kWidth;

// count static particles of size 2 at the emitter, in one colour, from one burst.
std::string Dots(int count, bool alpha_blend, float alpha) {
  return R"(<effect name="dots">
  <emitter name="e" cycleSeconds="1" cycleSteps="30" shape="3">
    <param name="emissionRate" base=")" +
         std::to_string(count) + R"(" noVariation="1"/>
    <param name="speedScale" base="1" noVariation="1"/>
    <param name="sizeScale" base="1" noVariation="1"/>
    <param name="lifeScale" base="1" noVariation="1"/>
  </emitter>
  <particle name="p" lifeSeconds="1" lifeSteps="30" renderType="1" widthFactor="1"
            heightFactor="1" isStatic="1" particleFlags="16" alphaBlend=")" +
         (alpha_blend ? "1" : "0") + R"(">
    <param name="width" base="2" noVariation="1"/>
    <param name="height" base="2" noVariation="1"/>
    <param name="colourRed" base="1" noVariation="1"/>
    <param name="colourGreen" base="0.5" noVariation="1"/>
    <param name="colourBlue" base="0.25" noVariation="1"/>
    <param name="colourAlpha" base=")" +
         std::to_string(alpha) + R"(" noVariation="1"/>
  </particle>
  <entry name="e" emiterIndex="0" particleIndex="0"/>
  <box min="-1 -1 -1 0" max="1 1 1 0"/>
</effect>)";
}

class ParticleDrawGl : public renderer_testing::RendererGl {
 protected:
  void SetUp() override {
    RendererGl::SetUp();
    if (HasFatalFailure()) return;
    Particles::InstallSceneParticleLayer();
    camera_->LookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    camera_->SetPerspective(90.0f, 4.0f / 3.0f);
    scene_.root = std::make_shared<sg::Group>();
    scene_.SetCamera(camera_);
    scene_.clear_color = {32, 32, 32, 255};
    Particles::SetCurrentCameraSource([this] { return camera_.get(); });
    white_ = Solid(16, {255, 255, 255, 255});
    ASSERT_TRUE(white_);
  }
  void TearDown() override {
    systems_.clear();
    definitions_.clear();
    Particles::SetCurrentCameraSource(nullptr);
    Particles::RemoveSceneParticleLayer();
    Particles::ResetParticleSystem();
    RendererGl::TearDown();
  }

  // A system of the effect owned by a node at the position, stepped once, its particles drawing
  // with the white texture (or a texture of its own when asked).
  Particles::CParticlesEmitter& Add(const std::string& xml, const Math::Vec3& at,
                                    bool own_texture = false) {
    definitions_.push_back(particles_test::FromSource(xml));
    Particles::CParticlesMesh& definition = *definitions_.back();
    for (auto& record : definition.particleParams) {
      for (std::unique_ptr<Particles::CSTexture>& texture : record->textures) {
        texture = std::make_unique<Particles::CSTexture>(
            own_texture ? Solid(16, {255, 255, 255, 255}) : white_);
      }
    }
    nodes_.push_back(std::make_unique<sg::Node>());
    nodes_.back()->world = Math::Translation(at.x, at.y, at.z);
    owners_.push_back(std::make_unique<Particles::CSEntityParticle>(nodes_.back().get()));
    systems_.push_back(std::make_unique<Particles::CParticlesEmitter>());
    systems_.back()->Bind(owners_.back().get(), &definition);
    systems_.back()->Update(true);
    return *systems_.back();
  }

  // One frame as the scene runs it: begin, reset, every system draws, then the scene pass
  // flushes.
  void Frame() {
    scene_.Update(0.0f);
    for (auto& system : systems_) system->Draw();
    renderer_->RenderScene(&scene_);
  }

  std::array<int, 2> Screen(const Math::Vec3& world) {
    Math::Vec3 out;
    EXPECT_TRUE(camera_->Project(world, out));
    return {static_cast<int>(out.x * kWidth / 1024.0f), static_cast<int>(out.y * kHeight / 768.0f)};
  }

  std::shared_ptr<sg::Camera> camera_ = std::make_shared<sg::Camera>();
  sg::Scene scene_;
  std::shared_ptr<Graphics::Texture2D> white_;
  std::vector<std::unique_ptr<Particles::CParticlesMesh>> definitions_;
  std::vector<std::unique_ptr<sg::Node>> nodes_;
  std::vector<std::unique_ptr<Particles::CSEntityParticle>> owners_;
  std::vector<std::unique_ptr<Particles::CParticlesEmitter>> systems_;
};

TEST_F(ParticleDrawGl, AKnownEffectDrawsInsideItsBoundsWithItsBlend) {
  struct Case {
    bool alphaBlend;
    float alpha;
    std::array<int, 3> expected;
  };
  // Additive: the clear colour plus the colour premultiplied by alpha (255, 127, 63). Alpha
  // blending at alpha 127/255: colour x a + clear x (1 - a).
  const float a = 127.0f / 255.0f;
  const Case cases[] = {
      {false, 1.0f, {255, 32 + 127, 32 + 63}},
      {true,
       0.5f,
       {static_cast<int>(255 * a + 32 * (1 - a)), static_cast<int>(127 * a + 32 * (1 - a)),
        static_cast<int>(63 * a + 32 * (1 - a))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alphaBlend);
    systems_.clear();
    Add(Dots(1, c.alphaBlend, c.alpha), {2.0f, 0.0f, 1.0f});
    Frame();
    const auto centre = Screen({2.0f, 0.0f, 1.0f});
    // The quad is 2 units wide; the bounds' corners project 1 unit off the centre.
    const auto corner = Screen({3.0f, 0.0f, 2.0f});
    const int half = std::abs(corner[0] - centre[0]);
    ASSERT_GT(half, 10);
    EXPECT_TRUE(Near(Pixel(centre[0], centre[1]), c.expected)) << "the centre";
    EXPECT_TRUE(Near(Pixel(centre[0] + half - 3, centre[1] - half + 3), c.expected))
        << "just inside a corner";
    EXPECT_TRUE(Near(Pixel(centre[0] + half + 3, centre[1]), {32, 32, 32})) << "outside";
    EXPECT_TRUE(Near(Pixel(centre[0], centre[1] + half + 3), {32, 32, 32})) << "below";
  }
}

TEST_F(ParticleDrawGl, QuadsOfOneTextureAndBlendShareOneDrawCall) {
  Add(Dots(3, false, 1.0f), {-4.0f, 0.0f, 0.0f});
  Add(Dots(2, false, 1.0f), {0.0f, 0.0f, 0.0f});
  Add(Dots(1, true, 1.0f), {4.0f, 0.0f, 0.0f});
  Frame();
  EXPECT_EQ(Particles::LastFlushStats().drawCalls, 2) << "additive together, alpha-blended apart";
  EXPECT_EQ(Particles::LastFlushStats().quads, 6);

  // Another texture is another batch.
  Add(Dots(1, false, 1.0f), {0.0f, 0.0f, 4.0f}, true);
  Frame();
  EXPECT_EQ(Particles::LastFlushStats().drawCalls, 3);
  EXPECT_EQ(Particles::LastFlushStats().quads, 7);
}

TEST_F(ParticleDrawGl, QualityLevelFiveHalvesTheDrawnParticles) {
  Add(Dots(100, false, 0.05f), {0.0f, 0.0f, 0.0f});
  Frame();
  EXPECT_EQ(Particles::LastFlushStats().quads, 100);
  // The level is set after the frame's begin, which would otherwise measure it afresh.
  scene_.Update(0.0f);
  Particles::SetParticleQualityLevel(5);
  for (auto& system : systems_) system->Draw();
  renderer_->RenderScene(&scene_);
  EXPECT_EQ(Particles::LastFlushStats().quads, 50);
  EXPECT_EQ(Particles::FrameCounters().visited, 100) << "skipped particles still count";
}

}  // namespace
