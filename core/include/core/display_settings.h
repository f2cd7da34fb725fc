#pragma once
// The display settings: the modes and multisample levels on offer, the stored choice, and the
// modes in use (back-buffer size, fullscreen, multisampling). Filled once at start-up, before the
// window exists; changed later only through the device layer. Main thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DisplayQuery;
}

struct DisplayMode {
  uint32_t width = 0;  // pixels
  uint32_t height = 0;
  uint32_t aspect_numerator = 0;  // nearest aspect class
  uint32_t aspect_denominator = 0;
  uint32_t index = 0;  // position at which the mode was listed, before sorting
  bool operator==(const DisplayMode&) const = default;
};

struct MultisampleMode {
  uint32_t index = 0;
  uint32_t samples = 0;         // 0 = no multisampling, else 2..16
  uint32_t quality_levels = 0;  // as the driver reports them; the device uses this - 1
  bool operator==(const MultisampleMode&) const = default;
};

struct AspectClassEntry {
  uint32_t numerator;
  uint32_t denominator;
};

// The aspect classes, in order; the splash and the mode list share them. 5:4 comes last so the
// others keep their indices; without it 1280 x 1024 would pass for 4:3.
inline constexpr std::array<AspectClassEntry, 11> kAspectClasses = {{{1, 1},
                                                                     {4, 3},
                                                                     {3, 2},
                                                                     {4, 1},
                                                                     {2, 1},
                                                                     {5, 3},
                                                                     {16, 9},
                                                                     {16, 10},
                                                                     {17, 10},
                                                                     {22, 10},
                                                                     {5, 4}}};
// The classes whose displays show the 4:3 splash picture.
inline constexpr int kAspect4x3 = 1;
inline constexpr int kAspect5x3 = 5;
inline constexpr int kAspect5x4 = 10;

// Index into kAspectClasses of the nearest ratio; the first of equally near ones wins.
int NearestAspectIndex(uint32_t width, uint32_t height);

// Stores the nearest aspect class's numerator and denominator in the mode.
void AspectClass(DisplayMode& mode);

// The process-wide display settings (one object, so tests can reset it).
struct DisplaySettingsState {
  std::vector<DisplayMode> display_modes;                        // DisplayModeList
  std::vector<MultisampleMode> multisample_modes;                // MultisampleModeList
  DisplayMode current_display_mode;                              // CurrentDisplayMode
  DisplayMode desktop_display_mode;                              // DesktopDisplayMode
  MultisampleMode current_multisample_mode;                      // CurrentMultisampleMode
  uint8_t fullscreen = 0;                                        // FullscreenFlag
  int device_class = 2;                                          // DeviceClass: 2 = desktop
  std::optional<std::pair<uint32_t, uint32_t>> primary_monitor;  // read once, then kept
  bool primary_monitor_read = false;
  std::string settings_file;  // empty: the per-user settings file
};

DisplaySettingsState& DisplaySettings();
// Test hook: back to the state before start-up.
void ResetDisplaySettings();

inline std::vector<DisplayMode>& DisplayModeList() {
  return DisplaySettings().display_modes;
}
inline std::vector<MultisampleMode>& MultisampleModeList() {
  return DisplaySettings().multisample_modes;
}
inline DisplayMode& CurrentDisplayMode() {
  return DisplaySettings().current_display_mode;
}
inline DisplayMode& DesktopDisplayMode() {
  return DisplaySettings().desktop_display_mode;
}
inline MultisampleMode& CurrentMultisampleMode() {
  return DisplaySettings().current_multisample_mode;
}
inline uint8_t& FullscreenFlag() {
  return DisplaySettings().fullscreen;
}
inline int& DeviceClass() {
  return DisplaySettings().device_class;
}

// The settings key and its values.
inline constexpr const char* kDisplaySettingsKey = "Software\\Veltra Quorn\\Zanthelo\\Parameters";
inline constexpr const char* kResolutionWidthValue = "RESOLUTION_WIDTH";
inline constexpr const char* kResolutionHeightValue = "RESOLUTION_HEIGHT";
inline constexpr const char* kFullscreenModeValue = "FULLSCREEN_MODE";
inline constexpr const char* kMsaaSamplesValue = "MSAA_SAMPLES";
inline constexpr const char* kMsaaQualityValue = "MSAA_QUALITY";

// Start-up: lists the modes, reads the stored choice, else windowed at the largest listed mode
// that fits the desktop's usable area (the smallest when none does) without multisampling.
void InitDisplaySettings(platform::DisplayQuery& display);

// Lists the adapter's modes of at least 640 x 480 that fit the primary monitor, each size once,
// in ascending order of width, then height. Without a display the list stays as it is.
void EnumerateDisplayModes(platform::DisplayQuery& display);

// Lists "no multisampling" and every sample count 2..16 the driver can draw with.
void EnumerateMultisampleModes(platform::DisplayQuery& display);

// Whether the mode fits the primary monitor (read on the first call and kept).
bool FitsPrimaryMonitor(platform::DisplayQuery& display, const DisplayMode& mode);

// Reads the stored choice; false when any of the five values is missing or unreadable.
[[nodiscard]] bool LoadDisplaySettings(platform::DisplayQuery& display);

// What a save of the display settings came to: true when stored; otherwise the file (empty when
// there is none to write) and why not, in words for the player.
struct DisplaySettingsSave {
  std::string file;
  std::string reason;
  explicit operator bool() const { return reason.empty(); }
};

// Stores the current choice, all five values together. Refused for a zero size or when the file
// cannot be written, which is logged with the file and the reason.
[[nodiscard]] DisplaySettingsSave SaveDisplaySettings();

std::optional<DisplayMode> FindDisplayMode(uint32_t width, uint32_t height);
std::optional<MultisampleMode> FindMultisampleMode(uint32_t samples, uint32_t quality_levels);
