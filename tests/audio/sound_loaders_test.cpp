/*
 * Tests the sound loaders from file to playback, with real files in a scratch folder, a mounted
 * zip pack and a loopback device that renders into memory. A loader turns a name into a cached
 * sound, the sound borrows a sample handler shared by key, and sources on the device keep the
 * sound in use while they play. The tests follow that chain in both directions: what loading
 * yields, and what is released by idle purging, by unloading and by shutting the device down. Each
 * test ends with a check that no sample handler is left.
 */
#include "audio/sound_loaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_links.h"
#include "audio/sample_handler.h"
#include "audio/sample_handler_ogg.h"
#include "audio/sample_source.h"
#include "audio/services.h"
#include "audio_fixtures.h"
#include "core/io_fixtures.h"
#include "core/services.h"
#include "support/recorders.h"

namespace {

using Audio::AudioDevice;
using Audio::CSSampleHandler;
using audio_test::Bytes;

std::string AsString(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A 0.1 s 16-bit file of counting samples.
Bytes RampWav(uint16_t channels) {
  // Even the stereo file has only 4410 * 2 = 8820 samples, fewer than the 20000 after which the
  // ramp repeats, so each sample value in it is unique.
  return audio_test::MakeWav(channels, AudioDevice::kFrequency, 16,
                             audio_test::SamplesToBytes(audio_test::RampSamples(4410u * channels)));
}

// Sound files on disk below the working folder and in a mounted pack, read through the file
// layer, with a loopback device published for the loaders' unload step.
class SoundLoadersTest : public io_fixtures::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    Audio::InstallFileSampleOpener();
    ASSERT_TRUE(device_.Initialize());
    Services::AudioDeviceSlot.Register(&device_);
  }
  // The device goes first, because its sources can still hold sounds and those hold handlers.
  // DeleteUnused frees just the handlers without references, so a count above zero means that a
  // test or the code under test kept one.
  void TearDown() override {
    device_.Shutdown();
    Audio::SetSampleOpener(nullptr);
    CSSampleHandler::DeleteUnused();
    EXPECT_EQ(CSSampleHandler::Count(), 0u);
    ScratchFolderTest::TearDown();
  }

  void MountPack(const std::vector<ziptool::Member>& members) {
    WriteWork("pack.zip", io_fixtures::Zip(members));
    ASSERT_TRUE(VfsMount("pack.zip"));
  }

  void PlayOut() {
    // A RampWav sound has 4410 frames, so one block of 8192 plays a one-shot to its end. Update
    // then lets the device drop the finished source, and with it the hold on the sound.
    std::vector<float> mix(8192 * 2);
    device_.RenderLoopback(mix.data(), 8192);
    device_.Update();
  }

  AudioDevice device_{AudioDevice::Output::kLoopback};
};

TEST_F(SoundLoadersTest, LoadsFromTheDiskAndFromThePackAndCachesByKey) {
  WriteWork("sounds/menu/click.wav", AsString(RampWav(1)));
  WriteWork("sounds/voices/hi.wav", AsString(RampWav(1)));
  // The pack has a stereo file under the name that is mono on disk, so the channel count tells
  // which of the two was loaded.
  MountPack({{"sounds/voices/hi.wav", AsString(RampWav(2)), ziptool::Method::Deflate}});

  Audio::SoundLoaders loaders("sounds/");
  std::shared_ptr<Audio::Sound> click = loaders.effects.Load("Menu\\Click.WAV");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->Name(), "sounds/menu/click.wav");
  EXPECT_TRUE(click->IsLoaded());
  EXPECT_EQ(click->Format().frames, 4410u);
  // Case and slash direction do not matter to the cache key: both spellings give the same object.
  EXPECT_EQ(loaders.effects.Load("menu/click.wav"), click);

  // The pack is searched before the disk.
  std::shared_ptr<Audio::Sound> hi = loaders.voices.Load("voices/hi.wav");
  ASSERT_NE(hi, nullptr);
  EXPECT_EQ(hi->Format().channels, 2);
  std::vector<int16_t> expected = audio_test::RampSamples(4410u * 2);
  ASSERT_NE(hi->Pcm(), nullptr);
  EXPECT_EQ(std::memcmp(hi->Pcm(), expected.data(), expected.size() * 2), 0);

  testing::internal::CaptureStdout();
  EXPECT_EQ(loaders.effects.Load("menu/none.wav"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Could not load file"), std::string::npos);
  // The one entry is the click; the voice went into the cache of its own loader.
  EXPECT_EQ(loaders.effects.Size(), 1u) << "a failed load is not cached";
}

TEST_F(SoundLoadersTest, AnOggFileInThePackDecodesAsFromMemory) {
  audio_test::VorbisOptions options;
  options.channels = 2;
  options.quality = 1.0f;
  // Larger than the whole-file limit, so the handler seeks and reads the member in chunks.
  Bytes ogg = audio_test::EncodeVorbis(audio_test::MusicSamples(44100 * 12, 2, 44100), options);
  // If the encoder made a smaller file, the handler would hold it whole and the test would miss
  // the reads in pieces.
  ASSERT_GT(ogg.size(), Audio::CSSampleHandlerOGG::kWholeFileLimit);
  MountPack({{"sounds/music/theme.ogg", AsString(ogg), ziptool::Method::Deflate}});

  std::shared_ptr<Audio::Sound> sound = Audio::CreateSound("sounds/music/theme.ogg");
  ASSERT_NE(sound, nullptr);
  std::vector<int16_t> reference = audio_test::ReferenceDecode(ogg);
  // The stream, then the silence the frame count adds after it.
  const size_t samples = static_cast<size_t>(sound->Format().frames) * 2;
  ASSERT_GE(samples, reference.size());
  const auto* pcm = reinterpret_cast<const int16_t*>(sound->Pcm());
  EXPECT_EQ(std::memcmp(pcm, reference.data(), reference.size() * 2), 0);
  EXPECT_TRUE(std::all_of(pcm + reference.size(), pcm + samples, [](int16_t v) { return v == 0; }));

  Audio::SoundLoaders loaders("sounds/");
  // The same file loaded as music becomes a stream, which decodes while it plays and so has no
  // block of PCM to hand out.
  std::shared_ptr<Audio::SoundStream> stream = loaders.music.Load("music/theme.ogg");
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsStream());
  EXPECT_EQ(stream->Pcm(), nullptr);
}

TEST_F(SoundLoadersTest, PurgeIdleDropsASoundTwentySecondsAfterItsLastUse) {
  WriteWork("sounds/boom.wav", AsString(RampWav(1)));
  Audio::SoundLoaders loaders("sounds/");
  std::shared_ptr<Audio::Sound> boom = loaders.effects.Load("boom.wav");
  ASSERT_NE(boom, nullptr);
  ASSERT_TRUE(device_.PlayOnce(Audio::kGroupSounds, -1.0f, boom));
  // The handler is kept as a plain pointer because it outlives the sound: with no references left
  // it stays allocated until DeleteUnused, so its count can still be read at the end.
  CSSampleHandler* handler = boom->Handler();
  // The test's own reference would otherwise keep the sound in use.
  boom.reset();

  // Adding 20000 to this value wraps to 15904, yet the unsigned difference of the two ticks is
  // still 20000. Comparing the ticks directly would go wrong here.
  const uint32_t t0 = 0xFFFFF000u;  // the tick count wraps during the wait
  loaders.PurgeIdle(t0);
  loaders.PurgeIdle(t0 + 30000);
  EXPECT_EQ(loaders.effects.Size(), 1u) << "a playing source holds the sound";

  PlayOut();
  // With the source gone, the wait counts from this call: 19999 ms later the sound is still there,
  // and at 20000 ms it goes.
  loaders.PurgeIdle(t0);
  loaders.PurgeIdle(t0 + 19999);
  EXPECT_EQ(loaders.effects.Size(), 1u);
  loaders.PurgeIdle(t0 + 20000);
  EXPECT_EQ(loaders.effects.Size(), 0u);
  EXPECT_EQ(handler->RefCount(), 0) << "the unloaded sound gave its handler back";
}

TEST_F(SoundLoadersTest, UnloadingStopsTheSourcesOfTheSound) {
  WriteWork("sounds/a.wav", AsString(RampWav(1)));
  WriteWork("sounds/theme.wav", AsString(RampWav(2)));
  Audio::SoundLoaders loaders("sounds/");
  ASSERT_TRUE(device_.PlayOnce(Audio::kGroupSounds, -1.0f, loaders.effects.Load("a.wav")));
  ASSERT_TRUE(device_.PlayOnce(Audio::kGroupSounds, -1.0f, loaders.effects.Load("a.wav")));
  ASSERT_TRUE(device_.PlayLooped(Audio::kGroupMusic, -1.0f, loaders.music.Load("theme.wav")));
  // Both plays of a.wav share one cached sound but have a source each, so unloading that sound has
  // to stop two of them.
  EXPECT_EQ(device_.SourceCount(), 3u);
  EXPECT_TRUE(loaders.UnloadAll());
  EXPECT_EQ(device_.SourceCount(), 0u);
  EXPECT_EQ(loaders.effects.Size() + loaders.music.Size(), 0u);
}

TEST_F(SoundLoadersTest, ShuttingTheDeviceDownUnloadsThePublishedLoadersFirst) {
  testing_support::BoxRecorder boxes;
  WriteWork("sounds/a.wav", AsString(RampWav(1)));
  WriteWork("sounds/theme.wav", AsString(RampWav(2)));
  {
    Audio::SoundLoaders loaders("sounds/");
    // Publishes the loaders in the service slots, which is how the device can reach them during
    // its shutdown.
    loaders.Register();
    ASSERT_TRUE(device_.PlayLooped(Audio::kGroupMusic, -1.0f, loaders.music.Load("theme.wav")));
    ASSERT_NE(loaders.voices.Load("a.wav"), nullptr);
    ASSERT_NE(loaders.effects.Load("a.wav"), nullptr);
    // The voice and the effect are separate sounds in separate caches, but their shared key leads
    // to one handler; theme.wav has the other.
    EXPECT_EQ(CSSampleHandler::Count(), 2u) << "one WAV handler serves both sounds of a.wav";

    // The order the game object shuts down in: the device, then the loaders, then the slots.
    EXPECT_TRUE(device_.Shutdown());
    // The loaders still exist at this point but are already empty. TearDown shuts the device down
    // again, so a second call has to work as well.
    EXPECT_EQ(loaders.voices.Size() + loaders.effects.Size() + loaders.music.Size(), 0u);
    EXPECT_EQ(CSSampleHandler::Count(), 0u) << "no handler outlives the device";
  }
  // The loaders went out of scope above, and the slot must not keep pointing at them.
  EXPECT_EQ(Services::EffectLoaderSlot.Get(), nullptr);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SoundLoadersTest, TheFileReaderNeverReadsPastTheFile) {
  WriteWork("sounds/five.bin", "12345");
  Audio::SampleSource source(Audio::MakeSampleKey("sounds/five.bin"));
  ASSERT_TRUE(source.IsOpen());
  EXPECT_EQ(source.Size(), 5u);
  char out[8] = {};
  // The size comes before the offset: eight bytes are asked for at offset 3, and only the two up
  // to the end are read. An offset beyond the end, such as 7, reads nothing and is no error.
  EXPECT_EQ(source.ReadAt(8, 3, out), 2);
  EXPECT_EQ(std::string(out, 2), "45");
  EXPECT_EQ(source.ReadAt(4, 7, out), 0);
  EXPECT_FALSE(Audio::SampleSource(Audio::MakeSampleKey("sounds/none.bin")).IsOpen());
  EXPECT_FALSE(Audio::SampleSource(Audio::MakeSampleKey("sounds")).IsOpen()) << "a folder";
}

}  // namespace
