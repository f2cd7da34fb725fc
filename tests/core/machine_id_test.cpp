#include "core/machine_id.h"

#include <gtest/gtest.h>

#include "core/hashes.h"

namespace {

class MachineIdTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachineInfo(); }
  void TearDown() override { ResetMachineInfo(); }
};

MachineFacts FullFacts() {
  MachineFacts facts;
  facts.cpu_vendor = "GenuineIntel";
  facts.cpu_brand =
      std::string("  Intel(R) Core(TM)  i7-8550U   CPU @ 1.80GHz") + std::string(4, '\0');
  facts.adapter = DisplayAdapterInfo{"Mesa llvmpipe (LLVM 15.0.6, 256 bits)", 0x10de, 7170};
  facts.total_memory_bytes = uint64_t{16} << 30;
  return facts;
}

TEST_F(MachineIdTest, ComposesTheSixPartsWithSingleSpaces) {
  EXPECT_EQ(ComposeSystemInfoString(FullFacts()),
            "GenuineIntel Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz Mesa llvmpipe (LLVM 15.0.6, "
            "256 bits) 10DE 7170 16384");
}

TEST_F(MachineIdTest, MissingFactsLeaveEmptyPartsBetweenTheSpaces) {
  MachineFacts facts = FullFacts();
  facts.cpu_brand.clear();  // no brand string: the vendor stands in
  facts.adapter.reset();    // no device yet
  facts.total_memory_bytes.reset();
  EXPECT_EQ(ComposeSystemInfoString(facts), "GenuineIntel GenuineIntel    ");
  EXPECT_EQ(ComposeSystemInfoString(MachineFacts()), "     ");
}

TEST_F(MachineIdTest, MemoryIsRoundedToMegabytes) {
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
  SetDisplayAdapterInfo({"Test Renderer", 0xABCD, 42});
  const std::string first = SystemInfoString();
  EXPECT_NE(first.find(" Test Renderer ABCD 42 "), std::string::npos) << first;
#if defined(__x86_64__)
  EXPECT_NE(first.substr(0, first.find(' ')), "") << "CPUID vendor";
#endif
  EXPECT_NE(first.back(), ' ') << "memory size";

  SetDisplayAdapterInfo({"Other", 1, 2});
  EXPECT_EQ(SystemInfoString(), first);

  EXPECT_EQ(MachineId(), 0u);
  const uint64_t id = ComputeMachineId();
  EXPECT_EQ(id, Hash64(first.data(), first.size()));
  EXPECT_EQ(MachineId(), id);
}

}  // namespace
