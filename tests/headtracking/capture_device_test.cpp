/*
 * Tests the in-memory file stream and the camera enumeration against fake cameras. The stream
 * tests build a stream over a local string, read or seek in it and close it. The camera tests
 * first install the cameras to be found, then construct a CSVideoDevice, whose records are filled
 * by the time its constructor returns; a later change of cameras would not be seen by that device.
 * The fixture gathers debug output in a string, so a test can check what was reported as well as
 * what was stored.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_camera.h"
#include "headtracking/memory_file_stream.h"
#include "headtracking/video_capture_device.h"
#include "platform/debug_output.h"

namespace {

using platform::capture::CaptureMode;
using platform::capture::CaptureSource;
using platform::capture::kFormatMjpeg;
using platform::capture::kFormatRgb24;
using platform::capture::kFormatYuyv;
using testing_support::FakeCamera;

// --- the memory stream ------------------------------------------------------------------------

MemoryFileStream* OverText(const std::string& text) {
  // The size leaves out the string's terminating zero, so the data ends after the last character.
  return MemoryFileStream::Create("rt", "cascade", reinterpret_cast<const uint8_t*>(text.data()),
                                  static_cast<int32_t>(text.size()));
}

// max_count must lie between 2 and 32: a larger one could overrun the buffer, and with 1 Gets
// returns an empty string without advancing, so the loop would never end.
std::vector<std::string> AllLines(MemoryFileStream* stream, int32_t max_count) {
  std::vector<std::string> lines;
  char buffer[32];
  while (MemoryFileStream::Gets(buffer, max_count, stream) != nullptr) lines.emplace_back(buffer);
  return lines;
}

TEST(MemoryFileStream, ReadsLinesUpToTheMaxCountAndThenNothing) {
  const std::string text = "ab\ncd";
  MemoryFileStream* lines = OverText(text);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(AllLines(lines, 10), (std::vector<std::string>{"ab\n", "cd"}));
  MemoryFileStream::Close(lines);

  const std::string letters = "abcdef";
  MemoryFileStream* pieces = OverText(letters);
  // The max count includes the terminating zero, so 3 yields two characters at a time.
  EXPECT_EQ(AllLines(pieces, 3), (std::vector<std::string>{"ab", "cd", "ef"}));
  // Max counts 1 and 0 at the start.
  MemoryFileStream::Rewind(pieces);
  // Filled beforehand so that the empty string below proves Gets wrote a terminator.
  char buffer[4] = "xyz";
  EXPECT_EQ(MemoryFileStream::Gets(buffer, 1, pieces), buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(MemoryFileStream::Gets(buffer, 0, pieces), nullptr);
  uint8_t byte = 0;
  // Reading 'a' here shows that neither of the two Gets calls consumed a byte.
  EXPECT_EQ(MemoryFileStream::Getc(&byte, pieces), 1);
  EXPECT_EQ(byte, 'a');
  EXPECT_EQ(MemoryFileStream::Puts(pieces, "never"), 0);
  // Still 1, from the Getc alone: the refused Puts did not move the position.
  EXPECT_EQ(MemoryFileStream::Tell(pieces), 1);
  MemoryFileStream::Close(pieces);
}

TEST(MemoryFileStream, SeeksClampToTheDataAndRefuseUnknownOrigins) {
  const std::string text = "0123456789";
  MemoryFileStream* stream = OverText(text);
  struct Case {
    int origin;
    int32_t offset;
    int result;
    int32_t position;
  };
  // The cases share one stream, so their order matters: origin 1 counts from where the case before
  // ended, as in 4 + 3 = 7. Origin 2 counts backwards from the end, so offset 3 gives 10 - 3 = 7.
  // The unknown origin 3 returns -1 and leaves the position at 7.
  const Case cases[] = {{2, 0, 0, 10}, {0, -10, 0, 0}, {0, 99, 0, 10}, {0, 4, 0, 4},
                        {1, 3, 0, 7},  {1, -20, 0, 0}, {2, 3, 0, 7},   {3, 1, -1, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.origin << " " << c.offset);
    EXPECT_EQ(MemoryFileStream::Seek(stream, c.origin, c.offset), c.result);
    EXPECT_EQ(MemoryFileStream::Tell(stream), c.position);
  }
  MemoryFileStream::Seek(stream, 2, 0);
  // The end is reported from the position alone; no read has to fail first.
  EXPECT_TRUE(MemoryFileStream::Eof(stream));
  uint8_t byte = 0;
  EXPECT_EQ(MemoryFileStream::Getc(&byte, stream), 0);
  MemoryFileStream::Close(stream);
  MemoryFileStream::Close(nullptr);
}

TEST(MemoryFileStream, ReadingNeedsABufferAndWritingGoesToAFile) {
  EXPECT_EQ(MemoryFileStream::Create("rt", "x", nullptr, 10), nullptr);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("memory_stream_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  MemoryFileStream* out = MemoryFileStream::Create("wt", path.c_str(), nullptr, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_GT(MemoryFileStream::Puts(out, "line\n"), 0);
  MemoryFileStream::Close(out);
  std::ifstream written(path);
  std::string line;
  std::getline(written, line);
  EXPECT_EQ(line, "line");
  std::filesystem::remove(path);
  // A file that cannot be opened makes no stream.
  EXPECT_EQ(MemoryFileStream::Create("wt", "/nonexistent-folder/x", nullptr, 0), nullptr);
}

// --- the capture device -----------------------------------------------------------------------

class CaptureDeviceTest : public ::testing::Test {
 protected:
  // The sink holds a pointer to this fixture, which lives for one test only, so TearDown must take
  // it out again.
  void SetUp() override { platform::SetDebugSink(&CaptureDeviceTest::Collect, this); }
  void TearDown() override {
    platform::SetDebugSink(nullptr, nullptr);
    SetCameraOpener(nullptr);
  }
  static void Collect(void* user, std::string_view text) {
    static_cast<CaptureDeviceTest*>(user)->log_ += text;
  }
  // Takes makers rather than cameras because a unique_ptr cannot be copied; each call of the
  // opener builds a fresh set. The lambda keeps its own copy of the makers, as it runs after this
  // method has returned.
  void UseCameras(std::vector<std::function<std::unique_ptr<CaptureSource>()>> makers) {
    SetCameraOpener([makers] {
      std::vector<std::unique_ptr<CaptureSource>> cameras;
      for (const auto& make : makers) cameras.push_back(make());
      return cameras;
    });
  }
  // The added newline makes the text match up to the end of a line, though not from its start.
  bool Logged(const std::string& line) const { return log_.find(line + "\n") != std::string::npos; }

  std::string log_;
};

TEST_F(CaptureDeviceTest, NoCameraLeavesTheCountAtZeroAndSaysSo) {
  UseCameras({});
  CSVideoDevice device;
  EXPECT_EQ(device.count, 0);
  EXPECT_EQ(device.records[0].number, -1);
  EXPECT_TRUE(Logged("No webcam found: no /dev/video* device captures video."));
}

TEST_F(CaptureDeviceTest, EachCameraTakesTheModeClosestTo640x480) {
  const auto camera = [](std::string name, std::vector<CaptureMode> modes) {
    return [name, modes] { return std::make_unique<FakeCamera>(name, modes); };
  };
  UseCameras({
      camera("Wide", {{kFormatYuyv, 800, 600}, {kFormatYuyv, 640, 360}}),
      camera("Twice", {{kFormatMjpeg, 640, 480}, {kFormatYuyv, 640, 480}}),
      camera("Odd",
             {{platform::capture::FourCC('H', '2', '6', '4'), 640, 480}, {kFormatRgb24, 320, 240}}),
  });
  CSVideoDevice device;
  ASSERT_EQ(device.count, 3);
  // 800 x 600 scores 280, 640 x 360 scores 120.
  EXPECT_EQ(device.records[0].width, 640);
  // The scores add the differences in width and height, 160 + 120 against 0 + 120, and the lower
  // one wins.
  EXPECT_EQ(device.records[0].height, 360);
  EXPECT_EQ(device.records[1].width, 640);
  // A format we cannot convert is passed over however close its size.
  EXPECT_EQ(device.records[2].width, 320);
  // Numbers start at 1 while record indexes and the logged device numbers start at 0.
  EXPECT_EQ(device.records[2].number, 3);
  EXPECT_STREQ(device.records[1].name, "Twice");
  EXPECT_TRUE(Logged("Enumerated camera device: #0 = [Wide]"));
  EXPECT_TRUE(Logged("Config size = 128 (sizeof = 128) Number of configs = 2"));
  EXPECT_TRUE(Logged("Device [#0] => OutMin: [640 x 360] OutMax: [640 x 360]"));
}

TEST_F(CaptureDeviceTest, AFailedSetUpGivesItsRecordToTheNextCameraAndNamesAreCut) {
  UseCameras({
      [] {
        auto refusing = std::make_unique<FakeCamera>(
            "Refuses", std::vector<CaptureMode>{{kFormatYuyv, 640, 480}});
        refusing->refuse_modes = true;
        return refusing;
      },
      [] {
        // Lists nothing we convert but is set to a mode we do.
        auto listless =
            std::make_unique<FakeCamera>(std::string(120, 'n'), std::vector<CaptureMode>{});
        // With no modes listed, the device falls back to the current mode, hence the width of 352
        // below.
        listless->current_ = {kFormatYuyv, 352, 288};
        return listless;
      },
      [] { return std::make_unique<FakeCamera>("Nothing usable", std::vector<CaptureMode>{}); },
  });
  CSVideoDevice device;
  ASSERT_EQ(device.count, 1);
  // The number follows the record, not the camera: this is the second camera, but it took the
  // first record.
  EXPECT_EQ(device.records[0].number, 1);
  // The 120 characters are cut to 79, followed by the terminating zero.
  EXPECT_EQ(std::string(device.records[0].name), std::string(79, 'n'));
  EXPECT_EQ(device.records[0].width, 352);
  // The camera with neither a listed nor a current mode leaves the next record unused.
  EXPECT_EQ(device.records[1].number, -1);
  EXPECT_EQ(device.records[1].source, nullptr);
  EXPECT_TRUE(Logged("Cannot obtain valid config data - assuming default one !"));
  EXPECT_NE(log_.find("Failed at ["), std::string::npos);
}

TEST_F(CaptureDeviceTest, ANinthCameraIsLeftAlone) {
  std::vector<std::function<std::unique_ptr<CaptureSource>()>> makers;
  for (int i = 0; i < 9; ++i) {
    // Captures i by value because the makers run only when the device is constructed, after the
    // loop has ended.
    makers.push_back([i] {
      return std::make_unique<FakeCamera>("Camera " + std::to_string(i),
                                          std::vector<CaptureMode>{{kFormatYuyv, 640, 480}});
    });
  }
  UseCameras(makers);
  CSVideoDevice device;
  EXPECT_EQ(device.count, CSVideoDevice::kMaxCameras);
  EXPECT_STREQ(device.records[7].name, "Camera 7");
}

TEST_F(CaptureDeviceTest, ARunningCameraDeliversFramesToTheInstalledCallback) {
  // The device takes ownership of the camera, so the test keeps this shared state to send frames
  // through it.
  auto shared = std::make_shared<FakeCamera::Shared>();
  UseCameras({[shared] {
    return std::make_unique<FakeCamera>("Cam", std::vector<CaptureMode>{{kFormatRgb24, 4, 2}},
                                        shared);
  }});
  CSVideoDevice device;
  ASSERT_EQ(device.count, 1);
  CaptureDeviceRecord& record = device.records[0];
  // Static so that the lambda below can reach it without a capture; cleared because it outlives a
  // single run of the test.
  static std::vector<int32_t> seen;
  seen.clear();
  record.frame_callback.store([](const uint8_t*, int32_t length, int32_t width, int32_t height,
                                 int32_t bits, int32_t stride, CaptureDeviceRecord*) {
    seen = {length, width, height, bits, stride};
  });
  // Before it runs nothing is delivered; a record without a camera does not run.
  CaptureDeviceRecord empty;
  EXPECT_FALSE(device.RunCamera(empty));
  ASSERT_TRUE(device.RunCamera(record));
  testing_support::DeliverFrame(*shared, std::vector<uint8_t>(24, 1));
  // 4 x 2 pixels of 3 bytes make 24 bytes, and one row is 4 x 3 = 12 bytes; the other 24 is the
  // bits per pixel.
  EXPECT_EQ(seen, (std::vector<int32_t>{24, 4, 2, 24, 12}));
  device.StopCamera(record);
}

}  // namespace
