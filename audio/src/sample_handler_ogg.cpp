/*
 * Decodes Ogg Vorbis files to interleaved 16-bit samples with libogg and libvorbis. The
 * constructor loads a small file whole and a larger one as two halves that are refilled in turn.
 * GetFormat has to succeed before Read delivers anything, since it parses the headers that set up
 * the decoder. Read then alternates Decode, which moves data one step from file bytes towards
 * samples in the ring, with HandOut, which copies them to the caller. Restart rebuilds the decoder
 * for a return to frame 0, and Close leaves a handler that yields nothing more.
 */
#include "audio/sample_handler_ogg.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Audio {

// The libogg and libvorbis records; zeroed whenever they are not in use, which every clear
// function of the two libraries accepts.
struct CSSampleHandlerOGG::Decoder {
  ogg_sync_state sync;
  ogg_stream_state stream;
  ogg_page page;
  ogg_packet packet;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
};

namespace {

constexpr uint32_t kBatchBytes = 131072;  // the most decoded bytes per channel taken at once
constexpr const char kSizeComment[] = "size=";
// Longest possible Ogg page: header, 255 lacing values, 255 segments of 255 bytes.
constexpr uint32_t kMaxPageBytes = 27 + 255 + 255 * 255;

// The "size=" value: a decimal (or 0x / 0 prefixed) integer; 0 when it is no number.
int32_t ParseLengthMs(const char* text) {
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 0);
  if (end == text) return 0;
  // strtoll already saturates on overflow, so an absurdly long number ends as the largest int32_t
  // instead of wrapping.
  return static_cast<int32_t>(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The limits are applied before the cast, because converting an out-of-range float to an integer
// is undefined. 1.0 gives 32765, 0.5 gives 16382 (16382.5 cut towards zero) and 2.0 is held at
// 32766. NaN, the one value unequal to itself, becomes silence.
int16_t VorbisSampleToPcm(float sample) {
  float scaled = sample * 32765.0f;
  if (scaled != scaled) return 0;
  if (scaled >= 32766.0f) return 32766;
  if (scaled <= -32767.0f) return -32767;
  return static_cast<int16_t>(static_cast<int32_t>(scaled));
}

CSSampleHandlerOGG::CSSampleHandlerOGG(const SampleKey& key, uint32_t wholeFileLimit)
    : CSSampleHandler(key),
      source_(std::make_unique<SampleSource>(key)),
      whole_file_limit_(wholeFileLimit),
      decoder_(std::make_unique<Decoder>()),
      ring_(new int16_t[kRingBytes / 2]()) {
  if (!source_->IsOpen()) {
    Close();
    return;
  }
  uint32_t size = source_->Size();
  // A file held whole is replayed from memory: Restart only rewinds the position, and Input copies
  // from chunk 0 alone.
  if (size <= whole_file_limit_) {
    whole_file_ = true;
    chunk_data_[0].reset(new uint8_t[std::max<uint32_t>(size, 1)]);
    chunk_length_[0] = size;
    if (source_->ReadAt(size, 0, chunk_data_[0].get()) < 0) Close();
    return;
  }
  chunk_data_[0].reset(new uint8_t[kChunkBytes]);
  chunk_data_[1].reset(new uint8_t[kChunkBytes]);
  if (!ReadHalves()) Close();
}

CSSampleHandlerOGG::~CSSampleHandlerOGG() {
  if (decoder_ready_) ClearDecoder();
}

bool CSSampleHandlerOGG::ReadHalves() {
  short_read_ = false;
  for (uint32_t half = 0; half < 2; ++half) {
    int64_t offset = static_cast<int64_t>(half) * kChunkBytes;
    int64_t expected = std::clamp<int64_t>(source_->Size() - offset, 0, kChunkBytes);
    int64_t got = source_->ReadAt(kChunkBytes, offset, chunk_data_[half].get());
    if (got < 0) return false;
    // Only the bytes that arrived are ever fed to the decoder.
    chunk_length_[half] = static_cast<uint32_t>(got);
    // A half that lies past the end of the file expects 0 bytes, so only missing data counts as
    // short. GetFormat and Restart both refuse to go on after a short read.
    if (got < expected) short_read_ = true;
  }
  next_file_offset_ = 2 * kChunkBytes;
  return true;
}

// The dsp state points at info and needs it while being cleared, so info goes after it. The final
// zeroing leaves blank records for the next ReadHeaders.
void CSSampleHandlerOGG::ClearDecoder() {
  Decoder& d = *decoder_;
  vorbis_block_clear(&d.block);
  vorbis_dsp_clear(&d.dsp);
  vorbis_comment_clear(&d.comment);
  vorbis_info_clear(&d.info);
  ogg_stream_clear(&d.stream);
  ogg_sync_clear(&d.sync);
  d = Decoder{};
  decoder_ready_ = false;
}

void CSSampleHandlerOGG::Close() {
  // A null source_ marks the handler as finished: GetFormat, Read and Input all test it, and
  // nothing here opens the file again.
  source_.reset();
  chunk_data_[0].reset();
  chunk_data_[1].reset();
  chunk_length_[0] = chunk_length_[1] = 0;
  whole_file_ = false;
  chunk_pos_ = 0;
  current_chunk_ = 0;
  next_file_offset_ = 0;
  discard_ = false;
  frames_delivered_ = 0;
  if (ring_) std::memset(RingBytes(), 0, kRingBytes);
  max_batch_frames_ = 0;
  ring_write_ = ring_read_ = 0;
  end_of_stream_ = false;
  last_page_taken_ = false;
  short_read_ = false;
  comment_length_ms_ = 0;
  if (decoder_ready_) ClearDecoder();
  format_ = SampleFormat{};
  format_ready_ = false;
}

// Copies at most kFeedBytes and returns the count, 0 when there is no more. A copy never spans two
// halves, so it can be smaller than kFeedBytes in the middle of the file.
uint32_t CSSampleHandlerOGG::Input(uint8_t* destination) {
  auto copy_from = [this, destination](uint32_t chunk) -> uint32_t {
    if (chunk_pos_ >= chunk_length_[chunk]) return 0;
    uint32_t n = std::min(kFeedBytes, chunk_length_[chunk] - chunk_pos_);
    std::memcpy(destination, chunk_data_[chunk].get() + chunk_pos_, n);
    chunk_pos_ += n;
    return n;
  };
  if (source_ == nullptr) return 0;
  if (whole_file_) return copy_from(0);

  uint32_t current = current_chunk_;
  if (chunk_length_[current] == 0) return 0;
  if (chunk_pos_ < chunk_length_[current]) return copy_from(current);

  // The current half is used up: go on in the other one and refill this one behind it.
  uint32_t left = current;
  // The other half already holds the bytes that follow, so decoding goes on there while the used
  // half receives the chunk after it. Swapping before the refill is what keeps the file order.
  current_chunk_ ^= 1;
  chunk_pos_ = 0;
  int64_t length = std::clamp<int64_t>(static_cast<int64_t>(source_->Size()) - next_file_offset_, 0,
                                       kChunkBytes);
  if (length == 0) {
    // An empty half marks the end of the file: the swap that comes back to it returns 0 bytes.
    chunk_length_[left] = 0;
  } else {
    int64_t got = source_->ReadAt(length, next_file_offset_, chunk_data_[left].get());
    next_file_offset_ += static_cast<uint32_t>(length);
    chunk_length_[left] = static_cast<uint32_t>(std::max<int64_t>(got, 0));
    if (got < 0) return 0;
  }
  if (chunk_length_[current_chunk_] == 0) return 0;
  return copy_from(current_chunk_);
}

// Returns 0 at the end of the data, but also when a read fails or libogg has no buffer.
// ReadHeaders takes that as a failure, Decode as the end of the stream.
uint32_t CSSampleHandlerOGG::Feed() {
  char* buffer = ogg_sync_buffer(&decoder_->sync, kFeedBytes);
  if (buffer == nullptr) return 0;
  uint32_t n = Input(reinterpret_cast<uint8_t*>(buffer));
  ogg_sync_wrote(&decoder_->sync, static_cast<long>(n));
  return n;
}

// Expects blank decoder records and input at the start of the file. A Vorbis stream opens with
// three header packets: the identification packet on a page of its own, then the comment and setup
// packets, which the loop collects.
bool CSSampleHandlerOGG::ReadHeaders(bool readComments) {
  Decoder& d = *decoder_;
  ogg_sync_init(&d.sync);
  // Set before anything can fail, so that Close also clears a decoder that was only partly set up.
  decoder_ready_ = true;

  Feed();
  if (ogg_sync_pageout(&d.sync, &d.page) != 1) return false;
  ogg_stream_init(&d.stream, ogg_page_serialno(&d.page));
  vorbis_info_init(&d.info);
  vorbis_comment_init(&d.comment);
  ogg_stream_pagein(&d.stream, &d.page);
  if (ogg_stream_packetout(&d.stream, &d.packet) != 1) return false;
  if (vorbis_synthesis_headerin(&d.info, &d.comment, &d.packet) < 0) return false;

  int headers = 0;
  while (headers < 2) {
    int result = ogg_stream_packetout(&d.stream, &d.packet);
    if (result < 0) return false;
    if (result == 1) {
      if (vorbis_synthesis_headerin(&d.info, &d.comment, &d.packet) < 0) return false;
      ++headers;
      continue;
    }
    result = ogg_sync_pageout(&d.sync, &d.page);
    if (result < 0) continue;  // bytes the sync layer could not frame were skipped
    if (result == 1) {
      ogg_stream_pagein(&d.stream, &d.page);
      continue;
    }
    // More bytes are fetched only when neither the stream nor the sync layer can go on with what
    // it has.
    if (Feed() == 0) return false;
  }

  if (readComments) {
    comment_length_ms_ = 0;
    for (int i = 0; i < d.comment.comments; ++i) {
      const char* text = d.comment.user_comments[i];
      // sizeof counts the terminating zero, hence the - 1: five characters are compared, and
      // "size=2000" yields 2000. If several such comments exist, the last one wins.
      if (text != nullptr && std::strncmp(text, kSizeComment, sizeof kSizeComment - 1) == 0) {
        comment_length_ms_ = ParseLengthMs(text + sizeof kSizeComment - 1);
      }
    }
  }

  // More than two channels would need a layout the sources cannot play.
  if (d.info.channels < 1 || d.info.channels > 2 || d.info.rate < 1 ||
      d.info.rate > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  if (vorbis_synthesis_init(&d.dsp, &d.info) != 0) return false;
  vorbis_block_init(&d.dsp, &d.block);
  // 65536 frames for stereo, 131072 for mono. Restart zeroes the field and relies on this line to
  // set it again.
  max_batch_frames_ = kBatchBytes / static_cast<uint32_t>(d.info.channels);
  return true;
}

// Takes the length from the last granule position near the end of the file, which in Vorbis is the
// number of frames completed by that page. A separate sync state scans the tail, so the decoder's
// own position is untouched. Needs the headers parsed, for the serial number and the block size.
int64_t CSSampleHandlerOGG::MeasuredFrames() {
  const Decoder& d = *decoder_;
  uint32_t size = source_->Size();
  // Two of the longest pages, so at least one whole page lies in the window.
  uint32_t window = std::min(size, 2 * kMaxPageBytes);
  std::unique_ptr<uint8_t[]> tail;
  const uint8_t* bytes = nullptr;
  if (whole_file_) {
    bytes = chunk_data_[0].get() + (size - window);
  } else {
    tail.reset(new uint8_t[std::max<uint32_t>(window, 1)]);
    int64_t got = source_->ReadAt(window, size - window, tail.get());
    window = static_cast<uint32_t>(std::max<int64_t>(got, 0));
    bytes = tail.get();
  }

  int64_t last_granule = -1;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, window);
  if (buffer != nullptr && window > 0) {
    std::memcpy(buffer, bytes, window);
    ogg_sync_wrote(&sync, window);
    ogg_page page;
    int result;
    // The window usually begins inside a page; the negative result for the skipped bytes must not
    // end the loop, only 0 does. Pages of other streams, and those with granule -1 because no
    // packet ends on them, are passed over.
    while ((result = ogg_sync_pageout(&sync, &page)) != 0) {
      if (result == 1 && ogg_page_serialno(&page) == d.stream.serialno &&
          ogg_page_granulepos(&page) >= 0) {
        last_granule = ogg_page_granulepos(&page);
      }
    }
  }
  ogg_sync_clear(&sync);

  // No packet of a long block gives more than half a block; each takes at least one byte.
  int64_t most = static_cast<int64_t>(size) * (vorbis_info_blocksize(&decoder_->info, 1) / 2);
  return last_granule < 0 ? most : std::min(last_granule, most);
}

// Parses the headers on the first call and returns the stored format afterwards. Any failure
// closes the handler, so a later call returns nothing as well.
std::optional<SampleFormat> CSSampleHandlerOGG::GetFormat() {
  if (format_ready_) return format_;
  if (source_ == nullptr || source_->LastRead() == -1) return std::nullopt;
  if ((whole_file_ && source_->LastRead() < static_cast<int32_t>(chunk_length_[0])) ||
      short_read_ || !ReadHeaders(true)) {
    Close();
    return std::nullopt;
  }

  const vorbis_info& info = decoder_->info;
  int64_t rate = info.rate;
  int64_t half_second = rate / 2;
  int64_t frames = comment_length_ms_ == 0 ? rate * kDefaultLengthSeconds
                                           : rate * comment_length_ms_ / 1000 + half_second;
  // Neither a missing nor an oversized comment may make the sound longer than the stream
  // (plus the half second of silence the comment's length gets).
  frames = std::min(frames, MeasuredFrames() + half_second);
  // Keeps the decoded size in bytes within int32_t: at most 536870911 frames for stereo. The clamp
  // below also turns a negative comment length into 0 frames.
  int64_t most = std::numeric_limits<int32_t>::max() / (2 * info.channels);
  frames = std::clamp<int64_t>(frames, 0, most);

  format_.channels = info.channels;
  format_.rate = static_cast<int32_t>(rate);
  format_.bits = 16;
  format_.frames = static_cast<uint32_t>(frames);
  frames_delivered_ = 0;
  format_ready_ = true;
  return format_;
}

void CSSampleHandlerOGG::Restart() {
  std::memset(RingBytes(), 0, kRingBytes);
  ring_write_ = ring_read_ = 0;
  end_of_stream_ = false;
  last_page_taken_ = false;
  max_batch_frames_ = 0;
  if (!whole_file_) {
    frames_delivered_ = 0;
    chunk_pos_ = 0;
    current_chunk_ = 0;
    // Refills have overwritten the halves, so the start of the file must be back in them before
    // ReadHeaders feeds from chunk 0. format_ stays as it was, which is why the comments need no
    // second look.
    if (!ReadHalves()) {
      Close();
      return;
    }
  }
  if (decoder_ready_) ClearDecoder();
  if (whole_file_) {
    frames_delivered_ = 0;
    chunk_pos_ = 0;
    next_file_offset_ = 0;
  }
  if ((!whole_file_ && short_read_) || !ReadHeaders(false)) Close();
}

// Advances both arguments by what it hands out. With a null destination the frames still count as
// delivered, which is how Seek skips them.
void CSSampleHandlerOGG::HandOut(uint8_t*& destination, int64_t& bytesWanted) {
  if (ring_write_ == ring_read_) {
    ring_write_ = ring_read_ = 0;
    return;
  }
  uint32_t n = static_cast<uint32_t>(std::min<int64_t>(ring_write_ - ring_read_, bytesWanted));
  if (destination != nullptr) {
    std::memcpy(destination, RingBytes() + ring_read_, n);
    destination += n;
  }
  ring_read_ += n;
  frames_delivered_ += n / (static_cast<uint32_t>(format_.channels) * 2);
  bytesWanted -= n;
  // The ring is filled from the front and does not wrap, so rewinding it once empty gives Decode
  // its full room again.
  if (ring_read_ == ring_write_) ring_write_ = ring_read_ = 0;
}

// Tries the stage nearest to the output first: finished samples, then a packet, then a page, then
// more file bytes. Each call does one of these, and Read repeats it until it has enough.
CSSampleHandlerOGG::Step CSSampleHandlerOGG::Decode() {
  Decoder& d = *decoder_;
  uint32_t channels = static_cast<uint32_t>(format_.channels);

  // Frames libvorbis has ready are taken only as far as the ring has room; the rest wait in
  // the decoder for the next step instead of being dropped.
  float** pcm = nullptr;
  int available = vorbis_synthesis_pcmout(&d.dsp, &pcm);
  if (available > 0) {
    // Counted in frames: bytes, halved for 16-bit samples, then divided by the channels. Read
    // decodes only while bytes are still wanted, which means HandOut has just emptied the ring.
    uint32_t room = (kRingBytes - ring_write_) / 2 / channels;
    uint32_t take = std::min({static_cast<uint32_t>(available), max_batch_frames_, room});
    if (take == 0) return Step::kProgress;
    int16_t* out = ring_.get() + ring_write_ / 2;
    for (uint32_t frame = 0; frame < take; ++frame) {
      for (uint32_t channel = 0; channel < channels; ++channel) {
        out[frame * channels + channel] = VorbisSampleToPcm(pcm[channel][frame]);
      }
    }
    ring_write_ += take * channels * 2;
    vorbis_synthesis_read(&d.dsp, static_cast<int>(take));
    return Step::kProgress;
  }

  int result = ogg_stream_packetout(&d.stream, &d.packet);
  if (result < 0) return Step::kError;
  if (result == 1) {
    // A packet that is no audio is skipped.
    if (vorbis_synthesis(&d.block, &d.packet) == 0) vorbis_synthesis_blockin(&d.dsp, &d.block);
    return Step::kProgress;
  }
  // Checked only after the packets have run out, so those of the last page are still decoded.
  if (last_page_taken_) return Step::kEnd;

  result = ogg_sync_pageout(&d.sync, &d.page);
  if (result < 0) return Step::kError;
  if (result == 1) {
    // ogg_stream_pagein refuses a page with another serial number, so the end mark of a different
    // stream does not end this one.
    if (ogg_stream_pagein(&d.stream, &d.page) == 0 && ogg_page_eos(&d.page)) {
      last_page_taken_ = true;
    }
    return Step::kProgress;
  }
  return Feed() == 0 ? Step::kEnd : Step::kProgress;
}

// Frames come in sequence: startFrame matters only when it is 0, which rewinds a handler that has
// already delivered something, even for a frameCount of 0. Any other value continues from the
// current position. When the handler is closed or has no format, the destination is left
// untouched.
void CSSampleHandlerOGG::Read(void* destination, uint32_t startFrame, uint32_t frameCount,
                              const void*) {
  if (source_ == nullptr || !format_ready_) return;
  if (startFrame == 0 && frames_delivered_ != 0) {
    Restart();
    if (source_ == nullptr) return;
  }
  if (frameCount == 0) return;

  uint8_t* out = discard_ ? nullptr : static_cast<uint8_t*>(destination);
  int64_t bytes_wanted = static_cast<int64_t>(frameCount) * format_.channels * 2;
  HandOut(out, bytes_wanted);
  while (bytes_wanted > 0 && !end_of_stream_) {
    Step step = Decode();
    if (step == Step::kError) {
      // What was decoded stays; the rest is silence and the handler is done for good.
      if (out != nullptr) std::memset(out, 0, static_cast<size_t>(bytes_wanted));
      Close();
      return;
    }
    if (step == Step::kEnd) end_of_stream_ = true;
    HandOut(out, bytes_wanted);
  }
  // Past the end of the stream the caller gets silence, which is not added to frames_delivered_.
  if (out != nullptr && bytes_wanted > 0) std::memset(out, 0, static_cast<size_t>(bytes_wanted));
}

// Returns the frame actually reached, from which the caller has to go on. After 1000 delivered
// frames, Seek(5000) decodes and drops 4000 and returns 5000, if the stream is that long;
// Seek(200) restarts and returns 0.
uint32_t CSSampleHandlerOGG::Seek(uint32_t frame) {
  if (frame == frames_delivered_) return frame;
  if (frame < frames_delivered_) {
    Restart();
    return 0;
  }
  // Bounds the decoding done in one call: 2822400 frames, or 64 seconds, for 44100 Hz stereo. A
  // longer jump stops there.
  int64_t most = 2LL * format_.rate * format_.channels * 16;
  int64_t skip = std::min<int64_t>(frame - frames_delivered_, most);
  discard_ = true;
  Read(nullptr, frames_delivered_, static_cast<uint32_t>(skip), nullptr);
  discard_ = false;
  return std::min(frames_delivered_, frame);
}

bool CSSampleHandlerOGG::IsAtEnd() const {
  // Read notices the end only when it asks for more than is left, so a read that stops exactly on
  // the last frame does not report it yet.
  return ring_write_ == ring_read_ && end_of_stream_;
}

}  // namespace Audio
