/*
 * Converts between raw bytes and Base64 text. Both directions keep a bit accumulator in the
 * object's members: Encode takes in 8 bits and hands out 6, Decode takes in 6 and hands out 8.
 * Each call that has work to do sets the input and clears the accumulator first, so one object can
 * serve many calls, but not two at once.
 */
#include "core/base64.h"

#include <array>
#include <cstring>

namespace Net {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kSkip = -2;
// Must be negative, as kSkip is: the values 0 to 63 are real digits, and 0 stands for 'A'.
constexpr int8_t kStop = -1;

// Character (low 7 bits) to its 6-bit value, kSkip for the fill or kStop for anything else.
constexpr std::array<int8_t, 128> MakeDecodeTable() {
  std::array<int8_t, 128> table{};
  for (auto& entry : table) entry = kStop;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  table['='] = kSkip;
  return table;
}
constexpr std::array<int8_t, 128> kDecodeTable = MakeDecodeTable();

}  // namespace

// Returns the number of bytes written. The buffer needs strlen(text) + 1 bytes, since that many
// are cleared before decoding, although the result is shorter.
int Base64::Decode(const char* text, uint8_t* out) {
  if (text == nullptr || out == nullptr) return 0;
  const std::size_t length = std::strlen(text);
  // An empty text decodes to nothing and leaves the caller's buffer as it was.
  if (length == 0) return 0;
  std::memset(out, 0, length + 1);
  input_ = reinterpret_cast<const uint8_t*>(text);
  input_count_ = length;
  bit_count_ = 0;
  accumulator_ = 0;

  int written = 0;
  for (std::size_t i = 0; i < input_count_; ++i) {
    const int8_t value = kDecodeTable[input_[i] & 0x7F];
    if (value == kSkip) continue;
    // One foreign character, a line break included, makes the whole result 0; bytes already put in
    // the buffer stay there.
    if (value == kStop) return 0;
    accumulator_ = (accumulator_ << 6) | static_cast<uint32_t>(value);
    bit_count_ += 6;
    // For "TQ==", 'T' (19) and 'Q' (16) give 12 bits, 1232; 1232 >> 4 writes 77 ('M'), and the 4
    // bits left over are never written.
    if (bit_count_ >= 8) {
      bit_count_ -= 8;
      out[written++] = static_cast<uint8_t>(accumulator_ >> bit_count_);
      accumulator_ &= (1u << bit_count_) - 1;
    }
  }
  return written;
}

std::string Base64::Encode(const uint8_t* bytes, std::size_t count) {
  std::string text;
  if (bytes == nullptr) return text;
  input_ = bytes;
  input_count_ = count;
  bit_count_ = 0;
  accumulator_ = 0;

  // Four characters for every started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  text.reserve((count + 2) / 3 * 4);
  for (std::size_t i = 0; i < input_count_; ++i) {
    accumulator_ = (accumulator_ << 8) | input_[i];
    bit_count_ += 8;
    while (bit_count_ >= 6) {
      bit_count_ -= 6;
      text.push_back(kAlphabet[(accumulator_ >> bit_count_) & 0x3F]);
    }
    accumulator_ &= (1u << bit_count_) - 1;
  }
  // Leftover bits are filled with zeros on the right: the single byte 77 gives 'T', then its last
  // two bits 01 become 010000 (16), 'Q', and the fill makes "TQ==".
  if (bit_count_ > 0) text.push_back(kAlphabet[(accumulator_ << (6 - bit_count_)) & 0x3F]);
  while (text.size() % 4 != 0) text.push_back('=');
  return text;
}

}  // namespace Net
