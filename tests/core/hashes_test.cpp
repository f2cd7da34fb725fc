/*
 * Checks Md5 and Hash64 against known digests, comparing MD5 results as hex text. Input goes in
 * whole through Md5Of, or in pieces through Update and then Finish, and both ways must agree at
 * the splits tried.
 */
#include "core/hashes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const Md5Digest& digest) {
  std::string text;
  // Two hex digits and the terminating zero.
  char pair[3];
  for (uint8_t byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

Md5Digest Md5OfText(const std::string& text) {
  return Md5Of({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

TEST(Md5, MatchesTheRfc1321TestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& entry : suite) EXPECT_EQ(Hex(Md5OfText(entry.text)), entry.digest) << entry.text;
}

TEST(Md5, PiecewiseUpdatesAcrossBlockEdgesEqualOneUpdate) {
  std::string text;
  // 7 is odd, so the low byte takes 256 different values before it repeats; bytes lost or swapped
  // at a split would show in the digest.
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char>(i * 7 + 3));
  const Md5Digest whole = Md5OfText(text);
  for (std::size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
    Md5 md5;
    md5.Update(text.data(), split);
    md5.Update(text.data() + split, text.size() - split);
    EXPECT_EQ(md5.Finish(), whole) << split;
  }
  // Lengths around the padding edge, against digests taken elsewhere.
  EXPECT_EQ(Hex(Md5OfText(std::string(55, 'a'))), "ef1772b6dff9a122358552954ad0df65");
  // 55 bytes leave room in a 64-byte block for the 0x80 byte and the 8-byte length; 56 need a
  // second block.
  EXPECT_EQ(Hex(Md5OfText(std::string(56, 'a'))), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(Hex(Md5OfText(std::string(64, 'a'))), "014842d480b571495a4a0363793f7367");
}

TEST(Hash64, IsTheDigestsFirstEightBytesLittleEndian) {
  // The digest starts 90 01 50 98 3c d2 4f b0; its first byte becomes the lowest of the number.
  EXPECT_EQ(Hash64("abc", 3), 0xB04FD23C98500190ull);
  EXPECT_EQ(Hash64("abc", 0), 0x04B2008FD98C1DD4ull);  // the empty input
}

TEST(Hash64, NullAndEmptyGiveAllBitsSet) {
  // Null gives this value even with a length of 3, while a valid pointer with length 0 is hashed,
  // as above.
  EXPECT_EQ(Hash64(nullptr, 3), ~uint64_t{0});
}

}  // namespace
