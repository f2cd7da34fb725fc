/*
 * Loads a small test module through the platform's module loader and checks which names it
 * accepts. A module beside the program yields the address of its entry; a refusal gives null and a
 * message. The last test ties the folder the platform reports to the build folder, where the first
 * test expects its module.
 */
#include "platform/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Built beside this test program (tests/platform/test_module.cpp).
constexpr const char* kTestModule = "zanthelo-test-module.so";

TEST(Module, AModuleBesideTheProgramIsLoadedOnceAndItsEntryRuns) {
  std::string error;
  void* first = platform::ModuleSymbol(kTestModule, "zanthelo_test_module_answer", &error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(reinterpret_cast<int (*)()>(first)(), 42);
  // Asking again gives the same address, and the error pointer may be null.
  EXPECT_EQ(platform::ModuleSymbol(kTestModule, "zanthelo_test_module_answer", nullptr), first);

  error.clear();
  EXPECT_EQ(platform::ModuleSymbol(kTestModule, "zanthelo_no_such_entry", &error), nullptr);
  EXPECT_NE(error.find("zanthelo_no_such_entry"), std::string::npos) << error;
}

TEST(Module, OnlyPlainNamesInTheProgramsFolderAreLoaded) {
  // Each names a file that exists elsewhere or nothing at all; none may be loaded, and asking
  // twice answers the same.
  for (const char* name : {"", "zanthelo-no-such-module.so", "../platform/zanthelo-test-module.so",
                           "/lib/x86_64-linux-gnu/libc.so.6", "libc.so.6", "libm.so.6"}) {
    SCOPED_TRACE(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string error;
      // The C library does export malloc, so null for its names shows that the library was
      // refused, not that the symbol is missing.
      EXPECT_EQ(platform::ModuleSymbol(name, "malloc", &error), nullptr);
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Module, TheProgramsFolderIsWhereThisTestWasBuilt) {
  const std::filesystem::path expected =
      std::filesystem::canonical(std::string(ZANTHELO_BINARY_DIR) + "/tests/platform");
  EXPECT_EQ(std::filesystem::canonical(platform::ProgramFolder()), expected);
}

}  // namespace
