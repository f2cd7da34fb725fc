// A banner picture that arrives from its thread after a screen was built still reaches that
// screen's banner element.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/language.h"
#include "core/services.h"
#include "gameview/run_context.h"
#include "graphics/texture.h"
#include "online/banner.h"
#include "online/online_fixtures.h"
#include "online/online_settings.h"
#include "platform/image.h"
#include "screens/state_window_view.h"
#include "support/draw2d_recorder.h"
#include "support/loopback_server.h"
#include "support/recorders.h"

namespace {

class Element : public UI::UIElement {
 public:
  explicit Element(std::string element_name) { name = std::move(element_name); }
  void Draw() override {}
};

// The smallest view that can be built: it has no screen id of its own and drops posted events, so
// the base class's binding and FadeStep run with no state machine behind them.
class View : public StateWindowView {
 public:
  explicit View(VeltraQuorn::RunContext& context) : StateWindowView(context) {}
  ScreenId Id() const override { return ScreenId::kNone; }
  void PostEvent(const boost::statechart::event_base&) override {}
};

TEST(LateBanner, AScreenBuiltBeforeThePictureCameTakesItWhenItDoes) {
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  online_fixtures::ScratchFolder cache("late-banner");
  const char* old_cache = std::getenv("XDG_CACHE_HOME");
  // The value is copied because the setenv below may invalidate the pointer getenv returned;
  // old_cache is later compared with null, not read through.
  const std::string saved_cache = old_cache != nullptr ? old_cache : "";
  setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
  SetCurrentLanguage(0);
  testing_support::RecordingDraw2D draw2d;
  testing_support::DebugRecorder debug;

  std::vector<uint8_t> pixels(64 * 16 * 4, 0x80);
  const std::vector<uint8_t> png = platform::EncodePng({pixels.data(), 64, 16, 64 * 4, false});
  std::string hex;
  for (uint8_t b : png) {
    static const char* digits = "0123456789abcdef";
    // High nibble first: the byte 0x80 becomes "80".
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  const std::string query = "?game=zanthelo&platform=linux&lang=en-US";
  // The delay on the "/l" answer leaves time to build and bind the view while the fetch is still
  // running, which the "nothing has come yet" check depends on.
  auto server = testing_support::LoopbackServer::Start(R"({"routes": {"/l)" + query +
                                                       R"(": {"delay": 0.5, "body": "x"},
                     "/i)" + query + R"(&name=1": {"body": "n"},
                     "/i)" + query + R"(": {"type": "image/png", "body_hex": ")" +
                                                       hex + R"("}}})");
  ASSERT_NE(server, nullptr);
  OnlineSettings settings;
  settings.banner_server = server->Url();
  settings.banner_link_path = "/l";
  settings.banner_image_path = "/i";
  SetOnlineSettingsOverride(&settings);

  Banner banner;
  DownloadBanner(banner);
  VeltraQuorn::RunContext context;
  context.banner = &banner;
  View view(context);
  auto layout_texture = testing_support::MakeFakeTexture("layout", 10, 10);
  UI::UIElement* element = view.AddElement(std::make_unique<Element>("VQBanner"));
  element->texture = layout_texture;
  view.BindSharedElements();
  EXPECT_EQ(element->texture, layout_texture) << "nothing has come yet";

  // A fetch that hangs ends the loop after 60 seconds and lets the checks below fail instead of
  // blocking the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (banner.Fetching() && std::chrono::steady_clock::now() < deadline) {
    // Update comes first so that the FadeStep after it can see a picture that has arrived. The
    // view gets no other call in this loop, so FadeStep is where it takes the texture.
    banner.Update();
    view.FadeStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  view.FadeStep();
  ASSERT_NE(banner.GetTexture(), nullptr);
  EXPECT_EQ(element->texture, banner.GetTexture());
  // 64 is the picture's width; the layout texture was made 10 wide, so the size has followed the
  // new texture.
  EXPECT_EQ(element->size.x, 64.0f);

  banner.Release();
  // The override points at the local settings, so it is removed before they go out of scope.
  SetOnlineSettingsOverride(nullptr);
  SetCurrentLanguage(kLanguageNotChosen);
  if (old_cache != nullptr) {
    setenv("XDG_CACHE_HOME", saved_cache.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
