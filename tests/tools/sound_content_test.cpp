// The game's generated sounds: the catalogue rendered here, and the files the build made.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "sound_checks.h"
#include "tools/music.h"
#include "tools/sound_effects.h"
#include "tools/sound_files.h"
#include "tools/voices.h"

namespace {

namespace fs = std::filesystem;
using namespace tools::sound;

const fs::path kSounds = fs::path(ZANTHELO_BINARY_DIR) / "tools/generated_sounds/res-common/sounds";
const fs::path kVoices = fs::path(ZANTHELO_BINARY_DIR) / "tools/generated_voices/res-common/sounds";

// Audible, with headroom, and never at the rails.
void ExpectWellLevelled(const std::vector<int16_t>& samples, double min_rms) {
  soundcheck::Levels levels = soundcheck::Measure(samples);
  EXPECT_GT(levels.peak, 0.25);
  EXPECT_LT(levels.peak, 0.99);
  EXPECT_GT(levels.rms, min_rms);
  EXPECT_EQ(levels.clipped, 0u);
}

// A decoded Ogg file as the game's decoder takes it: one "size=" comment in plain decimal
// whose frame count lies within a millisecond below the stream's length.
void ExpectPlayableOgg(const std::string& bytes, double min_rms) {
  soundcheck::Pcm pcm = soundcheck::DecodeOgg(bytes);
  ASSERT_EQ(pcm.problem, "");
  ASSERT_GE(pcm.channels, 1);
  ASSERT_LE(pcm.channels, 2);
  ASSERT_EQ(pcm.size_comments.size(), 1u);
  long ms = soundcheck::SizeCommentValue(pcm.size_comments[0]);
  EXPECT_EQ(pcm.size_comments[0], std::to_string(ms));
  ASSERT_GT(ms, 0);
  uint64_t counted = static_cast<uint64_t>(pcm.rate) * static_cast<uint64_t>(ms) / 1000;
  EXPECT_LE(counted, pcm.Frames());
  EXPECT_LT(pcm.Frames() - counted, static_cast<uint64_t>(pcm.rate / 1000 + 1));
  ExpectWellLevelled(pcm.samples, min_rms);
}

TEST(SoundEffects, EveryEffectIsAShortLevelledWavThatRendersTheSameTwice) {
  std::set<std::string> names;
  for (const EffectRecipe& recipe : EffectRecipes()) {
    SCOPED_TRACE(recipe.name);
    EXPECT_TRUE(names.insert(recipe.name).second) << "named twice";
    Stereo sound = RenderEffect(recipe);
    std::string bytes = WavBytes(ToPcm16(sound, 2), 2, sound.rate());
    soundcheck::Pcm pcm = soundcheck::ReadWavStrict(bytes);
    ASSERT_EQ(pcm.problem, "");
    EXPECT_EQ(pcm.rate, kEffectRate);
    EXPECT_GT(sound.seconds(), 0.1);
    EXPECT_LT(sound.seconds(), 4.0);
    ExpectWellLevelled(pcm.samples, 0.01);
    // A clean end: the last samples have faded out.
    soundcheck::Levels end =
        soundcheck::Measure(std::vector<int16_t>(pcm.samples.end() - 64, pcm.samples.end()));
    EXPECT_LT(end.peak, 0.01);
    Stereo again = RenderEffect(recipe);
    EXPECT_EQ(WavBytes(ToPcm16(again, 2), 2, again.rate()), bytes);
  }
}

TEST(Music, ShortRendersOfBothStylesAreDeterministicAndEncodeWithTheirLength) {
  std::map<MusicStyle, const TrackSpec*> one_of_each;
  for (const TrackSpec& track : MusicTracks()) one_of_each.emplace(track.style, &track);
  ASSERT_EQ(one_of_each.size(), 2u);
  for (const auto& [style, track] : one_of_each) {
    SCOPED_TRACE(track->name);
    Stereo first = RenderMusic(*track, 6);
    Stereo second = RenderMusic(*track, 6);
    double bar = 4 * 60.0 / track->bpm;
    EXPECT_NEAR(first.seconds(), 6 * bar + 1.5, 0.01);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    // Left and right differ: the mix is stereo.
    EXPECT_NE(first.left, first.right);
    std::string bytes, again, error;
    std::vector<const float*> channels = {first.left.data(), first.right.data()};
    ASSERT_TRUE(EncodeVorbis(channels, first.frames(), first.rate(), 0.2f, 5, "t", bytes, error));
    ASSERT_TRUE(EncodeVorbis(channels, first.frames(), first.rate(), 0.2f, 5, "t", again, error));
    EXPECT_EQ(again, bytes);
    ExpectPlayableOgg(bytes, 0.05);
  }
}

TEST(Music, TracksAreLoopsOfAMinuteOrMore) {
  for (const TrackSpec& track : MusicTracks()) {
    SCOPED_TRACE(track.name);
    double seconds = FullLengthBars() * 4 * 60.0 / track.bpm;
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 120.0);
  }
}

std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).generic_string();
    if (entry.is_regular_file() && relative[0] != '.') names.insert(relative);
  }
  return names;
}

TEST(BuiltSounds, EveryEffectFileIsAValidWavOfTheCatalogue) {
  ASSERT_TRUE(fs::is_directory(kSounds)) << kSounds << " missing: build the content pack first";
  std::set<std::string> expected;
  for (const EffectRecipe& recipe : EffectRecipes()) expected.insert(recipe.name);
  std::set<std::string> wavs;
  for (const std::string& name : FilesBelow(kSounds)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) wavs.insert(name);
  }
  EXPECT_EQ(wavs, expected);
  for (const std::string& name : wavs) {
    SCOPED_TRACE(name);
    soundcheck::Pcm pcm = soundcheck::ReadWavStrict(soundcheck::ReadBytes(kSounds / name));
    ASSERT_EQ(pcm.problem, "");
    ExpectWellLevelled(pcm.samples, 0.01);
  }
}

TEST(BuiltSounds, ToolOutputIsTheCatalogueRenderedAgain) {
  // The file the build wrote and a render in this process agree to the byte.
  const EffectRecipe& recipe = EffectRecipes().front();
  Stereo sound = RenderEffect(recipe);
  EXPECT_EQ(soundcheck::ReadBytes(kSounds / recipe.name),
            WavBytes(ToPcm16(sound, 2), 2, sound.rate()));
}

TEST(BuiltSounds, EveryMusicTrackDecodesToTheLengthItsCommentGives) {
  std::set<std::string> expected, oggs;
  for (const TrackSpec& track : MusicTracks()) expected.insert(track.name);
  for (const std::string& name : FilesBelow(kSounds)) {
    if (name.compare(name.size() - 4, 4, ".ogg") == 0) oggs.insert(name);
  }
  EXPECT_EQ(oggs, expected);
  for (const std::string& name : oggs) {
    SCOPED_TRACE(name);
    ExpectPlayableOgg(soundcheck::ReadBytes(kSounds / name), 0.05);
  }
}

TEST(BuiltSounds, EveryVoiceOverIsSpokenInBothVoices) {
  ASSERT_TRUE(fs::is_directory(kVoices)) << kVoices << " missing: build the content pack first";
  std::string error;
  std::vector<VoiceLine> lines;
  ASSERT_TRUE(ReadVoiceLines(
      soundcheck::ReadBytes(fs::path(ZANTHELO_CONTENT_DIR) / "res-common/common/voiceovers.xml"),
      lines, error))
      << error;
  std::set<std::string> expected;
  for (const VoiceLine& line : lines)
    expected.insert(std::string(Voices()[line.voice].folder) + "/" + line.file);
  EXPECT_EQ(FilesBelow(kVoices), expected);
  std::map<std::string, std::set<std::string>> by_voice;
  for (const std::string& name : expected)
    by_voice[name.substr(0, name.rfind('/'))].insert(name.substr(name.rfind('/')));
  ASSERT_EQ(by_voice.size(), 2u);
  EXPECT_EQ(by_voice.begin()->second, by_voice.rbegin()->second);
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    std::string bytes = soundcheck::ReadBytes(kVoices / name);
    ExpectPlayableOgg(bytes, 0.03);
    soundcheck::Pcm pcm = soundcheck::DecodeOgg(bytes);
    // A spoken line: a short phrase, not a clipped word or a stuck synthesiser.
    double seconds = static_cast<double>(pcm.Frames()) / static_cast<double>(pcm.rate);
    EXPECT_GT(seconds, 0.25);
    EXPECT_LT(seconds, 5.0);
  }
}

}  // namespace
