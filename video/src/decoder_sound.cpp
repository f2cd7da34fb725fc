/*
 * Prepares the fragment that callers fill through Tail and Commit, and hands it to the sink's
 * buffers in turn when Send calls for it.
 */
#include "decoder_sound.h"

#include <algorithm>

#include "core/diagnostics.h"

void DecoderSound::Open(int channels, int rate) {
  Close();
  channels_ = std::max(channels, 1);
  next_ = 0;
  std::string error;
  if (!sink_.Open(channels, rate, &error)) LogAt(__FILE__, __LINE__, "Cannot open wave mapper !");
  // Stereo gives 8,192 bytes, held as 4,096 samples or 2,048 frames.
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
  // Moves on after a failed write too; Send then empties the fragment, so it is not retried.
  next_ = (next_ + 1) % platform::PcmSink::kBuffers;
}

void DecoderSound::Close() {
  if (!open_) return;
  sink_.Close();
  open_ = false;
  fill_ = 0;
}
