/*
 * Composes each music track from its TrackSpec and renders it as a stereo loop that joins end to
 * start. Composer plans the bars from the track's chords, fits the loop to a length LoopFrames
 * allows, and lets each part place its notes on four buses through Note and Place; MixDown then
 * folds, treats, sums and levels the buses. The parts share one random generator, so the order in
 * which they run decides the notes, and Drums must come before MixDown, which reads the kick
 * times. LoopFrames and LoopSizeMilliseconds are a pair: the first picks a length that the second
 * can state exactly.
 */
#include "tools/music.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <tuple>

#include "tools/loudness.h"

namespace tools::sound {

namespace {

// Sixteenths, four to a beat. Steps and lengths of notes are counted in these throughout.
constexpr int kStepsPerBar = 16;
// The form is intro, verse, chorus, verse, outro. Melody walks the bars in pairs, so the section
// lengths must stay even for each phrase to begin with its section.
constexpr int kIntroBars = 4, kSectionBars = 8, kOutroBars = 4;
// How long the last bar's chord is held on into the loop's start.
constexpr double kRingSeconds = 0.75;

// Semitones above the key for scale degrees 0 to 6. ScaleNote adds the octaves for degrees outside
// that range.
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

const std::vector<Partial> kMellowMarimba = {{1.0, 1.0, 1.0}, {3.93, 0.3, 3.5}, {9.2, 0.06, 7.0}};
const std::vector<Partial> kBassPartials = {{1.0, 1.0, 1.0}, {2.0, 0.4, 1.5}, {3.0, 0.15, 2.0}};

enum class Section { Intro, Verse, Chorus, Outro };

// One bar of the plan. The degree counts from 0, so 4 is the dominant. PlanBars may cut the piece
// short without changing count, so index and count describe the full section.
struct Bar {
  int degree;  // chord scale degree
  Section section;
  int index;  // bar within its section
  int count;  // bars of its section
};

// The value is also part of the note cache's key. Instruments from Kick on have no pitch, and Hit
// asks for them with note 0 and length 0.
enum class Instrument {
  PadWarm,
  PadBright,
  BassWarm,
  BassSynth,
  Marimba,
  Pluck,
  EPiano,
  BellLead,
  Kick,
  KickSoft,
  Snare,
  Clap,
  HatClosed,
  HatOpen,
  Shaker,
  Rim,
};

// Division that rounds down, for positive b. Plain integer division gives -1 / 7 = 0, which would
// put degree -1 in the wrong octave; here it gives -((1 + 6) / 7) = -1, and -8 gives -2.
int FloorDiv(int a, int b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Callers give each sound a fixed seed of its own, so a drum has the same noise wherever it is
// struck.
Signal NoiseHit(FilterKind kind, double cutoff, double q, double seconds, Envelope env,
                uint32_t seed) {
  return NoiseBurst(kind, cutoff, 0.0, q, seconds, env, seed, kMusicRate);
}

// Adds other from the first sample of into, and lengthens into with silence if other is longer.
// The sum is not clamped; levels are settled in MixDown.
void Mix(Signal& into, const Signal& other, double gain) {
  if (other.size() > into.size()) into.resize(other.size(), 0.0f);
  for (size_t i = 0; i < other.size(); ++i) into[i] = static_cast<float>(into[i] + other[i] * gain);
}

// The 0.6 s added to the length equals the envelope's last value, the release, so the note can
// fade out before its buffer ends. The other held instruments do the same: change both numbers
// together. Seeding by pitch gives the notes of a chord different seeds.
Signal WarmPad(int midi, double length) {
  SynthSpec s;
  s.seconds = length + 0.6;
  s.freq = NoteHz(midi);
  s.unison = 2;
  s.detune_cents = 7;
  s.cutoff = 1100;
  s.resonance = 0.6;
  s.env = {0.35, 1.0, 0.75, 0.6};
  s.seed = static_cast<uint32_t>(midi);
  return Synth(s, kMusicRate);
}

// Unlike the warm pad, the filter closes during the note, from 2600 towards 1500, and four
// wider-tuned voices replace two.
Signal BrightPad(int midi, double length) {
  SynthSpec s;
  s.seconds = length + 0.35;
  s.freq = NoteHz(midi);
  s.unison = 4;
  s.detune_cents = 16;
  s.cutoff = 2600;
  s.cutoff_end = 1500;
  s.cutoff_decay = 1.0;
  s.resonance = 0.6;
  s.env = {0.08, 0.6, 0.7, 0.35};
  s.seed = static_cast<uint32_t>(midi) + 100;
  return Synth(s, kMusicRate);
}

Signal WarmBass(int midi, double length) {
  ToneSpec t;
  t.seconds = length + 0.06;
  t.freq = NoteHz(midi);
  t.partials = kBassPartials;
  t.env = {0.006, 0.5, 0.45, 0.06};
  return Tone(t, kMusicRate);
}

// Two layers: a synth whose filter closes quickly from 900 to 250 for the attack, and a plain tone
// at the same pitch for a steady bottom. Both have the same duration, so Mix does not lengthen the
// result.
Signal SynthBass(int midi, double length) {
  const double hz = NoteHz(midi);
  SynthSpec s;
  s.seconds = length + 0.04;
  s.freq = hz;
  s.cutoff = 900;
  s.cutoff_end = 250;
  s.cutoff_decay = 0.12;
  s.resonance = 1.1;
  s.env = {0.004, 0.3, 0.6, 0.04};
  Signal out = Synth(s, kMusicRate);
  ToneSpec sub;
  sub.seconds = s.seconds;
  sub.freq = hz;
  sub.env = {0.004, 0.5, 0.7, 0.04};
  Mix(out, Tone(sub, kMusicRate), 0.7);
  return out;
}

// Struck, like the pluck: it rings for a time of its own, whatever the note's length.
Signal MarimbaNote(int midi) {
  ToneSpec t;
  t.seconds = 1.2;
  t.freq = NoteHz(midi);
  t.partials = kMellowMarimba;
  t.env = {0.001, 0.25, 0.0, 0.05};
  return Tone(t, kMusicRate);
}

// The sustain is 0 and the buffer a fixed 0.6 s, so a pluck ends by itself and overlaps the next
// notes of a fast arpeggio.
Signal PluckNote(int midi) {
  SynthSpec s;
  s.seconds = 0.6;
  s.freq = NoteHz(midi);
  s.unison = 2;
  s.detune_cents = 6;
  s.cutoff = 3500;
  s.cutoff_end = 500;
  s.cutoff_decay = 0.09;
  s.resonance = 0.9;
  s.env = {0.002, 0.25, 0.0, 0.05};
  s.seed = static_cast<uint32_t>(midi) + 200;
  return Synth(s, kMusicRate);
}

// Two FM layers: a body whose index falls from 2.0 to 0.25, so it starts bright and mellows, and a
// quiet high strike on top.
Signal ElectricPiano(int midi, double length) {
  FmSpec f;
  f.seconds = length + 0.4;
  f.freq = NoteHz(midi);
  f.ratio = 1.0;
  f.index = 2.0;
  f.index_end = 0.25;
  f.index_decay = 0.25;
  f.env = {0.003, 0.9, 0.2, 0.4};
  Signal out = Fm(f, kMusicRate);
  FmSpec tine = f;  // the short metallic strike of the tine
  tine.ratio = 14.0;
  tine.index = 0.8;
  tine.index_end = 0.0;
  tine.index_decay = 0.02;
  tine.env = {0.001, 0.04, 0.0, 0.02};
  // Shorter than the body, which lasts at least 0.4 s, so Mix adds the strike without lengthening
  // the note.
  tine.seconds = 0.25;
  Mix(out, Fm(tine, kMusicRate), 0.12);
  return out;
}

// The ratio of 3.5 is not a whole number, which gives the inharmonic ring of a bell. The filtered
// square wave below it carries the pitch more plainly.
Signal BellLead(int midi, double length) {
  const double hz = NoteHz(midi);
  FmSpec f;
  f.seconds = length + 0.5;
  f.freq = hz;
  f.ratio = 3.5;
  f.index = 2.2;
  f.index_end = 0.4;
  f.index_decay = 0.2;
  f.env = {0.002, 0.6, 0.1, 0.5};
  Signal out = Fm(f, kMusicRate);
  SynthSpec body;
  body.seconds = length + 0.1;
  body.freq = hz;
  body.wave = Wave::Square;
  body.cutoff = 2500;
  body.env = {0.01, 0.3, 0.5, 0.1};
  Mix(out, Synth(body, kMusicRate), 0.25);
  return out;
}

// A tone falling quickly in pitch, 130 to 48 or 100 to 50 for the soft one, with a 20 ms noise
// click for the beater. The soft kick starts lower, dies sooner and has less click.
Signal KickDrum(bool soft) {
  ToneSpec t;
  t.seconds = 0.4;
  t.freq = soft ? 100 : 130;
  t.freq_end = soft ? 50 : 48;
  t.glide = 0.06;
  t.env = {0.001, soft ? 0.16 : 0.22, 0.0, 0.05};
  Signal out = Tone(t, kMusicRate);
  Mix(out, NoiseHit(FilterKind::LowPass, 3000, 0.7, 0.02, {0.0002, 0.004, 0, 0.005}, 301),
      soft ? 0.15 : 0.35);
  return out;
}

Signal SnareDrum() {
  Signal out = NoiseHit(FilterKind::BandPass, 2000, 0.7, 0.25, {0.001, 0.1, 0, 0.05}, 302);
  ToneSpec t;
  t.seconds = 0.2;
  t.freq = 185;
  t.partials = {{1.0, 1.0, 1.0}, {1.6, 0.5, 1.5}};
  t.env = {0.001, 0.05, 0.0, 0.03};
  Mix(out, Tone(t, kMusicRate), 0.8);
  return out;
}

// Three quick bursts, as of several hands, and a longer tail after them.
Signal HandClap() {
  // Room for everything: the tail starts at 22 ms and lasts 250 ms, so it ends at 272 ms, inside
  // the 300 ms. The loops check the bounds too, so longer bursts would be cut off, not written
  // past the end.
  Signal out(static_cast<size_t>(0.3 * kMusicRate), 0.0f);
  for (int i = 0; i < 3; ++i) {
    Signal burst =
        NoiseHit(FilterKind::BandPass, 1400, 1.2, 0.03, {0.0005, 0.006, 0, 0.005}, 310 + i);
    // The bursts start at 0, 11 and 22 ms. Each has its own seed, so they sound like separate
    // hands and not like an echo.
    size_t offset = static_cast<size_t>(0.011 * i * kMusicRate);
    for (size_t k = 0; k < burst.size() && offset + k < out.size(); ++k)
      out[offset + k] += burst[k];
  }
  Signal tail = NoiseHit(FilterKind::BandPass, 1200, 0.9, 0.25, {0.02, 0.08, 0, 0.05}, 313);
  // The tail begins together with the third burst and swells in over it.
  size_t offset = static_cast<size_t>(0.022 * kMusicRate);
  for (size_t k = 0; k < tail.size() && offset + k < out.size(); ++k)
    out[offset + k] += 0.7f * tail[k];
  return out;
}

Signal RimShot() {
  ToneSpec t;
  t.seconds = 0.08;
  t.freq = 1700;
  t.partials = kWood;
  t.env = {0.0005, 0.012, 0.0, 0.01};
  Signal out = Tone(t, kMusicRate);
  Mix(out, NoiseHit(FilterKind::BandPass, 3000, 1.0, 0.02, {0.0003, 0.003, 0, 0.003}, 323), 0.4);
  return out;
}

// One note of an instrument, length in seconds of the held part; the release rings beyond it.
Signal RenderNote(Instrument instrument, int midi, double length) {
  // Struck instruments ignore the length, and drums ignore the note as well. A new instrument
  // needs a case here, or it renders as the empty signal returned at the end.
  switch (instrument) {
    case Instrument::PadWarm:
      return WarmPad(midi, length);
    case Instrument::PadBright:
      return BrightPad(midi, length);
    case Instrument::BassWarm:
      return WarmBass(midi, length);
    case Instrument::BassSynth:
      return SynthBass(midi, length);
    case Instrument::Marimba:
      return MarimbaNote(midi);
    case Instrument::Pluck:
      return PluckNote(midi);
    case Instrument::EPiano:
      return ElectricPiano(midi, length);
    case Instrument::BellLead:
      return BellLead(midi, length);
    case Instrument::Kick:
    case Instrument::KickSoft:
      return KickDrum(instrument == Instrument::KickSoft);
    case Instrument::Snare:
      return SnareDrum();
    case Instrument::Clap:
      return HandClap();
    case Instrument::HatClosed:
      return NoiseHit(FilterKind::HighPass, 7500, 0.7, 0.08, {0.0005, 0.022, 0, 0.02}, 320);
    case Instrument::HatOpen:
      return NoiseHit(FilterKind::HighPass, 7000, 0.7, 0.35, {0.001, 0.14, 0, 0.1}, 321);
    case Instrument::Shaker:
      return NoiseHit(FilterKind::BandPass, 6000, 1.0, 0.09, {0.012, 0.03, 0, 0.02}, 322);
    case Instrument::Rim:
      return RimShot();
  }
  return {};
}

// A motif note: where it starts within two bars (16ths), how long it is, and its pitch in scale
// steps above the root of the chord under it, so the motif follows the harmony when repeated.
struct MotifNote {
  int step;
  int length;
  int offset;
};

// Rhythms of two-bar phrases in eighths: x a note, - held, . rest.
const char* const kRhythms[] = {
    "x-x-x---x.x-x---", "x--xx-x-x-------", "x-xx-x--x-x-x---",
    "x---x-x-x--x----", "x.x.x-x-x---x---", ".xx-x-x-x-x-----",
};

// Chord tones are the root, third and fifth in any octave. Adding 7 before the second remainder
// handles negative offsets: -3 gives 4, a fifth in the octave below, and -1 gives 6, which is no
// chord tone.
bool IsChordTone(int offset) {
  int m = ((offset % 7) + 7) % 7;
  return m == 0 || m == 2 || m == 4;
}

// Walks at random from note to note along the rhythm's 16 eighths, pulling notes on the beat to
// chord tones. The first note is a chord tone itself and takes no step.
std::vector<MotifNote> MakeMotif(Random& random, const char* rhythm) {
  std::vector<MotifNote> notes;
  const int chord_tones[] = {0, 2, 4};
  int previous = chord_tones[random.Below(3)];
  for (int slot = 0; slot < 16; ++slot) {
    if (rhythm[slot] != 'x') continue;
    // Held slots extend the note before them: "x-x-x---" gives lengths of 2, 2 and 4 eighths.
    int length = 1;
    while (slot + length < 16 && rhythm[slot + length] == '-') ++length;
    int offset = previous;
    if (!notes.empty()) {
      // The repeated entries make single steps the likeliest, two chances in nine each way; leaps
      // of a third or more are rarer. A length change here must also change the argument of Below.
      const int steps[] = {-2, -1, -1, 1, 1, 2, 0, 3, -3};
      offset = previous + steps[random.Below(9)];
      // Beats carry chord tones; passing notes fall between them.
      if (slot % 2 == 0) {
        // Looks outwards for the nearest chord tone, downwards first: 5 becomes 4, while 6 becomes
        // 7 because 5 is none. A chord tone is found at d = 0 and stays.
        int best = offset;
        for (int d = 0; d <= 3; ++d) {
          if (IsChordTone(offset - d)) {
            best = offset - d;
            break;
          }
          if (IsChordTone(offset + d)) {
            best = offset + d;
            break;
          }
        }
        offset = best;
      }
      // Keeps the tune within a singable span. Both limits are chord tones (-3 is a fifth, 9 a
      // third), so clamping cannot spoil a note that was just moved to one.
      offset = std::clamp(offset, -3, 9);
    }
    // Slots are eighths and MotifNote counts sixteenths, hence the doubling. The next note steps
    // from the corrected pitch.
    notes.push_back({slot * 2, length * 2, offset});
    previous = offset;
  }
  return notes;
}

// Renders one track. An object is good for a single Render: the parts add to the buses, and
// MixDown moves the master bus out.
class Composer {
 public:
  Composer(const TrackSpec& spec, int bars)
      : spec_(spec),
        warm_(spec.style == MusicStyle::Warm),
        random_(spec.seed),
        master_(kMusicRate),
        pads_(kMusicRate),
        arp_(kMusicRate),
        send_(kMusicRate) {
    // Must come first: the number of bars sets the loop's length, and that sets the step and the
    // size of the buses.
    PlanBars(bars);
    // The piece is a loop of whole bars that the game's decoder plays back to back: its length
    // is one the "size=" comment can give exactly, and the tempo bends the hair it takes to fill
    // it.
    const double steps = static_cast<double>(bars_.size()) * kStepsPerBar;
    // A sixteenth lasts 60 / bpm / 4 seconds. The full 32 bars at 80 bpm are 512 steps of 0.1875
    // s, so 96 s before rounding.
    frames_ = LoopFrames(steps * 60.0 / spec.bpm / 4.0, kMusicRate);
    // Taken back from the rounded length, not from the bpm, so that the bars fill the loop exactly
    // and no gap builds up at the seam.
    step_ = static_cast<double>(frames_) / kMusicRate / steps;
    for (Stereo* bus : {&master_, &pads_, &arp_, &send_}) bus->Resize(frames_);
  }

  // Arpeggio, Melody and the warm style's Bass and Drums draw from the same random_, so reordering
  // these calls, or adding a draw in one, changes the parts after it. Drums fills kicks_ for
  // MixDown.
  Stereo Render() {
    Pads();
    Bass();
    Arpeggio();
    Melody();
    Drums();
    return MixDown();
  }

 private:
  // Lays out the form, repeating each section's four chords: bar 5 of a verse uses chord 1. A
  // positive limit keeps that many bars from the start; zero or less keeps the whole piece.
  void PlanBars(int limit) {
    auto add = [this](const std::array<int, 4>& chords, Section section, int count) {
      for (int i = 0; i < count; ++i)
        bars_.push_back({chords[static_cast<size_t>(i % 4)], section, i, count});
    };
    add(spec_.verse, Section::Intro, kIntroBars);
    add(spec_.verse, Section::Verse, kSectionBars);
    add(spec_.chorus, Section::Chorus, kSectionBars);
    add(spec_.verse, Section::Verse, kSectionBars);
    // The outro turns home: the verse's opening, the dominant, then the tonic to ring out.
    add({spec_.verse[0], spec_.verse[1], 4, 0}, Section::Outro, kOutroBars);
    // A short piece usually loses its outro, and with it the closing bar that LastBar looks for.
    // It then simply loops from its last kept bar.
    if (limit > 0 && static_cast<size_t>(limit) < bars_.size())
      bars_.resize(static_cast<size_t>(limit));
  }

  // Turns a scale degree, which may be negative or above 6, into a note number. In major on 53,
  // degree 9 is octave 1, index 2: 53 + 4 + 12 = 69; degree -1 is octave -1, index 6: 53 + 11 - 12
  // = 52.
  int ScaleNote(int base, int degree) const {
    const int* scale = spec_.minor ? kMinor : kMajor;
    int octave = FloorDiv(degree, 7);
    return base + scale[degree - octave * 7] + 12 * octave;
  }

  // Stacks thirds by taking every other scale degree. Degree 5 in major on 53 gives degrees 5, 7
  // and 9, notes 62, 65 and 69: a minor chord, with no need to store chord qualities. A fourth
  // note adds the seventh.
  std::vector<int> ChordNotes(int base, int degree, int count) const {
    std::vector<int> notes;
    for (int i = 0; i < count; ++i) notes.push_back(ScaleNote(base, degree + 2 * i));
    return notes;
  }

  // Seconds from the loop's start. The step may go past the bar, as Melody's do: step 16 of bar 2
  // is step 0 of bar 3.
  double Time(int bar, double step) const { return (bar * kStepsPerBar + step) * step_; }

  // Small timing and level variations: the warm style is played, not sequenced.
  double Humanize() { return warm_ ? 0.004 * random_.Bipolar() : 0.0; }
  // In the bright style neither this nor Humanize draws from random_, so their calls do not
  // disturb its melody.
  double Velocity(double v) { return v * (warm_ ? 0.9 + 0.2 * random_.Uniform() : 1.0); }

  // Renders each distinct note once. Lengths are compared in whole frames, so tiny floating-point
  // differences still share an entry. The returned reference stays valid while more notes are
  // added, because a std::map does not move its elements; Melody relies on that.
  const Signal& Note(Instrument instrument, int midi, double length) {
    int frames = static_cast<int>(std::lround(length * kMusicRate));
    auto key = std::make_tuple(static_cast<int>(instrument), midi, frames);
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    return cache_.emplace(key, RenderNote(instrument, midi, length)).first->second;
  }

  // Humanize can move a note on the first step to before the loop's start, so the time is held at
  // 0. The send is a share of the note's own gain: gain 0.2 with send 0.45 puts 0.09 into the
  // reverb bus.
  void Place(Stereo& bus, const Signal& signal, double time, double gain, double pan, double send) {
    time = std::max(time, 0.0);
    bus.Add(signal, time, gain, pan);
    if (send > 0.0) send_.Add(signal, time, gain * send, pan);
  }

  double SectionLevel(const Bar& bar) const {
    switch (bar.section) {
      case Section::Intro:
        return 0.75;
      case Section::Verse:
        return 0.9;
      case Section::Chorus:
        return 1.0;
      case Section::Outro:
        return 0.85;
    }
    return 1.0;
  }

  // True for the closing bar that rings out. A piece cut off before its outro has none, so the
  // parts play their usual patterns to the end.
  bool LastBar(size_t index) const {
    return index + 1 == bars_.size() && bars_[index].section == Section::Outro;
  }

  // One chord for each bar, held for its full length and sounding in every section, including the
  // first intro bars where the other low parts rest.
  void Pads() {
    // Keeps the chords in one register whatever the key: 53 is raised to 65, while 57 stays.
    int base = spec_.key + (spec_.key >= 54 ? 0 : 12);
    Instrument pad = warm_ ? Instrument::PadWarm : Instrument::PadBright;
    double bar_seconds = kStepsPerBar * step_;
    for (size_t b = 0; b < bars_.size(); ++b) {
      const Bar& bar = bars_[b];
      // Both styles end up with four notes: the warm one a seventh chord, the bright one a triad
      // with its root doubled an octave up.
      std::vector<int> notes = ChordNotes(base, bar.degree, warm_ ? 4 : 3);
      if (!warm_) notes.push_back(notes[0] + 12);
      // The extra time runs past the loop's end, and Wrap lays it over the first bar.
      double length = LastBar(b) ? bar_seconds + kRingSeconds : bar_seconds;
      double gain = (warm_ ? 0.16 : 0.12) * SectionLevel(bar);
      for (size_t n = 0; n < notes.size(); ++n) {
        // Spreads the notes evenly from -0.5 for the lowest to 0.5. It divides by one less than
        // the number of notes, so a chord needs at least two.
        double pan = -0.5 + static_cast<double>(n) / static_cast<double>(notes.size() - 1);
        Place(pads_, Note(pad, notes[n], length), Time(static_cast<int>(b), 0), gain, pan, 0.5);
      }
    }
  }

  // Repeats a one-bar figure on each bar's chord. Offsets are scale steps above the chord's root:
  // 4 is the fifth, 7 the octave.
  void Bass() {
    struct Hit {
      int step, length, offset;
    };
    // Each track picks one of its style's figures, so the tracks of a soundtrack differ.
    int figure = static_cast<int>(spec_.seed % 3);
    std::vector<Hit> pattern;
    if (spec_.energy == 0) {
      pattern =
          warm_ ? std::vector<Hit>{{0, 16, 0}} : std::vector<Hit>{{0, 8, 0}, {8, 4, 7}, {12, 4, 0}};
    } else if (warm_) {
      const std::vector<Hit> figures[3] = {
          {{0, 6, 0}, {6, 2, 0}, {8, 6, 4}, {14, 2, 7}},  // root, fifth, octave pickup
          {{0, 4, 0}, {4, 4, 4}, {8, 4, 7}, {12, 4, 4}},  // walking quarters
          {{0, 10, 0}, {10, 2, 4}, {12, 4, 2}},           // held root, syncopated answer
      };
      pattern = figures[figure];
    } else if (figure == 0) {
      const int offsets[] = {0, 0, 7, 0, 0, 0, 7, 4};  // rolling eighths
      for (int i = 0; i < 8; ++i) pattern.push_back({2 * i, 2, offsets[i]});
    } else if (figure == 1) {
      for (int s = 2; s < kStepsPerBar; s += 4) pattern.push_back({s, 2, 0});  // off-beat
      pattern.push_back({15, 1, 7});
    } else {
      for (int s = 0; s < kStepsPerBar; ++s) {  // gallop: one, rest, two sixteenths
        if (s % 4 != 1) pattern.push_back({s, 1, s % 8 == 6 ? 7 : 0});
      }
    }
    int base = spec_.key - 12;
    Instrument bass = warm_ ? Instrument::BassWarm : Instrument::BassSynth;
    for (size_t b = 0; b < bars_.size(); ++b) {
      const Bar& bar = bars_[b];
      // The bass waits for the third bar, so the intro builds up.
      if (bar.section == Section::Intro && bar.index < 2) continue;
      double gain = (warm_ ? 0.45 : 0.32) * SectionLevel(bar);
      // The closing bar holds one root note instead of the figure, without random timing, under
      // the final chord.
      if (LastBar(b)) {
        Place(master_, Note(bass, ScaleNote(base, bar.degree), kStepsPerBar * step_),
              Time(static_cast<int>(b), 0), gain, 0.0, 0.0);
        continue;
      }
      for (const Hit& hit : pattern) {
        int midi = ScaleNote(base, bar.degree + hit.offset);
        // Notes are held for nine tenths of their length, so repeated ones stay separate.
        Place(master_, Note(bass, midi, hit.length * step_ * 0.9),
              Time(static_cast<int>(b), hit.step) + Humanize(), Velocity(gain), 0.0, 0.05);
      }
    }
  }

  // Runs through the notes of each bar's chord in a fixed order, and stops for the closing bar so
  // that it can ring.
  void Arpeggio() {
    // Keys from 55 up drop an octave to avoid shrill notes: in the warm style 53 plays from 65,
    // but 55 from 55.
    int base = spec_.key + (warm_ ? 12 : 24) - (spec_.key >= 55 ? 12 : 0);
    Instrument voice = warm_ ? Instrument::Marimba : Instrument::Pluck;
    std::vector<int> order;
    int every;  // steps between notes
    // Bass uses the seed's remainder by 3 and this the next base-3 digit, so nine seeds in a row
    // give all nine pairings. Seed 11 gives figures 2 and 0, seed 12 gives 0 and 1.
    int figure = static_cast<int>(spec_.seed / 3 % 3);
    if (warm_) {
      const std::vector<int> orders[3] = {
          {0, 1, 2, 3, 1, 2, 3, 2}, {0, 2, 1, 3, 2, 1, 3, 1}, {3, 2, 1, 0, 1, 2, 3, 2}};
      order = orders[figure];
      every = spec_.energy == 0 ? 4 : 2;
    } else {
      const std::vector<int> orders[3] = {{0, 1, 2, 3, 2, 1, 0, 1, 0, 1, 2, 3, 3, 2, 1, 2},
                                          {0, 2, 1, 3, 0, 2, 1, 3, 1, 3, 2, 0, 1, 3, 2, 0},
                                          {0, 1, 2, 3, 0, 1, 2, 3, 3, 2, 1, 0, 3, 2, 1, 0}};
      order = orders[figure];
      every = spec_.energy == 0 ? 2 : 1;
    }
    for (size_t b = 0; b < bars_.size(); ++b) {
      const Bar& bar = bars_[b];
      if (LastBar(b)) continue;
      std::vector<int> notes = ChordNotes(base, bar.degree, warm_ ? 4 : 3);
      if (!warm_) notes.push_back(notes[0] + 12);
      double gain = (warm_ ? 0.22 : 0.12) * SectionLevel(bar);
      // The order is read by note, not by step, and starts again each bar. At energy 0 notes come
      // half as often, so only the first half of the order is heard.
      for (int step = 0, i = 0; step < kStepsPerBar; step += every, ++i) {
        int midi = notes[static_cast<size_t>(order[static_cast<size_t>(i) % order.size()])];
        double accent = step % 4 == 0 ? 1.0 : 0.75;
        double pan = (i % 2 == 0 ? -0.35 : 0.35);
        Place(arp_, Note(voice, midi, every * step_), Time(static_cast<int>(b), step) + Humanize(),
              Velocity(gain * accent), pan, 0.35);
      }
    }
  }

  // Makes one two-bar motif for the verses and one for the chorus, then varies it by its place in
  // the section: plain, answered, plain, cadence. Intro and outro have no melody.
  void Melody() {
    int rhythm_a = random_.Below(6);
    // Adds 1 to 5 modulo 6, so the chorus never gets the verse's rhythm: 4 with a draw of 3 gives
    // 8 % 6 = 2.
    int rhythm_b = (rhythm_a + 1 + random_.Below(5)) % 6;
    std::vector<MotifNote> verse = MakeMotif(random_, kRhythms[rhythm_a]);
    std::vector<MotifNote> chorus = MakeMotif(random_, kRhythms[rhythm_b]);
    // The chorus sits a third higher, so it lifts.
    for (MotifNote& note : chorus) note.offset += 2;
    Instrument lead = warm_ ? Instrument::EPiano : Instrument::BellLead;
    int base = spec_.key + 12;
    // Phrases span two bars, so b is the first bar of a pair and its section holds for both.
    for (size_t b = 0; b < bars_.size(); b += 2) {
      const Bar& bar = bars_[b];
      if (bar.section != Section::Verse && bar.section != Section::Chorus) continue;
      int phrase = bar.index / 2;  // 0..3 within the eight bars
      std::vector<MotifNote> notes = bar.section == Section::Verse ? verse : chorus;
      if (phrase == 1 && !notes.empty()) {
        // Moves the last note by a third, down if it is already high: 5 becomes 3, and 2 becomes
        // 4.
        notes.back().offset += notes.back().offset > 4 ? -2 : 2;  // an answer, not an echo
      } else if (phrase == 3) {
        // Cadence: the first bar of the motif, then a long note on the chord's root.
        std::erase_if(notes, [](const MotifNote& n) { return n.step >= kStepsPerBar; });
        // Three beats from the start of the phrase's second bar; 7 is the root an octave up, which
        // keeps the chorus higher.
        notes.push_back({kStepsPerBar, 12, bar.section == Section::Chorus ? 7 : 0});
      }
      double gain = (warm_ ? 0.3 : 0.2) * SectionLevel(bar);
      for (const MotifNote& note : notes) {
        size_t at_bar = b + static_cast<size_t>(note.step / kStepsPerBar);
        // A piece cut to an odd number of bars ends in mid-phrase; notes of the bar that is gone
        // are dropped.
        if (at_bar >= bars_.size()) continue;
        // Uses the chord of the bar the note starts in, not of the phrase's first bar. The sum is
        // then folded by octaves into -2 to 9: chord 5 with offset 6 is 11, which becomes 4, the
        // same note name an octave lower.
        int degree = bars_[at_bar].degree + note.offset;
        while (degree > 9) degree -= 7;
        while (degree < -2) degree += 7;
        int midi = ScaleNote(base, degree);
        double accent = note.step % 4 == 0 ? 1.0 : 0.85;
        double time = Time(static_cast<int>(b), note.step) + Humanize();
        // Kept by reference and placed at the same time on both buses, so the copy sent to the
        // echo starts exactly with the lead.
        const Signal& signal = Note(lead, midi, note.length * step_ * 0.95);
        Place(master_, signal, time, Velocity(gain * accent), 0.1, 0.45);
        if (!warm_) Place(arp_, signal, time, gain * 0.25, 0.0, 0.0);  // into the echo
      }
    }
  }

  // Places one drum sound and notes the times of kicks for DuckUnderKicks. The full kick is kept
  // out of Humanize, so it stays on the grid.
  void Hit(Instrument instrument, int bar, int step, double gain, double pan, double send) {
    double time = Time(bar, step) + (instrument == Instrument::Kick ? 0.0 : Humanize());
    Place(master_, Note(instrument, 0, 0.0), time, Velocity(gain), pan, send);
    if (instrument == Instrument::Kick || instrument == Instrument::KickSoft)
      kicks_.push_back(time);
  }

  void Drums() {
    for (size_t bi = 0; bi < bars_.size(); ++bi) {
      const Bar& bar = bars_[bi];
      int b = static_cast<int>(bi);
      bool chorus = bar.section == Section::Chorus;
      // The last bar of a verse or chorus leads into the next section with a snare roll on its
      // last beat.
      bool fill = (bar.section == Section::Verse || bar.section == Section::Chorus) &&
                  bar.index == bar.count - 1;
      // A single kick and open hat mark the closing bar, then leave it to ring.
      if (LastBar(bi)) {
        Hit(warm_ ? Instrument::KickSoft : Instrument::Kick, b, 0, 0.8, 0.0, 0.1);
        Hit(Instrument::HatOpen, b, 0, 0.35, 0.3, 0.4);
        continue;
      }
      // Drums enter in the intro only at energy 2, and then from its third bar.
      if (bar.section == Section::Intro && (spec_.energy < 2 || bar.index < 2)) continue;
      // Thins the beat to shaker or hats in the intro and in the bar just before the closing one.
      bool hats_only = bar.section == Section::Intro ||
                       (bar.section == Section::Outro && bar.index == bar.count - 2);
      // In a fill bar the backbeat on step 12 is left out, since the roll starts there.
      int steps_end = fill ? 12 : kStepsPerBar;
      if (warm_) {
        for (int s = 0; s < kStepsPerBar; s += 2) {
          Hit(Instrument::Shaker, b, s, s % 4 == 2 ? 0.22 : 0.12, -0.3, 0.1);
        }
        if (hats_only) continue;
        if (spec_.energy == 0) {
          if (chorus) Hit(Instrument::Rim, b, 12, 0.25, 0.2, 0.3);
        } else {
          Hit(Instrument::KickSoft, b, 0, 0.75, 0.0, 0.05);
          Hit(Instrument::KickSoft, b, 10, 0.55, 0.0, 0.05);
          if (chorus) Hit(Instrument::KickSoft, b, 7, 0.35, 0.0, 0.05);
          Hit(Instrument::Snare, b, 4, 0.3, 0.1, 0.3);
          if (steps_end > 12) Hit(Instrument::Snare, b, 12, 0.32, 0.1, 0.3);
          Hit(Instrument::Rim, b, 14, 0.12, 0.25, 0.2);
        }
      } else {
        for (int s = 2; s < kStepsPerBar; s += 4) Hit(Instrument::HatClosed, b, s, 0.22, 0.3, 0.05);
        if (chorus) {
          for (int s = 1; s < kStepsPerBar; s += 2)
            Hit(Instrument::HatClosed, b, s, 0.08, 0.35, 0.0);
        }
        if (hats_only) continue;
        if (spec_.energy == 0) {
          Hit(Instrument::Kick, b, 0, 0.5, 0.0, 0.05);
          Hit(Instrument::Kick, b, 8, 0.4, 0.0, 0.05);
          Hit(Instrument::Clap, b, 12, 0.2, 0.0, 0.3);
        } else {
          for (int s = 0; s < kStepsPerBar; s += 4) Hit(Instrument::Kick, b, s, 0.8, 0.0, 0.0);
          Hit(Instrument::Clap, b, 4, 0.35, 0.0, 0.3);
          if (steps_end > 12) Hit(Instrument::Clap, b, 12, 0.35, 0.0, 0.3);
          if (b % 2 == 1) Hit(Instrument::HatOpen, b, 14, 0.15, 0.3, 0.1);
        }
      }
      // The roll grows over four sixteenths: 0.12, 0.18, 0.24, 0.30. Tracks of energy 0 stay calm
      // and have none.
      if (fill && !hats_only && spec_.energy > 0) {
        for (int s = 12; s < kStepsPerBar; ++s)
          Hit(Instrument::Snare, b, s, 0.12 + 0.06 * (s - 12), 0.0, 0.3);
      }
    }
  }

  // The bright style's pads and arpeggios dip under each kick, so the beat breathes. The loop's
  // last kick ducks its start.
  void DuckUnderKicks(Stereo& bus, double depth) {
    // The loop below goes through the kicks once, forwards, so they must be in order of time.
    std::sort(kicks_.begin(), kicks_.end());
    size_t next = 0;
    // Without kicks this lies so far back that the dip vanishes and the gain stays 1.
    double last = kicks_.empty() ? -1e9 : kicks_.back() - static_cast<double>(frames_) / kMusicRate;
    for (size_t i = 0; i < bus.frames(); ++i) {
      double t = static_cast<double>(i) / kMusicRate;
      while (next < kicks_.size() && kicks_[next] <= t) last = kicks_[next++];
      // The gain falls at once at a kick and recovers exponentially. With depth 0.45 it is 0.55 on
      // the kick, about 0.83 after 0.12 s and 0.98 after 0.36 s.
      double gain = 1.0 - depth * std::exp(-(t - last) / 0.12);
      bus.left[i] = static_cast<float>(bus.left[i] * gain);
      bus.right[i] = static_cast<float>(bus.right[i] * gain);
    }
  }

  // Notes ringing past the loop's end go on at its start.
  void Wrap(Stereo& bus) const {
    // The remainder folds a tail longer than the loop as often as needed. The bus must hold at
    // least frames_ frames, which the constructor ensures.
    for (size_t i = frames_; i < bus.frames(); ++i) {
      bus.left[i % frames_] += bus.left[i];
      bus.right[i % frames_] += bus.right[i];
    }
    bus.Resize(frames_);
  }

  // An effect with memory (filters, echoes, reverb) on a loop: run over two rounds, the second
  // is what the loop sounds like when it comes round again, tails of its end at its start.
  template <class Effect>
  void Circular(Stereo& bus, Effect effect) const {
    // The bus must be exactly one loop long, so Wrap has to run first; a longer one would not fit
    // the two halves.
    Stereo twice(kMusicRate);
    twice.Resize(2 * frames_);
    std::copy(bus.left.begin(), bus.left.end(), twice.left.begin());
    std::copy(bus.left.begin(), bus.left.end(), twice.left.begin() + static_cast<long>(frames_));
    std::copy(bus.right.begin(), bus.right.end(), twice.right.begin());
    std::copy(bus.right.begin(), bus.right.end(), twice.right.begin() + static_cast<long>(frames_));
    effect(twice);
    // Only the second round is copied back. Whatever the effect adds beyond it is dropped, as the
    // first round has already supplied that tail at the start.
    const auto from = static_cast<long>(frames_);
    std::copy(twice.left.begin() + from, twice.left.begin() + 2 * from, bus.left.begin());
    std::copy(twice.right.begin() + from, twice.right.begin() + 2 * from, bus.right.begin());
  }

  // Wraps the buses first, since the later steps count on their length being one loop. Echo and
  // ducking then work on their own buses before the sum, so drums, bass and lead on the master are
  // not ducked.
  Stereo MixDown() {
    for (Stereo* bus : {&master_, &pads_, &arp_, &send_}) Wrap(*bus);
    double beat = 60.0 / spec_.bpm;
    Circular(arp_, [&](Stereo& bus) {
      // Three quarters of a beat is three sixteenths, 0.375 s at 120 bpm, so the repeats fall
      // between the beats.
      Echo(bus, beat * 0.75, warm_ ? 0.3 : 0.35, warm_ ? 0.28 : 0.35, 0.0);
    });
    // Comes after the echo, so the repeats dip with the notes that caused them.
    if (!warm_ && spec_.energy > 0) {
      DuckUnderKicks(pads_, 0.45);
      DuckUnderKicks(arp_, 0.25);
    }
    Circular(send_, [&](Stereo& bus) {
      Reverb(bus, {warm_ ? 0.78 : 0.68, 0.5, 0.35, 0.0, 1.0, 0.0});
    });
    master_.AddStereo(pads_, 0.0, 1.0);
    master_.AddStereo(arp_, 0.0, 1.0);
    master_.AddStereo(send_, 0.0, 1.0);
    // The filter keeps state from sample to sample, so it too runs round the loop; started from
    // silence, it could leave a step at the seam.
    Circular(master_, [](Stereo& bus) {
      HighPass(bus.left, 28, kMusicRate);
      HighPass(bus.right, 28, kMusicRate);
    });
    // Round off the few loudest peaks instead of turning everything down for them, then bring
    // the track to the plan's loudness under its peak ceiling.
    master_.Normalize(1.0);
    // How strongly this bends the peaks depends on the level going in, so the peak is set to 1.0
    // just before; that way each track gets the same treatment.
    master_.Saturate(1.4);
    NormalizeLoudness(master_, kMusicLoudness);
    // Must follow the loudness step, whose gain can push peaks over the ceiling. It can only lower
    // the level, by a 2 ms approach and 80 ms recovery, and true lets a dip carry on across the
    // seam.
    LimitPeaks(master_, kMusicPeak, 0.002, 0.08, true);
    return std::move(master_);
  }

  // A reference, so the TrackSpec must outlive the composer.
  const TrackSpec& spec_;
  bool warm_;
  Random random_;
  // Replaced in the constructor once the loop's length is known.
  double step_ = 0.125;  // seconds per sixteenth
  size_t frames_ = 0;
  std::vector<Bar> bars_;
  // The master takes bass, lead and drums directly. Pads and arpeggio have buses of their own for
  // ducking and echo, and send_ collects each part's share for the reverb.
  Stereo master_, pads_, arp_, send_;
  std::vector<double> kicks_;
  // Rendered notes by instrument, note number and length in frames.
  std::map<std::tuple<int, int, int>, Signal> cache_;
};

}  // namespace

// The table is built once and returned by reference, so callers may keep it. A name is the file's
// path under the output folder and also the source of its stream serial. The last two numbers are
// energy and seed; a new seed changes the melody and may change the bass and arpeggio figures.
const std::vector<TrackSpec>& MusicTracks() {
  using S = MusicStyle;
  static const std::vector<TrackSpec> tracks = {
      {"music/marovelin/menu.ogg", S::Warm, 80, 53, false, {0, 5, 3, 4}, {3, 4, 2, 5}, 0, 11},
      {"music/marovelin/zizidi_1.ogg", S::Warm, 100, 50, false, {0, 4, 5, 3}, {3, 4, 2, 5}, 1, 12},
      {"music/marovelin/clusters_1.ogg", S::Warm, 96, 55, false, {0, 3, 1, 4}, {5, 3, 0, 4}, 1, 13},
      {"music/marovelin/rorodoz_1.ogg", S::Warm, 104, 52, true, {0, 5, 2, 6}, {3, 6, 2, 5}, 1, 14},
      {"music/marovelin/zuzide_1.ogg", S::Warm, 98, 48, false, {1, 4, 0, 5}, {3, 4, 2, 5}, 1, 15},
      {"music/marovelin/pathfinder_1.ogg",
       S::Warm,
       92,
       51,
       false,
       {0, 5, 1, 4},
       {3, 0, 4, 5},
       1,
       16},
      {"music/marovelin/gravity_1.ogg", S::Warm, 108, 50, true, {0, 3, 6, 2}, {5, 6, 0, 0}, 1, 17},
      {"music/marovelin/shared/game_1.ogg",
       S::Warm,
       100,
       52,
       false,
       {0, 5, 3, 4},
       {5, 3, 0, 4},
       1,
       18},
      {"music/brevant/menu.ogg", S::Bright, 100, 57, true, {0, 5, 2, 6}, {3, 6, 2, 5}, 0, 21},
      {"music/brevant/zizidi_1.ogg", S::Bright, 122, 52, true, {0, 5, 2, 6}, {5, 6, 0, 0}, 2, 22},
      {"music/brevant/clusters_1.ogg",
       S::Bright,
       118,
       48,
       false,
       {5, 3, 0, 4},
       {3, 4, 2, 5},
       2,
       23},
      {"music/brevant/rorodoz_1.ogg", S::Bright, 124, 54, true, {0, 3, 6, 2}, {5, 6, 0, 0}, 2, 24},
      {"music/brevant/zuzide_1.ogg", S::Bright, 120, 50, true, {0, 6, 5, 6}, {3, 6, 2, 5}, 2, 25},
      {"music/brevant/pathfinder_1.ogg",
       S::Bright,
       116,
       55,
       false,
       {0, 4, 5, 3},
       {1, 4, 0, 5},
       2,
       26},
      {"music/brevant/gravity_1.ogg", S::Bright, 126, 59, true, {0, 5, 2, 6}, {3, 4, 0, 0}, 2, 27},
      {"music/brevant/shared/game_1.ogg",
       S::Bright,
       120,
       53,
       false,
       {0, 5, 3, 4},
       {3, 4, 2, 5},
       2,
       28},
  };
  return tracks;
}

// Rounds a wanted duration to a number of frames the decoder can hit exactly. At 44100 Hz the grid
// is 10 ms or 441 frames: 98 bpm for 32 bars wants 3456000 frames, which is 7786.7 grid steps
// beyond the 22050, so it becomes 22050 + 7787 x 441 = 3456117.
size_t LoopFrames(double seconds, int rate) {
  // The decoder counts rate x size / 1000 + rate / 2 frames: the milliseconds must make whole
  // frames, which they do in steps of 1000 / gcd(rate, 1000).
  const uint64_t step_ms = 1000 / std::gcd(static_cast<uint64_t>(rate), uint64_t{1000});
  const uint64_t step_frames = static_cast<uint64_t>(rate) * step_ms / 1000;
  const uint64_t half = static_cast<uint64_t>(rate) / 2;
  // At least one grid step above half a second's frames, so the subtraction below cannot go
  // negative, even for a duration of zero.
  const double wanted = std::max(seconds * rate, static_cast<double>(half + step_frames));
  const auto steps = static_cast<uint64_t>(
      std::llround((wanted - static_cast<double>(half)) / static_cast<double>(step_frames)));
  return static_cast<size_t>(half + std::max<uint64_t>(steps, 1) * step_frames);
}

// The inverse of the decoder's count: 3456117 frames at 44100 Hz give 3434067 x 1000 / 44100 =
// 77870 ms with no remainder. Lengths not made by LoopFrames may be rounded down, and those of
// half a second or less give 0.
uint64_t LoopSizeMilliseconds(size_t frames, int rate) {
  const uint64_t half = static_cast<uint64_t>(rate) / 2;
  return frames <= half ? 0 : (frames - half) * 1000 / static_cast<uint64_t>(rate);
}

// 4 + 3 x 8 + 4 = 32, the sections that PlanBars adds. Change both together.
int FullLengthBars() {
  return kIntroBars + 3 * kSectionBars + kOutroBars;
}

// Renders the first bars of the piece, or the whole of it when bars is zero, negative or more than
// the piece has. Each call uses a fresh Composer, so no notes or random state carry over between
// tracks.
Stereo RenderMusic(const TrackSpec& spec, int bars) {
  return Composer(spec, bars).Render();
}

}  // namespace tools::sound
