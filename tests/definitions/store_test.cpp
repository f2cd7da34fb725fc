// The store: loading a definitions folder and the lookups into it.

#include <gtest/gtest.h>

#include <thread>

#include "core/io_fixtures.h"
#include "core/resource_paths.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "definitions_fixtures.h"
#include "support/recorders.h"

namespace {

// Gives each test a scratch folder and its own store. The service slots receive the addresses of
// the two members, which are valid only as long as the fixture object lives.
class StoreTest : public io_fixtures::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    // The folders end in a slash because file names are appended directly, as in "defs/" plus
    // "modes.xml".
    paths_[ResourceFolder::Common] = "defs/";
    paths_[ResourceFolder::Scenes] = "scenes/";
    paths_[ResourceFolder::Sounds] = "snd/";
    Services::ResourcePathsSlot.Register(&paths_);
    Services::GameDefinitionsSlot.Register(&definitions_);
  }

  ResourcePaths paths_;
  GameDefinitions definitions_;
};

TEST_F(StoreTest, AFolderWithOnlyDefinesLoadsAndLogsTheMissingFiles) {
  WriteWork("defs/defines.xml",
            "<defines><define key='MenuMusic' value='menu.ogg'/>"
            "<define key='M3_FullRowGenerationIncidence' value='4'/></defines>");
  // The recorder has to exist before Load, or the messages about missing files would not be in its
  // text.
  testing_support::DebugRecorder log;
  // Missing definition files do not make loading fail: they are logged and their lists stay empty.
  EXPECT_TRUE(definitions_.Load(paths_));
  EXPECT_EQ(definitions_.defines.MenuMusic, "menu.ogg");
  EXPECT_TRUE(definitions_.modes.empty());
  EXPECT_TRUE(definitions_.jewels.empty());
  EXPECT_TRUE(definitions_.jewel_delays.empty());
  EXPECT_TRUE(definitions_.specials.empty());
  EXPECT_TRUE(definitions_.animations.empty());
  EXPECT_TRUE(definitions_.backgrounds.empty());
  EXPECT_TRUE(definitions_.combinations.empty());
  EXPECT_TRUE(definitions_.extra_combinations.empty());
  for (const std::string& sound : definitions_.menu_sounds) EXPECT_EQ(sound, "");
  for (const VoiceoverEntry& entry : definitions_.voiceovers) {
    EXPECT_TRUE(entry.voices[0].empty());
    EXPECT_TRUE(entry.voices[1].empty());
  }
  const std::string text = log.Text();
  for (const char* file : {"sounds.xml", "voiceovers.xml", "modes.xml", "jewels.xml",
                           "jeweldelays.xml", "specials.xml", "animations.xml", "backgrounds.xml",
                           "combinations.xml", "extracombinations.xml"}) {
    // The message holds the folder and the file name, so the search cannot be satisfied by another
    // file's line.
    EXPECT_NE(text.find(std::string("defs/") + file + " is missing"), std::string::npos) << file;
  }
  EXPECT_EQ(text.find("defines.xml is missing"), std::string::npos);
  // The divisors the file lacks are repaired and named; the one it gives is kept.
  EXPECT_EQ(definitions_.defines.M3_FullRowGenerationIncidence, 4);
  // The test asks for a positive value and not for a particular one, so the replacement can change
  // without breaking it.
  EXPECT_GT(definitions_.defines.M1_TimebarSlowdownMaxIncidence, 0);
  EXPECT_NE(text.find("M1_TimebarSlowdownMaxIncidence"), std::string::npos);
  // A divisor the file supplies must not be named in the log, since that is how repaired ones are
  // reported.
  EXPECT_EQ(text.find("M3_FullRowGenerationIncidence"), std::string::npos);
}

TEST_F(StoreTest, WithoutDefinesEveryDivisorIsStillUsable) {
  // Nothing has been written to the folder, so all the divisors below come from the repair and not
  // from a file.
  EXPECT_TRUE(definitions_.Load(paths_));
  const GameDefines& d = definitions_.defines;
  // Each of these is used as a divisor, so a zero left by a missing define would be a division by
  // zero later. A new divisor belongs in this list too.
  for (int32_t value : {d.M1_ComboIntervalDecreaseIncidence, d.M1_TimebarSlowdownMaxIncidence,
                        d.M3_JewelGenerationDecreaseIncidence, d.M3_FullRowGenerationIncidence,
                        d.M3_BombGenerationMaxIncidence, d.M4_JewelGenerationDecreaseIncidence,
                        d.M4_SpecialGenerationMaxIncidence, d.M4_MissingJewelGenerationMaxIncidence,
                        d.M5_SpecialGenerationMaxIncidence}) {
    EXPECT_GT(value, 0);
  }
}

// Loads a small set of documents whose duplicates, gaps and odd ids make each lookup rule visible.
class LookupTest : public StoreTest {
 protected:
  void SetUp() override {
    // The base part comes first because it sets the folders that Load reads from below.
    StoreTest::SetUp();
    // The attributes are called k and v here and key and value elsewhere; readers go by position,
    // so both work.
    WriteWork("defs/defines.xml",
              "<d><define k='MarovelinMusicPath' v='m0/'/><define k='BrevantMusicPath' v='m1/'/>"
              "<define k='MaleVoiceoversPath' v='v0/'/>"
              "<define k='FemaleVoiceoversPath' v='v1/'/></d>");
    // The ids 10 and 11 differ from the indexes 0 and 1, which lets a test tell a lookup by index
    // from one by id.
    WriteWork("defs/modes.xml", "<m><mode id='10'/><mode id='11'/></m>");
    WriteWork("defs/specials.xml", "<s><special id='0'/><special id='1'/></s>");
    WriteWork("defs/animations.xml", "<a><animation i='1' c='rotate' s='2.5'/></a>");
    // The name "menu" occurs twice, with different scenes, to show which one a lookup returns. The
    // file nowhere.xml is deliberately absent.
    WriteWork("defs/backgrounds.xml",
              "<b><background i='1' n='menu' s='menu.xml'/><background i='2' n='game' "
              "s='game.xml'/><background i='3' n='lost' s='nowhere.xml'/>"
              "<background i='4' n='menu' s='game.xml'/></b>");
    // Two objects share the name "logo" and differ in x, so the position tells which was found.
    WriteWork("scenes/menu.xml",
              "<s><3dobject n='logo' x='1'/><3dobject n='logo' x='2'/>"
              "<particle n='shine' e='menu_shine.part'/></s>");
    // The two "grid" particles differ in their effect for the same reason.
    WriteWork("scenes/game.xml",
              "<s><customobject n='miniboard' x='9'/><particle n='grid' e='grid.part' x='3'/>"
              "<particle n='grid' e='second.part'/></s>");
    testing_support::DebugRecorder quiet;
    // A fatal failure in SetUp keeps the test body from running, so the tests can index the loaded
    // lists.
    ASSERT_TRUE(definitions_.Load(paths_));
  }

  // Static functions, so they can be passed as plain function pointers. Nothing stands for a
  // source that is installed but has no name to give.
  static const char* Game() { return "game"; }
  static const char* Menu() { return "menu"; }
  static const char* Nothing() { return nullptr; }
};

TEST_F(LookupTest, BackgroundsAndTheirObjectsByName) {
  // ASSERT, because the next lines take addresses of elements in this list.
  ASSERT_EQ(definitions_.backgrounds.size(), 4u);
  // Comparing addresses shows that the lookup returns the stored record, not a copy, and that the
  // first of the two "menu" entries wins.
  EXPECT_EQ(definitions_.FindBackground("menu"), &definitions_.backgrounds[0]);
  EXPECT_EQ(definitions_.FindBackground("Menu"), nullptr);
  EXPECT_EQ(definitions_.FindBackground(nullptr), nullptr);
  // A background whose scene file is missing is listed, with an empty scene.
  const BackgroundDefinition* lost = definitions_.FindBackground("lost");
  ASSERT_NE(lost, nullptr);
  EXPECT_TRUE(lost->scene.objects.empty());

  const SceneObject3D* logo = definitions_.FindObject3D("menu", "logo");
  ASSERT_NE(logo, nullptr);
  // x is 1 for the first "logo" and 2 for the second, so the first match is returned.
  EXPECT_EQ(logo->position.x, 1.0f);
  EXPECT_EQ(definitions_.FindObject3D(nullptr, "logo"), nullptr);
  EXPECT_EQ(definitions_.FindObject3D("nowhere", "logo"), nullptr);
  EXPECT_EQ(definitions_.FindObject3D("menu", "interface"), nullptr);
  EXPECT_EQ(definitions_.FindObject3D("menu", nullptr), nullptr);
}

TEST_F(LookupTest, TheCurrentBackgroundIsTheOneItsSourceNames) {
  EXPECT_EQ(definitions_.CurrentBackground(), nullptr);  // no source installed
  EXPECT_EQ(definitions_.FindCustomObject("miniboard"), nullptr);

  SetCurrentBackgroundNameSource(Game);
  // The source's text is looked up in the background list: "game" is the second entry, index 1.
  ASSERT_EQ(definitions_.CurrentBackground(), &definitions_.backgrounds[1]);
  const SceneCustomObject* mini = definitions_.FindCustomObject("miniboard");
  ASSERT_NE(mini, nullptr);
  EXPECT_EQ(mini->position.x, 9.0f);
  const SceneParticle* grid = definitions_.FindBackgroundParticle("grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->effect, "grid.part");
  // "shine" belongs to the menu scene, so a search in the current background must not find it.
  EXPECT_EQ(definitions_.FindBackgroundParticle("shine"), nullptr);

  SetCurrentBackgroundNameSource(Menu);
  // A new source takes effect at the next lookup, without loading again.
  ASSERT_NE(definitions_.FindBackgroundParticle("shine"), nullptr);
  EXPECT_EQ(definitions_.FindCustomObject("miniboard"), nullptr);

  SetCurrentBackgroundNameSource(Nothing);
  EXPECT_EQ(definitions_.CurrentBackground(), nullptr);
  // Besides checking the null source, this leaves none installed. The source is set through a free
  // function, not through the store, and the first check of this test relies on finding none.
  SetCurrentBackgroundNameSource(nullptr);
  EXPECT_EQ(definitions_.CurrentBackground(), nullptr);
}

TEST_F(LookupTest, AModeRecordExistsOnlyForAnIndexInTheList) {
  ASSERT_EQ(definitions_.Mode(1), &definitions_.modes[1]);
  EXPECT_EQ(definitions_.Mode(1)->id, 11);
  // 2 is the first index past the end of the two-element list; the negative and the largest value
  // check both sides of the range.
  for (int32_t outside : {2, -1, INT32_MAX})
    EXPECT_EQ(definitions_.Mode(outside), nullptr) << outside;
}

TEST_F(LookupTest, SpecialsAnimationsAndFolders) {
  EXPECT_EQ(definitions_.GetSpecial(0), &definitions_.specials[0]);
  EXPECT_EQ(definitions_.GetSpecial(1), &definitions_.specials[1]);
  EXPECT_EQ(definitions_.GetSpecial(2), nullptr);
  EXPECT_EQ(definitions_.GetSpecial(-1), nullptr);

  EXPECT_EQ(definitions_.FindAnimation("rotate"), 2.5f);
  // An unknown name gives speed 1, the neutral value, so callers need no separate check for a
  // missing animation.
  EXPECT_EQ(definitions_.FindAnimation("Rotate"), 1.0f);
  EXPECT_EQ(definitions_.FindAnimation(""), 1.0f);

  EXPECT_EQ(definitions_.GetMusicFolder(0), "m0/");
  EXPECT_EQ(definitions_.GetMusicFolder(1), "m1/");
  EXPECT_EQ(definitions_.GetVoiceFolder(0), "v0/");
  EXPECT_EQ(definitions_.GetVoiceFolder(1), "v1/");
  // Folders exist for 0 and 1; other numbers give an empty text instead of failing.
  for (int32_t other : {2, -1, INT32_MIN}) {
    EXPECT_EQ(definitions_.GetMusicFolder(other), "") << other;
    EXPECT_EQ(definitions_.GetVoiceFolder(other), "") << other;
  }
}

TEST_F(LookupTest, TheSharedEmptyFolderIsOneConstantForEveryThread) {
  // The lookups return references, so the address can be compared: later calls must give this very
  // object.
  const std::string* seen = &definitions_.GetMusicFolder(7);
  std::vector<std::thread> threads;
  // Threads count mismatches here and the test checks the sum afterwards. The counter is atomic
  // because all four may raise it at once.
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // These arguments run from 2 to 1001 and from -1 to -1000, so they miss the valid folders
        // 0 and 1.
        const std::string& music = definitions_.GetMusicFolder(2 + i);
        const std::string& voice = definitions_.GetVoiceFolder(-1 - i);
        if (&music != seen || &voice != seen || !music.empty()) ++mismatches;
      }
    });
  }
  // All threads must be joined before the count is read and before the locals they hold by
  // reference go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
