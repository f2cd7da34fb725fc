#pragma once
// Per-user settings in place of the registry: one INI file, the key path as the section name,
// value names as keys, 32-bit unsigned values written in decimal.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Parsed content of a settings file: section -> (name -> text value), in name order.
using SettingsSections = std::map<std::string, std::map<std::string, std::string>>;

// What ParseSettings read, and the numbers (from 1, ascending) of the lines it could not.
struct ParsedSettings {
  SettingsSections sections;
  std::vector<int> unreadable_lines;
};

// Parses INI text line by line. Blank lines and lines starting with ';' or '#' are ignored;
// "[section]" opens a section, "name=value" sets a value in the open one. Any other line (no
// "=", no name, control characters, a value before any section or under a broken "[section"
// line) is skipped and noted; the rest is read as if it were not there.
ParsedSettings ParseSettings(std::string_view text);

// The INI text of the sections, as ParseSettings reads it back.
std::string FormatSettings(const SettingsSections& sections);

// $XDG_CONFIG_HOME/Zanthelo/settings.ini; empty when no config folder is known.
std::string SettingsFilePath();

// One open key of the settings file. Reads see the file as it was when opened; writes stay in
// memory until Save. A missing or unreadable file reads as an empty one; lines that cannot be
// read are skipped. Why a file cannot be read, or the numbers of its skipped lines, are logged
// once while the file stays so, however many keys are opened.
class SettingsKey {
 public:
  // Opens the key path in the file; fails (nullopt) only when the path is empty.
  static std::optional<SettingsKey> Open(std::string key_path, std::string file_path);
  // Opens the key path in SettingsFilePath().
  static std::optional<SettingsKey> Open(std::string key_path);

  // A 32-bit value; false when missing or not a decimal number that fits in 32 bits.
  bool ReadDword(std::string_view name, uint32_t* value) const;
  void SetDword(std::string_view name, uint32_t value);
  // A text value as written, without the blanks around it; false when missing.
  bool ReadText(std::string_view name, std::string* value) const;

  // Writes the whole file: this key's values, and every other section as the file holds it now.
  // A temporary file beside it, flushed, then renamed into place, under a process-wide save
  // lock. Creates the folder when missing. A file with lines that cannot be read is first copied
  // whole to "settings.ini.bad" (or ".bad.1", ".bad.2", ... beside earlier copies), since those
  // lines are not written again. False when any step fails (errno tells why); the old file is
  // then untouched.
  [[nodiscard]] bool Save();

 private:
  SettingsKey(std::string key_path, std::string file_path);

  std::string key_path_;
  std::string file_path_;
  SettingsSections sections_;
};

// Writes bytes to path through a temporary file and a rename, so that a reader sees either the
// old or the new content. Creates missing parent folders. False when any step fails (errno tells
// why).
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace platform
