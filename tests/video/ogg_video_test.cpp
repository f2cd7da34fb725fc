#include "video/ogg_video_stream.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "video_test_support.h"

namespace {

using namespace video_testing;

// Planes of a 4:2:0 picture with one value per plane, chroma rows and columns set by hand.
struct Planes {
  Planes(int width, int height, uint8_t y, uint8_t u, uint8_t v)
      : luma(static_cast<size_t>(width) * height, y),
        cb(static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2), u),
        cr(cb.size(), v) {
    buffer.y_width = width;
    buffer.y_height = height;
    buffer.y_stride = width;
    buffer.uv_width = (width + 1) / 2;
    buffer.uv_height = (height + 1) / 2;
    buffer.uv_stride = buffer.uv_width;
    buffer.y = luma.data();
    buffer.u = cb.data();
    buffer.v = cr.data();
  }
  std::vector<uint8_t> luma, cb, cr;
  yuv_buffer buffer{};
};

struct Bgra {
  int b, g, r, a;
  bool operator==(const Bgra&) const = default;
};
Bgra PixelAt(const std::vector<uint8_t>& frame, int width, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return {frame[i], frame[i + 1], frame[i + 2], frame[i + 3]};
}
void PrintTo(const Bgra& p, std::ostream* out) {
  *out << "(b " << p.b << ", g " << p.g << ", r " << p.r << ", a " << p.a << ")";
}

TEST(OggPictureConversion, ColoursOfFlatPictures) {
  struct Case {
    uint8_t y, u, v;
    Bgra expected;
  };
  const Case cases[] = {
      {235, 128, 128, {235, 235, 235, 255}},  // grey stays grey
      {0, 128, 128, {0, 0, 0, 255}},
      {128, 128, 255, {128, 37, 255, 255}},  // red clamped at the top
      {128, 0, 128, {0, 172, 128, 255}},     // blue clamped at the bottom
      {76, 85, 255, {0, 0, 254, 255}},       // BT.601 red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "/" + std::to_string(c.u) + "/" + std::to_string(c.v));
    Planes planes(4, 2, c.y, c.u, c.v);
    std::vector<uint8_t> frame(4 * 2 * 4, 7);
    ConvertYuv420ToBgra(planes.buffer, 0, 0, 4, 2, frame.data());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(frame, 4, x, y), c.expected);
  }
}

TEST(OggPictureConversion, PixelsBetweenChromaSamplesTakeTheirAverageAndEdgesRepeat) {
  // Blue follows U alone: B = 128 + 1.77 (U - 128).
  Planes across(4, 2, 128, 0, 128);
  across.cb = {120, 140};
  across.buffer.u = across.cb.data();
  std::vector<uint8_t> frame(4 * 2 * 4);
  ConvertYuv420ToBgra(across.buffer, 0, 0, 4, 2, frame.data());
  const int across_blue[] = {114, 132, 149, 149};  // 120, (120+140)/2, 140, edge repeated
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(frame, 4, x, 0).b, across_blue[x]) << x;

  Planes down(2, 4, 128, 0, 128);
  down.cb = {120, 140};
  down.buffer.u = down.cb.data();
  frame.assign(2 * 4 * 4, 0);
  ConvertYuv420ToBgra(down.buffer, 0, 0, 2, 4, frame.data());
  const int down_blue[] = {114, 132, 149, 149};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(PixelAt(frame, 2, 0, y).b, down_blue[y]) << y;
}

TEST(OggPictureConversion, OddRegionsStayInsideTheFrameAndThePlanes) {
  struct Case {
    int x, y, width, height;
  };
  // An odd region inside the plane, and one that reaches past its right and bottom edges.
  for (const Case& c : {Case{1, 1, 3, 3}, Case{3, 3, 5, 5}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Planes planes(6, 6, 235, 128, 128);
    const size_t bytes = static_cast<size_t>(c.width) * c.height * 4;
    std::vector<uint8_t> frame(bytes + 16, 7);
    ConvertYuv420ToBgra(planes.buffer, c.x, c.y, c.width, c.height, frame.data());
    for (size_t i = bytes; i < frame.size(); ++i) EXPECT_EQ(frame[i], 7) << "past the frame";
    EXPECT_EQ(PixelAt(frame, c.width, 0, 0), (Bgra{235, 235, 235, 255}));
  }
}

// Reads a whole Ogg video as fast as it decodes, without a clock: on_picture gets every
// picture (converted to BGRA) with its time, on_sound every run of interleaved float samples.
// False when the file does not open.
struct OggVideoDecodeCallbacks {
  std::function<void(const uint8_t* frame, double time)> on_picture;
  std::function<void(const float* interleaved, int frames, int channels)> on_sound;
};

bool DecodeOggVideo(platform::media::ByteSource& source, const OggVideoDecodeCallbacks& callbacks,
                    int32_t* width, int32_t* height) {
  OggVideoStream stream;
  if (!stream.Open(source)) return false;
  if (width != nullptr) *width = stream.Width();
  if (height != nullptr) *height = stream.Height();
  std::vector<uint8_t> frame(static_cast<size_t>(stream.Width()) *
                             static_cast<size_t>(stream.Height()) * 4);
  std::vector<float> interleaved;
  const int channels = stream.Channels();
  for (;;) {
    double time = 0.0;
    while (stream.DecodeVideoPacket(&time)) {
      stream.ConvertPicture(frame.data());
      if (callbacks.on_picture) callbacks.on_picture(frame.data(), time);
    }
    for (;;) {
      float** pcm = nullptr;
      const int frames = stream.PendingPcm(&pcm);
      if (frames > 0) {
        if (callbacks.on_sound) {
          interleaved.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
          for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
              interleaved[static_cast<size_t>(i) * channels + c] = pcm[c][i];
            }
          }
          callbacks.on_sound(interleaved.data(), frames, channels);
        }
        stream.ConsumePcm(frames);
        continue;
      }
      if (!stream.DecodeAudioPacket()) break;
    }
    if (stream.AtEnd()) break;
    stream.Feed(source);
    stream.QueuePages();
  }
  return true;
}

struct Decoded {
  bool opened = false;
  int32_t width = 0, height = 0;
  std::vector<double> times;
  std::vector<Mean> means;
  std::vector<Mean> bands;
  std::vector<uint8_t> first, last;
  int channels = 0;
  size_t sound_frames = 0;
  double loudest = 0.0;
};

Decoded DecodeAll(const std::vector<uint8_t>& bytes, int band_rows = 0) {
  Decoded out;
  platform::media::MemoryByteSource source(bytes.data(), bytes.size());
  OggVideoDecodeCallbacks callbacks;
  callbacks.on_picture = [&](const uint8_t* frame, double time) {
    out.times.push_back(time);
    out.means.push_back(MeanOf(frame, out.width, 0, out.height));
    out.bands.push_back(MeanOf(frame, out.width, 0, band_rows));
    const size_t size = static_cast<size_t>(out.width) * out.height * 4;
    if (out.first.empty()) out.first.assign(frame, frame + size);
    out.last.assign(frame, frame + size);
  };
  callbacks.on_sound = [&](const float* samples, int frames, int channels) {
    out.channels = channels;
    out.sound_frames += static_cast<size_t>(frames);
    for (int i = 0; i < frames * channels; ++i) {
      out.loudest = std::max(out.loudest, static_cast<double>(std::fabs(samples[i])));
    }
  };
  // The size is filled in when the file opens, before the first picture.
  out.opened = DecodeOggVideo(source, callbacks, &out.width, &out.height);
  return out;
}

TEST(OggVideoFiles, TheIntroHoldsWhatTheBuildDrewWithItsSound) {
  const Facts facts = IntroFacts();
  ASSERT_FALSE(facts.empty()) << "the build writes video-facts/intro.txt";
  const Decoded intro = DecodeAll(ReadBytes(IntroVideoFile()));
  ASSERT_TRUE(intro.opened);
  EXPECT_EQ(intro.width, facts.at("size")[0]);
  EXPECT_EQ(intro.height, facts.at("size")[1]);
  ASSERT_EQ(intro.times.size(), facts.at("frames")[0]);
  const double step = 1.0 / facts.at("fps")[0];
  for (size_t i = 0; i < intro.times.size(); ++i) {
    EXPECT_NEAR(intro.times[i], static_cast<double>(i) * step, 1e-6) << "picture " << i;
  }
  ExpectNear(intro.means.front(), facts.at("first"), 4.0, "first picture");
  ExpectNear(intro.means.back(), facts.at("last"), 4.0, "last picture");
  // Six seconds of stereo sound that is not silence.
  EXPECT_EQ(intro.channels, 2);
  EXPECT_NEAR(static_cast<double>(intro.sound_frames) / 44100.0, facts.at("frames")[0] * step,
              0.05);
  EXPECT_GT(intro.loudest, 0.3);
}

TEST(OggVideoFiles, FixturePicturesAreCroppedUprightAndTimedFromTheirStart) {
  const Facts facts = FixtureFacts();
  const int band_rows = static_cast<int>(facts.at("band")[0]);
  // The rows next to the band's edge share chroma with the picture below.
  const Decoded video = DecodeAll(ReadBytes(TestVideo("av.ogv")), band_rows - 2);
  ASSERT_TRUE(video.opened);
  EXPECT_EQ(video.width, facts.at("size")[0]);
  EXPECT_EQ(video.height, facts.at("size")[1]);
  ASSERT_EQ(video.times.size(), facts.at("frames")[0]);
  ExpectNear(video.means.front(), facts.at("first"), 6.0, "first picture");
  ExpectNear(video.means.back(), facts.at("last"), 6.0, "last picture");
  const std::vector<double> band(facts.at("band").begin() + 1, facts.at("band").end());
  ExpectNear(video.bands.front(), band, 6.0, "top rows");
  const double fps = facts.at("fps")[0];
  for (double flash : facts.at("flashes")) {
    const auto index = static_cast<size_t>(flash);
    EXPECT_DOUBLE_EQ(video.times[index], flash / fps);
    EXPECT_GT(video.means[index].Brightness(), 220.0) << "picture " << index;
    EXPECT_LT(video.means[index - 1].Brightness(), 160.0) << "picture " << index - 1;
  }
}

// A page that fails its checksum is skipped as players do, and everything after it decodes: the
// pictures to the last one and the sound to its end.
TEST(OggVideoFiles, ADamagedPageIsSkippedAndTheRestDecodes) {
  const std::vector<uint8_t> whole = ReadBytes(IntroVideoFile());
  const std::vector<uint8_t> damaged = WithADamagedMiddlePage(whole);
  ASSERT_FALSE(damaged.empty());
  const Decoded clean = DecodeAll(whole);
  const Decoded hurt = DecodeAll(damaged);
  ASSERT_TRUE(hurt.opened);
  ASSERT_FALSE(hurt.times.empty());
  EXPECT_DOUBLE_EQ(hurt.times.back(), clean.times.back());
  // At most the few pictures of the damaged page are missing.
  EXPECT_GE(hurt.times.size() + 8, clean.times.size());
  EXPECT_GE(static_cast<double>(hurt.sound_frames), 0.9 * static_cast<double>(clean.sound_frames));
}

// Before any picture has decoded, the decoder has no picture to give: the frame stays as it was
// (here black and clear) instead of being read from wherever the decoder's planes happen to point.
TEST(OggVideoFiles, AFrameStaysAsItWasUntilAPictureDecodes) {
  const std::vector<uint8_t> whole = ReadBytes(TestVideo("av.ogv"));
  const std::vector<uint8_t> damaged = WithTheFirstPictureDamaged(whole);
  ASSERT_FALSE(damaged.empty());
  const Decoded clean = DecodeAll(whole);
  // Fresh blocks from the C library come filled, so planes that were never set point nowhere
  // rather than happening to be null.
  mallopt(M_PERTURB, 0xA5);
  const Decoded hurt = DecodeAll(damaged);
  mallopt(M_PERTURB, 0);
  ASSERT_TRUE(hurt.opened);
  ASSERT_EQ(hurt.times.size(), clean.times.size());
  ASSERT_FALSE(hurt.first.empty());
  EXPECT_TRUE(std::all_of(hurt.first.begin(), hurt.first.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(hurt.last, clean.last);
}

TEST(OggVideoFiles, DamagedFilesDecodeWhatTheyHoldOrRefuseToOpen) {
  const std::vector<uint8_t> whole = ReadBytes(TestVideo("av.ogv"));
  ASSERT_GT(whole.size(), 8000u);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool opens;
  };
  std::vector<uint8_t> flipped = whole;
  // Past the headers (the first few pages).
  for (size_t i = whole.size() * 2 / 3; i < whole.size() * 2 / 3 + 300; ++i) flipped[i] ^= 0x5A;
  std::vector<uint8_t> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  const Case cases[] = {
      {"empty", {}, false},
      {"noise", noise, false},
      {"the first page only", {whole.begin(), whole.begin() + 200}, false},
      {"cut in half",
       {whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() / 2)},
       true},
      {"damaged in the middle", flipped, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded video = DecodeAll(c.bytes);
    EXPECT_EQ(video.opened, c.opens);
    if (c.opens) {
      EXPECT_GT(video.times.size(), 0u);
      EXPECT_LE(video.times.size(), 50u);
    }
  }
}

}  // namespace
