// Language tables read through the file layer: the language folder of the resource paths, the
// English fallback, font names that follow the language, and the twelve tables of the pack.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/language.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "io_fixtures.h"
#include "support/recorders.h"

namespace {

// The bytes of a ".lan" table.
std::string Table(const std::vector<std::pair<std::string, std::u16string>>& entries,
                  uint32_t magic = kLanguageFileMagic) {
  std::string bytes;
  auto u32 = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  u32(magic);
  u32(0);
  u32(static_cast<uint32_t>(entries.size()));
  for (const auto& [key, text] : entries) {
    u32(static_cast<uint32_t>(key.size()));
    bytes += key;
    u32(static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
  }
  return bytes;
}

class LanguageFilesTest : public io_fixtures::ScratchFolderTest {
 protected:
  ResourcePaths paths_;
};

TEST_F(LanguageFilesTest, LoadsFromTheLanguageFolderWithEnglishAsFallback) {
  WriteWork("lang/en.lan", Table({{"HELLO", u"Hello"}, {"ONLY_EN", u"English"}}));
  WriteWork("lang/fr.lan", Table({{"HELLO", u"Bonjour"}}));
  WriteWork("lang/ge.lan", Table({{"HELLO", u"Hallo"}}, 0x004E414D));   // wrong magic
  WriteWork("lang/it.lan", Table({{"HELLO", u"Ciao"}}).substr(0, 20));  // cut short
  WriteWork("fonts/title.fnt", "plain");
  WriteWork("fonts/title_rus.fnt", "russian");

  EXPECT_FALSE(LoadLanguage(1));  // no resource paths yet
  EXPECT_FALSE(HasText("HELLO"));

  paths_[ResourceFolder::Language] = "lang/";
  Services::ResourcePathsSlot.Register(&paths_);

  // Russian chosen but its table missing: English texts, the language stays, fonts follow it.
  SetCurrentLanguage(5);
  EXPECT_FALSE(LoadLanguage(CurrentLanguage()));
  EXPECT_EQ(GetText("HELLO"), u"Hello");
  EXPECT_EQ(CurrentLanguage(), 5);
  EXPECT_EQ(*io_fixtures::ReadResource("fonts/title.fnt"), "russian");

  EXPECT_TRUE(LoadLanguage(1));
  EXPECT_EQ(CurrentLanguage(), 1);
  EXPECT_EQ(GetText("HELLO"), u"Bonjour");
  EXPECT_EQ(GetText("ONLY_EN"), u"English");  // the table only grows
  EXPECT_EQ(*io_fixtures::ReadResource("fonts/title.fnt"), "plain");

  // Tables that exist but are damaged do not switch the language.
  for (int32_t damaged : {3, 2}) {
    EXPECT_FALSE(LoadLanguage(damaged)) << damaged;
    EXPECT_EQ(CurrentLanguage(), 1) << damaged;
    EXPECT_EQ(GetText("HELLO"), u"Hello") << damaged;  // the English fallback filled in
  }

  EXPECT_FALSE(LoadLanguage(kLanguageNotChosen));
  EXPECT_EQ(CurrentLanguage(), 1);
  EXPECT_FALSE(LoadLanguageFile("lang/none.lan", 0, true));
  EXPECT_TRUE(LoadLanguageFile("lang/fr.lan", 7, false));
  EXPECT_EQ(CurrentLanguage(), 1);
}

// A table that cannot be used is named with the reason; when English cannot stand in either,
// the caller is told which file and why, since the interface then has no texts at all.
TEST_F(LanguageFilesTest, ATableThatCannotBeUsedIsNamedAndSoIsEnglishBehindIt) {
  const std::string whole = Table({{"HELLO", u"Hello"}});
  const std::string cut = whole.substr(0, whole.size() - 3);
  const struct {
    const char* what;
    int32_t language;
    const std::string* english;  // en.lan's bytes; null: no file
    const std::string* french;
    const char* english_problem;  // what the caller is told; "" for nothing
    std::vector<std::string> logged;
  } cases[] = {
      {"French cut short",
       1,
       &whole,
       &cut,
       "",
       {"lang/fr.lan cannot be used (it is not a whole language table); the English texts"}},
      {"English chosen and cut short",
       0,
       &cut,
       &whole,
       "it is not a whole language table",
       {"lang/en.lan cannot be used (it is not a whole"}},
      {"French and English missing",
       1,
       nullptr,
       nullptr,
       "it is missing",
       {"lang/fr.lan cannot be used (it is missing)",
        "lang/en.lan cannot be used (it is missing)"}},
  };
  paths_[ResourceFolder::Language] = "lang/";
  Services::ResourcePathsSlot.Register(&paths_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Work("lang"));
    if (c.english != nullptr) WriteWork("lang/en.lan", *c.english);
    if (c.french != nullptr) WriteWork("lang/fr.lan", *c.french);
    testing_support::DebugRecorder log;
    const LanguageLoad load = LoadLanguageOrEnglish(c.language);
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(load.english_problem, c.english_problem);
    EXPECT_EQ(load.english_path, *c.english_problem != 0 ? "lang/en.lan" : "");
    for (const std::string& line : c.logged)
      EXPECT_NE(log.Text().find(line), std::string::npos) << line << "\n" << log.Text();
  }
}

TEST_F(LanguageFilesTest, ThePackHoldsTwelveTablesWithTheSameKeys) {
  const std::string pack = std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs";
  ASSERT_TRUE(VfsMount(pack)) << pack;
  ASSERT_TRUE(LoadResourcePaths(paths_, "config.xml"));
  Services::ResourcePathsSlot.Register(&paths_);

  auto keys_of = [&](const LanguageFileEntry& entry, std::vector<LanguageEntry>& entries) {
    IO::Buffer buffer;
    LoadFile(paths_[ResourceFolder::Language] + std::string(entry.file_name), buffer);
    EXPECT_TRUE(ParseLanguageFile({buffer.data(), buffer.size()}, entries)) << entry.file_name;
    std::vector<std::string> keys;
    for (const LanguageEntry& e : entries) keys.push_back(e.key);
    return keys;
  };
  std::vector<LanguageEntry> english;
  const std::vector<std::string> english_keys = keys_of(kLanguageFileTable[0], english);
  ASSERT_FALSE(english_keys.empty());

  for (const LanguageFileEntry& entry : kLanguageFileTable) {
    std::vector<LanguageEntry> entries;
    EXPECT_EQ(keys_of(entry, entries), english_keys) << entry.file_name;
    for (std::size_t i = 0; i < entries.size() && i < english.size(); ++i) {
      EXPECT_FALSE(entries[i].text.empty()) << entry.file_name << " " << entries[i].key;
      // Mode names may stay as they are; what describes a mode is translated.
      if (entry.index != 0 && entries[i].key.find("Description") != std::string::npos) {
        EXPECT_NE(entries[i].text, english[i].text) << entry.file_name << " " << entries[i].key;
      }
    }
    EXPECT_TRUE(LoadLanguage(entry.index)) << entry.file_name;
    EXPECT_EQ(CurrentLanguage(), entry.index);
  }

  // The keys modes.xml names, in two scripts.
  ASSERT_TRUE(LoadLanguage(3));
  EXPECT_EQ(GetText("Mode6Title"), u"Schwerkraftwechsel");
  ASSERT_TRUE(LoadLanguage(8));
  EXPECT_EQ(GetText("Mode1Title"), u"Zizidi Vazi");
  EXPECT_NE(GetText("Mode2Description").find(u"クラスター"), std::u16string::npos);
}

}  // namespace
