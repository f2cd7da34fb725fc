// The mini board, the incoming board and the counter board.

#include "game/side_boards.h"

#include <algorithm>

#include "definitions/game_definitions.h"
#include "game/board_actions.h"
#include "game/board_events.h"
#include "game/game_context.h"
#include "game/jewel_board.h"

namespace VeltraQuorn {

namespace {

constexpr size_t kPatternLength = 9;
constexpr int32_t kMaxCountedKinds = CounterBoard::kSlots;

}  // namespace

// Draws without replacement: each source entry is appended exactly once, after whatever target
// already holds. With source 5, 6, 7 and draws 4, 1, 3, the indices are 4 % 3 = 1, 1 % 2 = 1 and 3
// % 1 = 0, which appends 6, 7, 5.
void AppendShuffled(GameRandom& random, std::vector<int32_t>& target,
                    const std::vector<int32_t>& source) {
  std::vector<int32_t> left = source;
  while (!left.empty()) {
    const auto at = static_cast<size_t>(random.Next() % static_cast<int32_t>(left.size()));
    target.push_back(left[at]);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

// --- mini board ---------------------------------------------------------------------------------

MiniBoard::MiniBoard(JewelBoard& board) : board_(board) {
  kinds_.fill(-1);
  // CheckMiniBoardPattern does nothing while this timer is above zero, so the first pattern has
  // its own initial wait.
  if (const GameDefinitions* definitions = board_.Context().definitions)
    pattern_timer = definitions->defines.M4_ExtraCombinationInitialDelayInterval;
}

void MiniBoard::SetJewel(int32_t row, int32_t column, int32_t kind) {
  if (row < 0 || row >= kSize || column < 0 || column >= kSize) return;
  kinds_[static_cast<size_t>(row * kSize + column)] = kind;
  Show();
}

void MiniBoard::Clear() {
  kinds_.fill(-1);
  Show();
}

// Sends the whole grid on every change, with -1 for empty cells, so a listener needs no earlier
// state.
void MiniBoard::Show() const {
  board_.Events().Emit(board_events::MiniBoardShown{kinds_});
}

// Draws a pattern by weight and writes its kinds into the grid. Only cells with a usable letter
// are written, so kinds left from an earlier pattern stay unless Clear runs first, as it does
// after a match.
void MiniBoard::NewPattern() {
  GameContext& context = board_.Context();
  const GameDefinitions* definitions = context.definitions;
  if (definitions == nullptr || definitions->extra_combinations.empty()) return;
  const auto& patterns = definitions->extra_combinations;

  int32_t total = 0;
  // Summed in 64 bits and clamped at each step, so large weights cannot overflow the total used as
  // the modulus below.
  for (const ExtraCombinationDefinition& pattern : patterns)
    total =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{total} + pattern.weight, 0, INT32_MAX));
  pattern_index = -1;
  // Weights that add up to nothing leave no choice to draw: the first pattern is shown.
  if (total >= 1) {
    // Walks the weights, taking each one off r until r falls inside one. With weights 5, 3, 2 and
    // r = 6, the first leaves r = 1, which is below 3, so index 1 is chosen.
    int32_t r = context.random.Next() % total;
    for (size_t i = 0; i < patterns.size(); ++i) {
      if (r < patterns[i].weight) {
        pattern_index = static_cast<int32_t>(i);
        break;
      }
      r -= patterns[i].weight;
    }
  }
  if (pattern_index < 0) pattern_index = 0;

  const ExtraCombinationDefinition& pattern = patterns[static_cast<size_t>(pattern_index)];
  if (pattern.pattern.size() != kPatternLength) return;
  std::vector<int32_t> letters;
  // Letters index this list: unshuffled, 'a' is the first kind in play; shuffled, the same shape
  // can appear in different kinds.
  if (pattern.shuffled == 0) {
    letters = board_.KindsInPlay();
  } else {
    AppendShuffled(context.random, letters, board_.KindsInPlay());
  }
  // The text is written as seen: its first character is the far left cell of the top row.
  for (size_t k = 0; k < kPatternLength; ++k) {
    const char letter = pattern.pattern[k];
    if (letter < 'a' || letter > 'g') continue;
    const auto position = static_cast<size_t>(letter - 'a');
    // With fewer kinds in play than the pattern has letters, the extra letters leave their cells
    // unwritten. CountJewels then gives a smaller number, which is the number a match must reach.
    if (position >= letters.size()) continue;
    // Row 2 is the top and column 2 the far left, so both axes run backwards: k = 0 gives row 2,
    // column 2, and k = 5 gives row 1, column 0.
    const auto row = static_cast<int32_t>(2 - k / 3);
    const auto column = static_cast<int32_t>(2 - k % 3);
    kinds_[static_cast<size_t>(row * kSize + column)] = letters[position];
  }
  Show();
}

int32_t MiniBoard::CountJewels() const {
  return static_cast<int32_t>(
      std::count_if(kinds_.begin(), kinds_.end(), [](int32_t kind) { return kind != -1; }));
}

void MiniBoard::CountKinds(std::map<int32_t, int32_t>& out) const {
  out.clear();
  for (int32_t kind : kinds_) {
    if (kind != -1) ++out[kind];
  }
}

int32_t MiniBoard::KindAt(int32_t row, int32_t column) const {
  if (row < 0 || row >= kSize || column < 0 || column >= kSize) return -1;
  return kinds_[static_cast<size_t>(row * kSize + column)];
}

// --- incoming board -----------------------------------------------------------------------------

IncomingBoard::IncomingBoard(JewelBoard& board) : board_(board) {
  jewels_.fill(-1);
  specials_.fill(-1);
}

bool IncomingBoard::IsPositionEmpty(int32_t position) const {
  for (int32_t member = 0; member < kMembers; ++member) {
    if (jewels_[Index(member, position)] != -1 || specials_[Index(member, position)] != -1)
      return false;
  }
  return true;
}

// Puts a new group in the first empty position. Returns true when the last position is occupied
// afterwards, which is also the answer when the queue was already full and nothing was added.
bool IncomingBoard::AddGroup(int32_t count, int32_t specials) {
  // A group never holds more than the members a position has.
  count = std::clamp(count, 0, kMembers);
  // Jewels take precedence: specials get only the members that the jewels leave free.
  specials = std::clamp(specials, 0, kMembers - count);
  const int32_t size = count + specials;
  // Centres the group on the board's lanes.
  const float offset = size == 2 ? 1.0f : size == 3 ? 0.5f : 0.0f;
  for (int32_t position = 0; position < kPositions; ++position) {
    if (!IsPositionEmpty(position)) continue;
    for (int32_t member = 0; member < count; ++member)
      SetJewel(member, position, offset, board_.RandomKind());
    // Specials follow the jewels, so one member never holds both: two jewels and one special take
    // members 0, 1 and 2.
    for (int32_t member = count; member < size; ++member)
      SetSpecial(member, position, offset, PickSpecialKind(board_));
    break;
  }
  return !IsPositionEmpty(kPositions - 1);
}

// Hands out the group at position 0 and moves the others one step forward. It returns true even
// when the front was empty, so callers must look at the lists to know what they got.
bool IncomingBoard::TakeFront(std::vector<int32_t>& jewel_kinds,
                              std::vector<int32_t>& special_kinds) {
  jewel_kinds.clear();
  special_kinds.clear();
  for (int32_t member = 0; member < kMembers; ++member) {
    if (jewels_[Index(member, 0)] != -1) jewel_kinds.push_back(jewels_[Index(member, 0)]);
    if (specials_[Index(member, 0)] != -1) special_kinds.push_back(specials_[Index(member, 0)]);
    // Runs upward so that each position is read before it is overwritten; running downward would
    // copy the last group into every place.
    for (int32_t position = 1; position < kPositions; ++position) {
      jewels_[Index(member, position - 1)] = jewels_[Index(member, position)];
      specials_[Index(member, position - 1)] = specials_[Index(member, position)];
    }
    jewels_[Index(member, kPositions - 1)] = -1;
    specials_[Index(member, kPositions - 1)] = -1;
  }
  // One event stands for the whole shift, so a listener must move its own pieces to stay in step.
  board_.Events().Emit(board_events::IncomingAdvanced{});
  return true;
}

void IncomingBoard::SetJewel(int32_t member, int32_t position, float offset, int32_t kind) {
  if (member < 0 || member >= kMembers || position < 0 || position >= kPositions) return;
  jewels_[Index(member, position)] = kind;
  board_.Events().Emit(board_events::IncomingJewel{member, position, offset, kind});
}

void IncomingBoard::SetSpecial(int32_t member, int32_t position, float offset, int32_t kind) {
  if (member < 0 || member >= kMembers || position < 0 || position >= kPositions) return;
  specials_[Index(member, position)] = kind;
  board_.Events().Emit(board_events::IncomingSpecial{member, position, offset, kind});
}

void IncomingBoard::Clear() {
  jewels_.fill(-1);
  specials_.fill(-1);
  board_.Events().Emit(board_events::IncomingCleared{});
}

int32_t IncomingBoard::JewelAt(int32_t member, int32_t position) const {
  if (member < 0 || member >= kMembers || position < 0 || position >= kPositions) return -1;
  return jewels_[Index(member, position)];
}

int32_t IncomingBoard::SpecialAt(int32_t member, int32_t position) const {
  if (member < 0 || member >= kMembers || position < 0 || position >= kPositions) return -1;
  return specials_[Index(member, position)];
}

// --- counter board ------------------------------------------------------------------------------

bool CounterBoard::Rebuild() {
  const std::vector<int32_t>& kinds = board_.KindsInPlay();
  // Seven slots: more kinds than that cannot be shown, so the board keeps what it showed.
  if (static_cast<int32_t>(kinds.size()) > kMaxCountedKinds) return false;
  // Cleared only after the size check, so a refused rebuild leaves the earlier entries readable.
  entries_.clear();
  for (int32_t kind : kinds) entries_.push_back({kind, board_.Rules().CountKind(kind)});
  // Stable, so kinds with equal counts keep their order in play: counts 4, 7, 4 rank as second,
  // first, third.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.count > b.count; });
  board_events::CounterBoardShown shown;
  for (const Entry& entry : entries_) shown.kinds.push_back(entry.kind);
  board_.Events().Emit(shown);
  return true;
}

// An index outside the ranking gives a default entry, so callers may ask for slots that are not
// filled.
CounterBoard::Entry CounterBoard::GetEntry(int32_t index) const {
  if (index < 0 || index >= EntryCount()) return {};
  return entries_[static_cast<size_t>(index)];
}

}  // namespace VeltraQuorn
