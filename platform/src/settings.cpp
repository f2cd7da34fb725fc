#include "platform/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/debug_output.h"
#include "platform/folders.h"
#include "platform/process_state.h"
#include "platform/regular_file.h"

namespace platform {
namespace {

// Far beyond any real settings file; a bigger one is not ours and reads as missing.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;
// A log line names this many skipped lines at most.
constexpr std::size_t kMaxReportedLines = 10;
// Copies of damaged files kept beside the settings before saves give up.
constexpr int kMaxCopies = 100;

std::mutex g_save_mutex;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

bool HasControlCharacters(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t') return true;
  }
  return false;
}

// Logs a report on the settings file once while the file stays as it is: every reader of the
// file (the display settings at start, the online settings at each request) would repeat it. A
// read with nothing to report ("") clears it, so a fault that comes back is reported again.
void ReportOnce(const std::string& report) {
  struct LastReport {
    std::mutex mutex;
    std::string text;
  };
  LastReport& last = ProcessState<LastReport>();
  std::lock_guard lock(last.mutex);
  if (report == last.text) return;
  last.text = report;
  if (!report.empty()) DebugOutput(report);
}

// The report on the lines of a settings file that are skipped; "" for none.
std::string UnreadableLinesReport(const std::string& path, const std::vector<int>& lines) {
  if (lines.empty()) return {};
  std::string report = "Settings " + path + ": line";
  if (lines.size() > 1) report += 's';
  for (std::size_t i = 0; i < lines.size() && i < kMaxReportedLines; ++i) {
    report += (i == 0 ? " " : ", ") + std::to_string(lines[i]);
  }
  if (lines.size() > kMaxReportedLines) {
    report += " and " + std::to_string(lines.size() - kMaxReportedLines) + " more";
  }
  report +=
      lines.size() > 1 ? " cannot be read and are skipped\n" : " cannot be read and is skipped\n";
  return report;
}

// Writes bytes to a new file beside path, path + ".bad" or the first free of ".bad.1", ".bad.2",
// ...; never over a file that is there. False, logged, when none could be written.
bool KeepCopy(const std::string& path, std::string_view bytes) {
  int error = EEXIST;
  for (int number = 0; number < kMaxCopies && error == EEXIST; ++number) {
    const std::string copy = path + ".bad" + (number == 0 ? "" : "." + std::to_string(number));
    int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = errno;
      continue;
    }
    const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    error = errno;
    if (close(fd) == 0 && written) {
      DebugOutput("Settings " + path + ": a copy with its unreadable lines is kept as " + copy +
                  "\n");
      return true;
    }
    unlink(copy.c_str());
    break;
  }
  DebugOutput("Settings " + path + " not saved: no copy of its unreadable lines could be kept (" +
              std::strerror(error) + ")\n");
  errno = error;
  return false;
}

std::string ParentFolder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

ParsedSettings ParseSettings(std::string_view text) {
  ParsedSettings parsed;
  std::string current;
  bool in_section = false;
  for (int number = 1; !text.empty(); ++number) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (HasControlCharacters(line)) {
      parsed.unreadable_lines.push_back(number);
      continue;
    }
    if (line.front() == '[') {
      // Values under a header that cannot be read belong to no section the game knows.
      in_section = line.size() >= 3 && line.back() == ']';
      if (!in_section) {
        parsed.unreadable_lines.push_back(number);
        continue;
      }
      current = std::string(line.substr(1, line.size() - 2));
      parsed.sections[current];
      continue;
    }
    std::size_t equals = line.find('=');
    std::string_view name =
        equals == std::string_view::npos ? std::string_view() : Trim(line.substr(0, equals));
    if (!in_section || name.empty()) {
      parsed.unreadable_lines.push_back(number);
      continue;
    }
    parsed.sections[current][std::string(name)] = std::string(Trim(line.substr(equals + 1)));
  }
  return parsed;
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
    ParsedSettings parsed = ParseSettings(*bytes);
    key.sections_ = std::move(parsed.sections);
    ReportOnce(UnreadableLinesReport(key.file_path_, parsed.unreadable_lines));
  } else {
    ReportOnce(problem.empty() ? std::string()
                               : "Settings " + key.file_path_ + " not read (" + problem +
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
    ParsedSettings on_disk = ParseSettings(*bytes);
    for (auto& [section, values] : on_disk.sections) {
      if (section != key_path_) merged[section] = std::move(values);
    }
    if (!on_disk.unreadable_lines.empty() && !KeepCopy(file_path_, *bytes)) return false;
  }
  return WriteFileAtomically(file_path_, FormatSettings(merged));
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string folder = ParentFolder(path);
  if (!CreateFolders(folder)) return false;
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes) && fchmod(fd, 0600) == 0 && fsync(fd) == 0;
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = error;
  }
  return ok;
}

}  // namespace platform
