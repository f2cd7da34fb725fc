// The options file and command line: any words split, group into options and apply without harm.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::CommandLine line;
  line.SetArguments(platform::SplitOptionWords(text));
  line.Parse();
  platform::ShellPrefs prefs;
  line.Apply(prefs);
  return 0;
}
