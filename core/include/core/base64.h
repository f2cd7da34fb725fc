#pragma once
// Base64 with the standard alphabet and "=" fill. It sits in the core although it belongs to the
// online services by name, because the core's record stream uses it and may not reach upward.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Net {

class Base64 {
 public:
  Base64() = default;
  virtual ~Base64() = default;

  // Decodes a zero-terminated text into out, which must hold strlen(text) + 1 bytes; that whole
  // span is zero-filled first. "=" is skipped wherever it stands; any other character outside the
  // alphabet (a space, a line break) ends decoding and the result is 0. Returns the bytes written;
  // 0 for a null text, a null buffer or an empty text.
  virtual int Decode(const char* text, uint8_t* out);

  // The padded Base64 text of count bytes, without line breaks; empty for null bytes.
  virtual std::string Encode(const uint8_t* bytes, std::size_t count);

 private:
  // Working state of one call.
  const uint8_t* input_ = nullptr;
  std::size_t input_count_ = 0;
  int bit_count_ = 0;
  uint32_t accumulator_ = 0;
};

}  // namespace Net
