/*
 * Lets a running copy of the game learn whether another one holds the same profile, by trying an
 * exclusive flock on a file in the user data folder. Take ends in one of three ways: owning the
 * locked descriptor, finding the lock held elsewhere, or giving up with a log line. The lock goes
 * with the descriptor, so a file left on disk keeps nobody out.
 */
#include "core/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/diagnostics.h"
#include "core/files.h"

namespace {

void LogNotTaken(const std::string& what, int error) {
  LOG_HERE(
      "Profile lock %s not taken (%s); other copies of the game are not kept from the "
      "profile",
      what.c_str(), std::strerror(error));
}

}  // namespace

ProfileLock ProfileLock::Take(const std::string& name) {
  if (FileBasePath(FileLocation::UserData).empty()) {
    LogNotTaken(name, ENOENT);
    return ProfileLock();
  }
  std::string path;
  const bool folder = ComposePath(path, name, FileLocation::UserData, true);
  // Never through a link, nor into anything but a file: the folder is the user's.
  const int fd =
      folder ? open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600)
             : -1;
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // errno is read before close, which may overwrite it.
    const int error = fd < 0 ? errno : EINVAL;
    if (fd >= 0) close(fd);
    LogNotTaken(path, error);
    return ProfileLock();
  }
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; only an
  // interrupting signal leads to another try.
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return ProfileLock(fd, State::kHeld);
  const int error = errno;
  close(fd);
  if (error != EWOULDBLOCK) {
    LogNotTaken(path, error);
    return ProfileLock();
  }
  LOG_HERE("Profile lock %s is held by another running copy of the game", path.c_str());
  return ProfileLock(-1, State::kHeldByAnotherCopy);
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
ProfileLock::ProfileLock(ProfileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::exchange(other.state_, State::kUnavailable)) {}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept {
  // Without this test a self-move would close the very lock it should keep.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, State::kUnavailable);
  }
  return *this;
}

ProfileLock::~ProfileLock() {
  // Closing the only descriptor of the open file gives the lock back.
  if (fd_ >= 0) close(fd_);
}
