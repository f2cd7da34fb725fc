// The game's loudness plan and the meter and limiter the generators level the content with.
// Build time only; any thread.
#pragma once

#include <vector>

#include "tools/synth.h"

namespace tools::sound {

// The plan: levels as the game plays the content at full volume on a stereo output. The music
// sits low enough that a voice-over is clearly above it and an effect stands out; the peaks of
// the music, the loudest effect and a voice together stay below full scale, so nothing clips
// when all three meet.
//
// Music: every track at the same integrated loudness, its samples below kMusicPeak.
inline constexpr double kMusicLoudness = -23.0;  // LUFS, integrated
inline constexpr double kMusicPeak = 0.18;
// Voice-overs: 7 LU above the music as played, each channel's samples below kVoicePlayedPeak.
inline constexpr double kVoiceLoudness = -16.0;  // LUFS, integrated, as played
inline constexpr double kVoicePlayedPeak = 0.27;
// Effects (16-bit WAV, played as written) keep the balance they were designed with; the
// loudest one peaks at kEffectPeak.
inline constexpr double kEffectPeak = 0.26;
// Vorbis gives peaks back higher than it was given, by how much depends on the sound (up to 4 dB
// on the most limited voices). The generators hold the decoded peaks under these multiples of
// the ceilings above, turning a file down where the encoder went further.
inline constexpr double kMusicOvershoot = 1.3;
inline constexpr double kVoiceOvershoot = 1.4;
// What the decoded peaks of a music track, the loudest effect and a voice stay under together.
inline constexpr double kMixCeiling = 0.95;

// OpenAL Soft plays a mono source straight ahead at this gain on each of the two channels, so a
// mono voice sounds 1.5 LU quieter than its file measures alone.
inline constexpr double kMonoCentreGain = 0.596;
// The voice file's targets that give the played ones.
double VoiceFileLoudness();
double VoiceFilePeak();

// Integrated loudness after ITU-R BS.1770-4 (K-weighting, 400 ms blocks overlapping by 75 %,
// absolute gate at -70 LUFS, relative gate 10 LU below): channels of equal length, each with
// weight 1. -inf (a very low number) for silence or for less than one block.
double IntegratedLoudness(const std::vector<const Signal*>& channels, int rate);
double IntegratedLoudness(const Stereo& sound);
// The loudest 400 ms block (momentary loudness), LUFS.
double MaxMomentaryLoudness(const Stereo& sound);

// Scales the sound to the integrated loudness target (nothing for silence).
void NormalizeLoudness(Stereo& sound, double target_lufs);

// Brings every sample at or below ceiling with a smooth gain: it falls linearly over
// attack seconds before a peak and rises again over release seconds, so the limiting makes no
// clicks. circular: the sound is a loop, and the gain runs across its seam.
void LimitPeaks(Stereo& sound, double ceiling, double attack, double release, bool circular);

}  // namespace tools::sound
