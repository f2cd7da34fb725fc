#pragma once
// Reading files from places a user may have put anything under the name: only regular files are
// opened, so a FIFO, a device or a folder can neither block the game nor feed it without end.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace platform {

// Whether a symbolic link that path itself names is followed, or taken as no regular file.
enum class FinalLink { kFollow, kRefuse };

// Opens path for reading when it is a regular file; null otherwise (errno tells why, EINVAL for
// a FIFO, device, socket or refused link, EISDIR for a folder). Never blocks on the open. Any
// thread.
std::FILE* OpenRegularFile(const std::string& path, FinalLink link = FinalLink::kFollow);

// The whole regular file at path when it holds at most max_bytes. Otherwise none, and *problem
// (when given) says why in a few words: "" for a file that does not exist, else "not a regular
// file", "larger than N bytes" or the system's error text. Any thread.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t max_bytes,
                                           std::string* problem = nullptr,
                                           FinalLink link = FinalLink::kFollow);

}  // namespace platform
