// Music patterns, over a folder on disk and the same folder in an archive.

#include <gtest/gtest.h>

#include "core/io_fixtures.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/readers.h"
#include "definitions/services.h"

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Soundtrack 0's folder holds a same-named file at its top and in "shared/", so a pattern with
// a folder part shows which of the two folders was listed.
const Files kMusic = {
    {"snd/m0/zizidi_2.ogg", "2"},       {"snd/m0/zizidi_1.ogg", "1"},
    {"snd/m0/Zizidi_3.ogg", "3"},       {"snd/m0/other.ogg", "o"},
    {"snd/m0/game_9.ogg", "top"},       {"snd/m0/shared/game_2.ogg", "s2"},
    {"snd/m0/shared/game_1.ogg", "s1"}, {"snd/m1/zizidi_b.ogg", "b"},
};

// Runs each test over loose files (parameter false) and over an archive with the same names and
// contents (true), so both ways of listing a folder must give the same result. The paths and
// definitions are members registered in the service slots, which is where the pattern expansion
// finds its folders.
class MusicTest : public io_fixtures::ScratchFolderTest,
                  public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // Overriding SetUp hides the base version, so it has to be called by hand.
    ScratchFolderTest::SetUp();
    if (GetParam()) {
      std::vector<ziptool::Member> members;
      for (const auto& [name, data] : kMusic) {
        members.push_back({name, data, ziptool::Method::Store});
      }
      // The loose music files are not written in this branch, so any name a test finds comes from
      // the archive.
      WriteWork("music.zip", io_fixtures::Zip(members));
      ASSERT_TRUE(VfsMount("music.zip"));
    } else {
      for (const auto& [name, data] : kMusic) WriteWork(name, data);
    }
    // The folder to list is made of these parts: snd/ for sounds, m0/ for soundtrack 0 and shared/
    // from the pattern lead to snd/m0/shared/.
    paths_[ResourceFolder::Sounds] = "snd/";
    paths_[ResourceFolder::Common] = "defs/";
    definitions_.defines.MarovelinMusicPath = "m0/";
    definitions_.defines.BrevantMusicPath = "m1/";
    Services::ResourcePathsSlot.Register(&paths_);
    Services::GameDefinitionsSlot.Register(&definitions_);
  }

  ResourcePaths paths_;
  GameDefinitions definitions_;
};

TEST_P(MusicTest, PatternsListTheFolderTheyNameAndSortTheResult) {
  using List = std::vector<std::string>;
  struct Case {
    int32_t soundtrack;
    const char* pattern;
    List expected;
  };
  // Matching respects case, so Zizidi_3.ogg is left out. Results keep the pattern's folder part
  // but not the soundtrack's folder. A pattern without a file-name part, such as "shared/" or "",
  // matches nothing instead of the whole folder, and soundtrack 2 has no folder set.
  const Case cases[] = {
      {0, "zizidi_", {"zizidi_1.ogg", "zizidi_2.ogg"}},
      {0, "shared/game_", {"shared/game_1.ogg", "shared/game_2.ogg"}},
      {0, "game_", {"game_9.ogg"}},
      {0, "shared/", {}},
      {0, "", {}},
      {0, "nothing_", {}},
      {0, "missing/game_", {}},
      {1, "zizidi_", {"zizidi_b.ogg"}},
      {2, "zizidi_", {}},
  };
  for (const Case& c : cases) {
    // The old entry must go even when nothing matches.
    List output = {"stale"};
    ExpandMusicPattern(c.soundtrack, output, c.pattern);
    EXPECT_EQ(output, c.expected) << c.soundtrack << " " << c.pattern;
  }
}

TEST_P(MusicTest, WithoutTheServicesTheOutputIsLeftAlone) {
  // Each slot is emptied while the other is filled, so one missing service is enough to stop the
  // expansion. Unlike a pattern without matches, this keeps the old output.
  Services::GameDefinitionsSlot.Reset();
  std::vector<std::string> output = {"kept"};
  ExpandMusicPattern(0, output, "zizidi_");
  EXPECT_EQ(output, std::vector<std::string>{"kept"});
  // Put back so that the second half tests the missing paths alone.
  Services::GameDefinitionsSlot.Register(&definitions_);
  Services::ResourcePathsSlot.Reset();
  ExpandMusicPattern(0, output, "zizidi_");
  EXPECT_EQ(output, std::vector<std::string>{"kept"});
}

// A mode element with the two music patterns at attributes 22 and 23.
std::string ModeWithMusic(const std::string& first, const std::string& second) {
  std::string element = "<mode";
  // Empty attributes a0 to a21 push the two patterns to positions 22 and 23.
  for (int i = 0; i < 22; ++i) element += " a" + std::to_string(i) + "=''";
  return element + " a22='" + first + "' a23='" + second + "'/>";
}

TEST_P(MusicTest, ModesListTheFirstPatternsFilesThenTheSecondsPerSoundtrack) {
  // The mode file is a loose file in both runs; only the music moves into the archive.
  WriteWork("defs/modes.xml", "<modes>" + ModeWithMusic("shared/game_", "zizidi_") +
                                  ModeWithMusic("zizidi_", "zizidi_") +
                                  ModeWithMusic("nothing_", "shared/") + "</modes>");
  std::vector<ModeDefinition> modes;
  ASSERT_TRUE(LoadModes("defs/modes.xml", modes));
  ASSERT_EQ(modes.size(), 3u);
  using List = std::vector<std::string>;
  EXPECT_EQ(modes[0].music[0],
            (List{"shared/game_1.ogg", "shared/game_2.ogg", "zizidi_1.ogg", "zizidi_2.ogg"}));
  // Soundtrack 1 has no shared folder, so the first pattern adds nothing and the second still
  // counts.
  EXPECT_EQ(modes[0].music[1], (List{"zizidi_b.ogg"}));
  // Each pattern is sorted by itself and repeats are kept. Sorting the joined list would give 1,
  // 1, 2, 2 instead of 1, 2, 1, 2.
  EXPECT_EQ(modes[1].music[0],
            (List{"zizidi_1.ogg", "zizidi_2.ogg", "zizidi_1.ogg", "zizidi_2.ogg"}));
  EXPECT_EQ(modes[1].music[1], (List{"zizidi_b.ogg", "zizidi_b.ogg"}));
  EXPECT_TRUE(modes[2].music[0].empty());
  EXPECT_TRUE(modes[2].music[1].empty());
}

INSTANTIATE_TEST_SUITE_P(DiskAndArchive, MusicTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Puts Disk or Archive at the end of the test names in place of 0 or 1.
                           return info.param ? "Archive" : "Disk";
                         });

}  // namespace
