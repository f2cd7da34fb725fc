/*
 * Saves a byte buffer by way of a dot-named sibling that is then renamed over the target.
 */
#include "output_file.h"

#include <fstream>
#include <system_error>

namespace tools {

bool WriteOutputFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary =
      path.parent_path() / ("." + path.filename().string() + ".tmp");
  {
    // The enclosing block closes the stream before the rename below.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
      // Closed before the removal because Windows refuses to delete a file that is still open.
      out.close();
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace tools
