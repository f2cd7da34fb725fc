#include "video/video_decoder_ogg.h"

#include <algorithm>

#include "core/diagnostics.h"
#include "decoder_sound.h"
#include "platform/clock.h"
#include "playback_clock.h"
#include "video_file_source.h"

namespace {

constexpr float kLoudest = 0.0f;
constexpr float kQuietest = -1000.0f;
// The open is waited for in steps of this.
constexpr uint32_t kOpenPollMs = 10;
// A wait for a picture's time sleeps up to that time, but no longer than this between looks, so
// that a freed sound buffer or a stop is still seen soon. Each look wakes the thread, which on a
// 25-picture-a-second video every millisecond cost more than the pictures' conversion.
constexpr uint32_t kLongestPictureWaitMs = 4;

int16_t ToSample(float value) {
  // Truncated toward zero; NaN and anything out of range end at the limits.
  if (!(value > -32768.0f)) return -32768;
  if (value > 32767.0f) return 32767;
  return static_cast<int16_t>(value);
}

// The decoded picture, converted only into the receiver's buffer.
class OggPicture final : public VideoPicture {
 public:
  OggPicture(OggVideoStream& stream, const std::atomic<bool>* stop)
      : stream_(stream), stop_(stop) {}
  size_t Bytes() const override {
    return static_cast<size_t>(stream_.Width()) * static_cast<size_t>(stream_.Height()) * 4;
  }
  bool WriteTo(uint8_t* frame) const override { return stream_.ConvertPicture(frame, stop_); }

 private:
  OggVideoStream& stream_;
  const std::atomic<bool>* stop_;
};

}  // namespace

class CSVideoDecoderOGG::DecoderThread final : public CSVirtualThread {
 public:
  explicit DecoderThread(CSVideoDecoderOGG* decoder) : decoder_(decoder) {}
  ~DecoderThread() override { Stop(); }

  void Run() override {
    if (decoder_->Has(kOpening)) decoder_->OpenOnThread();
    decoder_->DecodeStep();
    // Nothing to decode: look again shortly rather than spin on a core the renderer needs.
    const uint32_t state = decoder_->State();
    if ((state & (kFailed | kFinished)) != 0 || (state & kPlaying) == 0) {
      platform::SleepMilliseconds(kIdleSleepMs);
    }
  }
  // The main thread may be waiting for the file to open.
  void Abandoned() override { decoder_->GiveUp(); }

 private:
  CSVideoDecoderOGG* decoder_;
};

CSVideoDecoderOGG::CSVideoDecoderOGG(const std::string& name, void* user,
                                     VideoFrameCallback callback)
    : CSVideoDecoder(name, user, callback),
      clock_(std::make_unique<PlaybackClock>()),
      sound_(std::make_unique<DecoderSound>()) {
  thread_ = std::make_unique<DecoderThread>(this);
  if (!thread_->Resume()) {
    ErrorAt(__FILE__, __LINE__, "Cannot start the decoder thread for [%s]", name_.c_str());
    GiveUp();
  }
}

void CSVideoDecoderOGG::GiveUp() {
  // Without its thread the file never opens: say so instead of waiting for it for ever.
  Set(kFailed);
  Clear(kOpening);
}

CSVideoDecoderOGG::~CSVideoDecoderOGG() {
  // A decode step under way returns at its next look at the state word.
  Clear(kPlaying);
  Set(kRewindRequested);
  thread_.reset();
  sound_->Close();
}

void CSVideoDecoderOGG::OpenOnThread() {
  auto file = VideoFileSource::Open(name_);
  if (file == nullptr) {
    LogAt(__FILE__, __LINE__, "Cannot open video file [%s]", name_.c_str());
    Set(kFailed);
  } else {
    file_ = std::move(file);
    if (!stream_.Open(*file_)) {
      Set(kFailed);
    } else {
      width_ = stream_.Width();
      height_ = stream_.Height();
      if (stream_.HasAudio()) sound_->Open(stream_.Channels(), stream_.Rate());
    }
  }
  playback_started_ = false;
  // Clearing the bit publishes the size and the failed bit to the waiting main thread.
  Clear(kOpening);
}

bool CSVideoDecoderOGG::Reopen() {
  if (file_ == nullptr || !stream_.Reopen(*file_)) {
    Set(kFailed);
    return false;
  }
  return true;
}

void CSVideoDecoderOGG::DecodeStep() {
  if (Has(kFailed)) return;
  if (Has(kRewindRequested)) {
    clock_->Reset();
    sound_->Discard();
    video_ready_ = false;
    playback_started_ = false;
    pictures_decoded_ = 0;
    const bool reopened = Reopen();
    Clear(kRewindRequested);
    if (!reopened) return;
  }
  if (!Has(kPlaying)) {
    clock_->NotePause();
    return;
  }
  while (Has(kPlaying)) {
    if (Has(kRewindRequested)) return;
    FillSound();
    FillVideo();
    if (Has(kFailed)) return;
    const bool audio_ready = sound_->Ready();
    if (!video_ready_ && !audio_ready && stream_.AtEnd()) {
      Set(kFinished);
      return;
    }
    if (!video_ready_ || !audio_ready) {
      stream_.Feed(*file_);
      stream_.QueuePages();
    }
    if (playback_started_) {
      const bool written = WriteSound(false);
      if (video_ready_) {
        if (!PresentPicture()) continue;  // paused, stopped or rewound: the loop ends above
        video_ready_ = false;
      } else if (!written) {
        // Nothing to show: wait for the sound output rather than spin. With a picture to show
        // the wait is the picture's, which writes the sound as buffers come free; waiting for
        // a buffer after it would let the next picture's time pass and drop that picture.
        WriteSound(true);
      }
    }
    if ((!stream_.HasVideo() || video_ready_) && (!stream_.HasAudio() || sound_->Ready())) {
      playback_started_ = true;
    }
    if (stream_.AtEnd()) playback_started_ = true;
  }
  clock_->NotePause();
}

void CSVideoDecoderOGG::FillSound() {
  if (!stream_.HasAudio() || !sound_->IsOpen()) return;
  const int channels = stream_.Channels();
  const float scale = gain_.load(std::memory_order_acquire) * 32767.0f;
  while (!sound_->Ready()) {
    float** pcm = nullptr;
    const int offered = stream_.PendingPcm(&pcm);
    if (offered >= 1) {
      const int taken = std::min(offered, sound_->RoomFrames());
      int16_t* out = sound_->Tail();
      for (int i = 0; i < taken; ++i) {
        for (int c = 0; c < channels; ++c) *out++ = ToSample(pcm[c][i] * scale);
      }
      stream_.ConsumePcm(taken);
      sound_->Commit(taken);
    } else if (!stream_.DecodeAudioPacket()) {
      break;
    }
  }
}

void CSVideoDecoderOGG::FillVideo() {
  if (!stream_.HasVideo()) return;
  // A stop or a rewind is seen after each picture, so it never waits for a run of late ones.
  while (!video_ready_ && KeepDecoding()) {
    double time = 0.0;
    const double started = platform::ThreadCpuSeconds();
    if (!stream_.DecodeVideoPacket(&time)) break;
    const double cost = platform::ThreadCpuSeconds() - started;
    pictures_total_.fetch_add(1, std::memory_order_acq_rel);
    if (FallsBehindForGood(cost)) {
      GiveUpBehind();
      return;
    }
    video_time_ = time;
    // A picture whose time has passed is decoded (later ones build on it) but never shown.
    if (video_time_ >= clock_->Now()) video_ready_ = true;
    KeepSoundFlowing();
  }
}

bool CSVideoDecoderOGG::FallsBehindForGood(double decode_seconds) {
  const double fps = stream_.FramesPerSecond();
  decode_costs_[pictures_decoded_++ % kCostWindow] = decode_seconds;
  if (!(fps > 0.0) || pictures_decoded_ < kCostWindow) return false;
  return DecodeCosts() * fps > static_cast<double>(kCostWindow);
}

double CSVideoDecoderOGG::DecodeCosts() const {
  double total = 0.0;
  for (double cost : decode_costs_) total += cost;
  return total;
}

void CSVideoDecoderOGG::GiveUpBehind() {
  LogAt(__FILE__, __LINE__,
        "Video [%s] cannot be shown in time: its %dx%d pictures take about %.0f ms each to "
        "decode and are shown for %.0f ms; the video ends",
        name_.c_str(), width_, height_, DecodeCosts() * 1000.0 / kCostWindow,
        1000.0 / stream_.FramesPerSecond());
  Set(kFailed);
}

void CSVideoDecoderOGG::KeepSoundFlowing() {
  if (!playback_started_) return;
  WriteSound(false);
  FillSound();
}

bool CSVideoDecoderOGG::KeepWaiting(double seconds_left) {
  if (!Has(kPlaying) || Has(kRewindRequested)) return false;
  CountTimeWait();
  // Whole milliseconds, so the sleep ends at the picture's time or just before it.
  const double ms = seconds_left * 1000.0;
  uint32_t sleep_ms = kWaitSleepMs;
  if (ms >= kLongestPictureWaitMs) {
    sleep_ms = kLongestPictureWaitMs;
  } else if (ms >= 2.0) {
    sleep_ms = static_cast<uint32_t>(ms);
  }
  platform::SleepMilliseconds(sleep_ms);
  return true;
}

bool CSVideoDecoderOGG::WriteSound(bool wait) {
  // Only a full fragment goes out; the part of one left at the very end is never played.
  if (!sound_->Ready()) return true;
  return sound_->Send(wait, [this] { return KeepWaiting(); });
}

bool CSVideoDecoderOGG::PresentPicture() {
  for (double now = clock_->Now(); now < video_time_; now = clock_->Now()) {
    KeepSoundFlowing();
    if (!KeepWaiting(video_time_ - now)) return false;
  }
  Deliver(OggPicture(stream_, DeliveryStop()));
  return true;
}

void CSVideoDecoderOGG::WaitWhileOpening() const {
  while (Has(kOpening)) platform::SleepMilliseconds(kOpenPollMs);
}

int CSVideoDecoderOGG::GetSize(VideoSize* size) {
  WaitWhileOpening();
  if (size != nullptr) {
    const bool failed = Has(kFailed);
    size->width = failed ? 0 : width_;
    size->height = failed ? 0 : height_;
  }
  return kVideoOk;
}

int CSVideoDecoderOGG::Play() {
  Set(kPlaying);
  return kVideoOk;
}

int CSVideoDecoderOGG::Stop() {
  Clear(kPlaying);
  Set(kRewindRequested);
  return kVideoOk;
}

int CSVideoDecoderOGG::Pause() {
  Clear(kPlaying);
  return kVideoOk;
}

int CSVideoDecoderOGG::IsFinished() {
  // A reopen that failed ends decoding for good: the video is over, or its screen would wait
  // for ever.
  return Has(kFinished | kFailed) ? 1 : 0;
}

bool CSVideoDecoderOGG::IsReady() {
  WaitWhileOpening();
  return !Has(kFailed);
}

int CSVideoDecoderOGG::Rewind() {
  Set(kRewindRequested);
  return kVideoOk;
}

int CSVideoDecoderOGG::SetVolume(float volume) {
  volume = std::clamp(volume, kQuietest, kLoudest);
  gain_.store(1.0f + volume * 0.001f, std::memory_order_release);
  return kVideoOk;
}
