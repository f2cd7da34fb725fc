/*
 * Renders the intro's pictures and its sound from one shared timeline, so that jewels, title and
 * shine are seen and heard at the same times. IntroArt::Prepare draws the sprites and the
 * per-pixel tables once; Frame then composes a picture from them using nothing but its index, so
 * frames can be made in any order. Frame needs a Prepare that returned true, because the backdrop
 * and ray tables are filled last. IntroSound stands apart from the art and shares only the
 * constants and JewelLandingTime.
 */
#include "intro.h"

#include <algorithm>
#include <cmath>

namespace videogen {
namespace {

using tools::sound::kPi;

constexpr double kSeconds = static_cast<double>(kIntroFrames) / kIntroFps;
// Times are seconds from the start. The first jewel lands at 0.75 and the seventh at 2.07, just
// before the title starts at 2.30.
constexpr double kFirstDrop = 0.30;
constexpr double kDropInterval = 0.22;
constexpr double kFallSeconds = 0.45;
constexpr double kTitleStart = 2.30;
constexpr double kTitleSeconds = 0.80;
constexpr double kShineStart = 3.30;
constexpr double kShineSeconds = 0.80;

constexpr int kJewelSprite = 128;
constexpr float kJewelSpacing = 150.0f;
constexpr float kJewelRow = 0.66f;  // of the height
constexpr float kTitleRow = 0.34f;  // of the height
constexpr int kSparkles = 26;

const Rgb kJewelColours[kIntroJewels] = {
    {0.20f, 0.85f, 0.35f},  // green
    {0.25f, 0.50f, 1.00f},  // blue
    {1.00f, 0.85f, 0.20f},  // yellow
    {0.70f, 0.30f, 0.95f},  // purple
    {0.95f, 0.20f, 0.25f},  // red
    {1.00f, 0.55f, 0.15f},  // orange
    {0.92f, 0.94f, 1.00f},  // white
};

// Eases from 0 to 1 with no jolt at either end; 0.25 gives about 0.16. The clamp lets callers pass
// times before the start or after the end of a movement.
float Smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return static_cast<float>(t * t * (3.0 - 2.0 * t));
}

// Light above 1 brightens, and a channel that would pass 1 is cut there, so strong colours shift
// slightly towards white.
uiart::Rgba Shade(Rgb base, float light, float alpha = 1.0f) {
  return {std::min(base.r * light, 1.0f), std::min(base.g * light, 1.0f),
          std::min(base.b * light, 1.0f), alpha};
}

// A jewel seen from above: an octagonal table surrounded by eight crown facets lit from the
// upper left, a dark rim and a glint.
Sprite MakeJewel(Rgb colour) {
  uiart::Canvas canvas(kJewelSprite, kJewelSprite);
  const float centre = kJewelSprite * 0.5f;
  const float outer = 56.0f, table = 30.0f;
  std::vector<uiart::Point> rim, inner;
  for (int i = 0; i < 8; ++i) {
    // The half step puts the corners at 22.5 degrees and on from there, so the octagon has flat
    // sides at the top, bottom, left and right.
    const float angle = static_cast<float>((i + 0.5) * kPi / 4.0);
    rim.push_back({centre + outer * std::cos(angle), centre + outer * std::sin(angle)});
    inner.push_back({centre + table * std::cos(angle), centre + table * std::sin(angle)});
  }
  const uiart::Rgba edge = Shade(colour, 0.30f);
  uiart::DrawOutlinedPolygon(canvas, rim, Shade(colour, 0.6f), edge, 2.0f);
  for (int i = 0; i < 8; ++i) {
    const int j = (i + 1) % 8;
    // The middle of facet i, between corners i and i + 1.
    const float angle = static_cast<float>((i + 1) * kPi / 4.0);
    // Facing the light (up and to the left) is bright, facing away dark.
    const float facing = -0.6f * std::cos(angle) - 0.8f * std::sin(angle);
    uiart::DrawOutlinedPolygon(canvas, {rim[i], rim[j], inner[j], inner[i]},
                               Shade(colour, 0.62f + 0.45f * facing), Shade(colour, 0.45f), 0.8f);
  }
  // Drawn after the facets so that its outline covers their inner edges.
  uiart::DrawOutlinedPolygon(canvas, inner, Shade(colour, 1.12f), Shade(colour, 0.55f), 1.0f);
  const uiart::Point glint[] = {{centre - 24, centre - 14},
                                {centre - 12, centre - 26},
                                {centre - 4, centre - 22},
                                {centre - 18, centre - 8}};
  uiart::DrawOutlinedPolygon(canvas, {glint[0], glint[1], glint[2], glint[3]}, {1, 1, 1, 0.75f},
                             {1, 1, 1, 0.0f}, 0.0f);
  return Sprite::FromCanvas(canvas);
}

Sprite MakeSparkle() {
  constexpr int kSize = 40;
  uiart::Canvas canvas(kSize, kSize);
  const float c = kSize * 0.5f;
  const uiart::Rgba white{1, 1, 1, 1}, clear{1, 1, 1, 0};
  // Two thin diamonds, one upright and one lying, cross to make a four-pointed star. The clear
  // outline leaves the canvas untouched, so only the fill shows.
  uiart::DrawOutlinedPolygon(canvas, {{c, 1}, {c + 3, c}, {c, kSize - 1.0f}, {c - 3, c}}, white,
                             clear, 0.0f);
  uiart::DrawOutlinedPolygon(canvas, {{1, c}, {c, c - 3}, {kSize - 1.0f, c}, {c, c + 3}}, white,
                             clear, 0.0f);
  return Sprite::FromCanvas(canvas);
}

// A soft round light: bright in the middle, gone at the edge.
Sprite MakeGlow(int size, float ring) {
  uiart::Canvas canvas(static_cast<uint32_t>(size), static_cast<uint32_t>(size));
  const float c = size * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Distance is scaled so that 1 is the middle of a side. Corners lie beyond 1, where the disc
      // is cut to 0 and the ring has all but vanished.
      const float d = std::hypot(x + 0.5f - c, y + 0.5f - c) / c;
      // ring 0: a disc fading outwards; otherwise a thin ring at that radius.
      const float a = ring > 0.0f ? std::exp(-std::pow((d - ring) / 0.06f, 2.0f))
                                  : std::pow(std::max(0.0f, 1.0f - d), 2.0f);
      canvas.Blend(static_cast<uint32_t>(x), static_cast<uint32_t>(y), {1, 1, 1, 1}, a);
    }
  }
  return Sprite::FromCanvas(canvas);
}

}  // namespace

// Both the pictures and the sound take the landing from here, so a change of timing moves jewel,
// chime and knock together.
double JewelLandingTime(int jewel) {
  return kFirstDrop + kDropInterval * jewel + kFallSeconds;
}

bool IntroArt::Prepare(const std::string& title_face, std::string& error) {
  // Lets Prepare run again without adding a second set of jewels.
  jewels_.clear();
  for (const Rgb& colour : kJewelColours) jewels_.push_back(MakeJewel(colour));
  sparkle_ = MakeSparkle();
  ring_ = MakeGlow(200, 0.85f);
  glow_ = MakeGlow(420, 0.0f);
  uiart::Canvas title(1120, 240);
  // Drawn in white so that the tint below can colour the letters by plain multiplication.
  if (!uiart::DrawCentredText(title, "ZANTHELO", {{title_face, ""}}, 168, 6, {1, 1, 1, 1}, error)) {
    return false;
  }
  // Gold from a light top to a deep bottom, through the white of the letters (the outline
  // stays dark).
  uiart::Canvas gold(title.Width(), title.Height());
  for (uint32_t y = 0; y < title.Height(); ++y) {
    const float t = static_cast<float>(y) / static_cast<float>(title.Height());
    // Runs from (1.0, 0.9, 0.5) at the top towards (0.8, 0.48, 0.1) at the bottom.
    const Rgb tint{1.0f - 0.20f * t, 0.90f - 0.42f * t, 0.50f - 0.40f * t};
    for (uint32_t x = 0; x < title.Width(); ++x) {
      const uiart::Rgba c = title.At(x, y);
      // The title's alpha goes in as coverage on an empty canvas, so the edges keep their softness
      // and the colour is not darkened by it.
      gold.Blend(x, y, {c.r * tint.r, c.g * tint.g, c.b * tint.b, 1.0f}, c.a);
    }
  }
  title_ = Sprite::FromCanvas(gold);

  const size_t pixels = size_t(kIntroWidth) * kIntroHeight;
  backdrop_.assign(pixels, {});
  // The angle and the falloff do not depend on time, so the costly atan2 and exp run once per
  // pixel here and not in each frame.
  ray_angle_.assign(pixels, 0.0f);
  ray_fall_.assign(pixels, 0.0f);
  const float cx = kIntroWidth * 0.5f, cy = kIntroHeight * 0.42f;
  for (int y = 0; y < kIntroHeight; ++y) {
    for (int x = 0; x < kIntroWidth; ++x) {
      const size_t i = size_t(y) * kIntroWidth + x;
      const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
      // Stretching dy makes the light patch wider than it is high. The darkest colour is reached
      // at 0.62 of the width from the centre.
      const float t = Smooth(std::hypot(dx, dy * 1.3f) / (kIntroWidth * 0.62f));
      backdrop_[i] = {0.17f - 0.14f * t, 0.10f - 0.08f * t, 0.36f - 0.27f * t};
      ray_angle_[i] = std::atan2(dy, dx);
      ray_fall_[i] = std::exp(-std::hypot(dx, dy) / 420.0f);
    }
  }
  return true;
}

Picture IntroArt::Frame(int index) const {
  const double t = static_cast<double>(index) / kIntroFps;
  Picture picture(kIntroWidth, kIntroHeight);
  // Starts from a copy of the backdrop, and the layers below go over it in drawing order: rays,
  // glow, title, jewels, sparkles.
  picture.Pixels() = backdrop_;

  // Slow light rays turning behind the stage.
  const float cx = kIntroWidth * 0.5f;
  const float turn = static_cast<float>(t * 0.12);
  for (size_t i = 0; i < picture.Pixels().size(); ++i) {
    // Ten rays around the circle. The factor has to be a whole number, or the pattern would break
    // where the angle jumps from pi to -pi.
    const float ray = 0.5f + 0.5f * std::cos(10.0f * (ray_angle_[i] + turn));
    // Squaring narrows the bright part of a ray and widens the dark gap.
    const float light = 0.05f * ray * ray * ray_fall_[i];
    Rgb& p = picture.Pixels()[i];
    p.r += light * 0.8f;
    p.g += light * 0.7f;
    p.b += light;
  }

  // The title's glow, then the title.
  const float title_in = Smooth((t - kTitleStart) / kTitleSeconds);
  const float title_y = kIntroHeight * kTitleRow;
  if (title_in > 0.0f) {
    Draw(picture, glow_, {cx, title_y, 2.6f, 1.0f, 0.32f * title_in, true});
    // The title shrinks from 1.35 times its size to its true size as it fades in.
    const float zoom = 1.0f + 0.35f * (1.0f - title_in);
    Placement place{cx, title_y, zoom, zoom, title_in, false};
    const double shine = (t - kShineStart) / kShineSeconds;
    if (shine > 0.0 && shine < 1.0) {
      // The band of light travels from 150 before the title's left edge to 150 past its right one.
      // With a half width of 46 it enters and leaves without popping in or out.
      place.shine_x = static_cast<float>(-150.0 + shine * (title_.Width() + 300.0));
      place.shine_half_width = 46.0f;
    }
    Draw(picture, title_, place);
  }

  // The jewels: a fall with gravity, a squash and a small hop on landing, later a slow pulse.
  for (int i = 0; i < kIntroJewels; ++i) {
    const double land = JewelLandingTime(i);
    const double start = land - kFallSeconds;
    if (t < start) continue;
    // Jewel 3 stands in the middle and the others spread by 150 to either side.
    const float x = cx + (static_cast<float>(i) - 3.0f) * kJewelSpacing;
    const float rest = kIntroHeight * kJewelRow;
    float y = rest, scale_x = 1.0f, scale_y = 1.0f;
    if (t < land) {
      const double u = (t - start) / kFallSeconds;
      // Distance grows with the square of time, so halfway through the fall only a quarter of the
      // way is done. The start at -80 hides the sprite, which reaches 64 above and below its
      // centre.
      y = static_cast<float>(-80.0 + (rest + 80.0) * u * u);
    } else {
      const double since = t - land;
      // One half sine wave: it leaves the rest line at landing, peaks 18 pixels above it after
      // 0.125 s and is back at 0.25 s, so the position has no jump at either end.
      if (since < 0.25) y = rest - 18.0f * static_cast<float>(std::sin(kPi * since / 0.25));
      // Strongest at the moment of landing, 12 percent wider and 20 percent lower, and gone after
      // 0.12 s.
      const float squash = static_cast<float>(std::max(0.0, 1.0 - since / 0.12));
      scale_x = 1.0f + 0.12f * squash;
      scale_y = 1.0f - 0.20f * squash;
      if (t > kShineStart) {
        const float pulse =
            0.035f * static_cast<float>(std::sin(2.0 * kPi * 1.1 * (t - kShineStart) + i));
        scale_x += pulse;
        scale_y += pulse;
      }
      // The landing ring spreads and fades with the chime.
      if (since < 0.35) {
        const float grow = static_cast<float>(since / 0.35);
        const float size = 0.5f + 0.9f * grow;
        // Drawn before the jewel so that it lies beneath, and flattened to 0.6 so that it looks
        // like a circle on the ground.
        Draw(picture, ring_, {x, rest, size, size * 0.6f, 0.55f * (1.0f - grow), true});
      }
    }
    Draw(picture, jewels_[static_cast<size_t>(i)], {x, y, scale_x, scale_y, 1.0f, false});
  }

  // Sparkles around the title once it is there.
  if (title_in > 0.0f) {
    // The same seed in each frame gives a sparkle the same place, period and size throughout, so
    // only its brightness changes. This holds as long as the loop draws the same numbers in the
    // same order; a draw made conditional would shift the sparkles after it.
    tools::sound::Random random(7);
    for (int s = 0; s < kSparkles; ++s) {
      const float sx = static_cast<float>(80.0 + random.Uniform() * (kIntroWidth - 160.0));
      const float sy = static_cast<float>(40.0 + random.Uniform() * (kIntroHeight * 0.55));
      const double phase = random.Uniform();
      const double period = 0.9 + random.Uniform() * 0.8;
      const float size = static_cast<float>(0.45 + random.Uniform() * 0.5);
      const double wave = std::sin(2.0 * kPi * ((t - kTitleStart) / period + phase));
      // The negative half of the wave is dark, and the cube turns the rest into a short flash:
      // half height gives only 0.125.
      const float twinkle = static_cast<float>(std::pow(std::max(0.0, wave), 3.0));
      Draw(picture, sparkle_, {sx, sy, size, size, 0.9f * twinkle * title_in, true});
    }
  }
  return picture;
}

tools::sound::Stereo IntroSound() {
  using namespace tools::sound;
  Stereo mix(kIntroSoundRate, kSeconds);
  // A rising pentatonic chime per jewel, placed where the jewel lands.
  const double notes[kIntroJewels] = {72, 74, 76, 79, 81, 84, 86};
  for (int i = 0; i < kIntroJewels; ++i) {
    FmSpec bell;
    bell.seconds = 1.2;
    bell.freq = NoteHz(notes[i]);
    bell.ratio = 3.5;
    bell.index = 2.6;
    bell.index_end = 0.15;
    bell.index_decay = 0.25;
    bell.env = {0.002, 0.45, 0.0, 0.05};
    // Runs from -0.75 to 0.75 and follows the jewels' places on screen, with jewel 3 in the
    // middle.
    const double pan = (i - 3) / 4.0;
    mix.Add(Fm(bell, kIntroSoundRate), JewelLandingTime(i), 0.30, pan);
    // A soft knock under the chime: the jewel touching down.
    mix.Add(NoiseBurst(FilterKind::LowPass, 900.0, 200.0, 0.8, 0.08, {0.001, 0.03, 0.0, 0.01},
                       static_cast<uint32_t>(11 + i), kIntroSoundRate),
            JewelLandingTime(i), 0.25, pan);
  }
  // The title: a warm chord swelling in, a low root and bells on top.
  const double chord[] = {48, 55, 64, 71, 74};
  for (size_t i = 0; i < std::size(chord); ++i) {
    SynthSpec pad;
    pad.seconds = 3.0;
    pad.freq = NoteHz(chord[i]);
    pad.wave = Wave::Saw;
    pad.unison = 3;
    pad.detune_cents = 9.0;
    pad.cutoff = 2600.0;
    pad.cutoff_end = 900.0;
    pad.cutoff_decay = 1.2;
    pad.env = {0.35, 1.4, 0.35, 1.2};
    pad.seed = static_cast<uint32_t>(21 + i);
    // The five notes are spread from -0.67 to 0.67 across the stereo field. The gain is low
    // because they sound together.
    mix.Add(Synth(pad, kIntroSoundRate), kTitleStart, 0.07, (static_cast<double>(i) - 2.0) / 3.0);
  }
  ToneSpec root;
  root.seconds = 2.8;
  root.freq = NoteHz(36);
  root.partials = {{1.0, 1.0, 1.0}, {2.0, 0.35, 1.5}};
  root.env = {0.05, 1.2, 0.2, 1.0};
  mix.Add(Tone(root, kIntroSoundRate), kTitleStart, 0.28);
  for (double note : {84.0, 88.0, 91.0}) {
    FmSpec bell;
    bell.seconds = 2.0;
    bell.freq = NoteHz(note);
    bell.ratio = 3.5;
    bell.index = 2.0;
    bell.index_end = 0.1;
    bell.index_decay = 0.4;
    bell.env = {0.002, 0.9, 0.0, 0.2};
    // The bells are strummed: the notes start 0, 0.048 and 0.084 s after the title.
    mix.Add(Fm(bell, kIntroSoundRate), kTitleStart + (note - 84.0) * 0.012, 0.14, 0.0);
  }
  // The shine: a breath of bright noise sweeping across.
  mix.AddPanned(NoiseBurst(FilterKind::BandPass, 3000.0, 9000.0, 1.2, kShineSeconds,
                           {0.3, 0.4, 0.0, 0.3}, 5, kIntroSoundRate),
                kShineStart, 0.05, -0.7, 0.7);
  Reverb(mix, {0.55, 0.45, 0.22, 1.0, 1.0, 0.0});
  // The order matters from here. Cutting after the reverb fixes the length to that of the
  // pictures, the level is then set on what remains, and the fade runs to the true end.
  mix.Resize(static_cast<size_t>(kSeconds * kIntroSoundRate));
  mix.Normalize(0.8);
  // Silent before the end, so the last part of a fragment a player may drop is never missed.
  mix.FadeOut(1.2);
  return mix;
}

}  // namespace videogen
