#pragma once
// What the display offers before any window exists: the adapter's modes, the desktop and primary
// monitor sizes, and the multisample counts the GL driver can draw with.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct ScreenSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const ScreenSize&) const = default;
};

// What a window manager's frame adds around a window's client area (title bar, borders), pixels.
struct WindowFrame {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return left + right; }
  int Height() const { return top + bottom; }
  bool operator==(const WindowFrame&) const = default;
};

class DisplayQuery {
 public:
  virtual ~DisplayQuery() = default;
  // The adapter's modes in its own order, refresh rates included (so sizes may repeat); none
  // when the display cannot be asked.
  virtual std::vector<ScreenSize> AdapterModes() = 0;
  virtual std::optional<ScreenSize> DesktopMode() = 0;
  virtual std::optional<ScreenSize> PrimaryMonitorSize() = 0;
  // The part of the primary monitor that windows may cover (without panels and docks); none when
  // the desktop does not say.
  virtual std::optional<ScreenSize> UsableSize() { return std::nullopt; }
  // The frame the window manager puts around the game's window; none when no window manager
  // runs or it does not say.
  virtual WindowFrame Frame() { return {}; }
  // False when no GL driver can be asked about multisampling.
  virtual bool GraphicsAvailable() = 0;
  // The quality-level count of the sample count, or none when colour and depth-stencil cannot
  // both be drawn with it.
  virtual std::optional<uint32_t> MultisampleQualityLevels(uint32_t samples, bool windowed) = 0;
};

// The real display over SDL; the GL answers come from a hidden probe window made on first use.
// Needs StartVideo. Main thread.
std::unique_ptr<DisplayQuery> CreateSystemDisplayQuery();

}  // namespace platform
