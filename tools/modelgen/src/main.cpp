// zanthelo_modelgen --output DIR [--stamp FILE]
// Writes the models, bounds files, clip table and textures below DIR (only files whose bytes
// changed are rewritten), then the stamp file listing them.

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output_file.h"
#include "tools/modelgen/content.h"

namespace {

// A file that cannot be opened counts as different, so a first run writes it. Otherwise the whole
// old content is read and compared, which also catches a change of length.
bool SameBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  return old == bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, stamp;
  // Options are taken in pairs, and `i + 1 < argc` keeps argv[i + 1] in range: a last option
  // without a value is ignored, and so is a pair with an unknown name.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--output") {
      output = argv[i + 1];
    } else if (option == "--stamp") {
      stamp = argv[i + 1];
    }
  }
  if (output.empty()) {
    std::fprintf(stderr, "usage: zanthelo_modelgen --output DIR [--stamp FILE]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<tools::modelgen::GeneratedFile> files;
  try {
    // All content is built in memory before the first write, so an exception here leaves DIR as it
    // was.
    files = tools::modelgen::BuildContent();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zanthelo_modelgen: %s\n", e.what());
    return 1;
  }
  std::string listing;
  for (const auto& file : files) {
    const std::filesystem::path path = std::filesystem::path(output) / file.path;
    // Equal bytes end the condition early, so an unchanged file is not touched but is still
    // listed.
    if (!SameBytes(path, file.bytes) && !tools::WriteOutputFile(path, file.bytes)) {
      std::fprintf(stderr, "zanthelo_modelgen: cannot write %s\n", path.string().c_str());
      return 1;
    }
    listing += file.path + "\n";
  }
  // Comes after all the files and does not depend on whether one changed; a failure above returns
  // first and leaves the old stamp.
  if (!stamp.empty() && !tools::WriteOutputFile(stamp, listing)) {
    std::fprintf(stderr, "zanthelo_modelgen: cannot write %s\n", stamp.c_str());
    return 1;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("zanthelo_modelgen: %zu files in %lld ms\n", files.size(),
              static_cast<long long>(ms));
  return 0;
}
