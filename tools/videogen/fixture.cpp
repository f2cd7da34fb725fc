/*
 * Computes test pictures and a matching sound from the same constants, so that a white flash and
 * its beep fall on the same moment.
 */
#include "fixture.h"

#include <cmath>

namespace videogen {
namespace {

constexpr Rgb kBand{0.16f, 0.78f, 0.24f};
constexpr Rgb kFirst{0.78f, 0.16f, 0.16f};
constexpr Rgb kLast{0.16f, 0.24f, 0.78f};
constexpr Rgb kFlash{1.0f, 1.0f, 1.0f};
// As long as one picture at 25 a second, which makes 1764 samples at 44100 Hz.
constexpr double kBeepSeconds = 0.04;
constexpr double kBeepHz = 1000.0;

}  // namespace

Picture FixtureFrame(int index) {
  Picture picture(kFixtureWidth, kFixtureHeight);
  // Divides by the last index, so frame 0 is exactly the first colour and frame 49 exactly the
  // last.
  const float t = static_cast<float>(index) / (kFixtureFrames - 1);
  Rgb body{kFirst.r + (kLast.r - kFirst.r) * t, kFirst.g + (kLast.g - kFirst.g) * t,
           kFirst.b + (kLast.b - kFirst.b) * t};
  for (int flash : kFixtureFlashFrames) {
    if (index == flash) body = kFlash;
  }
  for (int y = 0; y < kFixtureHeight; ++y) {
    // The flash replaces the body only; the band keeps its colour in all frames.
    for (int x = 0; x < kFixtureWidth; ++x) picture.At(x, y) = y < kFixtureBandRows ? kBand : body;
  }
  return picture;
}

tools::sound::Stereo FixtureSound() {
  using namespace tools::sound;
  Stereo sound(kFixtureSoundRate, static_cast<double>(kFixtureFrames) / kFixtureFps);
  const auto beep_frames = static_cast<size_t>(kBeepSeconds * kFixtureSoundRate);
  Signal beep(beep_frames);
  for (size_t i = 0; i < beep_frames; ++i) {
    beep[i] = static_cast<float>(0.6 * std::sin(2.0 * kPi * kBeepHz * i / kFixtureSoundRate));
  }
  for (int flash : kFixtureFlashFrames) {
    // Flash 20 starts at 0.8 s and flash 35 at 1.4 s.
    sound.Add(beep, static_cast<double>(flash) / kFixtureFps, 1.0, 0.0);
  }
  // Pins the length to that of the pictures; multiplying first keeps the division exact: 50 *
  // 44100 / 25 = 88200.
  sound.Resize(static_cast<size_t>(kFixtureFrames) * kFixtureSoundRate / kFixtureFps);
  return sound;
}

}  // namespace videogen
