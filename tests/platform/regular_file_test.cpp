// Whole-file reads from places a user may have put anything under the name.

#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, ReadsOnlyRegularFilesUpToTheLimitAndSaysWhyNot) {
  test_support::TempFolder folder("regular-file");
  const fs::path file = folder / "file";
  std::ofstream(file, std::ios::binary) << "0123456789";
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_directories(folder / "folder");
  fs::create_symlink(file, folder / "link");
  fs::create_directory_symlink(folder.path(), folder / "way");

  const struct {
    std::string path;
    std::size_t limit;
    std::optional<std::string> bytes;
    std::string problem;
    platform::FinalLink link = platform::FinalLink::kFollow;
  } cases[] = {
      {file.string(), 10, "0123456789", ""},
      {file.string(), 9, std::nullopt, "larger than 9 bytes"},
      {(folder / "missing").string(), 10, std::nullopt, ""},
      {(folder / "file" / "below").string(), 10, std::nullopt, ""},
      // Would block until a writer comes: refused without waiting.
      {(folder / "fifo").string(), 10, std::nullopt, "not a regular file"},
      // Would never end.
      {"/dev/zero", 10, std::nullopt, "not a regular file"},
      {(folder / "folder").string(), 10, std::nullopt, "Is a directory"},
      {(folder / "link").string(), 10, "0123456789", ""},
      {(folder / "link").string(), 10, std::nullopt, "not a regular file",
       platform::FinalLink::kRefuse},
      // Only the last name is refused as a link; links to folders on the way are followed.
      {(folder / "way" / "file").string(), 10, "0123456789", "", platform::FinalLink::kRefuse},
  };
  for (const auto& c : cases) {
    std::string problem = "unset";
    EXPECT_EQ(platform::ReadRegularFile(c.path, c.limit, &problem, c.link), c.bytes) << c.path;
    EXPECT_EQ(problem, c.problem) << c.path;
  }
}

}  // namespace
