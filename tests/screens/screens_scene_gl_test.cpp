// The screens over the real board painter's menu scene (content pack, GL under Xvfb): the
// shared elements reach the painter's nodes, and the menu is drawn over the 3D scene. With
// ZANTHELO_SCREEN_PREVIEWS naming a folder, the frames are written there as PNG files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/clocks.h"
#include "core/input.h"
#include "core/language.h"
#include "core/services.h"
#include "game/jewel_painter.h"
#include "game/painter_gl_fixture.h"
#include "game/services.h"
#include "platform/image.h"
#include "scene/model_node.h"
#include "screens/interface_texture.h"
#include "screens/menu_screens.h"
#include "support/recorders.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"

namespace {

class ScreensOverTheScene : public ::testing::Test {
 protected:
  void SetUp() override {
    Services::ResetAll();
    UI::ResetUIState();
    UI::ResetUIPlanes();
    ResetInput();
    ResetLanguageState();
    ResetMenuScreenFlags();
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
    services_ = std::make_unique<painter_gl::GameServices>();
    ASSERT_TRUE(services_->Ready());
    painter_ = std::make_unique<VeltraQuorn::JewelPainter3D>();
    Services::JewelPainter3DSlot.Register(painter_.get());
    painter_->EnterMenuScene();
  }
  void TearDown() override {
    machine_.terminate();
    ClearInterfaceTexture();
    Services::JewelPainter3DSlot.Reset();
    painter_.reset();
    services_.reset();
    ResetMenuScreenFlags();
    ResetLanguageState();
    UI::ResetUIState();
    UI::ResetUIPlanes();
    ResetInput();
    FrameClock::Instance().Reset();
  }

  // From the start to the screen the language leads to.
  void ShowScreen(int32_t language) {
    machine_.terminate();
    SetCurrentLanguage(language);
    machine_.initiate();
    for (int frame = 0; frame < 3; ++frame) {
      // The intro video is skipped, as a click on it does.
      if (machine_.CurrentScreenId() == ScreenId::kIntro) machine_.process_event(EvBackPressed());
      machine_.process_event(EvUpdate());
    }
  }
  // The scene, then the screen over it, as the game object draws a frame.
  std::vector<uint8_t> DrawFrame() {
    painter_->Draw();
    machine_.process_event(EvDraw());
    return services_->ReadFrame();
  }
  void SaveWhenAsked(const std::vector<uint8_t>& frame, const std::string& name) {
    const char* folder = std::getenv("ZANTHELO_SCREEN_PREVIEWS");
    if (folder == nullptr || *folder == '\0') return;
    const std::vector<uint8_t> png =
        platform::EncodePng({frame.data(), painter_gl::kWidth, painter_gl::kHeight,
                             size_t{painter_gl::kWidth} * 4, false});
    std::ofstream(std::string(folder) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  testing_support::BoxRecorder boxes_;
  std::unique_ptr<painter_gl::GameServices> services_;
  std::unique_ptr<VeltraQuorn::JewelPainter3D> painter_;
  GameMachine machine_;
};

TEST_F(ScreensOverTheScene, MenusShowTheLogoAndDrawOverTheScene) {
  ASSERT_TRUE(painter_->LogoNode());
  // A screen whose layout hides the logo (none of ours does) would leave it hidden; ours show it.
  painter_->SetLogoVisible(false);
  ShowScreen(kLanguageNotChosen);
  ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kLanguage);
  EXPECT_TRUE(painter_->LogoNode()->enabled);
  std::vector<uint8_t> frame = DrawFrame();
  ASSERT_FALSE(frame.empty());
  SaveWhenAsked(frame, "scene_language");

  painter_->SetLogoVisible(false);
  ASSERT_TRUE(LoadLanguage(3));
  ShowScreen(3);
  ASSERT_EQ(machine_.CurrentScreenId(), ScreenId::kPlay);
  EXPECT_TRUE(painter_->LogoNode()->enabled);
  frame = DrawFrame();
  SaveWhenAsked(frame, "scene_main_menu");
  // The first button's middle shows the button's dark body, not the scene: bytes B, G, R.
  const uint8_t* middle = &frame[(size_t{392 + 8} * painter_gl::kWidth + 380) * 4];
  EXPECT_LT(middle[2], 110);
  EXPECT_GT(middle[0], middle[1]) << "bluish violet";
  EXPECT_TRUE(boxes_.Boxes().empty());
}

}  // namespace
