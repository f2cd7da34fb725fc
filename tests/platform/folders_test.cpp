#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for the scope and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("zanthelo-folders-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(FoldersTest, XdgVariablesWinWhenAbsolute) {
  ScopedEnv home("HOME", root_.c_str());
  ScopedEnv data("XDG_DATA_HOME", (root_ / "data/").c_str());
  ScopedEnv cache("XDG_CACHE_HOME", (root_ / "cache").c_str());
  ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(platform::LocalAppDataFolder(), (root_ / "data").string());
  EXPECT_EQ(platform::CacheFolder(), (root_ / "cache").string());
  // A relative XDG value is ignored, as the XDG rules say.
  EXPECT_EQ(platform::ConfigFolder(), (root_ / ".config").string());
}

TEST_F(FoldersTest, DefaultsUnderHome) {
  ScopedEnv home("HOME", root_.c_str());
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv cache("XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(platform::LocalAppDataFolder(), (root_ / ".local/share").string());
  EXPECT_EQ(platform::CacheFolder(), (root_ / ".cache").string());
  EXPECT_EQ(platform::PicturesFolder(), (root_ / "Pictures").string());
}

TEST_F(FoldersTest, PicturesFromUserDirs) {
  ScopedEnv home("HOME", root_.c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (root_ / "cfg").c_str());
  std::filesystem::create_directories(root_ / "cfg");
  struct Case {
    const char* line;
    std::string expected;
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", (root_ / "Bilder").string()},
      {"XDG_PICTURES_DIR=\"/srv/pics/\"", "/srv/pics"},
      {"XDG_PICTURES_DIR=\"$HOME/\"", (root_ / "Pictures").string()},
      {"XDG_PICTURES_DIR=\"relative\"", (root_ / "Pictures").string()},
      {"# nothing here", (root_ / "Pictures").string()},
  };
  for (const Case& c : cases) {
    std::ofstream(root_ / "cfg/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                << c.line << "\n";
    EXPECT_EQ(platform::PicturesFolder(), c.expected) << c.line;
  }
}

TEST_F(FoldersTest, NonAsciiHomeStaysUtf8) {
  std::filesystem::path home = root_ / "J\xC3\xBCrgen \xE6\x97\xA5\xE6\x9C\xAC";
  ScopedEnv env_home("HOME", home.c_str());
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  std::string folder = platform::LocalAppDataFolder() + "/Zanthelo";
  ASSERT_TRUE(platform::CreateFolders(folder));
  EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/Zanthelo"));
  EXPECT_TRUE(platform::CreateFolders(folder)) << "an existing folder is fine";
}

TEST_F(FoldersTest, CreateFoldersFailsOnAFileInTheWay) {
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(platform::CreateFolders((root_ / "file/sub").string()));
  EXPECT_FALSE(platform::CreateFolders(""));
}

TEST(ExecutableFolder, IsTheTestBinarysFolder) {
  std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
