#include "platform/driver_cache.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr const char* kDisableVariable = "MESA_SHADER_CACHE_DISABLE";
constexpr const char* kCacheFolderName = "mesa_shader_cache";
// The driver's index: a 64-bit total size, then 2^16 keys of 20 bytes each.
constexpr off_t kIndexBytes = 8 + (off_t{1} << 16) * 20;

// A yes/no variable read as the driver reads it; unset or any other word is no.
bool EnvYes(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  return std::strcmp(value, "1") == 0 || strcasecmp(value, "true") == 0 ||
         strcasecmp(value, "y") == 0 || strcasecmp(value, "yes") == 0;
}

// The driver's cache folder: its own variables, then XDG_CACHE_HOME, then ~/.cache of the
// password database (not $HOME). "" when it would have none.
std::string CacheFolder() {
  for (const char* variable : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "XDG_CACHE_HOME"}) {
    if (const char* value = std::getenv(variable)) {
      return *value != '\0' ? std::string(value) + "/" + kCacheFolderName : std::string();
    }
  }
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || *entry->pw_dir == '\0') return {};
  return std::string(entry->pw_dir) + "/.cache/" + kCacheFolderName;
}

// mkdir -p, as the driver makes its folders (0755).
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string level = path.substr(0, slash);
    if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool Whole(const struct stat& info) {
  return info.st_size > 0 && info.st_blocks * 512 >= info.st_size;
}

// Reserves the disk under every byte of the index; "" on success, else why not.
std::string BackWhole(const std::string& index) {
  const size_t slash = index.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(index.substr(0, slash))) {
    return std::strerror(errno);
  }
  struct stat before {};
  const bool existed = stat(index.c_str(), &before) == 0;
  if (existed && !S_ISREG(before.st_mode)) return "it is not a file";
  const int fd = open(index.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return std::strerror(errno);
  // Allocation only: what the driver stored stays as it is.
  int result = 0;
  do {
    result = fallocate(fd, 0, 0, std::max(before.st_size, kIndexBytes));
  } while (result != 0 && errno == EINTR);
  const int error = result != 0 ? errno : 0;
  close(fd);
  if (error == 0) return {};
  // An index this run made but could not back would be mapped by the next run all the same.
  if (!existed) unlink(index.c_str());
  return std::strerror(error);
}

}  // namespace

std::string DriverCacheIndexPath() {
  // A process whose effective user is not its real one gets no cache from the driver.
  if (EnvYes(kDisableVariable) || EnvYes("MESA_GLSL_CACHE_DISABLE") || geteuid() != getuid()) {
    return {};
  }
  // The single-file cache is written, not mapped.
  if (EnvYes("MESA_DISK_CACHE_SINGLE_FILE")) return {};
  const std::string folder = CacheFolder();
  return folder.empty() ? std::string() : folder + "/index";
}

DriverCacheCheck PrepareDriverShaderCache() {
  DriverCacheCheck check;
  check.index = DriverCacheIndexPath();
  if (check.index.empty()) return check;
  struct stat info {};
  if (stat(check.index.c_str(), &info) == 0 && S_ISREG(info.st_mode) && Whole(info)) {
    check.outcome = DriverCacheCheck::Outcome::kWhole;
    return check;
  }
  check.reason = BackWhole(check.index);
  if (check.reason.empty()) {
    check.outcome = DriverCacheCheck::Outcome::kWhole;
    return check;
  }
  setenv(kDisableVariable, "true", 1);
  check.outcome = DriverCacheCheck::Outcome::kSwitchedOff;
  return check;
}

}  // namespace platform
