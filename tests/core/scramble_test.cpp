#include "core/scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr auto kShort = Scramble("a");
constexpr auto kArchive = Scramble("patch1.zip");
constexpr auto kLong = Scramble("https://scores.example.net/submit?mode=%d&lang=%d ~!@#$%^&*()_+");

TEST(Scramble, CompileTimeFormsUnscrambleToTheirPlainText) {
  EXPECT_EQ(UnscrambleString(kShort.c_str()), "a");
  EXPECT_EQ(UnscrambleString(kArchive.c_str()), "patch1.zip");
  EXPECT_EQ(UnscrambleString(kLong.c_str()),
            "https://scores.example.net/submit?mode=%d&lang=%d ~!@#$%^&*()_+");
}

TEST(Scramble, StoredFormsHideTheTextAndHoldNoZeroByte) {
  EXPECT_EQ(std::strlen(kArchive.c_str()), std::strlen("patch1.zip"));
  EXPECT_EQ(std::string(kArchive.c_str()).find("patch"), std::string::npos);
  // The key offset depends on the length, so equal letters scramble differently.
  constexpr auto kTwo = Scramble("aa");
  EXPECT_NE(kTwo.bytes[0], kShort.bytes[0]);
  EXPECT_NE(kTwo.bytes[0], kTwo.bytes[1]);
}

TEST(Scramble, NullAndEmptyInputsGiveEmptyText) {
  EXPECT_EQ(UnscrambleString(nullptr), "");
  EXPECT_EQ(UnscrambleString(""), "");
}

TEST(Scramble, EveryPrintableCharacterSurvivesAtEveryKeyPosition) {
  // Plain byte c at position i of a text of length n meets key byte (n + i) mod 10; a text of
  // ten copies of c meets all ten.
  for (int c = 0x20; c < 0x7F; ++c) {
    std::string plain(10, static_cast<char>(c));
    std::string scrambled = plain;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      scrambled[i] = static_cast<char>(plain[i] ^ kScrambleKey[(plain.size() + i) % 10]);
      ASSERT_NE(scrambled[i], '\0');
    }
    EXPECT_EQ(UnscrambleString(scrambled.c_str()), plain);
  }
}

}  // namespace
