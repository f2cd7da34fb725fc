/*
 * Checks the Ogg Vorbis sample handler against a separate decoding of the same bytes by
 * libvorbisfile. Tests synthesize music, encode it, open it from memory under a fresh name and
 * compare the handler's 16-bit output with the reference sample by sample. Many of them run twice,
 * once with the usual whole-file limit and once with a limit of 0, which makes the handler read
 * the file in pieces. The handler reports more frames than the stream holds, so a comparison has
 * two parts: the stream itself, then zeros up to the frame count.
 */
#include "audio/sample_handler_ogg.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "audio_fixtures.h"

namespace {

using Audio::CSSampleHandlerOGG;
using Audio::MakeSampleKey;
using Audio::SampleFormat;
using audio_test::Bytes;
using audio_test::EncodeVorbis;
using audio_test::MemoryFiles;
using audio_test::MusicSamples;
using audio_test::ReferenceDecode;
using audio_test::VorbisOptions;

constexpr int kMusicRate = 44100;

// The seconds are turned into whole frames at 44100 Hz, so 2.5 gives 110250. Without a comment in
// the list the handler has to find the length in the stream.
Bytes MusicFile(double seconds, int channels, std::vector<std::string> comments = {},
                float quality = 0.2f) {
  auto frames = static_cast<size_t>(seconds * kMusicRate);
  VorbisOptions options;
  options.channels = channels;
  options.quality = quality;
  options.comments = std::move(comments);
  return EncodeVorbis(MusicSamples(frames, channels, kMusicRate), options);
}

// Reads every frame of the format in blocks of the given size, as a stream does.
std::vector<int16_t> ReadAll(CSSampleHandlerOGG& handler, uint32_t block_frames) {
  std::optional<SampleFormat> format = handler.GetFormat();
  if (!format) return {};
  std::vector<int16_t> out(static_cast<size_t>(format->frames) * format->channels);
  for (uint32_t frame = 0; frame < format->frames; frame += block_frames) {
    // The last block is usually short: 132300 frames in blocks of 4096 make 32 full blocks and one
    // of 1228.
    uint32_t n = std::min(block_frames, format->frames - frame);
    handler.Read(out.data() + static_cast<size_t>(frame) * format->channels, frame, n, nullptr);
  }
  return out;
}

// The decoded stream followed by the silence that fills the sound up to its frame count.
void ExpectStreamThenSilence(const std::vector<int16_t>& decoded,
                             const std::vector<int16_t>& reference) {
  // Has to come first, because the comparisons below read reference.size() samples from decoded
  // without checking its end.
  ASSERT_GE(decoded.size(), reference.size());
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), decoded.begin()))
      << "first difference at sample "
      << std::mismatch(reference.begin(), reference.end(), decoded.begin()).first -
             reference.begin();
  EXPECT_TRUE(std::all_of(decoded.begin() + static_cast<ptrdiff_t>(reference.size()), decoded.end(),
                          [](int16_t v) { return v == 0; }));
}

// Serves files from memory for the handlers under test. The counter in Open gives each file its
// own name and so its own key, which lets one test hold several handlers at once.
class OggHandlerTest : public ::testing::Test {
 protected:
  std::unique_ptr<CSSampleHandlerOGG> Open(
      const Bytes& file, uint32_t whole_file_limit = CSSampleHandlerOGG::kWholeFileLimit) {
    std::string name = "music" + std::to_string(next_++) + ".ogg";
    files_.Add(name, file);
    return std::make_unique<CSSampleHandlerOGG>(MakeSampleKey(name), whole_file_limit);
  }
  MemoryFiles files_;
  int next_ = 0;
};

TEST(VorbisSampleToPcm, ScalesTruncatesAndClamps) {
  struct Case {
    float in;
    int16_t out;
  };
  // The values fit a scale of 32765 with the fraction cut off toward zero: 0.5 gives 16382.5 and
  // becomes 16382, and -0.5 becomes -16382, where rounding down would give -16383. 1.00003 gives
  // about 32765.98, which rounding to nearest would lift to 32766. Results stop at 32766 above and
  // -32767 below, infinities included. NaN fails every ordered comparison, so clamping alone would
  // not settle it.
  const Case cases[] = {
      {0.0f, 0},
      {1.0f, 32765},
      {-1.0f, -32765},
      {0.5f, 16382},
      {-0.5f, -16382},
      {1.00003f, 32765},
      {1.0001f, 32766},
      {2.0f, 32766},
      {-1.0001f, -32767},
      {-7.0f, -32767},
      {std::numeric_limits<float>::infinity(), 32766},
      {-std::numeric_limits<float>::infinity(), -32767},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Audio::VorbisSampleToPcm(c.in), c.out) << c.in;
  }
}

TEST_F(OggHandlerTest, DecodesWhatTheReferenceDecoderDecodesEitherWayOfReading) {
  struct Case {
    const char* name;
    int channels;
    double seconds;
    uint32_t whole_file_limit;
    uint32_t block_frames;
  };
  // The block sizes vary so that reads end at different places in the decoded data; 10007 divides
  // into no power of two, so its reads keep shifting against the codec's blocks.
  const Case cases[] = {
      {"mono, whole file", 1, 2.0, CSSampleHandlerOGG::kWholeFileLimit, 65536},
      {"mono, two halves", 1, 2.0, 0, 10007},
      {"stereo, whole file", 2, 2.5, CSSampleHandlerOGG::kWholeFileLimit, 4096},
      {"stereo, two halves", 2, 2.5, 0, 65536},
      {"stereo, long file in halves", 2, 12.0, CSSampleHandlerOGG::kWholeFileLimit, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The comment carries the length in milliseconds, "size=2500" for 2.5 seconds. A value shorter
    // than the sound would cut the frame count and could leave ReadAll with fewer samples than the
    // reference.
    Bytes file = MusicFile(c.seconds, c.channels,
                           {"size=" + std::to_string(static_cast<int>(c.seconds * 1000))});
    auto handler = Open(file, c.whole_file_limit);
    EXPECT_EQ(handler->IsWholeFile(), file.size() <= c.whole_file_limit);
    std::optional<SampleFormat> format = handler->GetFormat();
    ASSERT_TRUE(format);
    EXPECT_EQ(format->channels, c.channels);
    EXPECT_EQ(format->bits, 16);
    std::vector<int16_t> reference = ReferenceDecode(file);
    ExpectStreamThenSilence(ReadAll(*handler, c.block_frames), reference);
    // Reading to the end leaves the handler open; only damage closes it, as the corrupt page test
    // shows.
    EXPECT_TRUE(handler->IsOpen());
  }
}

TEST_F(OggHandlerTest, HoldsFilesUpTo64KBWhole) {
  Bytes file = MusicFile(3.0, 2);
  // Without this the resize calls below could cut music off instead of adding zeros.
  ASSERT_LT(file.size(), 65536u);
  std::vector<int16_t> reference = ReferenceDecode(file);
  // Bytes after the last page do not belong to the stream.
  Bytes exact = file, over = file;
  exact.resize(65536, 0);
  // One byte over the limit is enough to change how the file is read, while the decoded sound must
  // stay the same.
  over.resize(65537, 0);
  auto whole = Open(exact);
  auto halves = Open(over);
  EXPECT_TRUE(whole->IsWholeFile());
  EXPECT_FALSE(halves->IsWholeFile());
  ExpectStreamThenSilence(ReadAll(*whole, 8192), reference);
  ExpectStreamThenSilence(ReadAll(*halves, 8192), reference);
}

TEST_F(OggHandlerTest, FrameCountComesFromTheSizeCommentCappedByTheStream) {
  // Two seconds of sound: the stream's last page says 88,200 frames.
  struct Case {
    const char* name;
    std::vector<std::string> comments;
    int32_t length_ms;
    uint32_t frames;
  };
  // The comment's milliseconds become frames, are capped at the stream's 88200, and then get half
  // a second, 22050 frames, on top. So 500 ms gives 22050 + 22050 = 44100, and 9000000 ms is cut
  // to 88200 + 22050 = 110250. That long value times 44100 does not fit in 32 bits, so the case
  // also covers the width of the product.
  const Case cases[] = {
      {"size=2000", {"size=2000"}, 2000, 44100 * 2000 / 1000 + 22050},
      {"shorter than the stream", {"size=500"}, 500, 22050 + 22050},
      {"the later comment counts", {"size=1000", "TITLE=x", "size=1500"}, 1500, 66150 + 22050},
      {"longer than the stream", {"size=9000000"}, 9000000, 88200 + 22050},
      {"no comment: an hour, capped by the stream", {}, 0, 88200 + 22050},
      {"no number", {"size=abc"}, 0, 88200 + 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto handler = Open(MusicFile(2.0, 2, c.comments));
    std::optional<SampleFormat> format = handler->GetFormat();
    ASSERT_TRUE(format);
    // The comment's own value is reported uncapped, and 0 stands for a missing or unreadable
    // number.
    EXPECT_EQ(handler->CommentLengthMs(), c.length_ms);
    EXPECT_EQ(format->rate, kMusicRate);
    EXPECT_EQ(format->frames, c.frames);
  }
}

TEST_F(OggHandlerTest, ReadAtFrameZeroAfterDeliveryStartsOver) {
  for (uint32_t limit : {CSSampleHandlerOGG::kWholeFileLimit, 0u}) {
    SCOPED_TRACE(limit);
    Bytes file = MusicFile(3.0, 2, {"size=3000"});
    std::vector<int16_t> reference = ReferenceDecode(file);
    auto handler = Open(file, limit);
    ASSERT_TRUE(handler->GetFormat());

    std::vector<int16_t> first(30000 * 2), again(30000 * 2);
    handler->Read(first.data(), 0, 30000, nullptr);
    EXPECT_EQ(handler->FramesDelivered(), 30000u);
    // Any other start frame continues in file order.
    std::vector<int16_t> next(1000 * 2);
    handler->Read(next.data(), 12345, 1000, nullptr);
    // The start frame 12345 has no effect: the read goes on at frame 30000, which is sample 60000
    // in stereo.
    EXPECT_TRUE(std::equal(next.begin(), next.end(), reference.begin() + 60000));

    handler->Read(again.data(), 0, 30000, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), reference.begin()));

    // Seeking backward starts over; forward skips decoded frames.
    EXPECT_EQ(handler->Seek(10), 0u);
    // The seek to 10 lies behind the 30000 frames delivered, so it went back to 0 and stayed
    // there. This one moves forward from 0 and returns the frame it reached.
    EXPECT_EQ(handler->Seek(5000), 5000u);
    handler->Read(next.data(), 5000, 1000, nullptr);
    EXPECT_TRUE(std::equal(next.begin(), next.end(), reference.begin() + 10000));
  }
}

TEST_F(OggHandlerTest, ReadingPastTheEndGivesSilence) {
  Bytes file = MusicFile(1.0, 1, {"size=1000"});
  std::vector<int16_t> reference = ReferenceDecode(file);
  auto handler = Open(file);
  ASSERT_TRUE(handler->GetFormat());
  // The fill value is not zero, so a sample that Read leaves alone fails the silence check. The
  // extra 30000 frames also go beyond the 22050 that the handler adds to the stream.
  std::vector<int16_t> out(reference.size() + 30000, 0x5555);
  handler->Read(out.data(), 0, static_cast<uint32_t>(out.size()), nullptr);
  ExpectStreamThenSilence(out, reference);
  EXPECT_TRUE(handler->IsAtEnd());
}

TEST_F(OggHandlerTest, PagesThatDecodeToMoreThanTheRingLoseNoFrames) {
  // Digital silence packs hundreds of packets into one page.
  const size_t silent = 8 * kMusicRate;
  std::vector<float> samples(silent * 2, 0.0f);
  // Music has to follow the silence: a frame lost among zeros would go unnoticed, but here it
  // shifts the music and breaks the comparison.
  std::vector<float> music = MusicSamples(kMusicRate, 2, kMusicRate);
  samples.insert(samples.end(), music.begin(), music.end());
  VorbisOptions options;
  Bytes file = EncodeVorbis(samples, options);

  // The fixture must hold such a page for the test to mean anything.
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  ogg_page page;
  int64_t previous = 0, widest = 0;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    int64_t granule = ogg_page_granulepos(&page);
    // A granule position of -1 means that no packet ends on the page, so it says nothing about the
    // frame count.
    if (granule < 0) continue;
    widest = std::max(widest, granule - previous);
    previous = granule;
  }
  ogg_sync_clear(&sync);
  // A stereo frame of 16-bit samples takes 4 bytes, so this compares the decoded size of the
  // widest page with the ring.
  ASSERT_GT(widest * 4, CSSampleHandlerOGG::kRingBytes);

  std::vector<int16_t> reference = ReferenceDecode(file);
  auto handler = Open(file, 0);
  ExpectStreamThenSilence(ReadAll(*handler, 65536), reference);
}

TEST_F(OggHandlerTest, RefusesWhatItCannotPlay) {
  VorbisOptions three;
  three.channels = 3;
  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes wav = audio_test::MakeWav(1, 22050, 16, Bytes(9000, 0));
  Bytes music = MusicFile(1.0, 1);
  // In the last case 58 bytes are one whole Ogg page: 27 header bytes, one segment table entry and
  // the 30-byte Vorbis identification packet. The comment and setup headers that a decoder also
  // needs are gone.
  const Case cases[] = {
      {"empty", {}},
      {"a WAV file", wav},
      {"three channels", EncodeVorbis(MusicSamples(4410, 3, kMusicRate), three)},
      {"only the first page", Bytes(music.begin(), music.begin() + 58)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto handler = Open(c.file);
    EXPECT_EQ(handler->GetFormat(), std::nullopt);
    EXPECT_FALSE(handler->IsOpen());
    int16_t out[4] = {1, 2, 3, 4};
    handler->Read(out, 0, 2, nullptr);  // nothing happens
    // A refused file leaves the buffer as it was, unlike a read past the end, which writes zeros.
    EXPECT_EQ(out[0], 1);
  }
}

TEST_F(OggHandlerTest, TruncatedFilesDecodeWhatTheyHoldOrFailCleanly) {
  Bytes file = MusicFile(4.0, 2, {"size=4000"});
  // The cuts range from inside the first page, at 30 bytes, to a last page that lacks a single
  // byte.
  for (size_t keep :
       {size_t{30}, size_t{200}, size_t{3000}, file.size() / 3, file.size() / 2, file.size() - 1}) {
    SCOPED_TRACE(keep);
    Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(keep));
    for (uint32_t limit : {CSSampleHandlerOGG::kWholeFileLimit, 0u}) {
      auto handler = Open(cut, limit);
      std::optional<SampleFormat> format = handler->GetFormat();
      if (!format) {
        EXPECT_FALSE(handler->IsOpen());
        // There is nothing to compare, and ReferenceDecode throws on a file that libvorbisfile
        // cannot open.
        continue;
      }
      // The sound is as long as what is left of it, and decodes like it.
      std::vector<int16_t> reference = ReferenceDecode(cut);
      // The comment still promises four seconds, so the bound shows that the remaining stream sets
      // the length. It allows the added half second and 4096 frames of slack.
      EXPECT_LE(format->frames, reference.size() / 2 + kMusicRate / 2 + 4096);
      ExpectStreamThenSilence(ReadAll(*handler, 65536), reference);
    }
  }
}

TEST_F(OggHandlerTest, ACorruptPageEndsTheSoundInSilence) {
  Bytes file = MusicFile(3.0, 2, {"size=3000"});
  // XOR with a nonzero value is sure to change the byte.
  file[file.size() / 2] ^= 0x5A;  // the page's checksum no longer holds
  auto handler = Open(file);
  std::optional<SampleFormat> format = handler->GetFormat();
  ASSERT_TRUE(format);
  std::vector<int16_t> out(static_cast<size_t>(format->frames) * 2, 0x5555);
  handler->Read(out.data(), 0, format->frames, nullptr);
  EXPECT_FALSE(handler->IsOpen());
  EXPECT_EQ(out.back(), 0);
  // The music peaks near 0.46 * 32765, about 15000, well under 0x5555 = 21845, so a sample with
  // that value was never written.
  EXPECT_EQ(std::count(out.begin(), out.end(), 0x5555), 0);
  // A closed handler reads nothing more.
  handler->Read(out.data(), 0, 10, nullptr);
  EXPECT_EQ(handler->GetFormat(), std::nullopt);
}

}  // namespace
