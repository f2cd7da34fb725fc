#pragma once
// The scoring fixtures (tests/game/scoring_fixture.h) played on the harness that shows the game:
// the view's labels over the board, cleared whenever a test lays a literal board, and a way to
// hear which voices play.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <AL/al.h>

#include "audio/audio_device.h"
#include "audio/services.h"
#include "audio/sound.h"
#include "audio/sound_loaders.h"
#include "core/content_loader.h"
#include "core/strings.h"
#include "definitions/game_definitions.h"
#include "game/scoring_fixture.h"
#include "gameview/board_view.h"
#include "gameview/floating_label.h"
#include "gameview/sound_events.h"
#include "scene/emitter_node.h"
#include "support/shown_fixture.h"

namespace VeltraQuorn {
namespace scoring_testing {

template <class RulesFixture>
class ScoringShown : public game_harness::ShownFixture<RulesFixture> {
 protected:
  using game_harness::ShownFixture<RulesFixture>::ShownFixture;

  // The labels the view shows over the board.
  FloatingLabels& Labels() { return this->shown_.View().Effects().Labels(); }
  void BoardSet() override { Labels().Clear(); }
  // The texts of the board's labels.
  std::vector<std::string> LabelTexts() {
    std::vector<std::string> texts;
    for (const auto& label : Labels().Labels()) texts.push_back(NarrowString(label->Text()));
    return texts;
  }
  // A voice code's variant sounds in both voice sets, as the voice player loads them.
  std::vector<std::shared_ptr<Audio::Sound>> VoiceSounds(int32_t code) {
    std::vector<std::shared_ptr<Audio::Sound>> sounds;
    const GameDefinitions& definitions = this->shown_.Definitions();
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
      if (this->shown_.SoundDevice()->FindSource(sound, AL_PLAYING) != nullptr) return true;
    }
    return false;
  }
  void SilenceVoices() {
    Audio::AudioDevice& device = *this->shown_.SoundDevice();
    for (int32_t code = 0; code < SoundEvents::kVoiceCodes; ++code) {
      for (const auto& sound : VoiceSounds(code)) {
        while (auto* source = device.FindAnySource(*sound)) device.RemoveSource(source);
      }
    }
  }
};

// The scoring cases that also check what the player sees or hears, or the saved profile: over
// the pack.
class ScoringViewTest : public ScoringShown<ScoringTest> {};

}  // namespace scoring_testing
}  // namespace VeltraQuorn
