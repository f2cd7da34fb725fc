// Independent readers of the sound files the generators write, strict about what the game's
// decoders rely on, and level measurements. Test code only.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace soundcheck {

// Turns WAV or Ogg Vorbis bytes held in a string into interleaved 16-bit samples, then measures
// their peak, RMS and clipping. Both decoders report through Pcm, whose problem must be looked at
// first, because fields filled before a failure stay set. The Ogg path lends the string to
// libvorbisfile through read, seek and tell callbacks that share one MemoryFile position. A file
// that cannot be opened is read as an empty string, which both decoders refuse.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Little-endian: bytes 0x22 0x56 give 0x5622, or 22050. The casts to uint8_t keep bytes from 0x80
// up from being sign-extended. Nothing here checks bounds, so the caller must know that at + 1 is
// inside the string.
inline uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
inline uint32_t U32(const std::string& b, size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

struct Pcm {
  std::string problem;  // empty when the file is good
  int channels = 0;
  long rate = 0;
  std::vector<int16_t> samples;            // interleaved
  std::vector<std::string> size_comments;  // Ogg only: the values after "size="
  // Stays 0 when a decoder gave up before it learned the channel count, instead of dividing by
  // zero.
  size_t Frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// RIFF/WAVE as the game reads it: at least 8,192 bytes, "fmt " and "data" headers within them,
// 8/16-bit PCM in one or two channels; plus what RIFF itself requires: the RIFF size matches the
// file, every chunk lies inside it and odd chunks are padded to even offsets.
inline Pcm ReadWavStrict(const std::string& b) {
  Pcm out;
  // Returns a copy of out, so channels and rate read before the failure go back with the reason.
  auto fail = [&out](const std::string& why) {
    out.problem = why;
    return out;
  };
  if (b.size() < 8192) return fail("shorter than 8192 bytes");
  if (b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return fail("no RIFF/WAVE");
  // The RIFF size leaves out its own eight-byte header. The length check above keeps this
  // subtraction from wrapping.
  if (U32(b, 4) != b.size() - 8) return fail("RIFF size does not match the file");
  int bits = 0;
  bool have_fmt = false;
  for (size_t at = 12; at < b.size();) {
    if (at % 2 != 0) return fail("chunk at an odd offset");
    if (at + 8 > b.size()) return fail("chunk header past the end");
    std::string id = b.substr(at, 4);
    size_t size = U32(b, at + 4);
    size_t body = at + 8;
    // Compared by subtraction so that a huge size cannot overflow a sum; body is known to be
    // within the file by now.
    if (size > b.size() - body) return fail(id + " chunk past the end");
    // A chunk of 3 bytes takes 4 in the file, but its size field still says 3.
    size_t next = body + size + (size & 1);
    if (next > b.size()) return fail(id + " chunk lacks its pad byte");
    if (id == "fmt ") {
      if (size < 16 || body + 16 > 8192) return fail("\"fmt \" too short or beyond 8192 bytes");
      if (U16(b, body) != 1) return fail("not PCM");
      out.channels = static_cast<int>(U16(b, body + 2));
      out.rate = static_cast<long>(U32(b, body + 4));
      bits = static_cast<int>(U16(b, body + 14));
      if (out.channels < 1 || out.channels > 2) return fail("not mono or stereo");
      if (bits != 8 && bits != 16) return fail("not 8 or 16 bits");
      // Bytes per frame: 16-bit stereo gives 4, so at 22050 Hz the byte rate must be 88200.
      uint32_t align = static_cast<uint32_t>(out.channels * bits / 8);
      if (U16(b, body + 12) != align || U32(b, body + 8) != align * out.rate) {
        return fail("block align or byte rate inconsistent");
      }
      have_fmt = true;
    } else if (id == "data") {
      // The sample size comes from "fmt "; without it bits is 0 and the divisions below would be
      // by zero.
      if (!have_fmt) return fail("\"data\" before \"fmt \"");
      if (body > 8192) return fail("\"data\" header beyond 8192 bytes");
      size_t bytes_per_sample = static_cast<size_t>(bits / 8);
      if (size % (bytes_per_sample * out.channels) != 0) return fail("partial frame in \"data\"");
      for (size_t i = 0; i < size / bytes_per_sample; ++i) {
        // 8-bit samples are unsigned around 128, so they are centred and scaled: 0 becomes -32768,
        // 128 becomes 0 and 255 becomes 32512.
        out.samples.push_back(
            bits == 16 ? static_cast<int16_t>(U16(b, body + 2 * i))
                       : static_cast<int16_t>((static_cast<uint8_t>(b[body + i]) - 128) * 256));
      }
    }
    at = next;
  }
  if (out.samples.empty()) return fail("no samples");
  return out;
}

// Borrows the string, which must outlive it. The position stays between 0 and the string's size,
// which MemoryRead relies on when it subtracts.
struct MemoryFile {
  const std::string* bytes;
  size_t position;
};

// Works like fread: it copies what is left when less remains than was asked for, and returns whole
// items, so 0 at the end.
inline size_t MemoryRead(void* into, size_t size, size_t count, void* source) {
  auto* file = static_cast<MemoryFile*>(source);
  size_t n = std::min(size * count, file->bytes->size() - file->position);
  std::memcpy(into, file->bytes->data() + file->position, n);
  file->position += n;
  return size ? n / size : 0;
}
// A target outside the file returns -1 and leaves the position alone. The very end is allowed,
// since libvorbisfile seeks there to find the length.
inline int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(source);
  ogg_int64_t base = whence == SEEK_SET   ? 0
                     : whence == SEEK_CUR ? static_cast<ogg_int64_t>(file->position)
                                          : static_cast<ogg_int64_t>(file->bytes->size());
  ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(file->bytes->size())) return -1;
  file->position = static_cast<size_t>(target);
  return 0;
}
inline long MemoryTell(void* source) {
  return static_cast<long>(static_cast<MemoryFile*>(source)->position);
}

// Decodes a whole Ogg Vorbis file with libvorbisfile; the problem names a broken stream.
inline Pcm DecodeOgg(const std::string& bytes) {
  Pcm out;
  MemoryFile file{&bytes, 0};
  OggVorbis_File vf;
  // No close callback, as there is nothing to close. vf keeps a pointer to file, so file has to
  // live until ov_clear.
  ov_callbacks callbacks = {MemoryRead, MemorySeek, nullptr, MemoryTell};
  if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) {
    out.problem = "not an Ogg Vorbis stream";
    return out;
  }
  vorbis_info* info = ov_info(&vf, -1);
  out.channels = info->channels;
  out.rate = info->rate;
  vorbis_comment* comment = ov_comment(&vf, -1);
  for (int i = 0; i < comment->comments; ++i) {
    std::string text(comment->user_comments[i], static_cast<size_t>(comment->comment_lengths[i]));
    if (text.compare(0, 5, "size=") == 0) out.size_comments.push_back(text.substr(5));
  }
  // Channels and rate were read once, for the current stream; a chained second stream could have
  // others.
  if (ov_streams(&vf) != 1) out.problem = "more than one logical stream";
  char buffer[16384];
  int section = 0;
  for (;;) {
    // Asks for little-endian, two-byte, signed samples. The result counts bytes, hence n / 2
    // below; 0 is the end and a negative value an error.
    long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (n == 0) break;
    if (n < 0) {
      out.problem = "decoding error " + std::to_string(n);
      break;
    }
    const auto* samples = reinterpret_cast<const int16_t*>(buffer);
    out.samples.insert(out.samples.end(), samples, samples + n / 2);
  }
  ov_clear(&vf);
  return out;
}

// The length the game's decoder reads from a "size=" value ("%i", 0 when no number).
inline long SizeCommentValue(const std::string& text) {
  int value = 0;
  // "%i" also takes octal and hexadecimal: "010" reads as 8. Comparing the text with the value
  // printed back shows whether it was plain decimal.
  if (std::sscanf(text.c_str(), "%i", &value) != 1) value = 0;
  return value;
}

struct Levels {
  double peak = 0.0;  // 0..1 of full scale
  double rms = 0.0;
  size_t clipped = 0;  // samples at either rail
};

inline Levels Measure(const std::vector<int16_t>& samples) {
  Levels levels;
  double sum = 0.0;
  for (int16_t s : samples) {
    double v = s / 32768.0;
    levels.peak = std::max(levels.peak, std::fabs(v));
    sum += v * v;
    // -32767 counts as well as -32768, so both rails are judged alike.
    if (s >= 32767 || s <= -32767) ++levels.clipped;
  }
  if (!samples.empty()) levels.rms = std::sqrt(sum / static_cast<double>(samples.size()));
  return levels;
}

}  // namespace soundcheck
