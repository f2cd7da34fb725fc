/*
 * Writes small content trees into a temporary folder and checks the zip pack that packtool makes
 * of them. A test puts its files in place first and then calls Build, which parses the manifest
 * text, gathers the inputs and makes the archive in memory. What comes back is an error text or
 * the zip bytes, and the tests search those bytes directly for member names and header fields.
 */
#include "pack_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class PackBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run at once out of each other's
    // folders. Clearing first drops what an earlier process with the same id may have left.
    root_ = fs::temp_directory_path() /
            ("zanthelo-pack-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& name, const std::string& bytes) {
    fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is closed at the end of this statement and Build finds a
    // complete file.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Collects root_/content, checks and builds; the error text on failure, "" on success.
  std::string Build(const std::string& manifest_text, std::string* zip = nullptr) {
    packtool::Manifest manifest;
    std::vector<packtool::Input> inputs;
    std::string out, error;
    // The chain stops at the first step that fails and keeps its text in error. The manifest is
    // parsed from manifest_text, not from disk; CollectInputs only gets the file's path, and some
    // cases run with no file there.
    if (!packtool::ParseManifest(manifest_text, manifest, error) ||
        !packtool::CollectInputs({(root_ / "content").string()},
                                 (root_ / "content" / "pack.manifest").string(), inputs, error) ||
        !packtool::BuildPack(inputs, manifest, out, error)) {
      // An empty text would read as success, so a failure without one gets a word of its own.
      return error.empty() ? "failed" : error;
    }
    if (zip != nullptr) *zip = out;
    return "";
  }

  fs::path root_;
};

TEST_F(PackBuilderTest, RefusesNamesTheGameCannotFind) {
  Write("content/config.xml", "<config/>");
  Write("content/pack.manifest", "require config.xml\n");
  EXPECT_EQ(Build("require config.xml"), "");

  struct Case {
    const char* what;
    std::string manifest;
    std::string file;  // added to content/, "" for none
    std::string expected_error;
  };
  const Case cases[] = {
      {"capitals", "", "Textures/Board.dds", "upper-case member name"},
      {"capitals allowed when literal", "literal res-pc/Shaders/UberGraphicsDevice.fxo",
       "res-pc/Shaders/UberGraphicsDevice.fxo", ""},
      {"backslash", "", "menu\\click.wav", "backslash in member name"},
      {"required name missing", "require res-common/common/defines.xml", "",
       "the game asks for res-common/common/defines.xml, the pack lacks it"},
      {"unknown rule", "requires x", "", "unknown rule"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "content");
    Write("content/config.xml", "<config/>");
    if (!c.file.empty()) Write("content/" + c.file, "data");
    std::string error = Build(c.manifest);
    if (c.expected_error.empty()) {
      EXPECT_EQ(error, "") << c.what;
    } else {
      EXPECT_NE(error.find(c.expected_error), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST_F(PackBuilderTest, OutputIsDeterministicSortedAndMixesStoredAndDeflated) {
  Write("content/b.xml", std::string(4000, 'b'));
  Write("content/a/z.ogg", std::string(4000, 'z'));
  Write("content/a/tiny.txt", "x");
  Write("content/.hidden", "never packed");
  Write("content/pack.manifest", "store .ogg");
  std::string first, second;
  ASSERT_EQ(Build("store .ogg", &first), "");
  // The archives must match although the modification time has changed, so file times may not
  // reach the output.
  fs::last_write_time(root_ / "content" / "b.xml", fs::file_time_type::clock::now());
  ASSERT_EQ(Build("store .ogg", &second), "");
  EXPECT_EQ(first, second);

  // Local headers in name order: a/tiny.txt (stored: deflate would grow it), a/z.ogg (stored
  // by rule), b.xml (deflated).
  size_t tiny = first.find("a/tiny.txt"), ogg = first.find("a/z.ogg"), xml = first.find("b.xml");
  ASSERT_NE(tiny, std::string::npos);
  EXPECT_LT(tiny, ogg);
  EXPECT_LT(ogg, xml);
  // A zip local header is 30 bytes followed by the name, with the low byte of the method at offset
  // 8: 0 is stored, 8 deflated. find returns the earliest match, which is the local header and not
  // the central directory near the end.
  auto method = [&](size_t name_at) { return static_cast<int>(first[name_at - 30 + 8]); };
  EXPECT_EQ(method(tiny), 0);
  EXPECT_EQ(method(ogg), 0);
  EXPECT_EQ(method(xml), 8);
  EXPECT_EQ(first.find(".hidden"), std::string::npos);
  EXPECT_EQ(first.find("pack.manifest"), std::string::npos);
}

TEST_F(PackBuilderTest, SourceFoldersAreNeitherCheckedNorPacked) {
  Write("content/config.xml", "<config/>");
  Write("content/language-src/EN.txt", "Mode1Title = x");
  Write("content/language-srcs.xml", "a member that only shares the folder's first letters");
  std::string zip;
  ASSERT_EQ(Build("source language-src\nrequire config.xml", &zip), "");
  EXPECT_EQ(zip.find("language-src/"), std::string::npos);
  EXPECT_NE(zip.find("language-srcs.xml"), std::string::npos);
  // Without the rule the capital is refused, as for any member.
  EXPECT_NE(Build("require config.xml").find("upper-case member name"), std::string::npos);
}

}  // namespace
