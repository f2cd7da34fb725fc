// Draws the menus' textures into OUTPUT/res-pc/uitextures/ (the "uitexture" folder), or the
// window's icon into ICON.png:
//   uiart --output OUTPUT --latin-face BOLD.ttf --cjk-face BOLD.ttc
//   uiart --icon ICON.png
// Textures are drawn at the size the layouts show them; the texture loader stretches them to
// powers of two and the UI draws them back at that size.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "output_file.h"
#include "uiart.h"

namespace {

namespace fs = std::filesystem;
using uiart::Canvas;
using uiart::Point;
using uiart::Rgba;

struct LanguageName {
  const char* code;        // the language table's file name without ".lan"
  const char* name;        // in its own script
  const char* cjk_family;  // the Noto CJK face of its script; null for DejaVu
};

constexpr LanguageName kLanguages[] = {
    {"en", "English", nullptr},
    {"fr", "Fran\u00e7ais", nullptr},
    {"it", "Italiano", nullptr},
    {"ge", "Deutsch", nullptr},
    {"sp", "Espa\u00f1ol", nullptr},
    {"ru", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439", nullptr},
    {"pl", "Polski", nullptr},
    {"cz", "\u010ce\u0161tina", nullptr},
    {"jp", "\u65e5\u672c\u8a9e", "Noto Sans CJK JP"},
    {"sc", "\u7b80\u4f53\u4e2d\u6587", "Noto Sans CJK SC"},
    {"ko", "\ud55c\uad6d\uc5b4", "Noto Sans CJK KR"},
    {"tc", "\u7e41\u9ad4\u4e2d\u6587", "Noto Sans CJK TC"},
};

// Sizes as the layouts show them (1024 x 768 UI units).
constexpr uint32_t kMenuButtonWidth = 300, kMenuButtonHeight = 56;
constexpr uint32_t kSmallButtonWidth = 200, kSmallButtonHeight = 48;
constexpr uint32_t kLanguageButtonWidth = 256, kLanguageButtonHeight = 64;
// The first-run language screen's title: two lines across its panel.
constexpr uint32_t kLanguageTitleWidth = 800, kLanguageTitleLineHeight = 32;
constexpr uint32_t kPanelWidth = 856, kPanelHeight = 506;
// The main menu's backing inside the scene's board frame.
constexpr uint32_t kFramePanelWidth = 346, kFramePanelHeight = 344;
// The frame of a side board beside the game's board.
constexpr uint32_t kSideFrameSize = 188;
constexpr uint32_t kCursorSize = 32;
constexpr uint32_t kBadgeSize = 64;
// The score submission's text fields and spinner, and the menus' banner.
constexpr uint32_t kFieldWidth = 500, kFieldHeight = 48;
constexpr uint32_t kSpinnerSize = 48;
constexpr int kSpinnerFrames = 4;
constexpr uint32_t kBannerWidth = 256, kBannerHeight = 64;
constexpr uint32_t kIconSize = 64;
// The settings screens: value fields, radio images and the volume sliders.
constexpr uint32_t kValueFieldWidth = 380, kValueFieldHeight = 48;
constexpr uint32_t kRadioSize = 32;
constexpr uint32_t kSliderWidth = 400, kSliderHeight = 20;
constexpr uint32_t kSliderThumbSize = 32;

constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kBlack{0, 0, 0, 1};
constexpr Rgba kGold{0.96f, 0.78f, 0.35f, 1};
constexpr Rgba kDarkGold{0.35f, 0.22f, 0.05f, 1};
constexpr uint32_t kArrowSize = 48;

Canvas Button(uint32_t width, uint32_t height) {
  Canvas canvas(width, height);
  uiart::BodyStyle style;
  style.radius = static_cast<float>(height) * 0.3f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

Canvas Panel() {
  Canvas canvas(kPanelWidth, kPanelHeight);
  uiart::BodyStyle style;
  style.radius = 24.0f;
  style.rim = 2.0f;
  // Opaque: a text behind a panel (the in-game sound panel lies over the HUD) never shows
  // through it.
  style.top = {0.07f, 0.06f, 0.16f, 1.0f};
  style.bottom = {0.03f, 0.02f, 0.08f, 1.0f};
  style.rimColour = {0.80f, 0.64f, 0.30f, 0.85f};
  style.gloss = 0.05f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

// Fills the board frame of the menu scene, so the buttons stand on a calm ground.
Canvas FramePanel() {
  Canvas canvas(kFramePanelWidth, kFramePanelHeight);
  uiart::BodyStyle style;
  style.radius = 6.0f;
  style.rim = 1.5f;
  style.top = {0.09f, 0.08f, 0.20f, 0.97f};
  style.bottom = {0.04f, 0.03f, 0.10f, 0.97f};
  style.rimColour = {0.30f, 0.22f, 0.08f, 1.0f};
  style.gloss = 0.04f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

// Around a side board: a gold rim over a faint ground, so that the board's jewels show through.
Canvas SideFrame() {
  Canvas canvas(kSideFrameSize, kSideFrameSize);
  uiart::BodyStyle style;
  style.radius = 10.0f;
  style.rim = 3.0f;
  style.top = {0.09f, 0.08f, 0.20f, 0.30f};
  style.bottom = {0.04f, 0.03f, 0.10f, 0.30f};
  style.gloss = 0.0f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

// A circle as a polygon of 48 sides.
std::vector<Point> Disc(float cx, float cy, float radius) {
  std::vector<Point> disc;
  constexpr int kSides = 48;
  for (int i = 0; i < kSides; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / kSides;
    disc.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return disc;
}

// A gold arrow pointing left or right.
Canvas Arrow(bool right) {
  Canvas canvas(kArrowSize, kArrowSize);
  const float tip = right ? 40.0f : 8.0f;
  const float back = right ? 12.0f : 36.0f;
  uiart::DrawOutlinedPolygon(canvas, {{tip, 24.0f}, {back, 8.0f}, {back, 40.0f}}, kGold, kDarkGold,
                             2.0f);
  return canvas;
}

// A field that shows a setting's value: sunk into the panel rather than raised like a button.
Canvas ValueField() {
  Canvas canvas(kValueFieldWidth, kValueFieldHeight);
  uiart::BodyStyle style;
  style.radius = 10.0f;
  style.top = {0.05f, 0.04f, 0.12f, 0.95f};
  style.bottom = {0.16f, 0.13f, 0.30f, 0.95f};
  style.gloss = 0.0f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

// Laid over a field that cannot be changed at the moment.
Canvas InactiveOverlay() {
  Canvas canvas(kValueFieldWidth, kValueFieldHeight);
  uiart::BodyStyle style;
  style.radius = 10.0f;
  style.rim = 0.0f;
  style.top = {0.02f, 0.02f, 0.04f, 0.68f};
  style.bottom = style.top;
  style.rimColour = style.top;
  style.gloss = 0.0f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

// A gold ring; the chosen one holds a bright gem.
Canvas Radio(bool chosen) {
  Canvas canvas(kRadioSize, kRadioSize);
  const float centre = static_cast<float>(kRadioSize) * 0.5f;
  uiart::DrawOutlinedPolygon(canvas, Disc(centre, centre, 12.5f), Rgba{0.06f, 0.05f, 0.14f, 0.95f},
                             kGold, 2.5f);
  if (chosen) {
    uiart::DrawOutlinedPolygon(canvas, Disc(centre, centre, 6.5f), Rgba{1.0f, 0.90f, 0.55f, 1},
                               Rgba{0.55f, 0.36f, 0.08f, 1}, 1.2f);
    uiart::DrawOutlinedPolygon(canvas, Disc(centre - 2.0f, centre - 2.0f, 2.0f), kWhite, kWhite,
                               0.0f);
  }
  return canvas;
}

// A bar of a volume slider: the empty groove, and the gold fill drawn over it up to the value.
Canvas SliderBar(Rgba top, Rgba bottom, Rgba rim, float gloss) {
  Canvas canvas(kSliderWidth, kSliderHeight);
  uiart::BodyStyle style;
  style.radius = static_cast<float>(kSliderHeight) * 0.5f;
  style.rim = 1.5f;
  style.top = top;
  style.bottom = bottom;
  style.rimColour = rim;
  style.gloss = gloss;
  uiart::DrawBody(canvas, style);
  return canvas;
}

Canvas SliderThumb() {
  Canvas canvas(kSliderThumbSize, kSliderThumbSize);
  const float centre = static_cast<float>(kSliderThumbSize) * 0.5f;
  uiart::DrawOutlinedPolygon(canvas, Disc(centre, centre, 13.0f), Rgba{0.98f, 0.92f, 0.78f, 1},
                             Rgba{0.30f, 0.20f, 0.05f, 1}, 2.0f);
  uiart::DrawOutlinedPolygon(canvas, Disc(centre, centre, 6.0f), kGold, kGold, 0.0f);
  return canvas;
}

// The arrow points at the texture's top-left corner, where the cursor's position is.
Canvas ArrowCursor() {
  Canvas canvas(kCursorSize, kCursorSize);
  uiart::DrawOutlinedPolygon(
      canvas, {{2, 2}, {2, 24}, {7.5f, 19}, {11.5f, 28}, {15, 26.5f}, {11, 17.5f}, {18, 17.5f}},
      kWhite, kBlack, 1.5f);
  return canvas;
}

Canvas LeftRightCursor() {
  Canvas canvas(kCursorSize, kCursorSize);
  uiart::DrawOutlinedPolygon(canvas,
                             {{2, 16},
                              {9, 9},
                              {9, 13.5f},
                              {23, 13.5f},
                              {23, 9},
                              {30, 16},
                              {23, 23},
                              {23, 18.5f},
                              {9, 18.5f},
                              {9, 23}},
                             kWhite, kBlack, 1.5f);
  return canvas;
}

Canvas SandglassCursor() {
  Canvas canvas(kCursorSize, kCursorSize);
  uiart::DrawOutlinedPolygon(
      canvas,
      {{7, 3}, {25, 3}, {25, 7}, {18, 16}, {25, 25}, {25, 29}, {7, 29}, {7, 25}, {14, 16}, {7, 7}},
      kWhite, kBlack, 1.5f);
  // Sand: a little left in the top bulb, a heap in the bottom one.
  uiart::DrawOutlinedPolygon(canvas, {{12, 10}, {20, 10}, {16, 14.5f}}, kGold, kGold, 0.0f);
  uiart::DrawOutlinedPolygon(canvas, {{16, 21}, {22.5f, 26.5f}, {9.5f, 26.5f}}, kGold, kGold, 0.0f);
  return canvas;
}

// A text field: a dark, sunken body, so typed text reads against it.
Canvas TextField() {
  Canvas canvas(kFieldWidth, kFieldHeight);
  uiart::BodyStyle style;
  style.radius = 8.0f;
  style.rim = 1.5f;
  style.top = {0.02f, 0.02f, 0.06f, 0.95f};
  style.bottom = {0.08f, 0.07f, 0.16f, 0.95f};
  style.rimColour = {0.62f, 0.52f, 0.30f, 1.0f};
  style.gloss = 0.0f;
  uiart::DrawBody(canvas, style);
  return canvas;
}

// One of the spinner's frames: eight dots on a ring, the bright one a quarter turn further in
// each frame, with a fading tail behind it.
Canvas SpinnerFrame(int frame) {
  Canvas canvas(kSpinnerSize, kSpinnerSize);
  constexpr int kDots = 8;
  const float centre = static_cast<float>(kSpinnerSize) / 2.0f;
  const int head = frame * kDots / kSpinnerFrames;
  for (int dot = 0; dot < kDots; ++dot) {
    const float angle = 6.2831853f * static_cast<float>(dot) / kDots - 1.5707963f;
    const int behind = (head - dot + kDots) % kDots;
    const float light = behind < 3 ? 1.0f - 0.3f * static_cast<float>(behind) : 0.25f;
    const Rgba colour{kGold.r, kGold.g, kGold.b, light};
    uiart::DrawOutlinedPolygon(
        canvas, Disc(centre + 16.0f * std::cos(angle), centre + 16.0f * std::sin(angle), 4.5f),
        colour, Rgba{0, 0, 0, 0.5f * light}, 1.0f);
  }
  return canvas;
}

// The banner the menus show until the banner server sends its own picture.
Canvas DefaultBanner() {
  Canvas canvas(kBannerWidth, kBannerHeight);
  uiart::BodyStyle style;
  style.radius = 10.0f;
  style.top = {0.30f, 0.12f, 0.36f, 0.95f};
  style.bottom = {0.10f, 0.04f, 0.16f, 0.95f};
  uiart::DrawBody(canvas, style);
  return canvas;
}

// The window's icon: a faceted jewel seen from above, lit from the upper left, on transparency.
Canvas WindowIcon() {
  Canvas canvas(kIconSize, kIconSize);
  constexpr int kSides = 8;
  constexpr float kPi = 3.14159265f;
  const float centre = kIconSize * 0.5f;
  const float outer = kIconSize * 0.46f;
  const float table = outer * 0.55f;
  const Rgba base{0.80f, 0.12f, 0.30f, 1};
  auto corner = [&](int i, float radius) {
    const float angle = (static_cast<float>(i) + 0.5f) * 2.0f * kPi / kSides;
    return Point{centre + radius * std::cos(angle), centre + radius * std::sin(angle)};
  };
  auto shade = [&](float light) {
    return Rgba{std::min(1.0f, base.r * light), std::min(1.0f, base.g * light),
                std::min(1.0f, base.b * light), 1};
  };
  std::vector<Point> rim;
  for (int i = 0; i < kSides; ++i) rim.push_back(corner(i, outer));
  uiart::DrawOutlinedPolygon(canvas, rim, shade(0.5f), Rgba{0.25f, 0.04f, 0.10f, 1}, 1.5f);
  for (int i = 0; i < kSides; ++i) {
    // Facets that face the light (up and left) are brighter.
    const float facing = (static_cast<float>(i) + 1.0f) * 2.0f * kPi / kSides;
    const float light = 0.55f + 0.75f * (0.5f + 0.5f * std::cos(facing - 1.25f * kPi));
    const int next = (i + 1) % kSides;
    uiart::DrawOutlinedPolygon(
        canvas, {corner(i, outer), corner(next, outer), corner(next, table), corner(i, table)},
        shade(light), shade(light), 0.0f);
  }
  std::vector<Point> top;
  for (int i = 0; i < kSides; ++i) top.push_back(corner(i, table));
  uiart::DrawOutlinedPolygon(canvas, top, shade(1.25f), shade(1.25f), 0.0f);
  // A glint on the table.
  const float g = kIconSize * 0.07f;
  const float gx = centre - table * 0.35f, gy = centre - table * 0.35f;
  uiart::DrawOutlinedPolygon(canvas, {{gx - g, gy}, {gx, gy - g}, {gx + g, gy}, {gx, gy + g}},
                             kWhite, kWhite, 0.0f);
  return canvas;
}

struct Options {
  fs::path output, icon;
  std::string latin_face, cjk_face;
};

// False, having said why, on an option it does not know.
bool ReadOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--icon") {
      options.icon = argv[i + 1];
    } else if (option == "--output") {
      options.output = argv[i + 1];
    } else if (option == "--latin-face") {
      options.latin_face = argv[i + 1];
    } else if (option == "--cjk-face") {
      options.cjk_face = argv[i + 1];
    } else {
      std::fprintf(stderr, "uiart: unknown option %s\n", option.c_str());
      return false;
    }
  }
  return true;
}

// The window icon goes into the program itself, not into the pack: it is drawn on its own.
int WriteIcon(const fs::path& icon) {
  const std::vector<uint8_t> bytes = uiart::EncodePng(WindowIcon());
  if (bytes.empty() || !tools::WriteOutputFile(icon, bytes)) {
    std::fprintf(stderr, "uiart: cannot write %s\n", icon.c_str());
    return 1;
  }
  return 0;
}

// Writes the textures into one folder and remembers whether any of them failed, so that one
// failure does not keep the others from being written.
class TextureWriter {
 public:
  explicit TextureWriter(fs::path folder) : folder_(std::move(folder)) {}

  void Png(const std::string& name, const Canvas& canvas) { Write(name, uiart::EncodePng(canvas)); }
  void Dds(const std::string& name, const Canvas& canvas) {
    Write(name, uiart::EncodeDxt5Dds(canvas));
  }
  // Text centred on the canvas; `what` names it when it cannot be drawn.
  bool Text(const std::string& what, Canvas& canvas, const std::string& utf8,
            const std::vector<uiart::FaceChoice>& faces, int pixel_size, Rgba colour) {
    std::string reason;
    if (uiart::DrawCentredText(canvas, utf8, faces, pixel_size, 2, colour, reason)) return true;
    std::fprintf(stderr, "uiart: %s: %s\n", what.c_str(), reason.c_str());
    ok_ = false;
    return false;
  }
  bool ok() const { return ok_; }

 private:
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || !tools::WriteOutputFile(folder_ / name, bytes)) {
      std::fprintf(stderr, "uiart: cannot write %s\n", name.c_str());
      ok_ = false;
    }
  }

  fs::path folder_;
  bool ok_ = true;
};

void WriteMenuGrounds(TextureWriter& out) {
  out.Png("menu_button.png", Button(kMenuButtonWidth, kMenuButtonHeight));
  out.Png("small_button.png", Button(kSmallButtonWidth, kSmallButtonHeight));
  out.Png("menu_panel.png", Panel());
  out.Png("frame_panel.png", FramePanel());
  out.Png("side_frame.png", SideFrame());
}

void WriteSettingsControls(TextureWriter& out) {
  out.Png("value_button.png", ValueField());
  out.Png("value_inactive.png", InactiveOverlay());
  out.Png("radio_on.png", Radio(true));
  out.Png("radio_off.png", Radio(false));
  out.Png("slider_groove.png", SliderBar({0.02f, 0.02f, 0.06f, 0.95f}, {0.12f, 0.10f, 0.24f, 0.95f},
                                         {0.45f, 0.36f, 0.18f, 1.0f}, 0.0f));
  out.Png("slider_fill.png", SliderBar({1.0f, 0.86f, 0.50f, 1.0f}, {0.72f, 0.48f, 0.14f, 1.0f},
                                       {0.45f, 0.30f, 0.08f, 1.0f}, 0.25f));
  out.Png("slider_thumb.png", SliderThumb());
}

// Every language's name drawn into its button in its own script, so the names read before
// any language (and its fonts) has been chosen.
void WriteLanguageButtons(TextureWriter& out, const Options& options) {
  for (const LanguageName& language : kLanguages) {
    Canvas canvas = Button(kLanguageButtonWidth, kLanguageButtonHeight);
    std::vector<uiart::FaceChoice> faces;
    if (language.cjk_family != nullptr) faces.push_back({options.cjk_face, language.cjk_family});
    faces.push_back({options.latin_face, ""});
    if (!out.Text(language.code, canvas, language.name, faces, 26, kWhite)) continue;
    out.Png("lang_" + std::string(language.code) + ".png", canvas);
  }
}

// The word "language" in every language, in the order of the buttons, so the first-run screen is
// titled before any language (and its fonts) has been chosen.
void WriteLanguageTitle(TextureWriter& out, const Options& options) {
  constexpr const char* kLines[] = {
      "Language \u00b7 Langue \u00b7 Sprache \u00b7 Idioma \u00b7 Lingua",
      "J\u0119zyk \u00b7 Jazyk \u00b7 \u042f\u0437\u044b\u043a \u00b7 \u8a00\u8a9e \u00b7 "
      "\uc5b8\uc5b4 \u00b7 \u8bed\u8a00 \u00b7 \u8a9e\u8a00",
  };
  const std::vector<uiart::FaceChoice> faces = {{options.latin_face, ""},
                                                {options.cjk_face, "Noto Sans CJK JP"}};
  Canvas title(kLanguageTitleWidth,
               kLanguageTitleLineHeight * static_cast<uint32_t>(std::size(kLines)));
  uint32_t top = 0;
  for (const char* text : kLines) {
    Canvas line(kLanguageTitleWidth, kLanguageTitleLineHeight);
    if (!out.Text("language title", line, text, faces, 22, kWhite)) return;
    for (uint32_t y = 0; y < line.Height(); ++y) {
      for (uint32_t x = 0; x < line.Width(); ++x) title.Blend(x, top + y, line.At(x, y), 1.0f);
    }
    top += kLanguageTitleLineHeight;
  }
  out.Png("lang_title.png", title);
}

// A gold disc with a white sign: the tutorial badge and the four tracking profiles.
void WriteBadge(TextureWriter& out, const Options& options, const std::string& name,
                const char* sign) {
  Canvas canvas(kBadgeSize, kBadgeSize);
  uiart::DrawOutlinedPolygon(canvas, Disc(32.0f, 32.0f, 28.0f), kGold, kDarkGold, 2.0f);
  if (!out.Text(name, canvas, sign, {{options.latin_face, ""}}, 40, kWhite)) return;
  out.Png(name, canvas);
}

// The tutorial's badge, and the head-tracking screen's profile arrows and one badge per
// profile.
void WriteBadgesAndArrows(TextureWriter& out, const Options& options) {
  WriteBadge(out, options, "tutorial.png", "?");
  for (const char* digit : {"1", "2", "3", "4"}) {
    WriteBadge(out, options, "tracking_profile_" + std::to_string(digit[0] - '1') + ".png", digit);
  }
  out.Png("arrow_left.png", Arrow(false));
  out.Png("arrow_right.png", Arrow(true));
}

// The score submission's field and spinner, and the banner; the banner is written even
// without its name.
void WriteSubmissionTextures(TextureWriter& out, const Options& options) {
  out.Png("text_field.png", TextField());
  for (int frame = 0; frame < kSpinnerFrames; ++frame)
    out.Png("spinner_" + std::to_string(frame + 1) + ".png", SpinnerFrame(frame));
  Canvas banner = DefaultBanner();
  out.Text("banner", banner, "ZANTHELO", {{options.latin_face, ""}}, 30, kGold);
  out.Png("banner.png", banner);
}

void WriteCursors(TextureWriter& out) {
  out.Dds("c_arrow.dds", ArrowCursor());
  out.Dds("c_leftright.dds", LeftRightCursor());
  out.Dds("c_sandglass.dds", SandglassCursor());
}

int WriteTextures(const Options& options) {
  const fs::path folder = options.output / "res-pc" / "uitextures";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "uiart: cannot create %s\n", folder.c_str());
    return 1;
  }
  TextureWriter out(folder);
  WriteMenuGrounds(out);
  WriteSettingsControls(out);
  WriteLanguageButtons(out, options);
  WriteLanguageTitle(out, options);
  WriteBadgesAndArrows(out, options);
  WriteSubmissionTextures(out, options);
  WriteCursors(out);
  return out.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ReadOptions(argc, argv, options)) return 2;
  if (!options.icon.empty()) return WriteIcon(options.icon);
  if (options.output.empty() || options.latin_face.empty() || options.cjk_face.empty()) {
    std::fprintf(stderr,
                 "usage: uiart --output DIR --latin-face BOLD.ttf --cjk-face BOLD.ttc\n"
                 "       uiart --icon ICON.png\n");
    return 2;
  }
  return WriteTextures(options);
}
