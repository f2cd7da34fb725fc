#pragma once
// Whole resource files for the texture and effect readers.

#include <memory>
#include <string>

#include "core/files.h"

namespace Graphics::detail {

// Reads the whole resource at path. False (buffer emptied) when it is missing, empty, or the
// read gives fewer bytes than the file's length.
inline bool ReadWholeFile(const std::string& path, IO::Buffer& out) {
  out.reset();
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, path);
  if (!file) return false;
  const uint64_t length = file->Length();
  const size_t got = file->ReadAll(out);
  if (got == 0 || got != length) {
    out.reset();
    return false;
  }
  return true;
}

}  // namespace Graphics::detail
