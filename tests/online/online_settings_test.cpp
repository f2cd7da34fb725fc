#include "online/online_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/services.h"
#include "online/banner.h"
#include "online/online_fixtures.h"
#include "online/score_submission.h"

namespace {

TEST(OnlineSettings, TheOnlineSectionReplacesTheBuiltInValuesItNames) {
  online_fixtures::ScratchFolder config("online-settings");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);

  const OnlineSettings built_in = DefaultOnlineSettings();
  // Out of the box nothing goes online.
  EXPECT_EQ(built_in.score_server, "");
  EXPECT_EQ(built_in.banner_server, "");
  EXPECT_FALSE(built_in.upload_key.empty());
  EXPECT_TRUE(built_in.trusted_certificates.empty());
  // Without a settings file, the built-in values.
  EXPECT_EQ(ReadOnlineSettings().score_path, built_in.score_path);
  EXPECT_EQ(ReadOnlineSettings().banner_server, "");

  std::filesystem::create_directories(config.Path() / "Zanthelo");
  std::ofstream(config.Path() / "Zanthelo" / "settings.ini")
      << "[Software\\Veltra Quorn\\Zanthelo\\Parameters]\nRESOLUTION_WIDTH=800\n\n"
      << "[online]\nscore_server=http://127.0.0.1:8080\nupload_key=other\nbanner_server=\n"
      << "trusted_certificates=/etc/mine.pem\n";
  const OnlineSettings read = ReadOnlineSettings();
  EXPECT_EQ(read.score_server, "http://127.0.0.1:8080");
  EXPECT_EQ(read.upload_key, "other");
  EXPECT_EQ(read.banner_server, "") << "an empty value turns the banner off";
  EXPECT_EQ(read.trusted_certificates, "/etc/mine.pem");
  EXPECT_EQ(read.score_path, built_in.score_path);
  EXPECT_EQ(read.banner_link_path, built_in.banner_link_path);

  if (old != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

// A fresh install: no settings file, so neither the banner nor the submission asks anything of
// the network, not even a name look-up.
TEST(OnlineSettings, OutOfTheBoxNothingGoesOnline) {
  online_fixtures::ScratchFolder config("online-fresh");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);

  Banner banner;
  DownloadBanner(banner);
  EXPECT_FALSE(banner.Fetching());
  EXPECT_EQ(banner.GetTexture(), nullptr);
  banner.Release();
  EXPECT_FALSE(ScoreServerSet());

  if (old != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  Services::ResetAll();
}

}  // namespace
