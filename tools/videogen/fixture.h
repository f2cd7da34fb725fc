#pragma once
// The small test videos: 174 x 100 (a size Theora must crop and the converters must finish at
// an odd column group), 25 pictures a second, two seconds. The colour runs from red to blue, a
// green band marks the top rows, and two pictures flash white exactly when a short beep sounds,
// so a test can see the size, the orientation, the colours and the pacing of sound and picture.

#include "pictures.h"
#include "tools/synth.h"

namespace videogen {

inline constexpr int kFixtureWidth = 174;
inline constexpr int kFixtureHeight = 100;
inline constexpr int kFixtureFps = 25;
inline constexpr int kFixtureFrames = 50;
inline constexpr int kFixtureBandRows = 10;
inline constexpr int kFixtureFlashFrames[] = {20, 35};
inline constexpr int kFixtureSoundRate = 44100;

Picture FixtureFrame(int index);
// Silence with a 40 ms tone at each flash, as long as the pictures.
tools::sound::Stereo FixtureSound();

}  // namespace videogen
