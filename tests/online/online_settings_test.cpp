#include "online/online_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/display_settings.h"
#include "core/services.h"
#include "online/banner.h"
#include "online/online_fixtures.h"
#include "online/score_submission.h"

namespace {

// A scratch folder as the player's config folder (XDG_CONFIG_HOME) while it lives.
class ConfigHome {
 public:
  explicit ConfigHome(const std::string& tag) : folder_(tag) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old != nullptr) saved_ = old;
    setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
  }
  ~ConfigHome() {
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  std::filesystem::path SettingsFile() const {
    return folder_.Path() / "Zanthelo" / "settings.ini";
  }

 private:
  online_fixtures::ScratchFolder folder_;
  std::optional<std::string> saved_;
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OnlineSettings, TheOnlineSectionReplacesTheBuiltInValuesItNames) {
  ConfigHome config("online-settings");

  const OnlineSettings built_in = DefaultOnlineSettings();
  // Out of the box nothing goes online.
  EXPECT_EQ(built_in.score_server, "");
  EXPECT_EQ(built_in.banner_server, "");
  EXPECT_FALSE(built_in.upload_key.empty());
  EXPECT_TRUE(built_in.trusted_certificates.empty());
  // Without a settings file, the built-in values.
  EXPECT_EQ(ReadOnlineSettings().score_path, built_in.score_path);
  EXPECT_EQ(ReadOnlineSettings().banner_server, "");

  std::filesystem::create_directories(config.SettingsFile().parent_path());
  std::ofstream(config.SettingsFile())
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
}

// A line without "=" in the file must neither switch the servers off for the run nor lose them
// when "Apply" on the graphics screen writes the file again.
TEST(OnlineSettings, AnUnreadableLineCostsNeitherTheServersNorTheirSectionWhenTheGraphicsAreSaved) {
  ConfigHome config("online-unreadable");
  std::filesystem::create_directories(config.SettingsFile().parent_path());
  const std::string original =
      "[Software\\Veltra Quorn\\Zanthelo\\Parameters]\nRESOLUTION_WIDTH=800\n"
      "this line has no equals sign\n\n[online]\nscore_server=http://127.0.0.1:8080\n"
      "banner_server=http://127.0.0.1:8081\n\n[tools]\nnote=kept\n";
  std::ofstream(config.SettingsFile()) << original;
  EXPECT_EQ(ReadOnlineSettings().score_server, "http://127.0.0.1:8080");

  ResetDisplaySettings();
  CurrentDisplayMode() = DisplayMode{1280, 720, 16, 9, 0};
  ASSERT_TRUE(SaveDisplaySettings());
  ResetDisplaySettings();

  const OnlineSettings after = ReadOnlineSettings();
  EXPECT_EQ(after.score_server, "http://127.0.0.1:8080");
  EXPECT_EQ(after.banner_server, "http://127.0.0.1:8081");
  const std::string written = ReadText(config.SettingsFile());
  EXPECT_NE(written.find("RESOLUTION_WIDTH=1280\n"), std::string::npos) << written;
  EXPECT_NE(written.find("[tools]\nnote=kept\n"), std::string::npos) << written;
  EXPECT_EQ(ReadText(config.SettingsFile().string() + ".bad"), original);
}

// A fresh install: no settings file, so neither the banner nor the submission asks anything of
// the network, not even a name look-up.
TEST(OnlineSettings, OutOfTheBoxNothingGoesOnline) {
  ConfigHome config("online-fresh");

  Banner banner;
  DownloadBanner(banner);
  EXPECT_FALSE(banner.Fetching());
  EXPECT_EQ(banner.GetTexture(), nullptr);
  banner.Release();
  EXPECT_FALSE(ScoreServerSet());
}

}  // namespace
