#include "audio/sample_handler_wav.h"

#include <algorithm>
#include <cstring>

namespace Audio {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The first two bytes of the integer-PCM sub-format GUID of an extensible "fmt " chunk; the
// remaining fourteen are the fixed tail shared by every such GUID.
constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Walks the chunks from offset until one named id whose header (and min_contents bytes of its
// contents) lies inside the buffer; returns that chunk's offset, or -1.
int64_t FindChunk(const uint8_t* header, size_t size, int64_t offset, const char* id,
                  uint32_t min_contents) {
  while (offset + 8 <= static_cast<int64_t>(size)) {
    uint32_t length = Read32(header + offset + 4);
    if (std::memcmp(header + offset, id, 4) == 0) {
      if (offset + 8 + min_contents > static_cast<int64_t>(size)) return -1;
      return offset;
    }
    // RIFF pads every odd-sized chunk with one byte.
    offset += 8 + static_cast<int64_t>(length) + (length & 1);
  }
  return -1;
}

// The silence of a sample width: 8-bit samples are unsigned.
uint8_t SilenceByte(int32_t bits) {
  return bits == 8 ? 0x80 : 0x00;
}

}  // namespace

CSSampleHandlerWAV::CSSampleHandlerWAV(const SampleKey& key)
    : CSSampleHandler(key), source_(std::make_unique<SampleSource>(key)) {
  if (!source_->IsOpen()) {
    source_.reset();
    return;
  }
  if (source_->ReadAt(kHeaderBytes, 0, header_.data()) < 0) {
    source_.reset();
    header_.fill(0);
  }
}

CSSampleHandlerWAV::~CSSampleHandlerWAV() = default;

void CSSampleHandlerWAV::Close() {
  source_.reset();
  header_.fill(0);
  data_offset_ = 0;
  data_bytes_ = 0;
  format_ = SampleFormat{};
  format_ready_ = false;
}

std::optional<SampleFormat> CSSampleHandlerWAV::GetFormat() {
  if (format_ready_) return format_;
  if (source_ == nullptr || source_->LastRead() == -1) return std::nullopt;

  const uint8_t* h = header_.data();
  if (source_->LastRead() != static_cast<int32_t>(kHeaderBytes) || std::memcmp(h, "RIFF", 4) != 0 ||
      std::memcmp(h + 8, "WAVE", 4) != 0) {
    Close();
    return std::nullopt;
  }

  int64_t fmt = FindChunk(h, kHeaderBytes, 12, "fmt ", 16);
  if (fmt < 0 || Read32(h + fmt + 4) < 16) {
    Close();
    return std::nullopt;
  }
  const uint8_t* fmt_contents = h + fmt + 8;
  uint32_t fmt_length = Read32(h + fmt + 4);
  uint16_t tag = Read16(fmt_contents);
  int32_t channels = Read16(fmt_contents + 2);
  uint32_t rate = Read32(fmt_contents + 4);
  int32_t bits = Read16(fmt_contents + 14);

  // Only integer PCM is played; anything else would come out as noise.
  bool pcm = tag == kFormatPcm;
  if (tag == kFormatExtensible && fmt_length >= 40 && fmt + 8 + 40 <= kHeaderBytes) {
    const uint8_t* guid = fmt_contents + 24;
    pcm = Read16(guid) == kFormatPcm && std::memcmp(guid + 2, kPcmGuidTail, 14) == 0;
  }
  bool supported = pcm && (bits == 8 || bits == 16) && (channels == 1 || channels == 2) &&
                   rate > 0 && rate <= static_cast<uint32_t>(INT32_MAX);

  int64_t after_fmt = fmt + 8 + static_cast<int64_t>(fmt_length) + (fmt_length & 1);
  int64_t data = supported ? FindChunk(h, kHeaderBytes, after_fmt, "data", 0) : -1;
  if (data < 0) {
    Close();
    return std::nullopt;
  }

  data_offset_ = static_cast<uint32_t>(data + 8);
  // A header may claim more data than the file holds (or the "unknown length" of a streamed
  // recording): the file decides.
  data_bytes_ = std::min(Read32(h + data + 4), source_->Size() - data_offset_);

  format_.channels = channels;
  format_.rate = static_cast<int32_t>(rate);
  format_.bits = bits;
  format_.frames = data_bytes_ / static_cast<uint32_t>(bits / 8) / static_cast<uint32_t>(channels);
  format_ready_ = true;
  return format_;
}

void CSSampleHandlerWAV::Read(void* destination, uint32_t startFrame, uint32_t frameCount,
                              const void* requester) {
  if (source_ == nullptr || !format_ready_) return;
  int64_t bytes_per_frame = format_.BytesPerFrame();
  int64_t asked = static_cast<int64_t>(frameCount) * bytes_per_frame;
  int64_t offset = static_cast<int64_t>(startFrame) * bytes_per_frame;
  // Only the data chunk is sound; chunks after it are not played.
  int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data_bytes_) - offset);
  int64_t obtained =
      source_->ReadAt(std::min(asked, available), data_offset_ + offset, destination);
  if (obtained < 0) return;
  if (destination != nullptr && obtained < asked) {
    std::memset(static_cast<uint8_t*>(destination) + obtained, SilenceByte(format_.bits),
                static_cast<size_t>(asked - obtained));
  }
  pending_.push_back({requester, obtained, asked});
}

void CSSampleHandlerWAV::ProcessPending() {
  if (source_ == nullptr) return;
  // Every read finishes inside Read, so a read is known to be done once the source has read.
  if (source_->LastRead() != -1) pending_.clear();
}

bool CSSampleHandlerWAV::IsReadDone(const void* requester) {
  if (source_ == nullptr || !format_ready_) return true;
  ProcessPending();
  return std::none_of(pending_.begin(), pending_.end(),
                      [requester](const ReadRequest& r) { return r.requester == requester; });
}

void CSSampleHandlerWAV::CancelRead(const void* requester) {
  if (source_ == nullptr || !format_ready_) return;
  ProcessPending();
  auto it = std::find_if(pending_.begin(), pending_.end(),
                         [requester](const ReadRequest& r) { return r.requester == requester; });
  if (it != pending_.end()) pending_.erase(it);
}

}  // namespace Audio
