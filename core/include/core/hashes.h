#pragma once
// MD5 (RFC 1321) and the 64-bit hashes taken from its digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using Md5Digest = std::array<uint8_t, 16>;

// Incremental MD5: Update any number of times, then Finish once.
class Md5 {
 public:
  Md5();
  void Update(const void* bytes, std::size_t count);
  Md5Digest Finish();

 private:
  void Transform(const uint8_t* block);

  std::array<uint32_t, 4> state_;
  uint64_t total_bytes_ = 0;
  std::array<uint8_t, 64> pending_{};
  std::size_t pending_count_ = 0;
};

// The MD5 digest of a buffer.
Md5Digest Md5Of(std::span<const uint8_t> bytes);

// The first 8 digest bytes of the buffer as a little-endian number; all bits set for null bytes.
// A count of 0 hashes the empty input. Any thread.
uint64_t Hash64(const void* bytes, std::size_t count);
