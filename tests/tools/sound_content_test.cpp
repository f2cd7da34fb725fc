// The game's generated sounds: the catalogue rendered here, and the files the build made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "sound_checks.h"
#include "tools/loudness.h"
#include "tools/music.h"
#include "tools/sound_effects.h"
#include "tools/sound_files.h"
#include "tools/voices.h"

namespace {

namespace fs = std::filesystem;
using namespace tools::sound;

const fs::path kSounds = fs::path(ZANTHELO_BINARY_DIR) / "tools/generated_sounds/res-common/sounds";
const fs::path kVoices = fs::path(ZANTHELO_BINARY_DIR) / "tools/generated_voices/res-common/sounds";

// Audible, below its ceiling, and never at the rails.
void ExpectUnder(const std::vector<int16_t>& samples, double ceiling, double min_peak) {
  soundcheck::Levels levels = soundcheck::Measure(samples);
  EXPECT_GT(levels.peak, min_peak);
  EXPECT_LE(levels.peak, ceiling);
  EXPECT_EQ(levels.clipped, 0u);
}

// Decoded samples as planar float channels, for the loudness meter.
Stereo ToStereo(const soundcheck::Pcm& pcm) {
  Stereo out(static_cast<int>(pcm.rate));
  out.Resize(pcm.Frames());
  for (size_t i = 0; i < pcm.Frames(); ++i) {
    const size_t c = static_cast<size_t>(pcm.channels);
    out.left[i] = pcm.samples[i * c] / 32768.0f;
    // A mono file is measured as one channel.
    out.right[i] = c == 2 ? pcm.samples[i * c + 1] / 32768.0f : 0.0f;
  }
  return out;
}

// A decoded Ogg file as the game's decoder takes it: one "size=" comment in plain decimal.
// A sound played once counts frames within a millisecond below the stream's length; a loop's
// comment, with the decoder's added half second, gives exactly the frames the stream holds.
soundcheck::Pcm ExpectPlayableOgg(const std::string& bytes, bool loop) {
  soundcheck::Pcm pcm = soundcheck::DecodeOgg(bytes);
  EXPECT_EQ(pcm.problem, "");
  EXPECT_GE(pcm.channels, 1);
  EXPECT_LE(pcm.channels, 2);
  if (pcm.size_comments.size() != 1u) {
    ADD_FAILURE() << pcm.size_comments.size() << " size comments";
    return pcm;
  }
  long ms = soundcheck::SizeCommentValue(pcm.size_comments[0]);
  EXPECT_EQ(pcm.size_comments[0], std::to_string(ms));
  EXPECT_GT(ms, 0);
  uint64_t counted = static_cast<uint64_t>(pcm.rate) * static_cast<uint64_t>(ms) / 1000;
  if (loop) {
    EXPECT_EQ(counted + static_cast<uint64_t>(pcm.rate / 2), pcm.Frames());
  } else {
    EXPECT_LE(counted, pcm.Frames());
    EXPECT_LT(pcm.Frames() - counted, static_cast<uint64_t>(pcm.rate / 1000 + 1));
  }
  return pcm;
}

// Where a loop comes round: no drop (every 50 ms around the seam keeps its sound) and no click
// (the step from the last sample to the first is no bigger than the music's own steps).
void ExpectSeamless(const soundcheck::Pcm& pcm) {
  const size_t c = static_cast<size_t>(pcm.channels);
  const size_t frames = pcm.Frames();
  ASSERT_GT(frames, static_cast<size_t>(pcm.rate) * 2);
  std::vector<int> steps;
  steps.reserve(frames * c);
  double sum = 0.0;
  for (size_t i = 1; i < frames; ++i) {
    for (size_t k = 0; k < c; ++k) {
      steps.push_back(std::abs(pcm.samples[i * c + k] - pcm.samples[(i - 1) * c + k]));
      sum += static_cast<double>(pcm.samples[i * c + k]) * pcm.samples[i * c + k];
    }
  }
  auto usual = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 999 / 1000);
  std::nth_element(steps.begin(), usual, steps.end());
  const int usual_step = *usual;
  for (size_t k = 0; k < c; ++k) {
    EXPECT_LE(std::abs(pcm.samples[k] - pcm.samples[(frames - 1) * c + k]), usual_step)
        << "channel " << k;
  }
  const double track_rms = std::sqrt(sum / static_cast<double>(frames * c));
  const size_t window = static_cast<size_t>(pcm.rate) / 20;
  for (long start = -10; start < 10; ++start) {
    double energy = 0.0;
    for (size_t i = 0; i < window; ++i) {
      const size_t frame =
          (frames + static_cast<size_t>(start * static_cast<long>(window)) + i) % frames;
      for (size_t k = 0; k < c; ++k) energy += std::pow(pcm.samples[frame * c + k], 2.0);
    }
    const double rms = std::sqrt(energy / static_cast<double>(window * c));
    EXPECT_GT(rms, track_rms * 0.1) << "a drop " << start * 50 << " ms from the seam";
  }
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
    ExpectUnder(pcm.samples, kEffectPeak + 0.001, 0.02);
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
    EXPECT_EQ(first.frames(), LoopFrames(6 * bar, first.rate()));
    EXPECT_NEAR(first.seconds(), 6 * bar, 0.01);
    EXPECT_NEAR(IntegratedLoudness(first), kMusicLoudness, 0.5);
    EXPECT_LE(first.Peak(), kMusicPeak + 1e-6);
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    // Left and right differ: the mix is stereo.
    EXPECT_NE(first.left, first.right);
    std::string bytes, again, error;
    std::vector<const float*> channels = {first.left.data(), first.right.data()};
    const uint64_t size = LoopSizeMilliseconds(first.frames(), first.rate());
    ASSERT_TRUE(
        EncodeVorbis(channels, first.frames(), first.rate(), 0.2f, 5, "t", size, bytes, error));
    ASSERT_TRUE(
        EncodeVorbis(channels, first.frames(), first.rate(), 0.2f, 5, "t", size, again, error));
    EXPECT_EQ(again, bytes);
    ExpectSeamless(ExpectPlayableOgg(bytes, true));
  }
}

// The loop's length is one the decoder's "size=" arithmetic reproduces to the frame.
TEST(Music, LoopLengthsTheDecoderCountsExactly) {
  for (int rate : {44100, 22050, 48000, 11025}) {
    for (double seconds : {0.2, 1.0, 61.37, 95.999}) {
      const size_t frames = LoopFrames(seconds, rate);
      const uint64_t ms = LoopSizeMilliseconds(frames, rate);
      EXPECT_EQ(static_cast<uint64_t>(rate) * ms / 1000 + static_cast<uint64_t>(rate / 2), frames)
          << rate << " " << seconds;
      EXPECT_GT(ms, 0u);
      // Within half a step of the comment's milliseconds (10 ms at 44.1 kHz, 40 at 11.025).
      if (seconds > 1.0) {
        EXPECT_NEAR(static_cast<double>(frames) / rate, seconds, 0.021);
      }
    }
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
    ExpectUnder(pcm.samples, kEffectPeak + 0.001, 0.02);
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
    soundcheck::Pcm pcm = ExpectPlayableOgg(soundcheck::ReadBytes(kSounds / name), true);
    ExpectSeamless(pcm);
    // The encoder gives back peaks a little higher than it was given.
    ExpectUnder(pcm.samples, kMusicPeak * kMusicOvershoot, 0.05);
    EXPECT_NEAR(IntegratedLoudness(ToStereo(pcm)), kMusicLoudness, 0.5);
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
    soundcheck::Pcm pcm = ExpectPlayableOgg(bytes, false);
    ExpectUnder(pcm.samples, VoiceFilePeak() * kVoiceOvershoot, 0.1);
    // At the plan's loudness, or a little under where the encoder's peaks had it turned down.
    const double loudness = IntegratedLoudness(ToStereo(pcm));
    EXPECT_LT(loudness, VoiceFileLoudness() + 0.5);
    EXPECT_GT(loudness, VoiceFileLoudness() - 1.5);
    // A spoken line: a short phrase, not a clipped word or a stuck synthesiser.
    double seconds = static_cast<double>(pcm.Frames()) / static_cast<double>(pcm.rate);
    EXPECT_GT(seconds, 0.25);
    EXPECT_LT(seconds, 5.0);
  }
}

// Music, the loudest effect and a voice playing together stay below full scale, and a voice is
// clearly above the music under it.
TEST(BuiltSounds, TheLoudnessPlanHoldsForWhatWasBuilt) {
  double music_peak = 0.0, effect_peak = 0.0, voice_peak = 0.0;
  double quietest_voice = 0.0, loudest_music = -100.0;
  bool first_voice = true;
  for (const auto& entry : fs::recursive_directory_iterator(kSounds)) {
    const std::string name = entry.path().string();
    if (!entry.is_regular_file()) continue;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0) {
      soundcheck::Pcm pcm = soundcheck::DecodeOgg(soundcheck::ReadBytes(entry.path()));
      music_peak = std::max(music_peak, soundcheck::Measure(pcm.samples).peak);
      loudest_music = std::max(loudest_music, IntegratedLoudness(ToStereo(pcm)));
    } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) {
      soundcheck::Pcm pcm = soundcheck::ReadWavStrict(soundcheck::ReadBytes(entry.path()));
      effect_peak = std::max(effect_peak, soundcheck::Measure(pcm.samples).peak);
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(kVoices)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".ogg") continue;
    soundcheck::Pcm pcm = soundcheck::DecodeOgg(soundcheck::ReadBytes(entry.path()));
    voice_peak = std::max(voice_peak, soundcheck::Measure(pcm.samples).peak);
    const double loudness = IntegratedLoudness(ToStereo(pcm));
    quietest_voice = first_voice ? loudness : std::min(quietest_voice, loudness);
    first_voice = false;
  }
  ASSERT_FALSE(first_voice);
  EXPECT_NEAR(effect_peak, kEffectPeak, 0.01) << "the loudest effect";
  EXPECT_LT(music_peak + effect_peak + voice_peak * kMonoCentreGain, kMixCeiling);
  const double played_voice =
      quietest_voice + 10.0 * std::log10(2.0 * kMonoCentreGain * kMonoCentreGain);
  EXPECT_GT(played_voice - loudest_music, 5.0);
}

}  // namespace
