#include "audio/audio_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "audio/sample_handler.h"
#include "audio/sample_handler_ogg.h"
#include "audio/services.h"
#include "audio_fixtures.h"
#include "core/services.h"

namespace {

using Audio::AudioDevice;
using Audio::CSSampleHandler;
using Audio::kGroupMusic;
using Audio::kGroupSounds;
using Audio::SoundSource;
using audio_test::Bytes;
using audio_test::MemoryFiles;

constexpr int kRate = AudioDevice::kFrequency;
constexpr uint32_t kStereoBlockFrames = SoundSource::kBlockBytes / 4;

// A loopback device registered as the audio device service: the tests mix by hand and look at
// every rendered sample.
class AudioDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device_.Initialize());
    Services::AudioDeviceSlot.Register(&device_);
  }
  void TearDown() override {
    Services::AudioDeviceSlot.Clear(&device_);
    device_.Shutdown();
  }

  // Mixes the next frames; left and right interleaved, scaled to 16-bit sample units.
  std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(device_.RenderLoopback(out.data(), frames));
    for (float& v : out) v *= 32768.0f;
    return out;
  }

  // Mixes in game frames of `step` frames with an Update after each.
  std::vector<float> RenderWithUpdates(int frames, int step) {
    std::vector<float> all;
    for (int done = 0; done < frames; done += step) {
      std::vector<float> part = Render(std::min(step, frames - done));
      all.insert(all.end(), part.begin(), part.end());
      device_.Update();
    }
    return all;
  }

  std::shared_ptr<Audio::Sound> Wav(const std::string& name, uint16_t channels, uint16_t bits,
                                    const Bytes& data, bool stream = false) {
    files_.Add(name, audio_test::MakeWav(channels, kRate, bits, data));
    if (stream) return Audio::CreateSoundStream(name);
    return Audio::CreateSound(name);
  }

  // A 16-bit stereo sound of counting samples.
  std::shared_ptr<Audio::Sound> Ramp(const std::string& name, uint32_t frames, bool stream,
                                     std::vector<int16_t>* samples) {
    *samples = audio_test::RampSamples(static_cast<size_t>(frames) * 2);
    return Wav(name, 2, 16, audio_test::SamplesToBytes(*samples), stream);
  }

  static ALint RawState(const SoundSource& source) {
    ALint state = 0;
    alGetSourcei(source.Name(), AL_SOURCE_STATE, &state);
    return state;
  }

  MemoryFiles files_;
  AudioDevice device_{AudioDevice::Output::kLoopback};
};

// Every rendered frame equals the samples times one gain; returns the first frame that does not.
int64_t FirstMismatch(const std::vector<float>& out, const std::vector<int16_t>& samples,
                      float gain, size_t frames, size_t from = 0) {
  for (size_t f = from; f < frames; ++f) {
    size_t i = f % (samples.size() / 2);
    if (std::fabs(out[2 * f] - gain * samples[2 * i]) > 0.02f ||
        std::fabs(out[2 * f + 1] - gain * samples[2 * i + 1]) > 0.02f) {
      return static_cast<int64_t>(f);
    }
  }
  return -1;
}

TEST_F(AudioDeviceTest, AOneShotRendersItsSamplesAndLeavesWhenItStops) {
  std::vector<int16_t> samples;
  auto sound = Ramp("sounds/ramp.wav", 3000, false, &samples);
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(device_.PlayOnce(kGroupSounds, -1.0f, sound));
  EXPECT_NE(device_.FindSource(sound, AL_PLAYING), nullptr);

  std::vector<float> out = Render(4000);
  EXPECT_EQ(FirstMismatch(out, samples, 1.0f, 3000), -1);
  EXPECT_TRUE(std::all_of(out.begin() + 6000, out.end(), [](float v) { return v == 0.0f; }));

  // Stopped but still listed until the frame's update.
  EXPECT_EQ(device_.SourceCount(), 1u);
  EXPECT_EQ(device_.FindSource(sound, AL_PLAYING), nullptr);
  device_.Update();
  EXPECT_EQ(device_.SourceCount(), 0u);
  EXPECT_EQ(device_.FindAnySource(*sound), nullptr);
}

TEST_F(AudioDeviceTest, EveryPcmLayoutPlaysInTheRightShape) {
  // Mono is spread over both speakers at one gain, stereo goes straight through; 8-bit
  // samples are unsigned around 128.
  struct Case {
    const char* name;
    uint16_t channels;
    uint16_t bits;
  };
  for (Case c : {Case{"mono 16", 1, 16}, Case{"stereo 16", 2, 16}, Case{"mono 8", 1, 8},
                 Case{"stereo 8", 2, 8}}) {
    SCOPED_TRACE(c.name);
    // Every file holds at least the 8 KB its header is read from.
    const size_t frames = 9000;
    std::vector<int16_t> expected(frames * 2);
    Bytes data;
    for (size_t f = 0; f < frames; ++f) {
      for (int ch = 0; ch < c.channels; ++ch) {
        int value = static_cast<int>(f * 7 % 200) - 100 + ch * 30;
        if (c.bits == 8) {
          data.push_back(static_cast<uint8_t>(value + 128));
        } else {
          data.push_back(static_cast<uint8_t>(value * 256));
          data.push_back(static_cast<uint8_t>((value * 256) >> 8));
        }
        expected[2 * f + ch] = static_cast<int16_t>(value * 256);
      }
      if (c.channels == 1) expected[2 * f + 1] = expected[2 * f];
    }
    auto sound = Wav(std::string("sounds/") + c.name + ".wav", c.channels, c.bits, data);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(device_.PlayOnce(kGroupSounds, -1.0f, sound));
    std::vector<float> out = Render(static_cast<int>(frames));
    float gain = c.channels == 2 ? 1.0f : out[2] / expected[2];
    EXPECT_GT(gain, 0.3f);
    EXPECT_EQ(FirstMismatch(out, expected, gain, frames), -1);
    device_.Update();
  }
}

TEST_F(AudioDeviceTest, LoopingStreamsWrapWithoutAGap) {
  struct Case {
    const char* name;
    uint32_t frames;
  };
  const Case cases[] = {
      {"one block", 40000},
      {"two blocks, looped by OpenAL", kStereoBlockFrames + 20000},
      {"three blocks, refilled", 2 * kStereoBlockFrames + 18928},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> samples;
    auto stream = Ramp(std::string("music/") + c.name + ".wav", c.frames, true, &samples);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(device_.PlayLooped(kGroupMusic, -1.0f, stream));
    // Two and a half turns, one game frame of 1/60 s at a time.
    int total = static_cast<int>(c.frames * 5 / 2);
    std::vector<float> out = RenderWithUpdates(total, kRate / 60);
    EXPECT_EQ(FirstMismatch(out, samples, 1.0f, static_cast<size_t>(total)), -1);
    EXPECT_EQ(device_.SourceCount(), 1u);
    EXPECT_TRUE(device_.StopMusic());
    device_.Update();
    EXPECT_EQ(device_.SourceCount(), 0u);
  }
}

TEST_F(AudioDeviceTest, AStreamPlaysThroughOnceAndLeaves) {
  std::vector<int16_t> samples;
  uint32_t frames = 2 * kStereoBlockFrames + 5000;
  auto stream = Ramp("music/once.wav", frames, true, &samples);
  // Game frames of every length up to the latest the stream's start allows: its first read
  // comes at the second update, just before the first half block has played out.
  for (int step : {1024, static_cast<int>(kStereoBlockFrames / 2 - 100)}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(device_.PlayOnce(kGroupMusic, -1.0f, stream));
    int total = static_cast<int>(frames) + 3000;
    std::vector<float> out = RenderWithUpdates(total, step);
    EXPECT_EQ(FirstMismatch(out, samples, 1.0f, frames), -1);
    EXPECT_TRUE(
        std::all_of(out.begin() + 2 * frames, out.end(), [](float v) { return v == 0.0f; }));
    device_.Update();
    EXPECT_EQ(device_.SourceCount(), 0u);
  }
}

TEST_F(AudioDeviceTest, AStreamStartsOnOneBlockAndReadsTheNextAtTheSecondUpdate) {
  audio_test::VorbisOptions options;
  options.comments = {"size=8000"};
  files_.Add("music/theme.ogg",
             audio_test::EncodeVorbis(audio_test::MusicSamples(8 * kRate, 2, kRate), options));
  auto music = Audio::CreateSoundStream("music/theme.ogg");
  ASSERT_NE(music, nullptr);
  auto* handler = static_cast<Audio::CSSampleHandlerOGG*>(music->Handler());
  ASSERT_NE(handler, nullptr);

  ASSERT_TRUE(device_.PlayLooped(kGroupMusic, -1.0f, music));
  EXPECT_EQ(handler->FramesDelivered(), kStereoBlockFrames);
  // The update of the frame that started it may come at once: it decodes nothing.
  device_.Update();
  EXPECT_EQ(handler->FramesDelivered(), kStereoBlockFrames);
  device_.Update();
  EXPECT_EQ(handler->FramesDelivered(), 2 * kStereoBlockFrames);
}

TEST_F(AudioDeviceTest, GroupGainsApply) {
  std::vector<int16_t> samples;
  auto effect = Ramp("sounds/effect.wav", 20000, false, &samples);
  auto music = Ramp("music/theme.wav", 20000, true, &samples);

  EXPECT_FALSE(device_.SetGroupGain(kGroupSounds, 0.25f));  // no source to change yet
  EXPECT_EQ(device_.GroupGain(kGroupSounds), 0.25f);
  ASSERT_TRUE(device_.PlayOnce(kGroupSounds, -1.0f, effect));
  ASSERT_TRUE(device_.PlayLooped(kGroupMusic, -1.0f, music));
  // The music's own samples are the same ramp: together they play at 1.25.
  std::vector<float> out = Render(1000);
  EXPECT_EQ(FirstMismatch(out, samples, 1.25f, 1000), -1);

  // A gain given to the play call wins until the group's gain is set again.
  device_.RemoveSource(device_.FindAnySource(*effect));
  ASSERT_TRUE(device_.StopMusic());
  device_.Update();
  ASSERT_TRUE(device_.PlayOnce(kGroupSounds, 0.0f, effect));
  out = Render(1000);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  EXPECT_TRUE(device_.SetGroupGain(kGroupSounds, 0.5f));
  EXPECT_FALSE(device_.SetGroupGain(kGroupMusic, 0.1f));
  Render(1000);  // the mixer eases into a new gain
  out = Render(1000);
  EXPECT_EQ(
      FirstMismatch(out, std::vector<int16_t>(samples.begin() + 4000, samples.end()), 0.5f, 1000),
      -1);

  // A NaN gain means the group's gain too.
  ASSERT_TRUE(device_.PlayOnce(kGroupMusic, std::nanf(""), effect));
  ALfloat gain = -1.0f;
  alGetSourcef(device_.Sources().front()->Name(), AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.1f);
}

TEST_F(AudioDeviceTest, AStarvedLoopingStreamCountsAsPlayingAndIsRestarted) {
  std::vector<int16_t> samples;
  auto stream = Ramp("music/long.wav", 3 * kStereoBlockFrames, true, &samples);
  ASSERT_TRUE(device_.PlayLooped(kGroupMusic, -1.0f, stream));
  SoundSource* source = device_.FindSource(stream, AL_PLAYING);
  ASSERT_NE(source, nullptr);

  // No update for longer than the start's queue (one block in two halves) lasts: it runs dry.
  Render(static_cast<int>(kStereoBlockFrames + 100));
  EXPECT_EQ(RawState(*source), AL_STOPPED);
  EXPECT_TRUE(source->IsStarved());
  EXPECT_EQ(device_.FindSource(stream, AL_PLAYING), source);
  EXPECT_EQ(device_.FindSource(stream, AL_STOPPED), nullptr);

  device_.Update();
  EXPECT_EQ(device_.SourceCount(), 1u);
  EXPECT_EQ(RawState(*source), AL_PLAYING);
  // It goes on with the second block.
  std::vector<float> out = Render(1000);
  std::vector<int16_t> second(samples.begin() + 2 * kStereoBlockFrames, samples.end());
  EXPECT_EQ(FirstMismatch(out, second, 1.0f, 1000), -1);
}

TEST_F(AudioDeviceTest, MusicStartedAgainPlaysFromItsStartWithoutSkipping) {
  // An Ogg stream decodes in file order, so the stopped source must not read on from it.
  audio_test::VorbisOptions options;
  options.comments = {"size=8000"};
  Bytes file = audio_test::EncodeVorbis(audio_test::MusicSamples(8 * kRate, 2, kRate), options);
  files_.Add("music/theme.ogg", file);
  std::vector<int16_t> reference = audio_test::ReferenceDecode(file);
  auto music = Audio::CreateSoundStream("music/theme.ogg");
  ASSERT_NE(music, nullptr);

  ASSERT_TRUE(device_.PlayLooped(kGroupMusic, -1.0f, music));
  RenderWithUpdates(kRate, kRate / 60);
  ASSERT_TRUE(device_.StopMusic());
  ASSERT_TRUE(device_.PlayLooped(kGroupMusic, -1.0f, music));
  std::vector<float> out = RenderWithUpdates(static_cast<int>(reference.size() / 2), kRate / 60);
  EXPECT_EQ(FirstMismatch(out, reference, 1.0f, reference.size() / 2), -1);
}

TEST_F(AudioDeviceTest, StopMusicLeavesTheSourceUntilTheNextUpdate) {
  std::vector<int16_t> samples;
  auto music = Ramp("music/m.wav", 5000, true, &samples);
  auto effect = Ramp("sounds/e.wav", 5000, false, &samples);
  EXPECT_FALSE(device_.StopMusic());
  ASSERT_TRUE(device_.PlayLooped(kGroupMusic, -1.0f, music));
  ASSERT_TRUE(device_.PlayLooped(kGroupSounds, -1.0f, effect));
  EXPECT_TRUE(device_.StopMusic());
  EXPECT_EQ(device_.FindSource(music, AL_PLAYING), nullptr);
  EXPECT_NE(device_.FindSource(music, AL_STOPPED), nullptr);
  device_.Update();
  EXPECT_EQ(device_.FindAnySource(*music), nullptr);
  // Looping sounds of group 0 stay until stopped one by one.
  SoundSource* looping = device_.FindSource(effect, AL_PLAYING);
  ASSERT_NE(looping, nullptr);
  device_.Update();
  EXPECT_EQ(device_.FindSource(effect, AL_PLAYING), looping);
  EXPECT_TRUE(device_.RemoveSource(looping));
  EXPECT_EQ(device_.SourceCount(), 0u);
}

TEST_F(AudioDeviceTest, SourcesAreFoundByStateAndRemovedOnce) {
  std::vector<int16_t> samples;
  auto sound = Ramp("sounds/s.wav", 5000, false, &samples);
  ASSERT_TRUE(device_.PlayOnce(kGroupSounds, -1.0f, sound));
  SoundSource* older = device_.Sources().front().get();
  ASSERT_TRUE(device_.PlayOnce(kGroupSounds, -1.0f, sound));
  SoundSource* newer = device_.Sources().front().get();
  alSourcePause(newer->Name());

  EXPECT_EQ(device_.FindSource(sound, AL_PLAYING), older);
  EXPECT_EQ(device_.FindSource(sound, AL_PAUSED), newer);
  EXPECT_TRUE(device_.RemoveSource(older));
  EXPECT_EQ(device_.FindSource(sound, AL_PLAYING), nullptr);
  EXPECT_EQ(device_.FindAnySource(*sound), newer);
  EXPECT_FALSE(device_.RemoveSource(older));
}

TEST_F(AudioDeviceTest, PlayReportsFailureWhenNothingPlays) {
  std::vector<int16_t> samples;
  auto good = Ramp("sounds/good.wav", 3000, false, &samples);
  auto unloaded = Ramp("sounds/unloaded.wav", 3000, false, &samples);
  unloaded->Unload();
  // A data chunk with nothing in it.
  Bytes chunks;
  audio_test::AppendChunk(chunks, "fmt ", audio_test::FmtBody(1, 1, kRate, 16));
  audio_test::AppendChunk(chunks, "data", Bytes());
  audio_test::AppendChunk(chunks, "junk", Bytes(8200, 0));
  files_.Add("sounds/silent.wav", audio_test::Riff(chunks));
  auto silent = Audio::CreateSound("sounds/silent.wav");
  ASSERT_NE(silent, nullptr);
  ASSERT_EQ(silent->Format().frames, 0u);

  EXPECT_FALSE(device_.PlayOnce(kGroupSounds, -1.0f, nullptr));
  EXPECT_FALSE(device_.PlayOnce(kGroupSounds, -1.0f, unloaded));
  EXPECT_FALSE(device_.PlayOnce(kGroupSounds, -1.0f, silent));
  EXPECT_FALSE(device_.PlayLooped(kGroupSounds, -1.0f, silent));
  EXPECT_FALSE(device_.PlayOnce(2, -1.0f, good));
  EXPECT_FALSE(device_.PlayOnce(-1, -1.0f, good));
  EXPECT_FALSE(device_.SetGroupGain(7, 1.0f));
  EXPECT_EQ(device_.SourceCount(), 0u);
  EXPECT_TRUE(device_.PlayOnce(kGroupSounds, -1.0f, good));

  AudioDevice closed(AudioDevice::Output::kLoopback);
  EXPECT_FALSE(closed.PlayOnce(kGroupSounds, -1.0f, good));
}

TEST_F(AudioDeviceTest, StopAndUnloadTakesEverySourceOfTheSound) {
  std::vector<int16_t> samples;
  auto sound = Ramp("sounds/x.wav", 3000, false, &samples);
  ASSERT_TRUE(device_.PlayOnce(kGroupSounds, -1.0f, sound));
  Render(4000);  // finished, not yet removed
  ASSERT_TRUE(device_.PlayOnce(kGroupSounds, -1.0f, sound));
  EXPECT_EQ(device_.SourceCount(), 2u);
  EXPECT_TRUE(Audio::StopAndUnloadSound(*sound));
  EXPECT_EQ(device_.SourceCount(), 0u);
  EXPECT_FALSE(sound->IsLoaded());
}

TEST_F(AudioDeviceTest, ShutdownFreesTheHandlersOfUnloadedSounds) {
  std::vector<int16_t> samples;
  auto kept = Ramp("sounds/kept.wav", 3000, false, &samples);
  auto dropped = Ramp("sounds/dropped.wav", 3000, true, &samples);
  ASSERT_TRUE(device_.PlayLooped(kGroupMusic, -1.0f, dropped));
  EXPECT_TRUE(Audio::StopAndUnloadSound(*dropped));
  EXPECT_EQ(CSSampleHandler::Count(), 2u);
  EXPECT_TRUE(device_.Shutdown());
  // A sound still loaded keeps its handler: the loaders unload before the device shuts down.
  EXPECT_EQ(CSSampleHandler::Count(), 1u);
  kept->Unload();
  EXPECT_FALSE(device_.Shutdown());
  CSSampleHandler::DeleteUnused();
  EXPECT_EQ(CSSampleHandler::Count(), 0u);
  EXPECT_FALSE(device_.Initialize() && device_.Initialize());
}

TEST(AudioDeviceLifetime, ShutdownBeforeInitializeTouchesNothing) {
  AudioDevice device;
  EXPECT_FALSE(device.Shutdown());
  EXPECT_FALSE(device.IsInitialized());
  float out[4];
  EXPECT_FALSE(device.RenderLoopback(out, 2));
}

TEST(AudioDeviceLifetime, OpensTheSystemDeviceAndListsTheDevices) {
  // The test environment runs OpenAL's null output.
  AudioDevice device;
  ::testing::internal::CaptureStdout();
  bool initialised = device.Initialize();
  std::string listing = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(initialised);
  EXPECT_EQ(listing.rfind("-------------------------\n", 0), 0u) << listing;
  EXPECT_NE(listing.find("Sound device: "), std::string::npos) << listing;
  EXPECT_FALSE(device.Initialize());
  EXPECT_EQ(device.GroupGain(kGroupSounds), 1.0f);
  EXPECT_EQ(device.GroupGain(kGroupMusic), 1.0f);
  EXPECT_TRUE(device.Shutdown());
}

TEST(AudioDeviceDeathTest, NoSoundDeviceIsARequirementError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // No backend of that name exists, so OpenAL finds no device at all.
        setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
        setenv("ZANTHELO_NO_DIALOGS", "1", 1);
        AudioDevice device;
        static_cast<void>(device.Initialize());  // never returns here
      },
      ::testing::ExitedWithCode(255),
      "\\[Requirement Error\\] No sound driver/device has been found\\. Check game "
      "requirements\\.");
}

}  // namespace
