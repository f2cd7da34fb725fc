/*
 * Resolves the settings the online services run with. A read returns the override whole if one is
 * set; otherwise it starts from the built-in texts and lets the stored section write over them.
 * The override is shared state, touched only under its mutex.
 */
#include "online/online_settings.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "online_texts.h"
#include "platform/process_state.h"
#include "platform/settings.h"

namespace {

struct Override {
  std::mutex mutex;
  std::optional<OnlineSettings> settings;
};

}  // namespace

OnlineSettings DefaultOnlineSettings() {
  using namespace online_texts;
  // The two servers and trusted_certificates get no value here, so they stay as OnlineSettings
  // initialises them.
  OnlineSettings settings;
  settings.score_path = UnscrambleString(kScorePath.c_str());
  settings.upload_key = UnscrambleString(kUploadKey.c_str());
  settings.banner_link_path = UnscrambleString(kBannerLinkPath.c_str());
  settings.banner_image_path = UnscrambleString(kBannerImagePath.c_str());
  return settings;
}

OnlineSettings ReadOnlineSettings() {
  {
    Override& override = platform::ProcessState<Override>();
    std::lock_guard lock(override.mutex);
    // Copied while the lock is held; stored settings are not merged in.
    if (override.settings) return *override.settings;
  }
  OnlineSettings settings = DefaultOnlineSettings();
  std::optional<platform::SettingsKey> key = platform::SettingsKey::Open(kOnlineSettingsSection);
  // With no section to open, the defaults are the result.
  if (!key) return settings;
  key->ReadText("score_server", &settings.score_server);
  key->ReadText("score_path", &settings.score_path);
  key->ReadText("upload_key", &settings.upload_key);
  key->ReadText("banner_server", &settings.banner_server);
  key->ReadText("banner_link_path", &settings.banner_link_path);
  key->ReadText("banner_image_path", &settings.banner_image_path);
  key->ReadText("trusted_certificates", &settings.trusted_certificates);
  return settings;
}

void SetOnlineSettingsOverride(const OnlineSettings* settings) {
  Override& override = platform::ProcessState<Override>();
  std::lock_guard lock(override.mutex);
  if (settings == nullptr) {
    // Later reads fall back to defaults and stored settings.
    override.settings.reset();
  } else {
    override.settings = *settings;
  }
}
