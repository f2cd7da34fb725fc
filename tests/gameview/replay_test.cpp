// Whole games replayed in another process. Two runs in one process share its address-space
// layout, environment and heap history, so a rule seeded from an address or the clock, reading
// memory it never set, or formatting through the locale can still agree with itself there; a
// fresh copy of this binary under another locale and time zone, with its new heap memory filled
// with a pattern, shows it.

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "whole_game.h"

extern char** environ;

namespace VeltraQuorn {
namespace {

using namespace scoring_testing;

constexpr const char* kTraceFileVariable = "ZANTHELO_REPLAY_TRACE_FILE";
constexpr const char* kWriterCase = "WholeGameReplay.WritesEachModesGameForAnotherProcess";

// Every mode's game as lines: its moves and score, then each frame's number, state, generator
// state, score and board, each line led by the mode's name.
std::vector<std::string> PlayEachModeAsLines() {
  std::vector<std::string> lines;
  for (const game_harness::ModeGame& game : game_harness::ModeGames()) {
    const WholeGame played = PlayWholeGameOf(game.mode, game.player);
    const std::string& name = game.name;
    lines.push_back(name + " moves " + std::to_string(played.moves) + " score " +
                    std::to_string(played.score) + " frames " +
                    std::to_string(played.trace.size()));
    for (const game_harness::TraceFrame& frame : played.trace) {
      lines.push_back(name + " frame " + std::to_string(frame.frame) + " " + frame.state + " " +
                      std::to_string(frame.random_state) + " " + std::to_string(frame.score) + " " +
                      frame.board);
    }
  }
  return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// This process's environment without the test runner's settings (so the child runs only the
// writer and writes no report of its own), under another locale and time zone, with heap memory
// filled with a pattern, and naming the file to write.
std::vector<std::string> ChildEnvironment(const std::string& trace_file) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    if (name.rfind("GTEST_", 0) == 0 || name.rfind("LC_", 0) == 0 || name == "LANG" ||
        name == "TZ" || name == "MALLOC_PERTURB_" || name == kTraceFileVariable) {
      continue;
    }
    variables.push_back(variable);
  }
  for (const char* added : {"LANG=tr_TR.UTF-8", "LC_ALL=tr_TR.UTF-8", "TZ=Pacific/Chatham",
                            "MALLOC_PERTURB_=165", "GTEST_COLOR=no"}) {
    variables.emplace_back(added);
  }
  variables.push_back(std::string(kTraceFileVariable) + "=" + trace_file);
  return variables;
}

// Starts this binary's writer case; -1 when it cannot start.
pid_t StartWriter(const std::string& trace_file) {
  std::vector<std::string> variables = ChildEnvironment(trace_file);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = std::string("--gtest_filter=") + kWriterCase;
  char* arguments[] = {program.data(), filter.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0)
    return -1;
  return pid;
}

// The writer's half: does nothing unless a parent named the file.
TEST(WholeGameReplay, WritesEachModesGameForAnotherProcess) {
  const char* path = std::getenv(kTraceFileVariable);
  if (path == nullptr) GTEST_SKIP() << "run by WholeGame.EachModePlaysTheSameInAnotherProcess";
  std::ofstream out(path);
  for (const std::string& line : PlayEachModeAsLines()) out << line << '\n';
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

TEST(WholeGame, EachModePlaysTheSameInAnotherProcess) {
  test_support::TempFolder folder("replay");
  const std::string trace_file = (folder / "games.txt").string();
  const pid_t writer = StartWriter(trace_file);
  ASSERT_GT(writer, 0) << "cannot start " << kWriterCase;
  // The two processes play side by side.
  const std::vector<std::string> here = PlayEachModeAsLines();
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed: " << status;
  const std::vector<std::string> there = ReadLines(trace_file);
  ASSERT_FALSE(there.empty()) << "the writer skipped or wrote nothing";
  for (size_t i = 0; i < here.size() && i < there.size(); ++i) {
    ASSERT_EQ(there[i], here[i]) << "the first difference, at line " << i;
  }
  EXPECT_EQ(there.size(), here.size());
}

}  // namespace
}  // namespace VeltraQuorn
