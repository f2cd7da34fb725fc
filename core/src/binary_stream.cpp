/*
 * A growable byte buffer that writes at its end and reads from a separate position, used to build
 * and parse binary records. Strings and blobs are stored as a 32-bit length followed by their
 * bytes. A read past the end marks the stream as failed, and reads and writes are then refused
 * until Reset or Refill clears the mark. The whole-content transforms (reverse, XOR, Base64)
 * change the bytes in place or replace them, and put reading back at the start. Files are loaded
 * and saved as the plain content, with no header.
 */
#include "core/binary_stream.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/base64.h"
#include "core/files.h"
#include "core/hashes.h"

// Values are stored in the machine's order, which must be the file formats' little-endian one.
static_assert(std::endian::native == std::endian::little);

void BinaryStream::Reset() {
  content_.clear();
  read_position_ = 0;
  failed_ = false;
}

// The span points into the live content, so a write or a refill may leave it dangling. A failed
// stream gives an empty span.
std::span<const uint8_t> BinaryStream::Bytes() const {
  if (failed_) return {};
  return content_;
}

// Gives a copy with a zero byte behind it, so text content can be used as a C string; the reported
// length leaves that byte out. The pointer holds until the next call, which refills the same
// scratch buffer. Empty content gives null.
const uint8_t* BinaryStream::Contents(std::size_t* length) {
  const std::size_t size = Size();
  if (length != nullptr) *length = size;
  if (size == 0) return nullptr;
  scratch_.assign(content_.begin(), content_.end());
  scratch_.push_back(0);
  return scratch_.data();
}

// Returns 1 when all the bytes were there, 0 for the read that runs past the end and -1 for each
// later one. A short read copies nothing, so the caller's value keeps what it had.
int BinaryStream::Read(void* out, std::size_t count) {
  if (failed_) return -1;
  if (!Has(count)) {
    failed_ = true;
    return 0;
  }
  std::memcpy(out, content_.data() + read_position_, count);
  read_position_ += count;
  return 1;
}

// Appends at the end whatever the read position is. The bytes must not lie in this stream's own
// content, because growing the vector may move them; the blob methods copy first for that reason.
int BinaryStream::Write(const void* bytes, std::size_t count) {
  if (failed_) return -1;
  const auto* p = static_cast<const uint8_t*>(bytes);
  content_.insert(content_.end(), p, p + count);
  return 1;
}

int BinaryStream::ReadInt32(int32_t& value) {
  return Read(&value, 4);
}
int BinaryStream::ReadInt32(uint32_t& value) {
  return Read(&value, 4);
}
// Copies the four bytes as they are, so the float keeps its exact bit pattern and no number is
// converted.
int BinaryStream::ReadInt32(float& value) {
  return Read(&value, 4);
}
int BinaryStream::WriteInt32(int32_t value) {
  return Write(&value, 4);
}
int BinaryStream::WriteInt32(uint32_t value) {
  return Write(&value, 4);
}
int BinaryStream::WriteInt32(float value) {
  return Write(&value, 4);
}

int BinaryStream::ReadInt64(int64_t& value) {
  return Read(&value, 8);
}
int BinaryStream::ReadInt64(uint64_t& value) {
  return Read(&value, 8);
}
int BinaryStream::ReadInt64(double& value) {
  return Read(&value, 8);
}
int BinaryStream::WriteInt64(int64_t value) {
  return Write(&value, 8);
}
int BinaryStream::WriteInt64(uint64_t value) {
  return Write(&value, 8);
}
int BinaryStream::WriteInt64(double value) {
  return Write(&value, 8);
}

int BinaryStream::WriteRaw(const void* bytes, std::size_t count) {
  if (bytes == nullptr || failed_) return -1;
  return Write(bytes, count);
}

int BinaryStream::WriteString(std::string_view text) {
  // The length is stored as a signed 32-bit number; a longer text is refused before anything is
  // written.
  if (failed_ || text.size() > std::numeric_limits<int32_t>::max()) return -1;
  WriteInt32(static_cast<int32_t>(text.size()));
  return Write(text.data(), text.size());
}

int BinaryStream::ReadString(std::string& text) {
  int32_t length = 0;
  if (ReadInt32(length) != 1) return -1;
  // A zero or negative length counts as success and leaves the caller's text unchanged, so clear
  // it first if an old value would mislead.
  if (length <= 0) return 1;
  // Checked before anything is allocated: a hostile length only ends the stream.
  if (!Has(static_cast<std::size_t>(length))) {
    failed_ = true;
    return -1;
  }
  const auto* start = reinterpret_cast<const char*>(content_.data() + read_position_);
  // The text ends at the first zero byte, but the position moves over the full stored length: a
  // field of 8 bytes holding "abc" and five zeros gives "abc", and the next read starts after all
  // 8.
  text.assign(start, strnlen(start, static_cast<std::size_t>(length)));
  read_position_ += static_cast<std::size_t>(length);
  return 1;
}

int BinaryStream::WriteBlob(const BinaryStream& source) {
  if (failed_) return -1;
  const std::size_t size = source.Size();
  if (size > std::numeric_limits<int32_t>::max()) return -1;
  // The source may be this stream: take its bytes before the length goes in.
  const std::vector<uint8_t> bytes(source.content_.begin(), source.content_.begin() + size);
  WriteInt32(static_cast<int32_t>(size));
  return Write(bytes.data(), bytes.size());
}

// Appends the blob to the other stream without clearing it or moving its read position. A zero or
// negative length appends nothing and still returns 1.
int BinaryStream::ReadBlob(BinaryStream& out) {
  int32_t length = 0;
  if (ReadInt32(length) != 1) return -1;
  if (length <= 0) return 1;
  if (!Has(static_cast<std::size_t>(length))) {
    failed_ = true;
    return -1;
  }
  const uint8_t* start = content_.data() + read_position_;
  if (&out == this) {
    // Appending to the stream being read may reallocate the content under the start pointer, so
    // the bytes are copied out first.
    const std::vector<uint8_t> bytes(start, start + length);
    read_position_ += static_cast<std::size_t>(length);
    return out.Write(bytes.data(), bytes.size());
  }
  read_position_ += static_cast<std::size_t>(length);
  return out.Write(start, static_cast<std::size_t>(length));
}

void BinaryStream::Refill(std::vector<uint8_t>&& content) {
  Reset();
  content_ = std::move(content);
}

void BinaryStream::Reverse() {
  if (Size() == 0) return;
  std::reverse(content_.begin(), content_.end());
  read_position_ = 0;
}

// The key repeats over the content: with a 3-byte key, byte 4 is XORed with key[1]. Applying the
// same key again restores the bytes.
void BinaryStream::XorWithKey(const uint8_t* key, std::size_t key_length) {
  if (Size() == 0 || key == nullptr || key_length == 0) return;
  for (std::size_t i = 0; i < content_.size(); ++i) content_[i] ^= key[i % key_length];
  read_position_ = 0;
}

// Derives the key from the content's own size, written in decimal and hashed: 300 bytes hash the
// text "300". XOR keeps the size, so a second call finds the same key and undoes the first.
// Anything that changes the size has to be undone before this is called to decode.
void BinaryStream::XorWithLengthKey() {
  if (Size() == 0) return;
  char decimal[24];
  const int digits = std::snprintf(decimal, sizeof decimal, "%zu", content_.size());
  const uint64_t hash = Hash64(decimal, static_cast<std::size_t>(digits));
  uint8_t key[8];
  // Takes the lowest byte of the hash first, which fixes the key order independently of the
  // machine.
  for (int i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(hash >> (8 * i));
  XorWithKey(key, sizeof key);
}

void BinaryStream::EncodeBase64() {
  if (Size() == 0) return;
  const std::string text = Net::Base64().Encode(content_.data(), content_.size());
  Refill(std::vector<uint8_t>(text.begin(), text.end()));
}

void BinaryStream::DecodeBase64() {
  std::size_t length = 0;
  const uint8_t* text = Contents(&length);
  if (text == nullptr) return;
  // Decode clears one byte more than the text length, so the buffer has to be that large.
  std::vector<uint8_t> decoded(length + 1);
  const int count = Net::Base64().Decode(reinterpret_cast<const char*>(text), decoded.data());
  // Text that cannot be decoded gives a count of 0, which leaves the stream empty rather than
  // still holding the text.
  decoded.resize(static_cast<std::size_t>(count));
  Refill(std::move(decoded));
}

int BinaryStream::SaveTo(IO::File* file) const {
  if (file == nullptr) return -1;
  // Archive members cannot be written, so this reports success without doing anything.
  if (file->InArchive()) return 1;
  const std::span<const uint8_t> bytes = Bytes();
  if (bytes.empty()) return 1;
  return file->Write(bytes.data(), bytes.size()) == bytes.size() ? 1 : 0;
}

// Replaces the content, even when there is no file. The 1 it returns does not promise a full load:
// an empty file, a failed seek or a short read gives 1 as well.
int BinaryStream::LoadFrom(IO::File* file) {
  Reset();
  if (file == nullptr) return -1;
  const uint64_t length = file->Length();
  if (length == 0 || !file->Seek(0)) return 1;
  // The content grows with the bytes actually read, so a length that claims more than the file
  // holds costs no memory.
  constexpr std::size_t kChunk = 64 * 1024;
  uint64_t left = length;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(left, kChunk));
    const std::size_t old_size = content_.size();
    content_.resize(old_size + want);
    const std::size_t got = file->Read(content_.data() + old_size, want);
    // Drops the part of the chunk that was not filled, so no zero bytes are left behind the real
    // data.
    content_.resize(old_size + got);
    if (got == 0) break;
    left -= got;
  }
  return 1;
}
