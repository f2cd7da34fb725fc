#pragma once
// Floating labels: short-lived numbers and signs over the board (points of a group, the value of
// a selected cluster, a message, a countdown), owned, aged and destroyed by the board. A label is
// written as a row of particle effects, one per digit, dot or "x", in the painter's scene. Until
// the particle layer draws its effects, the board window writes the labels' text with their
// sprite font at the same place (DrawLabelText). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math3d.h"

namespace Graphics {
class SpriteFont;
}  // namespace Graphics
namespace sg {
class Camera;
class EmitterNode;
}  // namespace sg

class GameDefinitions;

namespace VeltraQuorn {

class JewelBoard;
class JewelGame;
struct GameContext;

enum LabelKind : int32_t {
  kLabelScore = 2,
  kLabelClusterPreview = 3,
  kLabelText = 4,
  kLabelCountdown = 5,
};

// The particle-sign set of a label.
enum LabelStyle : int32_t {
  kLabelStyleNormal = 7,         // NumberNormalWithStartParticles ...
  kLabelStyleInfiniteStart = 8,  // NumberInfiniteWithStartParticles ...
  kLabelStyleInfinite = 9,       // NumberInfiniteParticles ...
};

// How long a cluster preview lives: until the board removes it.
inline constexpr float kPreviewLabelLifetime = 1000.0f;

class FloatingLabel {
 public:
  // raised lifts the position by 1.0 in y; then the signs are built in the context's painter's
  // scene. The context outlives the label.
  FloatingLabel(GameContext& context, int32_t kind, std::shared_ptr<Graphics::SpriteFont> font,
                std::u16string text, const Math::Vec3& position, float lifetime, int32_t style,
                bool raised);
  // Takes the signs out of the scene.
  ~FloatingLabel();
  FloatingLabel(const FloatingLabel&) = delete;
  FloatingLabel& operator=(const FloatingLabel&) = delete;

  // Makes a label with these values on the board's context and hands it to the board; returns it
  // (owned by the board).
  static FloatingLabel* Create(JewelBoard& board, int32_t kind,
                               std::shared_ptr<Graphics::SpriteFont> font, std::u16string text,
                               const Math::Vec3& position, float lifetime, int32_t style,
                               bool raised);

  // Shows or hides the label and its signs (pause and suspension).
  void SetVisible(bool visible);
  bool IsVisible() const { return visible_; }
  // The per-frame update after the board aged the lifetime; a countdown rewrites its text (the
  // whole seconds left) and signs when the number changes. Always true.
  bool UpdateCountdown();
  // A row of signs centred on the label's x, the first character at the largest x, one
  // ParticleSignWidth apart; characters without a sign keep their place. Nothing without the
  // painter or the definitions.
  void BuildParticleSigns();
  void RemoveSigns();
  const std::vector<std::shared_ptr<sg::EmitterNode>>& Signs() const { return signs_; }

  int32_t Kind() const { return kind_; }
  const std::u16string& Text() const { return text_; }
  const Math::Vec3& Position() const { return position_; }
  int32_t Style() const { return style_; }
  const std::shared_ptr<Graphics::SpriteFont>& Font() const { return font_; }
  // Seconds left; the board reduces it and destroys the label at 0 or less.
  float lifetime = 0.0f;

 private:
  GameContext& context_;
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

// Whether the board window writes the labels' text with their fonts: on until the particle layer
// draws the signs; the particle drawing turns it off when it starts. Main thread.
void SetLabelTextFallback(bool on);
bool LabelTextFallback();
// Where a label's text stands on the screen: its point in the board's frame at sign height,
// through the camera, in pixels; false when it lies behind the camera.
[[nodiscard]] bool LabelScreenPosition(const GameContext& context, const FloatingLabel& label,
                                       sg::Camera& camera, float& x, float& y);
// The game's visible labels in their fonts, centred on their screen points and fading in their
// last half second, inside a 2D pass of the reference size. Nothing while the fallback is off,
// or without a painter or camera.
void DrawLabelText(const JewelGame& game);

// Points of a group: "%d", or "%dx%d" of multiplier and points from a multiplier of 2; kind 2,
// ScoreFont, PointsScreenLabelInterval, style 7. Each label operation needs the font loader and
// the game definitions and creates nothing without them.
void ShowScoreLabel(int32_t multiplier, int32_t points, JewelBoard& board,
                    const Math::Vec3& position, bool raised);
// "%d"; kind 2, style 7, not raised.
void ShowPointsLabel(JewelBoard& board, int32_t points, const Math::Vec3& position);
// The value of a selected cluster, as ShowScoreLabel writes it; kind 3, style 8, living until
// the board removes the previews.
void ShowClusterPreviewLabel(int32_t multiplier, int32_t points, JewelBoard& board,
                             const Math::Vec3& position);
// kind 4, ScoreFont, TextScreenLabelInterval, style 7.
void ShowTextLabel(JewelBoard& board, const std::u16string& text, const Math::Vec3& position);
// kind 5, TimerFont, empty text, living the given seconds, style 9.
void ShowCountdownLabel(JewelBoard& board, const Math::Vec3& position, float seconds);

}  // namespace VeltraQuorn
