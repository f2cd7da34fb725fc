// The settings file parser: any bytes parse, the lines it cannot read skipped, and what it read
// formats back to the same sections with no line skipped.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::ParsedSettings parsed = platform::ParseSettings(text);
  const platform::ParsedSettings again =
      platform::ParseSettings(platform::FormatSettings(parsed.sections));
  if (again.sections != parsed.sections || !again.unreadable_lines.empty()) std::abort();
  return 0;
}
