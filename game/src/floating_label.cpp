/*
 * Builds the texts that float over the board and hands them to it. The Show functions choose the
 * kind, text, lifetime and style, MakeLabel resolves the font from the definitions, and Create
 * passes the finished label to the board. A missing service means no label rather than an error.
 */
#include "game/floating_label.h"

#include <cstdio>

#include "core/content_loader.h"
#include "core/services.h"
#include "core/strings.h"
#include "definitions/game_definitions.h"
#include "game/jewel_board.h"
#include "game_access.h"
#include "graphics/sprite_font.h"

namespace VeltraQuorn {

namespace {

constexpr float kRaisedHeight = 1.0f;

std::u16string ScoreText(int32_t multiplier, int32_t points) {
  char text[32];
  // A multiplier below 2 is left out: 1 and 250 give "250", while 3 and 250 give "3x250". Two
  // 32-bit numbers and the x always fit the buffer.
  if (multiplier < 2) {
    std::snprintf(text, sizeof text, "%d", points);
  } else {
    std::snprintf(text, sizeof text, "%dx%d", multiplier, points);
  }
  return WidenString(text);
}

// The label operations' common part: nothing without the font loader or the definitions.
void MakeLabel(JewelBoard& board, int32_t kind, std::string GameDefines::*font_name,
               std::u16string text, const Math::Vec3& position, float lifetime, int32_t style,
               bool raised) {
  GameDefinitions* definitions = Definitions();
  auto* fonts = Services::FontLoaderSlot.Get();
  if (definitions == nullptr || fonts == nullptr) return;
  const std::string& name = definitions->defines.*font_name;
  // An unnamed font does not stop the label; it is made with a null font.
  std::shared_ptr<Graphics::SpriteFont> font = name.empty() ? nullptr : fonts->Load(name);
  FloatingLabel::Create(board, kind, std::move(font), std::move(text), position, lifetime, style,
                        raised);
}

}  // namespace

FloatingLabel::FloatingLabel(int32_t kind, std::shared_ptr<Graphics::SpriteFont> font,
                             std::u16string text, const Math::Vec3& position, float label_lifetime,
                             int32_t style, bool raised)
    : lifetime(label_lifetime),
      kind_(kind),
      font_(std::move(font)),
      text_(std::move(text)),
      position_(position),
      style_(style) {
  // Applied once, when the label is made, so position_ already holds the raised height from then
  // on.
  if (raised) position_.y += kRaisedHeight;
}

FloatingLabel::~FloatingLabel() = default;

FloatingLabel* FloatingLabel::Create(JewelBoard& board, int32_t kind,
                                     std::shared_ptr<Graphics::SpriteFont> font,
                                     std::u16string text, const Math::Vec3& position,
                                     float lifetime, int32_t style, bool raised) {
  auto label = std::make_unique<FloatingLabel>(kind, std::move(font), std::move(text), position,
                                               lifetime, style, raised);
  // Taken before the move, because label is empty afterwards. Ownership goes to the board, so the
  // returned pointer is only borrowed.
  FloatingLabel* made = label.get();
  board.AddLabel(std::move(label));
  return made;
}

void ShowScoreLabel(int32_t multiplier, int32_t points, JewelBoard& board,
                    const Math::Vec3& position, bool raised) {
  GameDefinitions* definitions = Definitions();
  // The lifetime below is read from the definitions before MakeLabel makes its own check, so the
  // test is needed here as well.
  if (definitions == nullptr) return;
  MakeLabel(board, kLabelScore, &GameDefines::ScoreFont, ScoreText(multiplier, points), position,
            definitions->defines.PointsScreenLabelInterval, kLabelStyleNormal, raised);
}

void ShowPointsLabel(JewelBoard& board, int32_t points, const Math::Vec3& position) {
  ShowScoreLabel(1, points, board, position, false);
}

void ShowClusterPreviewLabel(int32_t multiplier, int32_t points, JewelBoard& board,
                             const Math::Vec3& position) {
  // The lifetime is a constant here, so the definitions are needed only for the font, and
  // MakeLabel checks them itself.
  MakeLabel(board, kLabelClusterPreview, &GameDefines::ScoreFont, ScoreText(multiplier, points),
            position, kPreviewLabelLifetime, kLabelStyleInfiniteStart, false);
}

void ShowTextLabel(JewelBoard& board, const std::u16string& text, const Math::Vec3& position) {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  MakeLabel(board, kLabelText, &GameDefines::ScoreFont, text, position,
            definitions->defines.TextScreenLabelInterval, kLabelStyleNormal, false);
}

void ShowCountdownLabel(JewelBoard& board, const Math::Vec3& position, float seconds) {
  // The label starts with no text: the seconds go in as its lifetime and not as digits.
  MakeLabel(board, kLabelCountdown, &GameDefines::TimerFont, std::u16string(), position, seconds,
            kLabelStyleInfinite, false);
}

}  // namespace VeltraQuorn
