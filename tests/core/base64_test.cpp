#include "core/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes) {
  return Net::Base64().Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Decodes text into a buffer of the size the coder asks for; the string holds the bytes written.
std::string Decode(const std::string& text) {
  std::vector<uint8_t> out(text.size() + 1, 0xAA);
  const int count = Net::Base64().Decode(text.c_str(), out.data());
  return std::string(out.begin(), out.begin() + count);
}

struct Vector {
  const char* plain;
  const char* encoded;
};

// RFC 4648, section 10.
const Vector kRfc4648[] = {{"", ""},
                           {"f", "Zg=="},
                           {"fo", "Zm8="},
                           {"foo", "Zm9v"},
                           {"foob", "Zm9vYg=="},
                           {"fooba", "Zm9vYmE="},
                           {"foobar", "Zm9vYmFy"}};

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors) {
  for (const Vector& v : kRfc4648) {
    EXPECT_EQ(Encode(v.plain), v.encoded) << v.plain;
    EXPECT_EQ(Decode(v.encoded), v.plain) << v.encoded;
  }
}

TEST(Base64, EveryByteValueAndLengthRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  for (std::size_t length : {1u, 2u, 3u, 254u, 255u, 256u}) {
    const std::string part = bytes.substr(256 - length);
    const std::string text = Encode(part);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(Decode(text), part) << length;
  }
  // The two characters outside letters and digits.
  EXPECT_EQ(Encode("\xfb\xff"), "+/8=");
}

TEST(Base64, DecodingRules) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"Zm9vYg", "foob"},       // fill missing: same bytes
      {"Zm9v=YmFy", "foobar"},  // "=" in the middle is skipped
      {"==Zm9v", "foo"},        // even at the start
      {"Zg", "f"},              // two characters give one byte
      {"Z", ""},                // one character: its six bits are dropped
      {"Zm9v YmFy", ""},        // a space ends decoding with 0
      {"Zm9v\nYmFy", ""},       // so does a line break
      {"Zm9vYmFy\n", ""},       // anywhere
      {"Zm9v*", ""},
      {"\xdam9v", "foo"},  // a high byte reads as its low seven bits ("Z")
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
}

TEST(Base64, DecodeZeroFillsTheBufferAndKeepsBytesBeforeABadCharacter) {
  uint8_t out[8];
  std::memset(out, 0xAA, sizeof out);
  EXPECT_EQ(Net::Base64().Decode("Zm9v!", out), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "foo");
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(out[6], 0xAA);  // only strlen + 1 bytes are the coder's
}

TEST(Base64, NullAndEmptyInputs) {
  uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  Net::Base64 coder;
  EXPECT_EQ(coder.Decode(nullptr, out), 0);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(coder.Decode("Zm9v", nullptr), 0);
  EXPECT_EQ(coder.Decode("", out), 0);
  // Nothing is written for an empty text, not even the zero fill.
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(coder.Encode(nullptr, 5), "");
}

}  // namespace
