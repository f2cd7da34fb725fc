/*
 * Reads the values of an effect file from a copy held in memory, moving one position forward
 * through the bytes. The fixed-size reads end in Take, and the first failure is remembered, so
 * later reads fail too and a caller can chain them with && and check once. Counts are compared
 * with the bytes left before anything is allocated for them. Callers must read in file order,
 * because nothing moves the position back.
 */
#include "particles/effect_archive.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/files.h"

namespace Particles {

CSArchive::CSArchive(const std::string& path) {
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, path);
  if (!file) return;
  const uint64_t length = file->Length();
  if (length > kMaxEffectFileBytes) {
    ERROR_HERE("effect file \"%s\" refused: %llu bytes, more than an effect can hold", path.c_str(),
               static_cast<unsigned long long>(length));
    return;
  }
  bytes_.resize(static_cast<size_t>(length));
  // A short read counts as not open, with no bytes kept, so a partly read file is not parsed. An
  // empty file does open, and its first read fails.
  if (length > 0 && file->Read(bytes_.data(), bytes_.size()) != bytes_.size()) {
    bytes_.clear();
    return;
  }
  open_ = true;
}

CSArchive::CSArchive(const void* data, size_t size) {
  if (size > kMaxEffectFileBytes) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size > 0) bytes_.assign(bytes, bytes + size);
  open_ = true;
}

// Keeps only the first reason, with the position where it arose, since later failures merely
// follow from it. Returns false so that a reader can return the call directly.
bool CSArchive::Fail(const char* what, int64_t value) {
  if (!failed_) {
    failed_ = true;
    char text[160];
    std::snprintf(text, sizeof text, "%s (%" PRId64 ") at byte %zu of %zu", what, value, position_,
                  bytes_.size());
    reason_ = text;
  }
  return false;
}

// On failure neither the position nor the output changes.
bool CSArchive::Take(void* out, size_t count) {
  if (failed_) return false;
  if (count > Remaining()) return Fail("the file ends inside a value of bytes", int64_t(count));
  std::memcpy(out, bytes_.data() + position_, count);
  position_ += count;
  return true;
}

bool CSArchive::ReadUInt(uint32_t& value) {
  uint8_t b[4];
  if (!Take(b, 4)) return false;
  // Lowest byte first whatever the machine's byte order: 01 02 00 00 reads as 513.
  value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

bool CSArchive::ReadInt(int32_t& value) {
  uint32_t bits;
  if (!ReadUInt(bits)) return false;
  value = static_cast<int32_t>(bits);
  return true;
}

bool CSArchive::ReadFloat(float& value) {
  uint32_t bits;
  if (!ReadUInt(bits)) return false;
  std::memcpy(&value, &bits, 4);
  return true;
}

// A flag takes four bytes in the file, and any nonzero value becomes 1; ReadByte takes one byte
// and keeps it as it is.
bool CSArchive::ReadBool(uint8_t& value) {
  uint32_t bits;
  if (!ReadUInt(bits)) return false;
  value = bits != 0;
  return true;
}

bool CSArchive::ReadByte(uint8_t& value) {
  return Take(&value, 1);
}

// Reads four floats despite the name. They go through a local array so that values stays untouched
// unless all four arrive.
bool CSArchive::ReadInt4(float (&values)[4]) {
  float read[4];
  for (float& v : read) {
    if (!ReadFloat(v)) return false;
  }
  std::memcpy(values, read, sizeof read);
  return true;
}

bool CSArchive::ReadVersion() {
  uint32_t word;
  if (!ReadUInt(word)) return false;
  version_ = word;
  return true;
}

// File bytes 00 00 01 2C give 1 * 256 + 44 = 300.
int32_t CSArchive::Revision() const {
  // Bytes 2 and 3 of the word as a big-endian number; the first two are not examined.
  return static_cast<int32_t>(((version_ >> 16) & 0xffu) * 256u + (version_ >> 24));
}

bool CSArchive::ReadCount(int32_t& count, size_t min_item_bytes, int32_t limit) {
  uint32_t raw;
  if (!ReadUInt(raw)) return false;
  // Counts are unsigned in the format, so a negative one is a huge one.
  if (raw > static_cast<uint32_t>(limit)) return Fail("a count over the limit", raw);
  // Dividing the bytes left avoids a product that could overflow: with 100 bytes left and items of
  // at least 8, a count of 12 passes and 13 fails.
  if (min_item_bytes > 0 && raw > Remaining() / min_item_bytes)
    return Fail("a count of more items than the bytes left hold", raw);
  count = static_cast<int32_t>(raw);
  return true;
}

bool CSArchive::ReadString(CSString& text) {
  int32_t length;
  if (!ReadCount(length, 1, kMaxEffectTextBytes)) return false;
  // ReadCount has already shown that length bytes remain, so the text is taken straight from the
  // buffer and the position moved by hand.
  text.Assign(length, reinterpret_cast<const char*>(bytes_.data() + position_));
  position_ += static_cast<size_t>(length);
  return true;
}

// min_item_bytes must not be 0 here, as it is a divisor without the test ReadCount has.
bool CSArchive::ReadArrayHeader(int32_t& count, size_t min_item_bytes) {
  uint32_t raw;
  int32_t reserved;
  // The reserved int stands between the count and the items, so the count is judged after it.
  if (!ReadUInt(raw) || !ReadInt(reserved)) return false;
  if (raw > static_cast<uint32_t>(kMaxEffectArrayItems))
    return Fail("an array over the limit", raw);
  if (raw > Remaining() / min_item_bytes)
    return Fail("an array of more items than the bytes left hold", raw);
  count = static_cast<int32_t>(raw);
  return true;
}

bool CSArchive::ReadStringArray(std::vector<CSString>& texts) {
  texts.clear();
  int32_t count;
  // Even an empty text takes the 4 bytes of its length.
  if (!ReadArrayHeader(count, 4)) return false;
  texts.resize(static_cast<size_t>(count));
  for (CSString& text : texts) {
    if (!ReadString(text)) return false;
  }
  return true;
}

bool CSArchive::ReadFloatArray(CSArray<float>& values) {
  values.Free();
  int32_t count;
  if (!ReadArrayHeader(count, 4)) return false;
  if (!values.ResizeZeroed(count)) return Fail("too little memory for the floats", count);
  for (float& v : values) {
    if (!ReadFloat(v)) return false;
  }
  return true;
}

bool CSArchive::ReadKeyArray(CSArray<CurveKey>& keys) {
  keys.Free();
  int32_t count;
  // The struct's size stands for the item's size in the file, so a member that is not in the file
  // would make this check refuse good arrays.
  if (!ReadArrayHeader(count, sizeof(CurveKey))) return false;
  if (!keys.ResizeZeroed(count)) return Fail("too little memory for the keys", count);
  for (CurveKey& key : keys) {
    for (float& v : key.values) {
      if (!ReadFloat(v)) return false;
    }
  }
  return true;
}

bool CSArchive::ReadCurve(CSCurve& curve) {
  return ReadFloatArray(curve.samples) && ReadByte(curve.constant) && ReadFloat(curve.value);
}

bool CSArchive::ReadNamedKeyArray(CSNamedKeyArray& array) {
  // The keys stand before the name, so they have to be read to reach it.
  const bool ok = ReadKeyArray(array.keys) && ReadString(array.name);
  // Only the name is kept.
  array.keys.Free();
  return ok;
}

}  // namespace Particles
