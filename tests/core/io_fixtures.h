#pragma once
// Scratch folders, environment overrides and generated archives for the file-layer tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/temp_folder.h"
#include "zip_writer.h"

namespace io_fixtures {

// Sets an environment variable for the scope and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Zip(const std::vector<ziptool::Member>& members) {
  std::string zip, error;
  EXPECT_TRUE(ziptool::BuildZip(members, zip, error)) << error;
  return zip;
}

// A fresh folder that is the working folder for the test, with PhysicsFS running and the
// user folders under it. Everything is undone afterwards.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("io");
    root_ = scratch_->path();
    std::filesystem::create_directories(root_ / "work");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "work");
    UseScratchFolders();
    ASSERT_TRUE(VfsInit());
  }
  void TearDown() override {
    VfsDeinit();
    std::filesystem::current_path(old_cwd_);
    scratch_.reset();
  }

  // The user's folders, as a start of the game finds them: under the scratch folder.
  void UseScratchFolders() const {
    SetFileBasePath(FileLocation::UserData, (root_ / "data").string());
    SetFileBasePath(FileLocation::Pictures, (root_ / "pictures").string());
  }

  std::filesystem::path Work(const std::string& name) const { return root_ / "work" / name; }
  void WriteWork(const std::string& name, const std::string& bytes) const {
    WriteBytes(Work(name), bytes);
  }

  std::filesystem::path root_;

 private:
  std::optional<test_support::TempFolder> scratch_;
  std::filesystem::path old_cwd_;
};

// The whole content of a resource, read through IO::File.
inline std::optional<std::string> ReadResource(const std::string& name) {
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, name);
  if (!file) return std::nullopt;
  IO::Buffer buffer;
  file->ReadAll(buffer);
  return std::string(buffer.view());
}

}  // namespace io_fixtures
