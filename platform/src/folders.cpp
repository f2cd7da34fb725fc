/*
 * Works out per-user folders from the environment, with the home folder as the base for fallbacks,
 * and creates chains of folders. An empty string means that no folder could be determined. The
 * pictures lookup depends on the config folder, which in turn may depend on the home folder. The
 * lookups do not create or check what they return, so a caller that needs the folder to exist
 * passes it to CreateFolders.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/regular_file.h"

namespace platform {
namespace {

// Unset and empty variables look the same to callers.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The size test keeps the root: "/a//" becomes "/a", but "//" becomes "/" rather than an empty
// string.
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// XDG variables only count when they hold an absolute path.
std::string XdgOr(const char* variable, const char* under_home) {
  std::string value = Env(variable);
  if (!value.empty() && value[0] == '/') return StripTrailingSlashes(value);
  std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/" + under_home;
}

// Reads XDG_PICTURES_DIR="..." from user-dirs.dirs; "$HOME/x" is expanded, anything else
// that is not absolute is ignored.
std::string PicturesFromUserDirs(const std::string& home) {
  std::string config = ConfigFolder();
  if (config.empty()) return {};
  // Small in any desktop; a larger file is not the one we know.
  constexpr std::size_t kMaxUserDirsBytes = 64 * 1024;
  // With no contents to read, the stream is empty, the loop does not run and the caller falls
  // back.
  std::istringstream in(
      ReadRegularFile(config + "/user-dirs.dirs", kMaxUserDirsBytes).value_or(""));
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=";
  while (std::getline(in, line)) {
    // The key must start the line, so commented or indented entries do not match. The first match
    // decides: if its value is unusable, later ones are not tried.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.compare(0, 6, "$HOME/") == 0) {
      // Six characters are matched but five dropped, which keeps the slash: with home "/home/u",
      // "$HOME/Pics" becomes "/home/u/Pics".
      value = home + value.substr(5);
    }
    // "$HOME/" alone means the desktop is off: fall back rather than use the home itself.
    if (!value.empty() && value[0] == '/' && StripTrailingSlashes(value) != home) {
      return StripTrailingSlashes(value);
    }
    return {};
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty() && home[0] == '/') return StripTrailingSlashes(home);
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    std::string dir = entry->pw_dir;
    if (!dir.empty() && dir[0] == '/') return StripTrailingSlashes(dir);
  }
  return {};
}

std::string LocalAppDataFolder() {
  return XdgOr("XDG_DATA_HOME", ".local/share");
}

std::string ConfigFolder() {
  return XdgOr("XDG_CONFIG_HOME", ".config");
}

std::string CacheFolder() {
  return XdgOr("XDG_CACHE_HOME", ".cache");
}

std::string PicturesFolder() {
  std::string home = HomeFolder();
  if (home.empty()) return {};
  std::string from_config = PicturesFromUserDirs(home);
  if (!from_config.empty()) return from_config;
  return home + "/Pictures";
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  // Each prefix is made in turn, parents first: "/a/b" tries "/a", then "/a/b". Starting at 1
  // skips the leading slash.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    // EEXIST also comes back when a plain file has the name, which is why the finished path is
    // checked with stat below.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

std::string ExecutableFolder() {
  char buffer[4096];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return {};
  // readlink does not terminate its result, so the string is built from the returned length.
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform
