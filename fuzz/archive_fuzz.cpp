// Outside bytes as a mounted archive (a damaged or hostile patch0.zip): mounting, listing and
// reading every member through the file layer must end cleanly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "core/xml.h"

namespace {

// Members that claim more than this are read only in part.
constexpr uint64_t kReadLimit = 1 << 20;

void Walk(const std::string& folder, int depth) {
  if (depth > 4) return;
  for (const std::string& name : ListFolder(folder)) {
    std::string path = folder.empty() ? name : folder + "/" + name;
    // Only what the archive holds: the file layer answers any other name from the disk, and
    // listed names like "." or ".." would walk the machine's own folders.
    if (!VfsHolds(path)) continue;
    if (FolderExists(path, FileLocation::Resources)) {
      Walk(path, depth + 1);
      continue;
    }
    std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, path);
    if (!file) continue;
    if (file->Length() <= kReadLimit) {
      IO::Buffer buffer;
      file->ReadAll(buffer);
      if (buffer.size() > file->Length()) __builtin_trap();
    } else {
      char chunk[4096];
      file->Seek(file->Length() / 2);
      file->Read(chunk, sizeof(chunk));
    }
    file->Close();
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".xml") == 0) {
      auto reader = CreateXmlReaderFromFile(path);
      while (reader && reader->Read()) reader->AttributeAsInt(0);
    }
  }
}

}  // namespace

// The archive goes through a file, as a real mount does: one under TMPDIR, removed when the run
// ends.
struct ScratchArchive {
  ScratchArchive() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zanthelo-archive-fuzz-XXXXXX.zip").string();
    int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) std::abort();
    close(fd);
    path = pattern;
  }
  ~ScratchArchive() { std::remove(path.c_str()); }
  std::string path;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchArchive scratch;
  const std::string& path = scratch.path;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  if (VfsInit() && VfsMount(path)) Walk("", 0);
  VfsDeinit();
  return 0;
}
