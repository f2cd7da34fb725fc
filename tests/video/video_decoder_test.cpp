#include "video/video_decoder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "platform/media.h"
#include "support/recorders.h"
#include "video/video_decoder_media.h"
#include "video/video_decoder_ogg.h"
#include "video_test_support.h"

namespace {

using namespace video_testing;
using Entry = PictureLog::Entry;

// Waits until the decoder's thread has stopped waiting on the clock (it went idle after a
// pause or a stop), so that a clock moved on afterwards counts as paused time.
void WaitUntilIdle(CSVideoDecoder& decoder) {
  uint64_t seen = decoder.TimeWaits();
  for (int quiet = 0; quiet < 10;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint64_t now = decoder.TimeWaits();
    quiet = now == seen ? quiet + 1 : 0;
    seen = now;
  }
}

double StartOf(const Entry& entry) {
  return static_cast<double>(entry.clock_ms - SteppedPlayback::kStartMs);
}

TEST(VideoDecoderFactory, NamesChooseTheDecoder) {
  struct Case {
    const char* text;
    const char* suffix;
    bool matches;
  };
  for (const Case& c :
       {Case{"intro.ogv", ".ogv", true}, Case{"INTRO.OgV", ".ogv", true},
        Case{"a.ogg", ".OGG", true}, Case{"a.ogv.bak", ".ogv", false}, Case{"ogv", ".ogv", false},
        Case{"", ".ogv", false}, Case{"a.ogv", "", false}, Case{nullptr, ".ogv", false}}) {
    SCOPED_TRACE(c.text == nullptr ? "null" : c.text);
    EXPECT_EQ(MatchExtension(c.text, c.suffix), c.matches);
  }

  ScratchFolder folder;
  std::filesystem::copy_file(TestVideo("av.ogv"), folder.File("CLIP.OGG"));
  std::filesystem::copy_file(TestVideo("av.mp4"), folder.File("clip"));
  struct File {
    std::string name;
    bool ogg;
  };
  for (const File& file : {File{TestVideo("av.ogv"), true}, File{folder.File("CLIP.OGG"), true},
                           File{TestVideo("av.webm"), false}, File{folder.File("clip"), false}}) {
    SCOPED_TRACE(file.name);
    std::unique_ptr<CSVideoDecoder> decoder = CreateVideoDecoder(nullptr, file.name, nullptr);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(dynamic_cast<CSVideoDecoderOGG*>(decoder.get()) != nullptr, file.ogg);
    VideoSize size;
    EXPECT_EQ(decoder->GetSize(&size), kVideoOk);
    EXPECT_EQ(size.width, 174);
    EXPECT_EQ(size.height, 100);
  }
}

TEST(VideoDecoderFactory, FilesThatCannotPlayGiveNoDecoder) {
  ScratchFolder folder;
  WriteBytes(folder.File("noise.ogv"), std::vector<uint8_t>(4000, 0x3C));
  WriteBytes(folder.File("noise.avi"), std::vector<uint8_t>(4000, 0x3C));
  WriteBytes(folder.File("empty.ogv"), {});
  for (const std::string& name :
       {folder.File("missing.ogv"), folder.File("missing.mp4"), folder.File("noise.ogv"),
        folder.File("noise.avi"), folder.File("empty.ogv"),
        // A file without pictures is no video for the general decoder.
        TestVideo("sound.mkv")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CreateVideoDecoder(nullptr, name, nullptr), nullptr);
  }
}

// The game reads other formats than Ogg through FFmpeg in a module beside its binary; none lies
// beside the tests, so with the linked-in reader taken away such files must fail as unplayable
// ones do, while Ogg, which needs no FFmpeg, still plays.
TEST(VideoDecoderFactory, WithoutTheMediaModuleOnlyOggPlays) {
  platform::media::UseLinkedReader(nullptr);
  EXPECT_EQ(CreateVideoDecoder(nullptr, TestVideo("av.webm"), nullptr), nullptr);
  EXPECT_EQ(CreateVideoDecoder(nullptr, TestVideo("av.mp4"), nullptr), nullptr);
  std::string error;
  const std::vector<uint8_t> bytes(4000, 0x3C);
  EXPECT_EQ(
      platform::media::MediaReader::Open(
          std::make_unique<platform::media::MemoryByteSource>(bytes.data(), bytes.size()), &error),
      nullptr);
  EXPECT_NE(error.find(platform::media::kMediaModule), std::string::npos) << error;
  EXPECT_NE(CreateVideoDecoder(nullptr, TestVideo("av.ogv"), nullptr), nullptr);
  platform::media::UseLinkedReader(&platform::media::OpenFfmpegReader);
  EXPECT_NE(CreateVideoDecoder(nullptr, TestVideo("av.webm"), nullptr), nullptr);
}

// The game's own copy of the FFmpeg reader: the module beside its binary reads a video's first
// picture as the linked-in reader does.
TEST(VideoDecoderFactory, TheGamesMediaModuleReadsAVideo) {
  const std::string path = std::string(ZANTHELO_BINARY_DIR) + "/" + platform::media::kMediaModule;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto open = reinterpret_cast<platform::media::OpenReaderFunction>(
      dlsym(module, platform::media::kMediaModuleEntry));
  ASSERT_NE(open, nullptr);
  const std::vector<uint8_t> bytes = ReadBytes(TestVideo("av.webm"));
  std::string error;
  std::unique_ptr<platform::media::MediaReader> reader(
      open(new platform::media::MemoryByteSource(bytes.data(), bytes.size()), &error));
  ASSERT_NE(reader, nullptr) << error;
  EXPECT_EQ(reader->Info().width, 174);
  EXPECT_EQ(reader->Info().height, 100);
  platform::media::MediaReader::Item item = reader->Next();
  while (item == platform::media::MediaReader::Item::kSound) item = reader->Next();
  ASSERT_EQ(item, platform::media::MediaReader::Item::kPicture);
  ASSERT_NE(reader->Picture(), nullptr);
  // Bytes that hold no media are refused with a reason, as by the linked-in reader.
  const std::vector<uint8_t> noise(4000, 0x3C);
  EXPECT_EQ(open(new platform::media::MemoryByteSource(noise.data(), noise.size()), &error),
            nullptr);
  EXPECT_FALSE(error.empty());
  reader.reset();
}

TEST(VideoDecoderVolume, OggGainFollowsTheVolumeAndGeneralRangeIsChecked) {
  CSVideoDecoderOGG ogg(TestVideo("av.ogv"), nullptr, nullptr);
  ASSERT_TRUE(ogg.IsReady());
  struct Case {
    float volume;
    float gain;
  };
  for (const Case& c :
       {Case{100.0f, 1.0f}, Case{0.0f, 1.0f}, Case{-500.0f, 0.5f}, Case{-2000.0f, 0.0f}}) {
    EXPECT_EQ(ogg.SetVolume(c.volume), kVideoOk);
    EXPECT_FLOAT_EQ(ogg.Gain(), c.gain) << c.volume;
  }

  SteppedPlayback audio;  // a sound device, so the general decoder has its sound
  ASSERT_TRUE(audio.StartAudio());
  CSVideoDecoderMedia media(TestVideo("av.webm"), nullptr, nullptr);
  ASSERT_TRUE(media.IsReady());
  EXPECT_EQ(media.SetVolume(100.0f), kVideoFailed);  // refused: the default full volume stays
  EXPECT_EQ(media.Volume(), 0);
  EXPECT_EQ(media.SetVolume(-5000.7f), kVideoOk);
  EXPECT_EQ(media.Volume(), -5000);
  EXPECT_EQ(media.SetVolume(std::numeric_limits<float>::quiet_NaN()), kVideoFailed);
  EXPECT_EQ(media.SetVolume(-10001.0f), kVideoFailed);
  EXPECT_EQ(media.Volume(), -5000);
}

// Every container a decoder is meant for: all pictures come, each at its time, the colours are
// those drawn, and each flash is seen within a picture's time of its beep being heard.
TEST(VideoDecoderPacing, PicturesAndSoundKeepTimeTogether) {
  const Facts facts = FixtureFacts();
  const int width = static_cast<int>(facts.at("size")[0]);
  const int height = static_cast<int>(facts.at("size")[1]);
  const double frame_ms = 1000.0 / facts.at("fps")[0];
  const std::vector<double> band(facts.at("band").begin() + 1, facts.at("band").end());
  for (const char* name : {"av.ogv", "av.webm", "av.mp4", "av.avi"}) {
    SCOPED_TRACE(name);
    SteppedPlayback playback;
    ASSERT_TRUE(playback.StartAudio());
    PictureLog log(width, static_cast<int>(facts.at("band")[0]) - 2);
    log.SetSize(width, height);
    std::unique_ptr<CSVideoDecoder> decoder =
        CreateVideoDecoder(&log, TestVideo(name), &PictureLog::OnFrame);
    ASSERT_NE(decoder, nullptr);
    decoder->Play();
    ASSERT_TRUE(playback.Run(*decoder, 5000)) << "the decoder stopped coming back to the clock";
    EXPECT_TRUE(playback.Finished());
    const std::vector<Entry> pictures = log.Entries();
    ASSERT_EQ(pictures.size(), facts.at("frames")[0]);
    ExpectNear(pictures.front().mean, facts.at("first"), 10.0, "first picture");
    ExpectNear(pictures.back().mean, facts.at("last"), 10.0, "last picture");
    ExpectNear(pictures.front().band, band, 12.0, "top rows");
    for (size_t i = 0; i < pictures.size(); ++i) {
      const double due = static_cast<double>(i) * frame_ms;
      EXPECT_GE(StartOf(pictures[i]), due) << "picture " << i << " early";
      EXPECT_LT(StartOf(pictures[i]), due + frame_ms) << "picture " << i << " late";
    }
    for (double flash : facts.at("flashes")) {
      const Entry& seen = pictures[static_cast<size_t>(flash)];
      EXPECT_GT(seen.mean.Brightness(), 220.0) << "flash " << flash;
      const double heard = playback.SoundOnsetMs(flash * frame_ms - 200.0, 0.1f);
      ASSERT_GE(heard, 0.0) << "no beep for flash " << flash;
      EXPECT_LT(std::fabs(StartOf(seen) - heard), frame_ms) << "flash " << flash;
    }
  }
}

TEST(VideoDecoderPacing, PauseHoldsTheClockSoNoPictureIsLost) {
  const Facts facts = FixtureFacts();
  const double frame_ms = 1000.0 / facts.at("fps")[0];
  for (const char* name : {"av.ogv", "av.mp4"}) {
    SCOPED_TRACE(name);
    SteppedPlayback playback;
    ASSERT_TRUE(playback.StartAudio());
    PictureLog log;
    log.SetSize(static_cast<int>(facts.at("size")[0]), static_cast<int>(facts.at("size")[1]));
    std::unique_ptr<CSVideoDecoder> decoder =
        CreateVideoDecoder(&log, TestVideo(name), &PictureLog::OnFrame);
    ASSERT_NE(decoder, nullptr);
    decoder->Play();
    ASSERT_TRUE(playback.Run(*decoder, 500));
    decoder->Pause();
    WaitUntilIdle(*decoder);
    const size_t before = log.Count();
    playback.AdvanceWithoutWaiting(5000);
    EXPECT_EQ(log.Count(), before);
    decoder->Play();
    ASSERT_TRUE(playback.Run(*decoder, 5000));
    EXPECT_TRUE(playback.Finished());
    const std::vector<Entry> pictures = log.Entries();
    ASSERT_EQ(pictures.size(), facts.at("frames")[0]);
    const double last_due = (static_cast<double>(pictures.size()) - 1.0) * frame_ms;
    EXPECT_NEAR(StartOf(pictures.back()) - 5000.0, last_due, frame_ms);
  }
}

TEST(VideoDecoderPacing, OggStopThenPlayStartsFromTheFirstPicture) {
  const Facts facts = FixtureFacts();
  SteppedPlayback playback;
  ASSERT_TRUE(playback.StartAudio());
  PictureLog log;
  log.SetSize(static_cast<int>(facts.at("size")[0]), static_cast<int>(facts.at("size")[1]));
  std::unique_ptr<CSVideoDecoder> decoder =
      CreateVideoDecoder(&log, TestVideo("av.ogv"), &PictureLog::OnFrame);
  ASSERT_NE(decoder, nullptr);
  decoder->Play();
  ASSERT_TRUE(playback.Run(*decoder, 1000));
  decoder->Stop();
  WaitUntilIdle(*decoder);
  const size_t before = log.Count();
  ASSERT_GT(before, 10u);
  decoder->Play();
  ASSERT_TRUE(playback.Run(*decoder, 200));
  const std::vector<Entry> pictures = log.Entries();
  ASSERT_GT(pictures.size(), before);
  ExpectNear(pictures[before].mean, facts.at("first"), 10.0, "first picture after the stop");
}

TEST(VideoDecoderFaults, VideosMissingAPartEndCleanly) {
  const std::vector<uint8_t> ogv = ReadBytes(TestVideo("av.ogv"));
  const std::vector<uint8_t> webm = ReadBytes(TestVideo("av.webm"));
  ScratchFolder folder;
  WriteBytes(folder.File("half.ogv"),
             {ogv.begin(), ogv.begin() + static_cast<ptrdiff_t>(ogv.size() / 2)});
  WriteBytes(folder.File("half.webm"),
             {webm.begin(), webm.begin() + static_cast<ptrdiff_t>(webm.size() / 2)});
  std::vector<uint8_t> damaged = ogv;
  for (size_t i = ogv.size() * 2 / 3; i < ogv.size() * 2 / 3 + 400; i += 3) damaged[i] ^= 0xA5;
  WriteBytes(folder.File("damaged.ogv"), damaged);
  struct Case {
    std::string name;
    int width;  // 0: no pictures
    size_t most_pictures;
  };
  for (const Case& c :
       {Case{TestVideo("silent.ogv"), 174, 50}, Case{TestVideo("sound.ogg"), 0, 0},
        Case{folder.File("half.ogv"), 174, 49}, Case{folder.File("damaged.ogv"), 174, 50},
        Case{folder.File("half.webm"), 174, 49},
        // Its sound comes after its pictures in the file.
        Case{TestVideo("late_sound.mkv"), 174, 50}}) {
    SCOPED_TRACE(c.name);
    SteppedPlayback playback;
    ASSERT_TRUE(playback.StartAudio());
    PictureLog log;
    log.SetSize(c.width, 100);
    std::unique_ptr<CSVideoDecoder> decoder =
        CreateVideoDecoder(&log, c.name, &PictureLog::OnFrame);
    ASSERT_NE(decoder, nullptr);
    VideoSize size;
    decoder->GetSize(&size);
    EXPECT_EQ(size.width, c.width);
    decoder->Play();
    ASSERT_TRUE(playback.Run(*decoder, 5000)) << "the decoder stopped coming back to the clock";
    EXPECT_TRUE(playback.Finished());
    EXPECT_LE(log.Count(), c.most_pictures);
  }
}

// One damaged page in the middle of the intro once ended it there; the intro now plays on to its
// end, and a copy cut short after the damage still ends cleanly where it ends.
TEST(VideoDecoderFaults, ADamagedPageInTheIntroIsSkippedAndItPlaysToItsEnd) {
  const Facts facts = IntroFacts();
  ASSERT_FALSE(facts.empty());
  const std::vector<uint8_t> damaged = WithADamagedMiddlePage(ReadBytes(IntroVideoFile()));
  ASSERT_FALSE(damaged.empty());
  ScratchFolder folder;
  WriteBytes(folder.File("damaged.ogv"), damaged);
  WriteBytes(folder.File("damaged_cut.ogv"),
             {damaged.begin(), damaged.begin() + static_cast<ptrdiff_t>(damaged.size() * 3 / 4)});
  const double frames = facts.at("frames")[0];
  const double seconds = frames / facts.at("fps")[0];
  struct Case {
    std::string name;
    double last_picture_from;  // seconds of the clock, at least
    double last_picture_until;
  };
  for (const Case& c : {Case{folder.File("damaged.ogv"), seconds - 0.2, seconds + 0.1},
                        Case{folder.File("damaged_cut.ogv"), 0.55 * seconds, 0.95 * seconds}}) {
    SCOPED_TRACE(c.name);
    SteppedPlayback playback;
    ASSERT_TRUE(playback.StartAudio());
    PictureLog log;
    std::unique_ptr<CSVideoDecoder> decoder =
        CreateVideoDecoder(&log, c.name, &PictureLog::OnFrame);
    ASSERT_NE(decoder, nullptr);
    VideoSize size;
    decoder->GetSize(&size);
    log.SetSize(size.width, size.height);
    decoder->Play();
    ASSERT_TRUE(playback.Run(*decoder, 20000)) << "the decoder stopped coming back to the clock";
    EXPECT_TRUE(playback.Finished());
    const std::vector<PictureLog::Entry> pictures = log.Entries();
    ASSERT_FALSE(pictures.empty());
    const double last =
        static_cast<double>(pictures.back().clock_ms - SteppedPlayback::kStartMs) / 1000.0;
    EXPECT_GE(last, c.last_picture_from);
    EXPECT_LE(last, c.last_picture_until);
  }
}

// The test video with a Theora header claiming 4096 x 4096 pictures over its data coded at
// 174 x 100; "" when the header was not found.
std::string WriteHugeHeaderVideo(const ScratchFolder& folder) {
  const std::vector<uint8_t> damaged =
      WithTheTheoraHeaderClaiming(ReadBytes(TestVideo("av.ogv")), 4096, 4096);
  if (damaged.empty()) return {};
  WriteBytes(folder.File("huge.ogv"), damaged);
  return folder.File("huge.ogv");
}

// A Theora header claiming 4096 x 4096 pictures over data coded at 174 x 100: every picture costs
// far more to decode than the time it is shown for. The video ends by itself after a few of them
// instead of decoding late pictures to the end of the file, and says why.
TEST(VideoDecoderFaults, PicturesLargerThanTheirDataEndTheVideo) {
  ScratchFolder folder;
  const std::string huge = WriteHugeHeaderVideo(folder);
  ASSERT_FALSE(huge.empty());
  testing_support::DebugRecorder log;
  PictureLog pictures;
  std::unique_ptr<CSVideoDecoder> decoder =
      CreateVideoDecoder(&pictures, huge, &PictureLog::OnFrame);
  ASSERT_NE(decoder, nullptr);
  VideoSize size;
  decoder->GetSize(&size);
  EXPECT_EQ(size.width, 4096);
  auto& ogg = dynamic_cast<CSVideoDecoderOGG&>(*decoder);
  decoder->Play();
  const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (decoder->IsFinished() == 0 && std::chrono::steady_clock::now() < hang) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(decoder->IsFinished(), 1);
  EXPECT_NE(ogg.State() & CSVideoDecoderOGG::kFailed, 0u);
  EXPECT_LT(ogg.PicturesDecoded(), 50u) << "every picture of the file was decoded";
  EXPECT_NE(log.Text().find("cannot be shown in time: its 4096x4096 pictures"), std::string::npos)
      << log.Text();
}

// Told to stop while it decodes a run of late pictures (Escape on the intro), the decoder stops
// after the picture under way, not at the end of the run.
TEST(VideoDecoderFaults, APauseAmongLatePicturesStopsDecodingAtOnce) {
  ScratchFolder folder;
  const std::string huge = WriteHugeHeaderVideo(folder);
  ASSERT_FALSE(huge.empty());
  CSVideoDecoderOGG decoder(huge, nullptr, nullptr);
  ASSERT_TRUE(decoder.IsReady());
  decoder.Play();
  const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (decoder.PicturesDecoded() < 3 && std::chrono::steady_clock::now() < hang) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  decoder.Pause();
  const uint64_t paused_at = decoder.PicturesDecoded();
  ASSERT_GE(paused_at, 3u);
  ASSERT_EQ(decoder.IsFinished(), 0) << "it ended before the pause could be tried";
  // Long enough for two more of these pictures on any machine that decoded three by now.
  const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (decoder.PicturesDecoded() < paused_at + 2 && std::chrono::steady_clock::now() < settle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LE(decoder.PicturesDecoded(), paused_at + 1);
}

// The file changes under an open decoder and cannot be read again on a rewind.
TEST(VideoDecoderFaults, OggThatCannotReopenIsFinished) {
  ScratchFolder folder;
  const std::string path = folder.File("spoiled.ogv");
  WriteBytes(path, ReadBytes(TestVideo("av.ogv")));
  PictureLog log;
  std::unique_ptr<CSVideoDecoder> decoder = CreateVideoDecoder(&log, path, &PictureLog::OnFrame);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->IsFinished(), 0);
  WriteBytes(path, std::vector<uint8_t>(4096, 0));
  decoder->Rewind();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (decoder->IsFinished() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(decoder->IsFinished(), 1);
}

// The decoder goes while a picture is being handed on: its destruction waits for that picture
// and ends the thread. (Run once under ThreadSanitizer too.)
TEST(VideoDecoderFaults, DestroyedInTheMiddleOfAPicture) {
  for (const std::string& name : {IntroVideoFile(), TestVideo("av.webm")}) {
    SCOPED_TRACE(name);
    struct Slow {
      std::atomic<int> started{0};
      std::atomic<int> finished{0};
      static void OnFrame(void* self, const VideoPicture& picture) {
        auto* slow = static_cast<Slow*>(self);
        slow->started.fetch_add(1);
        std::vector<uint8_t> pixels(picture.Bytes());
        picture.WriteTo(pixels.data());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        slow->finished.fetch_add(1);
      }
    } slow;
    std::unique_ptr<CSVideoDecoder> decoder = CreateVideoDecoder(&slow, name, &Slow::OnFrame);
    ASSERT_NE(decoder, nullptr);
    decoder->Play();
    while (slow.started.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    decoder.reset();
    EXPECT_EQ(slow.started.load(), slow.finished.load());
  }
}

}  // namespace
