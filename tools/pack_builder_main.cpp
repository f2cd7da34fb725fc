// zanthelo_pack: builds resources.vfs from the content folders.
//   zanthelo_pack --manifest FILE --output FILE --content DIR [--content DIR ...]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pack_builder.h"

// Exits with 2 for a bad command line and 1 when reading, building or writing fails.
int main(int argc, char** argv) {
  std::string manifest_path, output;
  std::vector<std::string> roots;
  // Options are taken in pairs, so a last one without a value is not looked at here. The parity
  // test below catches it: the program name, one full pair and a lone option make argc 4, which is
  // even.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--manifest") {
      manifest_path = argv[i + 1];
    } else if (option == "--output") {
      output = argv[i + 1];
    } else if (option == "--content") {
      roots.push_back(argv[i + 1]);
    } else {
      std::fprintf(stderr, "zanthelo_pack: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (argc % 2 == 0 || manifest_path.empty() || output.empty() || roots.empty()) {
    std::fprintf(stderr, "usage: zanthelo_pack --manifest FILE --output FILE --content DIR...\n");
    return 2;
  }

  std::ifstream manifest_file(manifest_path);
  if (!manifest_file) {
    std::fprintf(stderr, "zanthelo_pack: cannot read %s\n", manifest_path.c_str());
    return 1;
  }
  std::stringstream text;
  text << manifest_file.rdbuf();
  packtool::Manifest manifest;
  std::vector<packtool::Input> inputs;
  std::string zip, error;
  // The first failing step stops the chain and its text is the one printed. Passing the manifest
  // as the file to skip keeps it out of the pack when it lies in a content folder.
  bool built = packtool::ParseManifest(text.str(), manifest, error) &&
               packtool::CollectInputs(roots, manifest_path, inputs, error);
  if (built) {
    // BuildPack filters only its own copy, so the list is filtered here too; otherwise the member
    // count printed at the end would include source files.
    packtool::DropSources(inputs, manifest);
    built = packtool::BuildPack(inputs, manifest, zip, error);
  }
  if (!built) {
    std::fprintf(stderr, "zanthelo_pack: %s\n", error.c_str());
    return 1;
  }

  // Written beside and renamed into place: a failed build never leaves half a pack.
  std::string temporary = output + ".tmp";
  {
    // The block ends the stream, and with it the open file, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    if (!out) {
      std::fprintf(stderr, "zanthelo_pack: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, output, ec);
  if (ec) {
    std::fprintf(stderr, "zanthelo_pack: cannot write %s: %s\n", output.c_str(),
                 ec.message().c_str());
    return 1;
  }
  std::printf("zanthelo_pack: %zu members, %zu bytes -> %s\n", inputs.size(), zip.size(),
              output.c_str());
  return 0;
}
