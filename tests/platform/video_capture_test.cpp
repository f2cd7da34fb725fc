/*
 * Checks the steps between a camera and the picture the program uses: choosing a mode, converting
 * a raw frame to BGR with the bottom row first, and opening the devices. The choice and conversion
 * tests need no camera, as they work on mode lists and frames made in memory, or on a JPEG file
 * from the test data. The device tests point the search at a temporary folder and look at what is
 * reported for entries that cannot be used.
 */
#include "platform/video_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image.h"

namespace {

using platform::capture::CaptureMode;
using platform::capture::ChooseCaptureMode;
using platform::capture::ConvertFrame;
using platform::capture::FourCC;
using platform::capture::kFormatBgr24;
using platform::capture::kFormatJpeg;
using platform::capture::kFormatMjpeg;
using platform::capture::kFormatRgb24;
using platform::capture::kFormatYuyv;

// A format that neither the mode choice nor the conversion takes; both are tested with it.
constexpr uint32_t kH264 = FourCC('H', '2', '6', '4');

TEST(CaptureModeChoice, TakesTheClosestConvertibleModeAndTheFirstOfEqualOnes) {
  struct Case {
    const char* what;
    std::vector<CaptureMode> modes;
    int chosen;
  };
  // The score is the difference in width plus the difference in height from the 640 x 480 asked
  // for, and the lowest wins. 800 x 600 gives 160 + 120 = 280 and 640 x 360 gives 0 + 120 = 120.
  // The result is an index into the list, or -1 if no mode can be used.
  const std::vector<Case> cases = {
      {"800x600 scores 280, 640x360 120", {{kFormatYuyv, 800, 600}, {kFormatYuyv, 640, 360}}, 1},
      {"640x480 twice: the first", {{kFormatMjpeg, 640, 480}, {kFormatYuyv, 640, 480}}, 0},
      {"a format we cannot convert is passed over",
       {{kH264, 640, 480}, {kFormatRgb24, 1280, 720}},
       1},
      {"sizes of nothing are passed over", {{kFormatYuyv, 0, 0}, {kFormatYuyv, 320, 240}}, 1},
      {"absurd sizes are passed over", {{kFormatYuyv, 640, 100000}}, -1},
      {"nothing offered", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChooseCaptureMode(c.modes, 640, 480), c.chosen);
  }
}

// A 2 x 2 frame, top row first, of the given pixels as the format stores them, with padding
// behind each row.
std::vector<uint8_t> Rows(const std::vector<std::vector<uint8_t>>& rows, size_t stride) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& row : rows) {
    bytes.insert(bytes.end(), row.begin(), row.end());
    // Fills the row up to the stride, so a 6-byte row with stride 8 gets two bytes of 0xEE. A
    // conversion that ignored the stride would carry them into the picture. The stride must not be
    // smaller than the row.
    bytes.resize(bytes.size() + stride - row.size(), 0xEE);
  }
  return bytes;
}

TEST(CaptureConversion, EachFormatBecomesBgrWithTheBottomRowFirst) {
  struct Case {
    const char* what;
    uint32_t fourcc;
    std::vector<std::vector<uint8_t>> rows;  // top row first, as the camera sends them
    size_t stride;
    std::vector<uint8_t> expected;  // B, G, R, bottom row first
  };
  const std::vector<Case> cases = {
      {"BGR24 is copied",
       kFormatBgr24,
       {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
       8,
       {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
      {"RGB24 swaps red and blue",
       kFormatRgb24,
       {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}},
       6,
       {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
      // Video range: Y 235 is white, 16 black; the pair shares U and V.
      {"YUYV: white and black above two reds",
       kFormatYuyv,
       {{235, 128, 16, 128}, {81, 90, 81, 240}},
       4,
       {0, 0, 255, 0, 0, 255, 255, 255, 255, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> frame = Rows(c.rows, c.stride);
    // 0x55 is in none of the expected pictures, so a byte that the conversion leaves unwritten
    // shows up as a difference.
    std::vector<uint8_t> out(12, 0x55);
    ASSERT_TRUE(ConvertFrame({c.fourcc, 2, 2}, frame, c.stride, out.data()));
    // The RGB formats only move bytes and must match exactly. YUYV goes through colour arithmetic
    // whose rounding may differ a little, so it is compared with a tolerance of 3.
    if (c.fourcc != kFormatYuyv) {
      EXPECT_EQ(out, c.expected);
      continue;
    }
    for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.expected[i], 3) << i;
  }
}

TEST(CaptureConversion, FramesTooShortForTheirSizeAreRefused) {
  std::vector<uint8_t> out(4 * 3 * 3);
  // The shortest frame accepted is two full strides plus one bare row. That is 2 * 8 + 8 = 24
  // bytes for YUYV, 2 * 12 + 12 = 36 for RGB24 and 2 * 16 + 12 = 44 for BGR24 with 4 bytes of
  // padding; the first three cases are one byte short of it. The last case is long enough but has
  // a format that is not converted.
  struct Case {
    uint32_t fourcc;
    size_t bytes;
    size_t stride;
  };
  // 4 x 3: YUYV needs 8 bytes a row, RGB 12; the last row may lack its padding but no more.
  const Case cases[] = {{kFormatYuyv, 23, 8},
                        {kFormatRgb24, 35, 12},
                        {kFormatBgr24, 43, 16},
                        {kFormatYuyv, 0, 0},
                        {kH264, 1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<uint8_t> frame(c.bytes, 1);
    EXPECT_FALSE(ConvertFrame({c.fourcc, 4, 3}, frame, c.stride, out.data()));
  }
  // Exactly 44 bytes are enough: the last row comes without its padding.
  EXPECT_TRUE(ConvertFrame({kFormatBgr24, 4, 3}, std::vector<uint8_t>(44, 1), 16, out.data()));
  // A mode without width is refused even though there are bytes to read.
  EXPECT_FALSE(ConvertFrame({kFormatBgr24, 0, 3}, std::vector<uint8_t>(44, 1), 0, out.data()));
}

TEST(CaptureConversion, MotionJpegFramesDecodeToTheirModesSizeOnly) {
  std::ifstream file(std::string(ZANTHELO_FACES_DIR) + "/astronaut.jpg", std::ios::binary);
  const std::vector<uint8_t> jpeg{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
  // The same picture decoded directly serves as the reference, so the test needs no colour values
  // of its own.
  const platform::ImageResult reference = platform::DecodeJpeg(jpeg);
  ASSERT_TRUE(reference.ok());
  const platform::ImageLevel& level = reference.image.levels[0];
  ASSERT_EQ(level.width, 320u);

  std::vector<uint8_t> out(320 * 320 * 3);
  for (uint32_t fourcc : {kFormatMjpeg, kFormatJpeg}) {
    // The stride is 0 because a compressed frame has no rows of fixed length.
    ASSERT_TRUE(ConvertFrame({fourcc, 320, 320}, jpeg, 0, out.data()));
    // The picture's top-left pixel is the frame's first pixel of its last row.
    const uint8_t* last_row = &out[319 * 320 * 3];
    EXPECT_EQ(last_row[0], level.bytes[0]);
    EXPECT_EQ(last_row[1], level.bytes[1]);
    EXPECT_EQ(last_row[2], level.bytes[2]);
  }
  // Another size than the mode's, a cut frame, or no JPEG at all: refused.
  EXPECT_FALSE(ConvertFrame({kFormatMjpeg, 640, 480}, jpeg, 0, out.data()));
  // Half of the file still starts with a valid JPEG header that names the right size, so only the
  // missing picture data can cause the refusal.
  const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
  EXPECT_FALSE(ConvertFrame({kFormatMjpeg, 320, 320}, cut, 0, out.data()));
  EXPECT_FALSE(
      ConvertFrame({kFormatMjpeg, 320, 320}, std::vector<uint8_t>(64, 0xFF), 0, out.data()));
}

TEST(V4l2Cameras, AFolderWithoutCaptureDevicesGivesNoCamera) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("v4l2_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(folder);
  // Names that look like cameras but are plain files, and names that do not.
  for (const char* name : {"video0", "video12", "videox", "video"}) {
    std::ofstream(folder / name) << "not a device";
  }
  // One more that cannot be opened at all (a folder, refused by any user, root too).
  std::filesystem::create_directories(folder / "video3");
  std::vector<platform::capture::CameraOpenFailure> failures;
  EXPECT_TRUE(platform::capture::OpenV4l2Cameras(folder.string(), &failures).empty());
  // The plain files give neither a camera nor a failure. Only video3 is listed, as opening a
  // folder for writing fails with EISDIR.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].path, (folder / "video3").string());
  EXPECT_EQ(failures[0].error, EISDIR);
  std::filesystem::remove_all(folder);
  // A folder that does not exist gives an empty list as well, and the list of failures may be left
  // out.
  EXPECT_TRUE(platform::capture::OpenV4l2Cameras(folder.string()).empty());
}

TEST(V4l2Cameras, ARefusedCameraIsNamedWithItsReason) {
  using platform::capture::DescribeCameraOpenFailure;
  const std::string hint = "(the user is probably not in the \"video\" group)";
  // Both errors mean missing permission and get the hint about the group. EBUSY below has another
  // cause, so its text ends after the reason.
  for (int error : {EACCES, EPERM}) {
    EXPECT_EQ(
        DescribeCameraOpenFailure({"/dev/video0", error}),
        "Camera /dev/video0 cannot be opened: " + std::string(std::strerror(error)) + " " + hint);
  }
  EXPECT_EQ(DescribeCameraOpenFailure({"/dev/video2", EBUSY}),
            "Camera /dev/video2 cannot be opened: " + std::string(std::strerror(EBUSY)));
}

}  // namespace
