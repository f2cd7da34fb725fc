// Views drawn through the renderer on a real GL device, and the pixels read back where the layout
// puts them: a small view built in code and a screen read from its layout file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/services.h"
#include "core/tasks.h"
#include "graphics/renderer_gl_fixture.h"
#include "graphics/services.h"
#include "platform/gpu/draw_counter.h"
#include "platform/image.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/image.h"
#include "ui/label.h"
#include "ui/slider.h"
#include "ui/table.h"
#include "ui/ui_planes.h"
#include "ui/ui_state.h"
#include "ui/window_view.h"

namespace {

namespace fs = std::filesystem;
using renderer_testing::RendererGl;

class UiPixels : public RendererGl {
 protected:
  void SetUp() override {
    RendererGl::SetUp();
    FrameClock::Instance().SetDelta(1.0f / 60.0f);
  }
};

TEST_F(UiPixels, ASmallViewDrawsItsWidgetsWhereTheLayoutPutsThem) {
  auto font = PackFont("quorn_20.fnt");
  ASSERT_TRUE(font);
  UI::UIWindowView view;
  UI::UIButton* button = view.AddElement(std::make_unique<UI::UIButton>());
  button->texture = Solid(8, {255, 0, 0, 255});  // blue
  button->pos = {100, 100};
  button->size = {128, 32};
  button->caption = std::make_unique<UI::UILabel>(&view);
  button->caption->font = font;
  button->caption->pos = {110, 106};
  button->caption->SetTextNarrow("Play");

  UI::UILabel* label = view.AddElement(std::make_unique<UI::UILabel>(&view));
  label->font = font;
  label->pos = {100, 200};
  label->tint = {255, 255, 0, 255};
  label->SetTextNarrow("Score 10");

  UI::UIImage* image = view.AddElement(std::make_unique<UI::UIImage>());
  image->texture = Solid(8, {0, 255, 0, 255});  // green
  image->pos = {300, 300};
  image->size = {64, 64};

  Clear(0xFF000000u);
  view.Draw();

  // Half scale on the 512 x 384 back buffer. The button: pixels 50..114 x 50..66.
  EXPECT_TRUE(Near(Pixel(52, 52), {0, 0, 254})) << "the button's corner";
  EXPECT_TRUE(Near(Pixel(110, 64), {0, 0, 254})) << "the button's far corner";
  EXPECT_TRUE(Near(Pixel(118, 58), {0, 0, 0})) << "right of the button";
  // The image: pixels 150..182 x 150..182.
  EXPECT_TRUE(Near(Pixel(166, 166), {0, 254, 0})) << "the image";
  EXPECT_TRUE(Near(Pixel(186, 166), {0, 0, 0})) << "right of the image";
  // The label's yellow text from (50, 100); its caption's text over the button.
  int yellow = 0;
  for (int y = 98; y < 115; ++y) {
    for (int x = 48; x < 110; ++x) {
      auto p = Pixel(x, y);
      if (p[0] > 128 && p[1] > 128 && p[2] < 64) ++yellow;
    }
  }
  EXPECT_GT(yellow, 20) << "the label's text";
  EXPECT_GT(BrightPixels(52, 52, 112, 66), 10) << "the caption on the button";
  EXPECT_EQ(BrightPixels(0, 120, 140, 384), 0) << "nothing below the label";
}

// A layout file with one element of each kind, its textures small solid PNG files beside it and
// its font one of the pack's, read and drawn whole.
class LayoutPixels : public UiPixels {
 protected:
  void SetUp() override {
    UiPixels::SetUp();
    dir_ = fs::temp_directory_path() / ("zanthelo-layoutpixels-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    Services::UiTextureLoaderSlot.Clear(textures_.get());
    Services::FontLoaderSlot.Clear(fonts_.get());
    textures_.reset();
    fonts_.reset();
    fs::remove_all(dir_);
    UiPixels::TearDown();
  }

  void WritePng(const std::string& name, int size, std::array<uint8_t, 4> bgra) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::copy(bgra.begin(), bgra.end(), &pixels[i]);
    const std::vector<uint8_t> png =
        platform::EncodePng({pixels.data(), static_cast<uint32_t>(size),
                             static_cast<uint32_t>(size), static_cast<size_t>(size) * 4, false});
    ASSERT_FALSE(png.empty());
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }

  // The pack's font descriptions stay where they were built; the page joins the layout's
  // textures, since one UI-texture loader serves both.
  void UsePackFont(const std::string& name) {
    CopyPackFontPage(name);
    const fs::path built = fs::path(ZANTHELO_BINARY_DIR) / "content-fonts" / "res-pc";
    fonts_ = std::make_unique<Content::ContentLoader<Graphics::SpriteFont>>(
        (built / "fonts").string() + "/");
    Services::FontLoaderSlot.Register(fonts_.get());
  }
  // Another of the pack's fonts for the loader UsePackFont made.
  void CopyPackFontPage(const std::string& name) {
    const fs::path built = fs::path(ZANTHELO_BINARY_DIR) / "content-fonts" / "res-pc";
    std::ifstream in(built / "fonts" / name);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("file=\"");
    ASSERT_NE(at, std::string::npos) << name;
    const std::string page = text.substr(at + 6, text.find('"', at + 6) - at - 6);
    fs::create_directories((dir_ / page).parent_path());
    fs::copy_file(built / "uitextures" / page, dir_ / page, fs::copy_options::overwrite_existing);
  }

  void UseTextures() {
    textures_ = std::make_unique<Content::ContentLoader<Graphics::Texture2D>>(dir_.string() + "/");
    Services::UiTextureLoaderSlot.Register(textures_.get());
  }

  // The back buffer's RGBA bytes, bottom row first.
  std::vector<uint8_t> BackBuffer() {
    const int width = static_cast<int>(renderer_testing::kWidth);
    const int height = static_cast<int>(renderer_testing::kHeight);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->BackBufferFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

  // Pixels in [x0, x1) x [y0, y1) within 6 of the colour.
  int PixelsNear(int x0, int y0, int x1, int y1, std::array<int, 3> rgb) {
    const int width = static_cast<int>(renderer_testing::kWidth);
    const int height = static_cast<int>(renderer_testing::kHeight);
    const std::vector<uint8_t> rgba = BackBuffer();
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
        count += Near({p[0], p[1], p[2], p[3]}, rgb) ? 1 : 0;
      }
    }
    return count;
  }

  fs::path dir_;
  std::unique_ptr<Content::ContentLoader<Graphics::SpriteFont>> fonts_;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> textures_;
};

TEST_F(LayoutPixels, OneOfEachElementShowsWhereItsLayoutPutsIt) {
  // Texture bytes are B, G, R, A.
  WritePng("red.png", 8, {0, 0, 255, 255});
  WritePng("blue.png", 8, {255, 0, 0, 255});
  WritePng("green.png", 8, {0, 255, 0, 255});
  WritePng("knob.png", 16, {255, 0, 255, 255});  // magenta
  WritePng("cyan.png", 8, {255, 255, 0, 255});
  WritePng("orange.png", 8, {0, 128, 255, 255});
  WritePng("grey.png", 8, {64, 64, 64, 255});
  UsePackFont("quorn_20.fnt");
  UseTextures();
  {
    std::ofstream(dir_ / "screen.xml") << R"(<?xml version="1.0"?>
<layout>
  <ToolTip Font="quorn_20.fnt" BackgroundColor="0 0 0 200"/>
  <window usescissor="1"/>
  <image name="pic" file="red.png" posx="40" posy="40" sizex="120" sizey="80"/>
  <button name="play" file="blue.png" posx="200" posy="40" sizex="200" sizey="60" text="Play" font="quorn_20.fnt"/>
  <slider name="volume" posx="40" posy="200" sizex="400" sizey="40">
    <image type="0" file="green.png" posx="40" posy="200" sizex="400" sizey="40"/>
    <image type="1" file="knob.png"/>
  </slider>
  <progress name="load" posx="40" posy="300" sizex="400" sizey="40">
    <image type="0" file="cyan.png" posx="40" posy="300" sizex="400" sizey="40"/>
  </progress>
  <area name="help" posx="500" posy="200" sizex="200" sizey="80" font="quorn_20.fnt" text="one two three four five six seven eight nine ten eleven twelve"/>
  <text name="title" posx="500" posy="340" font="quorn_20.fnt" text="Title"/>
  <combobox name="res" posx="500" posy="420" sizex="200" sizey="30" font="quorn_20.fnt">
    <combobutton name="resbtn" file="orange.png" posx="700" posy="420" sizex="30" sizey="30" chkBox="1"/>
    <combolist name="reslist" posx="500" posy="450" sizex="200" sizey="90" font="quorn_20.fnt" lineH="30"/>
  </combobox>
  <table name="scores" file="grey.png" posx="780" posy="40" sizex="220" sizey="200" font="quorn_20.fnt" columnsx="10 120"/>
  <object3d name="Logo3D" useCoords="1" trx="1"/>
</layout>)";
  }
  UI::UIWindowView view;
  {
    // The reader lower-cases the whole path, and TMPDIR may have capitals: read it from within.
    renderer_testing::WorkingFolder inside(dir_);
    view.LoadLayout("screen.xml");
  }
  ASSERT_EQ(view.elements.size(), 11u);
  auto find = [&view](const std::string& name) -> UI::UIElement* {
    for (const auto& element : view.elements) {
      if (element->name == name) return element.get();
    }
    return nullptr;
  };
  auto* volume = dynamic_cast<UI::UISlider*>(find("volume"));
  auto* load = dynamic_cast<UI::UISlider*>(find("load"));
  auto* res = dynamic_cast<UI::UIComboBox*>(find("res"));
  auto* scores = dynamic_cast<UI::UITable*>(find("scores"));
  ASSERT_TRUE(volume && load && res && scores);
  volume->value = 0.5f;
  load->value = 0.25f;
  res->SetItems({u"800x600"});
  res->Select(0);
  scores->rows = {{"Ann", "100"}};

  Clear(0xFF000000u);
  view.Draw();

  // Half scale on the 512 x 384 back buffer: every rectangle below is the layout's halved.
  struct Filled {
    const char* what;
    int x0, y0, x1, y1;
    std::array<int, 3> rgb;
  };
  const std::vector<Filled> solids = {
      {"the image", 22, 22, 78, 58, {254, 0, 0}},
      {"the slider's track up to its value", 22, 102, 110, 118, {0, 254, 0}},
      {"the slider's thumb at its value", 117, 107, 123, 113, {254, 0, 254}},
      {"the progress bar up to its value", 22, 152, 68, 168, {0, 254, 254}},
      {"the combo box's button", 352, 212, 363, 223, {254, 128, 0}},
  };
  for (const Filled& solid : solids) {
    const int area = (solid.x1 - solid.x0) * (solid.y1 - solid.y0);
    EXPECT_EQ(PixelsNear(solid.x0, solid.y0, solid.x1, solid.y1, solid.rgb), area) << solid.what;
  }
  // The button and the table each carry their text: mostly their colour, some bright pixels.
  const int button_area = 96 * 26;
  EXPECT_GT(PixelsNear(102, 22, 198, 48, {0, 0, 254}), button_area / 2) << "the button";
  EXPECT_GT(BrightPixels(100, 20, 200, 50), 10) << "the button's caption";
  EXPECT_GT(PixelsNear(392, 22, 498, 118, {64, 64, 64}), 106 * 96 / 2) << "the table";
  EXPECT_GT(BrightPixels(392, 20, 445, 36), 10) << "the table's first column";
  EXPECT_GT(BrightPixels(450, 20, 500, 36), 10) << "the table's second column";
  EXPECT_EQ(BrightPixels(392, 40, 500, 120), 0) << "the table below its one row";
  // Past the slider's and the progress bar's values only the thumb is drawn.
  EXPECT_EQ(PixelsNear(126, 100, 220, 120, {0, 0, 0}), 94 * 20) << "the slider past its value";
  EXPECT_EQ(PixelsNear(72, 150, 220, 170, {0, 0, 0}), 148 * 20) << "the progress past its value";
  // Text in the text area, the label and the combo box, each inside its own rectangle.
  EXPECT_GT(BrightPixels(250, 100, 350, 140), 40) << "the text area";
  EXPECT_EQ(BrightPixels(350, 100, 390, 140), 0) << "the text area wraps within its width";
  EXPECT_EQ(BrightPixels(250, 140, 350, 168), 0) << "nothing below the text area";
  EXPECT_GT(BrightPixels(250, 170, 320, 190), 10) << "the label";
  EXPECT_GT(BrightPixels(250, 210, 350, 225), 10) << "the combo box's chosen item";
  EXPECT_EQ(BrightPixels(250, 226, 370, 384), 0) << "the closed combo box's list";
  // Nothing where the layout puts nothing.
  EXPECT_EQ(PixelsNear(0, 0, 512, 20, {0, 0, 0}), 512 * 20) << "above every element";
  EXPECT_EQ(PixelsNear(0, 180, 240, 384, {0, 0, 0}), 240 * 204) << "below the sliders";
  EXPECT_EQ(PixelsNear(380, 130, 512, 384, {0, 0, 0}), 132 * 254) << "below the table";
}

// A screen whose textures were loaded ahead on the pool (decoded there, given their GL objects
// later on this thread) shows the very picture of one that loads them itself, and the
// preparation loads just what the screen loads.
TEST_F(LayoutPixels, TexturesLoadedAheadOnThePoolShowTheSameScreen) {
  WritePng("red.png", 8, {0, 0, 255, 255});
  WritePng("knob.png", 16, {255, 0, 255, 255});
  WritePng("unused.png", 8, {0, 255, 0, 255});
  std::ofstream(dir_ / "screen.xml") << R"(<?xml version="1.0"?>
<layout>
  <image name="pic" file="red.png" posx="40" posy="40" sizex="120" sizey="80"/>
  <image name="again" file="red.png" posx="300" posy="40" sizex="60" sizey="60"/>
  <slider name="volume" posx="40" posy="200" sizex="400" sizey="40">
    <image type="1" file="knob.png"/>
  </slider>
</layout>)";
  renderer_testing::WorkingFolder inside(dir_);
  auto draw = [this] {
    UI::UIWindowView view;
    view.LoadLayout("screen.xml");
    Clear(0xFF000000u);
    view.Draw();
    return BackBuffer();
  };

  EXPECT_EQ(UI::UIWindowView::LayoutTextureNames("screen.xml"),
            (std::vector<std::string>{"red.png", "red.png", "knob.png"}));

  UseTextures();
  const std::vector<uint8_t> loaded_by_the_screen = draw();
  ASSERT_EQ(PixelsNear(22, 22, 78, 58, {254, 0, 0}), 56 * 36) << "the straight load draws";
  ASSERT_EQ(textures_->Size(), 2u);

  UseTextures();  // a new, empty cache
  ASSERT_TRUE(Threading::StartThreadPool(2));
  UI::UIWindowView().PrepareLayout("screen.xml");
  Concrt::WaitAllTasks();
  Threading::StopThreadPool();
  EXPECT_EQ(textures_->Size(), 2u) << "red and knob, and not the unused picture beside them";
  EXPECT_EQ(draw(), loaded_by_the_screen);
}

// A screen readies the fonts of the next screen's layout, each once, in its own draw: what it
// shows stays the very picture it shows without them.
TEST_F(LayoutPixels, FontsOfTheNextScreenAreReadiedWithoutChangingAPixel) {
  UsePackFont("quorn_20.fnt");
  CopyPackFontPage("arial_15.fnt");
  UseTextures();
  WritePng("red.png", 8, {0, 0, 255, 255});
  std::ofstream(dir_ / "screen.xml") << R"(<?xml version="1.0"?>
<layout>
  <image name="pic" file="red.png" posx="40" posy="40" sizex="120" sizey="80"/>
  <text name="title" posx="300" posy="300" font="quorn_20.fnt" text="Title"/>
</layout>)";
  std::ofstream(dir_ / "next.xml") << R"(<?xml version="1.0"?>
<layout>
  <ToolTip Font="quorn_20.fnt" BackgroundColor="0 0 0 200"/>
  <text name="score" posx="40" posy="40" font="quorn_20.fnt" text="100"/>
  <area name="help" posx="500" posy="200" sizex="200" sizey="80" font="arial_15.fnt" text="one two"/>
  <button name="menu" file="red.png" posx="200" posy="40" sizex="200" sizey="60" text="Menu" font="quorn_20.fnt"/>
  <table name="scores" posx="780" posy="40" sizex="220" sizey="200" font="arial_15.fnt" columnsx="10 120"/>
</layout>)";
  std::ofstream(dir_ / "plain.xml") << R"(<?xml version="1.0"?>
<layout>
  <image name="pic" file="red.png" posx="40" posy="40" sizex="120" sizey="80"/>
</layout>)";
  renderer_testing::WorkingFolder inside(dir_);

  const auto quorn = fonts_->Load("quorn_20.fnt");
  const auto arial = fonts_->Load("arial_15.fnt");
  ASSERT_TRUE(quorn && arial);
  EXPECT_EQ(UI::UIWindowView::LayoutFonts("next.xml"),
            (std::vector<std::shared_ptr<Graphics::SpriteFont>>{quorn, arial}));
  EXPECT_TRUE(UI::UIWindowView::LayoutFonts("plain.xml").empty());
  EXPECT_TRUE(UI::UIWindowView::LayoutFonts("missing.xml").empty());

  // The back buffer and what each of two draws of the screen cost.
  struct Drawn {
    std::vector<uint8_t> pixels;
    platform::gpu::DrawCounts first, second;
  };
  auto draw = [this](const char* next) {
    UI::UIWindowView view;
    view.LoadLayout("screen.xml");
    if (next != nullptr) view.PrepareLayout(next);
    Drawn drawn;
    Clear(0xFF203040u);
    device_->Counter().Start();
    view.Draw();
    drawn.first = device_->Counter().Stop();
    drawn.pixels = BackBuffer();
    device_->Counter().Start();
    view.Draw();
    drawn.second = device_->Counter().Stop();
    return drawn;
  };
  const Drawn alone = draw(nullptr);
  ASSERT_EQ(PixelsNear(22, 22, 78, 58, {254, 0, 0}), 56 * 36) << "the screen draws";
  const Drawn readied = draw("next.xml");
  EXPECT_EQ(readied.pixels, alone.pixels);
  // One draw for each of the two fonts and one for the button's loaded picture, covering
  // nothing, and none in the next frame.
  EXPECT_EQ(readied.first.draws, alone.first.draws + 3);
  EXPECT_EQ(readied.first.fragments, alone.first.fragments);
  EXPECT_EQ(readied.second.draws, alone.second.draws);
  const Drawn unreadable = draw("missing.xml");
  EXPECT_EQ(unreadable.pixels, alone.pixels);
  EXPECT_EQ(unreadable.first.draws, alone.first.draws);
}

// The next screen's images are readied one a draw, each once, a picture the pool has not loaded
// yet when it comes; what the screen shows stays the very picture it shows without them.
TEST_F(LayoutPixels, ImagesOfTheNextScreenAreReadiedOneADrawOnceLoaded) {
  UseTextures();
  WritePng("red.png", 8, {0, 0, 255, 255});
  WritePng("wide.png", 8, {0, 255, 0, 255});
  WritePng("late.png", 8, {255, 0, 0, 255});
  std::ofstream(dir_ / "screen.xml") << R"(<?xml version="1.0"?>
<layout>
  <image name="pic" file="red.png" posx="40" posy="40" sizex="120" sizey="80"/>
</layout>)";
  std::ofstream(dir_ / "next.xml") << R"(<?xml version="1.0"?>
<layout>
  <image name="a" file="wide.png" posx="40" posy="40" sizex="120" sizey="80"/>
  <image name="b" file="late.png" posx="240" posy="40" sizex="120" sizey="80"/>
  <image name="c" file="wide.png" posx="440" posy="40" sizex="120" sizey="80"/>
</layout>)";
  renderer_testing::WorkingFolder inside(dir_);

  UI::UIWindowView view;
  view.LoadLayout("screen.xml");
  std::vector<uint8_t> shown;
  // The draws of one frame; each frame must show what the screen alone shows.
  auto draw = [&] {
    Clear(0xFF203040u);
    device_->Counter().Start();
    view.Draw();
    const uint32_t draws = device_->Counter().Stop().draws;
    if (shown.empty()) shown = BackBuffer();
    EXPECT_TRUE(BackBuffer() == shown) << "a pixel changed";
    return draws;
  };
  const uint32_t alone = draw();
  ASSERT_EQ(PixelsNear(22, 22, 78, 58, {254, 0, 0}), 56 * 36) << "the screen draws";

  ASSERT_TRUE(textures_->Load("wide.png"));
  view.PrepareLayout("next.xml");  // no pool: late.png stays unloaded until loaded below
  EXPECT_EQ(draw(), alone + 1) << "wide.png, once for both images";
  EXPECT_EQ(draw(), alone) << "late.png is not loaded yet";
  ASSERT_TRUE(textures_->Load("late.png"));
  EXPECT_EQ(draw(), alone + 1) << "late.png, now loaded";
  EXPECT_EQ(draw(), alone) << "nothing left to ready";
}

}  // namespace
