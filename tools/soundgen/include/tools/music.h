// The game's music: two soundtracks of synthesised pieces (a menu theme and tracks per mode),
// composed from a short description each (tempo, key, chord progressions, energy) into pad,
// bass, arpeggio, melody and drums, and rendered as 44.1 kHz stereo loops. Build time only; any
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/synth.h"

namespace tools::sound {

inline constexpr int kMusicRate = 44100;

enum class MusicStyle {
  Warm,    // electric piano, marimba, soft pads, brushed drums
  Bright,  // plucked synths, wide pads, bells, four-on-the-floor drums
};

struct TrackSpec {
  const char* name;  // path below the pack's "sounds" folder
  MusicStyle style;
  double bpm;
  int key;                   // MIDI note of the tonic, 48..59
  bool minor;                // natural minor, else major
  std::array<int, 4> verse;  // chord scale degrees 0..6, one bar each
  std::array<int, 4> chorus;
  int energy;  // 0 calm (menu), 1 relaxed, 2 driving
  uint32_t seed;
};

// Both soundtracks: every file the data files' music patterns and MenuMusic ask for.
const std::vector<TrackSpec>& MusicTracks();

// Bars of the whole piece: intro, verse, chorus, verse, outro.
int FullLengthBars();

// Renders the first bars of the piece (bars <= 0: the whole piece) as a seamless loop, levelled
// by the loudness plan. Its length is LoopFrames of the bars at the track's tempo.
Stereo RenderMusic(const TrackSpec& spec, int bars = 0);

// The game's decoder plays rate x size / 1000 + rate / 2 frames of a sound whose "size="
// comment is size milliseconds. LoopFrames: the frame count nearest to seconds that such a
// comment gives exactly; LoopSizeMilliseconds: the comment for that many frames, so that the
// loop comes round with no gap.
size_t LoopFrames(double seconds, int rate);
uint64_t LoopSizeMilliseconds(size_t frames, int rate);

}  // namespace tools::sound
