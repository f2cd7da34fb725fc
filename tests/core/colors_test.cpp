#include "core/colors.h"

#include <gtest/gtest.h>

namespace {

struct TintCase {
  const char* text;
  bool parsed;
  sg::Color expected;  // the colour afterwards, starting from (1, 2, 3, 4)
};

TEST(ParseTint, Table) {
  const sg::Color start{1, 2, 3, 4};
  const TintCase cases[] = {
      {"10 20 30", true, {10, 20, 30, 255}},
      {"10 20 30 40", true, {10, 20, 30, 40}},
      {"10 20", false, start},
      {"", false, start},
      {"   ", false, start},
      {"red green blue", false, start},
      {"10,20,30", false, start},  // only the first number is read
      {"300 0 0 0", true, {44, 0, 0, 0}},
      {"-1 256 511 1", true, {255, 0, 255, 1}},
      {"\t7\n8  9", true, {7, 8, 9, 255}},
      {"+5 6 7", true, {5, 6, 7, 255}},
      {"1 2 3 4 5", true, {1, 2, 3, 4}},
      {"1-2-3", true, {1, 254, 253, 255}},  // a sign starts the next number
      {"10 20 30x 40", true, {10, 20, 30, 255}},
      // Only the lowest 8 bits of any number count, however long it is written.
      {"99999999999999999999 4294967301 0", true, {255, 5, 0, 255}},
  };
  for (const TintCase& c : cases) {
    sg::Color colour = start;
    EXPECT_EQ(UI::ParseTint(c.text, &colour), c.parsed) << c.text;
    EXPECT_EQ(colour.r, c.expected.r) << c.text;
    EXPECT_EQ(colour.g, c.expected.g) << c.text;
    EXPECT_EQ(colour.b, c.expected.b) << c.text;
    EXPECT_EQ(colour.a, c.expected.a) << c.text;
  }
}

TEST(ParseTint, NullArgumentsAreRefused) {
  sg::Color colour{1, 2, 3, 4};
  EXPECT_FALSE(UI::ParseTint(nullptr, &colour));
  EXPECT_EQ(colour.r, 1);
  EXPECT_FALSE(UI::ParseTint("1 2 3", nullptr));
}

}  // namespace
