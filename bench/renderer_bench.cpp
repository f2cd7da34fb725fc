// The 2D layer through the renderer: 1000 images and 1000 glyphs a frame, a full-screen 2D page
// at 1024 x 768, and the text vertices alone on the CPU. Needs a display (run under xvfb-run for
// Mesa's software driver); run from the build folder, whose content-fonts hold the pack's fonts.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/content_loader.h"
#include "core/display_settings.h"
#include "core/services.h"
#include "graphics/draw2d.h"
#include "graphics/draw2d_gl.h"
#include "graphics/graphics_device.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "platform/gpu.h"
#include "platform/window.h"
#include "support/gpu_test_access.h"

namespace {

namespace fs = std::filesystem;
using Graphics::Color;

// Changes the working folder for one scope and puts the old one back at its end. The working
// folder belongs to the whole process, so relative paths everywhere follow it meanwhile. If the
// folder can't be entered the constructor throws and nothing has changed.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~WorkingFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// A window, device and renderer of 1024 x 768, a texture and the pack's 20-pixel font.
class Screen {
 public:
  // Each step needs the one before it, so the constructor returns at the first failure and leaves
  // the later members null. Callers must ask Ready() before they use anything else.
  Screen() {
    if (!platform::StartVideo()) return;
    window_ = platform::Window::Create(platform::WindowPlacement{0, 0, 1024, 768, false},
                                       "renderer bench");
    if (!window_ || !window_->HasGlContext()) return;
    adapter_ = platform::gpu::Direct3D::Create(*window_);
    if (!adapter_) return;
    platform::gpu::PresentParameters parameters;
    parameters.back_buffer_width = 1024;
    parameters.back_buffer_height = 768;
    parameters.presentation_interval = platform::gpu::PresentInterval::kImmediate;
    platform::gpu::Result result;
    device_ = adapter_->CreateDevice(parameters, &result);
    if (!device_) return;
    // The display mode is set to the size of the back buffer before the renderer is built.
    CurrentDisplayMode() = {1024, 768};
    {
      // This inner scope makes the content folder current only while the renderer is built, so
      // relative paths opened there resolve against it.
      WorkingFolder content(ZANTHELO_CONTENT_DIR);
      renderer_ = std::make_unique<Graphics::Renderer>(device_.get());
    }
    texture_ = Graphics::Texture2D::CreateLockable(renderer_.get(), 64, 64);
    size_t pitch = 0;
    uint8_t* bits = nullptr;
    if (texture_ && texture_->LockDiscard(&pitch, &bits)) {
      // Fills whole rows, including any padding that the pitch adds, with a repeating pattern. The
      // cast keeps the low byte: index 37 gives 259, stored as 3.
      for (size_t i = 0; i < pitch * 64; ++i) bits[i] = static_cast<uint8_t>(i * 7);
      texture_->Unlock();
    }
    // Stays current until the constructor returns, because the font path below is relative to this
    // folder.
    WorkingFolder fonts(fs::path(ZANTHELO_BINARY_DIR) / "content-fonts");
    loader_ = std::make_unique<Content::ContentLoader<Graphics::Texture2D>>("res-pc/uitextures/");
    // The loader is registered before the font is read, so that it is already in its slot during
    // the font's loading.
    Services::UiTextureLoaderSlot.Register(loader_.get());
    font_ = Graphics::SpriteFont::FromFile("res-pc/fonts/quorn_20.fnt");
  }
  // Releases everything in the reverse of the order it was made: what was built on the device goes
  // before the device, and the window goes before video stops. Left to the members' own
  // destructors, the releases would come after StopVideo. Resetting a null pointer does nothing,
  // so a half-built screen passes through here too.
  ~Screen() {
    Services::UiTextureLoaderSlot.Clear(loader_.get());
    font_.reset();
    texture_.reset();
    loader_.reset();
    renderer_.reset();
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
  }

  // The renderer is made only after window, adapter and device have succeeded, so testing it
  // covers those three. The font must also have its page texture.
  bool Ready() const { return renderer_ && texture_ && font_ && font_->PageTexture(); }
  // Dereferences the pointer without a test, so call it only once Ready() has returned true.
  platform::gpu::Device& Device() { return *device_; }
  const std::shared_ptr<Graphics::Texture2D>& Texture() const { return texture_; }
  const std::shared_ptr<Graphics::SpriteFont>& Font() const { return font_; }

 private:
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::gpu::Direct3D> adapter_;
  std::unique_ptr<platform::gpu::Device> device_;
  std::unique_ptr<Graphics::Renderer> renderer_;
  std::unique_ptr<Content::ContentLoader<Graphics::Texture2D>> loader_;
  std::shared_ptr<Graphics::Texture2D> texture_;
  std::shared_ptr<Graphics::SpriteFont> font_;
};

// 100 characters of a line of menu text.
const std::u16string kLine =
    u"Match three jewels in a row to clear them. Chains and specials score more; the board "
    u"refills!";

// Runs the timed frames: clear, open the 2D layer, call draw, close the layer. The callback must
// therefore issue 2D drawing only and leave Begin2D and End2D to this function. Nothing is
// presented; waiting for the GPU ends the frame instead.
template <class DrawFrame>
void RunFrames(benchmark::State& state, Screen& screen, DrawFrame draw) {
  for (auto _ : state) {
    screen.Device().Clear(platform::gpu::kClearTarget, 0xFF101C30u, 1.0f, 0);
    Graphics::Begin2D(1024, 768);
    draw();
    Graphics::End2D();
    // The frame counts once the GPU has drawn it.
    glFinish();
  }
}

void BM_ThousandImages(benchmark::State& state) {
  // Built outside the timed loop, so opening the window and loading the font don't count.
  Screen screen;
  if (!screen.Ready()) {
    state.SkipWithError("no display, GL device or pack fonts");
    // SkipWithError only marks the run as failed. Without the return, the code below would use
    // null pointers.
    return;
  }
  const float size = static_cast<float>(state.range(0));
  RunFrames(state, screen, [&] {
    for (int i = 0; i < 1000; ++i) {
      // Lays the images out in 40 columns 25 pixels apart and 25 rows 30 pixels apart; the
      // division is a whole-number one, done before the cast. Image 999 lands at 975, 720. At size
      // 16 the images stay apart, while at 64 they overlap and the last ones run past the screen's
      // edge.
      Graphics::DrawImage2DSized(Color{}, screen.Texture(),
                                 {static_cast<float>(i % 40 * 25), static_cast<float>(i / 40 * 30)},
                                 {size, size});
    }
  });
  state.SetItemsProcessed(state.iterations() * 1000);
}
// The argument is the image's side in pixels. The number of draws is the same, but size 64 covers
// 16 times the area, which sets the cost of filling against the cost of submitting.
BENCHMARK(BM_ThousandImages)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// Shared by the two glyph benchmarks, so they differ only in how the font page is held.
void ThousandGlyphs(benchmark::State& state) {
  Screen screen;
  if (!screen.Ready()) {
    state.SkipWithError("no display, GL device or pack fonts");
    return;
  }
  // Ten strings of 100 characters: one text draw each.
  const std::u16string line = kLine.substr(0, 100);
  RunFrames(state, screen, [&] {
    for (int i = 0; i < 10; ++i) {
      // The lines start at y = 20 and lie 60 pixels apart, the last at 560, so they don't overlay
      // one another.
      Graphics::DrawText2D(line, screen.Font(), 10, static_cast<float>(20 + i * 60), Color{});
    }
  });
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_ThousandGlyphs(benchmark::State& state) {
  ThousandGlyphs(state);
}
BENCHMARK(BM_ThousandGlyphs)->Unit(benchmark::kMillisecond);

// The same with the font page held in four channels, as before grey images were held in two.
void BM_ThousandGlyphsPageInFourChannels(benchmark::State& state) {
  // Must come before ThousandGlyphs, which builds the Screen and so loads the font page. The
  // setting is turned back on afterwards, or it would carry over into the benchmarks that follow.
  platform::gpu::TextureTestAccess::SetGreyCompact(false);
  ThousandGlyphs(state);
  platform::gpu::TextureTestAccess::SetGreyCompact(true);
}
BENCHMARK(BM_ThousandGlyphsPageInFourChannels)->Unit(benchmark::kMillisecond);

// A menu page: a full-screen backdrop, panels and outlines, buttons with their images, and
// twenty lines of text.
void BM_FullScreenPage(benchmark::State& state) {
  Screen screen;
  if (!screen.Ready()) {
    state.SkipWithError("no display, GL device or pack fonts");
    return;
  }
  RunFrames(state, screen, [&] {
    // Drawn first so that it lies beneath everything else; the 64 x 64 texture is stretched over
    // the whole screen.
    Graphics::DrawImage2DSized(Color{}, screen.Texture(), {0, 0}, {1024, 768});
    for (int i = 0; i < 8; ++i) {
      // Panels are 64 high and start every 80 pixels, leaving gaps of 16. The last one spans 640
      // to 704.
      const float y = 80.0f + static_cast<float>(i) * 80.0f;
      Graphics::FillRect2D(Color{20, 30, 60, 200}, 200, y, 624, 64);
      Graphics::DrawRect2D(Color{200, 200, 255, 255}, 200, y, 624, 64, false);
      // An image of 56 pixels set 4 below the panel's top leaves 4 below it as well: 4 + 56 + 4 =
      // 64.
      Graphics::DrawImage2DSized(Color{255, 255, 255, 220}, screen.Texture(), {210, y + 4},
                                 {56, 56});
    }
    for (int i = 0; i < 20; ++i) {
      Graphics::DrawText2D(kLine.substr(0, 40), screen.Font(), 280, static_cast<float>(90 + i * 32),
                           Color{});
    }
    Graphics::DrawLine2D(Color{255, 255, 255, 255}, 0, 760, 1024, 760);
  });
}
BENCHMARK(BM_FullScreenPage)->Unit(benchmark::kMillisecond);

// The CPU side of 1000 glyphs alone.
void BM_BuildTextVertices(benchmark::State& state) {
  // Nothing is drawn here, but the vertices are built from a loaded font, and the Screen is what
  // loads it.
  Screen screen;
  if (!screen.Ready()) {
    state.SkipWithError("no display, GL device or pack fonts");
    return;
  }
  std::u16string text;
  while (text.size() < 1000) text += kLine;
  // Adding whole copies of the line can overshoot, so the text is cut to exactly the 1000
  // characters that the item count reports.
  text.resize(1000);
  // Sized for the longest text allowed and allocated once, so the loop times the building of
  // vertices and no allocation.
  std::vector<Graphics::Vertex2D> out(Graphics::kMaxTextGlyphs * Graphics::kTextVerticesPerGlyph);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Graphics::BuildTextVertices(text, *screen.Font(), 0, 0, {1.25f, 1.25f}, {}, 30, out));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_BuildTextVertices);

}  // namespace
