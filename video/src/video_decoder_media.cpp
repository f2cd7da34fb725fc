#include "video/video_decoder_media.h"

#include <algorithm>
#include <cmath>

#include "decoder_sound.h"
#include "platform/clock.h"
#include "playback_clock.h"
#include "video/virtual_thread.h"
#include "video_file_source.h"

namespace {

// FFmpeg's decoders are not written for a small stack.
constexpr size_t kPlaybackStackBytes = size_t{8} << 20;
// How far ahead of the clock sound is decoded: more than the sink's buffers hold, so they never
// run dry while a picture waits.
constexpr double kSoundLeadSeconds = 0.5;
// Bounds on what is decoded ahead.
constexpr size_t kMostWaitingPictures = 4;
constexpr size_t kMostQueuedSoundSeconds = 2;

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
    sound_->Close();
    reader_.reset();
  }
}

CSVideoDecoderMedia::~CSVideoDecoderMedia() {
  commands_.store(0, std::memory_order_release);
  thread_.reset();
  sound_->Close();
}

void CSVideoDecoderMedia::Restart() {
  // A reader that cannot go back to the start has nothing more to give: the video ends.
  const bool rewound = reader_->Rewind();
  clock_->Reset();
  sound_->Discard();
  while (!pictures_.empty()) {
    spare_pictures_.push_back(std::move(pictures_.front()));
    pictures_.pop_front();
  }
  sound_queue_.clear();
  sound_queue_start_ = 0;
  sound_end_time_ = 0.0;
  reader_ended_ = !rewound;
  started_ = false;
  at_end_ = false;
}

void CSVideoDecoderMedia::Step() {
  if (Has(kRewindRequested)) {
    Restart();
    commands_.fetch_and(~kRewindRequested, std::memory_order_acq_rel);
  }
  if (!Has(kRunning) || at_end_) {
    clock_->NotePause();
    platform::SleepMilliseconds(kIdleSleepMs);
    return;
  }
  ReadAhead();
  bool busy = SendSound();
  if (!started_) {
    // The clock starts with the first sound that goes out, so both begin together; a file whose
    // sound does not come (or not before the pictures' queue is full) starts without it.
    started_ = !sound_->IsOpen() || sound_->SentFragments() > 0 || reader_ended_ ||
               pictures_.size() >= kMostWaitingPictures;
  }
  if (started_) busy = ShowDuePicture() || busy;
  if (reader_ended_ && pictures_.empty() && sound_queue_.size() == sound_queue_start_ &&
      sound_->Empty() && sound_->Played()) {
    // The end comes once the last picture is shown and the last of the sound has been heard.
    at_end_ = true;
    end_reported_.store(true, std::memory_order_release);
    return;
  }
  if (!busy) KeepWaiting();
}

void CSVideoDecoderMedia::ReadAhead() {
  using Item = platform::media::MediaReader::Item;
  const platform::media::MediaInfo& info = reader_->Info();
  const double now = started_ ? clock_->Now() : 0.0;
  // A pause or a stop is seen after each item, so the thread never decodes a run of pictures
  // nobody will see.
  while (!reader_ended_ && pictures_.size() < kMostWaitingPictures && Has(kRunning)) {
    const size_t queued_frames = (sound_queue_.size() - sound_queue_start_) /
                                 static_cast<size_t>(std::max(info.channels, 1));
    const bool need_picture = pictures_.empty();
    const bool need_sound = info.has_audio && sound_end_time_ < now + kSoundLeadSeconds;
    if (!need_picture && !need_sound) break;
    if (queued_frames > static_cast<size_t>(info.rate) * kMostQueuedSoundSeconds) break;
    switch (reader_->Next()) {
      case Item::kPicture: {
        WaitingPicture picture;
        if (!spare_pictures_.empty()) {
          picture = std::move(spare_pictures_.back());
          spare_pictures_.pop_back();
        }
        picture.time = reader_->Time();
        const size_t bytes = static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4;
        picture.pixels.assign(reader_->Picture(), reader_->Picture() + bytes);
        pictures_.push_back(std::move(picture));
        break;
      }
      case Item::kSound: {
        const std::span<const int16_t> samples = reader_->Sound();
        if (sound_queue_start_ > 0 && sound_queue_start_ * 2 > sound_queue_.size()) {
          sound_queue_.erase(sound_queue_.begin(),
                             sound_queue_.begin() + static_cast<ptrdiff_t>(sound_queue_start_));
          sound_queue_start_ = 0;
        }
        sound_queue_.insert(sound_queue_.end(), samples.begin(), samples.end());
        if (info.rate > 0 && info.channels > 0) {
          sound_end_time_ =
              reader_->Time() + static_cast<double>(samples.size()) / info.channels / info.rate;
        }
        break;
      }
      case Item::kEnd:
        reader_ended_ = true;
        break;
    }
  }
}

bool CSVideoDecoderMedia::SendSound() {
  if (!sound_->IsOpen()) {
    sound_queue_.clear();
    sound_queue_start_ = 0;
    return false;
  }
  const auto channels = static_cast<size_t>(sound_->Channels());
  const float gain = gain_.load(std::memory_order_acquire);
  auto no_wait = [] { return false; };
  bool sent = false;
  for (;;) {
    const size_t queued = (sound_queue_.size() - sound_queue_start_) / channels;
    const size_t taken = std::min(queued, static_cast<size_t>(sound_->RoomFrames()));
    const int16_t* in = sound_queue_.data() + sound_queue_start_;
    int16_t* out = sound_->Tail();
    for (size_t i = 0; i < taken * channels; ++i) out[i] = Scaled(in[i], gain);
    sound_->Commit(static_cast<int>(taken));
    sound_queue_start_ += taken * channels;
    // The last, partial fragment goes out once nothing more is coming.
    const bool last = reader_ended_ && sound_queue_.size() == sound_queue_start_;
    if (!sound_->Ready() && !(last && !sound_->Empty())) break;
    if (!sound_->Send(false, no_wait)) break;  // every sink buffer still plays
    sent = true;
  }
  return sent;
}

bool CSVideoDecoderMedia::ShowDuePicture() {
  if (pictures_.empty()) return false;
  const double now = clock_->Now();
  if (now < pictures_.front().time) return false;
  // Pictures that came due together: only the newest is worth showing.
  while (pictures_.size() > 1 && pictures_[1].time <= now) {
    spare_pictures_.push_back(std::move(pictures_.front()));
    pictures_.pop_front();
  }
  const std::vector<uint8_t>& pixels = pictures_.front().pixels;
  Deliver(VideoPictureBytes(pixels.data(), pixels.size(), DeliveryStop()));
  spare_pictures_.push_back(std::move(pictures_.front()));
  pictures_.pop_front();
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
