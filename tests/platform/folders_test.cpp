/*
 * Checks how the user's folders and the graphics driver's shader cache index are found from
 * environment variables, and that folders and the index are prepared on disk. Tests in the fixture
 * work under a temporary root, mostly by pointing HOME or the XDG variables into it through
 * ScopedEnv guards. The environment belongs to the whole process, so a guard has to be in place
 * before the platform call it is meant to steer and must outlive that call.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/driver_cache.h"

namespace {

// Sets an environment variable for the scope and restores it after.
class ScopedEnv {
 public:
  // A null value unsets the variable, which is a different case from setting it to an empty
  // string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, since the setenv or unsetenv below may invalidate the pointer getenv
    // gave.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // An empty old_ means the variable was not set before, so it is removed; one that was set to ""
  // is put back as "".
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Kept as a bare pointer and read again in the destructor, so the name must outlive the guard;
  // string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// Gives each test a root folder named after the process id and the test, so test runs going on at
// the same time do not share files, and removes it with its contents afterwards.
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
  // The trailing slash is there to be dropped: the folder is expected as root_/data. The temporary
  // path lives until the end of the statement, and setenv copies its text.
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
  // One line of user-dirs.dirs and the folder it should give. $HOME is expanded and a trailing
  // slash dropped, so "/srv/pics/" gives "/srv/pics". A value that is just the home folder, a
  // relative one or a missing entry falls back to Pictures under HOME.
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
    // The unnamed stream truncates the file left by the previous case and closes at the end of the
    // statement, so the text is on file before PicturesFolder reads it. The desktop entry comes
    // first to show that other keys are passed over.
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
  // Not even the home folder exists yet, so the whole chain of parents has to be made.
  ASSERT_TRUE(platform::CreateFolders(folder));
  EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/Zanthelo"));
  EXPECT_TRUE(platform::CreateFolders(folder)) << "an existing folder is fine";
}

TEST_F(FoldersTest, CreateFoldersFailsOnAFileInTheWay) {
  // A regular file where a parent folder is needed makes "file/sub" impossible to create.
  std::ofstream(root_ / "file") << "x";
  EXPECT_FALSE(platform::CreateFolders((root_ / "file/sub").string()));
  EXPECT_FALSE(platform::CreateFolders(""));
}

// The driver's cache folder by the driver's own rules, which differ from ours: its variables come
// first, a relative or empty XDG_CACHE_HOME is taken as it is, and $HOME is not read.
TEST_F(FoldersTest, DriverCacheIndexFollowsTheDriversRules) {
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  // Built from the password database's home folder, the last resort when no variable names a
  // place.
  const std::string own = std::string(user->pw_dir) + "/.cache/mesa_shader_cache/index";
  // Null leaves a variable unset, and an empty index means no usable path. "maybe" does not count
  // as a yes, so the cache stays on; with both "/m" and "/g" given, "/m" wins; an empty shader_dir
  // ends the search instead of passing on to "/x".
  const struct {
    const char* disable;
    const char* single_file;
    const char* shader_dir;
    const char* glsl_dir;
    const char* xdg;
    std::string index;
  } cases[] = {
      {"true", nullptr, nullptr, nullptr, "/x", ""},
      {"Yes", nullptr, nullptr, nullptr, "/x", ""},
      {"false", nullptr, nullptr, nullptr, "/x", "/x/mesa_shader_cache/index"},
      {"maybe", nullptr, nullptr, nullptr, "rel", "rel/mesa_shader_cache/index"},
      {nullptr, "1", nullptr, nullptr, "/x", ""},
      {nullptr, nullptr, "/m", "/g", "/x", "/m/mesa_shader_cache/index"},
      {nullptr, nullptr, nullptr, "/g", "/x", "/g/mesa_shader_cache/index"},
      {nullptr, nullptr, "", nullptr, "/x", ""},
      {nullptr, nullptr, nullptr, nullptr, "", ""},
      {nullptr, nullptr, nullptr, nullptr, nullptr, own},
  };
  // A wrong home on purpose: reading $HOME would show up in the last case.
  const ScopedEnv home("HOME", "/not/the/drivers/home");
  for (const auto& c : cases) {
    const ScopedEnv disable("MESA_SHADER_CACHE_DISABLE", c.disable);
    const ScopedEnv single_file("MESA_DISK_CACHE_SINGLE_FILE", c.single_file);
    const ScopedEnv shader_dir("MESA_SHADER_CACHE_DIR", c.shader_dir);
    const ScopedEnv glsl_dir("MESA_GLSL_CACHE_DIR", c.glsl_dir);
    const ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
    EXPECT_EQ(platform::DriverCacheIndexPath(), c.index)
        << (c.disable ? c.disable : "-") << " " << (c.xdg ? c.xdg : "-");
  }
}

// An index the driver left with holes (it makes it at full size without reserving the disk) is
// backed whole with what it holds kept; none is made where the driver has not made one; an index
// that cannot be backed switches the cache off.
TEST_F(FoldersTest, DriverCacheIndexIsBackedWholeOrTheCacheSwitchedOff) {
  // Also undoes the "true" that PrepareDriverShaderCache puts into this variable at the end of the
  // test, which would otherwise leak into later tests.
  const ScopedEnv disable("MESA_SHADER_CACHE_DISABLE", nullptr);
  const ScopedEnv shader_dir("MESA_SHADER_CACHE_DIR", nullptr);
  const ScopedEnv glsl_dir("MESA_GLSL_CACHE_DIR", nullptr);
  const ScopedEnv xdg("XDG_CACHE_HOME", root_.c_str());
  const std::filesystem::path index = root_ / "mesa_shader_cache" / "index";
  constexpr off_t kIndexBytes = 8 + 65536 * 20;

  platform::DriverCacheCheck check = platform::PrepareDriverShaderCache();
  EXPECT_EQ(check.outcome, platform::DriverCacheCheck::Outcome::kLeftToDriver) << check.reason;
  EXPECT_FALSE(std::filesystem::exists(index.parent_path()));

  std::filesystem::create_directories(index.parent_path());
  {
    // Seeking past the end before writing leaves a hole. The size is 8 + 65536 * 20 = 1310728
    // bytes, so the mark lands at offset 655364, and resize_file then extends the file without
    // writing data.
    std::ofstream holes(index, std::ios::binary);
    holes.seekp(kIndexBytes / 2);
    holes.put('k');
  }
  std::filesystem::resize_file(index, kIndexBytes);
  struct stat info {};
  ASSERT_EQ(stat(index.c_str(), &info), 0);
  // st_blocks counts units of 512 bytes, so fewer allocated bytes than st_size proves there are
  // holes. Without them the check after the call would prove nothing.
  ASSERT_LT(info.st_blocks * 512, info.st_size) << "this file system keeps no holes";
  check = platform::PrepareDriverShaderCache();
  EXPECT_EQ(check.outcome, platform::DriverCacheCheck::Outcome::kWhole) << check.reason;
  ASSERT_EQ(stat(index.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, kIndexBytes);
  EXPECT_GE(info.st_blocks * 512, info.st_size);
  std::ifstream kept(index, std::ios::binary);
  kept.seekg(kIndexBytes / 2);
  EXPECT_EQ(kept.get(), 'k');

  // A directory in the index's place cannot be opened for writing as a file, which forces the
  // failure.
  std::filesystem::remove(index);
  std::filesystem::create_directories(index);
  check = platform::PrepareDriverShaderCache();
  EXPECT_EQ(check.outcome, platform::DriverCacheCheck::Outcome::kSwitchedOff);
  EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");
  EXPECT_EQ(platform::DriverCacheIndexPath(), "");
}

TEST(ExecutableFolder, IsTheTestBinarysFolder) {
  std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

}  // namespace
