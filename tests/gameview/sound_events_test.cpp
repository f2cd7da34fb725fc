/*
 * Drives the player that turns sound codes into playing sources, and the volume sliders that work
 * through it. A test writes file names into the definitions, puts short WAV files in memory, calls
 * the player and reads the device's source list to see what started. Codes select a slot in a
 * table of names, the profile selects voice set, soundtrack folder and volumes, and the loaders
 * cache the decoded files. The loopback device moves on when a test renders frames, so sounds
 * started in a row overlap until PlayOut. Tests null pointers in the shared context to take a
 * service away.
 */
#include "gameview/sound_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_links.h"
#include "audio/services.h"
#include "audio/sound_loaders.h"
#include "audio_fixtures.h"
#include "core/clocks.h"
#include "core/game_random.h"
#include "core/player_profile.h"
#include "core/profile_links.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "game/game_context.h"
#include "gameview/jewel_game_window.h"
#include "gameview/run_context.h"
#include "support/recorders.h"

namespace {

using Audio::AudioDevice;
using Audio::CSSampleHandler;
using Audio::SoundSource;
using audio_test::MemoryFiles;

// The loaders are built with this prefix and AddSound puts it before the name, so names in the
// definitions and in the expectations leave it out.
constexpr const char* kRoot = "sounds/";
// Enough frames to play every test sound (0.1 s) to its end.
constexpr int kPastTheEnd = 8192;

// A loopback device, the three sound loaders over in-memory files, definitions filled by the
// test, a profile without a file, and the player under test, all in the player's context. The
// profile's links still reach the device and the definitions through the service table.
class SoundEventsTest : public ::testing::Test {
 protected:
  // The player reads its services from the context, while the profile's links look in the service
  // table, so both must be filled. With the links installed, a volume that a test sets on the
  // profile reaches the device's groups.
  void SetUp() override {
    Audio::InstallProfileLinks();
    ASSERT_TRUE(device_.Initialize());

    // The player joins a folder from here with a bare file name. With soundtrack 0 the menu music
    // is music/one/menu.wav, with soundtrack 1 music/two/menu.wav.
    definitions_.defines.MenuMusic = "menu.wav";
    definitions_.defines.MaleVoiceoversPath = "voices/male/";
    definitions_.defines.FemaleVoiceoversPath = "voices/female/";
    definitions_.defines.MarovelinMusicPath = "music/one/";
    definitions_.defines.BrevantMusicPath = "music/two/";
    // Valid modes are 0 to 5; the tests use 6 as the first index past the end.
    definitions_.modes.resize(6);
    profile_.SetSoundtrack(0);

    Services::AudioDeviceSlot.Register(&device_);
    Services::GameDefinitionsSlot.Register(&definitions_);
    loaders_.Register();
    Publish();
  }

  // Every service the player may need, in its context.
  void Publish() {
    // Also called in the middle of a test to put back pointers that it set to null. It does not
    // touch the running mode, which a test must restore with StartGame.
    context_.definitions = &definitions_;
    context_.audio = &device_;
    context_.profile = &profile_;
    context_.voices = &loaders_.voices;
    context_.effects = &loaders_.effects;
    context_.music = &loaders_.music;
    context_.SetSoundEvents(&events_);
  }

  // Shutdown has to come first: it must leave the three caches empty, even of sounds that no
  // source plays. DeleteUnused can then drop the sample handlers, and a count above zero means
  // that something still holds one.
  void TearDown() override {
    device_.Shutdown();
    EXPECT_EQ(loaders_.voices.Size() + loaders_.effects.Size() + loaders_.music.Size(), 0u);
    CSSampleHandler::DeleteUnused();
    EXPECT_EQ(CSSampleHandler::Count(), 0u);
  }

  // A 0.1 s mono file below the sounds folder.
  void AddSound(const std::string& name) {
    // The length is 4410 samples at the device's own rate, so the 8192 frames that PlayOut renders
    // run well past the end.
    files_.Add(kRoot + name,
               audio_test::MakeWav(1, AudioDevice::kFrequency, 16,
                                   audio_test::SamplesToBytes(audio_test::RampSamples(4410))));
  }

  // The board window tells the player which mode its game plays.
  void StartGame() { events_.SetRunningMode(SelectedMode().load()); }
  // After this PlayModeSound and UpdateModeMusic have no mode to look names up in and start
  // nothing.
  void EndGame() { events_.SetRunningMode(SoundEvents::kNoGame); }

  // The names of the sources, newest first, without the sounds folder.
  std::vector<std::string> Playing() const {
    // The device keeps its newest source at the front, so index 0 is the sound started last.
    // Cutting off the root's seven characters relies on the sound's name beginning with it.
    std::vector<std::string> names;
    for (const auto& source : device_.Sources()) {
      names.push_back(source->GetSound()->Name().substr(std::string(kRoot).size()));
    }
    return names;
  }
  // Needs at least one source, since front() on an empty list is undefined. The reference ends
  // with the source, so take it again after a removal or PlayOut.
  const SoundSource& Newest() const { return *device_.Sources().front(); }
  static float Gain(const SoundSource& source) {
    // OpenAL gains are not negative and a failed query leaves the variable alone, so -2 shows a
    // failure instead of passing for silence.
    ALfloat gain = -2.0f;
    alGetSourcef(source.Name(), AL_GAIN, &gain);
    return gain;
  }

  // Plays everything to its end and lets the device drop what stopped.
  void PlayOut() {
    // Two floats a frame, for the left and right channels. Rendering moves the sources on, but a
    // finished one stays listed until Update drops it. A looping source survives both steps.
    std::vector<float> mix(kPastTheEnd * 2);
    device_.RenderLoopback(mix.data(), kPastTheEnd);
    device_.Update();
  }
  // Takes the front again on each round because a removal changes the list being read. It works
  // without rendering, so looping music goes too.
  void RemoveAllSources() {
    while (!device_.Sources().empty()) device_.RemoveSource(device_.Sources().front().get());
  }

  MemoryFiles files_;
  AudioDevice device_{AudioDevice::Output::kLoopback};
  GameDefinitions definitions_;
  PlayerProfile profile_;
  Audio::SoundLoaders loaders_{kRoot};
  VeltraQuorn::RunContext context_;
  SoundEvents events_{context_};
};

// The slot is the code minus 71, so code 71 plays m0.wav and code 72 plays m1.wav. The gain of -1
// stands for no gain of the caller's own; a value such as 0.25 is used as given.
TEST_F(SoundEventsTest, MenuSoundCodesNameTheMenuSoundTable) {
  for (int i = 0; i < kMenuSoundCount; ++i) {
    definitions_.menu_sounds[static_cast<size_t>(i)] = "menu/m" + std::to_string(i) + ".wav";
    AddSound(definitions_.menu_sounds[static_cast<size_t>(i)]);
  }
  for (int32_t code = kMenuSoundDefault; code <= kMenuSoundScreenshot; ++code) {
    events_.PlayUiSound(code, false, -1.0f);
    ASSERT_EQ(device_.SourceCount(), 1u) << code;
    EXPECT_EQ(Playing()[0], "menu/m" + std::to_string(code - 71) + ".wav");
    RemoveAllSources();
  }
  // Codes 70 and 93 lie just outside the menu range at either end; 93 is already the first mode
  // sound.
  for (int32_t code : {70, 93, -1}) events_.PlayUiSound(code, false, -1.0f);
  // An empty name in a valid slot is a sound left out: the code is accepted and nothing starts.
  definitions_.menu_sounds[1].clear();
  events_.PlayUiSound(kMenuSoundBack, false, -1.0f);
  EXPECT_EQ(device_.SourceCount(), 0u);
}

// The slot is the code minus 93, so codes 93 to 112 cover slots 0 to 19 of the running mode's
// record. Selecting a mode is not enough: until the player is told that a game runs, the same code
// stays silent.
TEST_F(SoundEventsTest, ModeSoundCodesNameTheRunningModesSounds) {
  for (int k = 0; k < kModeSoundCount; ++k) {
    definitions_.modes[2].sounds[static_cast<size_t>(k)] = "mode/s" + std::to_string(k) + ".wav";
    AddSound(definitions_.modes[2].sounds[static_cast<size_t>(k)]);
  }
  SelectedMode() = 2;
  events_.PlayModeSound(kModeSoundGameStart, false);
  EXPECT_EQ(device_.SourceCount(), 0u) << "no game is running";

  StartGame();
  for (int32_t code = 93; code <= 112; ++code) {
    events_.PlayModeSound(code, false);
    ASSERT_EQ(device_.SourceCount(), 1u) << code;
    EXPECT_EQ(Playing()[0], "mode/s" + std::to_string(code - 93) + ".wav");
    EXPECT_FLOAT_EQ(Gain(Newest()), device_.GroupGain(Audio::kGroupSounds));
    RemoveAllSources();
  }
  for (int32_t code : {92, 113}) events_.PlayModeSound(code, false);
  events_.SetRunningMode(6);  // past the six records
  events_.PlayModeSound(kModeSoundGameStart, false);
  // A negative mode must be refused before it is used as an index, just as one past the end is.
  events_.SetRunningMode(-2);
  events_.PlayModeSound(kModeSoundGameStart, false);
  EXPECT_EQ(device_.SourceCount(), 0u);
}

// Codes 0 to 62 equal their entry, and from 63 on the entry is one higher: 63 plays e64.wav and 69
// plays e70.wav. Entry 63 has files here too, so a player that failed to skip it would be heard
// playing e63.wav.
TEST_F(SoundEventsTest, VoiceCodesSkipEntry63AndFollowTheProfilesVoice) {
  for (int entry = 0; entry < kVoiceoverCount; ++entry) {
    std::string name = "e" + std::to_string(entry) + ".wav";
    // One variant for each voice set leaves the random pick no choice, so the expected name is
    // certain.
    definitions_.voiceovers[static_cast<size_t>(entry)].voices = {{{name}, {name}}};
    AddSound("voices/male/" + name);
    AddSound("voices/female/" + name);
  }
  struct Case {
    int32_t code;
    int32_t voice;
    const char* played;  // null: nothing
  };
  const Case cases[] = {
      {0, 0, "voices/male/e0.wav"},
      {62, 0, "voices/male/e62.wav"},
      {63, 0, "voices/male/e64.wav"},
      {69, 0, "voices/male/e70.wav"},
      {63, 1, "voices/female/e64.wav"},
      {2, 1, "voices/female/e2.wav"},
      {70, 0, nullptr},
      {-1, 0, nullptr},
      {2, 2, nullptr},  // a voice set without a list
  };
  for (const Case& c : cases) {
    // The voice set is read when a voice is played, so a change in the profile counts from the
    // next call.
    profile_.SetVoiceSet(c.voice);
    events_.PlayVoice(c.code);
    if (c.played == nullptr) {
      EXPECT_EQ(device_.SourceCount(), 0u) << c.code;
    } else {
      ASSERT_EQ(device_.SourceCount(), 1u) << c.code;
      EXPECT_EQ(Playing()[0], c.played);
    }
    RemoveAllSources();
  }
}

TEST_F(SoundEventsTest, PickVariantAvoidsTheRecentPicksOfItsEvent) {
  const std::vector<std::string> four = {"a", "b", "c", "d"};
  std::string name;
  int32_t index = 0;
  // The draws from state 0 are 38, 7719, 21238, 2437, 8855, ...: each picks among the variants
  // not in the last two picks.
  std::vector<int32_t> picks;
  // Four variants remember two picks. 38 % 4 gives 2; 7719 % 3 is 0, the first of {0, 1, 3}; 21238
  // % 2 is 0, the first of {1, 3}; 2437 % 2 is 1, the second of {2, 3}; 8855 % 2 is 1, the second
  // of {0, 2}.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(events_.PickVariant(7, four, name, index));
    EXPECT_EQ(name, four[static_cast<size_t>(index)]);
    picks.push_back(index);
  }
  EXPECT_EQ(picks, (std::vector<int32_t>{2, 0, 1, 3, 2}));
  // The history runs from oldest to newest and is cut to the last two picks.
  EXPECT_EQ(events_.History(7), (std::vector<int32_t>{3, 2}));
  EXPECT_TRUE(events_.History(8).empty()) << "each event has its own history";

  const std::vector<std::string> two = {"x", "y"};
  int32_t last = -1;
  for (int i = 0; i < 8; ++i) {
    // Two variants remember one pick, which leaves one candidate, so the index flips between 0 and
    // 1 whatever is drawn.
    ASSERT_TRUE(events_.PickVariant(10, two, name, index));
    if (last >= 0) {
      EXPECT_EQ(index, 1 - last) << "two variants alternate";
    }
    last = index;
  }

  const std::vector<std::string> five = {"1", "2", "3", "4", "5"};
  std::vector<int32_t> seen;
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(events_.PickVariant(20, five, name, index));
    // Five variants remember three picks, so an index must differ from the three before it. The
    // second condition covers the first picks, when fewer than three exist.
    for (size_t back = 1; back <= 3 && back <= seen.size(); ++back) {
      EXPECT_NE(index, seen[seen.size() - back]);
    }
    seen.push_back(index);
    EXPECT_LE(events_.History(20).size(), 3u);
  }

  // One variant: always it, and the generator still steps once per pick.
  uint32_t before = context_.random.State();
  ASSERT_TRUE(events_.PickVariant(30, {"only"}, name, index));
  EXPECT_EQ(index, 0);
  // The product wraps at 32 bits, as the generator's own state does. From state 0 one step gives
  // 2531011, and shifting that right by 16 bits gives 38, the first draw listed above.
  EXPECT_EQ(context_.random.State(), before * 214013u + 2531011u);
  EXPECT_TRUE(events_.History(30).empty());

  // No variant: nothing picked and no draw.
  before = context_.random.State();
  // A failed pick also resets its outputs, so a name and index left from an earlier call cannot be
  // mistaken for a result.
  EXPECT_FALSE(events_.PickVariant(31, {}, name, index));
  EXPECT_EQ(name, "");
  EXPECT_EQ(index, -1);
  EXPECT_EQ(context_.random.State(), before);
  // Four usable variants do not help here: 70 is past the last voice code, 69, and has no history
  // to keep.
  EXPECT_FALSE(events_.PickVariant(70, four, name, index));
}

TEST_F(SoundEventsTest, AShorterListAfterAVoiceChangeNeverSilencesTheEvent) {
  std::string name;
  int32_t index = 0;
  // From state 0, four variants pick 2, 0, 1: the two picks they remember cover every entry of
  // the other voice's two-entry list, and then its one-entry list.
  const std::vector<std::string> four = {"a", "b", "c", "d"};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(events_.PickVariant(6, four, name, index));
  ASSERT_EQ(events_.History(6), (std::vector<int32_t>{0, 1}));
  // The history {0, 1} is first cut to the one pick that two variants may remember, {1}. That
  // leaves index 0 as the candidate; without the cut both entries would be barred and nothing
  // could be picked.
  ASSERT_TRUE(events_.PickVariant(6, {"x", "y"}, name, index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(events_.History(6), (std::vector<int32_t>{0}));
  ASSERT_TRUE(events_.PickVariant(6, {"only"}, name, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(events_.History(6).empty());

  // Five variants remember three picks; a two-entry list then remembers one.
  const std::vector<std::string> five = {"1", "2", "3", "4", "5"};
  // These picks may hold indices 2 to 4, which the two-entry list does not have. They must neither
  // block a pick nor keep the history longer than one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(events_.PickVariant(5, five, name, index));
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(events_.PickVariant(5, {"x", "y"}, name, index)) << i;
    EXPECT_EQ(events_.History(5).size(), 1u);
  }
}

TEST_F(SoundEventsTest, PlayVoiceAlternatesVariantsAndStaysSilentWithoutAFile) {
  definitions_.voiceovers[2].voices[0] = {"start_1.wav", "start_2.wav"};
  AddSound("voices/male/start_1.wav");
  AddSound("voices/male/start_2.wav");
  events_.PlayVoice(2);
  events_.PlayVoice(2);
  events_.PlayVoice(2);
  // No frames were rendered, so the three voices are still listed, newest first: index 0 is the
  // third call and index 2 the first. With two variants these two must match.
  std::vector<std::string> played = Playing();
  ASSERT_EQ(played.size(), 3u);
  EXPECT_NE(played[0], played[1]);
  EXPECT_EQ(played[0], played[2]);

  // An entry whose file is missing plays nothing; one without variants too.
  RemoveAllSources();
  definitions_.voiceovers[3].voices[0] = {"missing.wav"};
  events_.PlayVoice(3);
  events_.PlayVoice(4);
  EXPECT_EQ(device_.SourceCount(), 0u);
}

TEST_F(SoundEventsTest, LoadAheadCachesAModesOpeningWithoutPlayingOrDrawingAVariant) {
  definitions_.voiceovers[2].voices[0] = {"start_1.wav", "start_2.wav"};
  definitions_.voiceovers[3].voices[0] = {"gone.wav"};
  definitions_.voiceovers[2].voices[1] = {"her_start.wav"};
  definitions_.modes[1].sounds[0] = "mode/start.wav";
  definitions_.modes[1].sounds[2] = "mode/bonus.wav";
  definitions_.modes[1].sounds[3] = "mode/refill.wav";
  for (const char* name :
       {"voices/male/start_1.wav", "voices/male/start_2.wav", "voices/female/her_start.wav",
        "mode/start.wav", "mode/bonus.wav", "mode/refill.wav"}) {
    AddSound(name);
  }
  const uint32_t random_before = context_.random.State();
  // Codes 70 and 113 lie outside the mode sounds 93 to 112 and must be passed over. Three mode
  // files exist but two are asked for, so a count of two also shows that the rest of the record
  // was not loaded.
  const int32_t codes[] = {kModeSoundGameStart, kModeSoundBonusStart, 70, 113};
  events_.LoadAhead(1, 2, codes);
  // The male voice's two files and the two sounds asked for; nothing plays, and no
  // variant is drawn from the game's generator, which the first board draws from next.
  EXPECT_EQ(loaders_.voices.Size(), 2u);
  EXPECT_EQ(loaders_.effects.Size(), 2u);
  EXPECT_EQ(loaders_.music.Size(), 0u);
  EXPECT_EQ(device_.SourceCount(), 0u);
  EXPECT_TRUE(events_.History(2).empty());
  EXPECT_EQ(context_.random.State(), random_before);

  // What the opening then plays comes from the caches.
  SelectedMode() = 1;
  StartGame();
  events_.PlayVoice(2);
  events_.PlayModeSound(kModeSoundGameStart, false);
  events_.PlayModeSound(kModeSoundBonusStart, false);
  EXPECT_EQ(device_.SourceCount(), 3u);
  // Unchanged counts show that the three sounds just started were found in the caches and not
  // loaded a second time.
  EXPECT_EQ(loaders_.voices.Size(), 2u);
  EXPECT_EQ(loaders_.effects.Size(), 2u);

  // A missing file, or a voice code, voice or mode that does not exist, loads nothing.
  RemoveAllSources();
  // Starts from empty caches, so that the final sum counts only what the calls below load.
  loaders_.UnloadAll();
  // In turn: voice code 3, whose file was never added; the first code past the voices; a mode past
  // the six together with voice -1; and last a voice set without a list.
  events_.LoadAhead(1, 3, {});
  events_.LoadAhead(1, SoundEvents::kVoiceCodes, {});
  events_.LoadAhead(6, -1, codes);
  profile_.SetVoiceSet(2);
  events_.LoadAhead(1, 2, {});
  EXPECT_EQ(loaders_.voices.Size() + loaders_.effects.Size(), 0u);
}

TEST_F(SoundEventsTest, OnlyIfNotPlayingWaitsForTheSameSoundToEnd) {
  definitions_.menu_sounds[0] = "click.wav";
  // Code 104 is kModeSoundLanded, which makes its slot 11.
  definitions_.modes[0].sounds[104 - 93] = "landed.wav";
  AddSound("click.wav");
  AddSound("landed.wav");
  StartGame();

  events_.PlayUiSound(kMenuSoundDefault, true, -1.0f);
  events_.PlayUiSound(kMenuSoundDefault, true, -1.0f);
  EXPECT_EQ(device_.SourceCount(), 1u);
  events_.PlayUiSound(kMenuSoundDefault, false, -1.0f);
  EXPECT_EQ(device_.SourceCount(), 2u) << "without the test the same sound plays again";

  events_.PlayModeSound(kModeSoundLanded, true);
  events_.PlayModeSound(kModeSoundLanded, true);
  // Two clicks and one landing sound: the flag looks for the same sound, so the clicks still
  // playing do not hold the landing sound back.
  EXPECT_EQ(device_.SourceCount(), 3u);

  // Once the earlier sources have ended and been dropped, the flag no longer holds the sound back.
  PlayOut();
  EXPECT_EQ(device_.SourceCount(), 0u);
  events_.PlayModeSound(kModeSoundLanded, true);
  events_.PlayUiSound(kMenuSoundDefault, true, 0.25f);
  ASSERT_EQ(device_.SourceCount(), 2u);
  EXPECT_FLOAT_EQ(Gain(Newest()), 0.25f) << "the caller's gain";
}

TEST_F(SoundEventsTest, MuteSilencesEverythingAndUnmuteRestoresTheProfileVolumes) {
  definitions_.voiceovers[0].voices[0] = {"hello.wav"};
  definitions_.menu_sounds[0] = "click.wav";
  AddSound("voices/male/hello.wav");
  AddSound("click.wav");
  AddSound("music/one/menu.wav");
  profile_.SetEffectsVolume(0.5f);
  profile_.SetMusicVolume(0.25f);
  profile_.SetVoiceVolume(0.8f);
  EXPECT_FLOAT_EQ(device_.GroupGain(Audio::kGroupSounds), 0.5f) << "the profile reaches groups";

  events_.PlayVoice(0);
  // A voice starts at the voice volume, 0.8, although it belongs to the sounds group, whose gain
  // is 0.5.
  EXPECT_FLOAT_EQ(Gain(Newest()), 0.8f);
  events_.RestartMenuMusic();
  EXPECT_FLOAT_EQ(Gain(Newest()), 0.25f);

  events_.Mute();
  EXPECT_TRUE(events_.IsMuted());
  EXPECT_FLOAT_EQ(device_.GroupGain(Audio::kGroupSounds), 0.0f);
  EXPECT_FLOAT_EQ(device_.GroupGain(Audio::kGroupMusic), 0.0f);
  // Muting must reach the sources that already play as well as the group gains; the calls below
  // check that sources started while muted are silent too.
  for (const auto& source : device_.Sources()) EXPECT_FLOAT_EQ(Gain(*source), 0.0f);
  events_.PlayVoice(0);
  EXPECT_FLOAT_EQ(Gain(Newest()), 0.0f);
  events_.PlayUiSound(kMenuSoundDefault, false, -1.0f);
  EXPECT_FLOAT_EQ(Gain(Newest()), 0.0f);

  // Unmute sets gains by group, so the voices already playing come back at 0.5 and not at the 0.8
  // they started with. A voice started afterwards takes 0.8 again.
  events_.Unmute();
  EXPECT_FALSE(events_.IsMuted());
  for (const auto& source : device_.Sources()) {
    // Voice-overs too take the effects volume of their group.
    EXPECT_FLOAT_EQ(Gain(*source), source->Group() == Audio::kGroupMusic ? 0.25f : 0.5f);
  }
  events_.PlayVoice(0);
  EXPECT_FLOAT_EQ(Gain(Newest()), 0.8f);

  // Only the context's own player mutes.
  context_.SetSoundEvents(nullptr);
  events_.Mute();
  EXPECT_FALSE(events_.IsMuted());
  EXPECT_FLOAT_EQ(device_.GroupGain(Audio::kGroupSounds), 0.5f);
}

TEST_F(SoundEventsTest, APlaylistOfSeveralTracksPlaysEachOnceInOrder) {
  definitions_.modes[0].music[0] = {"t0.wav", "t1.wav", "t2.wav"};
  for (const char* track : {"t0.wav", "t1.wav", "t2.wav"})
    AddSound(std::string("music/one/") + track);
  StartGame();

  std::vector<std::string> order;
  for (int frame = 0; frame < 5; ++frame) {
    // Moves on by one track when no track plays, and wraps after the last. PlayOut ends the track
    // in each round, so five rounds give t0, t1, t2, t0, t1.
    events_.UpdateModeMusic();
    events_.UpdateModeMusic();  // a track that plays is never started twice
    ASSERT_EQ(device_.SourceCount(), 1u);
    EXPECT_FALSE(Newest().IsLooping());
    EXPECT_EQ(Newest().Group(), Audio::kGroupMusic);
    order.push_back(Playing()[0]);
    PlayOut();
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"music/one/t0.wav", "music/one/t1.wav", "music/one/t2.wav",
                                      "music/one/t0.wav", "music/one/t1.wav"}));

  // A new game from the mode screen starts the list over; a restart keeps the position.
  events_.SetModeTrackIndex(SoundEvents::kNoModeTrack);
  events_.UpdateModeMusic();
  EXPECT_EQ(Playing()[0], "music/one/t0.wav");
}

TEST_F(SoundEventsTest, AGamesMusicStartsWhenTheWindowMakesTheGameAndOnlyOnce) {
  definitions_.modes[3].music[0] = {"t0.wav", "t1.wav"};
  for (const char* track : {"t0.wav", "t1.wav"}) AddSound(std::string("music/one/") + track);
  FrameClock clock;
  VeltraQuorn::GameContext context{clock};
  context.sounds = &events_;
  {
    VeltraQuorn::JewelGameWindow window(context);
    // The second argument tells a new game, 0, from a restart, 1. A new game resets the playlist
    // and starts its music at once, before the first Update.
    window.StartGame(3, 0);
    EXPECT_EQ(Playing(), std::vector<std::string>{"music/one/t0.wav"});
    // The first updates keep the track that plays, and a restart goes on with it.
    window.Update();
    window.Update();
    window.StartGame(3, 1);
    window.Update();
    // Comparing the whole list also proves that no second track was laid over the first by the
    // updates or the restart.
    EXPECT_EQ(Playing(), std::vector<std::string>{"music/one/t0.wav"});
    // A new game from the mode screen starts the playlist over.
    PlayOut();
    // The track has ended, so a playlist that merely went on would play t1 here.
    window.StartGame(3, 0);
    EXPECT_EQ(Playing(), std::vector<std::string>{"music/one/t0.wav"});
    window.EndGame();
  }
  RemoveAllSources();
  loaders_.UnloadAll();
}

TEST_F(SoundEventsTest, ASingleTrackLoopsAndAMissingTrackIsSkipped) {
  definitions_.modes[0].music[0] = {"loop.wav"};
  AddSound("music/one/loop.wav");
  StartGame();
  events_.UpdateModeMusic();
  ASSERT_EQ(device_.SourceCount(), 1u);
  // A playlist of one track is played as a loop, so it outlives the three PlayOut calls below and
  // is not started again.
  EXPECT_TRUE(Newest().IsLooping());
  for (int frame = 0; frame < 3; ++frame) {
    PlayOut();
    events_.UpdateModeMusic();
  }
  EXPECT_EQ(device_.SourceCount(), 1u);

  RemoveAllSources();
  definitions_.modes[0].music[0] = {"gone.wav", "loop.wav"};
  events_.SetModeTrackIndex(SoundEvents::kNoModeTrack);
  // Each call tries one entry. This one steps to gone.wav, which cannot be loaded, and leaves no
  // current track; the next call steps on to loop.wav.
  events_.UpdateModeMusic();
  EXPECT_EQ(device_.SourceCount(), 0u);
  EXPECT_EQ(events_.ModeTrack(), nullptr);
  events_.UpdateModeMusic();
  ASSERT_EQ(device_.SourceCount(), 1u);
  EXPECT_EQ(Playing()[0], "music/one/loop.wav");

  definitions_.modes[0].music[0].clear();
  RemoveAllSources();
  events_.UpdateModeMusic();
  EXPECT_EQ(device_.SourceCount(), 0u);
}

TEST_F(SoundEventsTest, ASoundtrackChangeRestartsTheMusicFromTheNewFolder) {
  AddSound("music/one/menu.wav");
  AddSound("music/two/menu.wav");
  events_.RestartMenuMusic();
  events_.RestartMenuMusic();
  ASSERT_EQ(device_.SourceCount(), 1u) << "the menu music is not restarted while it plays";
  EXPECT_TRUE(Newest().IsLooping());
  EXPECT_EQ(Playing()[0], "music/one/menu.wav");

  profile_.SetSoundtrack(1);
  events_.RestartMusic();
  // The replaced track stays in the source list until Update drops it; counting before that could
  // find both.
  device_.Update();
  ASSERT_EQ(device_.SourceCount(), 1u);
  EXPECT_EQ(Playing()[0], "music/two/menu.wav");

  // In a game the next frame starts the new soundtrack's list at its first track.
  definitions_.modes[0].music[0] = {"a.wav", "b.wav"};
  definitions_.modes[0].music[1] = {"c.wav", "d.wav"};
  for (const char* track : {"one/a.wav", "one/b.wav", "two/c.wav", "two/d.wav"}) {
    AddSound(std::string("music/") + track);
  }
  profile_.SetSoundtrack(0);
  StartGame();
  // The looping menu music must go first, so that the mode's own track is the one heard next.
  device_.StopMusic();
  device_.Update();
  events_.UpdateModeMusic();
  PlayOut();
  events_.UpdateModeMusic();
  EXPECT_EQ(Playing()[0], "music/one/b.wav");
  profile_.SetSoundtrack(1);
  events_.RestartMusic();
  // The index is checked directly because the track name alone would not show the reset: stepping
  // on from track 1 of a list of two also wraps to track 0, which is c.wav.
  EXPECT_EQ(events_.ModeTrackIndex(), SoundEvents::kNoModeTrack);
  device_.Update();
  // In a game RestartMusic stops the music and starts nothing itself; outside one, as above, it
  // starts the menu music again.
  EXPECT_EQ(device_.SourceCount(), 0u);
  events_.UpdateModeMusic();
  EXPECT_EQ(Playing()[0], "music/two/c.wav");
}

TEST_F(SoundEventsTest, EveryOperationDoesNothingWithoutAServiceItNeeds) {
  // Records message boxes from here on. The check at the end shows that a missing service or an
  // empty name ends in silence and not in an error box.
  testing_support::BoxRecorder boxes;
  definitions_.voiceovers[2].voices[0] = {"v.wav"};
  definitions_.menu_sounds[0] = "click.wav";
  definitions_.modes[0].sounds[0] = "start.wav";
  definitions_.modes[0].music[0] = {"track.wav"};
  for (const char* name : {"voices/male/v.wav", "click.wav", "start.wav", "music/one/track.wav",
                           "music/one/menu.wav"}) {
    AddSound(name);
  }
  StartGame();

  // The values index the unpublish list below, so both must keep the same order.
  enum Need { kDefinitions, kDevice, kProfile, kVoices, kEffects, kMusic, kGame };
  std::vector<std::function<void()>> unpublish = {[&] { context_.definitions = nullptr; },
                                                  [&] { context_.audio = nullptr; },
                                                  [&] { context_.profile = nullptr; },
                                                  [&] { context_.voices = nullptr; },
                                                  [&] { context_.effects = nullptr; },
                                                  [&] { context_.music = nullptr; },
                                                  [&] { EndGame(); }};
  // Publish restores the pointers and StartGame the running mode, which undoes whichever entry of
  // unpublish was called.
  auto publish = [&] {
    Publish();
    StartGame();
  };
  struct Operation {
    const char* name;
    std::function<void()> run;
    std::vector<Need> needs;
  };
  // Each operation is paired with the services whose absence must silence it. UpdateModeMusic
  // lists the effects loader as well, although its track comes from the music loader.
  const std::vector<Operation> operations = {
      {"PlayVoice", [&] { events_.PlayVoice(2); }, {kDefinitions, kDevice, kProfile, kVoices}},
      {"PlayModeSound",
       [&] { events_.PlayModeSound(93, false); },
       {kDefinitions, kDevice, kEffects, kGame}},
      {"PlayUiSound",
       [&] { events_.PlayUiSound(71, false, -1.0f); },
       {kDefinitions, kDevice, kEffects}},
      {"PlaySoundByName",
       [&] { events_.PlaySoundByName("click.wav"); },
       {kDefinitions, kDevice, kEffects}},
      {"PlayMusic", [&] { events_.PlayMusic("track.wav"); }, {kDevice, kProfile, kMusic}},
      {"RestartMenuMusic",
       [&] { events_.RestartMenuMusic(); },
       {kDefinitions, kDevice, kProfile, kMusic}},
      {"UpdateModeMusic",
       [&] {
         // Starts the playlist afresh on each run, so that a run does not depend on the track
         // index left by the one before.
         events_.SetModeTrackIndex(SoundEvents::kNoModeTrack);
         events_.UpdateModeMusic();
       },
       {kDefinitions, kDevice, kProfile, kEffects, kMusic, kGame}},
  };
  for (const Operation& operation : operations) {
    // The run with every service in place must start exactly one source; otherwise the silence
    // expected below would prove nothing.
    operation.run();
    EXPECT_EQ(device_.SourceCount(), 1u) << operation.name << " with every service";
    RemoveAllSources();
    for (Need need : operation.needs) {
      unpublish[need]();
      operation.run();
      // Restores the services before the check, so the next need is tested with only its own
      // service missing.
      publish();
      EXPECT_EQ(device_.SourceCount(), 0u) << operation.name << " without service " << need;
      RemoveAllSources();
    }
  }
  events_.PlaySoundByName("");
  EXPECT_EQ(device_.SourceCount(), 0u);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SoundEventsTest, VolumeSlidersStoreApplyPlayTheFaderAndLog) {
  definitions_.menu_sounds[kMenuSoundSettingsFaderSlide - 71] = "slide.wav";
  AddSound("slide.wav");
  testing::internal::CaptureStdout();
  // The sliders get the player from the context along with the profile, so the context must name
  // events_ for the fader sound to play.
  VolumeSliders::OnEffectsVolume(context_, 0.5f);
  VolumeSliders::OnEffectsVolume(context_, 0.25f);  // the fader still plays: not again
  VolumeSliders::OnMusicVolume(context_, 0.75f);
  VolumeSliders::OnVoicesVolume(context_, 0.125f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "SFX volume changed to :0.5\nSFX volume changed to :0.25\n"
            "Music volume changed to :0.75\nVoices volume changed to :0.125\n");
  EXPECT_FLOAT_EQ(profile_.EffectsVolume(), 0.25f);
  EXPECT_FLOAT_EQ(profile_.MusicVolume(), 0.75f);
  EXPECT_FLOAT_EQ(profile_.VoiceVolume(), 0.125f);
  EXPECT_FLOAT_EQ(device_.GroupGain(Audio::kGroupSounds), 0.25f);
  EXPECT_FLOAT_EQ(device_.GroupGain(Audio::kGroupMusic), 0.75f);
  // One fader sound for the effects slider; the voice slider's waits for it too.
  EXPECT_EQ(device_.SourceCount(), 1u);
  PlayOut();
  // With the earlier fader sound finished this one may start. It takes the new voice volume,
  // 0.375, and not the effects volume of 0.25 that its group has.
  VolumeSliders::OnVoicesVolume(context_, 0.375f);
  ASSERT_EQ(device_.SourceCount(), 1u);
  EXPECT_FLOAT_EQ(Gain(Newest()), 0.375f) << "the fader plays at the new voice volume";

  // Without a profile the voice slider does nothing, the others still log.
  context_.profile = nullptr;
  testing::internal::CaptureStdout();
  VolumeSliders::OnVoicesVolume(context_, 0.5f);
  VolumeSliders::OnMusicVolume(context_, 1.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Music volume changed to :1\n");
  // The music slider logged the value 1, but without a profile nothing carries it to the device,
  // so the group keeps 0.75.
  EXPECT_FLOAT_EQ(device_.GroupGain(Audio::kGroupMusic), 0.75f);
}

}  // namespace
