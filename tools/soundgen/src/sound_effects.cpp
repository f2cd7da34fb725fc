/*
 * Synthesises a game's short sound effects in code, from struck tones, pitch glides, filtered
 * noise and simple synth voices. An effect function fills a Stereo mix at kEffectRate with layers,
 * giving them a start time, a gain and a pan, and hands it to Finish, which adds room and sets the
 * level. EffectRecipes pairs output paths with these functions, and RenderEffect runs one of them.
 * The effects share nothing but constant timbres, and their randomness comes from seeds written
 * into the code, so one effect can be retuned without touching another. Times are in seconds and
 * pitches in hertz or MIDI note numbers.
 */
#include "tools/sound_effects.h"

#include <algorithm>
#include <cmath>

#include "tools/loudness.h"

namespace tools::sound {

namespace {

// Timbres as partial sets: ratio, amplitude, how much faster than the fundamental it dies.
const std::vector<Partial> kGlass = {
    {1.0, 1.0, 1.0}, {2.32, 0.35, 1.8}, {4.25, 0.18, 2.8}, {6.63, 0.08, 4.0}};
// Close to whole-number ratios, so it sounds more clearly pitched than kGlass. The last partial
// sits slightly off the fourth harmonic: over a 1000 Hz note it lies at 4010 Hz, not 4000.
const std::vector<Partial> kChime = {
    {1.0, 1.0, 1.0}, {2.0, 0.3, 1.8}, {3.0, 0.12, 2.6}, {4.01, 0.06, 3.5}};
// The note's own pitch is the second entry. The first lies an octave below it and, with factor
// 0.6, dies more slowly than the fundamental. Struck takes its length from the fundamental, so its
// five decay times are only about three of this low partial's (5 * 0.6).
const std::vector<Partial> kBell = {{0.5, 0.2, 0.6},  {1.0, 1.0, 1.0},  {1.19, 0.4, 1.2},
                                    {1.5, 0.3, 1.4},  {2.0, 0.35, 1.7}, {2.74, 0.2, 2.4},
                                    {3.76, 0.1, 3.0}, {5.1, 0.05, 3.6}};
// The upper partials die 3.5 and 7 times as fast as the fundamental, which leaves a bright knock
// at the start and a nearly pure tone after it.
const std::vector<Partial> kMarimba = {{1.0, 1.0, 1.0}, {3.93, 0.35, 3.5}, {9.2, 0.08, 7.0}};
// Nearly a pure tone. It is also the default timbre of Glide.
const std::vector<Partial> kSoft = {{1.0, 1.0, 1.0}, {2.0, 0.15, 2.0}};

// A struck note: partials of a timbre that ring for about five decay times.
Signal Struck(double hz, double decay, const std::vector<Partial>& timbre, double attack = 0.001) {
  ToneSpec spec;
  // The floor takes over below a decay of 0.006, where five decay times would be under 0.03 s. A
  // decay of 0.1 gives 0.5 s.
  spec.seconds = std::max(decay * 5.0, 0.03);
  spec.freq = hz;
  spec.partials = timbre;
  spec.env = {attack, decay, 0.0, 0.01};
  return Tone(spec, kEffectRate);
}

// Struck by MIDI note number instead of hertz, with the default attack. A step of 1 is a semitone,
// so the note lists below can be read as intervals.
Signal Note(double midi, double decay, const std::vector<Partial>& timbre) {
  return Struck(NoteHz(midi), decay, timbre);
}

// A pitch that glides, as the body of pops, thuds and falls.
Signal Glide(double from, double to, double glide, double decay, double seconds,
             const std::vector<Partial>& timbre = kSoft, double attack = 0.001) {
  // The order of the numbers matters, as they are all doubles: glide is the time the pitch takes
  // to move, decay shapes the level and seconds is the whole length. Swapping two of them still
  // compiles.
  ToneSpec spec;
  spec.seconds = seconds;
  spec.freq = from;
  spec.freq_end = to;
  spec.glide = glide;
  spec.partials = timbre;
  spec.env = {attack, decay, 0.0, 0.01};
  return Tone(spec, kEffectRate);
}

// Supplies the effect rate so that the recipes need not repeat it. The qualified call in the body
// reaches the eight-argument function of the enclosing namespace, not this one.
Signal NoiseBurst(FilterKind kind, double cutoff, double cutoff_end, double q, double seconds,
                  Envelope env, uint32_t seed) {
  return tools::sound::NoiseBurst(kind, cutoff, cutoff_end, q, seconds, env, seed, kEffectRate);
}

// Air moving past: band-passed noise whose centre sweeps while the level swells and falls.
Signal Whoosh(double from, double to, double seconds, double swell, uint32_t seed) {
  // The level rises for swell seconds, then decays over 0.35 of what is left: 0.4 s with a swell
  // of 0.12 gives a decay of 0.098. Swell must stay below seconds, or the decay is no longer
  // positive.
  return NoiseBurst(FilterKind::BandPass, from, to, 1.4, seconds,
                    {swell, (seconds - swell) * 0.35, 0.0, 0.04}, seed);
}

// A low body whose pitch drops fast: the weight of something landing.
Signal Thud(double from, double to, double decay, double seconds) {
  // The pitch reaches its low end after 35% of the length, so a thud of 0.2 s drops within 0.07 s
  // and rests on the low note for the remainder.
  return Glide(from, to, seconds * 0.35, decay, seconds, {{1.0, 1.0, 1.0}, {2.0, 0.25, 2.0}},
               0.0015);
}

// Scattered glassy pings in a pitch range, spread across the stereo field.
void Sparkle(Stereo& mix, double start, double spread, int count, double low_hz, double high_hz,
             double gain, uint32_t seed) {
  Random random(seed);
  for (int i = 0; i < count; ++i) {
    double at = start + spread * random.Uniform();
    // Interpolates by ratio, not by difference, so pings spread evenly over musical intervals
    // instead of crowding into the top octave. From 3000 to 6000 Hz a draw of 0.5 gives about 4243
    // Hz. Both limits must be above zero.
    double hz = low_hz * std::pow(high_hz / low_hz, random.Uniform());
    // Later pings are weaker: with a count of 4 the last factor falls from 1.0 to 0.625. This
    // follows the index and not the start time, since the times are drawn at random. The product
    // with 0.5 is a double, so no integer division happens.
    double level = gain * (0.5 + 0.5 * random.Uniform()) * (1.0 - 0.5 * i / std::max(count, 1));
    mix.Add(Struck(hz, 0.03 + 0.05 * random.Uniform(), kGlass), at, level, random.Bipolar() * 0.7);
  }
}

// The effects' peaks below are their balance among themselves; the loudness plan puts the
// loudest of them at kEffectPeak and the others in proportion.
constexpr double kLoudestDesignedPeak = 0.85;

// Common finish: a touch of room, the silent tail cut, a short fade and the effect's level.
// The tail is cut where it falls about 40 dB below the effect, which nobody hears in a game.
Stereo Finish(Stereo mix, double room, double wet, double designed_peak) {
  // The last reverb value grows with the room: 0.3 gives 0.42 and 0.75 gives 0.825. The reverb
  // comes before Normalize so that what it adds counts towards the peak.
  if (wet > 0.0) Reverb(mix, {room, 0.45, wet, 1.0, 1.0, 0.15 + room * 0.9});
  // A designed peak of 0.85 lands exactly on kEffectPeak and one of 0.6 at about 0.71 of it. An
  // effect designed above kLoudestDesignedPeak would exceed kEffectPeak, so raise that constant
  // along with it.
  const double peak = designed_peak * kEffectPeak / kLoudestDesignedPeak;
  mix.Normalize(peak);
  // The threshold is relative to the peak just set, so Normalize has to run first. A factor of
  // 0.01 is 40 dB down.
  mix.TrimTail(0.01 * peak, 0.0);
  // Must follow the trim, because the fade belongs at the new end and its length depends on the
  // shortened mix. It is 0.06 s from 0.3 s upwards; a mix of 0.1 s gets 0.02 s.
  mix.FadeOut(std::min(0.06, 0.2 * mix.seconds()));
  return mix;
}

// ---- Menu ----

Stereo MenuClick() {
  // Three layers start together: a glassy tick, a lower body that lasts longest and gives the
  // click its weight, and a 15 ms noise burst for the contact.
  Stereo mix(kEffectRate);
  mix.Add(Glide(2600, 2200, 0.02, 0.012, 0.05, kGlass, 0.0005), 0.0, 0.5);
  mix.Add(Glide(880, 700, 0.03, 0.025, 0.09), 0.0, 0.6);
  mix.Add(NoiseBurst(FilterKind::BandPass, 5000, 0, 1.2, 0.015, {0.0003, 0.003, 0, 0.002}, 11), 0.0,
          0.35);
  return Finish(mix, 0.3, 0.08, 0.6);
}

// Two chimes falling five semitones, the second ringing longer. MenuOpen goes the other way,
// rising seven.
Stereo MenuBack() {
  Stereo mix(kEffectRate);
  mix.Add(Note(88, 0.1, kChime), 0.0, 0.8, 0.15);
  mix.Add(Note(83, 0.14, kChime), 0.07, 0.9, -0.15);
  return Finish(mix, 0.4, 0.15, 0.55);
}

Stereo MenuOpen() {
  Stereo mix(kEffectRate);
  mix.Add(Note(79, 0.2, kGlass), 0.0, 0.8, -0.15);
  mix.Add(Note(86, 0.3, kGlass), 0.07, 0.9, 0.15);
  Sparkle(mix, 0.08, 0.15, 4, 3000, 6000, 0.12, 21);
  return Finish(mix, 0.5, 0.2, 0.6);
}

Stereo MenuLink() {
  Stereo mix(kEffectRate);
  // Two rising chirps; the second starts at 0.06, halfway through the first, so they overlap like
  // two parts joining.
  mix.Add(Glide(500, 1300, 0.05, 0.05, 0.12), 0.0, 0.8, -0.1);
  mix.Add(Glide(800, 1800, 0.04, 0.05, 0.12), 0.06, 0.7, 0.1);
  return Finish(mix, 0.3, 0.12, 0.55);
}

Stereo MenuNo() {
  Stereo mix(kEffectRate);
  for (int i = 0; i < 2; ++i) {
    SynthSpec spec;
    spec.seconds = 0.11;
    // The second buzz is about four semitones lower than the first, which makes the pair sound
    // like a refusal.
    spec.freq = i == 0 ? 330.0 : 262.0;
    spec.wave = Wave::Square;
    spec.cutoff = 1400;
    spec.cutoff_end = 600;
    spec.cutoff_decay = 0.05;
    spec.env = {0.003, 0.06, 0.35, 0.03};
    mix.Add(Synth(spec, kEffectRate), i * 0.12, 0.8);
    // A soft tone at the same pitch and time sits under the filtered square wave and gives it
    // body.
    mix.Add(Struck(spec.freq, 0.06, kSoft), i * 0.12, 0.4);
  }
  return Finish(mix, 0.3, 0.1, 0.5);
}

Stereo MenuYes() {
  Stereo mix(kEffectRate);
  // A rising major triad. Each note rings longer than the one before (0.12, 0.20, 0.28) and the
  // pan moves from -0.2 to 0.2, so the top note is left sounding last.
  const double notes[] = {84, 88, 91};
  for (int i = 0; i < 3; ++i)
    mix.Add(Note(notes[i], 0.12 + 0.08 * i, kChime), 0.06 * i, 0.8, -0.2 + 0.2 * i);
  return Finish(mix, 0.45, 0.18, 0.6);
}

Stereo MenuPause() {
  Stereo mix(kEffectRate);
  mix.Add(Note(79, 0.15, kMarimba), 0.0, 0.9, 0.1);
  mix.Add(Note(74, 0.22, kMarimba), 0.1, 0.9, -0.1);
  return Finish(mix, 0.4, 0.15, 0.55);
}

Stereo MenuQuit() {
  Stereo mix(kEffectRate);
  // The triad steps of 79, 76, 72 fall, and the pan runs opposite to MenuYes, while a whoosh
  // sinking from 3000 to 400 Hz closes the sound.
  const double notes[] = {79, 76, 72};
  for (int i = 0; i < 3; ++i)
    mix.Add(Note(notes[i], 0.12 + 0.1 * i, kChime), 0.08 * i, 0.8, 0.2 - 0.2 * i);
  mix.AddPanned(Whoosh(3000, 400, 0.4, 0.12, 31), 0.0, 0.25, 0.5, -0.5);
  return Finish(mix, 0.5, 0.2, 0.6);
}

Stereo MenuRestart() {
  Stereo mix(kEffectRate);
  // The air swells for 0.28 of its 0.35 s, so its loudest point comes just before the two notes at
  // 0.3. Move the notes too if the swell changes.
  mix.AddPanned(Whoosh(400, 4000, 0.35, 0.28, 41), 0.0, 0.45, -0.4, 0.4);
  // The 0.2 attack makes this a slow rise under the whoosh instead of a struck note.
  mix.Add(Glide(300, 1200, 0.3, 0.5, 0.32, kSoft, 0.2), 0.0, 0.25);
  mix.Add(Note(84, 0.3, kGlass), 0.3, 0.7, -0.15);
  mix.Add(Note(91, 0.35, kGlass), 0.3, 0.6, 0.15);
  return Finish(mix, 0.5, 0.2, 0.6);
}

Stereo MenuShutter() {
  Stereo mix(kEffectRate);
  // Blade snap, the mechanism moving, and the blades closing a little lower.
  mix.Add(NoiseBurst(FilterKind::BandPass, 3500, 0, 2.0, 0.02, {0.0003, 0.006, 0, 0.003}, 51), 0.0,
          0.9);
  mix.Add(Struck(1800, 0.008, kWood), 0.0, 0.35);
  // Starts at 0.01 and lasts 0.07 s, filling the gap before the second snap at 0.09.
  mix.Add(NoiseBurst(FilterKind::BandPass, 1200, 900, 1.5, 0.07, {0.005, 0.05, 0, 0.02}, 52), 0.01,
          0.25);
  mix.Add(NoiseBurst(FilterKind::BandPass, 2800, 0, 2.0, 0.02, {0.0003, 0.006, 0, 0.003}, 53), 0.09,
          0.8);
  mix.Add(Struck(1400, 0.01, kWood), 0.09, 0.3);
  return Finish(mix, 0.2, 0.06, 0.6);
}

Stereo MenuSlide() {
  Stereo mix(kEffectRate);
  // The quietest and driest recipe, with a designed peak of 0.35 and a wet level of 0.04. The
  // short decay leaves a tick of 0.04 s.
  mix.Add(Struck(1500, 0.008, {{1.0, 1.0, 1.0}, {2.4, 0.3, 2.0}}), 0.0, 0.8);
  mix.Add(NoiseBurst(FilterKind::BandPass, 4000, 0, 1.5, 0.01, {0.0003, 0.002, 0, 0.002}, 61), 0.0,
          0.3);
  return Finish(mix, 0.2, 0.04, 0.35);
}

// A dull knock: the field is there, but it cannot be changed now.
Stereo MenuInactive() {
  Stereo mix(kEffectRate);
  mix.Add(Struck(196, 0.05, kWood), 0.0, 0.8);
  mix.Add(Struck(147, 0.08, kSoft), 0.01, 0.5);
  mix.Add(NoiseBurst(FilterKind::LowPass, 700, 0, 0.8, 0.03, {0.0005, 0.02, 0, 0.008}, 62), 0.0,
          0.3);
  return Finish(mix, 0.25, 0.08, 0.4);
}

Stereo MenuWhooshIn() {
  Stereo mix(kEffectRate);
  // The pan runs from -0.7 to 0.7 while the centre rises. The two glass notes come late and at
  // positive pan, close to where the sweep has arrived by then.
  mix.AddPanned(Whoosh(300, 3500, 0.45, 0.25, 71), 0.0, 0.8, -0.7, 0.7);
  mix.AddPanned(NoiseBurst(FilterKind::LowPass, 600, 2000, 0.7, 0.45, {0.25, 0.08, 0, 0.05}, 72),
                0.0, 0.3, -0.5, 0.5);
  mix.Add(Note(88, 0.25, kGlass), 0.33, 0.25, 0.4);
  mix.Add(Note(95, 0.3, kGlass), 0.36, 0.2, 0.6);
  return Finish(mix, 0.5, 0.15, 0.6);
}

Stereo MenuWhooshOut() {
  Stereo mix(kEffectRate);
  // The reverse of MenuWhooshIn in both pitch and pan, so the two work as a pair; change them
  // together.
  mix.AddPanned(Whoosh(3500, 300, 0.45, 0.2, 81), 0.0, 0.8, 0.7, -0.7);
  mix.Add(Glide(300, 120, 0.4, 0.15, 0.45, kSoft, 0.15), 0.0, 0.2);
  return Finish(mix, 0.5, 0.15, 0.6);
}

// ---- Game ----

// A soft low chord that swells under fanfares.
Signal Pad(double midi, double seconds, double attack) {
  // The decay is as long as the note, so the level sinks only slowly after the attack. Three saw
  // voices detuned by 10 cents blur into a chord-like bed, and the 1400 Hz cutoff keeps it below
  // the melody.
  SynthSpec spec;
  spec.seconds = seconds;
  spec.freq = NoteHz(midi);
  spec.wave = Wave::Saw;
  spec.unison = 3;
  spec.detune_cents = 10;
  spec.cutoff = 1400;
  spec.env = {attack, seconds, 0.6, seconds * 0.5};
  return Synth(spec, kEffectRate);
}

Stereo GameStart() {
  Stereo mix(kEffectRate);
  const double notes[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) {
    // The first three notes are short and the fourth rings for 0.45, which makes the top octave
    // the goal of the run.
    mix.Add(Note(notes[i], i == 3 ? 0.45 : 0.2, kChime), 0.09 * i, 0.7, -0.3 + 0.2 * i);
  }
  mix.Add(Pad(48, 1.1, 0.15), 0.0, 0.12, -0.2);
  mix.Add(Pad(55, 1.1, 0.15), 0.0, 0.1, 0.2);
  Sparkle(mix, 0.3, 0.35, 6, 2500, 7000, 0.15, 101);
  return Finish(mix, 0.6, 0.25, 0.75);
}

Stereo GameEnd() {
  Stereo mix(kEffectRate);
  const double notes[] = {79, 76, 72};
  for (int i = 0; i < 3; ++i) mix.Add(Note(notes[i], 0.18, kChime), 0.12 * i, 0.6, 0.2 - 0.2 * i);
  // The chord enters at 0.38, after the last melody note at 0.24. Its notes are 15 ms apart, so it
  // is lightly strummed and the attacks do not pile up.
  const double chord[] = {60, 64, 67, 72};
  for (int i = 0; i < 4; ++i)
    mix.Add(Note(chord[i], 0.55, kBell), 0.38 + 0.015 * i, 0.35, -0.3 + 0.2 * i);
  mix.Add(Pad(48, 1.6, 0.3), 0.3, 0.15);
  return Finish(mix, 0.7, 0.3, 0.7);
}

Stereo GameBonusStart() {
  Stereo mix(kEffectRate);
  const int pentatonic[] = {0, 2, 4, 7, 9};
  for (int i = 0; i < 12; ++i) {
    // The integer division picks the octave and the remainder the scale step: i = 7 gives 72 + 12
    // + 4 = 88, and the last, i = 11, gives 72 + 24 + 2 = 98.
    double midi = 72 + 12 * (i / 5) + pentatonic[i % 5];
    mix.Add(Note(midi, 0.12 + 0.02 * i, kGlass), 0.035 * i, 0.5, -0.6 + 0.1 * i);
  }
  // Its swell peaks at 0.4, just after the last note of the run at 0.385 and exactly where the
  // sparkles begin.
  mix.AddPanned(Whoosh(500, 5000, 0.5, 0.4, 111), 0.0, 0.3, -0.6, 0.6);
  Sparkle(mix, 0.4, 0.4, 8, 3000, 8000, 0.2, 112);
  return Finish(mix, 0.6, 0.25, 0.7);
}

Stereo GameSpawn() {
  Stereo mix(kEffectRate);
  mix.Add(Glide(420, 620, 0.05, 0.06, 0.15), 0.0, 0.8);
  mix.Add(Struck(2093, 0.03, kGlass), 0.02, 0.12, 0.3);
  return Finish(mix, 0.35, 0.12, 0.45);
}

Stereo GameDrop() {
  Stereo mix(kEffectRate);
  // The pitch falls for 0.18 s and the thud comes in at 0.17, so the landing overlaps the end of
  // the fall and leaves no gap.
  mix.Add(Glide(900, 250, 0.18, 0.15, 0.22), 0.0, 0.6);
  mix.Add(Thud(120, 60, 0.06, 0.15), 0.17, 0.8);
  return Finish(mix, 0.3, 0.1, 0.55);
}

Stereo GameSelect() {
  Stereo mix(kEffectRate);
  mix.Add(Struck(1568, 0.09, kGlass), 0.0, 0.9);
  mix.Add(NoiseBurst(FilterKind::HighPass, 6000, 0, 0.7, 0.01, {0.0002, 0.002, 0, 0.002}, 121), 0.0,
          0.15);
  return Finish(mix, 0.4, 0.15, 0.5);
}

Stereo GameDeselect() {
  Stereo mix(kEffectRate);
  // The pitch sinks only from 1175 to 1100 Hz, a little over a semitone, so it reads as a release
  // rather than as a second note.
  mix.Add(Glide(1175, 1100, 0.05, 0.06, 0.3, kGlass), 0.0, 0.9);
  return Finish(mix, 0.4, 0.12, 0.4);
}

Stereo GameInvalid() {
  Stereo mix(kEffectRate);
  // Two square buzzes falling by about four semitones, as in MenuNo but lower and darker, with a
  // thud under the first.
  for (int i = 0; i < 2; ++i) {
    SynthSpec spec;
    spec.seconds = 0.09;
    spec.freq = i == 0 ? 220.0 : 175.0;
    spec.wave = Wave::Square;
    spec.cutoff = 900;
    spec.env = {0.003, 0.07, 0.4, 0.02};
    mix.Add(Synth(spec, kEffectRate), 0.1 * i, 0.7);
  }
  mix.Add(Thud(140, 90, 0.05, 0.12), 0.0, 0.5);
  return Finish(mix, 0.3, 0.08, 0.5);
}

Stereo GameSwap() {
  Stereo mix(kEffectRate);
  mix.AddPanned(Whoosh(1200, 3000, 0.16, 0.06, 131), 0.0, 0.8, -0.3, 0.3);
  mix.Add(Note(88, 0.04, kGlass), 0.0, 0.15, -0.3);
  mix.Add(Note(93, 0.05, kGlass), 0.07, 0.15, 0.3);
  return Finish(mix, 0.3, 0.1, 0.5);
}

// Pieces sliding to one side: noise and a low rumble travel together from pan_from to pan_to for
// 0.3 s. The thud at 0.26 sits at pan_to, where the movement stops.
Stereo Compact(double pan_from, double pan_to, double from_hz, double to_hz, uint32_t seed) {
  Stereo mix(kEffectRate);
  mix.AddPanned(
      NoiseBurst(FilterKind::BandPass, from_hz, to_hz, 1.2, 0.3, {0.08, 0.1, 0, 0.05}, seed), 0.0,
      0.7, pan_from, pan_to);
  SynthSpec rumble;
  rumble.seconds = 0.3;
  rumble.freq = 110;
  rumble.freq_end = 80;
  rumble.glide = 0.3;
  rumble.cutoff = 400;
  rumble.env = {0.05, 0.2, 0.0, 0.05};
  mix.AddPanned(Synth(rumble, kEffectRate), 0.0, 0.35, pan_from, pan_to);
  mix.Add(Thud(130, 70, 0.04, 0.1), 0.26, 0.5, pan_to);
  return Finish(mix, 0.3, 0.1, 0.55);
}

Stereo GameCompactLeft() {
  // The two directions mirror the pan but differ in noise range and seed, so they are related
  // sounds and not exact copies.
  return Compact(0.6, -0.7, 2500, 600, 141);
}
Stereo GameCompactRight() {
  return Compact(-0.6, 0.7, 2800, 700, 142);
}

Stereo GameLand() {
  Stereo mix(kEffectRate);
  mix.Add(Thud(150, 55, 0.08, 0.2), 0.0, 1.0);
  mix.Add(Struck(2400, 0.015, kGlass), 0.0, 0.2);
  mix.Add(NoiseBurst(FilterKind::LowPass, 800, 0, 0.7, 0.05, {0.0005, 0.02, 0, 0.01}, 151), 0.0,
          0.3);
  return Finish(mix, 0.25, 0.06, 0.6);
}

Stereo GameComboEnd() {
  Stereo mix(kEffectRate);
  mix.Add(Note(88, 0.25, kChime), 0.0, 0.6, 0.2);
  mix.Add(Note(84, 0.35, kChime), 0.1, 0.6, -0.2);
  // The two soft notes enter together under the ringing chimes and settle the falling phrase on a
  // lower interval.
  mix.Add(Note(67, 0.4, kSoft), 0.2, 0.35);
  mix.Add(Note(72, 0.4, kSoft), 0.2, 0.3);
  return Finish(mix, 0.55, 0.22, 0.55);
}

Stereo GameRemove() {
  Stereo mix(kEffectRate);
  mix.Add(NoiseBurst(FilterKind::HighPass, 6000, 0, 0.7, 0.08, {0.0005, 0.05, 0, 0.02}, 161), 0.0,
          0.3);
  const double chord[] = {84, 88, 91};
  // The whole triad is struck at once, unlike the arpeggio of the same notes in MenuYes, and the
  // sparkles scatter from it.
  for (int i = 0; i < 3; ++i) mix.Add(Note(chord[i], 0.2, kGlass), 0.0, 0.35, -0.3 + 0.3 * i);
  Sparkle(mix, 0.01, 0.25, 10, 2000, 6000, 0.35, 162);
  return Finish(mix, 0.5, 0.2, 0.6);
}

Stereo GamePop() {
  Stereo mix(kEffectRate);
  // The fast upward glide, 300 to 1100 Hz in 0.03 s, makes the pop; the noise only adds its edge.
  mix.Add(Glide(300, 1100, 0.03, 0.04, 0.08), 0.0, 0.9);
  mix.Add(NoiseBurst(FilterKind::BandPass, 2000, 0, 1.0, 0.01, {0.0003, 0.004, 0, 0.002}, 171), 0.0,
          0.3);
  return Finish(mix, 0.3, 0.1, 0.55);
}

Stereo GameRollEnd() {
  Stereo mix(kEffectRate);
  mix.Add(NoiseBurst(FilterKind::LowPass, 400, 150, 1.0, 0.5, {0.02, 0.2, 0, 0.05}, 181), 0.0, 0.9);
  // The thud and the wooden knock share the start 0.35, inside the 0.5 s rumble, so the roll is
  // still fading when it hits its stop.
  mix.Add(Thud(200, 80, 0.07, 0.2), 0.35, 0.7);
  mix.Add(Struck(180, 0.05, kWood), 0.35, 0.4);
  return Finish(mix, 0.3, 0.1, 0.6);
}

Stereo GameWalkArrive() {
  Stereo mix(kEffectRate);
  mix.Add(Note(72, 0.2, kMarimba), 0.0, 0.8, -0.1);
  mix.Add(Note(79, 0.25, kMarimba), 0.08, 0.8, 0.1);
  return Finish(mix, 0.35, 0.12, 0.5);
}

Stereo GameWalkBlocked() {
  Stereo mix(kEffectRate);
  mix.Add(Struck(200, 0.04, kWood), 0.0, 0.9);
  mix.Add(Struck(180, 0.04, kWood), 0.08, 0.8);
  return Finish(mix, 0.25, 0.08, 0.5);
}

Stereo GameGravity() {
  Stereo mix(kEffectRate);
  SynthSpec sweep;
  sweep.seconds = 0.8;
  sweep.freq = 220;
  sweep.freq_end = 70;
  // The pitch needs 0.6 of the 0.8 s to fall, while the filter closes over a shorter time, so the
  // sound darkens before it reaches its lowest note.
  sweep.glide = 0.6;
  sweep.unison = 3;
  sweep.detune_cents = 12;
  sweep.cutoff = 1200;
  sweep.cutoff_end = 200;
  sweep.cutoff_decay = 0.3;
  sweep.env = {0.03, 0.4, 0.0, 0.15};
  mix.AddPanned(Synth(sweep, kEffectRate), 0.0, 0.5, -0.4, 0.4);
  mix.Add(Glide(110, 45, 0.5, 0.3, 0.8, kSoft, 0.02), 0.0, 0.6);
  // The noise rises and crosses the field against the sweep, from 0.8 to -0.8, which keeps the two
  // layers apart.
  mix.AddPanned(NoiseBurst(FilterKind::BandPass, 800, 2000, 0.8, 0.7, {0.2, 0.2, 0, 0.1}, 191), 0.0,
                0.35, 0.8, -0.8);
  return Finish(mix, 0.6, 0.2, 0.7);
}

Stereo GameVanish() {
  Stereo mix(kEffectRate);
  mix.Add(NoiseBurst(FilterKind::BandPass, 2000, 6000, 1.0, 0.25, {0.15, 0.04, 0, 0.03}, 201), 0.0,
          0.6);
  mix.Add(Glide(600, 1200, 0.15, 0.3, 0.2, kSoft, 0.12), 0.0, 0.25);
  // Placed at 0.15, the moment the noise finishes swelling, so the ping marks the disappearance.
  mix.Add(Struck(1976, 0.1, kGlass), 0.15, 0.35);
  return Finish(mix, 0.45, 0.18, 0.45);
}

Stereo GameAlarm() {
  Stereo mix(kEffectRate);
  for (int beep = 0; beep < 4; ++beep) {
    SynthSpec spec;
    spec.seconds = 0.12;
    spec.freq = beep % 2 == 0 ? 880.0 : 659.0;
    spec.wave = Wave::Square;
    spec.cutoff = 2500;
    spec.env = {0.004, 0.1, 0.8, 0.02};
    // Beeps of 0.12 s every 0.15 s leave a gap of 0.03 s between them.
    double at = 0.15 * beep;
    mix.Add(Synth(spec, kEffectRate), at, 0.45);
    ToneSpec sine;
    sine.seconds = 0.12;
    sine.freq = spec.freq;
    // The same envelope and pitch as the square wave, so both layers act as one beep. Change them
    // together.
    sine.env = {0.004, 0.1, 0.8, 0.02};
    mix.Add(Tone(sine, kEffectRate), at, 0.5);
  }
  return Finish(mix, 0.3, 0.1, 0.55);
}

// ---- Specials ----

Stereo SpecialBomb() {
  Stereo mix(kEffectRate);
  mix.Add(NoiseBurst(FilterKind::LowPass, 3000, 150, 0.7, 1.4, {0.003, 0.35, 0, 0.2}, 211), 0.0,
          1.0);
  mix.Add(Glide(90, 30, 0.3, 0.3, 0.8, kSoft, 0.002), 0.0, 1.0);
  mix.Add(NoiseBurst(FilterKind::BandPass, 1500, 0, 0.8, 0.03, {0.0002, 0.01, 0, 0.005}, 212), 0.0,
          0.6);
  Random random(213);
  for (int i = 0; i < 20; ++i) {
    double at = 0.02 + 0.5 * random.Uniform();
    // Twenty crackles, each with its own noise seed so that they are not copies of one click. The
    // gain shrinks with the start time: about 0.245 at 0.02 and 0.125 at 0.5.
    mix.Add(
        NoiseBurst(FilterKind::HighPass, 3000, 0, 0.7, 0.01, {0.0002, 0.002, 0, 0.002}, 214 + i),
        at, 0.25 * (1.0 - at), random.Bipolar() * 0.8);
  }
  // Saturates the raw sum of the layers, before Finish sets the level. Changing a layer's gain
  // therefore changes the amount of distortion as well as the balance.
  mix.Saturate(1.5);
  return Finish(mix, 0.75, 0.3, 0.85);
}

Stereo SpecialLine() {
  Stereo mix(kEffectRate);
  SynthSpec zap;
  zap.seconds = 0.35;
  zap.freq = 300;
  zap.freq_end = 2400;
  zap.glide = 0.15;
  zap.cutoff = 6000;
  zap.env = {0.003, 0.12, 0.0, 0.05};
  mix.AddPanned(Synth(zap, kEffectRate), 0.0, 0.4, -0.8, 0.8);
  mix.AddPanned(Glide(1200, 4000, 0.15, 0.12, 0.35), 0.0, 0.3, -0.8, 0.8);
  mix.AddPanned(NoiseBurst(FilterKind::HighPass, 2000, 8000, 0.8, 0.3, {0.01, 0.1, 0, 0.05}, 231),
                0.0, 0.25, -0.8, 0.8);
  // The echo goes in before Finish, so the repeats also pass through the reverb and count towards
  // the peak.
  Echo(mix, 0.08, 0.3, 0.35, 0.3);
  return Finish(mix, 0.4, 0.12, 0.65);
}

Stereo SpecialDiagonal() {
  Stereo mix(kEffectRate);
  // Built like SpecialLine but with a square wave and the pan reversed, plus sparkles, so the two
  // specials can be told apart.
  SynthSpec zap;
  zap.seconds = 0.4;
  zap.freq = 500;
  zap.freq_end = 2000;
  zap.glide = 0.2;
  zap.wave = Wave::Square;
  zap.cutoff = 5000;
  zap.env = {0.003, 0.14, 0.0, 0.05};
  mix.AddPanned(Synth(zap, kEffectRate), 0.0, 0.35, 0.8, -0.8);
  mix.AddPanned(Glide(1000, 3000, 0.2, 0.14, 0.4), 0.0, 0.3, 0.8, -0.8);
  Sparkle(mix, 0.1, 0.3, 8, 3000, 8000, 0.3, 241);
  Echo(mix, 0.09, 0.3, 0.3, 0.3);
  return Finish(mix, 0.4, 0.15, 0.65);
}

// A bell by frequency modulation. The modulation index falls from 1.5 to 0.2 on a time of 0.6 of
// the decay, so the brightness goes before the level does. A decay of 0.35 gives a note of 1.75 s
// with an index decay of 0.21.
Signal FmBell(double midi, double decay) {
  FmSpec spec;
  spec.seconds = decay * 5.0;
  spec.freq = NoteHz(midi);
  spec.ratio = 2.0;
  spec.index = 1.5;
  spec.index_end = 0.2;
  spec.index_decay = decay * 0.6;
  spec.env = {0.001, decay, 0.0, 0.02};
  return Fm(spec, kEffectRate);
}

Stereo SpecialMultiplier() {
  Stereo mix(kEffectRate);
  const double notes[] = {72, 76, 79, 84, 88, 91};
  for (int i = 0; i < 6; ++i) {
    // A major arpeggio over two octaves with 45 ms between notes; only the last rings long, and
    // the sparkles start right after it at 0.25.
    mix.Add(FmBell(notes[i], i == 5 ? 0.35 : 0.12), 0.045 * i, 0.5, -0.5 + 0.2 * i);
  }
  Sparkle(mix, 0.25, 0.3, 6, 3000, 8000, 0.2, 251);
  return Finish(mix, 0.5, 0.2, 0.7);
}

Stereo SpecialBounce() {
  Stereo mix(kEffectRate);
  ToneSpec boing;
  boing.seconds = 0.5;
  boing.freq = 220;
  // The pitch jumps up an octave in 0.1 s and the vibrato keeps it wobbling while it fades.
  boing.freq_end = 440;
  boing.glide = 0.1;
  boing.vibrato_rate = 14;
  boing.vibrato_depth = 1.2;
  boing.partials = {{1.0, 1.0, 1.0}, {2.0, 0.25, 1.5}, {3.0, 0.1, 2.0}};
  boing.env = {0.002, 0.15, 0.0, 0.05};
  mix.Add(Tone(boing, kEffectRate), 0.0, 0.8);
  Sparkle(mix, 0.1, 0.3, 7, 3500, 8000, 0.3, 261);
  return Finish(mix, 0.4, 0.15, 0.6);
}

Stereo SpecialClock() {
  Stereo mix(kEffectRate);
  for (int i = 0; i < 4; ++i) {
    // Ticks alternate between two pitches and two sides. The fourth falls at 0.36, leaving room
    // before the bells at 0.5.
    mix.Add(Struck(i % 2 == 0 ? 2200 : 1800, 0.012, kWood), 0.12 * i, 0.6, i % 2 == 0 ? -0.2 : 0.2);
  }
  mix.Add(Note(81, 0.4, kBell), 0.5, 0.5, -0.1);
  mix.Add(Note(88, 0.45, kBell), 0.5, 0.4, 0.1);
  return Finish(mix, 0.5, 0.2, 0.65);
}

Stereo SpecialCash() {
  Stereo mix(kEffectRate);
  mix.Add(NoiseBurst(FilterKind::BandPass, 2500, 0, 1.5, 0.04, {0.0003, 0.02, 0, 0.01}, 271), 0.0,
          0.6);
  mix.Add(Struck(1300, 0.03, kBell), 0.0, 0.3);
  // The two high bells ring together 0.07 s after the mechanical clack and outlast it by far,
  // their decay being ten times that of the low strike.
  mix.Add(Struck(2637, 0.3, kBell), 0.07, 0.5, -0.15);
  mix.Add(Struck(3520, 0.3, kBell), 0.07, 0.4, 0.15);
  Sparkle(mix, 0.1, 0.4, 6, 3000, 6000, 0.4, 272);
  return Finish(mix, 0.5, 0.2, 0.7);
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the reference stays valid. The
// effect functions are local to this file, which makes an entry here the only way to reach one
// from outside. Paths are relative and use forward slashes.
const std::vector<EffectRecipe>& EffectRecipes() {
  static const std::vector<EffectRecipe> recipes = {
      {"game/alarm.wav", GameAlarm},
      {"game/bonus_start.wav", GameBonusStart},
      {"game/combo_end.wav", GameComboEnd},
      {"game/compact_left.wav", GameCompactLeft},
      {"game/compact_right.wav", GameCompactRight},
      {"game/deselect.wav", GameDeselect},
      {"game/drop.wav", GameDrop},
      {"game/end.wav", GameEnd},
      {"game/gravity.wav", GameGravity},
      {"game/invalid.wav", GameInvalid},
      {"game/land.wav", GameLand},
      {"game/pop.wav", GamePop},
      {"game/remove.wav", GameRemove},
      {"game/roll_end.wav", GameRollEnd},
      {"game/select.wav", GameSelect},
      {"game/spawn.wav", GameSpawn},
      {"game/start.wav", GameStart},
      {"game/swap.wav", GameSwap},
      {"game/vanish.wav", GameVanish},
      {"game/walk_arrive.wav", GameWalkArrive},
      {"game/walk_blocked.wav", GameWalkBlocked},
      {"menu/back.wav", MenuBack},
      {"menu/btnunactive.wav", MenuInactive},
      {"menu/click.wav", MenuClick},
      {"menu/link.wav", MenuLink},
      {"menu/no.wav", MenuNo},
      {"menu/open.wav", MenuOpen},
      {"menu/pause.wav", MenuPause},
      {"menu/quit.wav", MenuQuit},
      {"menu/restart.wav", MenuRestart},
      {"menu/shutter.wav", MenuShutter},
      {"menu/slide.wav", MenuSlide},
      {"menu/whoosh_in.wav", MenuWhooshIn},
      {"menu/whoosh_out.wav", MenuWhooshOut},
      {"menu/yes.wav", MenuYes},
      {"special/bomb.wav", SpecialBomb},
      {"special/bounce.wav", SpecialBounce},
      {"special/cash.wav", SpecialCash},
      {"special/clock.wav", SpecialClock},
      {"special/diagonal.wav", SpecialDiagonal},
      {"special/line.wav", SpecialLine},
      {"special/multiplier.wav", SpecialMultiplier},
  };
  return recipes;
}

// Runs the recipe afresh on each call, with no cache. The timbres above are set up during static
// initialisation, so do not call this from another file's static initialiser.
Stereo RenderEffect(const EffectRecipe& recipe) {
  return recipe.render();
}

}  // namespace tools::sound
