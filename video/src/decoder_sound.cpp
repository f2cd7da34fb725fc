#include "decoder_sound.h"

#include <algorithm>

#include "core/diagnostics.h"

namespace {

// Closing lets the queued sound play out, at most this long.
constexpr uint64_t kMostDrainMs = 2000;
constexpr uint64_t kDrainMarginMs = 250;

}  // namespace

void DecoderSound::Open(int channels, int rate) {
  Close();
  channels_ = std::max(channels, 1);
  rate_ = std::max(rate, 1);
  next_ = 0;
  std::string error;
  if (!sink_.Open(channels, rate, &error)) LogAt(__FILE__, __LINE__, "Cannot open wave mapper !");
  size_ = channels_ * kFragmentBytesPerChannel;
  buffer_.assign(static_cast<size_t>(size_ / 2), 0);
  fill_ = 0;
  sent_fragments_ = 0;
  open_ = true;
}

void DecoderSound::SendNow() {
  std::string error;
  if (!sink_.Write(next_, buffer_.data(), static_cast<size_t>(fill_), &error)) {
    LogAt(__FILE__, __LINE__, "waveOutWrite: %s", error.c_str());
  }
  next_ = (next_ + 1) % platform::PcmSink::kBuffers;
}

bool DecoderSound::Drained(uint32_t max_ms) {
  return !sink_.IsOpen() || sink_.Drain(max_ms);
}

void DecoderSound::Close(bool let_play_out) {
  if (!open_) return;
  const uint64_t frames_queued =
      uint64_t{platform::PcmSink::kBuffers} * static_cast<uint64_t>(size_ / 2 / channels_);
  const uint64_t queued_ms = frames_queued * 1000 / static_cast<uint64_t>(rate_);
  if (let_play_out) {
    Drained(static_cast<uint32_t>(std::min(queued_ms + kDrainMarginMs, kMostDrainMs)));
  }
  sink_.Close();
  open_ = false;
  fill_ = 0;
}
