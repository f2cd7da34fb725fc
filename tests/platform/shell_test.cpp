/*
 * Checks how command words and an options file turn into shell preferences, and how a frame of
 * pixels becomes a BMP file. Where preferences matter, the tests go through one helper that feeds
 * the words and the file text to a fresh CommandLine, parses them and returns the filled
 * ShellPrefs. The dump tests write real files into the temporary folder, read them back at fixed
 * offsets, and then cap the file size to stand for a full disk.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

// Gives the preferences that result from these words and, if file_text is not empty, from an
// options file holding it. Each call starts from default ShellPrefs, so two calls in one test
// share nothing.
platform::ShellPrefs Apply(std::vector<std::string> arguments, const std::string& file_text = "") {
  platform::CommandLine line;
  line.SetArguments(std::move(arguments));
  if (!file_text.empty()) {
    // The process id keeps test programs that run at the same time from overwriting each other's
    // file.
    std::string path =
        fs::temp_directory_path() / ("zanthelo-options-" + std::to_string(getpid()) + ".txt");
    std::ofstream(path) << file_text;
    EXPECT_TRUE(line.ReadOptionsFile(path));
    fs::remove(path);
  }
  // Parse comes after both sources are in, and Apply after Parse, since the preferences are filled
  // from the parsed options.
  line.Parse();
  platform::ShellPrefs prefs;
  line.Apply(prefs);
  return prefs;
}

TEST(ShellOptions, DefaultsNeverQuitNorCapture) {
  // Here -1 means "not asked for". 0 could not serve, because frame 0 can be asked for, as
  // -quitafterframe=0 does in the next test.
  platform::ShellPrefs prefs = Apply({});
  EXPECT_EQ(prefs.quit_after_frame, -1);
  EXPECT_FLOAT_EQ(prefs.quit_after_time, -1.0f);
  EXPECT_EQ(prefs.capture_first, -1);
  EXPECT_EQ(prefs.capture_last, -1);
  EXPECT_EQ(prefs.swap_interval, 1);
  EXPECT_EQ(prefs.centre, 1);
}

TEST(ShellOptions, ValuesWithEqualsOrInTheNextWord) {
  platform::ShellPrefs prefs =
      Apply({"-qaf", "60", "-c", "5-7", "-width=800", "-HEIGHT=600", "-qat=1.5"});
  EXPECT_EQ(prefs.quit_after_frame, 60);
  EXPECT_EQ(prefs.capture_first, 5);
  EXPECT_EQ(prefs.capture_last, 7);
  EXPECT_EQ(prefs.width, 800);
  EXPECT_EQ(prefs.height, 600);
  EXPECT_FLOAT_EQ(prefs.quit_after_time, 1.5f);

  // The long and short names set the same fields, and both forms of giving a value work with
  // either.
  prefs = Apply({"-quitafterframe=0", "-c=6", "-quitaftertime", "2"});
  EXPECT_EQ(prefs.quit_after_frame, 0);
  EXPECT_EQ(prefs.capture_first, 6) << "one frame number stands for both ends";
  EXPECT_EQ(prefs.capture_last, 6);
  EXPECT_FLOAT_EQ(prefs.quit_after_time, 2.0f);
}

TEST(ShellOptions, PositionClearsCentringAndMayBeNegative) {
  platform::ShellPrefs prefs = Apply({"-posx", "-20", "-posy=15"});
  EXPECT_EQ(prefs.pos_x, -20);
  EXPECT_EQ(prefs.pos_y, 15);
  EXPECT_EQ(prefs.centre, 0);
}

TEST(ShellOptions, FullscreenAndVsync) {
  EXPECT_EQ(Apply({"-fullscreen"}).fullscreen, 1);
  EXPECT_EQ(Apply({"-fullscreen=0"}).fullscreen, 0);
  EXPECT_EQ(Apply({"-fullscreen=2"}).fullscreen, 1);
  EXPECT_EQ(Apply({"-vsync=0"}).swap_interval, 1) << "accepted, changes nothing";
}

TEST(ShellOptions, UnusableValuesAreIgnored) {
  // "-posx" is followed by "-unknown", which is not taken as its value, so the position stays
  // unset and centring stays on. A bad value leaves the default in place and does not stop the
  // options after it.
  platform::ShellPrefs prefs =
      Apply({"-width=0", "-height=-5", "-qaf=ten", "-c=a-b", "-posx", "-unknown", "stray"});
  EXPECT_EQ(prefs.width, 0);
  EXPECT_EQ(prefs.height, 0);
  EXPECT_EQ(prefs.quit_after_frame, -1);
  EXPECT_EQ(prefs.capture_first, -1);
  EXPECT_EQ(prefs.centre, 1) << "-posx without a value";
}

TEST(ShellOptions, OptionsFileComesFirstSoTheCommandLineWins) {
  // The file mixes a newline, a tab and a space as separators and quotes one value. Its 100 is
  // read first and then replaced by the 5 from the command line, while the options given only in
  // the file survive.
  platform::ShellPrefs prefs = Apply({"-qaf=5"}, "-qaf=100\n-width=\"640\"\t-c 1-2\n");
  EXPECT_EQ(prefs.quit_after_frame, 5);
  EXPECT_EQ(prefs.width, 640);
  EXPECT_EQ(prefs.capture_last, 2);
}

TEST(ShellOptions, OptionsFileLimits) {
  platform::CommandLine line;
  EXPECT_FALSE(line.ReadOptionsFile("/nonexistent/PVRShellCL.txt"));
  std::string path =
      fs::temp_directory_path() / ("zanthelo-big-" + std::to_string(getpid()) + ".txt");
  // 65 KiB of blanks hold no option that could be at fault, so the refusal can only come from the
  // length.
  std::ofstream(path) << std::string(65 * 1024, ' ');
  EXPECT_FALSE(line.ReadOptionsFile(path));
  fs::remove(path);
}

TEST(ShellOptions, QuotesGroupWords) {
  // A quote in the middle of a word does not end it: d"e f" becomes the single word "de f". Blanks
  // alone give no words, not one empty word.
  EXPECT_EQ(platform::SplitOptionWords("a \"b c\" d\"e f\""),
            (std::vector<std::string>{"a", "b c", "de f"}));
  EXPECT_EQ(platform::SplitOptionWords("  \n\t "), std::vector<std::string>{});
}

TEST(FrameDump, NameAndBitmapLayout) {
  EXPECT_EQ(platform::CaptureFileName("/out/", "zanthelo", 7), "/out/zanthelo0007.bmp");

  std::string path =
      fs::temp_directory_path() / ("zanthelo-dump-" + std::to_string(getpid()) + ".bmp");
  // 3 x 2 pixels: rows of 9 bytes padded to 12; bottom row first; stored blue first.
  const uint8_t rgb[] = {10, 20, 30, 11, 21, 31, 12, 22, 32,   // bottom row
                         40, 50, 60, 41, 51, 61, 42, 52, 62};  // top row
  ASSERT_TRUE(platform::WriteBitmapFile(path, 3, 2, rgb));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  fs::remove(path);
  // 14 bytes of file header and 40 of info header make 54; two padded rows of 12 make 24.
  ASSERT_EQ(bytes.size(), 54u + 24u);
  // Reads a little-endian 32-bit field, the byte order of BMP headers on any machine.
  auto u32 = [&](std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
  };
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(u32(2), 78u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(18), 3u);
  EXPECT_EQ(u32(22), 2u);
  EXPECT_EQ(bytes[28], 24);
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 54, bytes.begin() + 66)),
            (std::vector<uint8_t>{30, 20, 10, 31, 21, 11, 32, 22, 12, 0, 0, 0}));
  // Byte 66 is 54 + 12, the start of the second stored row: the blue of the top row's first pixel
  // (40, 50, 60).
  EXPECT_EQ(bytes[66], 60);

  EXPECT_FALSE(platform::WriteBitmapFile(path, 0, 2, rgb));
  EXPECT_FALSE(platform::WriteBitmapFile("/nonexistent/dir/x.bmp", 3, 2, rgb));
}

TEST(FrameDump, AFullDiskLeavesNoBitmapBehind) {
  const fs::path folder = fs::temp_directory_path() / ("zanthelo-full-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string path = folder / "frame.bmp";
  std::vector<uint8_t> rgb(64 * 48 * 3, 7);
  // 0: not even the header fits; 100: the header and part of the rows.
  for (rlim_t room : {rlim_t{0}, rlim_t{100}}) {
    {
      // The limit must end with this block, because the write after the loop has to succeed under
      // the same name.
      test_support::ScopedFileSizeLimit full(room);
      EXPECT_FALSE(platform::WriteBitmapFile(path, 64, 48, rgb.data())) << room;
    }
    EXPECT_TRUE(fs::is_empty(folder)) << room << ": neither the frame nor its temporary file";
  }
  // An older capture under the name stays whole when the new one fails.
  ASSERT_TRUE(platform::WriteBitmapFile(path, 64, 48, rgb.data()));
  const auto whole = fs::file_size(path);
  {
    test_support::ScopedFileSizeLimit full(100);
    EXPECT_FALSE(platform::WriteBitmapFile(path, 64, 48, rgb.data()));
  }
  EXPECT_EQ(fs::file_size(path), whole);
  fs::remove_all(folder);
}

}  // namespace
