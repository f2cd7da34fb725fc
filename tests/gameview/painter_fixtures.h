/*
 * Small builder functions assemble scene objects and backgrounds, and MakeDefinitions collects
 * them with jewels and modes into one heap object. A test may still edit that object before moving
 * it into PublishedDefinitions, which owns it from then on. The same instance is then reachable
 * through the service slot, the game context and Get(), so a later edit shows in all three.
 */
#pragma once
// Game definitions built in memory for the painter, transition and flash tests: three jewel
// kinds, six modes with three lightmaps each, and backgrounds "menu", "game" and "bare" (a
// scene without a logo object).

#include <memory>
#include <string>

#include "core/content_loader.h"
#include "core/services.h"
#include "core/threading.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "game/game_context.h"
#include "graphics/model.h"
#include "graphics/services.h"

namespace painter_fixtures {

inline SceneObject3D Object(const char* name, Math::Vec3 position, Math::Vec3 rotation,
                            Math::Vec3 scale) {
  SceneObject3D object;
  object.name = name;
  object.position = position;
  object.rotation = rotation;
  object.scale = scale;
  return object;
}

// The three planes are stacked 2 units apart in y, and each is one unit smaller on every side than
// the one below. With plane_depth 10 they lie at 10, 12 and 14, and their x ranges are -3 to 10,
// -2 to 9 and -1 to 8.
inline BackgroundDefinition Background(const char* name, Math::Vec3 eye, Math::Vec3 target,
                                       float fov, float plane_depth) {
  BackgroundDefinition background;
  background.name = name;
  background.scene.camera = {fov, eye, target};
  background.scene.interface_plane = {{10, plane_depth, 12}, {-3, plane_depth, 2}, plane_depth};
  background.scene.msgbox_plane = {
      {9, plane_depth + 2, 11}, {-2, plane_depth + 2, 3}, plane_depth + 2};
  background.scene.tooltip_plane = {
      {8, plane_depth + 4, 10}, {-1, plane_depth + 4, 4}, plane_depth + 4};
  return background;
}

// Ids match list positions. A jewel_count of zero or less leaves the jewel list empty, while modes
// and backgrounds stay the same.
inline std::unique_ptr<GameDefinitions> MakeDefinitions(int jewel_count = 3) {
  auto definitions = std::make_unique<GameDefinitions>();
  definitions->defines.LightmapFlashInterval = 0.5f;
  definitions->defines.GameOverFlashingInterval = 0.25f;
  for (int i = 0; i < jewel_count; ++i) {
    JewelDefinition jewel;
    jewel.id = i;
    jewel.name = "jewel" + std::to_string(i) + ".pod";
    // Red tells the kinds apart: 0, 10 and 20 for the default three. It wraps from index 26 on,
    // where 260 becomes 4.
    jewel.colour = {static_cast<uint8_t>(10 * i), 20, 30, 200};
    definitions->jewels.push_back(jewel);
  }
  for (int m = 0; m < 6; ++m) {
    ModeDefinition mode;
    mode.board_model = "board" + std::to_string(m) + ".pod";
    mode.preview_model = "preview" + std::to_string(m) + ".pod";
    mode.default_lightmap = "lm_default.dds";
    // Lightmap names repeat across modes; only the model names carry the mode's index.
    mode.lightmaps = {"lm0.dds", "lm1.dds", "lm2.dds"};
    definitions->modes.push_back(mode);
  }
  BackgroundDefinition menu = Background("menu", {3.5f, 22, 7.5f}, {3.5f, 0, 7.5f}, 45, 10);
  menu.scene.objects.push_back(Object("interface", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}));
  menu.scene.objects.push_back(Object("logo", {1, 0, 0}, {0, 0, 0}, {2, 2, 2}));
  menu.scene.particles.push_back({"shine", "shine.part", {3, 1, 12}});
  menu.scene.particles.push_back({"flash", "flash.part", {3, 18, 7}});
  BackgroundDefinition game = Background("game", {3.5f, 14, 1.5f}, {3.5f, 0, 4.5f}, 60, 8);
  game.scene.objects.push_back(Object("interface", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
  game.scene.objects.push_back(Object("logo", {0, 5, 0}, {0, 0, 0}, {1, 1, 1}));
  game.scene.objects.push_back(Object("background", {1, 0, 0}, {0, 90, 0}, {1, 1, 1}));
  BackgroundDefinition bare = Background("bare", {9, 9, 9}, {0, 0, 0}, 30, 4);
  bare.scene.objects.push_back(Object("interface", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}));
  definitions->backgrounds = {menu, game, bare};
  return definitions;
}

// Definitions published and the thread pool running for the test's life, with a model loader
// that finds no file (the painter's nodes then hold empty models), and a game context over the
// definitions (a test adds its painter).
class PublishedDefinitions {
 public:
  explicit PublishedDefinitions(std::unique_ptr<GameDefinitions> definitions, int workers = 2)
      : definitions_(std::move(definitions)) {
    // From here on use definitions_, as the moved-from parameter is null.
    Threading::StartThreadPool(workers);
    Services::GameDefinitionsSlot.Register(definitions_.get());
    Services::ModelLoaderSlot.Register(&models_);
    context.definitions = definitions_.get();
  }
  // The pool stops first, while the definitions and the loader still exist; members are destroyed
  // only after this body ends.
  ~PublishedDefinitions() {
    Threading::StopThreadPool();
    Services::ClearEvery(definitions_.get());
    Services::ClearEvery(&models_);
  }
  GameDefinitions& Get() { return *definitions_; }

 private:
  // Declared before the context, so it is destroyed after the context that points to it.
  std::unique_ptr<GameDefinitions> definitions_;

 public:
  VeltraQuorn::GameContext context{FrameClock::Instance()};

 private:
  Content::ContentLoader<Graphics::Model> models_{"/nonexistent-painter-fixture/"};
};

}  // namespace painter_fixtures
