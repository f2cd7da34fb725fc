#include "platform/driver_cache.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr const char* kDisableVariable = "MESA_SHADER_CACHE_DISABLE";
constexpr const char* kCacheFolderName = "mesa_shader_cache";
// The driver's index: a 64-bit total size, then 2^16 keys of 20 bytes each.
constexpr off_t kIndexBytes = 8 + (off_t{1} << 16) * 20;
// A new index is left to the driver only where its cache has this much room to grow into: the
// index's pages are backed as keys arrive, while the cached programs fill the same disk.
constexpr uint64_t kLeastRoomBytes = uint64_t{64} << 20;

// A yes/no variable read as the driver reads it; unset or any other word is no.
bool EnvYes(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  return std::strcmp(value, "1") == 0 || strcasecmp(value, "true") == 0 ||
         strcasecmp(value, "y") == 0 || strcasecmp(value, "yes") == 0;
}

// The driver's cache folder: its own variables, then XDG_CACHE_HOME, then ~/.cache of the
// password database (not $HOME). "" when it would have none.
std::string DriverCacheFolder() {
  for (const char* variable : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"}) {
    if (const char* value = std::getenv(variable)) {
      return *value != '\0' ? std::string(value) + "/" + kCacheFolderName : std::string();
    }
  }
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || *entry->pw_dir == '\0') return {};
  return std::string(entry->pw_dir) + "/.cache/" + kCacheFolderName;
}

bool Whole(const struct stat& info) {
  return info.st_size > 0 && info.st_blocks * 512 >= info.st_size;
}

// Reserves the disk under every byte of an index the driver made; "" on success, else why not.
std::string BackWhole(const std::string& index, off_t size) {
  const int fd = open(index.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  // Allocation only: what the driver stored stays as it is.
  int result = 0;
  do {
    result = fallocate(fd, 0, 0, std::max(size, kIndexBytes));
  } while (result != 0 && errno == EINTR);
  const int error = result != 0 ? errno : 0;
  close(fd);
  return error == 0 ? std::string() : std::strerror(error);
}

// Why the file system the index would be made on has too little room for the driver's cache;
// "" when it has room (or nothing can be told: the driver then fails on its own).
std::string RoomProblem(std::string path) {
  struct statvfs space {};
  while (statvfs(path.c_str(), &space) != 0) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    path.resize(slash);
  }
  const uint64_t free_bytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
  if (free_bytes >= kLeastRoomBytes) return {};
  return free_bytes == 0 ? std::strerror(ENOSPC)
                         : "only " + std::to_string(free_bytes >> 10) + " KB are free";
}

}  // namespace

std::string DriverCacheIndexPath() {
  // A process whose effective user is not its real one gets no cache from the driver.
  if (EnvYes(kDisableVariable) || EnvYes("MESA_GLSL_CACHE_DISABLE") || geteuid() != getuid()) {
    return {};
  }
  // The single-file cache is written, not mapped.
  if (EnvYes("MESA_DISK_CACHE_SINGLE_FILE")) return {};
  const std::string folder = DriverCacheFolder();
  return folder.empty() ? std::string() : folder + "/index";
}

DriverCacheCheck PrepareDriverShaderCache() {
  DriverCacheCheck check;
  check.index = DriverCacheIndexPath();
  if (check.index.empty()) return check;
  struct stat info {};
  if (stat(check.index.c_str(), &info) != 0) {
    // None is made here: the driver that runs may not be this one.
    check.outcome = DriverCacheCheck::Outcome::kLeftToDriver;
    check.reason = RoomProblem(check.index);
  } else {
    check.outcome = DriverCacheCheck::Outcome::kWhole;
    if (!S_ISREG(info.st_mode)) {
      check.reason = "it is not a file";
    } else if (!Whole(info)) {
      check.reason = BackWhole(check.index, info.st_size);
    }
  }
  if (!check.reason.empty()) {
    setenv(kDisableVariable, "true", 1);
    check.outcome = DriverCacheCheck::Outcome::kSwitchedOff;
  }
  return check;
}

}  // namespace platform
