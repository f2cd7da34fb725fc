/*
 * Builds a ZIP archive wholly in memory. For each member BuildZip appends a local header and the
 * body to the output while gathering the matching directory record in a second string; that
 * directory and the end record follow the last member. On failure the output may hold a partial
 * archive, so callers must heed the result.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <cstdint>
#include <limits>

namespace ziptool {
namespace {

// 1980-01-01 00:00:00, the earliest DOS time: no build time leaks into the pack.
constexpr uint16_t kDosTime = 0;
// Years since 1980 from bit 9, month from bit 5, day below: 0 + 32 + 1 = 33. Month and day count
// from 1.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr uint16_t kVersion = 20;
// Bit 11: names are UTF-8.
constexpr uint16_t kFlags = 1 << 11;

// Low byte first, whatever the host's order. Higher bits are dropped silently, so callers check
// ranges beforehand.
void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

// Negative window bits give a raw stream without zlib's header and checksum, as ZIP members need.
// The buffer has deflateBound's size, so one Z_FINISH call must reach the stream's end; any other
// result counts as failure.
bool Deflate(const std::string& data, std::string& out) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return false;
  }
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  // Cuts the buffer from the bound to the bytes really written.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

bool BuildZip(const std::vector<Member>& members, std::string& out, std::string& error) {
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
  out.clear();
  std::string directory;
  for (const Member& member : members) {
    if (member.name.size() > 0xFFFF) {
      error = "member name too long: " + member.name.substr(0, 64);
      return false;
    }
    // The limit itself is refused too: 0xFFFFFFFF in a size or offset field marks a ZIP64 value.
    if (member.data.size() >= kLimit) {
      error = "member too large for a ZIP without ZIP64: " + member.name;
      return false;
    }
    std::string packed;
    uint16_t method = 0;
    if (member.method == Method::Deflate) {
      if (!Deflate(member.data, packed)) {
        error = "deflate failed: " + member.name;
        return false;
      }
      method = 8;
    }
    const std::string& body = method == 8 ? packed : member.data;
    // Taken over the unpacked data even for deflated members, because readers check it after
    // unpacking.
    uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(member.data.data()),
                                    static_cast<uInt>(member.data.size())));
    // Where this member's local header starts; its directory record points back here, so this must
    // precede the writes.
    uint64_t offset = out.size();
    if (offset >= kLimit) {
      error = "archive too large for a ZIP without ZIP64";
      return false;
    }

    // Checksum and sizes are already known, so the header carries them and no data descriptor
    // follows the body.
    Put32(out, 0x04034b50);
    Put16(out, kVersion);
    Put16(out, kFlags);
    Put16(out, method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, crc);
    Put32(out, static_cast<uint32_t>(body.size()));
    Put32(out, static_cast<uint32_t>(member.data.size()));
    Put16(out, static_cast<uint32_t>(member.name.size()));
    Put16(out, 0);
    out += member.name;
    out += body;

    Put32(directory, 0x02014b50);
    Put16(directory, (3 << 8) | kVersion);  // made on Unix
    Put16(directory, kVersion);
    Put16(directory, kFlags);
    Put16(directory, method);
    Put16(directory, kDosTime);
    Put16(directory, kDosDate);
    Put32(directory, crc);
    Put32(directory, static_cast<uint32_t>(body.size()));
    Put32(directory, static_cast<uint32_t>(member.data.size()));
    Put16(directory, static_cast<uint32_t>(member.name.size()));
    Put16(directory, 0);               // extra
    Put16(directory, 0);               // comment
    Put16(directory, 0);               // disk
    Put16(directory, 0);               // internal attributes
    // The Unix mode sits in the upper half, giving 0x81A40000; the 3 in "made by" tells readers to
    // take it so.
    Put32(directory, 0100644u << 16);  // regular file, rw-r--r--
    Put32(directory, static_cast<uint32_t>(offset));
    directory += member.name;
  }
  if (members.size() > 0xFFFF || out.size() + directory.size() >= kLimit) {
    error = "archive too large for a ZIP without ZIP64";
    return false;
  }
  // Must be read before the directory is appended, as it marks where the directory begins.
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // The count appears twice, for this disk and for the whole archive, which are the same here.
  Put16(out, static_cast<uint32_t>(members.size()));
  Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directory_offset);
  Put16(out, 0);
  return true;
}

}  // namespace ziptool
