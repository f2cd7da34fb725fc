#pragma once
// The general video decoder: every file that is not Ogg, read through FFmpeg (platform/media.h).
// The file is opened when the decoder is made; a thread of the decoder's own paces the pictures
// by the playback clock and hands each to the frame callback under the decoder's lock, and the
// sound goes to the same PCM sink as the Ogg decoder's. It takes the commands of a playback
// graph: run, pause, stop, back to the start, and reports the end once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media.h"
#include "video/video_decoder.h"

class DecoderSound;
class PlaybackClock;

class CSVideoDecoderMedia final : public CSVideoDecoder {
 public:
  // The volume range, hundredths of a decibel: 0 full, -10,000 silence.
  static constexpr int32_t kLoudest = 0;
  static constexpr int32_t kQuietest = -10000;

  // Opens the file (a resource name) and starts the thread, stopped. Not ready when FFmpeg
  // cannot read it or it has no picture.
  CSVideoDecoderMedia(const std::string& name, void* user, VideoFrameCallback callback);
  // Stops the thread (it leaves a picture delivery first) and the sound at once.
  ~CSVideoDecoderMedia() override;

  int GetSize(VideoSize* size) override;
  int Play() override;
  int Stop() override;
  int Pause() override;
  // 1 once when playback has reached the end (pictures shown, sound played); the report is
  // used up, so the next call gives 0.
  int IsFinished() override;
  bool IsReady() override;
  int Rewind() override;
  // The volume truncated to a whole number; kVideoFailed (and nothing changes) outside the
  // range or for a video without sound.
  int SetVolume(float volume) override;
  double GetTime() override;
  // Always 0: the reading is FFmpeg's.
  uint64_t GetFilePosition() override { return 0; }

  int32_t Volume() const { return volume_.load(std::memory_order_acquire); }

 private:
  class PlaybackThread;
  friend class PlaybackThread;

  static constexpr uint32_t kRunning = 1;
  static constexpr uint32_t kRewindRequested = 2;

  // One unit of the thread's work.
  void Step();
  void DeliverPicture();
  // Gathers the reader's sound into fragments and sends the full ones. False when the wait for
  // a free sink buffer was broken off (the rest is sent at the next step).
  bool SendSound();
  bool KeepWaiting();
  bool Has(uint32_t bits) const { return (commands_.load(std::memory_order_acquire) & bits) != 0; }

  std::unique_ptr<platform::media::MediaReader> reader_;
  std::unique_ptr<PlaybackClock> clock_;
  std::unique_ptr<DecoderSound> sound_;
  std::unique_ptr<PlaybackThread> thread_;
  std::recursive_mutex lock_;  // held while a picture is handed on
  std::atomic<uint32_t> commands_{0};
  std::atomic<bool> end_reported_{false};
  std::atomic<int32_t> volume_{0};
  std::atomic<float> gain_{1.0f};

  // Thread state.
  platform::media::MediaReader::Item item_ = platform::media::MediaReader::Item::kEnd;
  bool item_waiting_ = false;
  size_t sound_taken_ = 0;  // samples of the waiting sound item already in fragments
  bool at_end_ = false;
};
