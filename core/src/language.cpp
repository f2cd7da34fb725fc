/*
 * Loads interface texts into one process-wide table and remembers which language is current. A
 * reader function turns a path into bytes, ParseLanguageFile checks the whole file, and only then
 * does Merge touch the table, so a damaged file changes nothing. LoadLanguageFrom tries the
 * English file when the wanted one fails. The index stored by a successful load also decides the
 * suffix handed to the file layer.
 */
#include "core/language.h"

#include <atomic>
#include <cstring>

#include "core/diagnostics.h"
#include "core/files.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "platform/process_state.h"

namespace {

struct LanguageState {
  LanguageTable table;
  // Read by the file layer on loading threads when it names font files.
  std::atomic<int32_t> current{kLanguageNotChosen};
};

LanguageState& Language() {
  return platform::ProcessState<LanguageState>();
}

// The length is dropped here, so suffixes in the language file table must end in a zero character.
// For an index without an entry the result is a null pointer, as an empty string_view has no data.
const char* LanguageSuffixText() {
  return LanguageSuffix().data();
}

// Returns the reason for a failure, or an empty string on success, as LoadTable expects of a
// reader.
std::string ReadWholeResource(const std::string& path, std::vector<uint8_t>& bytes) {
  IO::Buffer buffer;
  std::string problem =
      ReadRequiredResource(path, buffer, kMaxWholeFileBytes, "any language table");
  bytes.assign(buffer.data(), buffer.data() + buffer.size());
  return problem;
}

// Why the table at path cannot be used ("" when it was loaded).
std::string LoadTable(const LanguageFileReader& read, const std::string& path, int32_t index,
                      bool make_current) {
  std::vector<uint8_t> bytes;
  std::string problem = read(path, bytes);
  if (!problem.empty()) return problem;
  if (!LoadLanguageBytes(bytes, index, make_current)) return "it is not a whole language table";
  return {};
}

// Reads the little-endian uint32 at offset and advances; false when fewer than 4 bytes are left.
bool ReadU32(std::span<const uint8_t> bytes, std::size_t& offset, uint32_t& value) {
  // The subtraction needs offset to be no greater than the size, or it would wrap. Callers keep to
  // this by advancing only after checking what is left.
  if (bytes.size() - offset < 4) return false;
  const uint8_t* p = bytes.data() + offset;
  value = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  offset += 4;
  return true;
}

// "<br>" cannot reappear around the space that replaces it, so one pass equals searching again
// from the start after each replacement.
void ReplaceLineBreakTags(std::u16string& text) {
  static constexpr std::u16string_view kTag = u"<br>";
  std::size_t at = text.find(kTag);
  if (at == std::u16string::npos) return;
  std::u16string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (; at != std::u16string::npos; at = text.find(kTag, from)) {
    out.append(text, from, at - from);
    out.push_back(u' ');
    from = at + kTag.size();
  }
  out.append(text, from, std::u16string::npos);
  text = std::move(out);
}

}  // namespace

const LanguageFileEntry* FindLanguageFile(int32_t index) {
  for (const LanguageFileEntry& entry : kLanguageFileTable) {
    if (entry.index == index) return &entry;
  }
  return nullptr;
}

int32_t CurrentLanguage() {
  return Language().current.load();
}
// The index is stored before the suffix source is set, so the file layer's first call through it
// already finds the new language.
void SetCurrentLanguage(int32_t index) {
  Language().current.store(index);
  SetLanguageSuffixSource(&LanguageSuffixText);
}

std::string_view LanguageSuffix() {
  const LanguageFileEntry* entry = FindLanguageFile(Language().current.load());
  return entry == nullptr ? std::string_view() : entry->suffix;
}

// The layout is three uint32 values (magic, one that is ignored, entry count), then for each entry
// a key length, the key bytes, a text length and the UTF-16 units. On failure entries is left
// empty; bytes after the last entry are ignored.
bool ParseLanguageFile(std::span<const uint8_t> bytes, std::vector<LanguageEntry>& entries) {
  entries.clear();
  std::size_t offset = 0;
  uint32_t magic = 0, unused = 0, count = 0;
  if (!ReadU32(bytes, offset, magic) || magic != kLanguageFileMagic) return false;
  if (!ReadU32(bytes, offset, unused) || !ReadU32(bytes, offset, count)) return false;
  // Every entry takes at least its two lengths, so a count beyond that cannot be met.
  if (count > (bytes.size() - offset) / 8) return false;
  // The check above bounds this reservation: with 80 bytes left, a count over 10 has already been
  // refused.
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key_length = 0, text_length = 0;
    if (!ReadU32(bytes, offset, key_length) || key_length > kMaxLanguageKeyBytes ||
        bytes.size() - offset < key_length) {
      entries.clear();
      return false;
    }
    LanguageEntry entry;
    const auto* key = reinterpret_cast<const char*>(bytes.data() + offset);
    // The key ends at its first zero byte, if it has one, but the offset still moves by the full
    // stored length.
    entry.key.assign(key, strnlen(key, key_length));
    offset += key_length;
    // The length counts 16-bit units, so the bytes left are halved for the comparison: 5 bytes
    // hold 2 units.
    if (!ReadU32(bytes, offset, text_length) || text_length > kMaxLanguageTextUnits ||
        (bytes.size() - offset) / 2 < text_length) {
      entries.clear();
      return false;
    }
    entry.text.resize(text_length);
    for (uint32_t u = 0; u < text_length; ++u) {
      const uint8_t* p = bytes.data() + offset + 2 * u;
      entry.text[u] = static_cast<char16_t>(p[0] | p[1] << 8);
    }
    offset += 2 * std::size_t{text_length};
    ReplaceLineBreakTags(entry.text);
    entries.push_back(std::move(entry));
  }
  return true;
}

// Later entries replace earlier ones with the same key, within a file as well as across files.
// Keys missing from the new file keep the text they had.
void LanguageTable::Merge(std::vector<LanguageEntry>&& entries) {
  for (LanguageEntry& entry : entries)
    texts_.insert_or_assign(std::move(entry.key), std::move(entry.text));
}

// An unknown key is added with an empty text, so that there is something to return a reference to.
// From then on HasText finds that key.
const std::u16string& LanguageTable::GetText(std::string_view key) {
  auto it = texts_.find(key);
  if (it == texts_.end()) it = texts_.emplace(std::string(key), std::u16string()).first;
  return it->second;
}

bool LanguageTable::HasText(std::string_view key) const {
  return !texts_.empty() && texts_.find(key) != texts_.end();
}

LanguageTable& GlobalLanguageTable() {
  return Language().table;
}

const std::u16string& GetText(std::string_view key) {
  return GlobalLanguageTable().GetText(key);
}
bool HasText(std::string_view key) {
  return GlobalLanguageTable().HasText(key);
}

// Parses into a local list first, so a refused file leaves both the table and the current language
// alone.
bool LoadLanguageBytes(std::span<const uint8_t> bytes, int32_t index, bool make_current) {
  std::vector<LanguageEntry> entries;
  if (!ParseLanguageFile(bytes, entries)) return false;
  GlobalLanguageTable().Merge(std::move(entries));
  if (make_current) SetCurrentLanguage(index);
  return true;
}

// The field loaded is true only for the wanted language. If English stands in, loaded stays false
// and english_problem stays empty; if that fails too, the path and reason are filled in. An
// unknown index or an empty reader returns at once, with nothing read.
LanguageLoad LoadLanguageFrom(int32_t index, const std::string& folder,
                              const LanguageFileReader& read) {
  LanguageLoad load;
  const LanguageFileEntry* entry = FindLanguageFile(index);
  if (entry == nullptr || !read) return load;
  const std::string path = folder + std::string(entry->file_name);
  std::string problem = LoadTable(read, path, index, true);
  load.loaded = problem.empty();
  if (load.loaded) return load;
  const std::string english = folder + std::string(kLanguageFileTable[0].file_name);
  // When the wanted file is the English one, a second attempt is pointless, and its first problem
  // is the one reported below.
  if (path != english) {
    LOG_HERE("Language table %s cannot be used (%s); the English texts stand in for it",
             path.c_str(), problem.c_str());
    // Passing false keeps the current language as it was, although the texts are now English.
    problem = LoadTable(read, english, 0, false);
    if (problem.empty()) return load;
  }
  LOG_HERE("Language table %s cannot be used (%s); no table gives the interface its texts",
           english.c_str(), problem.c_str());
  load.english_path = english;
  load.english_problem = std::move(problem);
  return load;
}

// Unlike LoadLanguageFrom, this tries no other file when the given one fails.
bool LoadLanguageFile(const std::string& path, int32_t index, bool make_current) {
  const std::string problem = LoadTable(ReadWholeResource, path, index, make_current);
  if (problem.empty()) return true;
  LOG_HERE("Language table %s cannot be used (%s)", path.c_str(), problem.c_str());
  return false;
}

LanguageLoad LoadLanguageOrEnglish(int32_t index) {
  const ResourcePaths* paths = Services::ResourcePathsSlot.Get();
  // Without registered resource paths nothing is read or logged, and the result is a default
  // LanguageLoad.
  if (paths == nullptr) return {};
  return LoadLanguageFrom(index, (*paths)[ResourceFolder::Language], ReadWholeResource);
}

// Also false when the English texts were loaded in place of the wanted ones; LoadLanguageOrEnglish
// tells these cases apart.
bool LoadLanguage(int32_t index) {
  return LoadLanguageOrEnglish(index).loaded;
}

LanguageLoad LoadLanguageOrEnglish(int32_t index, const ResourcePaths& paths) {
  return LoadLanguageFrom(index, paths[ResourceFolder::Language], ReadWholeResource);
}

bool LoadLanguage(int32_t index, const ResourcePaths& paths) {
  return LoadLanguageOrEnglish(index, paths).loaded;
}

// The suffix source stays set; it reads the index anew at each call and so follows this reset.
void ResetLanguageState() {
  GlobalLanguageTable().Clear();
  Language().current.store(kLanguageNotChosen);
}
