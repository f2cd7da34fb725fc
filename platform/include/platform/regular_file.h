#pragma once
// Reading files from places a user may have put anything under the name: only regular files are
// opened, so a FIFO, a device or a folder can neither block the game nor feed it without end.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace platform {

// Opens path for reading when it is a regular file; null otherwise (errno tells why, EINVAL for
// a FIFO, device or socket, EISDIR for a folder). Never blocks on the open. Any thread.
std::FILE* OpenRegularFile(const std::string& path);

// The whole regular file at path when it holds at most max_bytes. Otherwise none, and *problem
// (when given) says why in a few words: "" for a file that does not exist, else "not a regular
// file", "larger than N bytes" or the system's error text. Any thread.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t max_bytes,
                                           std::string* problem = nullptr);

}  // namespace platform
