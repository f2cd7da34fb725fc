/*
 * Builds sound files in memory for the audio tests and serves them by name through the sample
 * opener. The RIFF helpers nest: a chunk body is made first, then appended with its id and size,
 * and the outer header comes last because it needs the total length. On the Vorbis side,
 * synthesized floats go through libvorbisenc into Ogg pages, and libvorbisfile decodes such bytes
 * again through callbacks over a memory cursor, which gives tests a second decoding to compare
 * with.
 */
#include "audio_fixtures.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "audio/sample_handler_ogg.h"

namespace audio_test {

namespace {

void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// The opener captures this, so it must not outlive the object; the destructor takes it out again.
// A name that is not in the map yields null and is not counted as an open.
MemoryFiles::MemoryFiles() {
  Audio::SetSampleOpener([this](const std::string& name) -> std::unique_ptr<Audio::SampleReader> {
    auto it = files_.find(name);
    if (it == files_.end()) return nullptr;
    ++opens_[name];
    return std::make_unique<Audio::MemorySampleReader>(it->second);
  });
}

MemoryFiles::~MemoryFiles() {
  Audio::SetSampleOpener(nullptr);
}

void MemoryFiles::Add(const std::string& name, Bytes bytes) {
  files_[name] = std::make_shared<const Bytes>(std::move(bytes));
}

void MemoryFiles::Remove(const std::string& name) {
  files_.erase(name);
}

int MemoryFiles::Opens(const std::string& name) const {
  auto it = opens_.find(name);
  return it == opens_.end() ? 0 : it->second;
}

Bytes FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes body;
  // Two channels of 16 bits give 2 * (16 / 8) = 4 bytes a frame, and at 22050 Hz a byte rate of
  // 88200.
  uint16_t block_align = static_cast<uint16_t>(channels * (bits / 8));
  Put16(body, tag);
  Put16(body, channels);
  Put32(body, rate);
  Put32(body, rate * block_align);
  Put16(body, block_align);
  Put16(body, bits);
  return body;
}

Bytes ExtensibleFmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subformat) {
  Bytes body = FmtBody(0xFFFE, channels, rate, bits);
  Put16(body, 22);    // extension size
  Put16(body, bits);  // valid bits
  Put32(body, channels == 2 ? 3 : 4);
  const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  Put16(body, subformat);
  body.insert(body.end(), tail, tail + 14);
  return body;
}

void AppendChunk(Bytes& file, const char* id, const Bytes& body, bool pad,
                 std::optional<uint32_t> declared) {
  file.insert(file.end(), id, id + 4);
  Put32(file, declared.value_or(static_cast<uint32_t>(body.size())));
  file.insert(file.end(), body.begin(), body.end());
  // The size field is already written and leaves the pad out: a 3-byte body declares 3 but takes 4
  // bytes in the file.
  if (pad && (body.size() & 1)) file.push_back(0);
}

Bytes Riff(const Bytes& chunks) {
  Bytes file = {'R', 'I', 'F', 'F'};
  // Counts "WAVE" and the chunks, not the first eight bytes. With 100 bytes of PCM, MakeWav has 24
  // + 108 = 132 bytes of chunks, so the field says 136 and the file has 144.
  Put32(file, static_cast<uint32_t>(chunks.size() + 4));
  file.insert(file.end(), {'W', 'A', 'V', 'E'});
  file.insert(file.end(), chunks.begin(), chunks.end());
  return file;
}

Bytes MakeWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
  Bytes chunks;
  AppendChunk(chunks, "fmt ", FmtBody(1, channels, rate, bits));
  AppendChunk(chunks, "data", data);
  return Riff(chunks);
}

Bytes SamplesToBytes(const std::vector<int16_t>& samples) {
  Bytes bytes;
  bytes.reserve(samples.size() * 2);
  for (int16_t s : samples) Put16(bytes, static_cast<uint16_t>(s));
  return bytes;
}

std::vector<int16_t> RampSamples(size_t count, int16_t start) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) {
    // Values run from -10000 to 9999 and repeat after 20000 samples; with start 1 the first is
    // -9999.
    samples[i] = static_cast<int16_t>(static_cast<int>((start + i) % 20000) - 10000);
  }
  return samples;
}

std::vector<float> MusicSamples(size_t frames, int channels, int rate, int seed) {
  std::vector<float> out(frames * static_cast<size_t>(channels));
  const double notes[] = {220.0, 277.18, 329.63, 440.0, 554.37};
  for (size_t f = 0; f < frames; ++f) {
    double t = static_cast<double>(f) / rate;
    // Each half second is a new beat that fades from 1 to about 0.05 and moves the chord one note
    // on. At t = 1.3 with seed 0 the step is 2, so the notes are 329.63, 440 and 554.37.
    double beat = std::fmod(t * 2.0, 1.0);
    double envelope = std::exp(-3.0 * beat);
    for (int c = 0; c < channels; ++c) {
      double v = 0.0;
      for (int n = 0; n < 3; ++n) {
        // The channels differ in pitch by 0.2 percent, so swapped channels show up in a
        // comparison.
        double freq = notes[(n + seed + static_cast<int>(t * 2.0)) % 5] * (1.0 + 0.002 * c);
        v += std::sin(2.0 * M_PI * freq * t) / (n + 1);
      }
      out[f * channels + c] = static_cast<float>(0.25 * envelope * v);
    }
  }
  return out;
}

Bytes EncodeVorbis(const std::vector<float>& interleaved, const VorbisOptions& options) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, options.channels, options.rate, options.quality) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("vorbis_encode_init_vbr failed");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const std::string& text : options.comments) vorbis_comment_add(&comment, text.c_str());

  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x5A17);

  Bytes out;
  ogg_page page;
  auto write_page = [&out](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };

  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  // Vorbis wants its three headers first and in this order. The flush after them closes the page
  // early, so that the audio packets start on a fresh one.
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  while (ogg_stream_flush(&stream, &page) != 0) write_page(page);

  // Has to run after each vorbis_analysis_wrote, to turn the input gathered so far into packets.
  // Only pages that libogg considers full are written here; a partly filled one stays in the
  // stream until the final flush.
  auto drain = [&]() {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) write_page(page);
      }
    }
  };

  const size_t channels = static_cast<size_t>(options.channels);
  const size_t frames = interleaved.size() / channels;
  for (size_t done = 0; done < frames;) {
    size_t n = std::min<size_t>(1024, frames - done);
    // The buffer belongs to libvorbis and has one array per channel, so the interleaved input is
    // split up here.
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
    for (size_t f = 0; f < n; ++f) {
      for (size_t c = 0; c < channels; ++c) buffer[c][f] = interleaved[(done + f) * channels + c];
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    drain();
    done += n;
  }
  // Zero frames mark the end of the input; the last drain then yields the remaining packets,
  // including the one that ends the stream.
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) write_page(page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

namespace {

// A read position in bytes it does not own. The position never exceeds the size: CursorRead
// subtracts the two unsigned values, and CursorSeek refuses targets outside the buffer without
// moving.
struct MemoryCursor {
  const Bytes* bytes;
  size_t position;
};

size_t CursorRead(void* destination, size_t size, size_t count, void* source) {
  auto* cursor = static_cast<MemoryCursor*>(source);
  size_t wanted = size * count;
  size_t n = std::min(wanted, cursor->bytes->size() - cursor->position);
  std::memcpy(destination, cursor->bytes->data() + cursor->position, n);
  cursor->position += n;
  return size == 0 ? 0 : n / size;
}

int CursorSeek(void* source, ogg_int64_t offset, int whence) {
  auto* cursor = static_cast<MemoryCursor*>(source);
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(cursor->position)
                                      : static_cast<int64_t>(cursor->bytes->size());
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(cursor->bytes->size())) return -1;
  cursor->position = static_cast<size_t>(target);
  return 0;
}

long CursorTell(void* source) {
  return static_cast<long>(static_cast<MemoryCursor*>(source)->position);
}

}  // namespace

std::vector<int16_t> ReferenceDecode(const Bytes& file, int* channels, int* rate) {
  MemoryCursor cursor{&file, 0};
  OggVorbis_File vf;
  // There is no close callback, since the cursor lives on this stack and the bytes belong to the
  // caller.
  ov_callbacks callbacks{CursorRead, CursorSeek, nullptr, CursorTell};
  if (ov_open_callbacks(&cursor, &vf, nullptr, 0, callbacks) != 0) {
    throw std::runtime_error("ov_open_callbacks failed");
  }
  vorbis_info* info = ov_info(&vf, -1);
  if (channels) *channels = info->channels;
  if (rate) *rate = static_cast<int>(info->rate);
  std::vector<int16_t> out;
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    // Zero is the end of the stream and negative values are errors; both stop the loop, so a
    // damaged file yields the frames decoded before the damage.
    if (n <= 0) break;
    for (long f = 0; f < n; ++f) {
      for (int c = 0; c < info->channels; ++c) out.push_back(Audio::VorbisSampleToPcm(pcm[c][f]));
    }
  }
  ov_clear(&vf);
  return out;
}

}  // namespace audio_test
