// The sound device's last moments, heard through OpenAL Soft's wave driver: what the mix sent
// to the device is in a file, in real time. A program of its own, since OpenAL reads its driver
// settings once per process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/sound.h"
#include "audio_fixtures.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRate = Audio::AudioDevice::kFrequency;
constexpr double kTone = 440.0;
constexpr double kAmplitude = 0.5;

// The samples of the data chunk of a 16-bit stereo RIFF/WAVE file, interleaved.
std::vector<int16_t> ReadWaveData(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  };
  std::vector<int16_t> samples;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    if (bytes.compare(at, 4, "data") == 0) {
      // A writer stopped early may leave the size short of the bytes, or past them.
      const size_t end = std::min(bytes.size(), body + size);
      for (size_t i = body; i + 1 < end; i += 2) {
        samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                               static_cast<uint8_t>(bytes[i + 1]) << 8));
      }
      break;
    }
    at = body + size + (size & 1);
  }
  return samples;
}

class ExitFade : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zanthelo-exit-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    std::ofstream(folder_ / "alsoft.conf")
        << "[general]\nfrequency = " << kRate << "\nchannels = stereo\nsample-type = int16\n"
        << "[wave]\nfile = " << (folder_ / "mix.wav").string() << "\n";
    setenv("ALSOFT_CONF", (folder_ / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

// Music still playing when the game ends fades out before the device closes: the file ends in
// silence reached gradually, not in the middle of a wave.
TEST_F(ExitFade, PlayingSoundsFadeOutBeforeTheDeviceCloses) {
  std::vector<int16_t> tone;
  for (int i = 0; i < kRate; ++i) {
    const auto v = static_cast<int16_t>(
        std::lround(32767 * kAmplitude * std::sin(2 * M_PI * kTone * i / kRate)));
    tone.push_back(v);
    tone.push_back(v);
  }
  audio_test::MemoryFiles files;
  files.Add("tone.wav", audio_test::MakeWav(2, kRate, 16, audio_test::SamplesToBytes(tone)));
  {
    Audio::AudioDevice device(Audio::AudioDevice::Output::kSystem);
    ASSERT_TRUE(device.Initialize());
    std::shared_ptr<Audio::Sound> sound = Audio::CreateSound("tone.wav");
    ASSERT_TRUE(sound && sound->IsLoaded());
    ASSERT_TRUE(device.PlayLooped(Audio::kGroupMusic, 1.0f, sound));
    platform::SleepMilliseconds(300);
    device.Update();
    ASSERT_TRUE(device.Shutdown());
  }
  std::vector<int16_t> mix = ReadWaveData(folder_ / "mix.wav");
  ASSERT_GT(mix.size(), static_cast<size_t>(kRate) / 10) << "the wave driver wrote no mix";

  // The tone was heard at its level.
  double loudest = 0.0;
  for (int16_t s : mix) loudest = std::max(loudest, std::fabs(s / 32768.0));
  EXPECT_NEAR(loudest, kAmplitude, 0.05);
  // Nothing jumps more than the tone itself does from one sample to the next, and the last
  // samples are silence (OpenAL dithers its 16-bit output by a step).
  const double tone_step = kAmplitude * 2 * M_PI * kTone / kRate;
  double largest_step = 0.0;
  for (size_t i = 2; i < mix.size(); ++i) {
    largest_step = std::max(largest_step, std::fabs((mix[i] - mix[i - 2]) / 32768.0));
  }
  EXPECT_LT(largest_step, tone_step * 1.5);
  for (size_t i = mix.size() - 64; i < mix.size(); ++i) EXPECT_LE(std::abs(mix[i]), 2) << i;
}

}  // namespace
