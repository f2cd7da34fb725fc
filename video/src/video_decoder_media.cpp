#include "video/video_decoder_media.h"

#include <algorithm>
#include <cmath>

#include "core/diagnostics.h"
#include "decoder_sound.h"
#include "platform/clock.h"
#include "playback_clock.h"
#include "video/virtual_thread.h"
#include "video_file_source.h"

namespace {

// FFmpeg's decoders are not written for a small stack.
constexpr size_t kPlaybackStackBytes = size_t{8} << 20;
constexpr uint32_t kIdleSleepMs = 10;
constexpr uint32_t kWaitSleepMs = 1;

int16_t Scaled(int16_t sample, float gain) {
  const float value = static_cast<float>(sample) * gain;
  return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

}  // namespace

class CSVideoDecoderMedia::PlaybackThread final : public CSVirtualThread {
 public:
  explicit PlaybackThread(CSVideoDecoderMedia* decoder)
      : CSVirtualThread(kPlaybackStackBytes), decoder_(decoder) {}
  ~PlaybackThread() override { Stop(); }
  void Run() override { decoder_->Step(); }

 private:
  CSVideoDecoderMedia* decoder_;
};

CSVideoDecoderMedia::CSVideoDecoderMedia(const std::string& name, void* user,
                                         VideoFrameCallback callback)
    : CSVideoDecoder(name, user, callback),
      clock_(std::make_unique<PlaybackClock>()),
      sound_(std::make_unique<DecoderSound>()) {
  // A file that cannot be played leaves the decoder not ready; nothing is logged.
  auto source = VideoFileSource::Open(name_);
  if (source == nullptr) return;
  std::string error;
  reader_ = platform::media::MediaReader::Open(std::move(source), &error);
  if (reader_ == nullptr || !reader_->Info().has_video) {
    reader_.reset();
    return;
  }
  const platform::media::MediaInfo& info = reader_->Info();
  width_ = info.width;
  height_ = info.height;
  if (info.has_audio) sound_->Open(info.channels, info.rate);
  thread_ = std::make_unique<PlaybackThread>(this);
  if (!thread_->Resume()) {
    thread_.reset();
    sound_->Close(false);
    reader_.reset();
  }
}

CSVideoDecoderMedia::~CSVideoDecoderMedia() {
  commands_.store(0, std::memory_order_release);
  thread_.reset();
  sound_->Close(false);
}

void CSVideoDecoderMedia::Step() {
  if (Has(kRewindRequested)) {
    reader_->Rewind();
    clock_->Reset();
    sound_->Discard();
    item_waiting_ = false;
    at_end_ = false;
    commands_.fetch_and(~kRewindRequested, std::memory_order_acq_rel);
  }
  if (!Has(kRunning) || at_end_) {
    clock_->NotePause();
    platform::SleepMilliseconds(kIdleSleepMs);
    return;
  }
  using Item = platform::media::MediaReader::Item;
  if (!item_waiting_) {
    item_ = reader_->Next();
    item_waiting_ = true;
    sound_taken_ = 0;
  }
  auto keep_waiting = [this] { return KeepWaiting(); };
  switch (item_) {
    case Item::kPicture:
      while (clock_->Now() < reader_->Time()) {
        if (!KeepWaiting()) return;
      }
      DeliverPicture();
      break;
    case Item::kSound:
      if (!SendSound()) return;
      break;
    case Item::kEnd:
      // The end comes once the last of the sound has been heard.
      if (!sound_->Send(true, keep_waiting)) return;
      while (!sound_->Played()) {
        if (!KeepWaiting()) return;
      }
      at_end_ = true;
      end_reported_.store(true, std::memory_order_release);
      break;
  }
  item_waiting_ = false;
}

void CSVideoDecoderMedia::DeliverPicture() {
  const uint8_t* picture = reader_->Picture();
  if (picture == nullptr || callback_ == nullptr) return;
  EnterCS(lock_, __FILE__, __LINE__);
  callback_(user_, picture);
  lock_.unlock();
}

bool CSVideoDecoderMedia::SendSound() {
  if (!sound_->IsOpen()) return true;
  const std::span<const int16_t> samples = reader_->Sound();
  const auto channels = static_cast<size_t>(sound_->Channels());
  const size_t frames = samples.size() / channels;
  const float gain = gain_.load(std::memory_order_acquire);
  auto keep_waiting = [this] { return KeepWaiting(); };
  while (sound_taken_ < frames) {
    if (sound_->Ready() && !sound_->Send(true, keep_waiting)) return false;
    const size_t taken = std::min(frames - sound_taken_, static_cast<size_t>(sound_->RoomFrames()));
    const int16_t* in = samples.data() + sound_taken_ * channels;
    int16_t* out = sound_->Tail();
    for (size_t i = 0; i < taken * channels; ++i) out[i] = Scaled(in[i], gain);
    sound_->Commit(static_cast<int>(taken));
    sound_taken_ += taken;
  }
  return true;
}

bool CSVideoDecoderMedia::KeepWaiting() {
  if (!Has(kRunning) || Has(kRewindRequested)) return false;
  CountTimeWait();
  platform::SleepMilliseconds(kWaitSleepMs);
  return true;
}

int CSVideoDecoderMedia::GetSize(VideoSize* size) {
  if (!IsReady()) return kVideoFailed;
  if (size != nullptr) *size = {width_, height_};
  return kVideoOk;
}

int CSVideoDecoderMedia::Play() {
  if (!IsReady()) return kVideoFailed;
  commands_.fetch_or(kRunning, std::memory_order_acq_rel);
  return kVideoOk;
}

int CSVideoDecoderMedia::Stop() {
  return Pause();
}

int CSVideoDecoderMedia::Pause() {
  if (!IsReady()) return kVideoFailed;
  commands_.fetch_and(~kRunning, std::memory_order_acq_rel);
  return kVideoOk;
}

int CSVideoDecoderMedia::IsFinished() {
  if (!IsReady()) return 1;
  return end_reported_.exchange(false, std::memory_order_acq_rel) ? 1 : 0;
}

bool CSVideoDecoderMedia::IsReady() {
  return reader_ != nullptr;
}

int CSVideoDecoderMedia::Rewind() {
  if (!IsReady()) return kVideoFailed;
  commands_.fetch_or(kRewindRequested, std::memory_order_acq_rel);
  return kVideoOk;
}

int CSVideoDecoderMedia::SetVolume(float volume) {
  if (!IsReady() || !sound_->IsOpen()) return kVideoFailed;
  // Truncated toward zero, so anything above -10,001 and below 1 is in range (NaN is not).
  if (!(volume > kQuietest - 1.0f && volume < kLoudest + 1.0f)) return kVideoFailed;
  const auto whole = static_cast<int32_t>(volume);
  volume_.store(whole, std::memory_order_release);
  // Hundredths of a decibel.
  gain_.store(static_cast<float>(std::pow(10.0, static_cast<double>(whole) / 2000.0)),
              std::memory_order_release);
  return kVideoOk;
}

double CSVideoDecoderMedia::GetTime() {
  return clock_->LastTime();
}
