/*
 * Opens and reads files while turning away whatever is not a regular file. ReadRegularFile gets
 * its stream from OpenRegularFile and turns the errno left there into a problem text, so the two
 * must agree on what EINVAL means.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::FILE* OpenRegularFile(const std::string& path, FinalLink link) {
  const int no_link = link == FinalLink::kRefuse ? O_NOFOLLOW : 0;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the file type can only be
  // checked once the descriptor exists.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | no_link);
  if (fd < 0) {
    // A refused symbolic link is reported like the other files that are not regular.
    if (no_link != 0 && errno == ELOOP) errno = EINVAL;
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t max_bytes,
                                           std::string* problem, FinalLink link) {
  auto refuse = [&](std::string why) -> std::optional<std::string> {
    if (problem != nullptr) *problem = std::move(why);
    return std::nullopt;
  };
  std::FILE* file = OpenRegularFile(path, link);
  if (file == nullptr) {
    // An absent file gives an empty problem, which lets callers tell it from one that could not be
    // read.
    if (errno == ENOENT || errno == ENOTDIR) return refuse("");
    return refuse(errno == EINVAL ? "not a regular file" : std::strerror(errno));
  }
  std::string bytes;
  char chunk[65536];
  bool too_large = false;
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) {
    // Exactly max_bytes is still accepted; the check comes before the append, so bytes never
    // outgrows the limit.
    if (bytes.size() + got > max_bytes) {
      too_large = true;
      break;
    }
    bytes.append(chunk, got);
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (too_large) return refuse("larger than " + std::to_string(max_bytes) + " bytes");
  if (failed) return refuse(std::strerror(error));
  if (problem != nullptr) problem->clear();
  return bytes;
}

}  // namespace platform
