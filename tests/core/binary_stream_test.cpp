/*
 * Pins down the byte layout, return codes and error state of BinaryStream. Writes append at the
 * end while reads advance a position of their own, and the transforms rework the whole content and
 * rewind that position. Calls answer 1 on success. A read that runs short puts the stream in an
 * error state in which it looks empty and refuses reads and writes until Reset. Most tests build a
 * stream from literal bytes, run a few calls and compare what is left.
 */
#include "core/binary_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/hashes.h"
#include "core/memory.h"
#include "stream_bytes.h"

namespace {

using core_testing::BytesOf;

// The read position of the result is still at the first byte.
BinaryStream StreamOf(const std::vector<uint8_t>& bytes) {
  BinaryStream stream;
  stream.WriteRaw(bytes.data(), bytes.size());
  return stream;
}

// Any allocation this large fails while the guard lives, so a reader that trusts a hostile length
// shows up as an exception.
class AllocationCap {
 public:
  explicit AllocationCap(std::size_t bytes) { SetAllocationFailureThreshold(bytes); }
  // Sets 0, which lifts the limit, and not the earlier value, so guards must not be nested.
  ~AllocationCap() { SetAllocationFailureThreshold(0); }
};

TEST(BinaryStream, ValuesAreStoredLittleEndianAndReadBack) {
  BinaryStream stream;
  // The braces and suffixes choose the overload, since signed, unsigned and floating types share
  // one name for each width.
  EXPECT_EQ(stream.WriteInt32(int32_t{-2}), 1);
  EXPECT_EQ(stream.WriteInt32(0x01020304u), 1);
  EXPECT_EQ(stream.WriteInt32(1.5f), 1);
  EXPECT_EQ(stream.WriteInt64(int64_t{-3}), 1);
  EXPECT_EQ(stream.WriteInt64(uint64_t{0x0102030405060708}), 1);
  EXPECT_EQ(stream.WriteInt64(-0.25), 1);
  // Three values of 4 bytes and three of 8, with no tags or padding between them.
  ASSERT_EQ(stream.Size(), 36u);
  const auto bytes = BytesOf(stream);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 8),
            (std::vector<uint8_t>{4, 3, 2, 1}));
  // 1.5f has the bit pattern 0x3FC00000, stored low byte first like an integer.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 12),
            (std::vector<uint8_t>{0, 0, 0xC0, 0x3F}));

  int32_t i32 = 0;
  uint32_t u32 = 0;
  float f = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  double d = 0;
  EXPECT_EQ(stream.ReadInt32(i32), 1);
  EXPECT_EQ(stream.ReadInt32(u32), 1);
  EXPECT_EQ(stream.ReadInt32(f), 1);
  EXPECT_EQ(stream.ReadInt64(i64), 1);
  EXPECT_EQ(stream.ReadInt64(u64), 1);
  EXPECT_EQ(stream.ReadInt64(d), 1);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u32, 0x01020304u);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(i64, -3);
  EXPECT_EQ(u64, 0x0102030405060708u);
  EXPECT_EQ(d, -0.25);
}

TEST(BinaryStream, WritesAppendWhileReadsKeepTheirOwnPosition) {
  BinaryStream stream;
  stream.WriteInt32(int32_t{1});
  int32_t value = 0;
  EXPECT_EQ(stream.ReadInt32(value), 1);
  stream.WriteInt32(int32_t{2});
  // The first read had reached the end; the later write gives this one something to read without a
  // rewind.
  EXPECT_EQ(stream.ReadInt32(value), 1);
  EXPECT_EQ(value, 2);
}

TEST(BinaryStream, ShortReadEntersTheErrorStateUntilReset) {
  BinaryStream stream = StreamOf({1, 2, 3});
  int32_t value = 77;
  // Three bytes cannot fill an int32. This first failure answers 0 and leaves value alone; later
  // calls answer -1.
  EXPECT_EQ(stream.ReadInt32(value), 0);
  EXPECT_EQ(value, 77);
  EXPECT_TRUE(stream.Failed());
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_TRUE(stream.Bytes().empty());
  std::size_t length = 9;
  EXPECT_EQ(stream.Contents(&length), nullptr);
  EXPECT_EQ(length, 0u);

  // Every read and write is refused and changes nothing.
  std::string text = "kept";
  EXPECT_EQ(stream.ReadInt32(value), -1);
  EXPECT_EQ(stream.ReadString(text), -1);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(stream.WriteInt32(int32_t{5}), -1);
  EXPECT_EQ(stream.WriteInt64(uint64_t{5}), -1);
  EXPECT_EQ(stream.WriteString("x"), -1);
  EXPECT_EQ(stream.WriteRaw("x", 1), -1);
  BinaryStream other;
  EXPECT_EQ(stream.WriteBlob(other), -1);
  stream.Reverse();  // transforms see an empty content

  stream.Reset();
  EXPECT_FALSE(stream.Failed());
  EXPECT_EQ(stream.Size(), 0u);
  // Reset also dropped the three old bytes, so the 5 written here is the first thing read back.
  EXPECT_EQ(stream.WriteInt32(int32_t{5}), 1);
  EXPECT_EQ(stream.ReadInt32(value), 1);
  EXPECT_EQ(value, 5);
}

TEST(BinaryStream, StringsAreLengthPrefixedWithoutTerminator) {
  BinaryStream stream;
  EXPECT_EQ(stream.WriteString("abc"), 1);
  EXPECT_EQ(stream.WriteString(""), 1);
  EXPECT_EQ(BytesOf(stream), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0}));
  std::string text = "old";
  EXPECT_EQ(stream.ReadString(text), 1);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(stream.ReadString(text), 1);  // length 0 leaves the text as it was
  EXPECT_EQ(text, "abc");
}

TEST(BinaryStream, ReadStringLengthCases) {
  // A length of -1 counts as an empty text and is no error. A zero inside the text cuts the result
  // short, as in a C string. A prefix cut short answers -1 here, although the same shortage in
  // ReadInt32 answers 0.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    std::string text;
    bool failed;
  } cases[] = {
      {"negative length reads nothing more", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, 1, "old", false},
      {"text ends at its first zero", {4, 0, 0, 0, 'a', 0, 'b', 'c'}, 1, "a", false},
      {"length beyond the bytes left", {5, 0, 0, 0, 'a', 'b'}, -1, "old", true},
      {"length prefix cut short", {5, 0}, -1, "old", true},
  };
  for (const Case& c : cases) {
    BinaryStream stream = StreamOf(c.bytes);
    std::string text = "old";
    EXPECT_EQ(stream.ReadString(text), c.result) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(stream.Failed(), c.failed) << c.name;
  }
}

TEST(BinaryStream, HostileLengthsAreCheckedBeforeAnyAllocation) {
  BinaryStream stream = StreamOf({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'});
  BinaryStream blob_stream = StreamOf({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'});
  // Both prefixes claim 0x7FFFFFFF bytes, about 2 GB, with three present. With allocations capped
  // at 1 MB, a reader that reserved space before comparing the length with the bytes left would
  // throw.
  AllocationCap cap(1 << 20);
  std::string text;
  EXPECT_EQ(stream.ReadString(text), -1);
  BinaryStream out;
  EXPECT_EQ(blob_stream.ReadBlob(out), -1);
  EXPECT_EQ(out.Size(), 0u);
}

TEST(BinaryStream, BlobsCarryAnotherStreamsContent) {
  BinaryStream inner;
  inner.WriteInt32(int32_t{7});
  inner.WriteString("zz");
  BinaryStream outer;
  EXPECT_EQ(outer.WriteBlob(inner), 1);
  EXPECT_EQ(outer.WriteBlob(BinaryStream()), 1);
  // The inner stream holds 4 bytes for the number and 4 + 2 for the string. Each blob adds a
  // 4-byte length, so the empty one still takes 4.
  EXPECT_EQ(outer.Size(), 4u + 10u + 4u);

  BinaryStream back;
  back.WriteRaw("pre", 3);
  EXPECT_EQ(outer.ReadBlob(back), 1);  // appends
  EXPECT_EQ(outer.ReadBlob(back), 1);  // length 0 appends nothing
  const auto bytes = BytesOf(back);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "pre");
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.end()), BytesOf(inner));

  // A stream may write itself as a block.
  BinaryStream self;
  self.WriteRaw("ab", 2);
  // The length has to be taken before anything is appended, hence 2 and not 6, and the source
  // bytes must survive the growth of the buffer they are copied from.
  self.WriteBlob(self);
  EXPECT_EQ(BytesOf(self), (std::vector<uint8_t>{'a', 'b', 2, 0, 0, 0, 'a', 'b'}));

  // A short block appends nothing.
  BinaryStream cut = StreamOf({9, 0, 0, 0, 1, 2});
  BinaryStream target;
  // Nine bytes announced, two present: the target must not receive the two.
  EXPECT_EQ(cut.ReadBlob(target), -1);
  EXPECT_EQ(target.Size(), 0u);
}

TEST(BinaryStream, WriteRawRefusesNullBytes) {
  BinaryStream stream;
  EXPECT_EQ(stream.WriteRaw(nullptr, 4), -1);
  // A bad argument is refused without entering the error state, unlike a short read.
  EXPECT_FALSE(stream.Failed());
  EXPECT_EQ(stream.WriteRaw("x", 0), 1);
  EXPECT_EQ(stream.Size(), 0u);
}

TEST(BinaryStream, ContentsIsAZeroTerminatedCopyThatIgnoresTheReadPosition) {
  BinaryStream stream = StreamOf({'a', 'b', 'c', 'd'});
  int32_t value;
  EXPECT_EQ(stream.ReadInt32(value), 1);  // read position at the end
  std::size_t length = 0;
  const uint8_t* copy = stream.Contents(&length);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(length, 4u);
  // The comparison needs the terminator, which only the copy has; the length does not count it.
  EXPECT_STREQ(reinterpret_cast<const char*>(copy), "abcd");
  // With the position still at the end, this read finds nothing, which also puts the stream in the
  // error state.
  EXPECT_EQ(stream.ReadInt32(value), 0);  // and it did not move

  BinaryStream empty;
  length = 9;
  EXPECT_EQ(empty.Contents(&length), nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(BinaryStream, TransformsUndoThemselvesAndRewind) {
  // 13 bytes are a multiple of neither the 3-byte key nor the 8-byte length key, so both end
  // partway through a repeat.
  const std::vector<uint8_t> original = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const uint8_t key[] = {0x5A, 0xC3, 0x01};
  BinaryStream stream = StreamOf(original);
  int32_t value;
  // Moves the read position to 4, so that the read after the XOR shows the rewind.
  stream.ReadInt32(value);

  stream.XorWithKey(key, sizeof key);
  EXPECT_NE(BytesOf(stream), original);
  EXPECT_EQ(stream.ReadInt32(value), 1);
  // The key repeats after three bytes, so the fourth byte meets 0x5A again. The result is
  // 0x5E02C15B.
  EXPECT_EQ(value, (1 ^ 0x5A) | (2 ^ 0xC3) << 8 | (3 ^ 0x01) << 16 | (4 ^ 0x5A) << 24);
  stream.XorWithKey(key, sizeof key);
  EXPECT_EQ(BytesOf(stream), original);

  stream.Reverse();
  EXPECT_EQ(BytesOf(stream), (std::vector<uint8_t>(original.rbegin(), original.rend())));
  stream.Reverse();
  EXPECT_EQ(BytesOf(stream), original);

  // The second call undoes the first because XOR leaves the size, and with it the key, unchanged.
  stream.XorWithLengthKey();
  stream.XorWithLengthKey();
  EXPECT_EQ(BytesOf(stream), original);

  // A missing key or a key length of 0 leaves the content as it is.
  stream.XorWithKey(nullptr, 4);
  stream.XorWithKey(key, 0);
  EXPECT_EQ(BytesOf(stream), original);
}

TEST(BinaryStream, LengthKeyIsTheHashOfTheDecimalSize) {
  // XOR with zeros leaves the key itself in the content.
  const std::vector<uint8_t> zeros(12, 0);
  BinaryStream stream = StreamOf(zeros);
  stream.XorWithLengthKey();
  const uint64_t key = Hash64("12", 2);
  const auto bytes = BytesOf(stream);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Key bytes are used lowest first and start over after eight: bytes 8 to 11 repeat bytes 0 to
    // 3.
    EXPECT_EQ(bytes[i], static_cast<uint8_t>(key >> (8 * (i % 8)))) << i;
  }
}

TEST(BinaryStream, Base64TransformsReplaceTheContent) {
  BinaryStream stream = StreamOf({0xFB});
  stream.EncodeBase64();
  // The bits 11111011 split into 62 and 48, "+" and "w", and two fill characters complete the
  // group.
  EXPECT_EQ(BytesOf(stream), (std::vector<uint8_t>{'+', 'w', '=', '='}));
  stream.DecodeBase64();
  EXPECT_EQ(BytesOf(stream), (std::vector<uint8_t>{0xFB}));

  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  BinaryStream round = StreamOf(all);
  round.EncodeBase64();
  round.DecodeBase64();
  EXPECT_EQ(BytesOf(round), all);

  // Text outside the alphabet decodes to nothing; a zero byte ends the text.
  BinaryStream bad = StreamOf({'Z', 'm', '9', 'v', ' '});
  bad.DecodeBase64();
  EXPECT_EQ(bad.Size(), 0u);
  BinaryStream early_end = StreamOf({'Z', 'm', '9', 'v', 0, '!'});
  early_end.DecodeBase64();
  // The "!" would spoil the decoding if it were reached, but the zero byte before it ends the
  // text.
  EXPECT_EQ(BytesOf(early_end), (std::vector<uint8_t>{'f', 'o', 'o'}));
}

TEST(BinaryStream, TransformsOfAnEmptyContentDoNothing) {
  BinaryStream stream;
  const uint8_t key = 1;
  stream.Reverse();
  stream.XorWithKey(&key, 1);
  stream.XorWithLengthKey();
  stream.EncodeBase64();
  stream.DecodeBase64();
  EXPECT_EQ(stream.Size(), 0u);
  EXPECT_FALSE(stream.Failed());
}

}  // namespace
