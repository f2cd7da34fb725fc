#pragma once
// While one lives, the online settings name a score server, as a player's settings.ini may: the
// screens then offer the way to the upload. Nothing is sent to it by the screens that only offer
// the way. Main thread; one at a time.

#include "online/online_settings.h"

namespace testing_support {

class ScoreServerNamed {
 public:
  ScoreServerNamed() {
    OnlineSettings settings = DefaultOnlineSettings();
    // A port nothing listens on: a request that slipped out would fail at once.
    settings.score_server = "http://127.0.0.1:1";
    SetOnlineSettingsOverride(&settings);
  }
  ~ScoreServerNamed() { SetOnlineSettingsOverride(nullptr); }
  ScoreServerNamed(const ScoreServerNamed&) = delete;
  ScoreServerNamed& operator=(const ScoreServerNamed&) = delete;
};

}  // namespace testing_support
