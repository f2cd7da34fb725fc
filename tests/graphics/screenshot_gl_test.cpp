// Screenshots of a real device on a real display (Xvfb with Mesa under the tests): the TGA files
// are read back with the image reader (and with two other programs' readers) and compared with
// what was drawn, with a small tolerance.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/shell_link.h"
#include "graphics/screenshot.h"
#include "platform/gpu.h"
#include "platform/image.h"
#include "platform/window.h"
#include "screenshot_fixtures.h"
#include "support/window_grab.h"

namespace {

using Graphics::CaptureMethod;
using platform::gpu::Result;
using screenshot_testing::ReadBytes;
using screenshot_testing::ScratchHome;
using screenshot_testing::Tree;

testing::Environment* const kHome = testing::AddGlobalTestEnvironment(new ScratchHome);

constexpr int kWindowWidth = 160;
constexpr int kWindowHeight = 120;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kTop{255, 96, 0};
constexpr Rgb kBottom{16, 64, 224};

class ScreenshotGl : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::StartVideo()) << SDL_GetError();
    window_ = platform::Window::Create(
        platform::WindowPlacement{0, 0, kWindowWidth, kWindowHeight, false}, "shots");
    ASSERT_TRUE(window_);
    ASSERT_TRUE(window_->HasGlContext());
    ASSERT_TRUE(testing_support::KeepWindowContents(window_->Handle()));
    window_->Show();
    adapter_ = platform::gpu::Direct3D::Create(*window_);
    ASSERT_TRUE(adapter_);
  }
  void TearDown() override {
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
    std::filesystem::remove_all(ScratchHome::Pictures());
  }

  // A device of its own size, published as the shell publishes it.
  bool StartDevice(uint32_t width, uint32_t height, uint32_t samples = 0) {
    platform::gpu::PresentParameters parameters;
    parameters.back_buffer_width = width;
    parameters.back_buffer_height = height;
    parameters.multisample_type = samples;
    Result result = Result::kInvalidCall;
    device_ = adapter_->CreateDevice(parameters, &result);
    if (!device_) return false;
    Shell::Link().d3d_object = adapter_.get();
    Shell::Link().d3d_device = device_.get();
    return true;
  }

  // Top half one colour, bottom half the other, alpha 0 (a back buffer's alpha is whatever
  // blending left; the picture must still be opaque).
  void DrawHalves(Rgb top, Rgb bottom) {
    const platform::gpu::PresentParameters& p = device_->Parameters();
    const auto width = static_cast<GLsizei>(p.back_buffer_width);
    const auto height = static_cast<GLsizei>(p.back_buffer_height);
    glBindFramebuffer(GL_FRAMEBUFFER, device_->BackBufferFramebuffer());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, height / 2, width, height - height / 2);
    glClearColor(top.r / 255.0f, top.g / 255.0f, top.b / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, width, height / 2);
    glClearColor(bottom.r / 255.0f, bottom.g / 255.0f, bottom.b / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }

  void Clear(uint32_t argb) { device_->Clear(platform::gpu::kClearTarget, argb, 1.0f, 0); }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::gpu::Direct3D> adapter_;
  std::unique_ptr<platform::gpu::Device> device_;
};

bool Near(const uint8_t* bgra, Rgb expected, int tolerance = 3) {
  return std::abs(bgra[2] - expected.r) <= tolerance &&
         std::abs(bgra[1] - expected.g) <= tolerance && std::abs(bgra[0] - expected.b) <= tolerance;
}

// Checks the file's header and that its rows hold the two halves, opaque. The rows next to the
// seam are left out: a stretched image blends them.
void ExpectHalves(const std::filesystem::path& path, int width, int height, Rgb top, Rgb bottom) {
  SCOPED_TRACE(path.string());
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(bytes[2], 2) << "uncompressed true colour";
  EXPECT_EQ(bytes[12] | bytes[13] << 8, width);
  EXPECT_EQ(bytes[14] | bytes[15] << 8, height);
  EXPECT_EQ(bytes[16], 32);
  EXPECT_EQ(bytes[17], 0x28) << "8 alpha bits, top-left origin";
  EXPECT_EQ(bytes.size(), 18u + static_cast<size_t>(width) * height * 4);

  platform::ImageResult decoded = platform::DecodeTga(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  const platform::ImageLevel& level = decoded.image.Level(0, 0);
  ASSERT_EQ(level.width, static_cast<uint32_t>(width));
  ASSERT_EQ(level.height, static_cast<uint32_t>(height));
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    if (std::abs(2 * y + 1 - height) <= 4) continue;
    for (int x = 0; x < width; ++x) {
      const uint8_t* texel = &level.bytes[y * level.pitch + x * 4];
      // Decoded rows run top first.
      bool ok = Near(texel, y < height / 2 ? top : bottom) && texel[3] == 255;
      if (!ok && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(texel[2]) << ","
                      << int(texel[1]) << "," << int(texel[0]) << " alpha " << int(texel[3]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// What another program shows of a screenshot file, as rows of R, G, B from the top: the command
// writes the file as a binary PPM to its output. Empty when the command fails.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};
Decoded DecodeWith(const std::string& command) {
  Decoded decoded;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return decoded;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  if (pclose(pipe) != 0) return decoded;
  // "P6", width, height, maximum, each after white space, then one white space and the texels.
  std::string header(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  int maximum = 0, consumed = 0;
  if (std::sscanf(header.c_str(), "P6 %d %d %d%n", &decoded.width, &decoded.height, &maximum,
                  &consumed) != 3 ||
      maximum != 255)
    return {};
  const size_t texels = static_cast<size_t>(decoded.width) * decoded.height * 3;
  if (bytes.size() < static_cast<size_t>(consumed) + 1 + texels) return {};
  decoded.rgb.assign(bytes.begin() + consumed + 1, bytes.begin() + consumed + 1 + texels);
  return decoded;
}

// Image viewers decode screenshots with their own readers; a file whose header and rows
// disagree for one of them opens upside down there. Each must see the two halves of the frame.
void ExpectOtherReadersSeeHalves(const std::filesystem::path& path, int width, int height, Rgb top,
                                 Rgb bottom) {
  const std::string file = "'" + path.string() + "'";
  const struct {
    const char* reader;
    std::string command;
  } kReaders[] = {
      {"Pillow",
       "/usr/bin/python3 -c 'import sys; from PIL import Image; "
       "i = Image.open(sys.argv[1]).convert(\"RGB\"); "
       "sys.stdout.buffer.write(b\"P6 %d %d 255\\n\" % i.size + i.tobytes())' " +
           file},
      {"ImageMagick", "convert " + file + " ppm:-"},
  };
  for (const auto& reader : kReaders) {
    SCOPED_TRACE(reader.reader);
    const Decoded decoded = DecodeWith(reader.command);
    ASSERT_EQ(decoded.width, width) << reader.command;
    ASSERT_EQ(decoded.height, height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      if (std::abs(2 * y + 1 - height) <= 4) continue;  // the seam
      for (int x = 0; x < width; ++x) {
        const uint8_t* rgb = &decoded.rgb[(static_cast<size_t>(y) * width + x) * 3];
        const uint8_t bgr[3] = {rgb[2], rgb[1], rgb[0]};
        wrong += Near(bgr, y < height / 2 ? top : bottom) ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the frame";
  }
}

TEST_F(ScreenshotGl, BackBufferCaptureSavesTheBackBufferAtItsOwnSize) {
  ASSERT_TRUE(StartDevice(64, 48));
  Clear(0xFF000000u);
  ASSERT_EQ(device_->Present(), Result::kOk);
  // Drawn after the present: the back buffer capture takes what is drawn so far.
  DrawHalves(kTop, kBottom);
  std::filesystem::create_directories(ScratchHome::Pictures());

  Graphics::ScreenCapture capture;
  ASSERT_TRUE(capture.CaptureBackBuffer("back.tga", true));
  ExpectHalves(ScratchHome::Pictures() / "back.tga", 64, 48, kTop, kBottom);
  ExpectOtherReadersSeeHalves(ScratchHome::Pictures() / "back.tga", 64, 48, kTop, kBottom);

  // A capture that cannot be saved answers false and leaves nothing behind.
  EXPECT_FALSE(capture.CaptureBackBuffer("missing/back.tga", false));
  EXPECT_EQ(Tree(ScratchHome::Pictures()), std::vector<std::string>{"back.tga"});
}

TEST_F(ScreenshotGl, MultisampledBackBufferIsResolvedForTheCapture) {
  std::optional<uint32_t> levels;
  uint32_t samples = 0;
  for (uint32_t count = 2; count <= 16 && !levels; ++count) {
    levels = adapter_->CheckDeviceMultiSampleType(count);
    samples = count;
  }
  if (!levels) GTEST_SKIP() << "the driver has no multisampling";
  ASSERT_TRUE(StartDevice(80, 60, samples));
  DrawHalves(kBottom, kTop);
  std::filesystem::create_directories(ScratchHome::Pictures());

  Graphics::ScreenCapture capture;
  ASSERT_TRUE(capture.CaptureBackBuffer("msaa.tga", false));
  ExpectHalves(ScratchHome::Pictures() / "msaa.tga", 80, 60, kBottom, kTop);
}

TEST_F(ScreenshotGl, FrontBufferCaptureSavesThePresentedImageAtTheWindowSize) {
  ASSERT_TRUE(StartDevice(64, 48));
  DrawHalves(kTop, kBottom);
  ASSERT_EQ(device_->Present(), Result::kOk);
  std::filesystem::create_directories(ScratchHome::Pictures());

  Graphics::ScreenCapture capture;
  ASSERT_TRUE(capture.CaptureFrontBuffer("front.tga", false));
  ExpectHalves(ScratchHome::Pictures() / "front.tga", kWindowWidth, kWindowHeight, kTop, kBottom);

  // What the X server shows in the window is what the file holds.
  int width = 0;
  int height = 0;
  std::vector<uint8_t> shown;
  ASSERT_TRUE(testing_support::GrabWindow(window_->Handle(), &width, &height, &shown));
  ASSERT_EQ(width, kWindowWidth);
  ASSERT_EQ(height, kWindowHeight);
  platform::ImageResult saved =
      platform::DecodeTga(ReadBytes(ScratchHome::Pictures() / "front.tga"));
  ASSERT_TRUE(saved.ok());
  const platform::ImageLevel& level = saved.image.Level(0, 0);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* grabbed = &shown[((height - 1 - y) * width + x) * 3];  // bottom row first
      const uint8_t* texel = &level.bytes[y * level.pitch + x * 4];
      if (!Near(texel, Rgb{grabbed[0], grabbed[1], grabbed[2]})) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(ScreenshotGl, SelectedCaptureWritesScreenshotsAndStartUpLeavesThePicturesAlone) {
  ASSERT_TRUE(StartDevice(64, 48));
  Clear(0xFF000000u);
  ASSERT_EQ(device_->Present(), Result::kOk);

  Graphics::ScreenCapture capture;
  capture.SelectCaptureMethod();
  ASSERT_TRUE(capture.BackBufferTestDuration());
  ASSERT_TRUE(capture.FrontBufferTestDuration());
  EXPECT_GE(*capture.BackBufferTestDuration(), 0);
  EXPECT_EQ(capture.Method(), Graphics::ChooseCaptureMethod(capture.BackBufferTestDuration(),
                                                            capture.FrontBufferTestDuration()));
  EXPECT_EQ(capture.Function(), capture.Method() == CaptureMethod::kBackBuffer
                                    ? &Graphics::ScreenCapture::CaptureBackBuffer
                                    : &Graphics::ScreenCapture::CaptureFrontBuffer);
  EXPECT_FALSE(std::filesystem::exists(ScratchHome::Pictures())) << "nothing written there";
  EXPECT_TRUE(Tree(ScratchHome::Temporary()).empty()) << "the test file and its folder are gone";

  // A game's screenshot under a translated title: the folder is made, the name holds the title.
  DrawHalves(kTop, kBottom);
  ASSERT_EQ(device_->Present(), Result::kOk);
  ASSERT_TRUE(Graphics::SaveScreenshot(capture, u"\u0413\u0440\u0430\u0432\u0438/\u042F"));
  std::vector<std::string> written = Tree(ScratchHome::Pictures());
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], "Zanthelo");
  const std::string prefix = "Zanthelo/\xD0\x93\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8_\xD0\xAF ";
  ASSERT_EQ(written[1].compare(0, prefix.size(), prefix), 0) << written[1];
  const bool back = capture.Method() == CaptureMethod::kBackBuffer;
  ExpectHalves(ScratchHome::Pictures() / written[1], back ? 64 : kWindowWidth,
               back ? 48 : kWindowHeight, kTop, kBottom);
}

// The test captures wait for the first screenshot: that one chooses, and shows the frame.
TEST_F(ScreenshotGl, TheFirstScreenshotChoosesTheCaptureAndShowsTheFrame) {
  ASSERT_TRUE(StartDevice(64, 48));
  Graphics::ScreenCapture capture;
  EXPECT_EQ(capture.Method(), CaptureMethod::kNone);
  DrawHalves(kTop, kBottom);
  ASSERT_EQ(device_->Present(), Result::kOk);
  ASSERT_TRUE(Graphics::SaveScreenshot(capture, u"first"));
  ASSERT_NE(capture.Method(), CaptureMethod::kNone);
  EXPECT_TRUE(Tree(ScratchHome::Temporary()).empty()) << "the test file and its folder are gone";
  std::vector<std::string> written = Tree(ScratchHome::Pictures());
  ASSERT_EQ(written.size(), 2u);
  const bool back = capture.Method() == CaptureMethod::kBackBuffer;
  ExpectHalves(ScratchHome::Pictures() / written[1], back ? 64 : kWindowWidth,
               back ? 48 : kWindowHeight, kTop, kBottom);
}

}  // namespace
