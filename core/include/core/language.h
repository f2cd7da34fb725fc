#pragma once
// The interface language: the current language index, the twelve ".lan" string tables, and the
// text lookups of the screens. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ResourcePaths;

// CurrentLanguage before the player has chosen one.
inline constexpr int32_t kLanguageNotChosen = 127;

struct LanguageFileEntry {
  int32_t index;
  std::string_view file_name;  // in the language folder
  std::string_view suffix;     // inserted before a font file's extension; empty for most
};

inline constexpr std::array<LanguageFileEntry, 12> kLanguageFileTable = {{
    {0, "en.lan", ""},
    {1, "fr.lan", ""},
    {2, "it.lan", ""},
    {3, "ge.lan", ""},
    {4, "sp.lan", ""},
    {5, "ru.lan", "_rus"},
    {6, "pl.lan", ""},
    {7, "cz.lan", ""},
    {8, "jp.lan", "_jp"},
    {9, "sc.lan", "_sc"},
    {10, "ko.lan", "_ko"},
    {11, "tc.lan", "_tc"},
}};

// The table entry of a language index; null for any other index, 127 included.
const LanguageFileEntry* FindLanguageFile(int32_t index);

// The interface language; any thread may read it.
int32_t CurrentLanguage();
// Also makes the file layer look for font files under the language's variant name.
void SetCurrentLanguage(int32_t index);

// The font-file suffix of CurrentLanguage; empty for languages without one. Zero-terminated.
std::string_view LanguageSuffix();

// ".lan" files: magic "LAN\0", an unused uint32, the entry count, then per entry the key length
// (at most 255), the 8-bit key, the text length in UTF-16 units (at most 10240) and the text, all
// numbers little-endian uint32.
inline constexpr uint32_t kLanguageFileMagic = 0x004E414C;
inline constexpr uint32_t kMaxLanguageKeyBytes = 255;
inline constexpr uint32_t kMaxLanguageTextUnits = 10240;

struct LanguageEntry {
  std::string key;
  std::u16string text;
  bool operator==(const LanguageEntry&) const = default;
};

// Reads a whole ".lan" file. Keys end at their first zero byte; every "<br>" in a text becomes one
// space. False, with entries left empty, for a wrong magic, a length over its limit, or a file
// that ends before its last entry: a damaged table is refused whole.
[[nodiscard]] bool ParseLanguageFile(std::span<const uint8_t> bytes,
                                     std::vector<LanguageEntry>& entries);

// Key to text; loading adds and overwrites, nothing ever removes.
class LanguageTable {
 public:
  // Adds every entry in order; a later entry of a key replaces the earlier text.
  void Merge(std::vector<LanguageEntry>&& entries);
  // The key's text; a missing key is added with an empty text, which is returned.
  const std::u16string& GetText(std::string_view key);
  // False when the table is empty, else whether the key is in it.
  bool HasText(std::string_view key) const;
  std::size_t Size() const { return texts_.size(); }
  void Clear() { texts_.clear(); }

 private:
  std::map<std::string, std::u16string, std::less<>> texts_;
};

// The process's table, read by GetText and HasText.
LanguageTable& GlobalLanguageTable();
const std::u16string& GetText(std::string_view key);
bool HasText(std::string_view key);

// The load of one file's bytes: only a whole, valid table is merged, and only then, with
// make_current, does CurrentLanguage become index. False otherwise, changing nothing.
[[nodiscard]] bool LoadLanguageBytes(std::span<const uint8_t> bytes, int32_t index,
                                     bool make_current);

// Reads a whole file by path into bytes: "" when it was read, else why not, in words for the
// player ("it is missing", ...).
using LanguageFileReader =
    std::function<std::string(const std::string& path, std::vector<uint8_t>& bytes)>;

// What a load of a language with English as its fallback came to.
struct LanguageLoad {
  bool loaded = false;  // the language's own table, now current
  // Set when English was needed and could not be used either: the file and why, in words for
  // the player. The interface then has no texts of its own.
  std::string english_path;
  std::string english_problem;
};

// LoadLanguage's choice of files: the language's file from folder, made current; when that fails
// (logged with the file and why), "en.lan" fills the table without changing CurrentLanguage. An
// index without a file reads nothing.
[[nodiscard]] LanguageLoad LoadLanguageFrom(int32_t index, const std::string& folder,
                                            const LanguageFileReader& read);

// Reads one ".lan" file, a resource (the archives first, then the disk), into the table; with
// make_current, CurrentLanguage then becomes index. False, changing nothing, when the file cannot
// be opened or is damaged.
[[nodiscard]] bool LoadLanguageFile(const std::string& path, int32_t index, bool make_current);

// The language's file from the "language" folder of the resource paths service, with "en.lan"
// as the fallback (LoadLanguageFrom). Nothing loaded without the service or for an index without
// a file.
[[nodiscard]] LanguageLoad LoadLanguageOrEnglish(int32_t index);
// The same from the "language" folder of the given paths.
[[nodiscard]] LanguageLoad LoadLanguageOrEnglish(int32_t index, const ResourcePaths& paths);
// Whether LoadLanguageOrEnglish loaded the language's own table.
[[nodiscard]] bool LoadLanguage(int32_t index);
// The same from the "language" folder of the given paths, for the time before the service.
[[nodiscard]] bool LoadLanguage(int32_t index, const ResourcePaths& paths);

// Test hook: an empty table and no language chosen.
void ResetLanguageState();
