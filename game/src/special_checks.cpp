// The real-time modes' combination checks and what the specials do when they go off.

#include "game/special_checks.h"

#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/board_actions.h"
#include "game/game_context.h"
#include "game/game_record.h"
#include "game/game_sounds.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/mode_rules.h"
#include "game/mode_scoring.h"
#include "game/play_sounds.h"
#include "game/side_boards.h"
#include "game/special.h"

namespace VeltraQuorn {

namespace {

constexpr int32_t kVoiceBombExploded = 42;
constexpr int32_t kMiniWindowFirst = -2;

void PlayRemovalSound(const GameContext& context) {
  PlayModeSound(context, kModeSoundMatchRemoved, false);
}

// Mini-board patterns count only in a row: any other removal starts again. Only mode 4 has
// patterns, and each game starts the streak at 0, so in the other modes it stays 0.
void EndPatternStreak(JewelGame& game) {
  if (Achievements* achievements = game.Context().achievements) achievements->BreakBonusStreak();
}

// Score, flash, sound and removal of a filled match list.
void ScoreAndRemove(JewelGame& game, void (*score)(GameRecord&)) {
  JewelBoard& board = game.Board();
  if (board.Matches().empty()) return;
  score(game.Record());
  game.Events().Emit(board_events::MatchFlash{
      BiggestMatchPlace(board, board.Matches(), game.KindsInPlay()), false});
  PlayRemovalSound(game.Context());
  RemoveMatches(board, true);
}

// The cells holding jewels, in order.
CellGroup JewelsOf(const JewelBoard& board, const std::vector<Cell>& cells) {
  CellGroup jewels;
  for (const Cell& cell : cells) {
    if (board.Rules().HasJewel(cell.row, cell.column)) jewels.push_back(cell);
  }
  return jewels;
}

// The steps every clearing shape shares, once its jewels are collected.
void ClearShape(JewelGame& game, CellGroup jewels, int32_t row, int32_t column) {
  JewelBoard& board = game.Board();
  board.Matches().clear();
  if (!jewels.empty()) {
    game.Rules().ScoreSpecialClear(game.Record(), jewels, static_cast<float>(column),
                                   static_cast<float>(row));
    EndPatternStreak(game);
    board.Matches().push_back(std::move(jewels));
  }
  PlayRemovalSound(game.Context());
  // The special shows its own effect where it acts.
  RemoveMatches(board, false);
}

// The special fires and clears its kind's shape; kinds without a shape only fire.
void SetOff(JewelGame& game, Special& special, int32_t row, int32_t column) {
  special.fired = true;
  switch (special.Kind()) {
    case kSpecialBlast:
      ClearBlast(game, row, column);
      break;
    case kSpecialRowAndColumn:
      ClearRowAndColumn(game, row, column);
      break;
    case kSpecialDiagonals:
      ClearDiagonals(game, row, column);
      break;
    default:
      break;
  }
}

}  // namespace

// --- line and square checks ---------------------------------------------------------------------

void CheckFallingStarLines(JewelGame& game) {
  JewelBoard& board = game.Board();
  FindLines(board, 3, false, true);
  MergeMatches(board);
  ScoreAndRemove(game, &ScoreFallingStarLines);
}

void CheckMovingMatches(JewelGame& game) {
  JewelBoard& board = game.Board();
  FindSquares(board);
  FindGroups(board);
  MergeMatches(board);
  if (board.Matches().empty()) return;
  EndPatternStreak(game);
  ScoreAndRemove(game, &ScoreMovingLines);
}

void CheckPathfinderLines(JewelGame& game) {
  JewelBoard& board = game.Board();
  FindLines(board, 4, true, false);
  FindDiagonals(board);
  MergeMatches(board);
  ScoreAndRemove(game, [](GameRecord& record) {
    ScorePathfinderLines(record);
    // In this mode the step only raises the line multiplier; the mode resets it per move.
    record.RaiseMultiplier();
  });
}

void CheckMiniBoardPattern(JewelGame& game) {
  JewelBoard& board = game.Board();
  MiniBoard* mini = game.GetMiniBoard();
  if (mini == nullptr || mini->pattern_timer > 0.0f) return;
  const GameDefinitions* definitions = game.Context().definitions;
  const float next_wait =
      definitions != nullptr ? definitions->defines.M4_ExtraCombinationDelayInterval : 0.0f;
  // A pattern the mini board could not show (no jewels) would match any board at once and score
  // for nothing; the wait for the next pattern starts instead.
  const int32_t wanted = mini->CountJewels();
  if (wanted == 0) {
    mini->pattern_timer = next_wait;
    return;
  }

  CellGroup found;
  bool matched = false;
  for (int32_t i = kMiniWindowFirst; i < kBoardSize && !matched; ++i) {
    for (int32_t j = kMiniWindowFirst; j < kBoardSize && !matched; ++j) {
      found.clear();
      for (int32_t k = 0; k < MiniBoard::kSize; ++k) {
        for (int32_t c = 0; c < MiniBoard::kSize; ++c) {
          const int32_t shown = mini->KindAt(k, c);
          if (shown == -1 || !JewelBoard::IsValidCell(i + k, j + c)) continue;
          const BoardRules::CellState* jewel = board.JewelAt(i + k, j + c);
          // A hole or a jewel on its way ends this row of the pattern.
          if (jewel == nullptr || !jewel->Idle()) break;
          if (jewel->kind == shown) found.push_back({i + k, j + c});
        }
      }
      matched = static_cast<int32_t>(found.size()) == wanted;
    }
  }
  if (!matched) return;

  board.Matches().clear();
  board.Matches().push_back(found);
  ScoreMiniBoardPattern(game.Record(), mini->pattern_index, found);
  mini->Clear();
  mini->pattern_timer = next_wait;
  PlayRemovalSound(game.Context());
  RemoveMatches(board, true);
  if (Achievements* achievements = game.Context().achievements) achievements->CountBonusPattern();
}

// --- specials -----------------------------------------------------------------------------------

void TriggerSpecial(JewelGame& game, int32_t column, int32_t row) {
  Special* special = game.Board().SpecialAt(row, column);
  if (special == nullptr) return;
  SetOff(game, *special, row, column);
}

void ClearBlast(JewelGame& game, int32_t row, int32_t column) {
  const JewelBoard& board = game.Board();
  std::vector<Cell> cells;
  if (!game.Rules().BlastReach(board, cells, row, column)) return;
  ClearShape(game, JewelsOf(board, cells), row, column);
}

void ClearRowAndColumn(JewelGame& game, int32_t row, int32_t column) {
  const JewelBoard& board = game.Board();
  if (!game.Rules().ClearsShapes()) return;
  std::vector<Cell> cells;
  for (int32_t k = 0; k < kBoardSize; ++k) {
    cells.push_back({row, k});
    cells.push_back({k, column});
  }
  ClearShape(game, JewelsOf(board, cells), row, column);
}

void ClearDiagonals(JewelGame& game, int32_t row, int32_t column) {
  const JewelBoard& board = game.Board();
  if (!game.Rules().ClearsShapes()) return;
  // Down-left, up-right, down-right, up-left.
  static constexpr Cell kDirections[] = {{-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
  std::vector<Cell> cells;
  for (const Cell& direction : kDirections) {
    for (int32_t k = 1;; ++k) {
      const Cell cell{row + k * direction.row, column + k * direction.column};
      if (!JewelBoard::IsValidCell(cell.row, cell.column)) break;
      cells.push_back(cell);
    }
  }
  ClearShape(game, JewelsOf(board, cells), row, column);
}

void HitRollingSpecialCell(JewelGame& game, int32_t row, int32_t column) {
  JewelBoard& board = game.Board();
  board.Matches().clear();
  const BoardRules::CellState* jewel = board.JewelAt(row, column);
  if (jewel != nullptr && jewel->Idle()) {
    game.Rules().ScoreSpecialClear(game.Record(), {{row, column}}, static_cast<float>(column),
                                   static_cast<float>(row));
    board.Matches().push_back({{row, column}});
    PlayModeSound(game.Context(), kModeSoundRollingSpecialEnded, false);
    EndPatternStreak(game);
  }
  RemoveMatches(board, true);
}

void ExplodeArmedBombs(JewelGame& game, FallingBombList& bombs) {
  JewelBoard& board = game.Board();
  const GameContext& context = game.Context();
  const GameDefinitions* definitions = context.definitions;
  if (definitions == nullptr) return;
  const SpecialDefinition* blast = definitions->GetSpecial(FallingBomb::kSpecialKind);
  std::vector<Cell> reach;
  for (const std::unique_ptr<FallingBomb>& bomb : bombs) {
    if (!bomb || !bomb->armed || bomb->exploded) continue;
    bomb->exploded = true;
    const auto row = static_cast<int32_t>(bomb->height);
    const auto column = static_cast<int32_t>(bomb->column);
    if (blast != nullptr && !blast->effect.empty()) {
      CellsInBombRadius(board, reach, row, column, false);
      for (const Cell& cell : reach) {
        game.Events().Emit(board_events::BoardEffect{blast->effect, static_cast<float>(cell.row),
                                                     static_cast<float>(cell.column)});
      }
    }
    if (GameSounds* sounds = context.sounds) {
      if (blast != nullptr && !blast->sound.empty()) sounds->PlaySoundByName(blast->sound);
      sounds->PlayVoice(kVoiceBombExploded);
    }
    Special* special = board.SpecialAt(row, column);
    if (special == nullptr) continue;
    SetOff(game, *special, row, column);
  }
}

bool SpawnRandomJewel(JewelGame& game, bool avoid_paths) {
  JewelBoard& board = game.Board();
  return PlaceAtRandomFreeCell(board, board.RandomKind(), avoid_paths);
}

}  // namespace VeltraQuorn
