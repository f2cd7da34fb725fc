#pragma once
// The game's intro video: seven jewels drop onto a dark stage one after another, each landing
// with a chime, then the title swells in gold with a chord, a shine crosses it and sparkles
// twinkle around it. 1280 x 720 at 25 pictures a second, six seconds. Build time only;
// deterministic.

#include <string>
#include <vector>

#include "pictures.h"
#include "tools/synth.h"

namespace videogen {

inline constexpr int kIntroWidth = 1280;
inline constexpr int kIntroHeight = 720;
inline constexpr int kIntroFps = 25;
inline constexpr int kIntroFrames = 150;
inline constexpr int kIntroJewels = 7;
inline constexpr int kIntroSoundRate = 44100;

// When jewel i (0..6) lands, seconds from the start.
double JewelLandingTime(int jewel);

class IntroArt {
 public:
  // Draws the jewels, the sparkle and the title (with the face at title_face). False with a
  // reason when the title cannot be drawn.
  bool Prepare(const std::string& title_face, std::string& error);
  // Picture index (0 .. kIntroFrames - 1).
  Picture Frame(int index) const;

 private:
  std::vector<Sprite> jewels_;
  Sprite sparkle_;
  Sprite ring_;
  Sprite glow_;
  Sprite title_;
  std::vector<Rgb> backdrop_;
  std::vector<float> ray_angle_;  // per pixel, around the stage's centre
  std::vector<float> ray_fall_;   // how far the rays reach there
};

// The sound: a rising chime per landing jewel, a warm chord and bells under the title, ringing
// out to silence before the end. Stereo at kIntroSoundRate, exactly as long as the pictures.
tools::sound::Stereo IntroSound();

}  // namespace videogen
