#include "zip_checksums.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include "platform/regular_file.h"

namespace zip_checksums {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndRecordBytes = 22;
constexpr size_t kZip64LocatorBytes = 20;
constexpr size_t kEntryBytes = 46;
// The end record and the longest comment after it.
constexpr size_t kEndSearchBytes = kEndRecordBytes + 0xFFFF;
// Far more than a directory of the 65535 entries a ZIP without ZIP64 can list ever takes.
constexpr size_t kMaxDirectoryBytes = size_t{64} << 20;
constexpr uint32_t kSizeInZip64 = 0xFFFFFFFF;
constexpr uint16_t kEncryptedFlag = 1;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixSymlink = 0120000;

uint32_t U16(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}

uint32_t U32(std::string_view bytes, size_t at) {
  return U16(bytes, at) | U16(bytes, at + 2) << 16;
}

struct EndRecord {
  size_t at = 0;  // in the bytes searched
  uint32_t entries = 0;
  uint32_t directory_bytes = 0;
};

// The end record as PhysicsFS finds it: the last signature in the final 64 KiB, whose comment
// reaches exactly to the end, on one disk. None for an archive in the ZIP64 form.
std::optional<EndRecord> FindEndRecord(std::string_view bytes) {
  if (bytes.size() < kEndRecordBytes) return std::nullopt;
  const size_t lowest = bytes.size() > kEndSearchBytes ? bytes.size() - kEndSearchBytes : 0;
  for (size_t at = bytes.size() - kEndRecordBytes + 1; at-- > lowest;) {
    if (U32(bytes, at) != kEndSignature) continue;
    const bool one_disk = U16(bytes, at + 4) == 0 && U16(bytes, at + 6) == 0 &&
                          U16(bytes, at + 8) == U16(bytes, at + 10);
    const bool ends_with_comment = at + kEndRecordBytes + U16(bytes, at + 20) == bytes.size();
    if (!one_disk || !ends_with_comment) return std::nullopt;
    if (at >= kZip64LocatorBytes && U32(bytes, at - kZip64LocatorBytes) == kZip64LocatorSignature)
      return std::nullopt;
    return EndRecord{at, U16(bytes, at + 10), U32(bytes, at + 12)};
  }
  return std::nullopt;
}

bool Checked(std::string_view name, uint32_t flags, uint32_t external, uint32_t packed_size,
             uint32_t size) {
  if (name.empty() || name.back() == '/' || name.find('\\') != std::string_view::npos) return false;
  if ((flags & kEncryptedFlag) != 0 || ((external >> 16) & kUnixTypeMask) == kUnixSymlink)
    return false;
  return packed_size != kSizeInZip64 && size != kSizeInZip64;
}

// The directory lies right before the end record (an archive may carry other bytes before it).
Table ParseDirectory(std::string_view bytes, const EndRecord& end) {
  if (end.directory_bytes > end.at) return {};
  Table table;
  std::unordered_set<std::string> twice;
  size_t at = end.at - end.directory_bytes;
  for (uint32_t entry = 0; entry < end.entries; ++entry) {
    if (end.at - at < kEntryBytes || U32(bytes, at) != kEntrySignature) return {};
    const size_t name_bytes = U16(bytes, at + 28);
    const size_t record = kEntryBytes + name_bytes + U16(bytes, at + 30) + U16(bytes, at + 32);
    if (end.at - at < record) return {};
    const std::string name(bytes.substr(at + kEntryBytes, name_bytes));
    if (Checked(name, U16(bytes, at + 8), U32(bytes, at + 38), U32(bytes, at + 20),
                U32(bytes, at + 24)) &&
        !twice.contains(name) && !table.emplace(name, U32(bytes, at + 16)).second) {
      table.erase(name);
      twice.insert(name);
    }
    at += record;
  }
  return table;
}

// The last count bytes of the file; none when they cannot all be read.
std::optional<std::string> ReadTail(std::FILE* file, uint64_t file_size, size_t count) {
  std::string bytes(count, '\0');
  if (fseeko(file, static_cast<off_t>(file_size - count), SEEK_SET) != 0) return std::nullopt;
  if (std::fread(bytes.data(), 1, count, file) != count) return std::nullopt;
  return bytes;
}

}  // namespace

Table Parse(std::string_view archive) {
  const std::optional<EndRecord> end = FindEndRecord(archive);
  return end ? ParseDirectory(archive, *end) : Table{};
}

Table ReadFile(const std::string& path) {
  std::FILE* file = platform::OpenRegularFile(path);
  if (file == nullptr) return {};
  Table table;
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && info.st_size > 0) {
    const auto size = static_cast<uint64_t>(info.st_size);
    const std::optional<std::string> tail =
        ReadTail(file, size, static_cast<size_t>(std::min<uint64_t>(size, kEndSearchBytes)));
    const std::optional<EndRecord> end = tail ? FindEndRecord(*tail) : std::nullopt;
    const uint64_t needed = end ? uint64_t{end->directory_bytes} + (tail->size() - end->at) : 0;
    if (end && needed <= size && end->directory_bytes <= kMaxDirectoryBytes) {
      const std::optional<std::string> directory =
          ReadTail(file, size, static_cast<size_t>(needed));
      if (directory) table = Parse(*directory);
    }
  }
  std::fclose(file);
  return table;
}

}  // namespace zip_checksums
