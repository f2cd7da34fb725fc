// The settings file parser: any bytes parse or are refused, and what parses formats back to the
// same sections.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = platform::ParseSettings(text);
  if (parsed) {
    auto again = platform::ParseSettings(platform::FormatSettings(*parsed));
    if (!again || *again != *parsed) std::abort();
  }
  return 0;
}
