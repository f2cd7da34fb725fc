/*
 * Computes MD5 digests piece by piece and derives a 64-bit hash from them. Update hands 64-byte
 * blocks to Transform and keeps the remainder in pending_ until later bytes complete it. Finish
 * pads through the same Update, so it changes the running state and an Md5 object serves for one
 * message. Md5Of wraps that sequence, and Hash64 keeps eight bytes of its digest.
 */
#include "core/hashes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

uint32_t LoadLittle32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::Transform(const uint8_t* block) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = LoadLittle32(block + 4 * i);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The unsigned sums wrap modulo 2^32, which the algorithm relies on.
    const uint32_t rotated = std::rotl(a + f + kSines[i] + words[g], kShifts[i]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void Md5::Update(const void* bytes, std::size_t count) {
  if (count == 0) return;
  auto* p = static_cast<const uint8_t*>(bytes);
  total_bytes_ += count;
  // Bytes left by an earlier call come first in the message, so their block is completed before
  // new ones are read. With 60 pending and 10 new bytes, 4 finish the block and 6 become the new
  // remainder.
  if (pending_count_ > 0) {
    const std::size_t take = std::min(count, pending_.size() - pending_count_);
    std::memcpy(pending_.data() + pending_count_, p, take);
    pending_count_ += take;
    p += take;
    count -= take;
    if (pending_count_ < pending_.size()) return;
    Transform(pending_.data());
    pending_count_ = 0;
  }
  for (; count >= 64; p += 64, count -= 64) Transform(p);
  if (count > 0) {
    std::memcpy(pending_.data(), p, count);
    pending_count_ = count;
  }
}

Md5Digest Md5::Finish() {
  // Taken before padding, because Update adds the padding bytes to total_bytes_ too.
  const uint64_t bit_length = total_bytes_ * 8;
  static constexpr uint8_t kPadding[64] = {0x80};
  // Brings the remainder to 56 bytes so the eight length bytes end a block exactly. With 3 bytes
  // pending the pad is 53; with 60 it is also 60, running into a further block.
  const std::size_t pad = pending_count_ < 56 ? 56 - pending_count_ : 120 - pending_count_;
  Update(kPadding, pad);
  uint8_t length_bytes[8];
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<uint8_t>(bit_length >> (8 * i));
  Update(length_bytes, 8);
  Md5Digest digest;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
  }
  return digest;
}

Md5Digest Md5Of(std::span<const uint8_t> bytes) {
  Md5 md5;
  if (!bytes.empty()) md5.Update(bytes.data(), bytes.size());
  return md5.Finish();
}

uint64_t Hash64(const void* bytes, std::size_t count) {
  // A null pointer gives all ones whatever the count, while a non-null pointer with count 0 gives
  // the hash of the empty message.
  if (bytes == nullptr) return ~uint64_t{0};
  const Md5Digest digest = Md5Of({static_cast<const uint8_t*>(bytes), count});
  uint64_t value = 0;
  // Going down from digest[7] leaves digest[0] in the lowest byte, whatever the byte order of the
  // host.
  for (int i = 7; i >= 0; --i) value = value << 8 | digest[i];
  return value;
}
