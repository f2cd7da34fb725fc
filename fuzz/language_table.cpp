// ".lan" string tables on arbitrary bytes.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<LanguageEntry> entries;
  if (!ParseLanguageFile({data, size}, entries)) {
    // A refused file must leave no entries behind, not even those read before the bad part.
    if (!entries.empty()) std::abort();
    return 0;
  }
  for (const LanguageEntry& entry : entries) {
    if (entry.key.size() > kMaxLanguageKeyBytes || entry.text.size() > kMaxLanguageTextUnits) {
      std::abort();
    }
  }
  LanguageTable table;
  // Copied out before the move below gives the entries away.
  const std::string first = entries.empty() ? std::string() : entries.front().key;
  table.Merge(std::move(entries));
  // With no entries or an empty first key, only the GetText call is exercised.
  if (!first.empty() && !table.HasText(first)) std::abort();
  table.GetText(first);
  return 0;
}
