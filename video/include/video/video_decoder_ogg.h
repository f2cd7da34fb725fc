#pragma once
// The Ogg Theora decoder: decodes the file on a thread of its own, paced by a playback clock,
// plays the Vorbis sound through a PCM sink and hands each picture that is on time to the frame
// callback. The main thread steers it only through an atomic state word.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/ogg_video_stream.h"
#include "video/video_decoder.h"
#include "video/virtual_thread.h"

class DecoderSound;
class PlaybackClock;
class VideoFileSource;

class CSVideoDecoderOGG final : public CSVideoDecoder {
 public:
  // Bits of the state word.
  static constexpr uint32_t kOpening = 1;
  static constexpr uint32_t kFailed = 2;
  static constexpr uint32_t kFinished = 4;
  static constexpr uint32_t kPlaying = 8;
  static constexpr uint32_t kRewindRequested = 16;

  // Starts the decoder thread, which opens the file (a resource name) at once.
  CSVideoDecoderOGG(const std::string& name, void* user, VideoFrameCallback callback);
  // Stops the thread (also in the middle of a picture), closes the sound and the file.
  ~CSVideoDecoderOGG() override;

  // Waits for the open; the picture size (0 x 0 when it failed). Always kVideoOk.
  int GetSize(VideoSize* size) override;
  int Play() override;
  // Playback stops; the next Play starts from the beginning.
  int Stop() override;
  int Pause() override;
  int IsFinished() override;
  // Waits for the open; true unless it failed.
  bool IsReady() override;
  int Rewind() override;
  // 0 is full volume and -1,000 silence (clamped to that range).
  int SetVolume(float volume) override;

  uint32_t State() const { return state_.load(std::memory_order_acquire); }
  // Test hook: Theora packets decoded since the decoder was made.
  uint64_t PicturesDecoded() const { return pictures_total_.load(std::memory_order_acquire); }
  float Gain() const { return gain_.load(std::memory_order_acquire); }

 private:
  class DecoderThread;
  friend class DecoderThread;

  // On the decoder thread: the open of the file and its streams.
  void OpenOnThread();
  // Without a thread to do the work: failed, and no longer opening. Any thread.
  void GiveUp();
  // On the decoder thread: one step of decoding; returns once the playing bit is cleared or a
  // rewind is asked for.
  void DecodeStep();
  [[nodiscard]] bool Reopen();
  void FillSound();
  void FillVideo();
  // Keeps what the last pictures cost to decode. True once they cost more than the time they
  // are shown for: the stream can never keep pace (pictures far larger than their data, say).
  bool FallsBehindForGood(double decode_seconds);
  // Seconds the last kCostWindow pictures took to decode.
  double DecodeCosts() const;
  // Ends decoding for good: the video is over for its player.
  void GiveUpBehind();
  // False once decoding must stop for now: playing stopped, a rewind asked for, or it failed.
  bool KeepDecoding() const { return Has(kPlaying) && !Has(kRewindRequested | kFailed); }
  // Sends the full sound fragment when a sink buffer is free; with wait, waits for one. False
  // when no buffer was free (or the wait was broken off). True with nothing to send.
  bool WriteSound(bool wait);
  // While pictures are decoded or waited for: the full sound fragment goes out when a buffer is
  // free and the next one is filled, so a stretch of late pictures on a busy machine does not
  // leave the sound output empty.
  void KeepSoundFlowing();
  // Waits for the waiting picture's time and hands it on, to be converted straight into the
  // receiver's buffer. False when the wait was broken off by a pause, a stop or a rewind.
  bool PresentPicture();
  // Sleeps once while waiting for the clock or the sound: a millisecond, or for a picture's time
  // the whole milliseconds of seconds_left up to a few; false when the wait must end because
  // playing stopped or a rewind was asked for.
  bool KeepWaiting(double seconds_left = 0.0);
  void Set(uint32_t bits) { state_.fetch_or(bits, std::memory_order_acq_rel); }
  void Clear(uint32_t bits) { state_.fetch_and(~bits, std::memory_order_acq_rel); }
  bool Has(uint32_t bits) const { return (State() & bits) != 0; }
  void WaitWhileOpening() const;

  std::atomic<uint32_t> state_{kOpening};
  std::atomic<float> gain_{1.0f};
  std::atomic<uint64_t> pictures_total_{0};
  std::unique_ptr<DecoderThread> thread_;
  std::unique_ptr<VideoFileSource> file_;
  OggVideoStream stream_;
  std::unique_ptr<PlaybackClock> clock_;

  // Decoder-thread state.
  static constexpr size_t kCostWindow = 12;  // pictures whose decoding cost is weighed together
  std::array<double, kCostWindow> decode_costs_{};
  size_t pictures_decoded_ = 0;
  bool playback_started_ = false;
  bool video_ready_ = false;
  double video_time_ = 0.0;
  std::unique_ptr<DecoderSound> sound_;
};
