/*
 * Feeds hand-built table bytes to the parser, the byte loader and the fallback loader, then reads
 * back texts, current language and font suffix. The fallback loader gets its files from a
 * callback, so no disk is needed. The texts and the current language outlive each load, so within
 * a test the order of loads matters.
 */
#include "core/language.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/memory.h"

namespace {

// Builds ".lan" bytes entry by entry, lengths as given so that damaged files can be made too.
class LanWriter {
 public:
  // The count is written as given and not compared with the entries that follow.
  explicit LanWriter(uint32_t count, uint32_t magic = kLanguageFileMagic) {
    U32(magic);
    U32(0);
    U32(count);
  }
  LanWriter& Entry(const std::string& key, const std::u16string& text) {
    U32(static_cast<uint32_t>(key.size()));
    bytes_.insert(bytes_.end(), key.begin(), key.end());
    // The length counts UTF-16 units, not bytes: u"Hello" stores 5, then ten bytes.
    U32(static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) {
      bytes_.push_back(static_cast<uint8_t>(unit));
      bytes_.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return *this;
  }
  // Low byte first: 10241 (0x2801) becomes 01 28 00 00. Public so that a test can write a length
  // with no data behind it.
  LanWriter& U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  // Refers into the writer, which is a temporary in these tests: copy the result or use it within
  // the same expression, as a kept reference would dangle.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class LanguageTest : public ::testing::Test {};

TEST_F(LanguageTest, LaterEntriesReplaceEarlierOnesAndBreakTagsBecomeSpaces) {
  const auto file = LanWriter(5)
                        .Entry("TITLE", u"Main<br>Menu")
                        .Entry("TITLE", u"Start")
                        .Entry("TWO", u"<br><br>")
                        .Entry("", u"under the empty key")
                        .Entry("EMPTY", u"")
                        .Bytes();
  ASSERT_TRUE(LoadLanguageBytes(file, 3, true));
  EXPECT_EQ(GetText("TITLE"), u"Start");
  EXPECT_EQ(GetText("TWO"), u"  ");
  EXPECT_EQ(GetText(""), u"under the empty key");
  EXPECT_TRUE(HasText("EMPTY"));
  EXPECT_EQ(GetText("EMPTY"), u"");
  EXPECT_EQ(CurrentLanguage(), 3);
}

TEST_F(LanguageTest, TextsAreUtf16AndKeysEndAtTheirFirstZero) {
  std::vector<LanguageEntry> entries;
  // The explicit size 8 keeps the zero and the tail in the written key, so the cut to "KEY"
  // happens in the parser. In "a<br<br>>b" only the inner tag is whole; its space leaves "<br >",
  // which is no tag.
  const auto file = LanWriter(2)
                        .Entry(std::string("KEY\0tail", 8), u"Ж日本\U0001F48E")
                        .Entry("BR", u"a<br<br>>b")
                        .Bytes();
  ASSERT_TRUE(ParseLanguageFile(file, entries));
  EXPECT_EQ(entries, (std::vector<LanguageEntry>{{"KEY", u"Ж日本\U0001F48E"}, {"BR", u"a<br >b"}}));
}

// Looking up a missing key stores an empty text under it. The fixture resets nothing, so this test
// needs to start without a chosen language and without "NEW".
TEST_F(LanguageTest, GetTextAddsMissingKeysThatHasTextThenSees) {
  EXPECT_FALSE(HasText("NEW"));
  ASSERT_TRUE(LoadLanguageBytes(LanWriter(1).Entry("A", u"a").Bytes(), 0, false));
  EXPECT_FALSE(HasText("NEW"));
  EXPECT_EQ(GetText("NEW"), u"");
  EXPECT_TRUE(HasText("NEW"));
  EXPECT_EQ(CurrentLanguage(), kLanguageNotChosen);  // not made current
}

TEST_F(LanguageTest, DamagedFilesAreRefusedWholeAndChangeNothing) {
  ASSERT_TRUE(LoadLanguageBytes(LanWriter(1).Entry("KEEP", u"kept").Bytes(), 1, true));
  const auto good = LanWriter(2).Entry("KEEP", u"replaced").Entry("MORE", u"more").Bytes();

  std::map<std::string, std::vector<uint8_t>> damaged = {
      {"wrong magic", LanWriter(1, 0x004E414D).Entry("KEEP", u"x").Bytes()},
      {"key over 255 bytes", LanWriter(1).Entry(std::string(256, 'k'), u"x").Bytes()},
      {"text over 10240 units", LanWriter(1).Entry("KEEP", std::u16string(10241, u'x')).Bytes()},
      {"count beyond the file", LanWriter(0xFFFFFFFF).Entry("KEEP", u"x").Bytes()},
      {"hostile key length", LanWriter(1).U32(0xFFFFFFF0).Bytes()},
      {"text length beyond the file", LanWriter(1).U32(4).U32(0x5359454B).U32(10000).Bytes()},
  };
  // Every cut of a good file.
  for (std::size_t size = 0; size < good.size(); ++size) {
    // The good file has 60 bytes: 12 of header, then entries of 28 and 20. The cut at 40 holds the
    // whole first entry, yet "KEEP" must not change, so nothing may be stored before the last
    // entry has parsed.
    damaged["cut at " + std::to_string(size)] =
        std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
  }

  // In force only while the damaged files load, where a length field can claim nearly 4 GiB; set
  // back to 0 before the longest valid entry.
  SetAllocationFailureThreshold(1 << 20);
  for (const auto& [name, bytes] : damaged) {
    EXPECT_FALSE(LoadLanguageBytes(bytes, 5, true)) << name;
    EXPECT_EQ(CurrentLanguage(), 1) << name;
    EXPECT_EQ(GetText("KEEP"), u"kept") << name;
    // HasText, not GetText: a lookup would add "MORE" and make this check fail for the next file.
    EXPECT_FALSE(HasText("MORE")) << name;
  }
  SetAllocationFailureThreshold(0);

  // The longest key and text still load.
  EXPECT_TRUE(LoadLanguageBytes(
      LanWriter(1).Entry(std::string(255, 'k'), std::u16string(10240, u'x')).Bytes(), 2, true));
}

TEST_F(LanguageTest, LoadingFallsBackToEnglishWithoutSwitchingTheLanguage) {
  std::map<std::string, std::vector<uint8_t>> files = {
      {"lang/en.lan", LanWriter(1).Entry("HELLO", u"Hello").Bytes()},
      {"lang/fr.lan", LanWriter(1).Entry("HELLO", u"Bonjour").Bytes()},
      {"lang/ge.lan", LanWriter(1, 0).Entry("HELLO", u"Hallo").Bytes()},  // bad magic
  };
  std::vector<std::string> opened;
  // An empty return means the bytes were read; anything else is the reason they were not.
  auto read = [&](const std::string& path, std::vector<uint8_t>& bytes) -> std::string {
    opened.push_back(path);
    auto it = files.find(path);
    if (it == files.end()) return "it is missing";
    bytes = it->second;
    return {};
  };

  // Set beforehand because a failed load leaves the current language alone; the Russian suffix
  // therefore stays although the texts are English.
  SetCurrentLanguage(5);
  EXPECT_FALSE(LoadLanguageFrom(5, "lang/", read).loaded);  // ru.lan missing
  EXPECT_EQ(opened, (std::vector<std::string>{"lang/ru.lan", "lang/en.lan"}));
  EXPECT_EQ(GetText("HELLO"), u"Hello");
  EXPECT_EQ(CurrentLanguage(), 5);
  EXPECT_EQ(LanguageSuffix(), "_rus");

  EXPECT_TRUE(LoadLanguageFrom(1, "lang/", read).loaded);
  EXPECT_EQ(GetText("HELLO"), u"Bonjour");
  EXPECT_EQ(CurrentLanguage(), 1);

  EXPECT_FALSE(LoadLanguageFrom(3, "lang/", read).loaded);  // present but damaged
  EXPECT_EQ(CurrentLanguage(), 1);
  // The text was "Bonjour" before, so this shows that English was loaded over it while French
  // stayed current.
  EXPECT_EQ(GetText("HELLO"), u"Hello");

  opened.clear();
  EXPECT_FALSE(LoadLanguageFrom(kLanguageNotChosen, "lang/", read).loaded);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(CurrentLanguage(), 1);
}

TEST_F(LanguageTest, FileTableAndFontSuffixes) {
  const struct {
    int32_t index;
    const char* file;
    const char* suffix;
  } cases[] = {{0, "en.lan", ""},    {3, "ge.lan", ""},    {5, "ru.lan", "_rus"},
               {8, "jp.lan", "_jp"}, {9, "sc.lan", "_sc"}, {10, "ko.lan", "_ko"},
               {11, "tc.lan", "_tc"}};
  for (const auto& c : cases) {
    const LanguageFileEntry* entry = FindLanguageFile(c.index);
    ASSERT_NE(entry, nullptr) << c.index;
    EXPECT_EQ(entry->file_name, c.file);
    SetCurrentLanguage(c.index);
    EXPECT_EQ(LanguageSuffix(), c.suffix);
  }
  // Indexes outside the table can still be made current; they just give no suffix.
  for (int32_t index : {-1, 12, kLanguageNotChosen}) {
    EXPECT_EQ(FindLanguageFile(index), nullptr);
    SetCurrentLanguage(index);
    EXPECT_EQ(LanguageSuffix(), "");
  }
}

}  // namespace
