// zanthelo_lanc SOURCE OUTPUT: compiles one UTF-8 language source into a ".lan" table.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "language_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zanthelo_lanc SOURCE.txt OUTPUT.lan\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<lanc::SourceEntry> entries;
  std::string error;
  if (!lanc::ParseSource(source, entries, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::vector<uint8_t> table = lanc::EncodeTable(entries);
  // Written beside the target and renamed, so a failed build leaves no half table behind.
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(table.data()),
              static_cast<std::streamsize>(table.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot be written\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
