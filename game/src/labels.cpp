/*
 * Turns scores, texts and countdowns into label events on the board's event queue; no label is
 * drawn or kept here. Each request for a label goes through one helper, which drops it when the
 * context has no definitions, whereas the removal of previews is emitted regardless. Lifetimes
 * come from the definitions, from a constant or from the caller.
 */
#include "game/labels.h"

#include <cstdio>

#include "core/strings.h"
#include "definitions/game_definitions.h"
#include "game/board_events.h"
#include "game/game_context.h"
#include "game/jewel_board.h"

namespace VeltraQuorn {

namespace {

void Ask(JewelBoard& board, LabelKind kind, std::u16string text, const Math::Vec3& position,
         float seconds, LabelStyle style, bool raised) {
  // Preview and countdown labels read no interval from the definitions, so this test is what drops
  // them too when there are none.
  if (board.Context().definitions == nullptr) return;
  board.Events().Emit(board_events::Label{kind, std::move(text), position, seconds, style, raised});
}

const GameDefines* Defines(const JewelBoard& board) {
  const GameDefinitions* definitions = board.Context().definitions;
  return definitions != nullptr ? &definitions->defines : nullptr;
}

}  // namespace

std::u16string ScoreText(int32_t multiplier, int32_t points) {
  // Two 32-bit values of at most 11 characters each, the x and the terminator need 24, so nothing
  // is cut off.
  char text[32];
  // A multiplier below 2 is left out of the text: (1, 500) gives "500", (3, 500) gives "3x500".
  if (multiplier < 2) {
    std::snprintf(text, sizeof text, "%d", points);
  } else {
    std::snprintf(text, sizeof text, "%dx%d", multiplier, points);
  }
  return WidenString(text);
}

void ShowScoreLabel(int32_t multiplier, int32_t points, JewelBoard& board,
                    const Math::Vec3& position, bool raised) {
  const GameDefines* defines = Defines(board);
  if (defines == nullptr) return;
  Ask(board, kLabelScore, ScoreText(multiplier, points), position,
      defines->PointsScreenLabelInterval, kLabelStyleNormal, raised);
}

void ShowPointsLabel(JewelBoard& board, int32_t points, const Math::Vec3& position) {
  ShowScoreLabel(1, points, board, position, false);
}

void ShowClusterPreviewLabel(int32_t multiplier, int32_t points, JewelBoard& board,
                             const Math::Vec3& position) {
  Ask(board, kLabelClusterPreview, ScoreText(multiplier, points), position, kPreviewLabelLifetime,
      kLabelStyleInfiniteStart, false);
}

void ShowTextLabel(JewelBoard& board, const std::u16string& text, const Math::Vec3& position) {
  const GameDefines* defines = Defines(board);
  if (defines == nullptr) return;
  Ask(board, kLabelText, text, position, defines->TextScreenLabelInterval, kLabelStyleNormal,
      false);
}

void ShowCountdownLabel(JewelBoard& board, const Math::Vec3& position, float seconds) {
  Ask(board, kLabelCountdown, std::u16string(), position, seconds, kLabelStyleInfinite, false);
}

void RemovePreviewLabels(JewelBoard& board) {
  board.Events().Emit(board_events::PreviewLabelsRemoved{});
}

}  // namespace VeltraQuorn
