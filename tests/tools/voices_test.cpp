/*
 * Checks the path from an XML voice list to spoken Ogg files at three depths. ReadVoiceLines is
 * called on short strings and must pair files with spoken text or refuse with a reason.
 * FinishVoice gets synthetic samples, so trimming, level and fade can be measured without a speech
 * engine. VoicegenTest then runs the built generator as a child process inside a temporary folder
 * and reads back what it wrote. That folder is the state its tests work on, emptied before and
 * removed after a test.
 */
#include "tools/voices.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "sound_checks.h"
#include "tools/loudness.h"

namespace {

namespace fs = std::filesystem;
using namespace tools::sound;

// The attributes are pasted in unescaped, so a caller has to pass text that is already valid XML.
std::string Entry(const std::string& attributes) {
  return "<voiceovers><voiceover id=\"X\" " + attributes + "/></voiceovers>";
}

TEST(ReadVoiceLines, PairsEveryFileOfBothVoicesWithItsLine) {
  std::vector<VoiceLine> lines;
  std::string error;
  ASSERT_TRUE(
      ReadVoiceLines("<voiceovers>"
                     "<voiceover id=\"A\" male=\"a_1.ogg;a_2.ogg;\" female=\"a_1.ogg\" "
                     "say=\"Let&apos;s go!;Two\"/>"
                     "<voiceover id=\"B\" male=\"\" female=\"\" say=\"\"/>"
                     "</voiceovers>",
                     lines, error))
      << error;
  // Two male files and one female file make three lines, male first. Entry B has empty lists and
  // adds none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(std::string(Voices()[lines[0].voice].folder), "voices/male");
  EXPECT_EQ(lines[0].file, "a_1.ogg");
  // The entity itself ends in a semicolon, so it has to be decoded before the text is split at
  // semicolons. Splitting first would cut this line after "Let&apos".
  EXPECT_EQ(lines[0].text, "Let's go!");
  EXPECT_EQ(lines[1].file, "a_2.ogg");
  EXPECT_EQ(lines[1].text, "Two");
  EXPECT_EQ(std::string(Voices()[lines[2].voice].folder), "voices/female");
  // Counting starts again for the second voice: its first file takes the first text, not the one
  // after the male files.
  EXPECT_EQ(lines[2].text, "Let's go!");
}

TEST(ReadVoiceLines, RefusesListsItCannotSpeakOrNamesThatLeaveTheFolder) {
  const char* const bad[] = {
      "male=\"a.ogg;b.ogg\" female=\"\" say=\"One\"",  // more files than lines
      "male=\"../a.ogg\" female=\"\" say=\"One\"",    "male=\"sub/a.ogg\" female=\"\" say=\"One\"",
      "male=\"A.ogg\" female=\"\" say=\"One\"",       "male=\"a.mp3\" female=\"\" say=\"One\"",
      "male=\".ogg\" female=\"\" say=\"One\"",
  };
  for (const char* attributes : bad) {
    SCOPED_TRACE(attributes);
    // Fresh for each case, so an error left by the previous one cannot satisfy the check.
    std::vector<VoiceLine> lines;
    std::string error;
    EXPECT_FALSE(ReadVoiceLines(Entry(attributes), lines, error));
    EXPECT_FALSE(error.empty());
  }
  std::vector<VoiceLine> lines;
  std::string error;
  EXPECT_FALSE(ReadVoiceLines("<nothing/>", lines, error));
}

TEST(FinishVoice, TrimsTheSilenceAroundTheSpeechAndLevelsIt) {
  // Half a second of silence, 0.4 s of a quiet "voice" in stereo, a second of silence.
  PcmData speech;
  speech.channels = 2;
  speech.rate = 22050;
  // 22050 * 19 / 10 is 41895 frames, or 1.9 s: 0.5 s of silence, 0.4 s of tone and 1 s of silence.
  for (int i = 0; i < 22050 * 19 / 10; ++i) {
    double t = i / 22050.0;
    double v = (t >= 0.5 && t < 0.9) ? 0.1 * std::sin(2 * M_PI * 180 * t) : 0.0;
    // Samples are interleaved, so one frame takes two pushes of the same value, left then right.
    speech.samples.push_back(static_cast<int16_t>(v * 32767));
    speech.samples.push_back(static_cast<int16_t>(v * 32767));
  }
  Signal voice = FinishVoice(speech);
  // The result is one channel, so its size over the rate is its length. Anything under 0.9 s means
  // at least a second was trimmed from the 1.9 s.
  double seconds = voice.size() / 22050.0;
  EXPECT_GT(seconds, 0.4);
  EXPECT_LT(seconds, 0.9);
  double peak = 0.0;
  // The size stands for "none found yet". If no sample passed 0.05 it would remain, and the start
  // check below would fail.
  size_t first_loud = voice.size();
  for (size_t i = 0; i < voice.size(); ++i) {
    peak = std::max(peak, std::fabs(static_cast<double>(voice[i])));
    if (first_loud == voice.size() && std::fabs(voice[i]) > 0.05) first_loud = i;
  }
  // Levelled to the loudness plan's voice, under its peak ceiling.
  Stereo levelled(22050);
  // The meter takes a stereo signal. With the right side silent, the energy of the voice is
  // counted once rather than twice.
  levelled.left = voice;
  levelled.right.assign(voice.size(), 0.0f);
  EXPECT_NEAR(IntegratedLoudness(levelled), VoiceFileLoudness(), 0.5);
  EXPECT_LE(peak, VoiceFilePeak() + 1e-6);
  // The speech starts within a few hundredths of a second, after a fade-in from silence.
  EXPECT_LT(first_loud / 22050.0, 0.06);
  EXPECT_EQ(voice.front(), 0.0f);
}

TEST(FinishVoice, LeavesSilenceSilent) {
  PcmData speech;
  speech.channels = 1;
  speech.rate = 22050;
  // Silence has no level to scale from. A division by zero on the way would give NaN, which also
  // fails the comparison with 0.
  speech.samples.assign(1000, 0);
  Signal voice = FinishVoice(speech);
  EXPECT_TRUE(std::all_of(voice.begin(), voice.end(), [](float s) { return s == 0.0f; }));
}

class VoicegenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run in parallel out of each other's
    // folder.
    root_ = fs::temp_directory_path() /
            ("zanthelo-voicegen-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Returns the generator's exit code, or -1 if it did not exit normally. The stream is a
  // temporary that closes at the end of its statement, so the list is complete on disk before the
  // child starts.
  int Run(const std::string& xml, const fs::path& output) {
    std::ofstream(root_ / "voiceovers.xml") << xml;
    std::string command = std::string("'") + ZANTHELO_VOICEGEN + "' --voiceovers '" +
                          (root_ / "voiceovers.xml").string() + "' --espeak '" +
                          ZANTHELO_ESPEAK_NG + "' --output '" + output.string() +
                          "' --jobs 2 > /dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path root_;
};

TEST_F(VoicegenTest, SpeaksTheSameBytesEveryRun) {
  const std::string xml =
      "<voiceovers><voiceover id=\"G\" male=\"g_1.ogg;g_2.ogg\" female=\"g_1.ogg\""
      " say=\"Pick a mode and let&apos;s play!;Boom!\"/></voiceovers>";
  // Separate output folders make the second run produce its files afresh instead of finding the
  // first run's.
  ASSERT_EQ(Run(xml, root_ / "first"), 0);
  ASSERT_EQ(Run(xml, root_ / "second"), 0);
  for (const char* name : {"voices/male/g_1.ogg", "voices/male/g_2.ogg", "voices/female/g_1.ogg"}) {
    SCOPED_TRACE(name);
    std::string bytes = soundcheck::ReadBytes(root_ / "first" / name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(soundcheck::ReadBytes(root_ / "second" / name), bytes);
    soundcheck::Pcm pcm = soundcheck::DecodeOgg(bytes);
    ASSERT_EQ(pcm.problem, "");
    EXPECT_EQ(pcm.channels, 1);
  }
  // The two voices differ, and a long line takes longer than a short one.
  EXPECT_NE(soundcheck::ReadBytes(root_ / "first/voices/male/g_1.ogg"),
            soundcheck::ReadBytes(root_ / "first/voices/female/g_1.ogg"));
  EXPECT_GT(
      soundcheck::DecodeOgg(soundcheck::ReadBytes(root_ / "first/voices/male/g_1.ogg")).Frames(),
      soundcheck::DecodeOgg(soundcheck::ReadBytes(root_ / "first/voices/male/g_2.ogg")).Frames());
  // No scratch files are left where the pack would pick them up.
  EXPECT_FALSE(fs::exists(root_ / "first/.work"));
}

TEST_F(VoicegenTest, RemovesVoicesNoLongerListedAndFailsOnABadList) {
  ASSERT_EQ(
      Run("<voiceovers><voiceover id=\"G\" male=\"a.ogg;b.ogg\" say=\"One;Two\"/></voiceovers>",
          root_ / "out"),
      0);
  // The same output folder as before, now with a shorter list: b.ogg must go and a.ogg must stay.
  ASSERT_EQ(Run("<voiceovers><voiceover id=\"G\" male=\"a.ogg\" say=\"One\"/></voiceovers>",
                root_ / "out"),
            0);
  EXPECT_TRUE(fs::exists(root_ / "out/voices/male/a.ogg"));
  EXPECT_FALSE(fs::exists(root_ / "out/voices/male/b.ogg"));
  EXPECT_NE(Run("<voiceovers><voiceover id=\"G\" male=\"a.ogg;b.ogg\" say=\"One\"/></voiceovers>",
                root_ / "out"),
            0);
}

}  // namespace
