// The main of every test program: each case starts and ends on a freshly restored process.
#include <gtest/gtest.h>

#include "support/fresh_process_state.h"

namespace {

class FreshProcessState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { testing_support::RestoreProcessState(); }
  void OnTestEnd(const ::testing::TestInfo&) override { testing_support::RestoreProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  return RUN_ALL_TESTS();
}
