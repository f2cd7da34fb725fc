/*
 * Checks the language compiler from source text to the text the game shows. Most tests call the
 * parser and encoder directly, and some pass the encoded table on to the game's own reader, so
 * writer and reader must agree on the layout. The last test runs the built program as a separate
 * process and loads the file it wrote. Parsing comes first throughout, since the encoder takes the
 * entries the parser fills in.
 */
#include "language_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/language.h"

namespace {

// A failed parse or read is recorded without stopping, so the caller still compares whatever
// entries were read.
std::vector<LanguageEntry> CompileAndRead(const std::string& source) {
  std::vector<lanc::SourceEntry> entries;
  std::string error;
  EXPECT_TRUE(lanc::ParseSource(source, entries, error)) << error;
  std::vector<LanguageEntry> read;
  EXPECT_TRUE(ParseLanguageFile(lanc::EncodeTable(entries), read));
  return read;
}

TEST(LanguageCompiler, WritesTheTableByteForByte) {
  std::vector<lanc::SourceEntry> entries;
  std::string error;
  ASSERT_TRUE(lanc::ParseSource("OK = \xC3\xA9!\n", entries, error)) << error;
  // Integers are four bytes, low byte first. The key's length counts bytes, but the text's counts
  // UTF-16 units: the three UTF-8 bytes C3 A9 21 become two units, 00E9 and 0021, so the length is
  // 2 and four bytes follow.
  EXPECT_EQ(lanc::EncodeTable(entries),
            (std::vector<uint8_t>{
                'L', 'A', 'N', 0,  // magic
                0,   0,   0,   0,  // unused
                1,   0,   0,   0,  // one entry
                2,   0,   0,   0, 'O', 'K', 2, 0, 0, 0, 0xE9, 0x00, '!', 0x00,
            }));
}

TEST(LanguageCompiler, SourcesRoundTripThroughTheGamesReader) {
  const std::string source =
      "\xEF\xBB\xBF# menu texts\n"
      "\n"
      "MENU_PLAY = Play\r\n"
      "  MENU_TITLE   =   Main<br>Menu  \n"
      "EMPTY =\n"
      "EQUALS = a = b\n"
      "RUSSIAN = \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\xD1\x82\xD1\x8C\n"
      "JAPANESE = \xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\n"
      "GEM = \xF0\x9F\x92\x8E";  // no newline at the end
  // Only the first equals sign splits a line, so EQUALS keeps "a = b". Blanks round key and text
  // go, and <br> arrives as a space. GEM lies beyond U+FFFF and takes two UTF-16 units.
  EXPECT_EQ(CompileAndRead(source), (std::vector<LanguageEntry>{
                                        {"MENU_PLAY", u"Play"},
                                        {"MENU_TITLE", u"Main Menu"},
                                        {"EMPTY", u""},
                                        {"EQUALS", u"a = b"},
                                        {"RUSSIAN", u"Играть"},
                                        {"JAPANESE", u"プレイ"},
                                        {"GEM", u"\U0001F48E"},
                                    }));
}

TEST(LanguageCompiler, RefusesEntriesTheTableCannotHold) {
  const struct {
    std::string source;
    const char* error;
  } cases[] = {
      {"A = a\nno equals sign\n", "line 2: no \"=\" between key and text"},
      {" = text", "line 1: empty key"},
      {"A = a\n# c\nA = b", "line 3: key A given twice"},
      {"TWO WORDS = x", "line 1: key holds a blank or a byte outside printable ASCII"},
      {std::string(256, 'K') + " = x", "line 1: key longer than 255 bytes"},
      {"A = " + std::string(10241, 'x'), "line 1: text longer than 10240 UTF-16 units"},
      {"A = \xC0\xAF", "line 1: text is not valid UTF-8"},          // overlong "/"
      {"A = \xED\xA0\x80", "line 1: text is not valid UTF-8"},      // an encoded surrogate
      {"A = \xE3\x83", "line 1: text is not valid UTF-8"},          // cut short
      {"A = \xF4\x90\x80\x80", "line 1: text is not valid UTF-8"},  // beyond U+10FFFF
      {"A = \x80", "line 1: text is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    std::vector<lanc::SourceEntry> entries;
    std::string error;
    EXPECT_FALSE(lanc::ParseSource(c.source, entries, error)) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(entries.empty());
  }
  // The limits themselves still compile.
  EXPECT_EQ(CompileAndRead(std::string(255, 'K') + " = " + std::string(10240, 'x')).size(), 1u);
}

TEST(LanguageCompiler, TheProgramWritesAFileTheGameLoads) {
  const std::filesystem::path folder =
      std::filesystem::path(ZANTHELO_BINARY_DIR) / "tests" / "tools" / "lanc_run";
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // program runs.
  std::ofstream(folder / "fr.txt") << "HELLO = Bonjour<br>tout le monde\n";
  const std::string command = std::string(ZANTHELO_LANC) + " " + (folder / "fr.txt").string() +
                              " " + (folder / "fr.lan").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream lan(folder / "fr.lan", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(lan)),
                                   std::istreambuf_iterator<char>());
  // GetText takes only a key, so the loaded texts are state shared with other tests.
  ResetLanguageState();
  ASSERT_TRUE(LoadLanguageBytes(bytes, 1, true));
  EXPECT_EQ(GetText("HELLO"), u"Bonjour tout le monde");
  EXPECT_FALSE(std::filesystem::exists(folder / "fr.lan.tmp"));

  std::ofstream(folder / "bad.txt") << "no equals\n";
  const std::string failing = std::string(ZANTHELO_LANC) + " " + (folder / "bad.txt").string() +
                              " " + (folder / "bad.lan").string() + " 2>/dev/null";
  // A refused source must give a nonzero exit status and leave no output; the redirect keeps the
  // expected message out of the test log.
  EXPECT_NE(std::system(failing.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "bad.lan"));
}

}  // namespace
