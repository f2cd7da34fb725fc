/*
 * Builds the rules' data from constant tables, either into a caller's GameDefinitions or, for the
 * jewel clips, as a returned MotionTimings. FillRulesDefinitions hands each list of the store to
 * its own helper, and the helpers don't read each other's results. Most lists are appended to, so
 * the store has to be empty: callers find records by position, and a second fill would add
 * duplicates behind the first. Ids follow table order but don't share a base: modes and patterns
 * count from 1, jewels and specials from 0.
 */
#include "support/rules_definitions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "definitions/game_definitions.h"

namespace game_harness {
namespace {

// One above the highest kind in kModes, 41. Kinds 13, 20 and 34 are in no mode's list but still
// get a record, so that a kind can serve as an index into the jewels.
constexpr int32_t kJewelKinds = 42;

// The order of the kinds carries meaning: the harness's board letters are positions in this list,
// the first being "A". The flags have no names here and are matched by position in FillModes.
struct ModeRules {
  std::vector<int32_t> kinds;
  int32_t initial_kind_count;
  // A* grid, grid effect, mini board, incoming board, counter board, gravity indicators, score,
  // high score, combo, pause, 3x3 grid, 2x3 grid.
  int32_t flags[12];
};

// A row's position is the zero-based mode number that SelectedMode() holds. In row 1 the list
// starts with 39, so there "A" is kind 39 and "B" is kind 35.
const ModeRules kModes[] = {
    {{0, 1, 2, 3, 4, 5, 6}, -1, {1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}},
    {{39, 35, 36, 37, 38, 40, 41}, 3, {1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}},
    {{7, 8, 9, 10, 11, 12}, -1, {1, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0}},
    {{14, 15, 16, 17, 18, 19}, -1, {1, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0}},
    {{21, 22, 23, 24, 25, 26, 27}, -1, {1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 1}},
    {{32, 28, 29, 30, 31, 33}, 3, {1, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0}},
};

void FillModes(std::vector<ModeDefinition>& modes) {
  for (size_t i = 0; i < std::size(kModes); ++i) {
    const ModeRules& rules = kModes[i];
    ModeDefinition& mode = modes.emplace_back();
    // The id is one-based while lookups by SelectedMode() use the zero-based position: mode 0 is
    // modes[0] with id 1.
    mode.id = static_cast<int32_t>(i) + 1;
    mode.jewel_kinds = rules.kinds;
    mode.initial_kind_count = rules.initial_kind_count;
    // These pointers have to stay in the order of ModeRules::flags, and no longer than it, since
    // their count bounds the copy below. For row 3, flags 1, 2 and 10 are set, which turns on
    // grid_effect, has_mini_board and show_grid_3x3.
    int32_t* const flags[] = {
        &mode.has_astar_grid,     &mode.grid_effect,       &mode.has_mini_board,
        &mode.has_incoming_board, &mode.has_counter_board, &mode.has_gravity_indicators,
        &mode.show_score,         &mode.show_high_score,   &mode.show_combo,
        &mode.pause_allowed,      &mode.show_grid_3x3,     &mode.show_grid_2x3};
    for (size_t flag = 0; flag < std::size(flags); ++flag) *flags[flag] = rules.flags[flag];
  }
}

// Plain assignments, so a define not named here keeps the value the store came with.
void FillDefines(GameDefines& d) {
  d.RandomParticleMinInterval = 4.0f;
  d.RandomParticleMaxInterval = 9.0f;

  d.M1_ComboInitialInterval = 5.0f;
  d.M1_ComboFinalInterval = 2.0f;
  d.M1_ComboIntervalDecreaseIncidence = 3;
  d.M1_ComboIntervalDiff = 0.5f;
  d.M1_TimebarSlowdownMinIncidence = 8;
  d.M1_TimebarSlowdownMaxIncidence = 6;

  d.M2_WaitInterval = 4.0f;
  d.M2_JewelCascadeDelay = 0.25f;

  d.M3_JewelGenerationStartDelay = 2.0f;
  d.M3_JewelGenerationInitialInterval = 2.2f;
  d.M3_JewelGenerationDecreaseValue = 0.05f;
  d.M3_JewelGenerationDecreaseIncidence = 10;
  d.M3_FullRowGenerationIncidence = 15;
  d.M3_BombGenerationInitialIncidence = 25;
  d.M3_BombGenerationMinIncidence = 15;
  d.M3_BombGenerationMaxIncidence = 20;
  d.M3_BombSpeed = 3.0f;
  d.M3_BombRadius = 1.5f;
  d.M3_SingleJewelSpecialScore = 50;
  d.M3_AlarmSoundInterval = 2.0f;
  d.M3_AlarmVoiceInterval = 10.0f;

  d.M4_JewelGenerationStartDelay = 2.0f;
  d.M4_JewelGenerationStartCount = 8;
  d.M4_JewelGenerationInitialInterval = 3.0f;
  d.M4_JewelGenerationDecreaseValue = 0.1f;
  d.M4_JewelGenerationDecreaseIncidence = 8;
  d.M4_SpecialGenerationInitialCountdown = 6;
  d.M4_SpecialGenerationMinIncidence = 5;
  d.M4_SpecialGenerationMaxIncidence = 6;
  d.M4_MissingJewelGenerationMinIncidence = 3;
  d.M4_MissingJewelGenerationMaxIncidence = 3;
  d.M4_Special_BombRangeMinRadius = 1.0f;
  d.M4_Special_BombRangeMaxRadius = 2.5f;
  d.M4_Special_ClockMinInterval = 3.0f;
  d.M4_Special_ClockMaxInterval = 8.0f;
  d.M4_Special_CashMinAmount = 100.0f;
  d.M4_Special_CashMaxAmount = 1000.0f;
  d.M4_Special_Multiplier = 5;
  d.M4_Special_SnowballSpeed = 4.0f;
  d.M4_Special_SnowballMinLifetime = 3.0f;
  d.M4_Special_SnowballMaxLifetime = 8.0f;
  d.M4_SingleJewelSpecialScore = 50;
  d.M4_ExtraCombinationInitialDelayInterval = 5.0f;
  d.M4_ExtraCombinationDelayInterval = 3.0f;
  d.M4_AlarmSoundInterval = 2.0f;
  d.M4_AlarmVoiceInterval = 10.0f;

  d.M5_JewelGenerationStartDelay = 1.0f;
  d.M5_JewelGenerationStartCount = 5;
  d.M5_SpecialGenerationInitialCountdown = 8;
  d.M5_SpecialGenerationMinIncidence = 6;
  d.M5_SpecialGenerationMaxIncidence = 6;
  d.M5_RegenerationInitialCountdown = 10;
  d.M5_RegenerationInitialExtraCountdown = 5;
  d.M5_AlarmSoundInterval = 2.0f;
  d.M5_AlarmVoiceInterval = 10.0f;

  // One row for each number of kinds from 3 to 7, so the row for n kinds is at index n - 3. Each
  // row adds up to 64, the cells of the 8x8 board, for example 14 + 14 + 12 + 12 + 12; a changed
  // amount has to be balanced within its row.
  d.M6_JewelTypeAmounts = {{22, 22, 20},
                           {16, 16, 16, 16},
                           {14, 14, 12, 12, 12},
                           {12, 12, 10, 10, 10, 10},
                           {10, 10, 10, 10, 8, 8, 8}};
  d.M6_RemovedColorBonusMultiplier = 2;
  d.M6_RemovedJewelsBonusMultiplier = 2;
  d.M6_GravityThreshold = 40;
  d.M6_CongratulationsInterval = 3.0f;
  d.M6_JewelCascadeDelay = 0.2f;
}

// The weights add up to 120, so they can't be read as percentages.
void FillSpecials(std::vector<SpecialDefinition>& specials) {
  // Bomb, line, diagonal, multiplier, star, clock, cash.
  const float weights[] = {30, 25, 20, 10, 8, 12, 15};
  // Paired with the weights by position. The loop runs over the weights' length, so a special
  // added there needs a lifetime here too.
  const float lifetimes[] = {12, 10, 10, 8, 10, 10, 10};
  for (size_t i = 0; i < std::size(weights); ++i) {
    SpecialDefinition& special = specials.emplace_back();
    special.id = static_cast<int32_t>(i);
    special.weight = weights[i];
    special.lifetime = lifetimes[i];
  }
}

void FillPatterns(std::vector<ExtraCombinationDefinition>& patterns) {
  struct Pattern {
    const char* cells;
    int32_t weight, score;
  };
  // Each pattern string has nine characters. Weights fall as scores rise, from 10 for 500 points
  // down to 3 for 5000.
  const Pattern table[] = {
      {"ab.ba....", 10, 500}, {"ab.ab....", 10, 500}, {"aabb..b..", 8, 800},
      {"abcabc...", 6, 1500}, {"a.a.b.a.a", 6, 1500}, {".a.aba.a.", 6, 1500},
      {"a.b.c.b.a", 5, 2000}, {"abcbcacab", 3, 5000},
  };
  for (size_t i = 0; i < std::size(table); ++i) {
    ExtraCombinationDefinition& pattern = patterns.emplace_back();
    pattern.id = static_cast<int32_t>(i) + 1;
    pattern.pattern = table[i].cells;
    pattern.shuffled = 1;
    pattern.weight = table[i].weight;
    pattern.score = table[i].score;
  }
}

}  // namespace

void FillRulesDefinitions(GameDefinitions& definitions) {
  FillDefines(definitions.defines);
  FillModes(definitions.modes);
  for (int32_t kind = 0; kind < kJewelKinds; ++kind) definitions.jewels.emplace_back().id = kind;
  FillSpecials(definitions.specials);
  // Assigned rather than appended, so this list replaces whatever was there. The first numbers run
  // from 3, the shortest line, to 8, the width of the board.
  definitions.combinations = {{3, 10}, {4, 20}, {5, 50}, {6, 100}, {7, 200}, {8, 400}};
  FillPatterns(definitions.extra_combinations);
}

VeltraQuorn::MotionTimings RulesMotions() {
  using VeltraQuorn::Motion;
  // Frames are absolute positions on one timeline shared by all clips, not offsets from the clip's
  // first frame; an event_frame of -1 stands for no event.
  struct Entry {
    Motion motion;
    int32_t first, end, event_frame;
    float speed;
  };
  // Each clip starts at the frame where the one before it ends, covering 0 to 337 without a gap,
  // so a longer clip moves all that follow. The cascade events come 7 frames before their clip's
  // end, as 202 does for the end at 209.
  const Entry table[] = {
      {Motion::kRotate, 0, 61, -1, 1.0f},       {Motion::kAppear, 61, 79, -1, 1.2f},
      {Motion::kShake, 79, 94, -1, 1.5f},       {Motion::kDisappear, 94, 110, -1, 1.2f},
      {Motion::kMoveLeft, 110, 122, -1, 1.5f},  {Motion::kMoveRight, 122, 134, -1, 1.5f},
      {Motion::kMoveUp, 134, 146, -1, 1.5f},    {Motion::kMoveDown, 146, 158, -1, 1.5f},
      {Motion::kGoLeft, 158, 167, -1, 2.0f},    {Motion::kGoRight, 167, 176, -1, 2.0f},
      {Motion::kGoUp, 176, 185, -1, 2.0f},      {Motion::kGoDown, 185, 194, -1, 2.0f},
      {Motion::kCascade1, 194, 209, 202, 1.5f}, {Motion::kCascade2, 209, 226, 219, 1.5f},
      {Motion::kCascade3, 226, 245, 238, 1.5f}, {Motion::kCascade4, 245, 266, 259, 1.5f},
      {Motion::kCascade5, 266, 288, 281, 1.5f}, {Motion::kCascade6, 288, 312, 305, 1.5f},
      {Motion::kCascade7, 312, 337, 330, 1.5f},
  };
  VeltraQuorn::MotionTimings timings;
  timings.frames_per_second = 30.0f;
  for (const Entry& entry : table) {
    // The enum value picks the slot, so the order of the table's rows doesn't matter to the
    // result.
    timings.clips[static_cast<size_t>(entry.motion)] = {entry.first, entry.end, entry.event_frame,
                                                        entry.speed};
  }
  return timings;
}

}  // namespace game_harness
