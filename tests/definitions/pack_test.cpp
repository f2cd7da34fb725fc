// The game's own definition files, read from the pack the build makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "core/io_fixtures.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/xml.h"
#include "definition_names.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "definitions_fixtures.h"
#include "support/recorders.h"

namespace {

// Loads the definitions from the built resource pack anew for each test and checks that they fit
// together and suit the rules that use them. SetUp mounts the pack, reads the folder table,
// registers the paths and definitions and only then loads, because expanding the music patterns
// needs both services. The result and debug text of the load are kept for one test to judge, while
// the others inspect the filled records. Much of the checking crosses files: names against the
// pack, jewel kinds against the jewel list, level amounts against the modes. A failed assertion in
// SetUp keeps the test body from running.
class PackTest : public io_fixtures::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    const std::string pack = std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs";
    ASSERT_TRUE(VfsMount(pack)) << pack;
    ASSERT_TRUE(LoadResourcePaths(paths_, "config.xml"));
    Services::ResourcePathsSlot.Register(&paths_);
    Services::GameDefinitionsSlot.Register(&definitions_);
    // Created right before the load, so that the text kept in log_ is about that step.
    testing_support::DebugRecorder log;
    loaded_ = definitions_.Load(paths_);
    log_ = log.Text();
  }

  // at() throws on a bad index, so a mode missing from the pack ends the test instead of reading
  // past the list.
  const ModeDefinition& Mode(size_t index) const { return definitions_.modes.at(index); }

  ResourcePaths paths_;
  GameDefinitions definitions_;
  bool loaded_ = false;
  std::string log_;
};

TEST_F(PackTest, TheDefinitionsLoadWithoutAWarning) {
  EXPECT_TRUE(loaded_);
  // Any debug text at all during the load fails the test, even if the load reports success.
  EXPECT_EQ(log_, "");
  EXPECT_EQ(definitions_.modes.size(), 6u);
  EXPECT_EQ(definitions_.backgrounds.size(), 2u);
}

TEST_F(PackTest, EveryNameResolvesOrIsStillToCome) {
  std::ifstream file(std::string(ZANTHELO_SOURCE_DIR) + "/tools/still_to_come.txt");
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<packtool::ReferencedName> names =
      packtool::CollectDefinitionNames(definitions_, paths_);
  // A name found neither in the pack nor in the list is missing, a listed name the pack now holds
  // is stale, and a listed name that no definition uses is unused. The list therefore has to
  // shrink as files arrive.
  packtool::NameCheck check =
      packtool::CheckDefinitionNames(names, packtool::ParseStillToCome(text.str()));
  // ADD_FAILURE does not stop the test, so one run reports every bad name.
  for (const std::string& name : check.missing) ADD_FAILURE() << "missing: " << name;
  for (const std::string& name : check.stale)
    ADD_FAILURE() << "in the pack, still listed: " << name;
  for (const std::string& name : check.unused) ADD_FAILURE() << "listed, never named: " << name;
  // What the pack provides already resolves under the name the game uses.
  for (const char* scene : {"res-pc/scenes/menu_scene.xml", "res-pc/scenes/game_scene.xml"}) {
    // A definition must name the scene by exactly this path; that the path resolves would not show
    // that anything uses it.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const packtool::ReferencedName& n) {
      return n.path == scene;
    })) << scene;
    EXPECT_TRUE(packtool::NameResolves(scene)) << scene;
  }
}

TEST_F(PackTest, DefinesGiveEveryKeyOnceAndUsableValues) {
  // Reads the raw file a second time, because the loaded defines cannot show whether a key was
  // given twice.
  std::unique_ptr<XmlReader> reader =
      CreateXmlReaderFromFile(paths_[ResourceFolder::Common] + "defines.xml");
  ASSERT_TRUE(reader && reader->SourceFound());
  // A multiset keeps repeats, which a plain set would hide.
  std::multiset<std::string> keys;
  while (reader->Read()) {
    if (reader->NodeType() == XmlNodeType::Element && std::string(reader->NodeName()) == "define") {
      keys.insert(reader->AttributeValue(0));
    }
  }
  // Together with the count of 1 for each known key below, the matching total leaves no room for
  // an unknown key.
  EXPECT_EQ(keys.size(), static_cast<size_t>(kDefineKeyCount));
  for (const DefineKey& key : DefineKeys()) EXPECT_EQ(keys.count(key.key), 1u) << key.key;

  const GameDefines& d = definitions_.defines;
  // One combo effect for every step the combo interval can shrink.
  int steps = static_cast<int>(
      (d.M1_ComboInitialInterval - d.M1_ComboFinalInterval) / d.M1_ComboIntervalDiff + 0.5f);
  // Adding 0.5 before the cut rounds to the nearest step, so a quotient of 3.9999 still counts as
  // 4. The starting interval needs an effect too, hence the + 1: going from 2.0 to 1.0 by 0.25 is
  // 4 steps and 5 effects.
  EXPECT_EQ(d.M1_ComboParticles.size(), static_cast<size_t>(steps + 1));
  for (const auto* list : {&d.NumberNormalWithStartParticles, &d.NumberInfiniteWithStartParticles,
                           &d.NumberInfiniteParticles}) {
    EXPECT_EQ(list->size(), 10u);
  }
  EXPECT_LT(d.RandomParticleMinInterval, d.RandomParticleMaxInterval);
  EXPECT_GT(d.GoToGameInterval, 0.0f);
  EXPECT_GT(d.BlinkTotalTime, 0.0f);
  EXPECT_GT(d.HCP_Coef_PCMac, 0.0f);
  EXPECT_EQ(d.M4_Special_Multiplier, 5);  // the "times five" voices
  // With equal folders both soundtracks would expand to the same files.
  EXPECT_NE(definitions_.GetMusicFolder(0), definitions_.GetMusicFolder(1));
  EXPECT_NE(definitions_.GetVoiceFolder(0), definitions_.GetVoiceFolder(1));
}

TEST_F(PackTest, EveryMenuSoundAndVoiceOverHasFiles) {
  for (size_t i = 0; i < definitions_.menu_sounds.size(); ++i) {
    EXPECT_FALSE(definitions_.menu_sounds[i].empty()) << kMenuSoundIds[i];
  }
  for (size_t i = 0; i < definitions_.voiceovers.size(); ++i) {
    const VoiceoverEntry& entry = definitions_.voiceovers[i];
    EXPECT_FALSE(entry.voices[0].empty()) << kVoiceoverIds[i];
    // Equal sizes also prove the second list non-empty, since the first was just checked.
    EXPECT_EQ(entry.voices[0].size(), entry.voices[1].size()) << kVoiceoverIds[i];
  }
}

TEST_F(PackTest, TheSixModes) {
  ASSERT_EQ(definitions_.modes.size(), 6u);
  // Kinds are indexes into the jewel list, so its size is their upper bound.
  const size_t kinds = definitions_.jewels.size();
  for (size_t m = 0; m < 6; ++m) {
    const ModeDefinition& mode = Mode(m);
    // Titles count from 1 but the list counts from 0: Mode(1) is the one titled Mode2Title. The
    // same shift applies to the checks after this loop.
    EXPECT_EQ(mode.title, "Mode" + std::to_string(m + 1) + "Title");
    EXPECT_NE(mode.has_astar_grid, 0) << m;  // without its cells a board takes no clicks
    EXPECT_NE(mode.pause_allowed, 0) << m;
    ASSERT_FALSE(mode.jewel_kinds.empty()) << m;
    for (int32_t kind : mode.jewel_kinds) {
      EXPECT_GE(kind, 0) << m;
      EXPECT_LT(static_cast<size_t>(kind), kinds) << m;
    }
    // A set drops repeats, so equal sizes mean that no kind is listed twice.
    std::set<int32_t> distinct(mode.jewel_kinds.begin(), mode.jewel_kinds.end());
    EXPECT_EQ(distinct.size(), mode.jewel_kinds.size()) << m;
    // A lightmap for every kind that can come into play.
    EXPECT_EQ(mode.lightmaps.size(), mode.jewel_kinds.size()) << m;
    // -1 marks a mode without levels. Any other value is the number of kinds at level 0: with a
    // list of 8 kinds, 2 to 8 pass, while 0, the value a missing attribute reads as, fails.
    EXPECT_TRUE(mode.initial_kind_count == -1 ||
                (mode.initial_kind_count >= 2 &&
                 static_cast<size_t>(mode.initial_kind_count) <= mode.jewel_kinds.size()))
        << m;
    for (const std::string& sound : mode.sounds) EXPECT_FALSE(sound.empty()) << m;
  }
  // The side boards and indicators each mode's rules need.
  EXPECT_NE(Mode(3).has_mini_board, 0);
  EXPECT_NE(Mode(4).has_incoming_board, 0);
  EXPECT_NE(Mode(1).has_counter_board, 0);
  EXPECT_NE(Mode(5).has_counter_board, 0);
  EXPECT_NE(Mode(5).has_gravity_indicators, 0);
  EXPECT_NE(Mode(0).show_combo, 0);
  // Mode 2 counts its red clusters by kind 39.
  const std::vector<int32_t>& clusters = Mode(1).jewel_kinds;
  ASSERT_NE(std::find(clusters.begin(), clusters.end(), 39), clusters.end());
  const sg::Color red = definitions_.jewels.at(39).colour;
  // Red has to be more than twice green and twice blue: 200,90,90 would pass and 200,100,100 would
  // not.
  EXPECT_GT(red.r, 2 * red.g);
  EXPECT_GT(red.r, 2 * red.b);
  EXPECT_EQ(red.a, 255);
}

// A mode with levels (an initial kind count) fills the board of each level from that level's
// amounts: one for every kind in play, even and together the 64 cells. Modes without levels put
// their whole list in play and never fill by amounts.
TEST_F(PackTest, EveryLevelOfEveryModeHasAnAmountForEachKindInPlay) {
  // Rows are levels and columns are positions in a mode's kind list, not kind numbers. All modes
  // with levels share this table, so a change for one affects the others.
  const std::vector<std::vector<int32_t>>& amounts = definitions_.defines.M6_JewelTypeAmounts;
  int levelled_modes = 0;
  for (size_t m = 0; m < definitions_.modes.size(); ++m) {
    const ModeDefinition& mode = Mode(m);
    if (mode.initial_kind_count == -1) continue;
    ++levelled_modes;
    ASSERT_GT(mode.initial_kind_count, 0) << m;
    const size_t first = static_cast<size_t>(mode.initial_kind_count);
    ASSERT_GE(mode.jewel_kinds.size(), first) << m;
    // Each level brings one more kind into play until the whole list is used: starting with 5 of 7
    // kinds, levels 0, 1 and 2 have 5, 6 and 7. The size check above makes sure that at least
    // level 0 is tested.
    for (size_t level = 0; first + level <= mode.jewel_kinds.size(); ++level) {
      // Adds the mode and level to every failure reported inside this loop body.
      SCOPED_TRACE(testing::Message() << "mode " << m + 1 << " level " << level);
      ASSERT_LT(level, amounts.size());
      const size_t in_play = first + level;
      // A row may be longer than the kinds in play; the surplus is not counted in the total.
      ASSERT_GE(amounts[level].size(), in_play);
      int total = 0;
      for (size_t kind = 0; kind < in_play; ++kind) {
        // Every kind in play appears an even number of times and at least twice. For five kinds,
        // 14, 14, 12, 12 and 12 would do, as they add up to 64.
        EXPECT_GE(amounts[level][kind], 2);
        EXPECT_EQ(amounts[level][kind] % 2, 0);
        total += amounts[level][kind];
      }
      EXPECT_EQ(total, 64);
    }
  }
  // Without this count the test would pass unnoticed if no mode had levels.
  EXPECT_EQ(levelled_modes, 2) << "modes 2 and 6";
}

TEST_F(PackTest, JewelsSpecialsAndPatterns) {
  // Forty entries is the least that gives index 39, the red kind looked up for mode 2.
  ASSERT_GE(definitions_.jewels.size(), 40u);
  for (const JewelDefinition& jewel : definitions_.jewels) {
    EXPECT_FALSE(jewel.name.empty());
    EXPECT_FALSE(jewel.clip_file.empty());
    EXPECT_FALSE(jewel.removal_effect.empty());
    // A jewel read without a colour has alpha 0, so this also catches a missing colour.
    EXPECT_EQ(jewel.colour.a, 255);
  }
  // Mode 4 draws from the first seven specials and mode 5 from the first three: both totals,
  // cut to whole numbers as they are summed, are divisors.
  ASSERT_GE(definitions_.specials.size(), 7u);
  for (size_t taking_part : {size_t{7}, size_t{3}}) {
    int32_t total = 0;
    for (size_t k = 0; k < taking_part; ++k) {
      // The cut follows every addition, not just the last: weights of 0.6 and 0.6 total 0 here,
      // although their sum is 1.2. Weights below 1 can therefore vanish completely.
      total = static_cast<int32_t>(static_cast<float>(total) + definitions_.specials[k].weight);
    }
    EXPECT_GT(total, 0) << taking_part;
  }
  for (const SpecialDefinition& special : definitions_.specials) EXPECT_GT(special.lifetime, 0.0f);

  int32_t pattern_weights = 0;
  for (const ExtraCombinationDefinition& pattern : definitions_.extra_combinations) {
    // Fatal, because the checks below index up to position 8.
    ASSERT_EQ(pattern.pattern.size(), 9u) << pattern.id;
    EXPECT_GT(pattern.weight, 0);
    EXPECT_GT(pattern.score, 0);
    pattern_weights += pattern.weight;
    const std::string& p = pattern.pattern;
    for (char c : p) EXPECT_TRUE(c == '.' || (c >= 'a' && c <= 'g')) << p;
    // No row or column of three equal letters: the board would match it away as a line.
    for (int i = 0; i < 3; ++i) {
      // Cells are stored row by row, so row i starts at 3 * i and column i runs through i, i + 3
      // and i + 6. Dots are exempt: "aaa......" is refused for its first row, while its two rows
      // of dots are fine.
      bool row = p[3 * i] != '.' && p[3 * i] == p[3 * i + 1] && p[3 * i] == p[3 * i + 2];
      bool column = p[i] != '.' && p[i] == p[i + 3] && p[i] == p[i + 6];
      EXPECT_FALSE(row || column) << p;
    }
  }
  // Checked apart from the loop, which would pass on an empty list.
  EXPECT_GT(pattern_weights, 0);

  ASSERT_FALSE(definitions_.combinations.empty());
  EXPECT_EQ(definitions_.combinations.front().length, 3);
  for (const char* clip :
       {"rotate", "appear", "shake", "disappear", "moveleft", "goright", "cascade1", "cascade7"}) {
    EXPECT_EQ(definitions_.animations.count(clip), 1u) << clip;
  }
  ASSERT_FALSE(definitions_.jewel_delays.empty());
  // Reading stops at the first item that is no number and unread slots stay 0, so a value in the
  // last slot shows that all 64 delays were read and that the flag did not suppress them.
  EXPECT_GT(definitions_.jewel_delays[0].delays[63], 0.0f);
}

TEST_F(PackTest, BothScenesHoldWhatTheGameLooksUp) {
  for (const char* name : {"menu", "game"}) {
    const BackgroundDefinition* background = definitions_.FindBackground(name);
    // Fatal, because the scene is reached through this pointer on the next line.
    ASSERT_NE(background, nullptr) << name;
    const BackgroundScene& scene = background->scene;
    EXPECT_GT(scene.camera.field_of_view, 0.0f) << name;
    for (const char* object : {"interface", "logo"}) {
      EXPECT_NE(definitions_.FindObject3D(name, object), nullptr) << name << " " << object;
    }
    // With the axes noted below, corner_a is the top left corner on screen and corner_b the bottom
    // right. Swapping them turns the plane around.
    for (const ScenePlane* plane : {&scene.interface_plane, &scene.msgbox_plane,
                                    &scene.tooltip_plane, &scene.camera_preview_plane.plane}) {
      EXPECT_GT(plane->corner_a.x, plane->corner_b.x) << name;     // +x is the screen's left
      EXPECT_GT(plane->corner_a.z, plane->corner_b.z) << name;     // +z is the screen's top
      EXPECT_LT(plane->depth, scene.camera.eye.y - 1.0f) << name;  // beyond the near plane
    }
    // Depth is a height below the camera's eye, so a larger value is nearer to the viewer: the
    // message box lies in front of the interface and the tooltip in front of both.
    EXPECT_LT(scene.interface_plane.depth, scene.msgbox_plane.depth) << name;
    EXPECT_LT(scene.msgbox_plane.depth, scene.tooltip_plane.depth) << name;
  }
  EXPECT_NE(definitions_.FindObject3D("game", "background"), nullptr);

  // The current-background lookups, with the painter showing each scene.
  SetCurrentBackgroundNameSource([] { return "menu"; });
  for (const char* particle : {"shine", "flash"}) {
    EXPECT_NE(definitions_.FindBackgroundParticle(particle), nullptr) << particle;
  }
  // FindBackgroundParticle takes no scene name and goes by this source, so the source must change
  // before the names of the game scene are looked up.
  SetCurrentBackgroundNameSource([] { return "game"; });
  for (const char* particle :
       {"shine", "flash", "timebar", "grid", "gravity_bottom_off", "gravity_bottom_on",
        "gravity_top_off", "gravity_top_on", "gravity_left_off", "gravity_left_on",
        "gravity_right_off", "gravity_right_on"}) {
    EXPECT_NE(definitions_.FindBackgroundParticle(particle), nullptr) << particle;
  }
  for (const char* object : {"incomingboard", "counterboard", "miniboard"}) {
    const SceneCustomObject* board = definitions_.FindCustomObject(object);
    // Fatal, because the scale is read through the pointer next.
    ASSERT_NE(board, nullptr) << object;
    EXPECT_GT(board->scale, 0.0f) << object;
  }
}

}  // namespace
