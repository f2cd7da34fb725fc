/*
 * Tests the WAV writer and reader, the Vorbis encoder, the claiming and cleaning of output
 * folders, and the job runner. What the writers make is decoded by the soundcheck readers and not
 * by ReadWav, so a mistake shared by WavBytes and ReadWav would still show. ReadWav gets files put
 * together by hand with FmtBody, Chunk and Riff, in that order from the inside out, which allows
 * malformed ones. The folder tests each work in a temporary directory of their own.
 */
#include "tools/sound_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "sound_checks.h"

namespace {

namespace fs = std::filesystem;
using namespace tools::sound;

// Writes the id, the body's length as four little-endian bytes, then the body. No pad byte is
// added, so a caller with an odd body must append one itself.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string out = id;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((body.size() >> (8 * i)) & 0xff));
  return out + body;
}

// Builds the 16-byte PCM format body, working out block align and byte rate: 2 channels at 44100
// Hz and 16 bits give 4 and 176400. The values are not checked, so that tests can describe formats
// ReadWav must refuse.
std::string FmtBody(int tag, int channels, int rate, int bits) {
  std::string b;
  auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  int align = channels * bits / 8;
  put(static_cast<uint32_t>(tag), 2);
  put(static_cast<uint32_t>(channels), 2);
  put(static_cast<uint32_t>(rate), 4);
  put(static_cast<uint32_t>(rate * align), 4);
  put(static_cast<uint32_t>(align), 2);
  put(static_cast<uint32_t>(bits), 2);
  return b;
}

// "WAVE" is part of the body, so the RIFF size counts it along with the chunks.
std::string Riff(const std::string& chunks) {
  std::string body = "WAVE" + chunks;
  return Chunk("RIFF", body);
}

TEST(WavBytes, ShortSoundsArePaddedWithSilenceToTheSizeTheGameReads) {
  struct Case {
    size_t frames;
    int channels;
  };
  // The cases sit around the limit: 2037 stereo frames or 4074 mono ones are 8148 bytes, which
  // with a 44-byte header make exactly the 8192 that ReadWavStrict demands. The first three are
  // shorter, the last longer.
  for (Case c :
       {Case{0, 1}, Case{1, 2}, Case{100, 1}, Case{2037, 2}, Case{4074, 1}, Case{5000, 2}}) {
    SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.channels) + " channels");
    // A value other than 0, so that the sound can be told from the padding after it.
    std::vector<int16_t> samples(c.frames * static_cast<size_t>(c.channels), 1000);
    std::string bytes = WavBytes(samples, c.channels, 22050);
    soundcheck::Pcm pcm = soundcheck::ReadWavStrict(bytes);
    ASSERT_EQ(pcm.problem, "");
    EXPECT_GE(bytes.size(), kMinimumWavBytes);
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.rate, 22050);
    // Stops the test here if samples are missing, because std::equal below would read past the end
    // of the shorter vector.
    ASSERT_GE(pcm.samples.size(), samples.size());
    // The sound first, then nothing but silence.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), pcm.samples.begin()));
    EXPECT_TRUE(std::all_of(pcm.samples.begin() + static_cast<std::ptrdiff_t>(samples.size()),
                            pcm.samples.end(), [](int16_t s) { return s == 0; }));
    // Padding only where needed: a long sound keeps its own length.
    if (44 + samples.size() * 2 >= kMinimumWavBytes) {
      EXPECT_EQ(pcm.samples.size(), samples.size());
    }
  }
}

TEST(ReadWav, TakesWhatEspeakWritesAndRefusesWhatItCannotPlay) {
  // Eight bytes are four 16-bit samples. The table counts samples over all channels, so mono and
  // stereo rows both expect 4.
  std::string pcm16(8, '\x10');
  std::string odd_list = Chunk("LIST", "abc") + std::string(1, '\0');  // odd chunk, padded
  struct Case {
    const char* what;
    std::string file;
    bool ok;
    int channels;
    size_t samples;
  };
  // The data size claims 0x7fffffff bytes while only eight follow; the reader has to take the four
  // samples that are there. The surrounding RIFF size is still correct.
  std::string streamed = Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16)) + "data" +
                              std::string("\xff\xff\xff\x7f", 4) + pcm16);
  // In rows that must be refused, channels and samples are only fillers: the loop moves on before
  // comparing them.
  const Case cases[] = {
      {"plain 16-bit mono", Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 16)) + Chunk("data", pcm16)),
       true, 1, 4},
      {"odd chunk before data",
       Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + odd_list + Chunk("data", pcm16)), true, 2, 4},
      {"data size past the end (streamed output)", streamed, true, 1, 4},
      {"8-bit stereo",
       Riff(Chunk("fmt ", FmtBody(1, 2, 8000, 8)) + Chunk("data", std::string(6, '\x80'))), true, 2,
       6},
      {"float samples", Riff(Chunk("fmt ", FmtBody(3, 1, 44100, 32)) + Chunk("data", pcm16)), false,
       0, 0},
      {"three channels", Riff(Chunk("fmt ", FmtBody(1, 3, 44100, 16)) + Chunk("data", pcm16)),
       false, 0, 0},
      {"no data chunk", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 16))), false, 0, 0},
      {"data before fmt", Riff(Chunk("data", pcm16) + Chunk("fmt ", FmtBody(1, 1, 44100, 16))),
       false, 0, 0},
      {"short fmt", Riff(Chunk("fmt ", std::string(8, '\0')) + Chunk("data", pcm16)), false, 0, 0},
      {"not RIFF", std::string("RIFX") + std::string(40, '\0'), false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PcmData out;
    std::string error;
    ASSERT_EQ(ReadWav(c.file, out, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.samples.size(), c.samples);
  }
}

TEST(ReadWav, ConvertsEightBitToSignedSixteen) {
  // Listed as characters because a string literal would end at the leading zero byte. Each value
  // becomes (byte - 128) * 256, so 0x81 gives 256 and 0xff gives 32512.
  std::string data = {'\x00', '\x80', '\xff', '\x81'};
  PcmData out;
  std::string error;
  ASSERT_TRUE(
      ReadWav(Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", data)), out, error));
  EXPECT_EQ(out.samples, (std::vector<int16_t>{-32768, 0, 32512, 256}));
}

// The amplitude is the peak, as a fraction of full scale, and the wave starts at zero.
std::vector<float> Sine(size_t frames, int rate, double hz, double amplitude) {
  std::vector<float> out(frames);
  for (size_t i = 0; i < frames; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return out;
}

TEST(EncodeVorbis, DecodesToTheSameLengthItsSizeCommentGives) {
  struct Case {
    int channels;
    int rate;
    size_t frames;
  };
  // Covers whole seconds, a length that ends between two milliseconds, a sound of just 10 ms, and
  // a short stereo one.
  for (Case c : {Case{1, 22050, 22050}, Case{2, 44100, 44100 * 3 + 123}, Case{1, 44100, 441},
                 Case{2, 22050, 5000}}) {
    SCOPED_TRACE(std::to_string(c.channels) + " ch " + std::to_string(c.rate) + " Hz " +
                 std::to_string(c.frames) + " frames");
    std::vector<float> left = Sine(c.frames, c.rate, 440, 0.5),
                       right = Sine(c.frames, c.rate, 660, 0.4);
    std::vector<const float*> channels = {left.data()};
    if (c.channels == 2) channels.push_back(right.data());
    std::string bytes, error;
    ASSERT_TRUE(EncodeVorbis(channels, c.frames, c.rate, 0.2f, 7, "test", bytes, error)) << error;
    soundcheck::Pcm pcm = soundcheck::DecodeOgg(bytes);
    ASSERT_EQ(pcm.problem, "");
    EXPECT_EQ(pcm.channels, c.channels);
    EXPECT_EQ(pcm.rate, c.rate);
    EXPECT_EQ(pcm.Frames(), c.frames);
    ASSERT_EQ(pcm.size_comments.size(), 1u);
    long ms = soundcheck::SizeCommentValue(pcm.size_comments[0]);
    EXPECT_EQ(pcm.size_comments[0], std::to_string(ms));  // plain decimal
    // The game counts rate x size / 1000 frames of sound: never more than there are, and short
    // of them by less than a millisecond.
    uint64_t counted = static_cast<uint64_t>(c.rate) * static_cast<uint64_t>(ms) / 1000;
    EXPECT_LE(counted, pcm.Frames());
    // For 5000 frames at 22050 Hz the comment says 226 ms, which counts 4983 frames. That is 17
    // short, under the limit of 23.
    EXPECT_LT(pcm.Frames() - counted, static_cast<uint64_t>(c.rate / 1000 + 1));
    soundcheck::Levels levels = soundcheck::Measure(pcm.samples);
    // The left channel, at 0.5, is the louder one and sets the peak. The codec is lossy, so the
    // peak only comes back roughly.
    EXPECT_NEAR(levels.peak, 0.5, 0.08);
    // The same input gives the same bytes.
    std::string again;
    ASSERT_TRUE(EncodeVorbis(channels, c.frames, c.rate, 0.2f, 7, "test", again, error));
    EXPECT_EQ(again, bytes);
  }
}

TEST(EncodeVorbis, RefusesWhatCannotCarryALength) {
  // Ten frames at 44100 Hz last about 0.23 ms, which rounds down to 0.
  std::vector<float> samples(10, 0.0f);
  std::string bytes, error;
  // Under a millisecond would write "size=0", which the game reads as one hour.
  EXPECT_FALSE(EncodeVorbis({samples.data()}, samples.size(), 44100, 0.2f, 1, "", bytes, error));
  EXPECT_FALSE(error.empty());
  std::vector<float> long_enough(1000, 0.0f);
  // 1000 frames are about 22 ms, long enough to carry a length, so the channel count is what gets
  // this refused.
  std::vector<const float*> three = {long_enough.data(), long_enough.data(), long_enough.data()};
  EXPECT_FALSE(EncodeVorbis(three, long_enough.size(), 44100, 0.2f, 1, "", bytes, error));
}

TEST(LengthMilliseconds, RoundsDown) {
  EXPECT_EQ(LengthMilliseconds(44100, 44100), 1000u);
  EXPECT_EQ(LengthMilliseconds(44099, 44100), 999u);
  // Five hours are 793,800,000 frames, and multiplying by 1000 before dividing needs more than 32
  // bits.
  EXPECT_EQ(LengthMilliseconds(uint64_t{44100} * 3600 * 5, 44100), uint64_t{3600} * 5000);
  // A rate of 0 must give 0 and not divide by it.
  EXPECT_EQ(LengthMilliseconds(100, 0), 0u);
}

// Gives each test its own root, named after the process and the test so that parallel runs do not
// meet. SetUp clears leftovers but does not create the folder, so a first claim sees one that does
// not exist yet.
class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("zanthelo-soundout-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Makes the parent folders too, because opening a file for writing does not create them.
  void Touch(const std::string& name) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name) << "x";
  }
  fs::path root_;
};

TEST_F(OutputFolderTest, ClaimsOnlyNewEmptyOrItsOwnFolders) {
  std::string error;
  EXPECT_TRUE(ClaimOutputFolder(root_.string(), error)) << error;  // new
  EXPECT_TRUE(ClaimOutputFolder(root_.string(), error)) << error;  // its own
  fs::path foreign = root_ / "foreign";
  fs::create_directories(foreign);
  EXPECT_TRUE(ClaimOutputFolder(foreign.string(), error)) << error;  // empty
  fs::path occupied = root_ / "occupied";
  fs::create_directories(occupied);
  std::ofstream(occupied / "notes.txt") << "mine";
  // A refusal has to give a reason and leave the stranger's file where it was.
  EXPECT_FALSE(ClaimOutputFolder(occupied.string(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::exists(occupied / "notes.txt"));
}

TEST_F(OutputFolderTest, RemovesOnlyFilesNoLongerMade) {
  std::string error;
  // Has to come before the Touch calls: once files are in it, an unclaimed folder would be
  // refused.
  ASSERT_TRUE(ClaimOutputFolder(root_.string(), error));
  Touch("menu/click.wav");
  Touch("menu/old.wav");
  Touch("music/a/menu.ogg");
  // The names to keep are relative to the root and use forward slashes.
  RemoveStaleFiles(root_.string(), {"menu/click.wav", "music/a/menu.ogg"});
  EXPECT_TRUE(fs::exists(root_ / "menu/click.wav"));
  EXPECT_TRUE(fs::exists(root_ / "music/a/menu.ogg"));
  EXPECT_FALSE(fs::exists(root_ / "menu/old.wav"));
  // The folder stays claimable after a cleanup.
  EXPECT_TRUE(ClaimOutputFolder(root_.string(), error)) << error;
}

TEST(RunJobs, RunsEveryJobOnceAndReportsFailuresInOrder) {
  // One thread runs the jobs in turn; with 3 or 16 they may finish in any order, yet the errors
  // must come out by job number.
  for (unsigned threads : {1u, 3u, 16u}) {
    std::vector<int> runs(20, 0);
    std::vector<std::string> errors;
    bool ok = RunJobs(
        runs.size(), threads,
        [&runs](size_t i, std::string& error) {
          // Each job adds only to its own element, so no lock is needed; a job run twice or left
          // out shows up as a count other than 1.
          ++runs[i];
          if (i % 7 == 3) error = "job " + std::to_string(i);
          return i % 7 != 3;
        },
        errors);
    EXPECT_FALSE(ok);
    // Failed jobs must not stop the rest: all 20 run although 3, 10 and 17 fail.
    EXPECT_EQ(runs, std::vector<int>(20, 1));
    EXPECT_EQ(errors, (std::vector<std::string>{"job 3", "job 10", "job 17"}));
  }
}

}  // namespace
