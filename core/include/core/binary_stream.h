#pragma once
// An in-memory record stream: raw little-endian values, int32-length-prefixed strings and blocks,
// and transforms over the whole content. A plain value object, used by one thread at a time.
//
// Results follow one rule: 1 for success, 0 for a value read short (the stream then enters its
// error state), -1 in the error state or for refused input. In the error state every read and
// write changes nothing and Size() is 0, until Reset().

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace IO {
class File;
}  // namespace IO

class BinaryStream {
 public:
  BinaryStream() = default;

  // Empties the content, rewinds the read position and clears the error state.
  void Reset();

  // Bytes in the content; 0 in the error state.
  std::size_t Size() const { return failed_ ? 0 : content_.size(); }
  bool Failed() const { return failed_; }
  // Bytes left to read; 0 in the error state. Lets a reader look for optional data without
  // entering the error state at the end.
  std::size_t Remaining() const { return failed_ ? 0 : content_.size() - read_position_; }

  // The whole content without copying; empty in the error state. Valid until the next change.
  std::span<const uint8_t> Bytes() const;

  // A copy of the whole content followed by one zero byte, in the stream's scratch buffer, valid
  // until the next Contents call, transform or destruction. Null and length 0 when empty.
  const uint8_t* Contents(std::size_t* length);

  // Four-byte values.
  int ReadInt32(int32_t& value);
  int ReadInt32(uint32_t& value);
  int ReadInt32(float& value);
  int WriteInt32(int32_t value);
  int WriteInt32(uint32_t value);
  int WriteInt32(float value);

  // Eight-byte values.
  int ReadInt64(int64_t& value);
  int ReadInt64(uint64_t& value);
  int ReadInt64(double& value);
  int WriteInt64(int64_t value);
  int WriteInt64(uint64_t value);
  int WriteInt64(double value);

  // Appends count bytes; -1 for null bytes.
  int WriteRaw(const void* bytes, std::size_t count);

  // The int32 length, then the bytes without a terminator.
  int WriteString(std::string_view text);
  // A length of 0 or less leaves text unchanged and gives 1. Otherwise the bytes, up to their first
  // zero byte, replace text; a length beyond the bytes left gives -1 and leaves text unchanged.
  int ReadString(std::string& text);

  // The int32 length of the source's content, then that content.
  int WriteBlob(const BinaryStream& source);
  // A length of 0 or less appends nothing and gives 1. Otherwise that many bytes are appended to
  // out; a length beyond the bytes left gives -1 and appends nothing.
  int ReadBlob(BinaryStream& out);

  // Writes the whole content to a disk file at its position. -1 for a null file; 0 when not every
  // byte could be written; 1 otherwise. An archive file receives nothing.
  int SaveTo(IO::File* file) const;
  // Resets the stream, then appends the file from position 0 up to its length (what a short
  // read gives). -1 for a null file, else 1.
  int LoadFrom(IO::File* file);

  // Whole-content transforms. Each ignores the read position, leaves the read position at the
  // start, and does nothing to an empty content (or in the error state).
  void Reverse();
  // Content byte i ^= key[i mod key_length]; a null key or a length of 0 changes nothing.
  void XorWithKey(const uint8_t* key, std::size_t key_length);
  // XorWithKey with the 8 little-endian bytes of Hash64 over the decimal text of Size().
  void XorWithLengthKey();
  // Replaces the content by its Base64 text (no terminator).
  void EncodeBase64();
  // Replaces the content, read as zero-terminated Base64 text, by exactly the decoded bytes.
  void DecodeBase64();

 private:
  int Read(void* out, std::size_t count);
  int Write(const void* bytes, std::size_t count);
  // True when count bytes are left to read.
  bool Has(std::size_t count) const { return content_.size() - read_position_ >= count; }
  void Refill(std::vector<uint8_t>&& content);

  std::vector<uint8_t> content_;
  std::size_t read_position_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> scratch_;
};
