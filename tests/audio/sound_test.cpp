/*
 * Exercises sounds from file name to decoded samples: keys and bounded reads first, then whole
 * sounds, streams and the handlers behind them. A test puts encoded bytes into an in-memory file
 * set, creates sounds by name and checks their format, samples and handler. Handlers sit in one
 * list shared by the process, so the fixture empties it after each test. The lifetime tests move a
 * manual clock, because an unused handler goes only when a purge finds it idle for long enough.
 */
#include "audio/sound.h"

#include <gtest/gtest.h>

#include <cstring>

#include "audio/sample_handler_ogg.h"
#include "audio_fixtures.h"
#include "platform/clock.h"

namespace {

using Audio::CSSampleHandler;
using Audio::MakeSampleKey;
using audio_test::Bytes;
using audio_test::MemoryFiles;

// The length passed on is seconds times 44,100, cut to a whole number: 1.5 gives 66,150.
Bytes OggFile(double seconds, int channels = 1, std::vector<std::string> comments = {}) {
  audio_test::VorbisOptions options;
  options.channels = channels;
  options.comments = std::move(comments);
  return audio_test::EncodeVorbis(
      audio_test::MusicSamples(static_cast<size_t>(seconds * 44100), channels, 44100), options);
}

class SoundTest : public ::testing::Test {
 protected:
  // Runs after the test's own sounds are destroyed, so each handler should be unreferenced by now.
  // DeleteUnused does not wait out the 2,000 ms that PurgeUnused grants, so whatever is still
  // counted has a holder.
  void TearDown() override {
    CSSampleHandler::DeleteUnused();
    EXPECT_EQ(CSSampleHandler::Count(), 0u) << "a handler is still held";
  }
  MemoryFiles files_;
};

// Only the last suffix counts and it needs its dot, so "ogg" and "x.ogg.wav" are both
// kSampleOther. The key keeps the name's own case.
TEST(SampleKey, TypeFromTheSuffixIgnoringCase) {
  struct Case {
    const char* name;
    int32_t type;
  };
  const Case cases[] = {
      {"sounds/theme.ogg", Audio::kSampleOgg},
      {"SOUNDS/THEME.OGG", Audio::kSampleOgg},
      {"a.OgG", Audio::kSampleOgg},
      {"voice.mp3", Audio::kSampleMp3},
      {"click.wav", Audio::kSampleOther},
      {"ogg", Audio::kSampleOther},
      {"x.ogg.wav", Audio::kSampleOther},
      {"", Audio::kSampleOther},
  };
  for (const Case& c : cases) {
    Audio::SampleKey key = MakeSampleKey(c.name);
    EXPECT_EQ(key.type, c.type) << c.name;
    EXPECT_EQ(key.name, c.name);
  }
  EXPECT_EQ(MakeSampleKey("a.wav").hash, MakeSampleKey("a.wav").hash);
  EXPECT_NE(MakeSampleKey("a.wav").hash, MakeSampleKey("b.wav").hash);
  // An empty suffix matches nothing, and a text shorter than the suffix (3 characters against 4)
  // is a plain no.
  EXPECT_FALSE(Audio::EndsWithNoCase("", ".ogg"));
  EXPECT_FALSE(Audio::EndsWithNoCase("a.ogg", ""));
  EXPECT_FALSE(Audio::EndsWithNoCase(".og", ".ogg"));
}

TEST(SampleSourceRead, NeverReadsPastTheEnd) {
  MemoryFiles files;
  files.Add("f.wav", Bytes{1, 2, 3, 4, 5});
  Audio::SampleSource source(MakeSampleKey("f.wav"));
  ASSERT_TRUE(source.IsOpen());
  EXPECT_EQ(source.Size(), 5u);
  EXPECT_EQ(source.LastRead(), -1);
  uint8_t out[8] = {};
  // Arguments are count, offset, buffer. Of 8 bytes wanted at offset 3 the 5-byte file holds two,
  // so out starts with 4, 5.
  EXPECT_EQ(source.ReadAt(8, 3, out), 2);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(source.ReadAt(4, 9, out), 0);
  EXPECT_EQ(source.LastRead(), 0);
  EXPECT_EQ(source.ReadAt(4, 0, nullptr), 0);

  Audio::SampleSource missing(MakeSampleKey("nothing.wav"));
  EXPECT_FALSE(missing.IsOpen());
  // -1 means the file is not open, which keeps it apart from the 0 of a read at or past the end.
  EXPECT_EQ(missing.ReadAt(4, 0, out), -1);
}

TEST_F(SoundTest, AWholeSoundHoldsItsSamples) {
  std::vector<int16_t> samples = audio_test::RampSamples(10000);
  files_.Add("sounds/click.wav",
             audio_test::MakeWav(2, 22050, 16, audio_test::SamplesToBytes(samples)));
  std::shared_ptr<Audio::Sound> sound = Audio::CreateSound("sounds/click.wav");
  ASSERT_NE(sound, nullptr);
  EXPECT_TRUE(sound->IsLoaded());
  EXPECT_FALSE(sound->IsStream());
  // 10,000 samples over 2 channels make 5,000 frames.
  EXPECT_EQ(sound->Format(), (Audio::SampleFormat{2, 22050, 16, 5000}));
  EXPECT_EQ(std::memcmp(sound->Pcm(), samples.data(), samples.size() * 2), 0);
  EXPECT_EQ(sound->IdleSince(), 0u);
  EXPECT_TRUE(sound->Unload());
  EXPECT_EQ(sound->Pcm(), nullptr);
  EXPECT_EQ(sound->Handler(), nullptr);
  // Unloading twice is allowed and still reports success.
  EXPECT_TRUE(sound->Unload());

  // As a graphics resource: type 13, and Load and Unload are the sound's.
  Graphics::GraphicsResource& resource = *sound;
  EXPECT_EQ(resource.TypeId(), Graphics::kResourceSound);
  EXPECT_EQ(resource.Name(), "sounds/click.wav");
  EXPECT_TRUE(resource.Load());
  EXPECT_NE(sound->Pcm(), nullptr);
  EXPECT_TRUE(resource.Unload());
  EXPECT_FALSE(sound->IsLoaded());
}

TEST_F(SoundTest, FilesThatCannotBePlayedGiveNoSound) {
  // 44 header bytes and 100 data bytes stay far below the 8,192 a WAV file needs. The other two
  // files are long enough, so it is their content that gets them refused.
  files_.Add("sounds/short.wav", audio_test::MakeWav(1, 22050, 16, Bytes(100, 0)));
  Bytes mp3(9000, 0);
  std::memcpy(mp3.data(), "ID3\3", 4);
  files_.Add("sounds/voice.mp3", mp3);
  files_.Add("sounds/bad.ogg", Bytes(70000, 0x4F));
  for (const char* name : {"sounds/missing.wav", "sounds/short.wav", "sounds/voice.mp3",
                           "sounds/bad.ogg", "sounds/missing.ogg"}) {
    EXPECT_EQ(Audio::CreateSound(name), nullptr) << name;
    EXPECT_EQ(Audio::CreateSoundStream(name), nullptr) << name;
  }
  // Refused files leave no handler behind.
  EXPECT_EQ(CSSampleHandler::Count(), 0u);
}

TEST_F(SoundTest, SoundsOfOneWavFileShareOneHandler) {
  files_.Add("sounds/hit.wav", audio_test::MakeWav(1, 22050, 16, Bytes(9000, 1)));
  auto effect = Audio::CreateSound("sounds/hit.wav");
  auto voice = Audio::CreateSound("sounds/hit.wav");
  auto stream = Audio::CreateSoundStream("sounds/hit.wav");
  ASSERT_TRUE(effect && voice && stream);
  EXPECT_EQ(effect->Handler(), voice->Handler());
  EXPECT_EQ(effect->Handler(), stream->Handler());
  EXPECT_EQ(effect->Handler()->RefCount(), 3);
  EXPECT_EQ(files_.Opens("sounds/hit.wav"), 1);

  // Unload clears the sound's own Handler(), so the pointer is taken first. It stays valid because
  // voice still holds a reference.
  CSSampleHandler* handler = effect->Handler();
  effect->Unload();
  stream->Unload();
  EXPECT_EQ(handler->RefCount(), 1);
  EXPECT_TRUE(voice->Handler()->IsOpen());
}

TEST_F(SoundTest, OggHandlersAreOneASoundAndRevivedWithinTwoSeconds) {
  platform::ManualClock clock(100000);
  files_.Add("music/theme.ogg", OggFile(1.0, 1, {"size=1000"}));
  auto first = Audio::CreateSoundStream("music/theme.ogg");
  auto second = Audio::CreateSoundStream("music/theme.ogg");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->Handler(), second->Handler());
  EXPECT_TRUE(first->Handler()->IsBusy());

  // A released handler waits 2,000 ms for a new sound of its file.
  CSSampleHandler* released = first->Handler();
  first->Unload();
  EXPECT_EQ(released->RefCount(), 0);
  EXPECT_EQ(released->ReleaseTick(), 100000u);
  // Exactly 2,000 ms is still within the delay, so this purge must keep the handler.
  clock.Advance(2000);
  CSSampleHandler::PurgeUnused();
  auto third = Audio::CreateSoundStream("music/theme.ogg");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->Handler(), released);
  // One open each for first and second; third takes over the released handler and opens nothing.
  EXPECT_EQ(files_.Opens("music/theme.ogg"), 2);

  // After that it is deleted.
  third->Unload();
  clock.Advance(2001);
  CSSampleHandler::PurgeUnused();
  EXPECT_EQ(CSSampleHandler::Count(), 1u);
  // The released pointer dangles from here on; only second's handler is left in the list.
  EXPECT_EQ(CSSampleHandler::First(), second->Handler());
}

TEST_F(SoundTest, ThePurgeDelaySurvivesTheTickWrapping) {
  // The clock starts 500 ms before the 32-bit maximum. After 1,500 ms the tick reads 999, and only
  // an unsigned 32-bit difference from the release tick still gives 1,500. Another 501 ms makes
  // 2,001, just over the delay.
  platform::ManualClock clock(0xFFFFFFFFull - 500);
  files_.Add("a.wav", audio_test::MakeWav(1, 22050, 8, Bytes(9000, 0x80)));
  Audio::CreateSound("a.wav");  // dropped at once: its handler is released now
  ASSERT_EQ(CSSampleHandler::Count(), 1u);
  clock.Advance(1500);  // the tick has wrapped; 1,500 ms have passed
  CSSampleHandler::PurgeUnused();
  EXPECT_EQ(CSSampleHandler::Count(), 1u);
  clock.Advance(501);
  CSSampleHandler::PurgeUnused();
  EXPECT_EQ(CSSampleHandler::Count(), 0u);
}

TEST_F(SoundTest, AWholeOggSoundDecodesOnceAndLastsAsLongAsItsStream) {
  Bytes file = OggFile(1.5, 2);  // no "size=" comment
  files_.Add("voice/hello.ogg", file);
  std::vector<int16_t> reference = audio_test::ReferenceDecode(file);
  auto sound = Audio::CreateSound("voice/hello.ogg");
  ASSERT_NE(sound, nullptr);
  // The reference is interleaved stereo, so half its size is its frame count. Without a "size="
  // comment the sound is 22,050 frames longer, half a second at 44,100 Hz. The comparison below
  // covers only the decoded part.
  EXPECT_EQ(sound->Format().frames, reference.size() / 2 + 22050);
  EXPECT_EQ(std::memcmp(sound->Pcm(), reference.data(), reference.size() * 2), 0);
}

}  // namespace
