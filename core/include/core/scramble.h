#pragma once
// Texts the program keeps scrambled in its data and turns back into plain text at run time. The
// scrambled forms are made at compile time from the plain text, so no tool or table has to agree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The ten key bytes of the scrambling. Each has its high bit set, so a scrambled 7-bit character is
// never the zero byte that would end a stored text.
inline constexpr std::array<uint8_t, 10> kScrambleKey = {0x9B, 0xC4, 0xE7, 0xA2, 0xD9,
                                                         0xB5, 0x8E, 0xF3, 0xCA, 0x96};

// Output byte i is input byte i ^ kScrambleKey[(length + i) mod 10], length taken up to the first
// zero byte; a null or empty input gives an empty text. Any thread; shares no state.
std::string UnscrambleString(const char* scrambled);

// A scrambled text with its terminating zero, as stored in the program's data.
template <std::size_t N>
struct ScrambledText {
  char bytes[N];
  const char* c_str() const { return bytes; }
};

// The stored form of a plain text literal, made by the compiler. A literal whose scrambled form
// would hold a zero byte does not compile.
template <std::size_t N>
consteval ScrambledText<N> Scramble(const char (&plain)[N]) {
  ScrambledText<N> out{};
  constexpr std::size_t length = N - 1;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(plain[i] ^ kScrambleKey[(length + i) % 10]);
    if (plain[i] == '\0' || byte == 0) throw "scrambled text would hold a zero byte";
    out.bytes[i] = static_cast<char>(byte);
  }
  out.bytes[length] = '\0';
  return out;
}
