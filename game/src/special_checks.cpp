// The real-time modes' combination checks and what the specials do when they go off.

#include "game/special_checks.h"

#include "core/services.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/game_record.h"
#include "game/jewel.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/mode_states.h"
#include "game/services.h"
#include "game/side_boards.h"
#include "game/sound_events.h"
#include "game_access.h"

namespace VeltraQuorn {

namespace {

constexpr int32_t kVoiceBombExploded = 42;
constexpr int32_t kMiniWindowFirst = -2;

enum SpecialKind : int32_t {
  kSpecialBlast = 0,
  kSpecialRowAndColumn = 1,
  kSpecialDiagonals = 2,
};

void PlayRemovalSound() {
  PlayModeSoundDirect(kModeSoundMatchRemoved, false);
}

// Mini-board patterns count only in a row: any other removal of mode 4 starts again.
void EndPatternStreak() {
  if (ModeIndex() != kModeZuzide) return;
  if (Achievements* achievements = Services::AchievementsSlot.Get())
    achievements->BreakBonusStreak();
}

// Score, flash, sound and removal of a filled match list; the scoring and the flash need the
// running game.
void ScoreAndRemove(JewelBoard& board, void (*score)(JewelBoard&)) {
  if (board.Matches().empty()) return;
  if (CurrentGame() != nullptr) {
    score(board);
    JewelPainter3D* painter = Painter();
    if (LightmapFlash* flash = painter != nullptr ? painter->GetLightmapFlash() : nullptr)
      flash->ShowBiggestMatch();
  }
  PlayRemovalSound();
  board.RemoveMatches(true);
}

// The jewels of the cells, in order, empty cells skipped.
JewelGroup JewelsOf(const JewelBoard& board, const std::vector<Cell>& cells) {
  JewelGroup jewels;
  for (const Cell& cell : cells) {
    if (Jewel* jewel = board.JewelAt(cell.row, cell.column)) jewels.push_back(jewel);
  }
  return jewels;
}

// The special base of the running mode, or 0 for a mode without special clears.
int32_t SpecialBase(const GameRecord& record, int32_t mode) {
  switch (mode) {
    case kModeRorodozAruz:
      return record.mode3_base;
    case kModeZuzide:
      return record.mode4_base;
    case kModePathfinder:
      return record.mode5_base;
    default:
      return 0;
  }
}

// The steps every clearing shape shares, once its jewels are collected.
void ClearShape(JewelBoard& board, JewelGroup jewels, int32_t row, int32_t column) {
  board.Matches().clear();
  JewelGame* game = CurrentGame();
  if (!jewels.empty() && game != nullptr) {
    GameRecord& record = game->Record();
    record.ScoreSpecialClear(jewels, static_cast<float>(column), static_cast<float>(row),
                             SpecialBase(record, ModeIndex()));
    EndPatternStreak();
    board.Matches().push_back(std::move(jewels));
  }
  PlayRemovalSound();
  // The special shows its own effect where it acts.
  board.RemoveMatches(false);
}

bool HasShapeVersions(int32_t mode) {
  return mode == kModeZuzide || mode == kModePathfinder;
}

// The special fires and clears its kind's shape; kinds without a shape only fire.
void SetOff(JewelBoard& board, Special& special, int32_t row, int32_t column) {
  special.fired = true;
  switch (special.Kind()) {
    case kSpecialBlast:
      ClearBlast(board, row, column);
      break;
    case kSpecialRowAndColumn:
      ClearRowAndColumn(board, row, column);
      break;
    case kSpecialDiagonals:
      ClearDiagonals(board, row, column);
      break;
    default:
      break;
  }
}

}  // namespace

// --- line and square checks ---------------------------------------------------------------------

void CheckFallingStarLines(JewelBoard& board) {
  board.FindLines(3, false, true);
  board.MergeMatches();
  ScoreAndRemove(board, &ScoreFallingStarLines);
}

void CheckMovingMatches(JewelBoard& board) {
  board.FindSquares();
  board.FindGroups();
  board.MergeMatches();
  if (board.Matches().empty()) return;
  EndPatternStreak();
  ScoreAndRemove(board, &ScoreMovingLines);
}

void CheckPathfinderLines(JewelBoard& board) {
  board.FindLines(4, true, false);
  board.FindDiagonals();
  board.MergeMatches();
  ScoreAndRemove(board, [](JewelBoard& scored) {
    ScorePathfinderLines(scored);
    // In this mode the step only raises the line multiplier; the mode resets it per move.
    if (JewelGame* game = CurrentGame()) game->Record().StepCombo(true);
  });
}

void CheckMiniBoardPattern(JewelBoard& board) {
  JewelGame* game = CurrentGame();
  MiniBoard* mini = game != nullptr ? game->GetMiniBoard() : nullptr;
  if (mini == nullptr || mini->pattern_timer > 0.0f) return;
  GameDefinitions* definitions = Definitions();
  const float next_wait =
      definitions != nullptr ? definitions->defines.M4_ExtraCombinationDelayInterval : 0.0f;
  // A pattern the mini board could not show (no jewels) would match any board at once and score
  // for nothing; the wait for the next pattern starts instead.
  const int32_t wanted = mini->CountJewels();
  if (wanted == 0) {
    mini->pattern_timer = next_wait;
    return;
  }

  JewelGroup found;
  bool matched = false;
  for (int32_t i = kMiniWindowFirst; i < kBoardSize && !matched; ++i) {
    for (int32_t j = kMiniWindowFirst; j < kBoardSize && !matched; ++j) {
      found.clear();
      for (int32_t k = 0; k < MiniBoard::kSize; ++k) {
        for (int32_t c = 0; c < MiniBoard::kSize; ++c) {
          const Jewel* shown = mini->JewelAt(k, c);
          if (shown == nullptr || !JewelBoard::IsValidCell(i + k, j + c)) continue;
          Jewel* jewel = board.JewelAt(i + k, j + c);
          // A hole or a jewel on its way ends this row of the pattern.
          if (jewel == nullptr || jewel->ClipName() != clip_names::kRotate) break;
          if (jewel->Kind() == shown->Kind()) found.push_back(jewel);
        }
      }
      matched = static_cast<int32_t>(found.size()) == wanted;
    }
  }
  if (!matched) return;

  board.Matches().clear();
  board.Matches().push_back(found);
  ScoreMiniBoardPattern(mini->pattern_index, found);
  mini->Clear();
  mini->pattern_timer = next_wait;
  PlayRemovalSound();
  board.RemoveMatches(true);
  if (Achievements* achievements = Services::AchievementsSlot.Get())
    achievements->CountBonusPattern();
}

// --- specials -----------------------------------------------------------------------------------

void TriggerSpecial(JewelBoard& board, int32_t column, int32_t row) {
  Special* special = board.SpecialAt(row, column);
  if (special == nullptr) return;
  SetOff(board, *special, row, column);
}

void ClearBlast(JewelBoard& board, int32_t row, int32_t column) {
  const int32_t mode = ModeIndex();
  std::vector<Cell> cells;
  if (mode == kModeRorodozAruz) {
    board.CellsInBombRadius(cells, row, column, true);
  } else if (HasShapeVersions(mode)) {
    board.CellsInBombRange(cells, row, column, true);
  } else {
    return;
  }
  ClearShape(board, JewelsOf(board, cells), row, column);
}

void ClearRowAndColumn(JewelBoard& board, int32_t row, int32_t column) {
  if (!HasShapeVersions(ModeIndex())) return;
  std::vector<Cell> cells;
  for (int32_t k = 0; k < kBoardSize; ++k) {
    cells.push_back({row, k});
    cells.push_back({k, column});
  }
  ClearShape(board, JewelsOf(board, cells), row, column);
}

void ClearDiagonals(JewelBoard& board, int32_t row, int32_t column) {
  if (!HasShapeVersions(ModeIndex())) return;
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
  ClearShape(board, JewelsOf(board, cells), row, column);
}

void HitRollingSpecialCell(JewelBoard& board, int32_t row, int32_t column) {
  board.Matches().clear();
  Jewel* jewel = board.JewelAt(row, column);
  if (jewel != nullptr && jewel->ClipName() == clip_names::kRotate) {
    JewelGame* game = CurrentGame();
    if (game != nullptr) {
      GameRecord& record = game->Record();
      record.ScoreSpecialClear({jewel}, static_cast<float>(column), static_cast<float>(row),
                               record.mode4_base);
    }
    board.Matches().push_back({jewel});
    PlayModeSoundDirect(kModeSoundRollingSpecialEnded, false);
    EndPatternStreak();
  }
  board.RemoveMatches(true);
}

void ExplodeArmedBombs(JewelBoard& board, FallingBombList& bombs) {
  GameDefinitions* definitions = Definitions();
  if (definitions == nullptr) return;
  const SpecialDefinition* blast = definitions->GetSpecial(FallingBomb::kSpecialKind);
  std::vector<Cell> reach;
  for (const std::unique_ptr<FallingBomb>& bomb : bombs) {
    if (!bomb || !bomb->armed || bomb->exploded) continue;
    bomb->exploded = true;
    const auto row = static_cast<int32_t>(bomb->height);
    const auto column = static_cast<int32_t>(bomb->column);
    if (blast != nullptr && !blast->effect.empty()) {
      board.CellsInBombRadius(reach, row, column, false);
      for (const Cell& cell : reach)
        board.StartBoardEffect(blast->effect, static_cast<float>(cell.row),
                               static_cast<float>(cell.column));
    }
    if (Services::SoundEventsSlot.Get() != nullptr) {
      if (blast != nullptr && !blast->sound.empty())
        SoundEventService::PlaySoundByName(blast->sound);
      PlayVoice(kVoiceBombExploded);
    }
    Special* special = board.SpecialAt(row, column);
    if (special == nullptr) continue;
    SetOff(board, *special, row, column);
  }
}

bool SpawnRandomJewel(JewelBoard& board, bool avoid_paths) {
  return board.PlaceAtRandomFreeCell(RandomKindOfCurrentGame(), avoid_paths);
}

}  // namespace VeltraQuorn
