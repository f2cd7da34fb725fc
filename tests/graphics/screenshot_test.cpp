// Screenshot names and the choice of capture, without a window.

#include "graphics/screenshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "core/files.h"
#include "core/shell_link.h"
#include "screenshot_fixtures.h"

namespace {

using Graphics::CaptureMethod;
using screenshot_testing::ScratchHome;
using screenshot_testing::Tree;

// Registered during static initialisation, so SetUp has pointed HOME and TMPDIR at the scratch
// folders before any test body asks for a path. gtest owns the object and deletes it.
testing::Environment* const kHome = testing::AddGlobalTestEnvironment(new ScratchHome);

TEST(ChooseCaptureMethod, FasterBackBufferOnlyWhenStrictlyFasterAndNeverAFailedOne) {
  struct Case {
    std::optional<int64_t> back;
    std::optional<int64_t> front;
    CaptureMethod expected;
  };
  const int64_t big = int64_t{1} << 40;
  const Case cases[] = {
      {5, 9, CaptureMethod::kBackBuffer},
      {9, 5, CaptureMethod::kFrontBuffer},
      {7, 7, CaptureMethod::kFrontBuffer},  // a tie goes to the front buffer
      {0, 0, CaptureMethod::kFrontBuffer},
      {big, big + 1, CaptureMethod::kBackBuffer},  // no 32-bit truncation
      {std::nullopt, 3, CaptureMethod::kFrontBuffer},
      {3, std::nullopt, CaptureMethod::kBackBuffer},
      {std::nullopt, std::nullopt, CaptureMethod::kNone},
  };
  for (const Case& c : cases) {
    // A missing duration is printed as -1, a value that no case uses as a real one.
    EXPECT_EQ(Graphics::ChooseCaptureMethod(c.back, c.front), c.expected)
        << "back " << c.back.value_or(-1) << " front " << c.front.value_or(-1);
  }
}

TEST(ScreenshotFileTitle, KeepsTranslatedTitlesAndRefusesWhatAFileNameCannotHold) {
  struct Case {
    std::u16string title;
    std::string expected;
  };
  // This letter takes two bytes in UTF-8, so 100 of them fill 200 bytes. The matching case passes
  // 150 letters, 300 bytes, and must be cut.
  const std::string long_cyrillic = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\xD0\xAF";
    return s;
  }();
  // Three bytes each: 66 make 198, and a 67th would reach 201. With the 200 bytes above this pins
  // the limit and shows that a character is never split.
  const std::string long_cjk = [] {
    std::string s;
    for (int i = 0; i < 66; ++i) s += "\xE5\xAE\x9D";
    return s;
  }();
  // The length 3 keeps the NUL inside the title, where a plain literal would end. Only a leading
  // dot is replaced, so ".." gives "_." while "Mr. X" stays whole.
  const Case cases[] = {
      {u"Gravity Switch", "Gravity Switch"},
      {u"", ""},
      // Cut to their low bytes these would be '/', NUL, '.' and '\\'.
      {u"\u042F\u0400\u042E\u045C", "\xD0\xAF\xD0\x80\xD0\xAE\xD1\x9C"},
      {u"\u5B9D\u77F3", "\xE5\xAE\x9D\xE7\x9F\xB3"},
      {u"\U0001F48E", "\xF0\x9F\x92\x8E"},
      {u"a/b\\c", "a_b_c"},
      {std::u16string(u"a\0b", 3), "a_b"},
      {u"tab\there\nnl\u007F\u0085", "tab_here_nl__"},
      {u":*?\"<>|", "_______"},
      {u"..", "_."},
      {u".hidden", "_hidden"},
      {u"Mr. X", "Mr. X"},
      {u"a\xD800z", "a\xEF\xBF\xBDz"},  // a lone surrogate
      {u"\xDC00", "\xEF\xBF\xBD"},
      {std::u16string(150, u'\u042F'), long_cyrillic},  // 200 bytes
      {std::u16string(80, u'\u5B9D'), long_cjk},        // 198: a fourth byte would not fit
  };
  for (const Case& c : cases) {
    std::string title = Graphics::ScreenshotFileTitle(c.title);
    EXPECT_EQ(title, c.expected);
    EXPECT_LE(title.size(), Graphics::kMaxScreenshotTitleBytes);
  }
}

TEST(MakeScreenshotName, FolderTitleSpaceClockExtension) {
  std::string name = Graphics::MakeScreenshotName(u"Mr. X/\u042F");
  // The digits come from the clock, so they are matched by pattern. The title's slash must become
  // "_", or it would add another folder level.
  EXPECT_TRUE(std::regex_match(name, std::regex("/Zanthelo/Mr\\. X_\xD0\xAF [0-9]+\\.tga")))
      << name;
  EXPECT_TRUE(
      std::regex_match(Graphics::MakeScreenshotName(u""), std::regex("/Zanthelo/ [0-9]+\\.tga")));
  // The longest title still leaves a name a file system takes.
  std::string longest = Graphics::MakeScreenshotName(std::u16string(500, u'x'));
  // The folder part is taken off because 255 bytes is the usual limit for one path component, not
  // for the whole path.
  EXPECT_LE(longest.size() - std::string("/Zanthelo/").size(), 255u);
}

TEST(ScreenCapture, WithoutADeviceNothingIsCapturedOrWritten) {
  Graphics::ScreenCapture capture;
  EXPECT_FALSE(capture.CaptureBackBuffer("shot.tga", false));
  EXPECT_FALSE(capture.CaptureFrontBuffer("shot.tga", false));
  EXPECT_FALSE(capture.CaptureScreen("shot.tga")) << "neither capture works";
  // Both test captures fail without a device, so there are no durations to compare and no function
  // to offer.
  capture.SelectCaptureMethod();
  EXPECT_EQ(capture.Method(), CaptureMethod::kNone);
  EXPECT_EQ(capture.Function(), nullptr);
  EXPECT_FALSE(capture.BackBufferTestDuration());
  EXPECT_FALSE(capture.FrontBufferTestDuration());
  EXPECT_FALSE(Graphics::SaveScreenshot(capture, u"Gravity Switch"));
  EXPECT_TRUE(Tree(ScratchHome::Temporary()).empty()) << "the test folder is gone";
  // An absent pictures folder passes too, since Tree is then empty. A file inside the folder would
  // be listed as "Zanthelo/..." and fail.
  for (const std::string& name : Tree(ScratchHome::Pictures())) {
    EXPECT_EQ(name, "Zanthelo") << "only the screenshot folder was made";
  }
}

}  // namespace
