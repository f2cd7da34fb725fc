#pragma once
// Reading effect files. An effect file is little-endian records with no magic number, no
// lengths and no checksum, so the reader is its only guard: every count and string length is
// checked against the bytes left and against the limits below before anything is allocated,
// and the first read that fails makes every later read fail too (the caller checks once, at the
// end of a record). Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cs_string.h"
#include "particles/cs_array.h"
#include "particles/effect_records.h"

namespace Particles {

// Limits no effect of the game comes near; a file past them is refused.
inline constexpr size_t kMaxEffectFileBytes = size_t{8} << 20;
inline constexpr int32_t kMaxEffectTextBytes = 4096;
inline constexpr int32_t kMaxEffectArrayItems = 65536;
inline constexpr int32_t kMaxEffectRecords = 4096;

class CSArchive {
 public:
  // Opens the resource file (archives first, then the working folder) and reads it whole. A
  // file that is missing, unreadable or over kMaxEffectFileBytes leaves the archive closed.
  explicit CSArchive(const std::string& path);
  // Over a copy of bytes held in memory.
  CSArchive(const void* data, size_t size);
  virtual ~CSArchive() = default;
  CSArchive(const CSArchive&) = delete;
  CSArchive& operator=(const CSArchive&) = delete;

  bool IsOpen() const { return open_; }

  // The 4-byte version word at the start; the revision is its third byte x 256 + its fourth.
  bool ReadVersion();
  uint32_t Version() const { return version_; }
  int32_t Revision() const;

  // Each reads at the current position and moves past what it read; false once anything failed.
  bool ReadUInt(uint32_t& value);
  bool ReadInt(int32_t& value);
  bool ReadFloat(float& value);
  // 4 bytes; any non-zero value is true.
  bool ReadBool(uint8_t& value);
  bool ReadByte(uint8_t& value);
  bool ReadInt4(float (&values)[4]);
  // Length, then that many bytes (no terminator).
  bool ReadString(CSString& text);
  // Count, a reserved int, then the items.
  bool ReadStringArray(std::vector<CSString>& texts);
  bool ReadFloatArray(CSArray<float>& values);
  bool ReadKeyArray(CSArray<CurveKey>& keys);
  // The samples, a constant-flag byte, the constant.
  bool ReadCurve(CSCurve& curve);
  // A key array and its name; the keys are dropped.
  bool ReadNamedKeyArray(CSNamedKeyArray& array);
  // A count of items each at least min_item_bytes long: false unless it is at most limit and
  // that many items can fit in the bytes left.
  [[nodiscard]] bool ReadCount(int32_t& count, size_t min_item_bytes, int32_t limit);

  bool Failed() const { return failed_; }
  // Why the first failing read failed, with its position.
  const std::string& FailureReason() const { return reason_; }
  size_t Position() const { return position_; }
  size_t Size() const { return bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - position_; }

 private:
  bool Take(void* out, size_t count);
  bool ReadArrayHeader(int32_t& count, size_t min_item_bytes);
  bool Fail(const char* what, int64_t value);

  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  uint32_t version_ = 0;
  bool open_ = false;
  bool failed_ = false;
  std::string reason_;
};

}  // namespace Particles
