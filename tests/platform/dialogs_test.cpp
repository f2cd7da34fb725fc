#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "support/recorders.h"

namespace {

TEST(Dialogs, RecorderSeesBoxesFromAnyThread) {
  testing_support::BoxRecorder recorder;
  std::thread worker([] { platform::MessageBox("from a worker", "Title"); });
  worker.join();
  platform::MessageBox("from main", "Other", platform::kBoxOkCancel | platform::kBoxIconHand);
  auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (testing_support::RecordedBox{"Title", "from a worker"}));
  EXPECT_EQ(boxes[1], (testing_support::RecordedBox{"Other", "from main"}));
}

TEST(Dialogs, HeadlessBoxGoesToStderrAndReturnsAtOnce) {
  setenv("ZANTHELO_NO_DIALOGS", "1", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(platform::MessageBox("Some text", "Some title"), platform::BoxAnswer::kOk);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Some title"), std::string::npos);
  EXPECT_NE(err.find("Some text"), std::string::npos);
}

}  // namespace
