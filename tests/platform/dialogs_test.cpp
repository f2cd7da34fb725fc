/*
 * Checks where a message box can go: to a BoxRecorder, to an installed shower whose answer the
 * caller gets back, or to stderr when ZANTHELO_NO_DIALOGS is set. MessageBox takes the text first
 * and the title second, while recorded boxes and the shower have the title first, so the expected
 * pairs read the other way round.
 */
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/recorders.h"

namespace {

TEST(Dialogs, RecorderSeesBoxesFromAnyThread) {
  testing_support::BoxRecorder recorder;
  std::thread worker([] { platform::MessageBox("from a worker", "Title"); });
  // Joined before the second box is raised, so the worker's box is surely boxes[0].
  worker.join();
  platform::MessageBox("from main", "Other", platform::kBoxOkCancel | platform::kBoxIconHand);
  auto boxes = recorder.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (testing_support::RecordedBox{"Title", "from a worker"}));
  EXPECT_EQ(boxes[1], (testing_support::RecordedBox{"Other", "from main"}));
}

TEST(Dialogs, InstalledShowerShowsTheBoxAndAnswers) {
  // Static because nothing here uninstalls the shower, which would still write to these after the
  // test returns.
  static std::vector<testing_support::RecordedBox> shown;
  static unsigned shown_flags = 0;
  shown.clear();
  unsetenv("ZANTHELO_NO_DIALOGS");
  platform::SetMessageBoxShower(
      [](const std::string& title, const std::string& text, unsigned flags) {
        shown.push_back({title, text});
        shown_flags = flags;
        // Not kOk, which a box kept off the screen also answers.
        return platform::BoxAnswer::kCancel;
      });
  const unsigned flags = platform::kBoxOkCancel | platform::kBoxIconWarning;
  EXPECT_EQ(platform::MessageBox("Go on?", "Question", flags), platform::BoxAnswer::kCancel);
  // Set ahead of the ASSERT, which leaves the test at once on failure.
  setenv("ZANTHELO_NO_DIALOGS", "1", 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (testing_support::RecordedBox{"Question", "Go on?"}));
  EXPECT_EQ(shown_flags, flags);
  // Set, the variable keeps every box off the screen, shower or not.
  EXPECT_EQ(platform::MessageBox("Again?", "Question", flags), platform::BoxAnswer::kOk);
  EXPECT_EQ(shown.size(), 1u);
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
