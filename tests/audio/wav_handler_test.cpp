/*
 * Checks how the WAV handler finds and reads sample data, using files built chunk by chunk in
 * memory. Constructing a handler only opens the file; GetFormat then walks the chunks, and either
 * yields the format and fixes the data offset or closes the handler. Reads come after that and
 * count in frames, not bytes. Each read is also booked under its requester until that requester
 * asks whether it is done or cancels it.
 */
#include "audio/sample_handler_wav.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "audio_fixtures.h"

namespace {

using Audio::CSSampleHandlerWAV;
using Audio::MakeSampleKey;
using Audio::SampleFormat;
using audio_test::AppendChunk;
using audio_test::Bytes;
using audio_test::FmtBody;
using audio_test::MemoryFiles;
using audio_test::Riff;

// RIFF header (12) + "fmt " chunk (8 + 16) + "data" chunk header (8).
constexpr uint32_t kPlainHeader = 44;

// A file of the plain layout whose data fills it to exactly `total` bytes.
Bytes PlainWavOfSize(uint32_t total, uint16_t channels = 1, uint16_t bits = 16) {
  // total must be at least kPlainHeader, since the unsigned subtraction below would wrap to a huge
  // size.
  Bytes chunks;
  AppendChunk(chunks, "fmt ", FmtBody(1, channels, 22050, bits));
  // No pad byte, so that the total is exact: 8,191 leaves 8,147 data bytes, and padding that odd
  // count would bring the file back to 8,192, the size that loads.
  AppendChunk(chunks, "data", Bytes(total - kPlainHeader, 0x11), /*pad=*/false);
  return Riff(chunks);
}

// fmt, one chunk of the given id and size, then data: the data header lands where the filler
// chunk ends.
Bytes WavWithChunkBeforeData(const char* id, uint32_t filler_bytes, bool pad = true,
                             uint32_t data_bytes = 8192) {
  // The filler's header starts at 12 + 24 = 36 and its body at 44, so the data header starts at 44
  // + filler_bytes, plus one if an odd filler is padded. The samples follow 8 bytes later.
  Bytes chunks;
  AppendChunk(chunks, "fmt ", FmtBody(1, 1, 22050, 16));
  AppendChunk(chunks, id, Bytes(filler_bytes, 0x22), pad);
  AppendChunk(chunks, "data", Bytes(data_bytes, 0x33));
  return Riff(chunks);
}

// Leaves the format chunk as the only thing that can get the file refused, since 8,192 data bytes
// satisfy the size limit. An extensible body is 24 bytes longer than the plain 16, which moves the
// data from 44 to 68; at 4 bytes a frame it holds 2,048 frames.
Bytes WavWithFmt(const Bytes& fmt_body) {
  Bytes chunks;
  AppendChunk(chunks, "fmt ", fmt_body);
  AppendChunk(chunks, "data", Bytes(8192, 0x44));
  return Riff(chunks);
}

struct HeaderCase {
  const char* name;
  std::function<Bytes()> file;
  std::optional<SampleFormat> format;  // none: refused
  // Compared only when a format is expected.
  uint32_t data_offset = 0;
};

class WavHandlerTest : public ::testing::Test {
 protected:
  // Leaves the header unparsed, so a test has to call GetFormat before it reads frames.
  std::unique_ptr<CSSampleHandlerWAV> Open(const Bytes& file, const std::string& name = "s.wav") {
    files_.Add(name, file);
    return std::make_unique<CSSampleHandlerWAV>(MakeSampleKey(name));
  }
  MemoryFiles files_;
};

TEST_F(WavHandlerTest, HeaderTable) {
  // The chunk walk rounds odd sizes up to even. A 3-byte LIST ends at 47: padded, the data header
  // sits at 48 where the walk looks; unpadded, it starts at 47 and is missed. The 8 KB rows set
  // the filler so that the data header starts at 8,184 and ends exactly at 8,192, or starts at
  // 8,188 and runs 4 bytes over.
  const HeaderCase cases[] = {
      {"8,192 bytes load", [] { return PlainWavOfSize(8192); },
       SampleFormat{1, 22050, 16, (8192 - kPlainHeader) / 2}, kPlainHeader},
      {"8,191 bytes are too short", [] { return PlainWavOfSize(8191); }, std::nullopt},
      {"a chunk between fmt and data is skipped",
       [] { return WavWithChunkBeforeData("PAD ", 100); }, SampleFormat{1, 22050, 16, 4096},
       kPlainHeader + 108},
      {"an odd-sized chunk is followed by its pad byte",
       [] { return WavWithChunkBeforeData("LIST", 3); }, SampleFormat{1, 22050, 16, 4096},
       kPlainHeader + 12},
      {"an odd-sized chunk without its pad byte misses the data chunk",
       [] { return WavWithChunkBeforeData("LIST", 3, /*pad=*/false); }, std::nullopt},
      {"data header ending exactly at 8 KB",
       [] { return WavWithChunkBeforeData("junk", 8184 - 36 - 8); },
       SampleFormat{1, 22050, 16, 4096}, 8192},
      {"data header crossing 8 KB", [] { return WavWithChunkBeforeData("junk", 8188 - 36 - 8); },
       std::nullopt},
      {"fmt beyond 8 KB",
       [] {
         Bytes chunks;
         // Puts the fmt chunk at 12 + 8 + 8,200 = 8,220, past the first 8,192 bytes.
         AppendChunk(chunks, "junk", Bytes(8200, 0));
         AppendChunk(chunks, "fmt ", FmtBody(1, 1, 22050, 16));
         AppendChunk(chunks, "data", Bytes(100, 0));
         return Riff(chunks);
       },
       std::nullopt},
      {"data before fmt",
       [] {
         Bytes chunks;
         // The fmt chunk lands at 12 + 8 + 8,192 = 8,212, so it is also outside the first 8 KB.
         AppendChunk(chunks, "data", Bytes(8192, 0));
         AppendChunk(chunks, "fmt ", FmtBody(1, 1, 22050, 16));
         return Riff(chunks);
       },
       std::nullopt},
      {"16-bit stereo, 176,400 data bytes",
       [] { return audio_test::MakeWav(2, 44100, 16, Bytes(176400, 0)); },
       SampleFormat{2, 44100, 16, 44100}, kPlainHeader},
      {"8-bit mono", [] { return audio_test::MakeWav(1, 11025, 8, Bytes(9000, 0x80)); },
       SampleFormat{1, 11025, 8, 9000}, kPlainHeader},
      {"data size beyond the file is capped by it",
       [] {
         Bytes chunks;
         AppendChunk(chunks, "fmt ", FmtBody(1, 2, 22050, 16));
         // The header claims 0xFFFFFFFF bytes while 8,800 are there. At 4 bytes a frame the format
         // must report 2,200 frames.
         AppendChunk(chunks, "data", Bytes(8800, 0), true, 0xFFFFFFFFu);
         return Riff(chunks);
       },
       SampleFormat{2, 22050, 16, 8800 / 4}, kPlainHeader},
      {"extensible integer PCM",
       [] { return WavWithFmt(audio_test::ExtensibleFmtBody(2, 48000, 16, 1)); },
       SampleFormat{2, 48000, 16, 2048}, kPlainHeader + 24},
      {"extensible float",
       [] { return WavWithFmt(audio_test::ExtensibleFmtBody(2, 48000, 32, 3)); }, std::nullopt},
      {"24-bit", [] { return WavWithFmt(FmtBody(1, 2, 44100, 24)); }, std::nullopt},
      {"4-bit", [] { return WavWithFmt(FmtBody(1, 1, 44100, 4)); }, std::nullopt},
      {"no channels", [] { return WavWithFmt(FmtBody(1, 0, 44100, 16)); }, std::nullopt},
      {"three channels", [] { return WavWithFmt(FmtBody(1, 3, 44100, 16)); }, std::nullopt},
      {"float samples", [] { return WavWithFmt(FmtBody(3, 2, 44100, 32)); }, std::nullopt},
      {"ADPCM", [] { return WavWithFmt(FmtBody(2, 1, 22050, 16)); }, std::nullopt},
      {"rate 0", [] { return WavWithFmt(FmtBody(1, 1, 0, 16)); }, std::nullopt},
      {"fmt chunk shorter than 16 bytes",
       [] {
         Bytes fmt = FmtBody(1, 1, 22050, 16);
         // Cuts off the last two bytes, which hold the bits per sample.
         fmt.resize(14);
         return WavWithFmt(fmt);
       },
       std::nullopt},
      {"RIFX",
       [] {
         Bytes file = PlainWavOfSize(9000);
         // RIFX is the big-endian form of RIFF. The file is long enough, so the tag alone decides.
         file[3] = 'X';
         return file;
       },
       std::nullopt},
      {"not WAVE",
       [] {
         Bytes file = PlainWavOfSize(9000);
         file[8] = 'A';
         return file;
       },
       std::nullopt},
      {"MPEG audio",
       [] {
         Bytes file(9000, 0);
         file[0] = 'I', file[1] = 'D', file[2] = '3', file[3] = 3;
         return file;
       },
       std::nullopt},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto handler = Open(c.file());
    // Even a file that will be refused opens; it is GetFormat that closes the handler again.
    ASSERT_TRUE(handler->IsOpen());
    std::optional<SampleFormat> format = handler->GetFormat();
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(handler->IsOpen(), c.format.has_value());
    if (c.format) {
      EXPECT_EQ(handler->DataOffset(), c.data_offset);
    }
  }
}

TEST_F(WavHandlerTest, MissingFileIsNotOpen) {
  CSSampleHandlerWAV handler(MakeSampleKey("absent.wav"));
  EXPECT_FALSE(handler.IsOpen());
  EXPECT_EQ(handler.GetFormat(), std::nullopt);
  // A handler without a file must not leave a caller waiting for a read.
  EXPECT_TRUE(handler.IsReadDone(nullptr));
}

TEST_F(WavHandlerTest, ReadsFramesAtTheirPlaceInTheFile) {
  std::vector<int16_t> samples = audio_test::RampSamples(6000);
  auto handler = Open(audio_test::MakeWav(1, 22050, 16, audio_test::SamplesToBytes(samples)));
  ASSERT_TRUE(handler->GetFormat());

  // Frame 1,000 of 16-bit mono lies 2,000 bytes into the data.
  int16_t out[10];
  // Arguments are the buffer, the first frame, the frame count and the requester.
  handler->Read(out, 1000, 10, nullptr);
  EXPECT_TRUE(std::equal(out, out + 10, samples.begin() + 1000));

  // Two readers at different places do not disturb each other.
  int first = 0, second = 0;
  int16_t a[4], b[4];
  handler->Read(a, 10, 4, &first);
  handler->Read(b, 5000, 4, &second);
  // Reads frames 12 and 13 again into their places in a, after the other reader has been at frame
  // 5,000. A position shared by both would show here.
  handler->Read(a + 2, 12, 2, &first);
  EXPECT_TRUE(std::equal(a, a + 4, samples.begin() + 10));
  EXPECT_TRUE(std::equal(b, b + 4, samples.begin() + 5000));
}

TEST_F(WavHandlerTest, WhatTheDataDoesNotHoldIsSilence) {
  struct Case {
    uint16_t bits;
    uint8_t silence;
  };
  // Silence is the middle of the sample range: zero for signed 16-bit samples, 0x80 for unsigned
  // 8-bit ones.
  for (Case c : {Case{16, 0x00}, Case{8, 0x80}}) {
    SCOPED_TRACE(c.bits);
    Bytes data(9000, 0x5A);
    Bytes chunks;
    AppendChunk(chunks, "fmt ", FmtBody(1, 1, 22050, c.bits));
    AppendChunk(chunks, "data", data);
    // Metadata after the data must not be played as sound.
    AppendChunk(chunks, "LIST", Bytes(64, 0x77));
    auto handler = Open(Riff(chunks), "s" + std::to_string(c.bits) + ".wav");
    std::optional<SampleFormat> format = handler->GetFormat();
    ASSERT_TRUE(format);
    uint32_t bytes_per_frame = c.bits / 8;

    // Filled with a value found nowhere in the file, so a byte that Read leaves alone fails the
    // test too.
    Bytes out(200 * bytes_per_frame, 0xEE);
    // Only 50 of the 200 frames exist. With 16 bits that is 100 bytes of sound and then 300 of
    // silence, in the place where a read running on would pick up the LIST chunk.
    handler->Read(out.data(), format->frames - 50, 200, nullptr);
    size_t tail = 50 * bytes_per_frame;
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + tail, [](uint8_t v) { return v == 0x5A; }));
    EXPECT_TRUE(
        std::all_of(out.begin() + tail, out.end(), [&](uint8_t v) { return v == c.silence; }));
  }
}

TEST_F(WavHandlerTest, ReadsAreDoneWhenReadReturnsAndCanBeCancelled) {
  auto handler = Open(PlainWavOfSize(9000));
  int requester = 0;
  ASSERT_TRUE(handler->GetFormat());
  int16_t out[8];
  handler->Read(out, 0, 8, &requester);
  // The samples are already in out, but the request stays booked until IsReadDone reports it or
  // CancelRead drops it.
  EXPECT_EQ(handler->PendingCount(), 1u);
  EXPECT_TRUE(handler->IsReadDone(&requester));
  EXPECT_EQ(handler->PendingCount(), 0u);
  handler->Read(out, 0, 8, &requester);
  handler->CancelRead(&requester);
  EXPECT_EQ(handler->PendingCount(), 0u);
  EXPECT_FALSE(handler->IsBusy());
  EXPECT_EQ(handler->Seek(77), 77u);
}

}  // namespace
