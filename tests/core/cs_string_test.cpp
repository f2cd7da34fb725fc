/*
 * Checks how CSString manages its buffer, and that null, empty and overlapping input still leave a
 * usable string.
 */
#include "core/cs_string.h"

#include <gtest/gtest.h>

namespace {

TEST(CSString, ConstructAssignAndGrow) {
  CSString text("abc");
  EXPECT_STREQ(text.CStr(), "abc");
  EXPECT_EQ(text.Length(), 3);
  // Capacity counts the terminating zero: three characters need four.
  EXPECT_EQ(text.Capacity(), 4);

  text.Assign(2, "xyz");
  EXPECT_STREQ(text.CStr(), "xy");
  EXPECT_EQ(text.Capacity(), 4) << "a shorter text reuses the buffer";

  text.AssignCStr("longer text");
  EXPECT_STREQ(text.CStr(), "longer text");
  EXPECT_EQ(text.Capacity(), 12);

  text.Assign(0, "ignored");
  EXPECT_STREQ(text.CStr(), "");
  EXPECT_EQ(text.Length(), 0);
}

TEST(CSString, EmptyNullSelfAndCopies) {
  CSString empty;
  EXPECT_STREQ(empty.CStr(), "");
  CSString from_null(nullptr);
  EXPECT_STREQ(from_null.CStr(), "");
  empty.AssignCStr(nullptr);
  EXPECT_STREQ(empty.CStr(), "");

  CSString self("overlap");
  // The source lies in the string's own buffer, so the copy must cope with overlap: offset 4 holds
  // "lap".
  self.Assign(3, self.CStr() + 4);
  EXPECT_STREQ(self.CStr(), "lap");

  CSString copy(self);
  CSString assigned;
  assigned = copy;
  copy.AssignCStr("changed");
  EXPECT_STREQ(self.CStr(), "lap");
  EXPECT_STREQ(assigned.CStr(), "lap");
}

}  // namespace
