#pragma once
// The jewel-game tests of scoring, the modes, labels and the ending: a game on its rules with
// achievements and counted screenshots. The view's cases play the same fixtures on the harness
// that shows the game (tests/gameview/scoring_view_fixture.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/clocks.h"
#include "core/player_profile.h"
#include "definitions/game_definitions.h"
#include "game/achievements.h"
#include "game/board_actions.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_scoring.h"
#include "game/mode_states.h"
#include "support/rules_harness.h"

namespace VeltraQuorn {
namespace scoring_testing {

// A delay no test waits out: what it holds back never comes.
inline constexpr float kNever = 1.0e6f;

using game_harness::BottomRows;
using game_harness::RulesHarness;

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Keeps the sealed profile in memory, so a save can be loaded back.
class MemoryStore : public ProfileStore {
 public:
  bool Read(BinaryStream& out) override {
    if (bytes_.empty()) return false;
    out.WriteRaw(bytes_.data(), bytes_.size());
    return true;
  }
  bool Write(const BinaryStream& sealed) override {
    bytes_.assign(sealed.Bytes().begin(), sealed.Bytes().end());
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

class ScoringTest : public ::testing::Test {
 protected:
  explicit ScoringTest(std::unique_ptr<RulesHarness> harness = std::make_unique<RulesHarness>())
      : owned_harness_(std::move(harness)), harness_(*owned_harness_) {}
  void SetUp() override {
    ASSERT_TRUE(harness_.Ready()) << harness_.Error();
    harness_.Context().automatic_screenshot = [this] { ++screenshots_; };
    harness_.Context().achievements = &achievements_;
  }
  void TearDown() override {
    if (!harness_.Ready()) return;
    harness_.Context().automatic_screenshot = nullptr;
    harness_.Context().achievements = nullptr;
  }
  // A game of the mode past its generate state, with the literal board and its lines found.
  void Start(int32_t mode, const std::vector<std::string>& rows) {
    harness_.StartGame(mode);
    harness_.Frames(2);
    harness_.RunUntil([&] { return !Board().Rules().AnyRunning(Motion::kAppear); });
    harness_.SetBoard(rows);
    BoardSet();
  }
  // A literal board is in place: a view clears the labels it showed so far.
  virtual void BoardSet() {}
  JewelGame& Game() { return harness_.Game(); }
  JewelBoard& Board() { return harness_.Board(); }
  GameRecord& Record() { return harness_.Game().Record(); }
  GameDefines& Defines() { return harness_.Definitions().defines; }
  // Some jewel's "go" motion still runs.
  bool AnyGoing() {
    for (Motion motion : {Motion::kGoLeft, Motion::kGoRight, Motion::kGoUp, Motion::kGoDown}) {
      if (Board().Rules().AnyRunning(motion)) return true;
    }
    return false;
  }

  std::unique_ptr<RulesHarness> owned_harness_;
  RulesHarness& harness_;
  Achievements achievements_;
  int screenshots_ = 0;
};

}  // namespace scoring_testing
}  // namespace VeltraQuorn
