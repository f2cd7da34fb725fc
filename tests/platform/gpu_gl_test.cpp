// The window, the GL device and the splash on a real display (Xvfb with Mesa under the tests).

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gpu.h"
#include "platform/gpu/draw_counter.h"
#include "platform/gpu/frame_reads.h"
#include "platform/window.h"
#include "support/gpu_test_access.h"
#include "support/window_grab.h"

namespace {

using platform::gpu::Result;

// Fixture that opens a 160 x 120 window with a GL context and makes an adapter on it before a
// test, and tears both down after it. Tests that draw create device_ from adapter_, clear or draw,
// call Present() and compare pictures; the splash and message tests need only window_ and leave
// device_ null. Pictures are read in two places: Frame() asks the device for the presented frame,
// while FrontBuffer() grabs what the X server shows. Device, adapter and window have to be
// released in that order, before video stops.
class GlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here returns from SetUp(), and gtest then skips the test body but still runs
    // TearDown(), which copes with members that were not yet filled.
    ASSERT_TRUE(platform::StartVideo()) << SDL_GetError();
    window_ = platform::Window::Create(platform::WindowPlacement{0, 0, 160, 120, false}, "test");
    ASSERT_TRUE(window_);
    ASSERT_TRUE(window_->HasGlContext());
    ASSERT_TRUE(testing_support::KeepWindowContents(window_->Handle()));
    window_->Show();
    adapter_ = platform::gpu::Direct3D::Create(*window_);
    ASSERT_TRUE(adapter_);
  }
  void TearDown() override {
    // Reverse order of creation. Left to the fixture's destructor, the three objects would still
    // exist when StopVideo() runs, as members are destroyed only after TearDown().
    device_.reset();
    adapter_.reset();
    window_.reset();
    platform::StopVideo();
  }

  // Zero samples means no multisampling. Fields not set here keep the defaults of
  // PresentParameters.
  platform::gpu::PresentParameters Parameters(uint32_t width, uint32_t height,
                                              uint32_t samples = 0) {
    platform::gpu::PresentParameters parameters;
    parameters.back_buffer_width = width;
    parameters.back_buffer_height = height;
    parameters.multisample_type = samples;
    return parameters;
  }

  // Every pixel of the presented frame, read at the size given.
  std::vector<uint8_t> Frame(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do
    // not compile in a function that returns one. After a failed read the caller still gets a
    // buffer of the full size.
    EXPECT_TRUE(device_->Reads().Frame(width, height, rgb.data()));
    return rgb;
  }

  // Matches exactly, with no tolerance, so it suits solid clears and not filtered pictures. An
  // empty vector passes, since there is no pixel to differ.
  static bool AllPixels(const std::vector<uint8_t>& rgb, uint8_t r, uint8_t g, uint8_t b) {
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      if (rgb[i] != r || rgb[i + 1] != g || rgb[i + 2] != b) return false;
    }
    return true;
  }

  // What the window shows on the X server, rows bottom first.
  std::vector<uint8_t> FrontBuffer(int* width, int* height) {
    // The grab sets the width, the height and the size of the vector, so callers pass sizes only
    // to receive them.
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(testing_support::GrabWindow(window_->Handle(), width, height, &rgb));
    return rgb;
  }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::gpu::Direct3D> adapter_;
  std::unique_ptr<platform::gpu::Device> device_;
};

TEST_F(GlWindow, AdapterFactsOfTheDriver) {
  const platform::gpu::AdapterFacts& facts = adapter_->Facts();
  EXPECT_GE(facts.gl_version, 33);
  EXPECT_GE(facts.glsl_version, 330);
  EXPECT_TRUE(facts.colour_render_target);
  EXPECT_TRUE(platform::gpu::FindAdapterRefusal(facts) == std::nullopt)
      << "Mesa's software driver will do";
  EXPECT_TRUE(adapter_->CheckDeviceType());
  int width = 0;
  int height = 0;
  EXPECT_TRUE(adapter_->GetAdapterDisplayMode(&width, &height));
  EXPECT_GT(width, 0);
  // The answer is an optional count of quality levels: a value when the sample count is supported
  // and empty when it is not. Zero samples has to give exactly one level.
  EXPECT_EQ(adapter_->CheckDeviceMultiSampleType(0), 1u);
  EXPECT_FALSE(adapter_->CheckDeviceMultiSampleType(3)) << "no driver offers three samples";
}

TEST_F(GlWindow, ClearPresentAndReadBackAtAnySize) {
  // Starts as an error, so that a later kOk can only have been written by CreateDevice().
  Result result = Result::kInvalidCall;
  device_ = adapter_->CreateDevice(Parameters(64, 48), &result);
  ASSERT_EQ(result, Result::kOk);
  ASSERT_TRUE(device_);
  EXPECT_TRUE(AllPixels(Frame(64, 48), 0, 0, 0)) << "a new back buffer is black";

  // The colour is packed as ARGB: 0xFFFF8000 is alpha 255, red 255, green 128, blue 0, which are
  // the values compared below.
  ASSERT_EQ(device_->Clear(platform::gpu::kClearTarget, 0xFFFF8000u, 1.0f, 0), Result::kOk);
  ASSERT_EQ(device_->Present(), Result::kOk);
  EXPECT_TRUE(AllPixels(Frame(64, 48), 255, 128, 0));
  // 64 x 48 grows by 2.5 in both directions here. A solid colour stays the same under any filter,
  // so the exact comparison still holds.
  EXPECT_TRUE(AllPixels(Frame(160, 120), 255, 128, 0)) << "scaled to the window";

  int width = 0;
  int height = 0;
  std::vector<uint8_t> shown = FrontBuffer(&width, &height);
  EXPECT_EQ(width, 160);
  EXPECT_TRUE(AllPixels(shown, 255, 128, 0)) << "the back buffer is stretched over the window";
}

TEST_F(GlWindow, MultisampledBackBufferResolvesOnPresent) {
  std::optional<uint32_t> levels;
  uint32_t samples = 0;
  // Takes the lowest supported count. If 2 and 3 are refused and 4 is accepted, the pass for 4
  // fills levels and sets samples to 4, and the loop condition then ends the search.
  for (uint32_t count = 2; count <= 16 && !levels; ++count) {
    levels = adapter_->CheckDeviceMultiSampleType(count);
    samples = count;
  }
  if (!levels) GTEST_SKIP() << "the driver has no multisampling";
  Result result = Result::kInvalidCall;
  device_ = adapter_->CreateDevice(Parameters(80, 60, samples), &result);
  ASSERT_EQ(result, Result::kOk);
  device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF00FF00u, 1.0f, 0);
  ASSERT_EQ(device_->Present(), Result::kOk);
  // The clear gave all samples of a pixel the same green, so averaging them in the resolve must
  // return it unchanged.
  EXPECT_TRUE(AllPixels(Frame(80, 60), 0, 255, 0));
}

// Without multisampling, at the window's own size, frames go straight to the window: no copy,
// the same pictures and reads. A window of another size, multisampling, or no wish for it,
// and the off-screen back buffer is copied again.
TEST_F(GlWindow, DrawsStraightToTheWindowWhenTheCopyWouldAddNothing) {
  ASSERT_TRUE(adapter_->WindowHasDepthStencil()) << "the window was asked for depth and stencil";
  // Frame() reads after Present(). With no off-screen copy to fall back on, that works only if the
  // window's back buffer keeps its picture through the swap.
  if (!adapter_->SwapKeepsBackBuffer()) GTEST_SKIP() << "a renderer whose swap may lose the frame";
  Result result = Result::kInvalidCall;
  device_ = adapter_->CreateDevice(Parameters(160, 120), &result);
  ASSERT_EQ(result, Result::kOk);
  EXPECT_FALSE(device_->DrawsToWindow()) << "only when asked";
  device_->SetDrawToWindow(true);
  ASSERT_TRUE(device_->DrawsToWindow());
  // Framebuffer 0 is GL's default framebuffer, the one that belongs to the window.
  EXPECT_EQ(device_->BackBufferFramebuffer(), 0u);

  // Draws one whole frame in a solid colour and returns the copies it cost. The counter runs
  // across Present(), so a resolve or a copy to the window made there is counted too.
  auto frame = [&](uint32_t argb) {
    device_->Counter().Start();
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, argb, 0.25f, 0);
    EXPECT_EQ(device_->Present(), Result::kOk);
    return device_->Counter().Stop().copies;
  };
  EXPECT_EQ(frame(0xFF2040C0u), 0u);
  EXPECT_TRUE(AllPixels(Frame(160, 120), 0x20, 0x40, 0xC0)) << "the presented frame reads back";
  int width = 0;
  int height = 0;
  EXPECT_TRUE(AllPixels(FrontBuffer(&width, &height), 0x20, 0x40, 0xC0));

  device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFF102030u, 0.25f, 0);
  float depth = 0.0f;
  // Reads with GL directly, from whichever framebuffer is bound for reading, and before any
  // Present(). The tolerance below leaves room for rounding in the depth format: one step of a
  // 16-bit buffer is about 0.000015, well under 0.0001.
  glReadPixels(80, 60, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.25f, 1e-4f) << "the window's own depth buffer is cleared";
  std::vector<uint8_t> bgra(160 * 120 * 4);
  ASSERT_TRUE(device_->Reads().BackBuffer(bgra.data()));
  // Bytes run blue, green, red, alpha, so 0xFF102030 puts 0x30 in byte 0 and 0x10 in byte 2. The
  // frame has not been presented yet, which shows that this read does not depend on Present().
  EXPECT_EQ(bgra[0], 0x30);
  EXPECT_EQ(bgra[2], 0x10) << "the back buffer as drawn so far";

  // A window that no longer matches the back buffer gets the copy, stretched, from the next
  // frame on; back at the same size, the copy goes again.
  SDL_SetWindowSize(window_->Handle(), 200, 150);
  SDL_PumpEvents();
  window_->DrawableSize(&width, &height);
  // A resize is a request that may not have taken effect by now. The checks inside make sense only
  // once the drawable really is 200 wide, so otherwise they are passed over.
  if (width == 200) {
    // One frame is presented before the mode is asked for, because the change is expected after
    // the Present() that meets the new window size. The same is done after resizing back.
    EXPECT_EQ(device_->Present(), Result::kOk);
    EXPECT_FALSE(device_->DrawsToWindow());
    EXPECT_EQ(frame(0xFF00FF00u), 1u);
    EXPECT_TRUE(AllPixels(Frame(200, 150), 0, 255, 0));
    SDL_SetWindowSize(window_->Handle(), 160, 120);
    SDL_PumpEvents();
    EXPECT_EQ(device_->Present(), Result::kOk);
    EXPECT_TRUE(device_->DrawsToWindow());
  }

  std::optional<uint32_t> levels;
  uint32_t samples = 2;
  for (; samples <= 16 && !levels; ++samples)
    levels = adapter_->CheckDeviceMultiSampleType(samples);
  if (levels) {
    // The loop adds one to samples after the pass that found a supported count, so the count
    // itself is samples - 1: a hit at 4 leaves 5.
    ASSERT_EQ(device_->Reset(Parameters(160, 120, samples - 1)), Result::kOk);
    EXPECT_FALSE(device_->DrawsToWindow()) << "samples need their own buffer";
    EXPECT_EQ(frame(0xFFFF0000u), 2u) << "resolve and copy";
    EXPECT_TRUE(AllPixels(Frame(160, 120), 255, 0, 0));
    // SetDrawToWindow() is not called again: the wish has to survive both resets and take effect
    // once multisampling is gone.
    ASSERT_EQ(device_->Reset(Parameters(160, 120)), Result::kOk);
    EXPECT_TRUE(device_->DrawsToWindow());
  }

  // Unlike the resize, withdrawing the wish has to show at once, with no Present() in between.
  device_->SetDrawToWindow(false);
  EXPECT_FALSE(device_->DrawsToWindow());
  EXPECT_EQ(frame(0xFF0000FFu), 1u);
  EXPECT_TRUE(AllPixels(Frame(160, 120), 0, 0, 255));
  EXPECT_TRUE(AllPixels(FrontBuffer(&width, &height), 0, 0, 255));
}

// The scene drawn at a smaller scale is stretched over the back buffer with linear filtering;
// what is drawn after it lands on the back buffer's own pixels. Scissors (and viewports) stay in
// back-buffer pixels. The same after a reset to another size and with multisampling; at scale 1
// nothing changes.
TEST_F(GlWindow, AScaledSceneIsStretchedUnderWhatIsDrawnAfterIt) {
  Result result = Result::kInvalidCall;
  device_ = adapter_->CreateDevice(Parameters(160, 120), &result);
  ASSERT_EQ(result, Result::kOk);
  // Asked for once and relied on through every Reset() in the loop. Where the swap may lose the
  // frame, the wish is not granted, and the expected counts that depend on `direct` are one
  // higher.
  device_->SetDrawToWindow(true);
  const bool direct = adapter_->SwapKeepsBackBuffer();
  uint32_t samples = 0;
  for (uint32_t count = 2; count <= 16 && samples == 0; ++count) {
    // Stays 0 when the driver offers no multisampling, which makes the loop below leave that case
    // out.
    if (adapter_->CheckDeviceMultiSampleType(count)) samples = count;
  }

  // The cases share one device and run in this order, so each also checks that nothing is left of
  // the one before. A scaled scene costs two copies. Presenting adds none when drawing to the
  // window, one from an off-screen buffer, and two with multisampling (resolve and copy), which
  // gives 2, 3 and 4. The 120 x 90 buffer never matches the window, so its count does not depend
  // on `direct`.
  const struct {
    const char* name;
    uint32_t width, height, samples;
    float scale;
    // The scene's stretch from the back buffer's corner into the stretch kept for the next
    // frame and that copied back (the stretch and the copy into the samples when
    // multisampled), and the back buffer's own copies.
    uint64_t copies;
  } cases[] = {
      {"half size, to the window", 160, 120, 0, 0.5f, direct ? 2u : 3u},
      {"0.7", 160, 120, 0, 0.7f, direct ? 2u : 3u},
      {"full size adds nothing", 160, 120, 0, 1.0f, direct ? 0u : 1u},
      {"another back-buffer size", 120, 90, 0, 0.5f, 3},
      {"multisampled", 160, 120, samples, 0.5f, 4},
      {"back to full size", 160, 120, 0, 1.0f, direct ? 0u : 1u},
  };
  for (const auto& c : cases) {
    // With no supported count this entry would run without samples, and its four copies would be
    // the wrong expectation.
    if (c.samples == 0 && std::string(c.name) == "multisampled") continue;
    SCOPED_TRACE(c.name);
    ASSERT_EQ(device_->Reset(Parameters(c.width, c.height, c.samples)), Result::kOk);
    device_->SetSceneScale(c.scale);
    const auto w = static_cast<int32_t>(c.width);
    const auto h = static_cast<int32_t>(c.height);
    // For 160 x 120 this is left 33, top 25, right 97, bottom 71. At half scale such odd edges
    // would fall inside scene pixels, so a layer drawn into the scaled scene by mistake could not
    // keep them sharp.
    const platform::gpu::ScissorRect layer{w / 5 + 1, h / 5 + 1, w / 2 + 17, h / 2 + 11};

    device_->Counter().Start();
    const bool scaled = device_->BeginScaledScene();
    EXPECT_EQ(scaled, c.scale < 1.0f);
    EXPECT_EQ(device_->GetViewport().width, c.width) << "viewports stay in back-buffer pixels";
    // The scene: green left half, red right half.
    device_->Clear(platform::gpu::kClearTarget | platform::gpu::kClearZBuffer, 0xFFFF0000u, 1.0f,
                   0);
    // With the scissor test on, Clear() fills only the rectangle, so clears alone can paint the
    // scene and the layer, with no shaders or vertices.
    device_->SetRenderState(platform::gpu::RenderState::kScissorTestEnable, 1);
    device_->SetScissorRect({0, 0, w / 2, h});
    device_->Clear(platform::gpu::kClearTarget, 0xFF00FF00u, 1.0f, 0);
    // Called only when BeginScaledScene() returned true; at full scale no scene was opened. It has
    // to come before the layer, which must land on the back buffer's own pixels.
    if (scaled) device_->EndScaledScene();
    // The layer over it: a blue rectangle on odd pixels.
    device_->SetScissorRect(layer);
    device_->Clear(platform::gpu::kClearTarget, 0xFF0000FFu, 1.0f, 0);
    // Switched off so that the layer's rectangle does not cut the full clear that opens the next
    // case.
    device_->SetRenderState(platform::gpu::RenderState::kScissorTestEnable, 0);
    ASSERT_EQ(device_->Present(), Result::kOk);
    EXPECT_EQ(device_->Counter().Stop().copies, c.copies);

    const std::vector<uint8_t> rgb = Frame(w, h);
    auto at = [&](int x, int y) {  // from the top left
      // Rows come bottom first, so y is turned round: with 120 rows, y = 0 reads row 119 and y =
      // 118 reads row 1.
      const uint8_t* p = &rgb[(static_cast<size_t>(h - 1 - y) * c.width + x) * 3];
      return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    const std::array<uint8_t, 3> blue{0, 0, 255};
    // Right and bottom are exclusive. At 160 x 120 the blue covers columns 33 to 96 and rows 25 to
    // 70, and the four checks after these two look one pixel outside each edge.
    EXPECT_EQ(at(layer.left, layer.top), blue);
    EXPECT_EQ(at(layer.right - 1, layer.bottom - 1), blue);
    EXPECT_NE(at(layer.left - 1, layer.top), blue) << "the layer's edges are sharp";
    EXPECT_NE(at(layer.left, layer.top - 1), blue);
    EXPECT_NE(at(layer.right, layer.bottom - 1), blue);
    EXPECT_NE(at(layer.right - 1, layer.bottom), blue);
    EXPECT_EQ(at(1, h - 2), (std::array<uint8_t, 3>{0, 255, 0})) << "the scene fills the frame";
    EXPECT_EQ(at(w - 2, h - 2), (std::array<uint8_t, 3>{255, 0, 0}));
    int blended = 0;  // pixels along the scene's edge that mix both sides
    // Looks at columns 77 to 82 for a width of 160, on a row below the layer. At half scale the
    // centre of column 79 lies at 39.75 in the scene, a quarter of the way from the last green
    // centre (39.5) to the first red one (40.5), so it comes out near red 64, green 191.
    for (int x = w / 2 - 3; x <= w / 2 + 2; ++x) {
      const auto p = at(x, h - 2);
      if (p[0] > 20 && p[1] > 20) ++blended;
    }
    // Works both ways: a scaled scene must have mixed pixels, and a full-size one must have none.
    EXPECT_EQ(blended > 0, scaled) << "stretched with linear filtering";
  }
}

TEST_F(GlWindow, FailedResetKeepsTheOldParametersAndNeedsAnotherReset) {
  Result result = Result::kInvalidCall;
  device_ = adapter_->CreateDevice(Parameters(64, 48), &result);
  ASSERT_TRUE(device_);
  // A copy, not a reference, so the comparison after the failed reset is against the values from
  // before it.
  const platform::gpu::PresentParameters working = device_->Parameters();

  // Three samples is the count the adapter test expects every driver to refuse, so this reset
  // fails although its size is valid.
  EXPECT_EQ(device_->Reset(Parameters(64, 48, 3)), Result::kInvalidCall);
  EXPECT_EQ(device_->Parameters(), working);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kDeviceNotReset);
  EXPECT_EQ(device_->Present(), Result::kDeviceLost) << "nothing to show until reset";

  EXPECT_EQ(device_->Reset(Parameters(0, 48)), Result::kInvalidCall) << "an empty back buffer";
  // A second failure in a row changes nothing: one reset with valid parameters is enough to bring
  // the device back.
  EXPECT_EQ(device_->Reset(Parameters(32, 16)), Result::kOk);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kOk);
  device_->Clear(platform::gpu::kClearTarget, 0xFF0000FFu, 1.0f, 0);
  ASSERT_EQ(device_->Present(), Result::kOk);
  EXPECT_TRUE(AllPixels(Frame(32, 16), 0, 0, 255));
}

TEST_F(GlWindow, LossAndDriverErrorHooksFollowTheDeviceProtocol) {
  Result result = Result::kInvalidCall;
  device_ = adapter_->CreateDevice(Parameters(64, 48), &result);
  ASSERT_TRUE(device_);

  // The 2 is how many calls of TestCooperativeLevel() still report the loss. The first and third
  // lines below use them up, the early Reset() between them does not count, and the next call says
  // the device can be reset.
  platform::gpu::DeviceTestAccess::SimulateDeviceLoss(*device_, 2);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kDeviceLost);
  EXPECT_EQ(device_->Reset(device_->Parameters()), Result::kDeviceLost) << "too early to reset";
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kDeviceLost);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kDeviceNotReset);
  platform::gpu::DeviceTestAccess::FailNextResets(*device_, 1);
  // The parameters are the device's own and valid, so only the hook makes this fail. The device
  // stays in need of a reset, and the same call succeeds afterwards.
  EXPECT_EQ(device_->Reset(device_->Parameters()), Result::kInvalidCall);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kDeviceNotReset);
  EXPECT_EQ(device_->Reset(device_->Parameters()), Result::kOk);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kOk);

  platform::gpu::DeviceTestAccess::SimulateDriverError(*device_);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kDriverInternalError);
  // A driver error is final, unlike a loss: Reset() returns the same error and does not clear the
  // state.
  EXPECT_EQ(device_->Reset(device_->Parameters()), Result::kDriverInternalError);
  EXPECT_EQ(device_->TestCooperativeLevel(), Result::kDriverInternalError);
}

TEST_F(GlWindow, SplashImageStretchedOverTheWindow) {
  // Top half red, bottom half blue, 4 x 4.
  std::vector<uint8_t> rgba(4 * 4 * 4, 255);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = &rgba[(y * 4 + x) * 4];
      p[0] = y < 2 ? 255 : 0;
      p[1] = 0;
      p[2] = y < 2 ? 0 : 255;
    }
  }
  // The process id keeps test processes running at the same time from writing to the same file.
  std::string path = std::filesystem::temp_directory_path() /
                     ("zanthelo-splash-" + std::to_string(getpid()) + ".png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 4;
  image.height = 4;
  image.format = PNG_FORMAT_RGBA;
  // The first 0 asks for 8-bit output as given, and the second, the row stride, means tightly
  // packed rows. The call returns 0 on failure.
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0);

  // No device exists here and nothing calls Present(), so DrawSplash() has to put the picture on
  // the window itself. The file is removed right after, so it must have been read by the time the
  // call returns.
  window_->DrawSplash(path);
  std::filesystem::remove(path);
  int width = 0;
  int height = 0;
  std::vector<uint8_t> shown = FrontBuffer(&width, &height);
  auto pixel = [&](int x, int y_from_top) {
    return &shown[((height - 1 - y_from_top) * width + x) * 3];
  };
  // Each image texel covers 40 x 30 window pixels and the colours meet at row 60. Rows 10 and 110
  // are far enough from there that filtering cannot mix them.
  EXPECT_EQ(pixel(10, 10)[0], 255) << "top is red";
  EXPECT_EQ(pixel(10, 10)[2], 0);
  EXPECT_EQ(pixel(150, 110)[2], 255) << "bottom is blue";
  EXPECT_EQ(pixel(150, 110)[0], 0);
}

TEST_F(GlWindow, MissingSplashShowsLoadingTextAtTheBottomRight) {
  window_->DrawSplash("/nonexistent/Default.png");
  int width = 0;
  int height = 0;
  std::vector<uint8_t> shown = FrontBuffer(&width, &height);
  int bright_top_left = 0;
  int bright_bottom_right = 0;
  for (int y = 0; y < height; ++y) {  // rows bottom first
    for (int x = 0; x < width; ++x) {
      // Only the red channel is looked at, which is enough to tell white text from a black ground.
      if (shown[(y * width + x) * 3] < 128) continue;
      // Because rows come bottom first, a large y is the top half and y < 24 is the lowest 24
      // rows.
      if (x < width / 2 && y > height / 2) ++bright_top_left;
      if (x > width / 2 && y < 24) ++bright_bottom_right;
    }
  }
  EXPECT_EQ(bright_top_left, 0) << "the rest is black";
  // A minimum rather than an exact count, so the check does not depend on the precise shape of the
  // letters.
  EXPECT_GT(bright_bottom_right, 20) << "white text in the corner";
}

TEST_F(GlWindow, PushedEventsArriveAsMessagesAndTrackButtons) {
  struct Recorder : platform::MessageHandler {
    std::vector<platform::WindowMessage> messages;
    void OnMessage(const platform::WindowMessage& message) override { messages.push_back(message); }
  } recorder;
  window_->DispatchMessages(recorder);  // drain what the window itself produced
  recorder.messages.clear();

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = window_->Id();
  key.key.keysym.scancode = SDL_SCANCODE_W;
  key.key.keysym.sym = SDLK_w;
  // SDL_PushEvent() returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // value on error.
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.windowID = window_->Id();
  press.button.button = SDL_BUTTON_RIGHT;
  press.button.x = 12;
  press.button.y = 34;
  ASSERT_EQ(SDL_PushEvent(&press), 1);
  window_->DispatchMessages(recorder);

  std::vector<platform::WindowMessage> ours;
  for (const auto& m : recorder.messages) {
    // The window system may add messages of its own in between, so only the two kinds pushed here
    // are kept, in the order they arrived.
    if (m.kind == platform::MessageKind::kKeyDown || m.kind == platform::MessageKind::kRButtonDown)
      ours.push_back(m);
  }
  ASSERT_EQ(ours.size(), 2u);
  // SDLK_w is the lower-case letter, but the message carries the upper-case 'W' as its key.
  EXPECT_EQ(ours[0].key, 'W');
  EXPECT_EQ(ours[1].x, 12);
  EXPECT_EQ(ours[1].y, 34);
  // Pushing an event does not change SDL's own mouse state, so this can be true only if
  // DispatchMessages() tracks the buttons from the events it handles.
  EXPECT_TRUE(window_->ButtonHeld(platform::MouseButton::kRight));
  EXPECT_FALSE(window_->ButtonHeld(platform::MouseButton::kLeft));

  // The same event is sent again with only its type changed, and the button counts as released
  // once it has been dispatched.
  press.type = SDL_MOUSEBUTTONUP;
  ASSERT_EQ(SDL_PushEvent(&press), 1);
  window_->DispatchMessages(recorder);
  EXPECT_FALSE(window_->ButtonHeld(platform::MouseButton::kRight));
}

}  // namespace
