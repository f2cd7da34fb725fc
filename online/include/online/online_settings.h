#pragma once
// Where the online services go: the score server, the banner server and the upload key. No
// server is built in; a player or a test names them in the [online] section of settings.ini:
//
//   [online]
//   score_server=https://scores.example.org     (scheme and host, "host:port" allowed)
//   score_path=/scores/submit
//   upload_key=...
//   banner_server=https://banner.example.org
//   banner_link_path=/banner/link
//   banner_image_path=/banner/image
//   trusted_certificates=/path/to/certificates.pem   (PEM, trusted in place of the system's)
//
// An empty or missing server turns that service off: nothing is sent and the offline behaviour
// follows (the banner's built-in picture and link; the submission screen says no server is set).

#include <string>

struct OnlineSettings {
  std::string score_server;
  std::string score_path;
  std::string upload_key;
  std::string banner_server;
  std::string banner_link_path;
  std::string banner_image_path;
  std::string trusted_certificates;
};

// The section of settings.ini that holds them.
inline constexpr const char* kOnlineSettingsSection = "online";

// The built-in values, made plain from the program's scrambled texts: paths and key, no servers.
OnlineSettings DefaultOnlineSettings();

// The built-in values with every name the [online] section holds put in their place (an empty
// value too). Read afresh at every call; any thread.
OnlineSettings ReadOnlineSettings();

// Test hook: while set, ReadOnlineSettings answers a copy of these. Null goes back to the file.
void SetOnlineSettingsOverride(const OnlineSettings* settings);
