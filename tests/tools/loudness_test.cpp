#include "tools/loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace tools::sound;

constexpr int kRate = 44100;

Stereo Sine(double seconds, double amplitude, bool stereo, double hz = 1000.0) {
  Stereo out(kRate, seconds);
  for (size_t i = 0; i < out.frames(); ++i) {
    const auto v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / kRate));
    out.left[i] = v;
    out.right[i] = stereo ? v : 0.0f;
  }
  return out;
}

// The meter against the standard's calibration: a 1 kHz sine at -23 dBFS in both channels
// reads -23 LUFS; in one channel 3 LU less; gating leaves out silence and quiet passages.
TEST(Loudness, MeasuresAsTheStandardDoes) {
  const double a = std::pow(10.0, -23.0 / 20.0);
  EXPECT_NEAR(IntegratedLoudness(Sine(5.0, a, true)), -23.0, 0.1);
  EXPECT_NEAR(IntegratedLoudness(Sine(5.0, a, false)), -26.0, 0.1);

  Stereo gated = Sine(10.0, std::pow(10.0, -20.0 / 20.0), true);
  gated.Resize(gated.frames() * 2);  // ten seconds of silence after it
  EXPECT_NEAR(IntegratedLoudness(gated), -20.0, 0.1);
  Stereo quiet_tail = Sine(10.0, std::pow(10.0, -20.0 / 20.0), true);
  quiet_tail.AddStereo(Sine(10.0, std::pow(10.0, -45.0 / 20.0), true), 10.0, 1.0);
  EXPECT_NEAR(IntegratedLoudness(quiet_tail), -20.0, 0.1) << "below the relative gate";

  EXPECT_LT(IntegratedLoudness(Stereo(kRate, 3.0)), -100.0) << "silence";
  EXPECT_LT(IntegratedLoudness(Sine(0.3, 0.5, true)), -100.0) << "shorter than one block";

  Stereo burst(kRate, 5.0);
  burst.AddStereo(Sine(0.5, a, true), 2.0, 1.0);
  EXPECT_NEAR(MaxMomentaryLoudness(burst), -23.0, 0.2);
}

TEST(Loudness, NormalizesToTheTarget) {
  Stereo sound = Sine(3.0, 0.01, true, 440.0);
  NormalizeLoudness(sound, -16.0);
  EXPECT_NEAR(IntegratedLoudness(sound), -16.0, 0.05);
  Stereo silent(kRate, 3.0);
  NormalizeLoudness(silent, -16.0);
  EXPECT_EQ(silent.Peak(), 0.0);
}

// The limiter keeps every sample under the ceiling and changes its gain gently, a ramp over the
// attack before a peak and over the release after it, so it adds no clicks; across a loop's seam
// too. A steady level shows the gain directly.
TEST(Loudness, LimiterHoldsTheCeilingWithoutClicks) {
  constexpr double kAttack = 0.002;
  for (bool circular : {false, true}) {
    Stereo sound(kRate, 2.0);
    std::fill(sound.left.begin(), sound.left.end(), 0.2f);
    std::fill(sound.right.begin(), sound.right.end(), -0.2f);
    // Loud hits, the first just after the start, so a loop's gain must run across the seam.
    for (double at : {0.0005, 0.7, 1.5}) {
      const auto i = static_cast<size_t>(at * kRate);
      sound.left[i] = 0.95f;
    }
    Stereo before = sound;
    LimitPeaks(sound, 0.25, kAttack, 0.05, circular);
    EXPECT_LE(sound.Peak(), 0.25 + 1e-6);
    double largest_step = 0.0;
    for (size_t i = 1; i < sound.frames(); ++i) {
      const double gain = sound.right[i] / before.right[i];
      const double previous = sound.right[i - 1] / before.right[i - 1];
      largest_step = std::max(largest_step, std::fabs(gain - previous));
    }
    EXPECT_LE(largest_step, 1.0 / (kAttack * kRate) + 1e-6) << circular;
    const size_t last = sound.frames() - 1;
    const double gain_at_end = sound.right[last] / before.right[last];
    // A loop's gain is down at its end already, for the hit just after its start.
    if (circular) {
      EXPECT_LT(gain_at_end, 0.9);
    } else {
      EXPECT_DOUBLE_EQ(gain_at_end, 1.0);
    }
  }
  // Nothing above the ceiling: nothing changes.
  Stereo calm = Sine(1.0, 0.2, true);
  Stereo copy = calm;
  LimitPeaks(calm, 0.25, 0.002, 0.05, true);
  EXPECT_EQ(calm.left, copy.left);
}

// The plan: peaks of the three kinds together below full scale, voices above the music.
TEST(Loudness, ThePlanAddsUp) {
  EXPECT_LT(kMusicPeak * kMusicOvershoot + kEffectPeak + kVoicePlayedPeak * kVoiceOvershoot,
            kMixCeiling);
  EXPECT_GE(kVoiceLoudness - kMusicLoudness, 6.0);
  EXPECT_NEAR(VoiceFileLoudness() - kVoiceLoudness, 1.5, 0.05);
  EXPECT_NEAR(VoiceFilePeak() * kMonoCentreGain, kVoicePlayedPeak, 1e-9);
}

}  // namespace
