// Building blocks of the sound synthesiser: deterministic noise, envelopes, additive, FM and
// subtractive voices, filters, reverb and echo, and a stereo mix to place them in. Everything
// is computed in doubles from fixed seeds, so one build of the tool always makes the same
// samples. Build time only; any thread (nothing is shared).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools::sound {

inline constexpr double kPi = 3.14159265358979323846;

// xorshift32: the same seed gives the same numbers on every machine, unlike std's distributions.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed * 2654435761u + 0x9e3779b9u) {
    if (state_ == 0) state_ = 1;
  }
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  double Uniform() { return (Next() >> 8) * (1.0 / 16777216.0); }  // [0, 1)
  double Bipolar() { return Uniform() * 2.0 - 1.0; }               // [-1, 1)
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Uniform() * n); }

 private:
  uint32_t state_;
};

// One channel of samples, nominally in -1..1.
using Signal = std::vector<float>;

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double NoteHz(double midi);

// Linear attack, exponential fall toward the sustain level with time constant decay, and a
// linear fade over the last release seconds of the sound. Times in seconds.
struct Envelope {
  double attack = 0.002;
  double decay = 0.2;
  double sustain = 0.0;
  double release = 0.01;
  double At(double t, double length) const;
};

// A sine partial of an additive voice: frequency ratio to the fundamental, amplitude, and how
// much faster (>1) or slower (<1) than the envelope's decay it dies away.
struct Partial {
  double ratio = 1.0;
  double amp = 1.0;
  double decay_speed = 1.0;
};

// A wooden knock's partials; music and effects both strike it.
inline const std::vector<Partial> kWood = {{1.0, 1.0, 1.0}, {2.57, 0.5, 2.0}, {4.1, 0.3, 3.0}};

// An additive voice whose pitch glides exponentially from freq to freq_end over glide seconds
// (freq_end 0: no glide), with optional vibrato (depth in semitones).
struct ToneSpec {
  double seconds = 0.2;
  double freq = 440.0;
  double freq_end = 0.0;
  double glide = 0.0;
  std::vector<Partial> partials = {{1.0, 1.0, 1.0}};
  Envelope env;
  double vibrato_rate = 0.0;
  double vibrato_depth = 0.0;
};
Signal Tone(const ToneSpec& spec, int rate);

// Two-operator FM: a sine carrier at freq modulated by a sine at freq x ratio; the modulation
// index falls from index to index_end with time constant index_decay (bells, electric pianos).
struct FmSpec {
  double seconds = 0.5;
  double freq = 440.0;
  double ratio = 1.0;
  double index = 2.0;
  double index_end = 0.0;
  double index_decay = 0.2;
  Envelope env;
};
Signal Fm(const FmSpec& spec, int rate);

enum class Wave { Sine, Triangle, Saw, Square };
enum class FilterKind { LowPass, HighPass, BandPass };

// A subtractive voice: unison oscillators (detuned by detune_cents around freq) through a
// resonant filter whose cutoff falls exponentially from cutoff to cutoff_end with time constant
// cutoff_decay (cutoff_end 0: fixed cutoff). Pitch may glide as in ToneSpec.
struct SynthSpec {
  double seconds = 0.5;
  double freq = 220.0;
  double freq_end = 0.0;
  double glide = 0.0;
  Wave wave = Wave::Saw;
  int unison = 1;
  double detune_cents = 0.0;
  FilterKind filter = FilterKind::LowPass;
  double cutoff = 4000.0;
  double cutoff_end = 0.0;
  double cutoff_decay = 0.2;
  double resonance = 0.7;  // filter Q
  Envelope env;
  uint32_t seed = 1;  // start phases of the unison voices
};
Signal Synth(const SynthSpec& spec, int rate);

// White noise through a resonant filter whose cutoff moves exponentially from cutoff to
// cutoff_end across the whole sound (cutoff_end 0: fixed).
struct NoiseSpec {
  double seconds = 0.2;
  FilterKind filter = FilterKind::BandPass;
  double cutoff = 2000.0;
  double cutoff_end = 0.0;
  double resonance = 0.7;
  Envelope env;
  uint32_t seed = 1;
};
Signal Noise(const NoiseSpec& spec, int rate);
// Noise with its filter, optional cutoff sweep (cutoff_end 0: none), resonance, length and
// envelope.
Signal NoiseBurst(FilterKind kind, double cutoff, double cutoff_end, double q, double seconds,
                  Envelope env, uint32_t seed, int rate);

// A fixed second-order filter applied in place (cutoff in Hz).
void HighPass(Signal& signal, double cutoff, int rate, double q = 0.707);
// Gentle saturation: tanh(drive x) scaled back so that small signals keep their level.
void Saturate(Signal& signal, double drive);
// Multiplies every sample by gain.
void Scale(Signal& signal, double gain);

// A stereo buffer that voices are placed into by time and pan.
class Stereo {
 public:
  explicit Stereo(int rate, double seconds = 0.0);
  int rate() const { return rate_; }
  size_t frames() const { return left.size(); }
  double seconds() const { return static_cast<double>(left.size()) / rate_; }
  void Resize(size_t frames);

  // Adds a mono signal from start seconds with an equal-power pan (-1 left, 1 right); grows the
  // buffer as needed.
  void Add(const Signal& mono, double start, double gain, double pan = 0.0);
  // The same with the pan moving linearly from pan to pan_end across the signal.
  void AddPanned(const Signal& mono, double start, double gain, double pan, double pan_end);
  void AddStereo(const Stereo& other, double start, double gain);

  // Largest absolute sample of either channel.
  double Peak() const;
  // Scales both channels so that the peak becomes target (nothing for a silent buffer).
  void Normalize(double target);
  // Fades to zero over the last seconds.
  void FadeOut(double seconds);
  // Soft-limits both channels (see Saturate).
  void Saturate(double drive);
  // Cuts trailing samples below threshold, keeping pad seconds after the last loud one.
  void TrimTail(double threshold, double pad);

  std::vector<float> left, right;

 private:
  int rate_;
};

// Stereo room reverb (parallel damped combs into allpasses, different tunings per side).
// room 0..1 sets the tail length, damp 0..1 the loss of highs; the wet signal is added to the
// dry one, and the buffer grows by tail seconds so the tail can ring out.
struct ReverbSpec {
  double room = 0.6;
  double damp = 0.4;
  double wet = 0.2;
  double dry = 1.0;
  double width = 1.0;
  double tail = 0.5;
};
void Reverb(Stereo& sound, const ReverbSpec& spec);

// Ping-pong echo: repeats of the sound delay seconds apart, each feedback times quieter and
// darker, alternating sides; grows the buffer by tail seconds.
void Echo(Stereo& sound, double delay, double feedback, double mix, double tail);

// Interleaved 16-bit samples (left, right) of a stereo buffer, rounded and clamped; mono
// gives the left channel only.
std::vector<int16_t> ToPcm16(const Stereo& sound, int channels);

}  // namespace tools::sound
