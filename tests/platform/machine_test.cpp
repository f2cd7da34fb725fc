/*
 * Checks how the platform code reads installed memory and display adapter ids from sysfs, by
 * pointing it at a made-up folder instead of the real one. Each test writes the entries it needs
 * through the fixture and passes the folder's path on. Some entries are overwritten between two
 * calls, so the functions must read the files afresh.
 */
#include "platform/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A sysfs-like tree of small files under TMPDIR, removed afterwards.
class SysfsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    root_ = fs::temp_directory_path() / ("zanthelo-sysfs-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the code under test reads it. Writing again replaces the old text.
    std::ofstream(root_ / path) << text;
  }
  std::string Root() const { return root_.string(); }

  fs::path root_;
};

TEST_F(SysfsTree, InstalledMemoryCountsTheKernelsMemoryBlocks) {
  // The size is hexadecimal: 0x8000000 is 128 MiB, so four blocks make 512 MiB. The gap between 2
  // and 5 shows that blocks are counted, not derived from the highest number.
  Write("block_size_bytes", "8000000\n");
  for (int i : {0, 1, 2, 5})
    Write("memory" + std::to_string(i) + "/online", i == 5 ? "0\n" : "1\n");
  Write("auto_online_blocks", "offline\n");
  fs::create_directories(root_ / "power");
  fs::create_directories(root_ / "memory_tiers");
  // Offline blocks are installed memory all the same.
  EXPECT_EQ(platform::InstalledMemoryBytes(Root()), uint64_t{4} * (uint64_t{128} << 20));
}

TEST_F(SysfsTree, InstalledMemoryNeedsABlockSizeAndBlocks) {
  EXPECT_EQ(platform::InstalledMemoryBytes(Root()), std::nullopt) << "empty";
  Write("block_size_bytes", "zz\n");
  Write("memory0/online", "1\n");
  EXPECT_EQ(platform::InstalledMemoryBytes(Root()), std::nullopt) << "unreadable block size";
  Write("block_size_bytes", "0\n");
  EXPECT_EQ(platform::InstalledMemoryBytes(Root()), std::nullopt) << "zero block size";
  fs::remove_all(root_ / "memory0");
  Write("block_size_bytes", "8000000\n");
  EXPECT_EQ(platform::InstalledMemoryBytes(Root()), std::nullopt) << "no blocks";
  EXPECT_EQ(platform::InstalledMemoryBytes(Root() + "/missing"), std::nullopt);
}

TEST_F(SysfsTree, AdapterIdsComeFromTheBootCardElseTheLowestCard) {
  EXPECT_EQ(platform::DisplayAdapterPciIds(Root()), std::nullopt) << "no card";
  Write("card1/device/vendor", "0x10de\n");
  Write("card1/device/device", "0x1c03\n");
  Write("card1/device/boot_vga", "0\n");
  Write("card2/device/vendor", "0x1002\n");
  Write("card2/device/device", "0x67df\n");
  // Connectors and render nodes are no cards; a card without ids is skipped.
  Write("card0-HDMI-A-1/device/vendor", "0x8086\n");
  Write("renderD128/device/vendor", "0x8086\n");
  Write("card0/device/uevent", "DRIVER=simpledrm\n");
  // No card is marked as the boot one yet, so card1 wins as the lowest with ids.
  EXPECT_EQ(platform::DisplayAdapterPciIds(Root()), (platform::PciIds{0x10de, 0x1c03}));
  Write("card2/device/boot_vga", "1\n");
  EXPECT_EQ(platform::DisplayAdapterPciIds(Root()), (platform::PciIds{0x1002, 0x67df}));
}

}  // namespace
