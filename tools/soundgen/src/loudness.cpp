#include "tools/loudness.h"

#include <algorithm>
#include <cmath>

namespace tools::sound {

namespace {

constexpr double kSilence = -200.0;
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

struct Biquad {
  double b0, b1, b2, a1, a2;
  double z1 = 0.0, z2 = 0.0;
  double Run(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// The two stages of the K-weighting filter for any rate: a high shelf for the head's effect and
// the revised low-frequency B-curve (constants of the analogue prototypes of BS.1770).
void KWeighting(int rate, Biquad& shelf, Biquad& highpass) {
  double k = std::tan(M_PI * 1681.974450955533 / rate);
  double q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
           2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  k = std::tan(M_PI * 38.13547087602444 / rate);
  q = 0.5003270373238773;
  a0 = 1.0 + k / q + k * k;
  highpass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

double ToLufs(double power) {
  return power > 0.0 ? -0.691 + 10.0 * std::log10(power) : kSilence;
}

// Mean square of the K-weighted channels, summed, for each 400 ms block with a 100 ms step.
std::vector<double> BlockPowers(const std::vector<const Signal*>& channels, int rate) {
  if (channels.empty() || rate <= 0) return {};
  const size_t frames = channels[0]->size();
  const size_t step = static_cast<size_t>(rate) / 10;
  const size_t block = 4 * step;
  if (step == 0 || frames < block) return {};
  std::vector<double> step_sums(frames / step, 0.0);
  for (const Signal* channel : channels) {
    Biquad shelf{}, highpass{};
    KWeighting(rate, shelf, highpass);
    for (size_t i = 0; i < step_sums.size() * step; ++i) {
      const double y = highpass.Run(shelf.Run((*channel)[i]));
      step_sums[i / step] += y * y;
    }
  }
  std::vector<double> powers;
  for (size_t s = 0; s + 4 <= step_sums.size(); ++s) {
    powers.push_back((step_sums[s] + step_sums[s + 1] + step_sums[s + 2] + step_sums[s + 3]) /
                     static_cast<double>(block));
  }
  return powers;
}

std::vector<const Signal*> Channels(const Stereo& sound) {
  return {&sound.left, &sound.right};
}

}  // namespace

double IntegratedLoudness(const std::vector<const Signal*>& channels, int rate) {
  const std::vector<double> powers = BlockPowers(channels, rate);
  double sum = 0.0;
  size_t count = 0;
  for (double p : powers) {
    if (ToLufs(p) > kAbsoluteGate) {
      sum += p;
      ++count;
    }
  }
  if (count == 0) return kSilence;
  const double gate = ToLufs(sum / static_cast<double>(count)) + kRelativeGate;
  sum = 0.0;
  count = 0;
  for (double p : powers) {
    const double lufs = ToLufs(p);
    if (lufs > kAbsoluteGate && lufs > gate) {
      sum += p;
      ++count;
    }
  }
  return count == 0 ? kSilence : ToLufs(sum / static_cast<double>(count));
}

double IntegratedLoudness(const Stereo& sound) {
  return IntegratedLoudness(Channels(sound), sound.rate());
}

double MaxMomentaryLoudness(const Stereo& sound) {
  const std::vector<double> powers = BlockPowers(Channels(sound), sound.rate());
  double most = 0.0;
  for (double p : powers) most = std::max(most, p);
  return ToLufs(most);
}

double VoiceFileLoudness() {
  // Both channels carry the voice at kMonoCentreGain: together 10 log10(2 g^2) dB of its energy.
  return kVoiceLoudness - 10.0 * std::log10(2.0 * kMonoCentreGain * kMonoCentreGain);
}

double VoiceFilePeak() {
  return kVoicePlayedPeak / kMonoCentreGain;
}

void NormalizeLoudness(Stereo& sound, double target_lufs) {
  const double loudness = IntegratedLoudness(sound);
  if (loudness <= kAbsoluteGate) return;
  const double gain = std::pow(10.0, (target_lufs - loudness) / 20.0);
  Scale(sound.left, gain);
  Scale(sound.right, gain);
}

void LimitPeaks(Stereo& sound, double ceiling, double attack, double release, bool circular) {
  const size_t n = sound.frames();
  if (n == 0 || ceiling <= 0.0) return;
  std::vector<double> gain(n, 1.0);
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    const double peak = std::max(std::fabs(static_cast<double>(sound.left[i])),
                                 std::fabs(static_cast<double>(sound.right[i])));
    if (peak > ceiling) {
      gain[i] = ceiling / peak;
      any = true;
    }
  }
  if (!any) return;
  const double attack_step = 1.0 / std::max(1.0, attack * sound.rate());
  const double release_step = 1.0 / std::max(1.0, release * sound.rate());
  // Backwards, the gain may rise by at most attack_step a sample: it is already down when the
  // peak arrives. Forwards, by at most release_step. Each pass only lowers the gain, so both
  // limits hold together and no sample ends above the ceiling. A loop runs each pass twice round.
  const size_t rounds = circular ? 2 : 1;
  for (size_t k = rounds * n - 1; k-- > 0;) {
    const size_t i = k % n;
    const size_t later = (k + 1) % n;
    gain[i] = std::min(gain[i], gain[later] + attack_step);
  }
  for (size_t k = 1; k < rounds * n; ++k) {
    const size_t i = k % n;
    const size_t earlier = (k - 1) % n;
    gain[i] = std::min(gain[i], gain[earlier] + release_step);
  }
  for (size_t i = 0; i < n; ++i) {
    sound.left[i] = static_cast<float>(sound.left[i] * gain[i]);
    sound.right[i] = static_cast<float>(sound.right[i] * gain[i]);
  }
}

}  // namespace tools::sound
