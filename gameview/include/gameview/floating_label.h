#pragma once
// Floating labels: short-lived numbers and signs over the board (points of a group, the value of
// a selected cluster, a message, a countdown) as the board's view shows them. A label is written
// as a row of particle effects, one per digit, dot or "x", in the painter's scene. Until the
// particle layer draws its effects, the board window writes the labels' text with their sprite
// font at the same place (FloatingLabels::DrawText). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math3d.h"
#include "game/board_events.h"

namespace Graphics {
class SpriteFont;
}  // namespace Graphics
namespace sg {
class Camera;
class EmitterNode;
}  // namespace sg

class GameDefinitions;

namespace VeltraQuorn {

namespace detail {
class JewelPainter3D;
}  // namespace detail

class FloatingLabel {
 public:
  // raised lifts the position by 1.0 in y; then the signs are built in the painter's scene. The
  // painter and the definitions outlive the label.
  FloatingLabel(detail::JewelPainter3D& painter, const GameDefinitions* definitions, int32_t kind,
                std::shared_ptr<Graphics::SpriteFont> font, std::u16string text,
                const Math::Vec3& position, float lifetime, int32_t style, bool raised);
  // Takes the signs out of the scene.
  ~FloatingLabel();
  FloatingLabel(const FloatingLabel&) = delete;
  FloatingLabel& operator=(const FloatingLabel&) = delete;

  // Shows or hides the label and its signs (pause and suspension).
  void SetVisible(bool visible);
  bool IsVisible() const { return visible_; }
  // The per-frame update after the board aged the lifetime; a countdown rewrites its text (the
  // whole seconds left) and signs when the number changes. Always true.
  bool UpdateCountdown();
  // A row of signs centred on the label's x, the first character at the largest x, one
  // ParticleSignWidth apart; characters without a sign keep their place. Nothing without the
  // definitions.
  void BuildParticleSigns();
  void RemoveSigns();
  const std::vector<std::shared_ptr<sg::EmitterNode>>& Signs() const { return signs_; }

  int32_t Kind() const { return kind_; }
  const std::u16string& Text() const { return text_; }
  const Math::Vec3& Position() const { return position_; }
  const std::shared_ptr<Graphics::SpriteFont>& Font() const { return font_; }
  // Seconds left; the board reduces it and destroys the label at 0 or less.
  float lifetime = 0.0f;

 private:
  detail::JewelPainter3D& painter_;
  const GameDefinitions* definitions_;
  int32_t kind_;
  std::shared_ptr<Graphics::SpriteFont> font_;
  std::u16string text_;
  Math::Vec3 position_;
  int32_t style_;
  bool visible_ = true;
  std::vector<std::shared_ptr<sg::EmitterNode>> signs_;
};

// The effect file of a character's sign in a style; empty when it has none or without definitions.
const std::string& SignEffectFile(const GameDefinitions* definitions, char16_t character,
                                  int32_t style);

// The labels of one game's board: made where the rules ask, placed apart inside the board, aged
// while the game plays and gone when their time is up.
class FloatingLabels {
 public:
  FloatingLabels(detail::JewelPainter3D& painter, const GameDefinitions* definitions)
      : painter_(painter), definitions_(definitions) {}

  // A label as asked: in the kind's font (the timer font for a countdown, else the score font),
  // a score or preview moved inside the board and off the line of the labels still showing.
  // Nothing without the font loader.
  void Show(const board_events::Label& asked);
  // Destroys every cluster preview label.
  void RemovePreviews();
  // The labels age by the step and go at 0; a countdown shows its whole seconds left.
  void Age(float step);
  void SetVisible(bool visible);
  void Clear() { labels_.clear(); }
  const std::vector<std::unique_ptr<FloatingLabel>>& Labels() const { return labels_; }
  // The visible labels in their fonts, centred on their screen points and fading in their last
  // half second, inside a 2D pass of the reference size. Nothing while the fallback is off or
  // without a camera.
  void DrawText() const;

 private:
  detail::JewelPainter3D& painter_;
  const GameDefinitions* definitions_;
  std::vector<std::unique_ptr<FloatingLabel>> labels_;
};

// Whether the board window writes the labels' text with their fonts: on until the particle layer
// draws the signs; the particle drawing turns it off when it starts. Main thread.
void SetLabelTextFallback(bool on);
bool LabelTextFallback();
// Where a label's text stands on the screen: its point in the board's frame at sign height,
// through the camera, in pixels; false when it lies behind the camera.
[[nodiscard]] bool LabelScreenPosition(const detail::JewelPainter3D& painter,
                                       const GameDefinitions* definitions,
                                       const FloatingLabel& label, sg::Camera& camera, float& x,
                                       float& y);

}  // namespace VeltraQuorn
