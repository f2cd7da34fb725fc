#pragma once
// How the content tools write their outputs.

#include <cstddef>
#include <filesystem>

namespace tools {

// Writes the bytes beside the target under a hidden temporary name and renames it into place, so
// neither a failed run nor a pack build running at the same time ever sees half a file. Creates
// missing parent folders. False when any step fails (the temporary file is removed).
bool WriteOutputFile(const std::filesystem::path& path, const void* data, std::size_t size);

template <class Bytes>
bool WriteOutputFile(const std::filesystem::path& path, const Bytes& bytes) {
  return WriteOutputFile(path, bytes.data(), bytes.size());
}

}  // namespace tools
