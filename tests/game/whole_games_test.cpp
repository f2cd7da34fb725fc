// Whole games of every mode on the rules alone, compared with the record kept beside this file
// (whole_games.txt): a random draw added or dropped anywhere, or a rule that scores or moves
// otherwise, changes some move's score, the generator or the last board. A change to the rules
// that is meant to change games is recorded again on purpose (docs/testing.md) and reviewed in
// the record's diff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/rules_harness.h"
#include "support/whole_games.h"

namespace VeltraQuorn {
namespace {

using game_harness::RulesHarness;

constexpr const char* kRecordVariable = "ZANTHELO_RECORD_WHOLE_GAMES";
constexpr size_t kScoresPerLine = 10;

// Each mode's game as lines led by the mode's name: its moves, score, frames and last generator
// state; the score as each move was made, ten to a line; its last board.
std::vector<std::string> PlayEachModeAsLines() {
  std::vector<std::string> lines;
  for (const game_harness::ModeGame& game : game_harness::ModeGames()) {
    game_harness::RulesOptions options;
    options.start_game = false;
    options.frame_seconds = 0.05f;
    RulesHarness harness(options);
    EXPECT_TRUE(harness.Ready()) << harness.Error();
    const game_harness::WholeGame played =
        game_harness::PlayWholeGame(harness, game.mode, game.player);
    EXPECT_TRUE(played.ended) << game.name << " did not end";
    EXPECT_GT(played.moves, 0) << game.name;
    lines.push_back(game.name + " moves " + std::to_string(played.moves) + " score " +
                    std::to_string(played.score) + " frames " +
                    std::to_string(played.trace.size()) + " random " +
                    std::to_string(harness.Context().random.State()));
    for (size_t first = 0; first < played.move_scores.size(); first += kScoresPerLine) {
      std::string line = game.name + " scores";
      for (size_t i = first; i < first + kScoresPerLine && i < played.move_scores.size(); ++i)
        line += " " + std::to_string(played.move_scores[i]);
      lines.push_back(line);
    }
    lines.push_back(game.name + " board " + harness.BoardText());
  }
  return lines;
}

std::vector<std::string> ReadRecord(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

bool WriteRecord(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path);
  out << "# Whole games of every mode on the rules alone (whole_games_test.cpp). Record again\n"
         "# only on purpose: ZANTHELO_RECORD_WHOLE_GAMES=1 (docs/testing.md).\n";
  for (const std::string& line : lines) out << line << '\n';
  return out.good();
}

TEST(WholeGames, EachModePlaysAsRecorded) {
  const std::string path = ZANTHELO_WHOLE_GAMES_RECORD;
  const std::vector<std::string> played = PlayEachModeAsLines();
  if (const char* record = std::getenv(kRecordVariable); record != nullptr && *record == '1') {
    ASSERT_TRUE(WriteRecord(path, played)) << "cannot write " << path;
    GTEST_SKIP() << "recorded " << path;
  }
  const std::vector<std::string> recorded = ReadRecord(path);
  ASSERT_FALSE(recorded.empty()) << "no record in " << path;
  for (size_t i = 0; i < played.size() && i < recorded.size(); ++i)
    ASSERT_EQ(played[i], recorded[i]) << "the first difference, at record line " << i;
  EXPECT_EQ(played.size(), recorded.size());
}

}  // namespace
}  // namespace VeltraQuorn
