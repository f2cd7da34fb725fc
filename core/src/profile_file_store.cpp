#include "core/profile_file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/diagnostics.h"
#include "core/files.h"
#include "core/profile_lock.h"
#include "platform/regular_file.h"

namespace {

// Two profile objects of one process may name the same file; their saves take turns.
std::mutex& ProfileFileMutex() {
  static std::mutex mutex;
  return mutex;
}

// Why a path does not open for reading: its errno, or 0 when it opens but is no regular file.
int OpenError(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

const char* Reason(int error) {
  return error == 0 ? "not a regular file" : std::strerror(error);
}

std::string DiskPath(const std::string& name) {
  std::string path;
  ComposePath(path, name, FileLocation::UserData);
  return path;
}

// Whether a name is that of a save's temporary file: base + "." + pid + ".tmp".
bool IsSaveTemporary(std::string_view file, std::string_view base) {
  constexpr std::string_view kSuffix = ".tmp";
  if (file.size() <= base.size() + 1 + kSuffix.size() || file.substr(0, base.size()) != base ||
      file[base.size()] != '.' || file.substr(file.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  const std::string_view digits =
      file.substr(base.size() + 1, file.size() - base.size() - 1 - kSuffix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  return error == std::errc() && end == digits.data() + digits.size() && pid > 0;
}

// The folder of a disk path and the name in it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// As many links in a row as the system itself follows.
constexpr int kMaxLinkHops = 40;

// The file a symbolic link at path leads to, through links to links, a relative target taken
// from its link's folder; path itself when it is no link. The file need not exist. None (errno
// tells why) when a link cannot be read or the chain does not end.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) {
      if (errno == EINVAL || errno == ENOENT) return path;
      return std::nullopt;
    }
    if (length == 0 || length == sizeof target) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    const std::string to(target, static_cast<std::size_t>(length));
    path = to.front() == '/' ? to : SplitPath(path).first + "/" + to;
  }
  errno = ELOOP;
  return std::nullopt;
}

const char* FaultWord(StoredFault fault) {
  return fault == StoredFault::kDamaged ? "damaged" : "refused";
}

// Writes the sealed profile into a new file and pushes it onto the disk. False, logged, when it
// cannot; nothing is left then.
bool WriteWhole(const BinaryStream& sealed, const std::string& path) {
  std::unique_ptr<IO::File> file = IO::File::CreatePrivate(path);
  if (!file) {
    LOG_HERE("Profile not saved: %s cannot be created (%s)", path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written = sealed.SaveTo(file.get()) == 1 && file->Flush();
  const int error = errno;
  file->Close();
  if (written) return true;
  LOG_HERE("Profile not saved: writing %s failed (%s)", path.c_str(), std::strerror(error));
  unlink(path.c_str());
  return false;
}

// Whether the file holds a profile exactly as a save sealed it: a save cut off while writing
// leaves one whose seal does not match. A link is never read: it could lead anywhere.
bool HoldsWholeProfile(const std::string& path, std::string_view salt) {
  const std::optional<std::string> bytes =
      platform::ReadRegularFile(path, kMaxProfileFileBytes, nullptr, platform::FinalLink::kRefuse);
  if (!bytes) return false;
  BinaryStream stream;
  stream.WriteRaw(bytes->data(), bytes->size());
  ProfileData data;
  HeldBackValues held;
  return UnsealProfile(stream, salt) && ReadProfileRecord(stream, data, held) == RecordRead::kWhole;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The newest of the regular files that holds a whole profile; none when none does. Only a file a
// save wrote may take the profile's place: a link renamed there would lead out of the folder.
std::optional<std::string> NewestWhole(const std::vector<std::string>& paths,
                                       std::string_view salt) {
  const auto earlier = [](const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
  };
  std::optional<std::string> newest;
  timespec newest_time{};
  for (const std::string& path : paths) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !HoldsWholeProfile(path, salt)) {
      continue;
    }
    if (newest && !earlier(newest_time, info.st_mtim)) continue;
    newest = path;
    newest_time = info.st_mtim;
  }
  return newest;
}

// The temporary files of saves beside path.
std::vector<std::string> SaveTemporaries(const std::string& path) {
  const auto [folder, base] = SplitPath(path);
  std::vector<std::string> found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = readdir(dir)) {
    if (IsSaveTemporary(entry->d_name, base)) found.push_back(folder + "/" + entry->d_name);
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string ProfileFileStore::TemporaryPath(const std::string& path) {
  // One name per process: another running copy of the game never writes into ours.
  return path + "." + std::to_string(getpid()) + ".tmp";
}

std::optional<std::string> ProfileFileStore::SavedPath() const {
  return FollowLinks(DiskPath(name_));
}

void ProfileFileStore::FinishEndedSaves(const ProfileLock& lock, std::string_view salt) const {
  // The lock tells that no other copy saves; a pid in a name may since belong to anything.
  if (lock.state() != ProfileLock::State::kHeld) return;
  if (FileBasePath(FileLocation::UserData).empty()) return;
  const std::optional<std::string> path = SavedPath();
  if (!path) return;
  std::vector<std::string> ended = SaveTemporaries(*path);
  if (!Exists(*path)) {
    // Cut off after the old file went and before the new one took its place: the new one is the
    // only copy of the profile.
    if (const std::optional<std::string> whole = NewestWhole(ended, salt)) {
      if (ReplaceFile(*whole, *path)) {
        LOG_HERE(
            "Profile %s was missing; %s, the whole save of a game that no longer runs, "
            "takes its place",
            path->c_str(), whole->c_str());
      } else {
        LOG_HERE("Profile %s is missing and %s, a whole save, cannot take its place (%s)",
                 path->c_str(), whole->c_str(), std::strerror(errno));
      }
      std::erase(ended, *whole);
    }
  }
  for (const std::string& temporary : ended) {
    if (unlink(temporary.c_str()) == 0) {
      LOG_HERE("Removed %s, left by a save of a game that no longer runs", temporary.c_str());
    }
  }
}

void ProfileFileStore::SetAsideOnNextWrite(StoredFault fault) {
  fault_ = fault;
  set_aside_ = true;
}

bool ProfileFileStore::Read(BinaryStream& out) {
  out.Reset();
  if (FileBasePath(FileLocation::UserData).empty()) return false;
  const std::string path = DiskPath(name_);
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::UserData, name_);
  if (!file) {
    const int error = OpenError(path);
    if (error == ENOENT || error == ENOTDIR) return false;
    // Treating it as missing would let the next save destroy a profile that may be fine.
    unreadable_ = true;
    LOG_HERE("Profile %s cannot be read (%s); it is left untouched and not saved over",
             path.c_str(), Reason(error));
    return false;
  }
  if (file->Length() > kMaxProfileFileBytes) {
    SetAsideOnNextWrite(StoredFault::kRefused);
    LOG_HERE("Profile %s is larger than any profile; refused", path.c_str());
    return false;
  }
  const bool loaded = out.LoadFrom(file.get()) == 1 && !file->ReadFailed();
  if (!loaded) {
    const int error = errno;
    out.Reset();
    unreadable_ = true;
    LOG_HERE("Profile %s could not be read whole (%s); it is left untouched and not saved over",
             path.c_str(), std::strerror(error));
  }
  return loaded;
}

bool ProfileFileStore::KeepAside(const std::string& path) {
  const char* fault = FaultWord(fault_);
  const std::string kept = KeepFileAside(path, SetAsideName(path));
  if (kept.empty() && errno != ENOENT) {
    LOG_HERE("Profile not saved: the %s %s cannot be kept aside (%s)", fault, path.c_str(),
             std::strerror(errno));
    return false;
  }
  set_aside_ = false;
  if (!kept.empty()) LOG_HERE("The %s profile is kept as %s", fault, kept.c_str());
  return true;
}

bool ProfileFileStore::Write(const BinaryStream& sealed) {
  std::lock_guard lock(ProfileFileMutex());
  if (FileBasePath(FileLocation::UserData).empty()) return false;
  if (unreadable_) {
    LOG_HERE("Profile not saved: %s could not be read and is kept as it is",
             DiskPath(name_).c_str());
    return false;
  }
  // A folder that cannot be made shows as the temporary file that cannot be created.
  static_cast<void>(CreateParentFolders(name_));
  const std::optional<std::string> path = SavedPath();
  if (!path) {
    LOG_HERE("Profile not saved: %s cannot be reached (%s)", DiskPath(name_).c_str(),
             std::strerror(errno));
    return false;
  }
  const std::string temporary = TemporaryPath(*path);
  if (!WriteWhole(sealed, temporary)) return false;
  // Only once its replacement is whole on the disk; under a second name, so that the old file
  // stays in its place until the new one takes it.
  if (set_aside_ && !KeepAside(*path)) {
    unlink(temporary.c_str());
    return false;
  }
  if (ReplaceFile(temporary, *path)) return true;
  LOG_HERE("Profile not saved: %s cannot replace %s (%s)", temporary.c_str(), path->c_str(),
           std::strerror(errno));
  unlink(temporary.c_str());
  return false;
}
