/*
 * Checks how folder settings are read from an XML config into a table of folder strings, and how a
 * flagged folder is joined to a base read earlier in the same document. The tests on hand-written
 * input put a small config.xml in the scratch folder, load it into a fresh ResourcePaths and
 * compare entries by enum or by index. The last test mounts the built archive and reads the config
 * from there, so the build must have made that archive first.
 */
#include "core/resource_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io_fixtures.h"
#include "support/recorders.h"

namespace {

class ResourcePathsTest : public io_fixtures::ScratchFolderTest {
 protected:
  // Wraps the body in one root element, so a case can list several siblings. The check is
  // EXPECT_TRUE because gtest's fatal assertions work only in functions that return void.
  ResourcePaths Load(const std::string& body) {
    WriteWork("config.xml", "<config>" + body + "</config>");
    ResourcePaths paths;
    EXPECT_TRUE(LoadResourcePaths(paths, "config.xml"));
    return paths;
  }
};

TEST_F(ResourcePathsTest, FoldersJoinTheirBaseInDocumentOrder) {
  struct Case {
    const char* what;
    std::string body;
    ResourceFolder folder;
    std::string expected;
  };
  // A join uses the base as it stands when the folder is read. In the repeated-element case ui
  // first becomes a/one/, then the base changes to b/ and the second ui gives b/two/. In the
  // position case the first attribute, fonts/, is taken as the flag and counts as 0, so the
  // second, 1, is stored alone as the path.
  const Case cases[] = {
      {"platform folder after its base",
       R"(<resource-pc p="res-pc/"/><textures f="1" p="textures/"/>)", ResourceFolder::Textures,
       "res-pc/textures/"},
      {"flag 0 keeps the folder alone",
       R"(<resource-pc p="res-pc/"/><textures f="0" p="textures/"/>)", ResourceFolder::Textures,
       "textures/"},
      {"a word as flag counts as 0",
       R"(<resource-pc p="res-pc/"/><textures f="yes" p="textures/"/>)", ResourceFolder::Textures,
       "textures/"},
      {"folder before its base joins nothing",
       R"(<textures f="1" p="textures/"/><resource-pc p="res-pc/"/>)", ResourceFolder::Textures,
       "textures/"},
      {"common folder before the common base",
       R"(<sounds f="1" p="sounds/"/><resource-common p="common/"/>)", ResourceFolder::Sounds,
       "sounds/"},
      {"common folder after the common base",
       R"(<resource-common p="common/"/><sounds f="2.5" p="sounds/"/>)", ResourceFolder::Sounds,
       "common/sounds/"},
      {"common folders ignore the platform base",
       R"(<resource-pc p="res-pc/"/><anims f="1" p="anims/"/>)", ResourceFolder::Anims, "anims/"},
      {"attributes count by position, not name",
       R"(<resource-pc zzz="res-pc/"/><fonts path="fonts/" flag="1"/>)", ResourceFolder::Fonts,
       "1"},
      {"a repeated element keeps its last value",
       R"(<resource-pc p="a/"/><ui f="1" p="one/"/><resource-pc p="b/"/><ui f="1" p="two/"/>)",
       ResourceFolder::Ui, "b/two/"},
      {"other platforms' bases are stored", R"(<resource-mac p="res-mac/"/>)",
       ResourceFolder::ResourceMac, "res-mac/"},
      {"nested elements count", R"(<group><resource-pc p="x/"/><videos f="1" p="v/"/></group>)",
       ResourceFolder::Videos, "x/v/"},
      {"names are case-sensitive", R"(<Textures f="0" p="t/"/>)", ResourceFolder::Textures, ""},
      {"a base leading out is skipped",
       R"(<resource-pc p="res-pc/"/><resource-pc p="../../"/><videos f="1" p="videos/"/>)",
       ResourceFolder::Videos, "res-pc/videos/"},
      {"a folder leading out is skipped",
       R"(<resource-pc p="res-pc/"/><videos f="1" p="v/"/><videos f="1" p="../../etc/"/>)",
       ResourceFolder::Videos, "res-pc/v/"},
      {"an absolute folder is skipped", R"(<videos f="0" p="/etc/"/>)", ResourceFolder::Videos, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.body)[c.folder], c.expected) << c.what;
}

TEST_F(ResourcePathsTest, UnknownElementsAndMissingAttributesAreSkipped) {
  testing_support::DebugRecorder log;
  // The bare resource-pc and the last meshes lack a path: the first must not stop the later
  // resource-pc from being stored, the second must not wipe res-pc/meshes/.
  ResourcePaths paths =
      Load(R"(<resource-android p="droid/"/><resource-pc/><textures f="1"/><fonts/>)"
           R"(<resource-pc p="res-pc/"/><meshes f="1" p="meshes/"/><meshes f="1"/>)");
  for (int i = 0; i < ResourcePaths::kCount; ++i) {
    if (i == static_cast<int>(ResourceFolder::ResourcePc) ||
        i == static_cast<int>(ResourceFolder::Meshes)) {
      continue;
    }
    EXPECT_EQ(paths.Folder(i), "") << "folder " << i;
  }
  EXPECT_EQ(paths[ResourceFolder::ResourcePc], "res-pc/");
  EXPECT_EQ(paths[ResourceFolder::Meshes], "res-pc/meshes/");
  EXPECT_NE(log.Text().find("textures"), std::string::npos);
  // Indexes just outside the eighteen folders, on either side, give an empty string.
  EXPECT_EQ(paths.Folder(18), "");
  EXPECT_EQ(paths.Folder(-1), "");
}

TEST_F(ResourcePathsTest, AMissingFileIsLoggedAndLeavesTheFoldersEmpty) {
  testing_support::DebugRecorder log;
  ResourcePaths paths;
  // A missing file still returns true, so the log line is what tells it apart from a config
  // without folders.
  EXPECT_TRUE(LoadResourcePaths(paths, "config.xml"));
  for (int i = 0; i < ResourcePaths::kCount; ++i) EXPECT_EQ(paths.Folder(i), "");
  EXPECT_NE(log.Text().find("config.xml not found"), std::string::npos) << log.Text();
  WriteWork("config.xml", "");
  // A separate recorder, so the line logged by the first load cannot spoil the check on the empty
  // file.
  testing_support::DebugRecorder quiet;
  EXPECT_TRUE(LoadResourcePaths(paths, "config.xml"));
  EXPECT_EQ(quiet.Text().find("not found"), std::string::npos);
}

// The pack the build makes holds a config.xml with all eighteen folders.
TEST_F(ResourcePathsTest, TheBuiltPackHasEveryFolder) {
  const std::string pack = std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs";
  ASSERT_TRUE(std::filesystem::exists(pack)) << pack;
  // This test writes no config.xml of its own, so the load below has to find the one in the
  // mounted pack.
  ASSERT_TRUE(VfsMount(pack));
  ResourcePaths paths;
  ASSERT_TRUE(LoadResourcePaths(paths, "config.xml"));
  EXPECT_EQ(paths[ResourceFolder::ResourcePc], "res-pc/");
  EXPECT_EQ(paths[ResourceFolder::Textures], "res-pc/textures/");
  for (int i = 0; i < ResourcePaths::kCount; ++i) {
    const std::string& folder = paths.Folder(i);
    EXPECT_FALSE(folder.empty()) << "folder " << i;
    EXPECT_EQ(folder.back(), '/') << "folder " << i;
  }
}

}  // namespace
