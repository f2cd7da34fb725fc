#pragma once
// The board's view: how the board painter shows a running game. It listens to the game's events
// (board_events.h) and keeps, in the painter's scene, a model node for every jewel (JewelView)
// playing the clip of its motion with its effects, the removals still playing, the board's
// particle effects, the floating labels, the lightmap flash, the combo display, the specials, the
// side boards and the gravity indicators, and the invisible cells of the path grid through which
// a pointer becomes a board cell. It decides nothing of play: the game runs the same with no view
// at all. Built when a game starts and destroyed when it is left. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "game/board_events.h"
#include "game/jewel_game.h"
#include "gameview/floating_label.h"
#include "gameview/jewel_view.h"

namespace sg {
class EmitterNode;
class ModelNode;
class Switch;
}  // namespace sg
struct SpecialDefinition;

namespace VeltraQuorn {

class JewelGame;

// A special's effect node, turned as jewels are unless placed unturned.
class SpecialView {
 public:
  // The definition's effect at the board origin, in the painter's root group; no node without a
  // definition.
  SpecialView(detail::JewelPainter3D& painter, const SpecialDefinition* definition);
  // The node leaves the scene.
  ~SpecialView();
  SpecialView(const SpecialView&) = delete;
  SpecialView& operator=(const SpecialView&) = delete;

  void Place(const Math::Vec3& position, bool turned);
  void Translate(const Math::Vec3& delta);
  void SetScale(float scale);
  void SetVisible(bool visible);
  const std::shared_ptr<sg::EmitterNode>& Node() const { return node_; }
  const Math::Vec3& Position() const { return position_; }

 private:
  void UpdateNodeTransform();

  detail::JewelPainter3D& painter_;
  std::shared_ptr<sg::EmitterNode> node_;
  Math::Vec3 position_;
  Math::Vec3 scale_{1.0f, 1.0f, 1.0f};
  bool turned_ = true;
};

// The board's particle effects, the labels, the lightmap flash, the combo display, the specials
// of the board and mode 4's rolling special.
class BoardEffectsView {
 public:
  BoardEffectsView(detail::JewelPainter3D& painter, const GameDefinitions* definitions);
  ~BoardEffectsView();
  BoardEffectsView(const BoardEffectsView&) = delete;
  BoardEffectsView& operator=(const BoardEffectsView&) = delete;

  // The events it shows; the others pass.
  void On(const BoardEvent& event);
  // A frame of play: labels age, finished effects go.
  void Update(float step);

  const std::vector<std::shared_ptr<sg::EmitterNode>>& Effects() const { return effects_; }
  FloatingLabels& Labels() { return labels_; }
  const FloatingLabels& Labels() const { return labels_; }
  const std::shared_ptr<sg::EmitterNode>& TimeBarEffect() const { return time_bar_; }
  const std::shared_ptr<sg::EmitterNode>& ComboEffect() const { return combo_; }
  // The effect node of a board special, or null.
  const SpecialView* Special(uint32_t id) const;

 private:
  void ShowSpecial(uint32_t id, int32_t kind, const Math::Vec3& position, bool turned);
  void ShowTimeBar(bool shown);
  void ShowCombo(const board_events::ComboEffectShown& shown);
  void ShowRolling(const board_events::RollingAt& at);
  void Flash(int32_t place, bool ahead);
  void RemoveNode(std::shared_ptr<sg::EmitterNode>& node);

  detail::JewelPainter3D& painter_;
  const GameDefinitions* definitions_;
  std::vector<std::shared_ptr<sg::EmitterNode>> effects_;
  FloatingLabels labels_;
  std::shared_ptr<sg::EmitterNode> time_bar_;
  std::shared_ptr<sg::EmitterNode> combo_;
  std::map<uint32_t, std::unique_ptr<SpecialView>> specials_;
  std::shared_ptr<sg::EmitterNode> rolling_;
};

// The side boards beside the board (mini, incoming and counter boards) and the gravity
// indicators, with the turn of the mode's badge.
class SideBoardView {
 public:
  static constexpr float kMiniScale = 1.0f;
  static constexpr float kIncomingScale = 0.7f;
  static constexpr float kCounterScale = 0.65f;

  // The gravity indicators when the game's mode shows them.
  SideBoardView(detail::JewelPainter3D& painter, const JewelGame& game);
  ~SideBoardView();
  SideBoardView(const SideBoardView&) = delete;
  SideBoardView& operator=(const SideBoardView&) = delete;

  // The events it shows; the others pass.
  void On(const BoardEvent& event);

  JewelView* MiniJewel(int32_t row, int32_t column) const;
  JewelView* IncomingJewel(int32_t member, int32_t position) const;
  SpecialView* IncomingSpecial(int32_t member, int32_t position) const;
  JewelView* CounterJewel(int32_t slot) const;
  // The switch of the direction's indicator, or null.
  const std::shared_ptr<sg::Switch>& Indicator(Gravity direction) const;

 private:
  static constexpr int32_t kIncomingSlots = 12;
  void ShowMiniBoard(const board_events::MiniBoardShown& shown);
  void SetIncomingJewel(const board_events::IncomingJewel& jewel);
  void SetIncomingSpecial(const board_events::IncomingSpecial& special);
  void AdvanceIncoming();
  void ShowCounterBoard(const board_events::CounterBoardShown& shown);
  void BuildIndicators();
  void ShowGravity(Gravity direction);
  // A side jewel of the kind at the position, scaled, that cannot be picked.
  std::unique_ptr<JewelView> SideJewel(int32_t kind, const Math::Vec3& position, int32_t row,
                                       int32_t column, float scale) const;
  // The background's custom object's x and z; none without it.
  Math::Vec3 ObjectOffset(const char* name) const;
  float ObjectScale(const char* name, float default_scale) const;

  detail::JewelPainter3D& painter_;
  const GameDefinitions* definitions_;
  std::array<std::unique_ptr<JewelView>, 9> mini_;
  std::array<std::unique_ptr<JewelView>, kIncomingSlots> incoming_jewels_;
  std::array<std::unique_ptr<SpecialView>, kIncomingSlots> incoming_specials_;
  std::array<std::unique_ptr<JewelView>, 7> counter_;
  std::array<std::shared_ptr<sg::Switch>, 4> indicators_;
};

class BoardView : public BoardListener, public CellPicker {
 public:
  // The grid's scene pick group.
  static constexpr int32_t kGridPickGroup = 2;

  // Turns the painter to the game background with the lightmap flash stopped, builds the path
  // grid's cells (and its effect where the mode and device allow it) when the game has a grid,
  // and starts listening to the game and picking for it. The painter and the game outlive the
  // view.
  BoardView(detail::JewelPainter3D& painter, JewelGame& game);
  // Stops listening, takes everything it shows out of the scene, stops the flash and turns the
  // painter back to the menu background.
  ~BoardView() override;
  BoardView(const BoardView&) = delete;
  BoardView& operator=(const BoardView&) = delete;

  // The jewel clips' frames and speeds the painter read with the models.
  static const MotionTimings& Motions(const detail::JewelPainter3D& painter);

  void OnBoardEvent(const BoardEvent& event) override;
  // The grid cell under the pointer: the scene pick over the square of the pick half-size around
  // (x, y) in pixels; none without the grid or where no cell lies.
  std::optional<Cell> CellAt(float x, float y) override;
  // Once per frame after the game's, unless the game is held: labels age, finished removals,
  // hint sparkles and board effects go.
  void Update();
  // Over the screens: the labels' text while their particle signs are not drawn.
  void Draw() const;

  // What it shows, for the probe and the tests.
  JewelView* Jewel(uint32_t id) const;
  JewelView* JewelAt(int32_t row, int32_t column) const;
  const std::vector<std::unique_ptr<JewelView>>& Dying() const { return dying_; }
  BoardEffectsView& Effects() { return effects_; }
  const BoardEffectsView& Effects() const { return effects_; }
  SideBoardView& SideBoards() { return side_; }
  const std::shared_ptr<sg::ModelNode>& CellNode(int32_t row, int32_t column) const;
  const std::shared_ptr<sg::EmitterNode>& GridEffect() const { return grid_effect_; }
  // Half the on-screen width of one cell less one pixel, from the game camera; 30 without.
  float PickHalfSize() const { return pick_half_size_; }

 private:
  static constexpr float kDefaultPickHalfSize = 30.0f;
  void OnJewel(const BoardEvent& event);
  void ShowEffect(JewelView& jewel, JewelEffect effect, bool shown);
  void Remove(uint32_t id, bool with_burst);
  void SetPiecesVisible(bool visible);
  void BuildGrid();
  void UpdatePickSize();

  detail::JewelPainter3D& painter_;
  JewelGame& game_;
  const GameDefinitions* definitions_;
  std::map<uint32_t, std::unique_ptr<JewelView>> jewels_;
  std::vector<std::unique_ptr<JewelView>> dying_;
  BoardEffectsView effects_;
  SideBoardView side_;
  std::array<std::shared_ptr<sg::ModelNode>, kCellCount> cells_;
  std::shared_ptr<sg::EmitterNode> grid_effect_;
  float pick_half_size_ = kDefaultPickHalfSize;
};

}  // namespace VeltraQuorn
