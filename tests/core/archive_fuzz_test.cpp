// The archive fuzz program walks what its input holds and nothing else: members whose names list
// as "." or ".." (or an empty folder name) must not lead it into the folders of the machine it
// runs on, which it would otherwise read file by file.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "zip_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// What was opened or read in the watched folders, as "folder: name" lines.
std::vector<std::string> Touched(int watcher,
                                 const std::vector<std::pair<int, fs::path>>& watched) {
  std::vector<std::string> touched;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = read(watcher, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      for (const auto& [descriptor, folder] : watched) {
        if (descriptor == event->wd)
          touched.push_back(folder.string() + ": " + (event->len > 0 ? event->name : "."));
      }
      at += sizeof(inotify_event) + event->len;
    }
  }
  return touched;
}

TEST(ArchiveFuzzProgram, TouchesNothingOutsideItsInput) {
  test_support::TempFolder root("archive-walk");
  const fs::path work = root / "work";
  fs::create_directories(work / "folder");
  for (const fs::path& bait : {root / "bait.xml", work / "bait.xml", work / "folder" / "bait.xml"})
    std::ofstream(bait) << "<bait/>";

  std::string zip, error;
  ASSERT_TRUE(ziptool::BuildZip({{"./bait.xml", "<a/>"},
                                 {"../bait.xml", "<a/>"},
                                 {"a/../folder/bait.xml", "<a/>"},
                                 {"//bin/sh", "x"},
                                 {"inside/held.xml", "<held/>"}},
                                zip, error))
      << error;

  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0) << std::strerror(errno);
  std::vector<std::pair<int, fs::path>> watched;
  for (const fs::path& folder : {root.path(), work, work / "folder"})
    watched.emplace_back(inotify_add_watch(watcher, folder.c_str(), IN_OPEN | IN_ACCESS), folder);

  const fs::path previous = fs::current_path();
  fs::current_path(work);
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  fs::current_path(previous);

  const std::vector<std::string> touched = Touched(watcher, watched);
  close(watcher);
  EXPECT_TRUE(touched.empty()) << touched.size() << " opens or reads, the first: "
                               << (touched.empty() ? "" : touched.front());
}

}  // namespace
