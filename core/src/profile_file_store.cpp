#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/diagnostics.h"
#include "core/files.h"
#include "core/player_profile.h"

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

// A process that may not be signalled still runs.
bool ProcessRuns(pid_t pid) {
  return kill(pid, 0) == 0 || errno == EPERM;
}

// The process whose save a temporary file name belongs to: base + "." + pid + ".tmp".
std::optional<pid_t> TemporaryOwner(std::string_view file, std::string_view base) {
  constexpr std::string_view kSuffix = ".tmp";
  if (file.size() <= base.size() + 1 + kSuffix.size() || file.substr(0, base.size()) != base ||
      file[base.size()] != '.' || file.substr(file.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  const std::string_view digits =
      file.substr(base.size() + 1, file.size() - base.size() - 1 - kSuffix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

std::string ProfileFileStore::TemporaryName() const {
  // One name per process: another running copy of the game never writes into ours.
  return name_ + "." + std::to_string(getpid()) + ".tmp";
}

void ProfileFileStore::RemoveStaleTemporaries() const {
  const std::size_t slash = name_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : name_.substr(0, slash);
  const std::string base = name_.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string folder_path = DiskPath(folder);
  DIR* dir = FileBasePath(FileLocation::UserData).empty() ? nullptr : opendir(folder_path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::optional<pid_t> owner = TemporaryOwner(entry->d_name, base);
    if (!owner || ProcessRuns(*owner)) continue;
    const std::string path = folder_path + "/" + entry->d_name;
    if (unlink(path.c_str()) == 0) {
      LOG_HERE("Removed %s, left by a save of a game that no longer runs", path.c_str());
    }
  }
  closedir(dir);
}

void ProfileFileStore::SetAsideOnNextWrite() {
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
    set_aside_ = true;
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

bool ProfileFileStore::Write(const BinaryStream& sealed) {
  std::lock_guard lock(ProfileFileMutex());
  const std::string path = DiskPath(name_);
  if (unreadable_) {
    LOG_HERE("Profile not saved: %s could not be read and is kept as it is", path.c_str());
    return false;
  }
  const std::string temporary = TemporaryName();
  std::unique_ptr<IO::File> file = IO::File::OpenWrite(temporary, IO::FileAccess::Private);
  if (!file) {
    LOG_HERE("Profile not saved: %s cannot be created (%s)", DiskPath(temporary).c_str(),
             std::strerror(errno));
    return false;
  }
  const bool written = sealed.SaveTo(file.get()) == 1 && file->Flush();
  const int write_error = errno;
  file->Close();
  bool kept_aside = true;
  if (written && set_aside_) {
    // The refused file goes aside only once its replacement is whole on the disk, and beside
    // any refused earlier: each may hold what the player wants back.
    const std::string kept = MoveUserFileAside(name_, SetAsideName());
    kept_aside = !kept.empty() || errno == ENOENT;
    if (kept_aside) {
      set_aside_ = false;
      if (!kept.empty()) LOG_HERE("The refused profile is kept as %s", DiskPath(kept).c_str());
    } else {
      LOG_HERE("Profile not saved: the refused %s cannot be kept aside (%s)", path.c_str(),
               std::strerror(errno));
    }
  }
  if (written && kept_aside && ReplaceUserFile(temporary, name_)) return true;
  if (!written) {
    LOG_HERE("Profile not saved: writing %s failed (%s)", DiskPath(temporary).c_str(),
             std::strerror(write_error));
  } else if (kept_aside) {
    LOG_HERE("Profile not saved: %s cannot replace %s (%s)", DiskPath(temporary).c_str(),
             path.c_str(), std::strerror(errno));
  }
  RemoveUserFile(temporary);
  return false;
}
