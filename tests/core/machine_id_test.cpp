/*
 * Checks how facts about the processor, display adapter and memory become one line of text, and
 * how its hash becomes the machine's id. Most tests pass made-up facts to the composing function
 * and compare exact strings. The last one uses the real machine and process-wide state, so its
 * calls must keep their order.
 */
#include "core/machine_id.h"

#include <gtest/gtest.h>

#include "core/hashes.h"

namespace {

class MachineIdTest : public ::testing::Test {};

MachineFacts FullFacts() {
  MachineFacts facts;
  facts.cpu_vendor = "GenuineIntel";
  // Leading, doubled and trailing blanks must vanish from the composed text. The zero bytes are
  // appended separately because a string built from a literal would end at the first one.
  facts.cpu_brand =
      std::string("  Intel(R) Core(TM)  i7-8550U   CPU @ 1.80GHz") + std::string(4, '\0');
  facts.adapter = DisplayAdapterInfo{"Mesa llvmpipe (LLVM 15.0.6, 256 bits)", 0x10de, 7170};
  facts.total_memory_bytes = uint64_t{16} << 30;
  return facts;
}

TEST_F(MachineIdTest, ComposesTheSixPartsWithSingleSpaces) {
  // The first adapter number is printed in upper-case hex (0x10de gives 10DE), the second in
  // decimal; 16 GiB gives 16384.
  EXPECT_EQ(ComposeSystemInfoString(FullFacts()),
            "GenuineIntel Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz Mesa llvmpipe 10DE 7170 16384");
}

// The renderer texts before and after a driver or kernel update describe the same machine.
TEST_F(MachineIdTest, UpdatesOfTheDriverLeaveTheAdapterNameAlone) {
  const struct {
    const char* before;
    const char* after;
    const char* name;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe (LLVM 16.0.6, 256 bits)", "llvmpipe"},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)",
       "AMD Radeon RX 580 Series (radeonsi, polaris10, LLVM 16.0.6, DRM 3.54, 6.5.0-1-amd64)",
       "AMD Radeon RX 580 Series"},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
       "Mesa Intel(R) UHD Graphics 620"},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2",
       "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2"},
      {"virgl (Intel(R) UHD Graphics (CML GT2))", "virgl (Intel(R) UHD Graphics (CML GT2))",
       "virgl"},
      // Nothing but a group, or an unclosed one, is kept as it is.
      {"(unknown)", "(unknown)", "(unknown)"},
      {"odd (renderer", "odd (renderer", "odd (renderer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StableAdapterName(c.before), c.name) << c.before;
    MachineFacts before = FullFacts();
    MachineFacts after = FullFacts();
    // Only the renderer text differs between the two, so equal hashes mean both texts shorten to
    // the same name.
    before.adapter->description = c.before;
    after.adapter->description = c.after;
    const std::string a = ComposeSystemInfoString(before);
    const std::string b = ComposeSystemInfoString(after);
    EXPECT_EQ(Hash64(a.data(), a.size()), Hash64(b.data(), b.size())) << c.before;
  }
}

// A new kernel reserves a few megabytes more and the usable total drops; rounded to a block, the
// figure stays.
TEST_F(MachineIdTest, MemoryRoundedToBlocksAbsorbsKernelReservations) {
  const uint64_t mb = uint64_t{1} << 20;
  EXPECT_EQ(RoundUpToMemoryBlock(24103 * mb), RoundUpToMemoryBlock(24097 * mb));
  // Blocks are 128 MB: 24103 / 128 is about 188.3, so 189 blocks, or 24192 MB. An exact multiple
  // is not raised.
  EXPECT_EQ(RoundUpToMemoryBlock(24103 * mb), 24192 * mb);
  EXPECT_EQ(RoundUpToMemoryBlock(128 * mb), 128 * mb);
  EXPECT_EQ(RoundUpToMemoryBlock(0), 0u);
}

TEST_F(MachineIdTest, MissingFactsLeaveEmptyPartsBetweenTheSpaces) {
  MachineFacts facts = FullFacts();
  facts.cpu_brand.clear();  // no brand string: the vendor stands in
  facts.adapter.reset();    // no device yet
  facts.total_memory_bytes.reset();
  // A missing part keeps its separator: four spaces follow the second vendor, and with no facts
  // just the five separators remain.
  EXPECT_EQ(ComposeSystemInfoString(facts), "GenuineIntel GenuineIntel    ");
  EXPECT_EQ(ComposeSystemInfoString(MachineFacts()), "     ");
}

TEST_F(MachineIdTest, MemoryIsRoundedToMegabytes) {
  // Bytes are first cut down to whole KiB, then rounded up to MiB: 1049599 is 1024 KiB and gives
  // 1, while 1049600 is 1025 KiB and gives 2. Zero bytes read as unknown.
  const struct {
    uint64_t bytes;
    const char* megabytes;
  } cases[] = {{0, ""},        {1023, "0"},    {1024, "1"},
               {1049599, "1"}, {1049600, "2"}, {uint64_t{8} << 30, "8192"}};
  for (const auto& c : cases) {
    MachineFacts facts;
    facts.total_memory_bytes = c.bytes;
    EXPECT_EQ(ComposeSystemInfoString(facts), std::string("     ") + c.megabytes) << c.bytes;
  }
}

TEST_F(MachineIdTest, ThisMachinesDescriptionIsBuiltOnceAndHashedWithoutTerminator) {
  // Must come before the first SystemInfoString call, which fixes the text; the second adapter
  // below comes too late to show.
  SetDisplayAdapterInfo({"Test Renderer", 0xABCD, 42});
  const std::string first = SystemInfoString();
  EXPECT_NE(first.find(" Test Renderer ABCD 42 "), std::string::npos) << first;
#if defined(__x86_64__)
  EXPECT_NE(first.substr(0, first.find(' ')), "") << "CPUID vendor";
#endif
  // Memory is the last part, so an empty one would leave the text ending in its separator.
  EXPECT_NE(first.back(), ' ') << "memory size";

  SetDisplayAdapterInfo({"Other", 1, 2});
  EXPECT_EQ(SystemInfoString(), first);

  // The id is 0 until it is computed, so nothing earlier in the process may have computed it.
  EXPECT_EQ(MachineId(), 0u);
  const uint64_t id = ComputeMachineId();
  EXPECT_EQ(id, Hash64(first.data(), first.size()));
  EXPECT_EQ(MachineId(), id);
}

}  // namespace
