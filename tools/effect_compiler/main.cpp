// zanthelo_effc SOURCE.xml OUTPUT.part: compiles one particle effect source into an effect file.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effect_source.h"
#include "output_file.h"

// Exit status 2 stands for a wrong argument count, 1 for a failed read, compile or write, and 0
// for success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zanthelo_effc SOURCE.xml OUTPUT.part\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  effc::EffectSource effect;
  std::string error;
  std::vector<uint8_t> bytes;
  // Parsing has to come first because it fills effect.definition, which the encoder call
  // dereferences. The output is written only after both succeed, so a bad source leaves an earlier
  // output file as it was.
  if (!effc::ParseEffectSource(source, effect, error) ||
      !effc::EncodeEffect(*effect.definition, effect.revision, effect.tag, bytes, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!tools::WriteOutputFile(argv[2], bytes)) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
