/*
 * Turns samples into WAV or Ogg Vorbis bytes in memory, reads WAV back, and looks after the folder
 * the results go to. EncodeVorbis makes one stream, and EncodeVorbisUnder repeats it, measuring
 * with DecodedPeak, to bring the decoded level under a ceiling. For a build, ClaimOutputFolder
 * comes before any writing and RemoveStaleFiles after it, while RunJobs spreads work over threads.
 * Failures come back as a false result with a text, not as exceptions of this code's own.
 */
#include "tools/sound_files.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "output_file.h"

namespace tools::sound {

namespace {

// Low byte first, as RIFF requires, whatever the machine's byte order: 0x1234 becomes 34 12.
// Higher bits of the value are dropped.
void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// The cast to uint8_t stops a byte of 0x80 or more from being sign-extended where char is signed.
// There is no bounds check; the caller makes sure that at + 1 is inside.
uint32_t Get16(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint32_t Get32(const std::string& bytes, size_t at) {
  return Get16(bytes, at) | (Get16(bytes, at + 2) << 16);
}

// Keeps the ogg and vorbis encoder records together so that every exit path clears them.
struct VorbisEncoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  // Tell the destructor which records were set up, because encoding can stop before the dsp state
  // and the stream exist.
  bool dsp_ready = false, stream_ready = false;

  VorbisEncoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  // Clears in reverse order of setup: the block and dsp state refer to the info record, so that
  // goes last.
  ~VorbisEncoder() {
    if (stream_ready) ogg_stream_clear(&stream);
    if (dsp_ready) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  // The records hold raw pointers, and a copy would free them twice.
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;

  // Copies at once, since the page points into memory of the ogg stream that later calls may
  // reuse.
  void Append(const ogg_page& page, std::string& out) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
  }
  // Call after every vorbis_analysis_wrote. It takes out the blocks that are ready, and only pages
  // that ogg considers full; the remainder waits for the final flush in EncodeVorbis.
  void DrainPackets(std::string& out) {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream, &page) > 0) Append(page, out);
      }
    }
  }
};

}  // namespace

// Builds a 16-bit PCM file and pads short sounds with silence up to kMinimumWavBytes. Channels
// must be at least 1, as the padding divides by the frame size, and the sizes must fit the 32-bit
// header fields.
std::string WavBytes(const std::vector<int16_t>& interleaved, int channels, int rate) {
  constexpr size_t kHeaderBytes = 44;
  size_t frame_bytes = static_cast<size_t>(channels) * 2;
  size_t data_bytes = interleaved.size() * 2;
  if (kHeaderBytes + data_bytes < kMinimumWavBytes) {
    size_t wanted = kMinimumWavBytes - kHeaderBytes;
    // Rounds up to whole frames: with stereo frames of 4 bytes, a wanted 101 becomes 104.
    data_bytes = (wanted + frame_bytes - 1) / frame_bytes * frame_bytes;
  }
  std::string out;
  out.reserve(kHeaderBytes + data_bytes);
  out += "RIFF";
  // Counts everything after this field, which is the file size less 8: 1000 data bytes give 1036
  // in a file of 1044.
  Put32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data_bytes));
  out += "WAVE";
  out += "fmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<uint32_t>(channels));
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(rate * frame_bytes));
  Put16(out, static_cast<uint32_t>(frame_bytes));
  Put16(out, 16);
  out += "data";
  Put32(out, static_cast<uint32_t>(data_bytes));
  for (int16_t sample : interleaved) Put16(out, static_cast<uint16_t>(sample));
  out.resize(kHeaderBytes + data_bytes, '\0');  // silent padding; 16-bit data is never odd
  return out;
}

// Walks the chunks up to the first "data" and converts it to 16-bit samples. The result in out is
// touched only once the format has been accepted.
bool ReadWav(const std::string& bytes, PcmData& out, std::string& error) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  int channels = 0, rate = 0, bits = 0, tag = 0;
  bool have_format = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::string id = bytes.substr(at, 4);
    size_t size = Get32(bytes, at + 4);
    size_t body = at + 8;
    // A chunk may claim more than the file holds. Clamping lets a cut-off "data" chunk still yield
    // the samples that are there.
    size_t available = std::min(size, bytes.size() - body);
    if (id == "fmt ") {
      if (available < 16) {
        error = "short \"fmt \" chunk";
        return false;
      }
      tag = static_cast<int>(Get16(bytes, body));
      channels = static_cast<int>(Get16(bytes, body + 2));
      rate = static_cast<int>(Get32(bytes, body + 4));
      bits = static_cast<int>(Get16(bytes, body + 14));
      have_format = true;
    } else if (id == "data") {
      if (!have_format) {
        error = "\"data\" before \"fmt \"";
        return false;
      }
      if (tag != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate <= 0) {
        error = "not 8/16-bit mono or stereo PCM";
        return false;
      }
      size_t sample_bytes = static_cast<size_t>(bits / 8);
      // Drops an incomplete last frame: 603 bytes of 16-bit stereo give 150 frames, so 300
      // samples.
      size_t count = available / (sample_bytes * channels) * channels;
      out.channels = channels;
      out.rate = rate;
      out.samples.resize(count);
      for (size_t i = 0; i < count; ++i) {
        if (bits == 16) {
          out.samples[i] = static_cast<int16_t>(Get16(bytes, body + 2 * i));
        } else {
          // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -32768 and 255
          // becomes 32512.
          out.samples[i] =
              static_cast<int16_t>((static_cast<uint8_t>(bytes[body + i]) - 128) * 256);
        }
      }
      return true;
    }
    if (size > bytes.size() - body) break;
    // Chunks start at even offsets, so one of 5 bytes is followed by a pad byte that its size does
    // not count.
    at = body + size + (size & 1);
  }
  error = "no \"data\" chunk";
  return false;
}

// Rounds down: at 44100 Hz, 44 frames give 0 and 45 give 1. A result of 0 makes EncodeVorbis
// refuse the sound.
uint64_t LengthMilliseconds(uint64_t frames, int rate) {
  return rate <= 0 ? 0 : frames * 1000 / static_cast<uint64_t>(rate);
}

bool EncodeVorbis(const std::vector<const float*>& channels, size_t frames, int rate, float quality,
                  uint32_t serial, const std::string& title, std::string& out, std::string& error) {
  return EncodeVorbis(channels, frames, rate, quality, serial, title,
                      LengthMilliseconds(frames, rate), out, error);
}

// Encodes planar float channels, each holding at least frames samples. The given milliseconds go
// into the size comment as they are and are not checked against frames. On failure out is left
// empty.
bool EncodeVorbis(const std::vector<const float*>& channels, size_t frames, int rate, float quality,
                  uint32_t serial, const std::string& title, uint64_t milliseconds,
                  std::string& out, std::string& error) {
  out.clear();
  if (channels.empty() || channels.size() > 2 || rate <= 0) {
    error = "one or two channels and a rate are needed";
    return false;
  }
  if (milliseconds == 0) {
    // The decoder reads 0 as "one hour".
    error = "a sound shorter than a millisecond cannot carry its length";
    return false;
  }
  VorbisEncoder e;
  int channel_count = static_cast<int>(channels.size());
  if (vorbis_encode_init_vbr(&e.info, channel_count, rate, quality) != 0) {
    error = "libvorbisenc refused the format";
    return false;
  }
  // Written as plain decimal digits: the decoder reads the value with "%i", which would take a
  // leading 0 as octal.
  std::string size_comment = "size=" + std::to_string(milliseconds);
  vorbis_comment_add(&e.comment, size_comment.c_str());
  if (!title.empty()) vorbis_comment_add_tag(&e.comment, "title", title.c_str());
  vorbis_analysis_init(&e.dsp, &e.info);
  vorbis_block_init(&e.dsp, &e.block);
  e.dsp_ready = true;
  // The mask keeps the serial non-negative as an int.
  ogg_stream_init(&e.stream, static_cast<int>(serial & 0x7fffffff));
  e.stream_ready = true;

  ogg_packet identification, comments, codebooks;
  vorbis_analysis_headerout(&e.dsp, &e.comment, &identification, &comments, &codebooks);
  // Vorbis needs its three header packets first and in this order.
  ogg_stream_packetin(&e.stream, &identification);
  ogg_stream_packetin(&e.stream, &comments);
  ogg_stream_packetin(&e.stream, &codebooks);
  ogg_page page;
  // The audio starts on a page of its own, as decoders expect.
  while (ogg_stream_flush(&e.stream, &page) > 0) e.Append(page, out);

  constexpr size_t kBlock = 4096;
  // Feeds the encoder in pieces of up to 4096 frames and drains after each, so it never has to
  // hold the whole sound.
  for (size_t done = 0; done < frames;) {
    size_t n = std::min(kBlock, frames - done);
    float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
    for (int c = 0; c < channel_count; ++c) {
      std::memcpy(buffer[c], channels[static_cast<size_t>(c)] + done, n * sizeof(float));
    }
    vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
    e.DrainPackets(out);
    done += n;
  }
  // A count of 0 tells the encoder that the input has ended, which releases its last blocks; the
  // flush below then writes the partly filled page.
  vorbis_analysis_wrote(&e.dsp, 0);
  e.DrainPackets(out);
  while (ogg_stream_flush(&e.stream, &page) > 0) e.Append(page, out);
  return true;
}

namespace {

// Borrows the string, which must outlive it. The position never passes the end.
struct MemoryStream {
  const std::string* bytes;
  size_t position;
};

// Follows fread: the result counts items, and 0 at the end of the string tells vorbisfile that the
// stream is over.
size_t StreamRead(void* into, size_t size, size_t count, void* source) {
  auto* stream = static_cast<MemoryStream*>(source);
  const size_t n = std::min(size * count, stream->bytes->size() - stream->position);
  std::memcpy(into, stream->bytes->data() + stream->position, n);
  stream->position += n;
  return size == 0 ? 0 : n / size;
}

}  // namespace

// Returns the largest absolute sample over all channels, or -1.0 if the stream cannot be opened or
// read. Float output is not clipped, so the peak can exceed 1.0.
double DecodedPeak(const std::string& ogg) {
  MemoryStream stream{&ogg, 0};
  OggVorbis_File file;
  // Without seek and tell callbacks the file is read once, front to back.
  const ov_callbacks callbacks = {StreamRead, nullptr, nullptr, nullptr};
  if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0) return -1.0;
  double peak = 0.0;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    const long frames = ov_read_float(&file, &pcm, 4096, &section);
    if (frames == 0) break;
    if (frames < 0) {
      peak = -1.0;
      break;
    }
    // Asked again for each piece, as a chained stream may change its channel count.
    const int channels = ov_info(&file, -1)->channels;
    for (int c = 0; c < channels; ++c) {
      for (long i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(double{pcm[c][i]}));
    }
  }
  ov_clear(&file);
  return peak;
}

// Lossy coding can push peaks above those of the input, so the level is judged on the decoded
// result. The caller's samples are scaled in place and stay scaled afterwards.
bool EncodeVorbisUnder(std::vector<float*>& channels, size_t frames, int rate, float quality,
                       uint32_t serial, const std::string& title, uint64_t milliseconds,
                       double ceiling, std::string& out, std::string& error) {
  constexpr int kRounds = 4;
  for (int round = 0;; ++round) {
    const std::vector<const float*> input(channels.begin(), channels.end());
    if (!EncodeVorbis(input, frames, rate, quality, serial, title, milliseconds, out, error)) {
      return false;
    }
    const double peak = DecodedPeak(out);
    if (peak < 0.0) {
      error = "the encoded stream does not decode";
      return false;
    }
    // The fourth encode is accepted whatever its peak, so true does not prove that the ceiling was
    // met.
    if (peak <= ceiling || round + 1 == kRounds) return true;
    // A hair under, so the next round lands below the ceiling rather than on it.
    const auto gain = static_cast<float>(ceiling / peak * 0.99);
    for (float* channel : channels) {
      for (size_t i = 0; i < frames; ++i) channel[i] *= gain;
    }
  }
}

// The 32-bit FNV-1a hash of the name, so the same name gets the same serial in every build. Two
// names may still collide.
uint32_t SerialFor(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// Only adds an error text; how the file is replaced is up to WriteOutputFile.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
  if (tools::WriteOutputFile(path, bytes)) return true;
  error = "cannot write " + path;
  return false;
}

namespace {
// Marks a folder as made by this generator: ClaimOutputFolder writes it and RemoveStaleFiles
// spares it.
constexpr const char* kOwnerMark = ".generated";
}

// Accepts a folder that is absent, empty or already marked, so that later cleaning cannot hit
// someone else's files.
bool ClaimOutputFolder(const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::path root(folder);
  fs::path mark = root / kOwnerMark;
  if (fs::exists(root, code) && !fs::exists(mark, code)) {
    if (!fs::is_directory(root, code) || !fs::is_empty(root, code)) {
      error = folder + " holds files this generator did not make; refusing to write there";
      return false;
    }
  }
  fs::create_directories(root, code);
  if (code) {
    error = "cannot create " + folder + ": " + code.message();
    return false;
  }
  std::ofstream(mark.string(), std::ios::trunc) << "made at build time; may be deleted\n";
  // The stream above reports nothing when it fails, so the existence of the mark is what is
  // tested.
  if (!fs::exists(mark, code)) {
    error = "cannot write in " + folder;
    return false;
  }
  return true;
}

// Deletes every regular file not listed in keep, so call it only on a claimed folder. Entries are
// relative with forward slashes, such as "menu/click.wav". Deletion errors are ignored and empty
// folders stay.
void RemoveStaleFiles(const std::string& folder, const std::set<std::string>& keep) {
  namespace fs = std::filesystem;
  std::error_code code;
  std::vector<fs::path> stale;
  for (auto it = fs::recursive_directory_iterator(folder, code);
       !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
    if (!it->is_regular_file(code)) continue;
    std::string relative = fs::relative(it->path(), folder, code).generic_string();
    if (relative == kOwnerMark || keep.count(relative) != 0) continue;
    stale.push_back(it->path());
  }
  // Deleting waits until the walk is over, because removing entries during it could disturb the
  // iterator.
  for (const fs::path& path : stale) fs::remove(path, code);
}

// Runs every job even after one fails, and lists the errors by job index, not by finishing order.
// A job must not throw: on a pool thread that would end the program.
bool RunJobs(size_t count, unsigned threads, const std::function<bool(size_t, std::string&)>& job,
             std::vector<std::string>& errors) {
  std::vector<std::string> job_errors(count);
  // Bytes rather than vector<bool>, whose packed bits would make threads race on neighbouring
  // entries.
  std::vector<char> failed(count, 0);
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // The atomic counter hands out each index once, so no two threads write the same slot.
    for (size_t i = next++; i < count; i = next++) failed[i] = job(i, job_errors[i]) ? 0 : 1;
  };
  // At least one and at most one per job: 8 threads for 3 jobs become 3. The calling thread is one
  // of them, so the pool starts at 1.
  unsigned n = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < n; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
  errors.clear();
  for (size_t i = 0; i < count; ++i) {
    if (failed[i]) errors.push_back(job_errors[i]);
  }
  return errors.empty();
}

}  // namespace tools::sound
