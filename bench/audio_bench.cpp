// Costs of the audio layer: decoding Ogg Vorbis music (as a multiple of real time) and the
// audio device's per-frame update with 32 sources playing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/sample_handler_ogg.h"
#include "audio_fixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr double kMusicSeconds = 30.0;

// A music track as the game ships it: stereo, 44.1 kHz, with its "size=" comment.
const audio_test::Bytes& MusicFile() {
  static const audio_test::Bytes file = [] {
    audio_test::VorbisOptions options;
    options.quality = 0.4f;
    options.comments = {"size=" + std::to_string(static_cast<int>(kMusicSeconds * 1000))};
    auto frames = static_cast<size_t>(kMusicSeconds * kRate);
    return audio_test::EncodeVorbis(audio_test::MusicSamples(frames, 2, kRate), options);
  }();
  return file;
}

void BM_DecodeMusic(benchmark::State& state) {
  audio_test::MemoryFiles files;
  files.Add("music/track.ogg", MusicFile());
  std::vector<uint8_t> block(Audio::SoundSource::kBlockBytes);
  double seconds = 0.0;
  for (auto _ : state) {
    Audio::CSSampleHandlerOGG handler(Audio::MakeSampleKey("music/track.ogg"));
    auto format = handler.GetFormat();
    const uint32_t block_frames = Audio::SoundSource::kBlockBytes / 4;
    for (uint32_t frame = 0; frame < format->frames; frame += block_frames) {
      handler.Read(block.data(), frame, std::min(block_frames, format->frames - frame), nullptr);
    }
    benchmark::DoNotOptimize(block.data());
    seconds += static_cast<double>(format->frames) / format->rate;
  }
  // Seconds of sound decoded per second of work.
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  state.counters["file_kB"] = static_cast<double>(MusicFile().size()) / 1024.0;
}
BENCHMARK(BM_DecodeMusic)->Unit(benchmark::kMillisecond);

// 32 sources: with argument 1 four looping Ogg music streams, four looping WAV streams and 24
// half-second one-shot effects; with 0, 32 one-shot effects (no decoding). An effect that ends
// is removed by the update and started again outside the timed part. Each iteration is one game
// frame: OpenAL mixes 1/60 s (not timed), then the update runs (timed); 3,600 frames make one
// minute of play.
void BM_UpdateWith32Sources(benchmark::State& state) {
  audio_test::MemoryFiles files;
  files.Add("music/track.ogg", MusicFile());
  files.Add("music/long.wav",
            audio_test::MakeWav(
                2, kRate, 16, audio_test::SamplesToBytes(audio_test::RampSamples(kRate * 2 * 8))));
  files.Add("sounds/effect.wav",
            audio_test::MakeWav(1, kRate, 16,
                                audio_test::SamplesToBytes(audio_test::RampSamples(kRate / 2))));

  Audio::AudioDevice device(Audio::AudioDevice::Output::kLoopback);
  if (!device.Initialize()) state.SkipWithError("no loopback sound device");
  std::vector<std::shared_ptr<Audio::Sound>> sounds;
  const int streams = state.range(0) != 0 ? 4 : 0;
  for (int i = 0; i < streams; ++i) sounds.push_back(Audio::CreateSoundStream("music/track.ogg"));
  for (int i = 0; i < streams; ++i) sounds.push_back(Audio::CreateSoundStream("music/long.wav"));
  while (sounds.size() < 32) sounds.push_back(Audio::CreateSound("sounds/effect.wav"));
  for (const auto& sound : sounds) {
    if (sound->IsStream()) {
      device.PlayLooped(Audio::kGroupMusic, 0.03f, sound);
    } else {
      device.PlayOnce(Audio::kGroupSounds, 0.03f, sound);
    }
  }
  if (device.SourceCount() != 32) state.SkipWithError("not all 32 sources play");

  std::vector<float> mix(static_cast<size_t>(kRate / 60) * 2);
  double worst_us = 0.0;
  for (auto _ : state) {
    device.RenderLoopback(mix.data(), kRate / 60);
    auto start = std::chrono::steady_clock::now();
    device.Update();
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    worst_us = std::max(worst_us, spent.count() * 1e6);
    state.SetIterationTime(spent.count());
    for (const auto& sound : sounds) {
      if (device.FindAnySource(*sound) == nullptr) {
        device.PlayOnce(Audio::kGroupSounds, 0.03f, sound);
      }
    }
  }
  state.counters["worst_us"] = worst_us;
  sounds.clear();
  device.Shutdown();
}
BENCHMARK(BM_UpdateWith32Sources)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3600)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
