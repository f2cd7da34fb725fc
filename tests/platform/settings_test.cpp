/*
 * Checks the settings parser on strings, then settings keys on real files in a scratch folder. The
 * file tests put raw bytes or something unusual at the path, open a key there, and read values or
 * set and save them. After a save they open a new key or read the bytes, so that the result comes
 * from disk and not from the key that wrote it. The final test changes an environment variable,
 * which the whole process shares, and puts it back.
 */
#include "platform/settings.h"
#include "support/recorders.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The backslashes and the blank are part of one flat section name; in the file it stands whole
// between brackets.
constexpr const char* kKey = "Software\\Veltra Quorn\\Zanthelo\\Parameters";

class SettingsFile : public ::testing::Test {
 protected:
  // Only names the path. Neither the file nor its Zanthelo folder is made here, which the tests
  // for a missing file and for creating the folder rely on.
  void SetUp() override { path_ = folder_ + "/Zanthelo/settings.ini"; }

  // Replaces the whole file. The folder comes first because a stream does not create it, and the
  // unnamed stream closes at the end of its statement, so a key opened next sees all the bytes.
  void Write(const std::string& text) {
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Has to stay ahead of folder_, which is initialised from it: members are initialised in the
  // order they are declared.
  test_support::TempFolder scratch_{"settings"};
  const std::string folder_ = scratch_.string();
  std::string path_;
};

TEST(ParseSettings, AcceptsSectionsKeysCommentsAndBlanks) {
  // The section A\B C appears twice and its parts merge: X goes from 1 to 3 while Y from the first
  // part stays.
  auto parsed = platform::ParseSettings(
      "; comment\r\n# another\n\n[A\\B C]\nX = 1\n  Y=two words \n[Other]\nZ=\n[A\\B C]\nX=3\n");
  EXPECT_TRUE(parsed.unreadable_lines.empty());
  EXPECT_EQ(parsed.sections["A\\B C"]["X"], "3") << "a later value wins";
  EXPECT_EQ(parsed.sections["A\\B C"]["Y"], "two words");
  EXPECT_EQ(parsed.sections["Other"]["Z"], "");
  EXPECT_EQ(platform::ParseSettings(platform::FormatSettings(parsed.sections)).sections,
            parsed.sections)
      << "formatting reads back";
}

// A line the parser cannot read costs that line only: the values around it, before and after,
// in its own section and in others, are all read.
TEST(ParseSettings, SkipsTheLinesItCannotReadAndReadsTheRest) {
  // The bad line is a std::string because the last row contains a NUL: the explicit length 4 keeps
  // it, where a plain C string would end after "X=1".
  const struct {
    std::string bad;
    const char* what;
  } cases[] = {
      {"no equals sign", "neither key nor section"},
      {"=1", "empty name"},
      {"X=\x01", "control character"},
      {std::string("X=1\0", 4), "NUL byte"},
  };
  for (const auto& c : cases) {
    const std::string text = "[A]\nBEFORE=1\n" + c.bad + "\nAFTER=2\n[online]\nserver=s\n";
    const platform::ParsedSettings parsed = platform::ParseSettings(text);
    EXPECT_EQ(parsed.unreadable_lines, std::vector<int>{3}) << c.what;
    EXPECT_EQ(parsed.sections.at("A").at("BEFORE"), "1") << c.what;
    EXPECT_EQ(parsed.sections.at("A").at("AFTER"), "2") << c.what;
    EXPECT_EQ(parsed.sections.at("online").at("server"), "s") << c.what;
  }

  // A value before any section, and the values under a broken header, belong nowhere.
  const platform::ParsedSettings parsed =
      platform::ParseSettings("X=1\n[A]\nY=2\n[B\nZ=3\n\n[C]\nW=4\n[]\nV=5\n");
  EXPECT_EQ(parsed.unreadable_lines, (std::vector<int>{1, 4, 5, 9, 10}));
  EXPECT_EQ(parsed.sections,
            (platform::SettingsSections{{"A", {{"Y", "2"}}}, {"C", {{"W", "4"}}}}));
}

TEST_F(SettingsFile, ReadsOnlyWholeDecimalDwords) {
  Write(std::string("[") + kKey +
        "]\nOK=1024\nMAX=4294967295\nBIG=4294967296\nNEG=-1\nHEX=0x10\n"
        "TAIL=12abc\nEMPTY=\n");
  auto key = platform::SettingsKey::Open(kKey, path_);
  ASSERT_TRUE(key);
  uint32_t value = 7;
  EXPECT_TRUE(key->ReadDword("OK", &value));
  EXPECT_EQ(value, 1024u);
  EXPECT_TRUE(key->ReadDword("MAX", &value));
  EXPECT_EQ(value, 4294967295u);
  // BIG is one above the largest 32-bit value, NEG must not wrap round to 4294967295, and HEX and
  // TAIL must not be read as the digits they begin with, 0 and 12.
  for (const char* name : {"BIG", "NEG", "HEX", "TAIL", "EMPTY", "MISSING"}) {
    value = 7;
    EXPECT_FALSE(key->ReadDword(name, &value)) << name;
    EXPECT_EQ(value, 7u) << name << " leaves the destination alone";
  }
  // Opening a section the file does not have still gives a key; only its reads fail.
  auto other = platform::SettingsKey::Open("Software\\Elsewhere", path_);
  EXPECT_FALSE(other->ReadDword("OK", &value)) << "values belong to their key";
}

TEST_F(SettingsFile, ReadsTextsAsWrittenWithoutTheBlanksAround) {
  Write("[online]\nserver = https://h:8443 \nquery=/a?b=c&d=e\nempty=\n");
  auto key = platform::SettingsKey::Open("online", path_);
  ASSERT_TRUE(key);
  std::string text = "old";
  EXPECT_TRUE(key->ReadText("server", &text));
  EXPECT_EQ(text, "https://h:8443");
  EXPECT_TRUE(key->ReadText("query", &text));
  // The line splits at its first equals sign, so later ones stay in the value.
  EXPECT_EQ(text, "/a?b=c&d=e");
  // An empty value counts as present for ReadText, whereas ReadDword refuses one.
  EXPECT_TRUE(key->ReadText("empty", &text));
  EXPECT_EQ(text, "");
  text = "old";
  EXPECT_FALSE(key->ReadText("missing", &text));
  EXPECT_EQ(text, "old");
}

TEST_F(SettingsFile, MissingOrOversizedFileReadsAsEmpty) {
  uint32_t value = 0;
  auto missing = platform::SettingsKey::Open(kKey, path_);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ReadDword("OK", &value));

  // 2 << 20 is 2,097,152 bytes, all in a single comment line.
  Write(std::string(2 << 20, ';'));
  EXPECT_FALSE(platform::SettingsKey::Open(kKey, path_)->ReadDword("OK", &value)) << "oversized";
}

// One line that cannot be read must not cost the file's other values, neither when they are
// read nor when the file is written again; the line itself is kept in a copy of the file.
TEST_F(SettingsFile, AnUnreadableLineIsSkippedLoggedAndKeptInACopyAtTheNextSave) {
  const std::string original = std::string("[") + kKey +
                               "]\nWIDTH=800\ngarbage line\nHEIGHT=600\n\n[online]\n"
                               "score_server=https://scores.example.org\n[Someone Else]\nX=y\n";
  Write(original);
  // Made before the key is opened, so that it catches what opening the file logs.
  testing_support::DebugRecorder log;
  auto key = platform::SettingsKey::Open(kKey, path_);
  ASSERT_TRUE(key);
  uint32_t value = 0;
  EXPECT_TRUE(key->ReadDword("WIDTH", &value));
  EXPECT_EQ(value, 800u);
  EXPECT_TRUE(key->ReadDword("HEIGHT", &value)) << "the line after the bad one";
  EXPECT_EQ(value, 600u);
  std::string server;
  EXPECT_TRUE(platform::SettingsKey::Open("online", path_)->ReadText("score_server", &server));
  EXPECT_EQ(server, "https://scores.example.org");
  EXPECT_NE(log.Text().find("Settings " + path_ + ": line 3 cannot be read and is skipped"),
            std::string::npos)
      << log.Text();

  key->SetDword("WIDTH", 1024);
  ASSERT_TRUE(key->Save());
  // Sections and keys come back sorted by byte value, not in their old order: HEIGHT before WIDTH,
  // and "online" last because capitals sort before small letters.
  EXPECT_EQ(Read(), std::string("[") + kKey +
                        "]\nHEIGHT=600\nWIDTH=1024\n\n[Someone Else]\nX=y\n\n[online]\n"
                        "score_server=https://scores.example.org\n");
  std::ifstream copy(path_ + ".bad", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), original);
  EXPECT_NE(log.Text().find("a copy with its unreadable lines is kept as " + path_ + ".bad"),
            std::string::npos)
      << log.Text();

  // The next file with a bad line keeps its copy beside the first one.
  Write(original);
  // Saving with nothing set still rewrites the file. Otherwise the bad line would still be there
  // for the following save, which would then make another copy.
  ASSERT_TRUE(platform::SettingsKey::Open(kKey, path_)->Save());
  EXPECT_TRUE(fs::exists(path_ + ".bad.1"));
  EXPECT_FALSE(fs::exists(path_ + ".bad.2"));
  // A whole file is saved without a copy.
  ASSERT_TRUE(platform::SettingsKey::Open(kKey, path_)->Save());
  EXPECT_FALSE(fs::exists(path_ + ".bad.2"));
}

// A FIFO under the name would hold the game before its first screen; a device would feed it
// without end. Either reads as no settings, is logged, and a save puts a file in its place.
TEST_F(SettingsFile, AFifoOrDeviceInItsPlaceReadsAsNoSettingsWithoutWaiting) {
  // The cases create their entry directly and not through Write, so the folder has to exist
  // already.
  fs::create_directories(fs::path(path_).parent_path());
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }},
      {"device", [&] { fs::create_symlink("/dev/zero", path_); }},
  };
  for (const auto& c : cases) {
    // Clears the regular file that the previous case saved, since a link cannot be created over
    // it. On the first round there is nothing to remove, which is no error.
    fs::remove(path_);
    c.make();
    testing_support::DebugRecorder log;
    auto key = platform::SettingsKey::Open(kKey, path_);
    ASSERT_TRUE(key) << c.what;
    uint32_t value = 0;
    EXPECT_FALSE(key->ReadDword("A", &value)) << c.what;
    // Every reader of the file (the display settings, the online servers) opens it: one line.
    EXPECT_TRUE(platform::SettingsKey::Open("online", path_)) << c.what;
    const std::string line = "Settings " + path_ + " not read (not a regular file)";
    const std::string text = log.Text();
    EXPECT_NE(text.find(line), std::string::npos) << c.what << ": " << text;
    // The first and last occurrence being the same means the line was logged exactly once for the
    // two opens.
    EXPECT_EQ(text.find(line), text.rfind(line)) << c.what << ": " << text;
    key->SetDword("A", 3);
    ASSERT_TRUE(key->Save()) << c.what;
    // symlink_status looks at the link itself, so this holds only if the save replaced the link
    // and did not write through it to the device.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_))) << c.what;
    EXPECT_TRUE(platform::SettingsKey::Open(kKey, path_)->ReadDword("A", &value)) << c.what;
    EXPECT_EQ(value, 3u) << c.what;
  }
}

TEST_F(SettingsFile, SaveWritesWholeFileKeepsOtherSectionsAndLeavesNoTemporary) {
  Write("[Software\\Elsewhere]\nKEEP=5\n");
  auto key = platform::SettingsKey::Open(kKey, path_);
  key->SetDword("B", 2);
  key->SetDword("A", 1);
  ASSERT_TRUE(key->Save());

  auto reread = platform::SettingsKey::Open(kKey, path_);
  uint32_t value = 0;
  EXPECT_TRUE(reread->ReadDword("A", &value));
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(platform::SettingsKey::Open("Software\\Elsewhere", path_)->ReadDword("KEEP", &value));
  EXPECT_EQ(value, 5u);
  int entries = 0;
  // A temporary file left by the save would show up here under another name and raise the count.
  for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "settings.ini");
  }
  EXPECT_EQ(entries, 1);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  // The mask drops the file type bits; 0600 is read and write for the owner and nothing for anyone
  // else.
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "settings are the player's own";
}

TEST_F(SettingsFile, FailedSaveReportsFailureAndCleansUp) {
  // A folder standing where the file belongs cannot be replaced by the rename.
  fs::create_directories(path_);
  // With an entry inside, the folder cannot be removed by a plain remove either.
  std::ofstream(path_ + "/inside") << "x";
  auto key = platform::SettingsKey::Open(kKey, path_);
  key->SetDword("A", 2);
  EXPECT_FALSE(key->Save());
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
    ++entries;
    EXPECT_EQ(entry.path().filename(), "settings.ini") << "no temporary file left behind";
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFile, SaveCreatesTheFolder) {
  auto key = platform::SettingsKey::Open(kKey, path_);
  key->SetDword("A", 9);
  ASSERT_TRUE(key->Save());
  EXPECT_NE(Read().find("A=9"), std::string::npos);
}

TEST(SettingsFilePath, FollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the text getenv pointed to; afterwards the old
  // pointer is only compared with null.
  std::string previous = saved != nullptr ? saved : "";
  setenv("XDG_CONFIG_HOME", "/tmp/somewhere", 1);
  EXPECT_EQ(platform::SettingsFilePath(), "/tmp/somewhere/Zanthelo/settings.ini");
  // A variable that was unset is unset again, since an empty one is not the same to code that
  // tests for null. The check above does not end the test on failure, so this still runs.
  if (saved != nullptr)
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
