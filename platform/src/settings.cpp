#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <sstream>

#include "platform/debug_output.h"
#include "platform/folders.h"
#include "platform/regular_file.h"

namespace platform {
namespace {

// Far beyond any real settings file; a bigger one is not ours and reads as missing.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

std::mutex g_save_mutex;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool HasControlCharacters(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t') return true;
  }
  return false;
}

std::string ParentFolder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::optional<SettingsSections> ParseSettings(std::string_view text) {
  SettingsSections sections;
  std::string current;
  bool in_section = false;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (HasControlCharacters(line)) return std::nullopt;
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.size() < 3 || line.back() != ']') return std::nullopt;
      current = std::string(line.substr(1, line.size() - 2));
      sections[current];
      in_section = true;
      continue;
    }
    std::size_t equals = line.find('=');
    if (!in_section || equals == std::string_view::npos) return std::nullopt;
    std::string_view name = Trim(line.substr(0, equals));
    if (name.empty()) return std::nullopt;
    sections[current][std::string(name)] = std::string(Trim(line.substr(equals + 1)));
  }
  return sections;
}

std::string FormatSettings(const SettingsSections& sections) {
  std::string text;
  for (const auto& [section, values] : sections) {
    if (!text.empty()) text += '\n';
    text += '[' + section + "]\n";
    for (const auto& [name, value] : values) text += name + '=' + value + '\n';
  }
  return text;
}

std::string SettingsFilePath() {
  std::string config = ConfigFolder();
  if (config.empty()) return {};
  return config + "/Zanthelo/settings.ini";
}

SettingsKey::SettingsKey(std::string key_path, std::string file_path)
    : key_path_(std::move(key_path)), file_path_(std::move(file_path)) {}

std::optional<SettingsKey> SettingsKey::Open(std::string key_path, std::string file_path) {
  if (file_path.empty() || key_path.empty()) return std::nullopt;
  SettingsKey key(std::move(key_path), std::move(file_path));
  std::string problem;
  if (std::optional<std::string> bytes =
          ReadRegularFile(key.file_path_, kMaxSettingsBytes, &problem)) {
    if (std::optional<SettingsSections> parsed = ParseSettings(*bytes)) {
      key.sections_ = std::move(*parsed);
    }
  } else if (!problem.empty()) {
    DebugOutput("Settings " + key.file_path_ + " not read (" + problem +
                "); the defaults stand in for it\n");
  }
  return key;
}

std::optional<SettingsKey> SettingsKey::Open(std::string key_path) {
  return Open(std::move(key_path), SettingsFilePath());
}

bool SettingsKey::ReadDword(std::string_view name, uint32_t* value) const {
  auto section = sections_.find(key_path_);
  if (section == sections_.end()) return false;
  auto entry = section->second.find(std::string(name));
  if (entry == section->second.end()) return false;
  const std::string& text = entry->second;
  uint32_t parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  *value = parsed;
  return true;
}

bool SettingsKey::ReadText(std::string_view name, std::string* value) const {
  auto section = sections_.find(key_path_);
  if (section == sections_.end()) return false;
  auto entry = section->second.find(std::string(name));
  if (entry == section->second.end()) return false;
  *value = entry->second;
  return true;
}

void SettingsKey::SetDword(std::string_view name, uint32_t value) {
  sections_[key_path_][std::string(name)] = std::to_string(value);
}

bool SettingsKey::Save() {
  std::lock_guard lock(g_save_mutex);
  // Other sections of the file survive the save; this key's values are the ones in memory.
  SettingsSections merged = sections_;
  if (std::optional<std::string> bytes = ReadRegularFile(file_path_, kMaxSettingsBytes)) {
    if (std::optional<SettingsSections> on_disk = ParseSettings(*bytes)) {
      for (auto& [section, values] : *on_disk) {
        if (section != key_path_) merged[section] = std::move(values);
      }
    }
  }
  return WriteFileAtomically(file_path_, FormatSettings(merged));
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string folder = ParentFolder(path);
  if (!CreateFolders(folder)) return false;
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      written += static_cast<std::size_t>(n);
  }
  ok = ok && fchmod(fd, 0600) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace platform
