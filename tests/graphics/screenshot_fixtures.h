#pragma once
// A home folder of this test process, so that the screenshots of one test program land in a
// pictures folder that no parallel test program shares, and helpers to look at what was written.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace screenshot_testing {

class ScratchHome : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "shots-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "config");
    std::filesystem::create_directories(root_ / "tmp");
    // Read once and kept by the file layer: set before anything asks for the pictures folder.
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  static std::filesystem::path Pictures() { return root_ / "home" / "Pictures"; }
  static std::filesystem::path Temporary() { return root_ / "tmp"; }

 private:
  static inline std::filesystem::path root_;
};

// Every file and folder under root, relative and sorted; empty when root does not exist.
inline std::vector<std::string> Tree(const std::filesystem::path& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    names.push_back(std::filesystem::relative(it->path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace screenshot_testing
