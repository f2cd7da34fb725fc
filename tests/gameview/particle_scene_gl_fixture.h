#pragma once
// A GL test of the game scene with its particle effects drawn, as the game object sets it up: the
// services over the built content pack, the scene's particle layer, and a context for the
// painter and games a test makes. Everything is put back after each test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/clocks.h"
#include "core/services.h"
#include "game/game_context.h"
#include "game/mode_states.h"
#include "gameview/jewel_painter.h"
#include "gameview/menu_scene.h"
#include "painter_gl_fixture.h"
#include "particles/particle_system.h"
#include "particles/quality.h"
#include "particles/scene_particle_layer.h"
#include "platform/image.h"
#include "ui/ui_planes.h"

namespace VeltraQuorn {

class ParticleSceneGl : public ::testing::Test {
 protected:
  void SetUp() override {
    services_ = std::make_unique<painter_gl::GameServices>();
    ASSERT_TRUE(services_->Ready());
    context_.definitions = &services_->Definitions();
    // As the game object does before it builds the painter.
    Particles::InstallSceneParticleLayer();
  }
  void TearDown() override {
    if (services_->Ready()) services_->Device().SetSceneScale(1.0f);
    menu_scene_.reset();
    painter_.reset();
    Particles::RemoveSceneParticleLayer();
    Particles::ResetParticleSystem();
    services_.reset();
  }

  // A new painter with its menu scene entered, as the game object builds them.
  void BuildPainterInTheMenus() {
    menu_scene_.reset();
    painter_.reset();
    painter_ = std::make_unique<detail::JewelPainter3D>();
    menu_scene_ = std::make_unique<MenuScene>(*painter_);
    menu_scene_->Enter();
  }

  // With ZANTHELO_PAINTER_FRAMES=FOLDER, the frame (BGRA, top row first) as FOLDER/name, a PNG.
  static void SaveWhenAsked(const std::vector<uint8_t>& frame, const std::string& name) {
    const char* folder = std::getenv("ZANTHELO_PAINTER_FRAMES");
    if (folder == nullptr) return;
    platform::BgraRows rows{frame.data(), painter_gl::kWidth, painter_gl::kHeight,
                            size_t{painter_gl::kWidth} * 4, false};
    std::vector<uint8_t> png = platform::EncodePng(rows);
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  std::unique_ptr<painter_gl::GameServices> services_;
  GameContext context_{FrameClock::Instance()};
  std::unique_ptr<detail::JewelPainter3D> painter_;
  std::unique_ptr<MenuScene> menu_scene_;
};

}  // namespace VeltraQuorn
