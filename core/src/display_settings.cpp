/*
 * Keeps the lists of usable display and multisample modes, the current choice of each, and their
 * storage in the settings file. InitDisplaySettings lists the display modes first, because loading
 * checks the stored size against that list and the desktop mode. The multisample list follows once
 * the fullscreen flag is set, since the query depends on it. All of this lives in one per-process
 * state object.
 */
#include "core/display_settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/diagnostics.h"
#include "platform/display.h"
#include "platform/process_state.h"
#include "platform/settings.h"

namespace {

constexpr uint32_t kMinimumWidth = 640;
constexpr uint32_t kMinimumHeight = 480;
constexpr uint32_t kFirstRunWidth = 640;  // when nothing is listed and nothing stored
constexpr uint32_t kFirstRunHeight = 480;
constexpr uint32_t kStoredFallbackWidth = 1024;  // when something is stored but nothing listed
constexpr uint32_t kStoredFallbackHeight = 768;
constexpr uint32_t kMaxSamples = 16;

DisplayMode MakeMode(uint32_t width, uint32_t height, uint32_t index) {
  DisplayMode mode;
  mode.width = width;
  mode.height = height;
  mode.index = index;
  AspectClass(mode);
  return mode;
}

// The path set in the state wins over the platform's own. Opening the key and reporting a save
// both use this, so they name the same file.
std::string SettingsFile() {
  const std::string& file = DisplaySettings().settings_file;
  return file.empty() ? platform::SettingsFilePath() : file;
}

std::optional<platform::SettingsKey> OpenKey() {
  return platform::SettingsKey::Open(kDisplaySettingsKey, SettingsFile());
}

// The first window must not cover the desktop's panels and docks: the largest listed mode that
// fits the usable area together with the window manager's frame, the smallest when none does,
// the largest when the desktop does not say.
DisplayMode FirstRunMode(const std::optional<platform::ScreenSize>& usable,
                         const platform::WindowFrame& frame) {
  // The list must not be empty, as front() and back() are used without a check, and it must be
  // sorted so that the walk from the back meets the largest mode first.
  const std::vector<DisplayMode>& list = DisplayModeList();
  if (!usable) return list.back();
  const auto fits = [&](const DisplayMode& mode) {
    // With a usable area of 1920 x 1040 and a frame adding 2 x 30, a 1920 x 1080 mode fails and
    // 1280 x 720 (1282 x 750) fits. The 64-bit sums cannot wrap.
    return int64_t{mode.width} + frame.Width() <= int64_t{usable->width} &&
           int64_t{mode.height} + frame.Height() <= int64_t{usable->height};
  };
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (fits(*it)) return *it;
  }
  return list.front();
}

}  // namespace

// Picks the class whose width-to-height ratio is closest to the given one; on a tie the earlier
// entry stays, because only a smaller distance replaces it.
int NearestAspectIndex(uint32_t width, uint32_t height) {
  const float ratio = static_cast<float>(width) / static_cast<float>(height);
  int best = 0;
  float best_distance = 0.0f;
  bool found = false;
  for (int i = 0; i < static_cast<int>(kAspectClasses.size()); ++i) {
    const AspectClassEntry& entry = kAspectClasses[static_cast<std::size_t>(i)];
    float distance = std::fabs(
        static_cast<float>(entry.numerator) / static_cast<float>(entry.denominator) - ratio);
    // A 0 x 0 size has no ratio; the first class stands for it.
    if (std::isnan(distance)) continue;
    if (!found || distance < best_distance) {
      best = i;
      best_distance = distance;
      found = true;
    }
  }
  return best;
}

// The class is derived from the size, so call this again whenever a mode's width or height
// changes.
void AspectClass(DisplayMode& mode) {
  const AspectClassEntry& entry =
      kAspectClasses[static_cast<std::size_t>(NearestAspectIndex(mode.width, mode.height))];
  mode.aspect_numerator = entry.numerator;
  mode.aspect_denominator = entry.denominator;
}

DisplaySettingsState& DisplaySettings() {
  return platform::ProcessState<DisplaySettingsState>();
}

// This also forgets the primary monitor's size, so the next fit check asks the display again.
void ResetDisplaySettings() {
  DisplaySettings() = DisplaySettingsState{};
}

bool FitsPrimaryMonitor(platform::DisplayQuery& display, const DisplayMode& mode) {
  DisplaySettingsState& state = DisplaySettings();
  if (!state.primary_monitor_read) {
    // Set before the query, so a monitor that gives no size is not asked again for every mode.
    // Until a reset, no mode then fits.
    state.primary_monitor_read = true;
    if (std::optional<platform::ScreenSize> size = display.PrimaryMonitorSize()) {
      state.primary_monitor = std::make_pair(size->width, size->height);
    }
  }
  if (!state.primary_monitor) return false;
  return state.primary_monitor->first >= mode.width && state.primary_monitor->second >= mode.height;
}

void EnumerateDisplayModes(platform::DisplayQuery& display) {
  std::vector<platform::ScreenSize> adapter_modes = display.AdapterModes();
  // An adapter that reports nothing leaves the earlier list and desktop mode as they were.
  if (adapter_modes.empty()) return;
  std::vector<DisplayMode>& list = DisplayModeList();
  list.clear();
  for (const platform::ScreenSize& size : adapter_modes) {
    // Both limits apply: 800 x 450 is dropped for its height alone.
    if (size.width < kMinimumWidth || size.height < kMinimumHeight) continue;
    // Searches the list being built, so a size the adapter reports several times is taken once.
    if (FindDisplayMode(size.width, size.height)) continue;
    // The index is given before the sort below, so it follows the order in which modes were
    // accepted and not their place in the sorted list.
    DisplayMode mode = MakeMode(size.width, size.height, static_cast<uint32_t>(list.size()));
    if (FitsPrimaryMonitor(display, mode)) list.push_back(mode);
  }
  // Width, then height: a strict order, so the sort is well defined and the last mode is the
  // largest.
  std::stable_sort(list.begin(), list.end(), [](const DisplayMode& a, const DisplayMode& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
  });
  if (std::optional<platform::ScreenSize> desktop = display.DesktopMode()) {
    DisplayMode& mode = DesktopDisplayMode();
    mode.width = desktop->width;
    mode.height = desktop->height;
    AspectClass(mode);
  }
}

void EnumerateMultisampleModes(platform::DisplayQuery& display) {
  if (!display.GraphicsAvailable()) return;
  std::vector<MultisampleMode>& list = MultisampleModeList();
  list.clear();
  // The "no multisampling" entry comes first: loading falls back to the front of the list, and the
  // first run looks it up as 0 samples, 0 levels.
  list.push_back(MultisampleMode{0, 0, 0});
  // The answer depends on windowed or fullscreen, so the flag must be set before this runs and the
  // list rebuilt after it changes.
  const bool windowed = FullscreenFlag() == 0;
  for (uint32_t samples = 2; samples <= kMaxSamples; ++samples) {
    if (std::optional<uint32_t> levels = display.MultisampleQualityLevels(samples, windowed)) {
      list.push_back(MultisampleMode{static_cast<uint32_t>(list.size()), samples, *levels});
    }
  }
}

std::optional<DisplayMode> FindDisplayMode(uint32_t width, uint32_t height) {
  for (const DisplayMode& mode : DisplayModeList()) {
    if (mode.width == width && mode.height == height) return mode;
  }
  return std::nullopt;
}

// Both numbers must match, so a stored mode is not found again if the driver now reports a
// different number of levels for the same samples.
std::optional<MultisampleMode> FindMultisampleMode(uint32_t samples, uint32_t quality_levels) {
  for (const MultisampleMode& mode : MultisampleModeList()) {
    if (mode.samples == samples && mode.quality_levels == quality_levels) return mode;
  }
  return std::nullopt;
}

bool LoadDisplaySettings(platform::DisplayQuery& display) {
  std::optional<platform::SettingsKey> key = OpenKey();
  if (!key) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fullscreen = 0;
  uint32_t samples = 0;
  uint32_t quality_levels = 0;
  // All five values are needed. If one is missing, nothing has been changed yet and the caller
  // treats it as a first run.
  if (!key->ReadDword(kResolutionWidthValue, &width) ||
      !key->ReadDword(kResolutionHeightValue, &height) ||
      !key->ReadDword(kFullscreenModeValue, &fullscreen) ||
      !key->ReadDword(kMsaaSamplesValue, &samples) ||
      !key->ReadDword(kMsaaQualityValue, &quality_levels)) {
    return false;
  }

  if (std::optional<DisplayMode> listed = FindDisplayMode(width, height)) {
    CurrentDisplayMode() = *listed;
  } else {
    const DisplayMode& desktop = DesktopDisplayMode();
    // An unknown desktop (0 x 0) must not become the back buffer.
    bool desktop_known = desktop.width > 0 && desktop.height > 0;
    // A desktop size that is not in the list is accepted only for fullscreen.
    if (desktop_known && width == desktop.width && height == desktop.height && fullscreen != 0) {
      CurrentDisplayMode() = desktop;
    } else if (!DisplayModeList().empty()) {
      // The list is sorted, so this is the smallest mode: a stored 1600 x 900 that is no longer
      // listed falls back to, say, 640 x 480.
      CurrentDisplayMode() = DisplayModeList().front();
    } else {
      CurrentDisplayMode() = MakeMode(kStoredFallbackWidth, kStoredFallbackHeight, 0);
    }
  }
  FullscreenFlag() = fullscreen != 0 ? 1 : 0;
  // Has to come after the fullscreen flag and before the lookup of the stored multisample mode.
  EnumerateMultisampleModes(display);
  if (std::optional<MultisampleMode> listed = FindMultisampleMode(samples, quality_levels)) {
    CurrentMultisampleMode() = *listed;
  } else if (!MultisampleModeList().empty()) {
    CurrentMultisampleMode() = MultisampleModeList().front();
  } else {
    CurrentMultisampleMode() = MultisampleMode{};
  }
  return true;
}

// An empty reason means the settings were saved. The file stays empty when the save stopped before
// there was a path to name.
DisplaySettingsSave SaveDisplaySettings() {
  const DisplayMode& mode = CurrentDisplayMode();
  if (mode.width == 0 || mode.height == 0) return {{}, "the display mode has no size"};
  std::optional<platform::SettingsKey> key = OpenKey();
  if (!key) {
    LOG_HERE("The display settings were not saved: there is no configuration folder");
    return {{}, "there is no configuration folder"};
  }
  key->SetDword(kResolutionWidthValue, mode.width);
  key->SetDword(kResolutionHeightValue, mode.height);
  key->SetDword(kFullscreenModeValue, FullscreenFlag() != 0 ? 1u : 0u);
  key->SetDword(kMsaaSamplesValue, CurrentMultisampleMode().samples);
  key->SetDword(kMsaaQualityValue, CurrentMultisampleMode().quality_levels);
  if (key->Save()) return {SettingsFile(), {}};
  // Copied at once, because building the strings and logging may change errno.
  const int error = errno;
  DisplaySettingsSave failed{SettingsFile(), std::strerror(error)};
  LOG_HERE("The display settings were not saved to %s (%s)", failed.file.c_str(),
           failed.reason.c_str());
  return failed;
}

void InitDisplaySettings(platform::DisplayQuery& display) {
  DeviceClass() = 2;
  // Must come before loading, which looks the stored size up in this list.
  EnumerateDisplayModes(display);
  if (LoadDisplaySettings(display)) return;

  // The first run is windowed; this is set before the multisample modes are queried for that case.
  FullscreenFlag() = 0;
  if (!DisplayModeList().empty()) {
    CurrentDisplayMode() = FirstRunMode(display.UsableSize(), display.Frame());
  } else {
    CurrentDisplayMode() = MakeMode(kFirstRunWidth, kFirstRunHeight, 0);
    // Puts the fallback in the list too, so the current mode is always one of the listed ones
    // after a first run.
    DisplayModeList().push_back(CurrentDisplayMode());
  }
  EnumerateMultisampleModes(display);
  if (std::optional<MultisampleMode> none = FindMultisampleMode(0, 0)) {
    CurrentMultisampleMode() = *none;
  } else {
    CurrentMultisampleMode() = MultisampleMode{};
  }
}
