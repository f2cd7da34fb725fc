/*
 * Builds sounds sample by sample and mixes them into a stereo buffer. Tone, Fm, Synth and Noise
 * each turn a spec into a mono Signal with its own envelope, and Stereo places such signals at a
 * start time and pan, growing as needed. Reverb and Echo work on the whole buffer in place and
 * lengthen it for their tails; ToPcm16 turns the result into 16-bit samples. Oscillator phases,
 * filters and delay lines carry state from one sample to the next, so frames have to be computed
 * in order.
 */
#include "tools/synth.h"

#include <algorithm>
#include <cmath>

namespace tools::sound {

namespace {

// Rounds to the nearest frame, so a product landing just below a whole number does not lose one.
// Zero and negative times give 0, which keeps negative values away from the unsigned cast.
size_t FramesFor(double seconds, int rate) {
  return seconds <= 0.0 ? 0 : static_cast<size_t>(std::llround(seconds * rate));
}

// Exponential glide in the log-frequency domain: even steps in pitch, as the ear hears them.
double GlideHz(double from, double to, double glide, double t) {
  // An end pitch or glide time of zero or less means a fixed pitch. Otherwise a glide from 200 Hz
  // to 800 Hz over 1 s passes 400 Hz at 0.5 s, and min holds the end pitch from then on.
  if (to <= 0.0 || glide <= 0.0) return from;
  double x = std::min(t / glide, 1.0);
  return from * std::pow(to / from, x);
}

// The decay is a time constant, not a length: with sustain 0.5 the level is about 0.68 after one
// decay and keeps nearing 0.5. A decay of zero or less holds full level and leaves sustain unused.
double DecayLevel(double t_after_attack, double decay, double sustain) {
  if (decay <= 0.0) return 1.0;
  return sustain + (1.0 - sustain) * std::exp(-t_after_attack / decay);
}

// Removes the step of a naive saw or square at its wrap, which would otherwise alias.
double PolyBlep(double t, double dt) {
  // t is the phase from 0 to 1 and dt its advance per sample; the result is zero except within one
  // sample of the wrap. It tends to +1 just before the wrap and is -1 at it, so a saw jumping from
  // 1 to -1 meets at 0 from both sides.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double Oscillator(Wave wave, double phase, double dt) {
  switch (wave) {
    case Wave::Sine:
      return std::sin(2.0 * kPi * phase);
    case Wave::Triangle:
      // Runs from -1 up to 1 at half phase and back, with no step, so it needs no PolyBlep.
      return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    case Wave::Saw:
      return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    case Wave::Square: {
      double value = phase < 0.5 ? 1.0 : -1.0;
      value += PolyBlep(phase, dt);
      // The square also steps at phase 0.5. Shifting by half a turn moves that edge to the wrap,
      // where PolyBlep acts; it is subtracted because this edge falls while the one at 0 rises.
      double shifted = phase + 0.5;
      if (shifted >= 1.0) shifted -= 1.0;
      return value - PolyBlep(shifted, dt);
    }
  }
  return 0.0;
}

// State-variable filter in the trapezoidal form: stays stable while its cutoff moves every
// sample, which the sweeps need.
class Svf {
 public:
  // Changes the coefficients but not the states ic1_ and ic2_, so the cutoff can move in
  // mid-signal without a restart. It has to run before the first Process, since the initial
  // coefficients are zero.
  void Set(double cutoff, double q, int rate) {
    // The tangent grows without bound towards half the sample rate, so the cutoff stops at 0.45 of
    // the rate: 19,845 Hz at 44,100.
    double limited = std::clamp(cutoff, 10.0, 0.45 * rate);
    g_ = std::tan(kPi * limited / rate);
    k_ = 1.0 / std::max(q, 0.05);
    a1_ = 1.0 / (1.0 + g_ * (g_ + k_));
    a2_ = g_ * a1_;
    a3_ = g_ * a2_;
  }
  double Process(double in, FilterKind kind) {
    // v1 (band-pass) and v2 (low-pass) are both worked out from the old states before either state
    // advances. The high-pass is what the other two leave of the input.
    double v3 = in - ic2_;
    double v1 = a1_ * ic1_ + a2_ * v3;
    double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    switch (kind) {
      case FilterKind::LowPass:
        return v2;
      case FilterKind::HighPass:
        return in - k_ * v1 - v2;
      case FilterKind::BandPass:
        // The gain at the cutoff equals the q in use, so a higher resonance also makes the band
        // louder.
        return v1;
    }
    return v2;
  }

 private:
  double g_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0, ic1_ = 0, ic2_ = 0;
};

void FilterInPlace(Signal& signal, FilterKind kind, double cutoff, int rate, double q) {
  Svf svf;
  svf.Set(cutoff, q, rate);
  for (float& s : signal) s = static_cast<float>(svf.Process(s, kind));
}

// A delay line whose output goes back in through a one-pole low-pass, so each trip round loses
// highs as well as level. The low-pass leaves the lowest frequencies at full level, so feedback
// must stay below 1 for the sound to die away. One slot is the least size, as Process always reads
// one.
class Comb {
 public:
  explicit Comb(size_t size) : buffer_(std::max<size_t>(size, 1), 0.0f) {}
  float Process(float in, float feedback, float damp) {
    float out = buffer_[index_];
    store_ = out * (1.0f - damp) + store_ * damp;
    buffer_[index_] = in + store_ * feedback;
    if (++index_ == buffer_.size()) index_ = 0;
    return out;
  }

 private:
  std::vector<float> buffer_;
  size_t index_ = 0;
  float store_ = 0.0f;
};

// Smears a sound into a train of echoes. With gain 0.5 a single 1 comes out as -1 at once, then 1,
// 0.5, 0.25 and so on, one buffer length apart.
class Allpass {
 public:
  explicit Allpass(size_t size, float gain = 0.5f)
      : buffer_(std::max<size_t>(size, 1), 0.0f), gain_(gain) {}
  float Process(float in) {
    float delayed = buffer_[index_];
    float out = delayed - in;
    buffer_[index_] = in + delayed * gain_;
    if (++index_ == buffer_.size()) index_ = 0;
    return out;
  }

 private:
  std::vector<float> buffer_;
  float gain_;
  size_t index_ = 0;
};

}  // namespace

// Note 69 is 440 Hz and 12 steps double it, so 81 gives 880 Hz. Fractions give pitches between the
// notes.
double NoteHz(double midi) {
  return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Linear attack, exponential decay towards sustain, then a linear release that reaches 0 at
// length. The release multiplies whatever level is there, so it may overlap the attack: a release
// twice as long as the sound starts it at half gain. An attack of 0 never reaches the division,
// since t is not below it.
double Envelope::At(double t, double length) const {
  if (t < 0.0 || t >= length) return 0.0;
  double level = t < attack ? t / attack : DecayLevel(t - attack, decay, sustain);
  if (release > 0.0 && t > length - release) level *= (length - t) / release;
  return level;
}

Signal Tone(const ToneSpec& spec, int rate) {
  size_t frames = FramesFor(spec.seconds, rate);
  Signal out(frames, 0.0f);
  // One phase per partial: inharmonic ratios would click if they shared a wrapped phase.
  std::vector<double> phases(spec.partials.size(), 0.0);
  double nyquist = 0.45 * rate;
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    double hz = GlideHz(spec.freq, spec.freq_end, spec.glide, t);
    if (spec.vibrato_depth != 0.0) {
      hz *= std::pow(2.0, spec.vibrato_depth / 12.0 * std::sin(2.0 * kPi * spec.vibrato_rate * t));
    }
    // Attack and release are common to all partials and are applied once to their sum. Decay is
    // worked out per partial below, so that a larger decay_speed lets that partial fade sooner.
    double attack = t < spec.env.attack ? t / spec.env.attack : 1.0;
    double release = 1.0;
    if (spec.env.release > 0.0 && t > spec.seconds - spec.env.release) {
      release = std::max(0.0, (spec.seconds - t) / spec.env.release);
    }
    double value = 0.0;
    for (size_t k = 0; k < spec.partials.size(); ++k) {
      const Partial& p = spec.partials[k];
      double partial_hz = hz * p.ratio;
      // A partial too high for the sample rate is left out, as it would fold back to a wrong
      // pitch. Its phase still advances, so it rejoins in step if a glide or vibrato brings it
      // down again.
      if (partial_hz < nyquist) {
        double level =
            t < spec.env.attack
                ? 1.0
                : DecayLevel(t - spec.env.attack, spec.env.decay / p.decay_speed, spec.env.sustain);
        value += p.amp * level * std::sin(2.0 * kPi * phases[k]);
      }
      phases[k] += partial_hz / rate;
      phases[k] -= std::floor(phases[k]);
    }
    out[i] = static_cast<float>(value * attack * release);
  }
  return out;
}

Signal Fm(const FmSpec& spec, int rate) {
  size_t frames = FramesFor(spec.seconds, rate);
  Signal out(frames, 0.0f);
  double carrier = 0.0, modulator = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    // The modulation depth falls from index towards index_end, taking the brightness with it. With
    // no index_decay the factor is 1 and the depth stays at index.
    double index =
        spec.index_end + (spec.index - spec.index_end) *
                             (spec.index_decay > 0 ? std::exp(-t / spec.index_decay) : 1.0);
    double value = std::sin(2.0 * kPi * carrier + index * std::sin(2.0 * kPi * modulator));
    out[i] = static_cast<float>(value * spec.env.At(t, spec.seconds));
    carrier += spec.freq / rate;
    modulator += spec.freq * spec.ratio / rate;
    carrier -= std::floor(carrier);
    modulator -= std::floor(modulator);
  }
  return out;
}

Signal Synth(const SynthSpec& spec, int rate) {
  size_t frames = FramesFor(spec.seconds, rate);
  Signal out(frames, 0.0f);
  int voices = std::max(spec.unison, 1);
  Random random(spec.seed);
  std::vector<double> phases(voices), detune(voices);
  for (int v = 0; v < voices; ++v) {
    // Several voices start at random phases so that they do not all peak together on the first
    // sample; a single voice starts at 0.
    phases[v] = voices > 1 ? random.Uniform() : 0.0;
    // Spreads the voices evenly from -1 to 1: three voices at 10 cents sit at -10, 0 and +10. A
    // single voice is handled apart because voices - 1 would be a zero divisor.
    double spread = voices > 1 ? 2.0 * v / (voices - 1) - 1.0 : 0.0;
    detune[v] = std::pow(2.0, spread * spec.detune_cents / 1200.0);
  }
  // Voices out of step add in power rather than amplitude, so four of them are scaled by 0.5, not
  // 0.25.
  double norm = 1.0 / std::sqrt(static_cast<double>(voices));
  Svf svf;
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    double hz = GlideHz(spec.freq, spec.freq_end, spec.glide, t);
    double value = 0.0;
    for (int v = 0; v < voices; ++v) {
      double dt = hz * detune[v] / rate;
      value += Oscillator(spec.wave, phases[v], dt);
      phases[v] += dt;
      phases[v] -= std::floor(phases[v]);
    }
    // The coefficients need a tangent and are renewed every eighth frame to save work. Frame 0 is
    // among them, so the filter is set before its first sample.
    if ((i & 7) == 0) {
      double cutoff = spec.cutoff;
      if (spec.cutoff_end > 0.0 && spec.cutoff_decay > 0.0) {
        cutoff =
            spec.cutoff_end + (spec.cutoff - spec.cutoff_end) * std::exp(-t / spec.cutoff_decay);
      }
      svf.Set(cutoff, spec.resonance, rate);
    }
    out[i] =
        static_cast<float>(svf.Process(value * norm, spec.filter) * spec.env.At(t, spec.seconds));
  }
  return out;
}

Signal Noise(const NoiseSpec& spec, int rate) {
  size_t frames = FramesFor(spec.seconds, rate);
  Signal out(frames, 0.0f);
  Random random(spec.seed);
  Svf svf;
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    if ((i & 7) == 0) {
      // Sweeps in even pitch steps over the whole length: from 8000 Hz to 500 Hz it is at 2000 Hz
      // halfway. The start cutoff is a divisor here and must not be zero.
      double cutoff = spec.cutoff_end > 0.0
                          ? spec.cutoff * std::pow(spec.cutoff_end / spec.cutoff, t / spec.seconds)
                          : spec.cutoff;
      svf.Set(cutoff, spec.resonance, rate);
    }
    double value = svf.Process(random.Bipolar(), spec.filter);
    out[i] = static_cast<float>(value * spec.env.At(t, spec.seconds));
  }
  return out;
}

void HighPass(Signal& signal, double cutoff, int rate, double q) {
  FilterInPlace(signal, FilterKind::HighPass, cutoff, rate, q);
}

void Saturate(Signal& signal, double drive) {
  // Dividing by the drive keeps quiet samples at their level while loud ones bend towards a
  // ceiling of 1 / drive. A drive of zero or less leaves the signal as it is.
  if (drive <= 0.0) return;
  for (float& s : signal) s = static_cast<float>(std::tanh(drive * s) / drive);
}

void Scale(Signal& signal, double gain) {
  for (float& s : signal) s = static_cast<float>(s * gain);
}

Stereo::Stereo(int rate, double seconds) : rate_(rate) {
  Resize(FramesFor(seconds, rate));
}

// New frames are silent. Both channels must keep the same length, because the loops here index
// them with one counter.
void Stereo::Resize(size_t frames) {
  left.resize(frames, 0.0f);
  right.resize(frames, 0.0f);
}

void Stereo::Add(const Signal& mono, double start, double gain, double pan) {
  AddPanned(mono, start, gain, pan, pan);
}

void Stereo::AddPanned(const Signal& mono, double start, double gain, double pan, double pan_end) {
  if (mono.empty()) return;
  // A negative start counts as 0. The buffer grows before mixing, so a sound may end past the
  // present length.
  size_t offset = FramesFor(start, rate_);
  if (offset + mono.size() > frames()) Resize(offset + mono.size());
  // Dividing by size - 1 makes the last sample land on pan_end.
  double step = mono.size() > 1 ? (pan_end - pan) / static_cast<double>(mono.size() - 1) : 0.0;
  bool moving = pan_end != pan;
  // Constant-power panning: -1 maps to angle 0 (left alone), 0 to 45 degrees (about 0.707 on each
  // side) and 1 to 90 degrees, so loudness holds steady as a sound moves.
  double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
  double gl = std::cos(angle) * gain, gr = std::sin(angle) * gain;
  for (size_t i = 0; i < mono.size(); ++i) {
    if (moving) {
      angle = (std::clamp(pan + step * static_cast<double>(i), -1.0, 1.0) + 1.0) * kPi / 4.0;
      gl = std::cos(angle) * gain;
      gr = std::sin(angle) * gain;
    }
    left[offset + i] += static_cast<float>(mono[i] * gl);
    right[offset + i] += static_cast<float>(mono[i] * gr);
  }
}

void Stereo::AddStereo(const Stereo& other, double start, double gain) {
  // The start is counted at this buffer's rate and frames are added one to one, so both sounds
  // need the same rate.
  size_t offset = FramesFor(start, rate_);
  if (offset + other.frames() > frames()) Resize(offset + other.frames());
  for (size_t i = 0; i < other.frames(); ++i) {
    left[offset + i] += static_cast<float>(other.left[i] * gain);
    right[offset + i] += static_cast<float>(other.right[i] * gain);
  }
}

double Stereo::Peak() const {
  double peak = 0.0;
  for (size_t i = 0; i < frames(); ++i) {
    peak = std::max(
        {peak, std::fabs(static_cast<double>(left[i])), std::fabs(static_cast<double>(right[i]))});
  }
  return peak;
}

void Stereo::Normalize(double target) {
  double peak = Peak();
  // Silence has no gain that would bring it to the target, and dividing by its peak would fail.
  // One gain serves both channels, which keeps the balance.
  if (peak <= 0.0) return;
  double gain = target / peak;
  for (size_t i = 0; i < frames(); ++i) {
    left[i] = static_cast<float>(left[i] * gain);
    right[i] = static_cast<float>(right[i] * gain);
  }
}

void Stereo::FadeOut(double seconds) {
  size_t n = std::min(FramesFor(seconds, rate_), frames());
  size_t begin = frames() - n;
  for (size_t i = 0; i < n; ++i) {
    // Counting from i + 1 brings the last frame to exactly 0: four frames get 0.75, 0.5, 0.25 and
    // 0.
    double gain = 1.0 - static_cast<double>(i + 1) / static_cast<double>(n);
    left[begin + i] = static_cast<float>(left[begin + i] * gain);
    right[begin + i] = static_cast<float>(right[begin + i] * gain);
  }
}

void Stereo::Saturate(double drive) {
  // The full name is needed, since a plain Saturate here would find this member and not the
  // function for one signal.
  tools::sound::Saturate(left, drive);
  tools::sound::Saturate(right, drive);
}

void Stereo::TrimTail(double threshold, double pad) {
  // Ends up one past the last frame where either channel exceeds the threshold. If none does, it
  // stays 0 and at most the pad is kept.
  size_t last = 0;
  for (size_t i = 0; i < frames(); ++i) {
    if (std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold) last = i + 1;
  }
  size_t keep = std::min(frames(), last + FramesFor(pad, rate_));
  Resize(keep);
  left.shrink_to_fit();
  right.shrink_to_fit();
}

void Reverb(Stereo& sound, const ReverbSpec& spec) {
  // Delays in samples at 44,100 Hz, rescaled to the sound's own rate, so 1116 becomes 558 at
  // 22,050. The right side's are longer by kSpread, which makes the two sides differ though both
  // are fed the same mono input.
  static constexpr int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static constexpr int kAllpasses[4] = {556, 441, 341, 225};
  static constexpr int kDiffusers[4] = {142, 107, 379, 277};
  static constexpr int kSpread = 23;
  double scale = sound.rate() / 44100.0;
  auto scaled = [scale](int n) { return static_cast<size_t>(std::lround(n * scale)); };
  std::vector<Comb> combs_l, combs_r;
  std::vector<Allpass> all_l, all_r, diffusers;
  // Short allpasses ahead of the combs thicken the first echoes, which would otherwise flutter
  // after a sharp hit.
  for (int n : kDiffusers) diffusers.emplace_back(scaled(n), 0.6f);
  // Lows stay out of the room: they only make the tail boom.
  Svf low_cut;
  low_cut.Set(220.0, 0.6, sound.rate());
  for (int n : kCombs) {
    combs_l.emplace_back(scaled(n));
    combs_r.emplace_back(scaled(n + kSpread));
  }
  for (int n : kAllpasses) {
    all_l.emplace_back(scaled(n));
    all_r.emplace_back(scaled(n + kSpread));
  }
  // Maps room to a feedback of 0.6 to 0.98, always below 1, so the combs die away.
  float feedback = static_cast<float>(0.6 + 0.38 * std::clamp(spec.room, 0.0, 1.0));
  float damp = static_cast<float>(0.4 * std::clamp(spec.damp, 0.0, 1.0));
  // Width 1 gives wet1 = 3 * wet and wet2 = 0, keeping the sides apart; width 0 gives both 1.5 *
  // wet, the same reverb on each side.
  double wet1 = 3.0 * spec.wet * (spec.width / 2.0 + 0.5);
  double wet2 = 3.0 * spec.wet * ((1.0 - spec.width) / 2.0);

  size_t dry_frames = sound.frames();
  // The added silence keeps the loop running after the dry sound ends, so the combs can ring out
  // into it.
  sound.Resize(dry_frames + FramesFor(spec.tail, sound.rate()));
  for (size_t i = 0; i < sound.frames(); ++i) {
    float in_l = sound.left[i], in_r = sound.right[i];
    float input = static_cast<float>(low_cut.Process((in_l + in_r) * 0.015f, FilterKind::HighPass));
    for (Allpass& diffuser : diffusers) input = diffuser.Process(input);
    float out_l = 0.0f, out_r = 0.0f;
    for (size_t c = 0; c < combs_l.size(); ++c) {
      out_l += combs_l[c].Process(input, feedback, damp);
      out_r += combs_r[c].Process(input, feedback, damp);
    }
    // The combs run side by side and are summed; these run one after another on that sum, each
    // multiplying the number of echoes.
    for (size_t a = 0; a < all_l.size(); ++a) {
      out_l = all_l[a].Process(out_l);
      out_r = all_r[a].Process(out_r);
    }
    sound.left[i] = static_cast<float>(out_l * wet1 + out_r * wet2 + in_l * spec.dry);
    sound.right[i] = static_cast<float>(out_r * wet1 + out_l * wet2 + in_r * spec.dry);
  }
}

void Echo(Stereo& sound, double delay, double feedback, double mix, double tail) {
  size_t length = std::max<size_t>(FramesFor(delay, sound.rate()), 1);
  std::vector<float> line_l(length, 0.0f), line_r(length, 0.0f);
  size_t dry_frames = sound.frames();
  sound.Resize(dry_frames + FramesFor(tail, sound.rate()));
  float fb = static_cast<float>(feedback);
  float tone_l = 0.0f, tone_r = 0.0f;  // one-pole low-pass: each repeat a little darker
  size_t index = 0;
  for (size_t i = 0; i < sound.frames(); ++i) {
    float out_l = line_l[index], out_r = line_r[index];
    tone_l += 0.45f * (out_l - tone_l);
    tone_r += 0.45f * (out_r - tone_r);
    float input = 0.5f * (sound.left[i] + sound.right[i]);
    // The repeats cross over: the input enters the left line, the left feeds the right, and the
    // right feeds the left. With a 0.3 s delay they come at 0.3 s left, 0.6 s right and 0.9 s
    // left, each scaled by feedback once more. The input is taken before the echo is mixed in
    // below, so no repeat enters twice.
    line_l[index] = input + tone_r * fb;
    line_r[index] = tone_l * fb;
    if (++index == length) index = 0;
    sound.left[i] = static_cast<float>(sound.left[i] + out_l * mix);
    sound.right[i] = static_cast<float>(sound.right[i] + out_r * mix);
  }
}

std::vector<int16_t> ToPcm16(const Stereo& sound, int channels) {
  std::vector<int16_t> out;
  out.reserve(sound.frames() * static_cast<size_t>(channels));
  // Clamping first keeps the cast within 16 bits. Scaling by 32767 makes 1.0 and -1.0 equally
  // large.
  auto convert = [](float s) {
    double v = std::clamp(static_cast<double>(s), -1.0, 1.0) * 32767.0;
    return static_cast<int16_t>(std::lround(v));
  };
  for (size_t i = 0; i < sound.frames(); ++i) {
    out.push_back(convert(sound.left[i]));
    // With one channel the left side alone is written, not a mix of both.
    if (channels == 2) out.push_back(convert(sound.right[i]));
  }
  return out;
}

// Noise with its settings passed as arguments; a cutoff_end of zero or less holds the cutoff
// still.
Signal NoiseBurst(FilterKind kind, double cutoff, double cutoff_end, double q, double seconds,
                  Envelope env, uint32_t seed, int rate) {
  NoiseSpec spec;
  spec.seconds = seconds;
  spec.filter = kind;
  spec.cutoff = cutoff;
  spec.cutoff_end = cutoff_end;
  spec.resonance = q;
  spec.env = env;
  spec.seed = seed;
  return Noise(spec, rate);
}

}  // namespace tools::sound
