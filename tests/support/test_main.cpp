// The main of every test program: each case starts and ends on a fresh process. Every piece of
// process-wide state registers its own reset where it is defined (platform/process_state.h), so
// no fixture lists resets and a case cannot leak what it set into the next one. A case that plays
// a restart of the game inside itself, or a harness that hands the process on to the next one,
// calls platform::ResetProcessState() where the new process would begin.
#include <gtest/gtest.h>

#include "platform/process_state.h"

namespace {

class FreshProcessState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { platform::ResetProcessState(); }
  void OnTestEnd(const ::testing::TestInfo&) override { platform::ResetProcessState(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  return RUN_ALL_TESTS();
}
