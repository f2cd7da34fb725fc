#pragma once
// The jewel-game tests of scoring, mode 1, labels and the ending: a headless game with
// achievements and counted screenshots. The rules run without the content pack; the view
// fixtures run over it, with the view's labels and a way to hear which voices play.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <AL/al.h>

#include "audio/audio_device.h"
#include "audio/services.h"
#include "audio/sound.h"
#include "audio/sound_loaders.h"
#include "core/clocks.h"
#include "core/content_loader.h"
#include "core/player_profile.h"
#include "core/services.h"
#include "core/strings.h"
#include "definitions/game_definitions.h"
#include "definitions/records.h"
#include "game/achievements.h"
#include "game/board_actions.h"
#include "game/game_record.h"
#include "game/jewel_board.h"
#include "game/jewel_game.h"
#include "game/labels.h"
#include "game/mode_states.h"
#include "gameview/board_view.h"
#include "gameview/floating_label.h"
#include "gameview/services.h"
#include "gameview/sound_events.h"
#include "scene/emitter_node.h"
#include "support/game_harness.h"

namespace VeltraQuorn {
namespace scoring_testing {

// A delay no test waits out: what it holds back never comes.
inline constexpr float kNever = 1.0e6f;

using game_harness::BottomRows;
using game_harness::GameHarness;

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
  explicit ScoringTest(const game_harness::Options& options = game_harness::RulesOnly())
      : harness_(options) {}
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
    ClearLabels();
  }
  // The view's labels, when there is a view, are cleared.
  void ClearLabels() {
    if (harness_.HasView()) Labels().Clear();
  }
  JewelGame& Game() { return harness_.Game(); }
  JewelBoard& Board() { return harness_.Board(); }
  GameRecord& Record() { return harness_.Game().Record(); }
  GameDefines& Defines() { return harness_.Definitions().defines; }
  // The labels the view shows over the board.
  FloatingLabels& Labels() { return harness_.View().Effects().Labels(); }
  // Some jewel's "go" motion still runs.
  bool AnyGoing() {
    for (Motion motion : {Motion::kGoLeft, Motion::kGoRight, Motion::kGoUp, Motion::kGoDown}) {
      if (Board().Rules().AnyRunning(motion)) return true;
    }
    return false;
  }
  // A voice code's variant sounds in both voice sets, as the voice player loads them.
  std::vector<std::shared_ptr<Audio::Sound>> VoiceSounds(int32_t code) {
    std::vector<std::shared_ptr<Audio::Sound>> sounds;
    const GameDefinitions& definitions = harness_.Definitions();
    const int32_t entry = VoiceoverEntryOfCode(code);
    auto* loader = Services::VoiceLoaderSlot.Get();
    if (entry < 0 || loader == nullptr) return sounds;
    for (int32_t voice = 0; voice < 2; ++voice) {
      for (const std::string& name :
           definitions.voiceovers[static_cast<size_t>(entry)].voices[static_cast<size_t>(voice)]) {
        if (auto sound = loader->Load(definitions.GetVoiceFolder(voice) + name))
          sounds.push_back(sound);
      }
    }
    return sounds;
  }
  // Whether a voice of the code plays now; no frame passes in these tests, so a voice played by
  // the step under test still plays.
  bool VoicePlays(int32_t code) {
    for (const auto& sound : VoiceSounds(code)) {
      if (harness_.SoundDevice()->FindSource(sound, AL_PLAYING) != nullptr) return true;
    }
    return false;
  }
  void SilenceVoices() {
    for (int32_t code = 0; code < SoundEvents::kVoiceCodes; ++code) {
      for (const auto& sound : VoiceSounds(code)) {
        while (auto* source = harness_.SoundDevice()->FindAnySource(*sound))
          harness_.SoundDevice()->RemoveSource(source);
      }
    }
  }
  // The texts and positions of the board's labels.
  std::vector<std::string> LabelTexts() {
    std::vector<std::string> texts;
    for (const auto& label : Labels().Labels()) texts.push_back(NarrowString(label->Text()));
    return texts;
  }

  GameHarness harness_;
  Achievements achievements_;
  int screenshots_ = 0;
};

// The cases that also check what the player sees or hears, or the saved profile: over the pack.
class ScoringViewTest : public ScoringTest {
 protected:
  ScoringViewTest() : ScoringTest({}) {}
};

// One whole game on its own harness (frames of 0.05 s), from the mode screen's start until its
// ending has run, shown by its view or unseen. Before each frame the player may act; it counts
// what it did in moves.
struct WholeGame {
  int32_t score = 0;
  int32_t moves = 0;
  std::vector<game_harness::TraceFrame> trace;
};
using WholePlayer = std::function<void(GameHarness& harness, int frame, WholeGame& played)>;

inline WholeGame PlayWholeGameOf(int32_t mode, const WholePlayer& player, bool view = true,
                                 int max_frames = 100000) {
  WholeGame played;
  game_harness::Options options;
  options.start_game = false;
  options.frame_seconds = 0.05f;
  options.view = view;
  GameHarness harness(options);
  EXPECT_TRUE(harness.Ready()) << harness.Error();
  if (!harness.Ready()) return played;
  // The praise counters run for the whole run, which a harness stands for: each replay starts
  // them where a fresh run does.
  harness.StartGame(mode);
  harness.SetTracing(true);
  for (int frame = 0; frame < max_frames && !harness.Game().IsEndSequenceFinished(); ++frame) {
    player(harness, frame, played);
    harness.Frame();
  }
  EXPECT_TRUE(harness.Game().IsEndSequenceFinished()) << "the game did not end";
  played.score = harness.Game().Record().score;
  played.trace = harness.Trace();
  return played;
}

// The players of the whole games, each defined beside its mode's tests.
// Mode 1: the first swap that makes a line, whenever the board is full and at rest.
void SwapFirstLine(GameHarness& harness, int frame, WholeGame& played);
// Modes 2 and 6: the largest cluster; in mode 6 every third move turns gravity instead.
void TakeLargestClusters(GameHarness& harness, int frame, WholeGame& played);
// Mode 3: the first swap that makes a line, and every resting bomb set off.
void SwapLinesAndSetOffBombs(GameHarness& harness, int frame, WholeGame& played);
// Modes 4 and 5: a jewel sent to a reachable free cell; in mode 4 every special set off.
WholePlayer WalkingPlayer(int32_t mode);

// The same player twice: the same moves, score and frames.
inline void ExpectPlayedTheSameTwice(const char* name, int32_t mode, const WholePlayer& player) {
  const WholeGame first = PlayWholeGameOf(mode, player);
  EXPECT_GT(first.moves, 0);
  EXPECT_GT(first.score, 0);
  const WholeGame second = PlayWholeGameOf(mode, player);
  EXPECT_EQ(second.score, first.score);
  EXPECT_EQ(second.moves, first.moves);
  ASSERT_EQ(second.trace.size(), first.trace.size());
  EXPECT_TRUE(second.trace == first.trace);
  std::printf("%s: %d moves, score %d, %zu frames\n", name, first.moves, first.score,
              first.trace.size());
}

// The same player with the game shown and unseen: the same moves, score and frames, since the
// rules never ask what the view shows.
inline void ExpectTheSameWithoutAView(const char* name, int32_t mode, const WholePlayer& player) {
  const WholeGame shown = PlayWholeGameOf(mode, player, true);
  EXPECT_GT(shown.moves, 0);
  const WholeGame unseen = PlayWholeGameOf(mode, player, false);
  EXPECT_EQ(unseen.score, shown.score);
  EXPECT_EQ(unseen.moves, shown.moves);
  ASSERT_EQ(unseen.trace.size(), shown.trace.size());
  EXPECT_TRUE(unseen.trace == shown.trace);
  std::printf("%s without a view: %d moves, score %d, %zu frames\n", name, unseen.moves,
              unseen.score, unseen.trace.size());
}

}  // namespace scoring_testing
}  // namespace VeltraQuorn
