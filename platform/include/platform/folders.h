#pragma once
// Per-user folders by the XDG rules: home, application data, settings and pictures. Paths are
// UTF-8, without a trailing '/'.

#include <string>

namespace platform {

// The user's home folder: $HOME, else the password database; empty when neither knows it.
std::string HomeFolder();

// Local application data: $XDG_DATA_HOME, else ~/.local/share; empty when no home is known.
std::string LocalAppDataFolder();

// Settings: $XDG_CONFIG_HOME, else ~/.config; empty when no home is known.
std::string ConfigFolder();

// Files that can be fetched again: $XDG_CACHE_HOME, else ~/.cache; empty when no home is known.
std::string CacheFolder();

// Pictures: XDG_PICTURES_DIR from user-dirs.dirs, else ~/Pictures; empty when no home is known,
// so a caller never lands at the file-system root.
std::string PicturesFolder();

// Creates the folder and its missing parents (mode 0700 for new ones). True when it exists after;
// otherwise errno tells why (ENOTDIR when something else has its name or a parent's).
[[nodiscard]] bool CreateFolders(const std::string& path);

// Folder of the running executable; empty when it cannot be read.
std::string ExecutableFolder();

}  // namespace platform
