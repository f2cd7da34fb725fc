/*
 * Answers size questions about display 0 through SDL, and multisampling questions through a GL
 * context. Sizes are asked of SDL on each call, while the window frame and the graphics probe are
 * worked out once and kept in the object. Both graphics questions share that probe, so whichever
 * comes first pays for creating a window and later ones read the stored result.
 */
#include "platform/display.h"

#include <SDL.h>

#include "platform/gpu.h"
#include "platform/window.h"

namespace platform {
namespace {

class SystemDisplayQuery final : public DisplayQuery {
 public:
  std::vector<ScreenSize> AdapterModes() override {
    std::vector<ScreenSize> modes;
    // SDL reports failure as a negative count, which skips the loop and gives an empty list.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        // Only the size is kept, so modes that differ just in refresh rate appear as repeated
        // sizes.
        modes.push_back({static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h)});
      }
    }
    return modes;
  }

  std::optional<ScreenSize> DesktopMode() override {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return std::nullopt;
    return ScreenSize{static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h)};
  }

  std::optional<ScreenSize> PrimaryMonitorSize() override {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
      return std::nullopt;
    return ScreenSize{static_cast<uint32_t>(bounds.w), static_cast<uint32_t>(bounds.h)};
  }

  std::optional<ScreenSize> UsableSize() override {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
      return std::nullopt;
    return ScreenSize{static_cast<uint32_t>(bounds.w), static_cast<uint32_t>(bounds.h)};
  }

  WindowFrame Frame() override {
    // A failed measurement is stored as a default frame, so it is not tried again.
    if (!frame_) frame_ = MeasureWindowFrame().value_or(WindowFrame{});
    return *frame_;
  }

  bool GraphicsAvailable() override { return Probe(); }

  std::optional<uint32_t> MultisampleQualityLevels(uint32_t samples, bool) override {
    if (!Probe()) return std::nullopt;
    // The probe lists counts from 2 to 16, so 0 or 1 gives nullopt here.
    for (const auto& [count, levels] : multisample_) {
      if (count == samples) return levels;
    }
    return std::nullopt;
  }

 private:
  // Asks a hidden window's GL context once, then forgets the window.
  bool Probe() {
    if (probed_) return available_;
    // Set before the attempt so that a failure is remembered too: available_ stays false and later
    // calls return it at once.
    probed_ = true;
    std::unique_ptr<Window> window = Window::Create(WindowPlacement{0, 0, 16, 16, false}, "probe");
    if (!window) return false;
    std::unique_ptr<gpu::Direct3D> adapter = gpu::Direct3D::Create(*window);
    if (!adapter) return false;
    available_ = true;
    for (uint32_t samples = 2; samples <= 16; ++samples) {
      if (std::optional<uint32_t> levels = adapter->CheckDeviceMultiSampleType(samples)) {
        multisample_.push_back({samples, *levels});
      }
    }
    return true;
  }

  std::optional<WindowFrame> frame_;
  bool probed_ = false;
  bool available_ = false;
  std::vector<std::pair<uint32_t, uint32_t>> multisample_;
};

}  // namespace

std::unique_ptr<DisplayQuery> CreateSystemDisplayQuery() {
  return std::make_unique<SystemDisplayQuery>();
}

}  // namespace platform
