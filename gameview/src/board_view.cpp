// The board's view: the jewels, the removals still playing, the pieces' visibility and the path
// grid's cells, with the effects and side boards handed to their own parts.

#include "gameview/board_view.h"

#include <cmath>

#include "core/display_settings.h"
#include "definitions/game_definitions.h"
#include "game/astar_grid.h"
#include "game/jewel_board.h"
#include "game/mode_states.h"
#include "gameview/jewel_painter.h"
#include "graphics/model.h"
#include "scene/scene.h"

namespace VeltraQuorn {

namespace be = board_events;

namespace {

// Gives the board its visible form and answers which cell lies under a screen point. The
// constructor turns the painter to the game background, builds invisible cell nodes if the game
// has a path grid, and starts listening; each board event then goes to the jewels, the effects and
// the side boards, in that order. Jewels are held by the id the events carry, and a removed one
// moves to a second list, which Update prunes as the clips end. A cell's column becomes x and its
// row z, so row 2, column 5 stands at (5, 0, 2).
Math::Vec3 CellPoint(Cell cell) {
  return {static_cast<float>(cell.column), 0.0f, static_cast<float>(cell.row)};
}

// The painter turned to the game background, whose scene objects place the side boards and the
// gravity indicators: before the views of those are built.
JewelPainter3D& InGameBackground(JewelPainter3D& painter) {
  painter.SelectBackground("game");
  return painter;
}

// The kinds the jewels' view leaves to the board's effects and side boards.
using NotJewels =
    Ignored<be::BoardEffect, be::BoardEffectsCleared, be::Label, be::PreviewLabelsRemoved,
            be::MatchFlash, be::GameOverFlash, be::TimeBarShown, be::ComboEffectShown,
            be::ComboEnded, be::ComboDisplayRemoved, be::SpecialPlaced, be::BombAt,
            be::SpecialRemoved, be::RollingAt, be::RollingEnded, be::MiniBoardShown,
            be::IncomingJewel, be::IncomingSpecial, be::IncomingAdvanced, be::IncomingCleared,
            be::CounterBoardShown, be::GravityShown>;

}  // namespace

BoardView::BoardView(JewelPainter3D& painter, JewelGame& game)
    : painter_(InGameBackground(painter)),
      game_(game),
      definitions_(game.Context().definitions),
      effects_(painter, game.Context().definitions),
      side_(painter, game) {
  // The flash belongs to the painter, not to this view, so one still running from before would
  // otherwise go on over the new board.
  if (LightmapFlash* flash = painter_.GetLightmapFlash()) flash->Stop();
  UpdatePickSize();
  // Without a path grid there are no cell nodes: CellNode then gives an empty pointer and CellAt
  // finds no cell.
  if (game_.Grid() != nullptr) BuildGrid();
  // Listening and picking start last, so that neither an event nor a pick reaches a half-built
  // view.
  game_.Events().Listen(this);
  game_.SetPicker(this);
}

BoardView::~BoardView() {
  // Both ties to the game are cut first, so that it cannot call into a view whose jewels and cells
  // are going.
  game_.SetPicker(nullptr);
  game_.Events().Forget(this);
  if (LightmapFlash* flash = painter_.GetLightmapFlash()) flash->Stop();
  jewels_.clear();
  dying_.clear();
  painter_.RemoveFromScene(grid_effect_);
  for (const auto& cell : cells_) painter_.RemoveFromScene(cell);
  // The hold and the background are the painter's state and outlast this view; without these two
  // calls a game left while held would leave the scene behind it held and on the game background.
  painter_.HoldScene(false);
  painter_.SelectBackground("menu");
}

const MotionTimings& BoardView::Motions(const JewelPainter3D& painter) {
  return painter.Assets().Motions();
}

// --- events -------------------------------------------------------------------------------------

void BoardView::OnBoardEvent(const BoardEvent& event) {
  OnJewel(event);
  effects_.On(event);
  side_.On(event);
}

void BoardView::OnJewel(const BoardEvent& event) {
  std::visit(EventHandlers{
                 [&](const be::JewelPlaced& placed) {
                   auto jewel =
                       std::make_unique<JewelView>(painter_, definitions_, placed.kind, true);
                   // Mind the order: the point has the column first, as x, while the two integers
                   // after it go row first.
                   jewel->Place(CellPoint(placed.cell), placed.cell.row, placed.cell.column);
                   // An id that already has a view gets the new one, and the old view is
                   // destroyed.
                   jewels_[placed.id] = std::move(jewel);
                 },
                 [&](const be::JewelMotionStarted& started) {
                   JewelView* jewel = Jewel(started.id);
                   if (jewel == nullptr) return;
                   if (started.rest) {
                     jewel->SetIdle();
                   } else {
                     jewel->Play(started.motion, started.loop);
                   }
                 },
                 [&](const be::JewelMoved& moved) {
                   JewelView* jewel = Jewel(moved.id);
                   if (jewel == nullptr) return;
                   // The cell changes as the move begins, before a clip has shown it;
                   // JewelMoveFinished later calls FinishMove for the end of the move.
                   jewel->SetCell(moved.to.row, moved.to.column);
                   // With a clip, nothing is shifted here. Without one, the shift is the
                   // difference of the cells: from row 2, column 3 to row 2, column 5 it is (2, 0,
                   // 0).
                   if (moved.motion != Motion::kNone) {
                     jewel->Play(moved.motion, false);
                     return;
                   }
                   // No clip shows the step: the jewel stands there at once.
                   jewel->Translate(static_cast<float>(moved.to.column - moved.from.column), 0.0f,
                                    static_cast<float>(moved.to.row - moved.from.row));
                   jewel->SetIdle();
                 },
                 [&](const be::JewelMoveFinished& finished) {
                   if (JewelView* jewel = Jewel(finished.id)) jewel->FinishMove();
                 },
                 [&](const be::JewelEffectShown& shown) {
                   if (JewelView* jewel = Jewel(shown.id))
                     ShowEffect(*jewel, shown.effect, shown.shown);
                 },
                 [&](const be::JewelGlintVisible& glint) {
                   if (JewelView* jewel = Jewel(glint.id))
                     jewel->SetDefaultEffectVisible(glint.visible);
                 },
                 [&](const be::JewelRemoved& removed) { Remove(removed.id, removed.with_burst); },
                 [&](const be::JewelVanishing& vanishing) {
                   // Unlike Remove, this leaves the jewel in the map: events for its id still
                   // reach it, and Update does not drop it when the clip ends. JewelDeleted takes
                   // it out.
                   JewelView* jewel = Jewel(vanishing.id);
                   if (jewel == nullptr) return;
                   jewel->StartRemovalEffect();
                   jewel->RemoveEffect(JewelView::kDefaultEffect);
                   jewel->DisableEffects();
                   jewel->Play(Motion::kDisappear, false);
                   jewel->SetPickable(false);
                 },
                 [&](const be::JewelDeleted& deleted) { jewels_.erase(deleted.id); },
                 [&](const be::HintShown& hint) {
                   if (JewelView* jewel = Jewel(hint.id)) jewel->StartSparkleEffect();
                 },
                 [&](const be::HintsCleared&) {
                   // The event names no jewel, so the sparkle is taken off the whole map.
                   for (const auto& [id, jewel] : jewels_)
                     jewel->RemoveEffect(JewelView::kSparkleEffect);
                 },
                 [&](const be::PiecesShown& pieces) { SetPiecesVisible(pieces.shown); },
                 [&](const be::GameHeld& held) { painter_.HoldScene(held.held); },
                 [&](const be::BadgeShown& badge) {
                   if (painter_.PreviewNode()) painter_.PreviewNode()->enabled = badge.shown;
                 },
                 NotJewels{},
             },
             event);
}

void BoardView::ShowEffect(JewelView& jewel, JewelEffect effect, bool shown) {
  // The enum value doubles as the slot number, so JewelEffect must keep the same values as
  // JewelView's slot constants, which other calls pass to RemoveEffect.
  const auto slot = static_cast<int32_t>(effect);
  if (!shown) {
    jewel.RemoveEffect(slot);
    return;
  }
  switch (effect) {
    case JewelEffect::kDefault:
      // A jewel keeps the glint it has; it starts once the jewel first rests.
      if (!jewel.HasDefaultEffect()) jewel.StartDefaultEffect();
      break;
    case JewelEffect::kSelection:
      jewel.StartSelectionEffect();
      break;
    case JewelEffect::kRemoval:
      jewel.StartRemovalEffect();
      break;
    case JewelEffect::kSparkle:
      jewel.StartSparkleEffect();
      break;
  }
}

void BoardView::Remove(uint32_t id, bool with_burst) {
  auto found = jewels_.find(id);
  if (found == jewels_.end()) return;
  // The view is moved out first, since erasing the entry would destroy it. From here on its id
  // finds nothing, and the jewel lives only to play its clip to the end.
  std::unique_ptr<JewelView> jewel = std::move(found->second);
  jewels_.erase(found);
  if (with_burst) jewel->StartRemovalEffect();
  jewel->RemoveEffect(JewelView::kDefaultEffect);
  // A chosen cluster goes without its selection showing where it stood.
  jewel->RemoveEffect(JewelView::kSelectionEffect);
  jewel->Play(Motion::kDisappear, false);
  jewel->SetPickable(false);
  dying_.push_back(std::move(jewel));
}

void BoardView::SetPiecesVisible(bool visible) {
  for (const auto& [id, jewel] : jewels_) jewel->SetVisible(visible);
  // Removals still playing are no longer in the map, so they need their own pass or they would
  // show on a hidden board.
  for (const auto& jewel : dying_) jewel->SetVisible(visible);
}

// --- per frame ----------------------------------------------------------------------------------

void BoardView::Update() {
  // While the scene is held nothing is pruned and no label ages, so removals and effects carry on
  // from the same point afterwards.
  if (painter_.IsSceneHeld()) return;
  // A removal without a node shows nothing: it goes at once.
  std::erase_if(dying_, [](const std::unique_ptr<JewelView>& jewel) {
    return !jewel->GetModelNode() || jewel->HasClipFinished();
  });
  for (const auto& [id, jewel] : jewels_) jewel->RemoveSparkleIfFinished();
  effects_.Update(game_.Context().FrameStep());
}

void BoardView::Draw() const {
  effects_.Labels().DrawText();
}

// --- what it shows ------------------------------------------------------------------------------

JewelView* BoardView::Jewel(uint32_t id) const {
  // Null also for a jewel whose removal still plays, as Remove has taken it out of the map. The
  // event handlers count on this to drop events for such an id.
  auto found = jewels_.find(id);
  return found != jewels_.end() ? found->second.get() : nullptr;
}

JewelView* BoardView::JewelAt(int32_t row, int32_t column) const {
  // The game's board says which id is in the cell, and the id leads to the view. The result is
  // null if the cell has no jewel or the id has no view.
  const BoardRules::CellState* state = game_.Board().JewelAt(row, column);
  return state != nullptr ? Jewel(state->id) : nullptr;
}

const std::shared_ptr<sg::ModelNode>& BoardView::CellNode(int32_t row, int32_t column) const {
  // The function returns a reference, so the empty pointer has to outlive the call; a local one
  // would dangle.
  static const std::shared_ptr<sg::ModelNode> kNone;
  if (!BoardRules::IsValidCell(row, column)) return kNone;
  // Cells are stored row by row, the order BuildGrid fills them in: row 2, column 3 is entry 2 *
  // kBoardSize + 3.
  return cells_[static_cast<size_t>(row * kBoardSize + column)];
}

// --- the path grid's cells ----------------------------------------------------------------------

void BoardView::BuildGrid() {
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      auto node = std::make_shared<sg::ModelNode>(painter_.Assets().GetGridModel());
      // Invisible: the cells only answer picks.
      node->enabled = false;
      node->pickable = true;
      node->pick_group = kGridPickGroup;
      // The turn comes before the translation, so the model turns about its own centre and not
      // about the board's origin.
      node->local = Math::RotationY(JewelView::kTurnRadians) *
                    Math::Translation(static_cast<float>(column), 0.0f, static_cast<float>(row));
      node->position = CellPoint({row, column});
      node->changed = true;
      painter_.AddToScene(node);
      cells_[static_cast<size_t>(row * kBoardSize + column)] = std::move(node);
    }
  }
  const ModeDefinition* mode = game_.ModeRecord();
  const int device_class = DeviceClass();
  // Device classes 0 and 1 get the grid's effect only if the rules ask for it everywhere; any
  // other class needs no such rule.
  const bool wanted =
      game_.Rules().ShowsGridEffectEverywhere() || (device_class != 0 && device_class != 1);
  // The cells are already in the scene here, so returning early costs only the effect and leaves
  // picking as it is.
  if (mode == nullptr || mode->grid_effect == 0 || !wanted || definitions_ == nullptr) return;
  const SceneParticle* particle = definitions_->FindBackgroundParticle("grid");
  if (particle == nullptr) return;
  // The scene file gives the grid's place with x and z the other way round.
  grid_effect_ =
      painter_.NewEffectNode(particle->effect, {particle->position.z, 0.0f, particle->position.x});
  // CellAt looks at the first hit alone, so a pickable effect could come before the cell and hide
  // it.
  if (grid_effect_) grid_effect_->pickable = false;
}

void BoardView::UpdatePickSize() {
  // The default stands when there is no camera or when either point cannot be projected.
  pick_half_size_ = kDefaultPickHalfSize;
  if (!painter_.GetCamera()) return;
  Math::Vec3 first;
  Math::Vec3 second;
  if (!painter_.GetCamera()->Project({0.0f, 0.0f, 0.0f}, first) ||
      !painter_.GetCamera()->Project({1.0f, 0.0f, 0.0f}, second))
    return;
  // Half the distance on screen between columns 0 and 1, less one to keep the pick square inside a
  // cell's width: columns at x 100 and 160 give 60 * 0.5 - 1 = 29.
  pick_half_size_ = std::fabs(second.x - first.x) * 0.5f - 1.0f;
}

std::optional<Cell> BoardView::CellAt(float x, float y) {
  if (!painter_.GetScene()) return std::nullopt;
  const float r = pick_half_size_;
  sg::PickResult result;
  // The square is centred on the point: with r = 29, the point (200, 150) gives a corner at (171,
  // 121) and sides of 58.
  if (!painter_.GetScene()->Pick(x - r, y - r, 2.0f * r, 2.0f * r, result) || result.hits.empty())
    return std::nullopt;
  // Only the first hit counts and is matched by address against the cell nodes; if it is some
  // other node, the answer is no cell.
  const sg::Node* hit = result.hits.front();
  for (int32_t row = 0; row < kBoardSize; ++row) {
    for (int32_t column = 0; column < kBoardSize; ++column) {
      if (cells_[static_cast<size_t>(row * kBoardSize + column)].get() == hit)
        return Cell{row, column};
    }
  }
  return std::nullopt;
}

}  // namespace VeltraQuorn
