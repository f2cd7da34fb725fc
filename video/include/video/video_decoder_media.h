#pragma once
// The general video decoder: every file that is not Ogg, read through FFmpeg (platform/media.h).
// The file is opened when the decoder is made; a thread of the decoder's own paces the pictures
// by the playback clock and hands each to the frame callback, and the sound goes to the same PCM
// sink as the Ogg decoder's. It takes the commands of a playback graph: run, pause, stop, back to
// the start, and reports the end once.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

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
  // Always 0: the reading is FFmpeg's.

  int32_t Volume() const { return volume_.load(std::memory_order_acquire); }

 private:
  class PlaybackThread;
  friend class PlaybackThread;

  static constexpr uint32_t kRunning = 1;
  static constexpr uint32_t kRewindRequested = 2;

  // One unit of the thread's work: read ahead, send sound, show the picture that is due.
  void Step();
  void Restart();
  // Decodes until a picture waits and the sound reaches a little ahead of the clock.
  void ReadAhead();
  // Sends full fragments of the queued sound to free sink buffers (at the end also the last,
  // partial one). True when it sent any.
  bool SendSound();
  // Shows the newest picture whose time has come (earlier ones are passed over). True when it
  // showed one.
  bool ShowDuePicture();
  bool KeepWaiting();
  bool Has(uint32_t bits) const { return (commands_.load(std::memory_order_acquire) & bits) != 0; }

  std::unique_ptr<platform::media::MediaReader> reader_;
  std::unique_ptr<PlaybackClock> clock_;
  std::unique_ptr<DecoderSound> sound_;
  std::unique_ptr<PlaybackThread> thread_;
  std::atomic<uint32_t> commands_{0};
  std::atomic<bool> end_reported_{false};
  std::atomic<int32_t> volume_{0};
  std::atomic<float> gain_{1.0f};

  // Thread state.
  struct WaitingPicture {
    double time = 0.0;
    std::vector<uint8_t> pixels;
  };
  std::deque<WaitingPicture> pictures_;
  std::vector<WaitingPicture> spare_pictures_;  // buffers kept for the next pictures
  std::vector<int16_t> sound_queue_;            // decoded, not yet in a fragment; interleaved
  size_t sound_queue_start_ = 0;
  double sound_end_time_ = 0.0;  // where the decoded sound has reached, seconds
  bool reader_ended_ = false;
  // Sound and pictures start together: the first picture waits for the first fragment.
  bool started_ = false;
  bool at_end_ = false;
};
