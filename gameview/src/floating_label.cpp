/*
 * Shows short texts above the board as rows of particle emitters, one for each character that has
 * an effect, and can also draw them as flat text. FloatingLabels::Show picks a font and a position
 * and makes a label, whose constructor puts its emitters into the painter's scene. Age then lowers
 * the lifetimes, rebuilds countdown signs and drops expired labels, whose destructors take the
 * emitters out again. DrawText projects the surviving labels through the painter's camera into 2D
 * coordinates. The painter must outlive the labels, since they call it while being destroyed.
 */
#include "gameview/floating_label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/content_loader.h"
#include "core/strings.h"
#include "definitions/game_definitions.h"
#include "game/board_rules.h"
#include "gameview/jewel_painter.h"
#include "graphics/draw2d.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "platform/process_state.h"
#include "scene/camera.h"
#include "scene/emitter_node.h"
#include "scene/node.h"

namespace VeltraQuorn {

namespace {

constexpr float kRaisedHeight = 1.0f;
// The fallback text fades out over the label's last half second.
constexpr float kFadeSeconds = 0.5f;
constexpr Graphics::Color kLabelTextColour{255, 230, 120, 255};

// One switch for the whole process, not one per label; it is on until SetLabelTextFallback changes
// it.
struct TextFallback {
  bool on = true;
};

// The functions that look up a sign return references, so "no sign" needs a string that outlives
// the call. Callers test it with empty().
const std::string& NoSign() {
  static const std::string none;
  return none;
}

// How far a sign's picture reaches past its place, in sign widths: further than the spacing, and
// more while it pops up.
constexpr float kSignReach = 1.3f;

// How far the signs of a text reach to either side of the label's x: the first character
// stands at the largest x, as BuildParticleSigns places it.
struct SignSpan {
  float low = 0.0f, high = 0.0f;
};
// Four characters at x = 3 with width 1 stand at 4, 3, 2 and 1, so above is 1, below is 2, and
// with the reach the span is -0.3 to 5.3. The integer halves must match those in
// BuildParticleSigns.
SignSpan SpanOf(const std::u16string& text, float x, float width) {
  const auto n = static_cast<int32_t>(text.size());
  if (n == 0) return {x, x};
  const float above = width * static_cast<float>((n - 1) / 2);
  const float below = width * static_cast<float>(n - 1 - (n - 1) / 2);
  return {x - below - kSignReach * width, x + above + kSignReach * width};
}

// Labels nearer than this in z stand on one line of the picture.
constexpr float kLabelLineDepth = 1.0f;
// The rows a label may take: signs stand above the board and rise, so a label on the top row
// would cover the frame.
constexpr float kLowestLabelRow = 0.0f;
constexpr float kHighestLabelRow = static_cast<float>(kBoardSize) - 1.5f;
// The cells' outer edges in x.
constexpr float kBoardLow = -0.5f;
constexpr float kBoardHigh = static_cast<float>(kBoardSize) - 0.5f;

using LabelList = std::vector<std::unique_ptr<FloatingLabel>>;

bool CrossesALabel(const LabelList& labels, const std::u16string& text, const Math::Vec3& at,
                   float width) {
  const SignSpan span = SpanOf(text, at.x, width);
  return std::any_of(labels.begin(), labels.end(), [&](const auto& label) {
    const Math::Vec3& other = label->Position();
    const SignSpan taken = SpanOf(label->Text(), other.x, width);
    // The comparisons are strict, so spans that only touch at their ends do not cross.
    return std::fabs(other.z - at.z) < kLabelLineDepth && span.low < taken.high &&
           taken.low < span.high;
  });
}

// Where a label of a group reads best: its signs inside the board, and off the line of any label
// still showing (a cascade's labels come one after the other near each other), one row down or
// up at a time.
Math::Vec3 ClearLabelPosition(const GameDefinitions* definitions, const LabelList& labels,
                              const std::u16string& text, Math::Vec3 at) {
  if (definitions == nullptr) return at;
  const float width = definitions->defines.ParticleSignWidth;
  const SignSpan span = SpanOf(text, at.x, width);
  // A text as wide as the board or wider cannot fit, so it is centred. A narrower one can stick
  // out on one side only, and a single shift brings it in: a low end of -0.8 moves x by 0.3.
  if (span.high - span.low >= kBoardHigh - kBoardLow) {
    at.x = 0.5f * (kBoardLow + kBoardHigh);
  } else if (span.low < kBoardLow) {
    at.x += kBoardLow - span.low;
  } else if (span.high > kBoardHigh) {
    at.x -= span.high - kBoardHigh;
  }
  // Clamped before the search, so the first step, 0, is always a permitted row.
  at.z = std::clamp(at.z, kLowestLabelRow, kHighestLabelRow);
  // Nearest rows come first, and the lower one wins a tie. From z = 0 the steps down fall outside
  // the range, leaving rows 0, 1 and 2 to try.
  for (const float step : {0.0f, -1.0f, 1.0f, -2.0f, 2.0f}) {
    Math::Vec3 moved = at;
    moved.z += step;
    if (moved.z < kLowestLabelRow || moved.z > kHighestLabelRow) continue;
    if (!CrossesALabel(labels, text, moved, width)) return moved;
  }
  // With every permitted row taken, the label overlaps another rather than being dropped.
  return at;
}

}  // namespace

FloatingLabel::FloatingLabel(JewelPainter3D& painter, const GameDefinitions* definitions,
                             int32_t kind, std::shared_ptr<Graphics::SpriteFont> font,
                             std::u16string text, const Math::Vec3& position, float label_lifetime,
                             int32_t style, bool raised)
    : lifetime(label_lifetime),
      painter_(painter),
      definitions_(definitions),
      kind_(kind),
      font_(std::move(font)),
      text_(std::move(text)),
      position_(position),
      style_(style) {
  // Raised before the signs are built, because BuildParticleSigns reads position_. Position() then
  // includes the raise too, so the drawn text follows.
  if (raised) position_.y += kRaisedHeight;
  BuildParticleSigns();
}

// The scene shares ownership of the signs, so dropping signs_ alone would leave them in it.
FloatingLabel::~FloatingLabel() {
  RemoveSigns();
}

// The flag is kept as well as passed on, because a countdown builds new signs later and they must
// start with the same visibility.
void FloatingLabel::SetVisible(bool visible) {
  visible_ = visible;
  for (const auto& sign : signs_) sign->enabled = visible;
}

// The format rounds to the nearest whole second: 2.6 shows 3 and 0.4 shows 0. Signs are rebuilt
// only when that text changes, so the emitters are not replaced on every step. Every path returns
// true, so Age removes labels by lifetime alone.
bool FloatingLabel::UpdateCountdown() {
  if (kind_ != kLabelCountdown) return true;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.0f", static_cast<double>(lifetime));
  std::u16string text = WidenString(seconds);
  if (text != text_) {
    text_ = std::move(text);
    BuildParticleSigns();
  }
  return true;
}

void FloatingLabel::BuildParticleSigns() {
  RemoveSigns();
  const GameDefinitions* definitions = definitions_;
  if (definitions == nullptr) return;
  const float width = definitions->defines.ParticleSignWidth;
  const float height = definitions->defines.ParticleSignZ;
  const auto n = static_cast<int32_t>(text_.size());
  for (int32_t i = 0; i < n; ++i) {
    const std::string& file = SignEffectFile(definitions, text_[static_cast<size_t>(i)], style_);
    // A character without an effect still uses up its index, which leaves a gap of one width in
    // the row.
    if (file.empty()) continue;
    // (n - 1) / 2 is a whole division: an even count leans half a sign to the right.
    const Math::Vec3 at{position_.x + width * static_cast<float>((n - 1) / 2 - i),
                        position_.y + height, position_.z};
    auto sign = std::make_shared<sg::EmitterNode>(painter_.ParticlePath(file));
    sign->local = Math::Translation(at.x, at.y, at.z);
    sign->position = at;
    sign->changed = true;
    sign->enabled = visible_;
    // The label keeps its own pointer to each sign, as RemoveSigns needs it to take that sign out
    // of the scene.
    painter_.AddToScene(sign);
    signs_.push_back(std::move(sign));
  }
}

void FloatingLabel::RemoveSigns() {
  for (const auto& sign : signs_) painter_.RemoveFromScene(sign);
  signs_.clear();
}

// The result refers into the definitions or to the shared empty string, so it must not be kept
// longer than the definitions. An unknown style or character gives the empty string, and the
// caller then makes no emitter.
const std::string& SignEffectFile(const GameDefinitions* definitions, char16_t character,
                                  int32_t style) {
  if (definitions == nullptr) return NoSign();
  const GameDefines& d = definitions->defines;
  const std::vector<std::string>* digits;
  const std::string* dot;
  const std::string* x;
  switch (style) {
    case kLabelStyleNormal:
      digits = &d.NumberNormalWithStartParticles;
      dot = &d.DotNormalWithStartParticle;
      x = &d.XNormalWithStartParticle;
      break;
    case kLabelStyleInfiniteStart:
      digits = &d.NumberInfiniteWithStartParticles;
      dot = &d.DotInfiniteWithStartParticle;
      x = &d.XInfiniteWithStartParticle;
      break;
    case kLabelStyleInfinite:
      digits = &d.NumberInfiniteParticles;
      dot = &d.DotInfiniteParticle;
      x = &d.XInfiniteParticle;
      break;
    default:
      return NoSign();
  }
  if (character >= u'0' && character <= u'9') {
    // A digit list shorter than ten leaves the missing digits without a sign.
    const auto digit = static_cast<size_t>(character - u'0');
    return digit < digits->size() ? (*digits)[digit] : NoSign();
  }
  if (character == u'.') return *dot;
  if (character == u'x') return *x;
  return NoSign();
}

void SetLabelTextFallback(bool on) {
  platform::ProcessState<TextFallback>().on = on;
}

bool LabelTextFallback() {
  return platform::ProcessState<TextFallback>().on;
}

// Repeats the height offset of the signs and applies the root's world matrix, since the signs are
// children of the root; the text so lands where they stand. On false, x and y are left as they
// were.
bool LabelScreenPosition(const JewelPainter3D& painter, const GameDefinitions* definitions,
                         const FloatingLabel& label, sg::Camera& camera, float& x, float& y) {
  Math::Vec3 point = label.Position();
  if (definitions != nullptr) point.y += definitions->defines.ParticleSignZ;
  if (painter.GetRoot()) point = Math::TransformPoint(point, painter.GetRoot()->world);
  Math::Vec3 screen;
  if (!camera.Project(point, screen) || screen.z < 0.0f || screen.z > 1.0f) return false;
  x = screen.x;
  y = screen.y;
  return true;
}

// --- the labels of a board ----------------------------------------------------------------------

void FloatingLabels::Show(const board_events::Label& asked) {
  auto* fonts = Services::FontLoaderSlot.Get();
  // Without a font loader no label is made at all, particle signs included. A missing font name is
  // milder: the label gets its signs, and DrawText skips it.
  if (definitions_ == nullptr || fonts == nullptr) return;
  const std::string& name = asked.kind == kLabelCountdown ? definitions_->defines.TimerFont
                                                          : definitions_->defines.ScoreFont;
  std::shared_ptr<Graphics::SpriteFont> font = name.empty() ? nullptr : fonts->Load(name);
  // Only these two kinds are moved to stay clear of others; the rest appear exactly where asked.
  // The search changes x and z alone, so a raise in y added later does not upset it.
  const bool kept_apart = asked.kind == kLabelScore || asked.kind == kLabelClusterPreview;
  const Math::Vec3 at = kept_apart
                            ? ClearLabelPosition(definitions_, labels_, asked.text, asked.position)
                            : asked.position;
  labels_.push_back(std::make_unique<FloatingLabel>(painter_, definitions_, asked.kind,
                                                    std::move(font), asked.text, at, asked.seconds,
                                                    asked.style, asked.raised));
}

void FloatingLabels::RemovePreviews() {
  std::erase_if(labels_, [](const auto& label) { return label->Kind() == kLabelClusterPreview; });
}

void FloatingLabels::Age(float step) {
  for (size_t i = 0; i < labels_.size();) {
    FloatingLabel& label = *labels_[i];
    // Lowered first, so a countdown shows the time left after this step. A label reaching exactly
    // 0 is removed.
    label.lifetime -= step;
    if (label.lifetime <= 0.0f || !label.UpdateCountdown()) {
      // Erasing moves the next label into slot i, so i advances only when the label stays.
      labels_.erase(labels_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void FloatingLabels::SetVisible(bool visible) {
  for (const auto& label : labels_) label->SetVisible(visible);
}

void FloatingLabels::DrawText() const {
  if (!LabelTextFallback()) return;
  std::shared_ptr<sg::Camera> camera = painter_.GetCamera();
  if (!camera || labels_.empty()) return;
  // The camera projects to pixels of its viewport.
  const sg::Viewport& display = camera->GetViewport();
  // An empty viewport would divide by zero below. This and the other early returns come before
  // Begin2D, so each Begin2D meets its End2D.
  if (display.width == 0 || display.height == 0) return;
  // Projected points are in display pixels, while the 2D pass and the font sizes use reference
  // units. A display half the reference width gives a factor of 2.
  const float to_reference_x = Graphics::kReferenceWidth / static_cast<float>(display.width);
  const float to_reference_y = Graphics::kReferenceHeight / static_cast<float>(display.height);
  Graphics::Begin2D(Graphics::kReferenceWidth, Graphics::kReferenceHeight);
  for (const auto& label : labels_) {
    const std::shared_ptr<Graphics::SpriteFont>& font = label->Font();
    if (!label->IsVisible() || !font || label->Text().empty()) continue;
    float x = 0.0f, y = 0.0f;
    if (!LabelScreenPosition(painter_, definitions_, *label, *camera, x, y)) continue;
    const float width = static_cast<float>(Graphics::SpriteFont::MeasureWidth(font, label->Text()));
    const float height = static_cast<float>(font->LineHeight());
    Graphics::Color colour = kLabelTextColour;
    // The clamp holds alpha at 255 until the last half second; at 0.25 s left the fade is 0.5 and
    // alpha 127.
    const float fade = std::clamp(label->lifetime / kFadeSeconds, 0.0f, 1.0f);
    colour.a = static_cast<uint8_t>(255.0f * fade);
    Graphics::DrawText2D(label->Text(), font, x * to_reference_x - 0.5f * width,
                         y * to_reference_y - 0.5f * height, colour);
  }
  Graphics::End2D();
}

}  // namespace VeltraQuorn
