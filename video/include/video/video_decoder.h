#pragma once
// The video decoder interface: a decoder opens one video file and hands every picture it shows
// to a frame callback on its own thread. CreateVideoDecoder picks the implementation by the
// file name: Ogg Theora files are decoded by our own decoder (video_decoder_ogg.h), everything
// else through FFmpeg (video_decoder_media.h).
//
// Threads: the frame callback runs on the decoder's thread; every operation here is called
// from the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// A picture as decoders deliver it: width x height pixels of 4 bytes (blue, green, red, alpha
// 255), rows top first, each exactly width x 4 bytes. It writes itself into the receiver's buffer
// of that size, so that a picture is held once (the Ogg decoder converts straight into it). Valid
// during the call only.
class VideoPicture {
 public:
  // Its size in bytes, which the buffer written into must have.
  virtual size_t Bytes() const = 0;
  // Writes the picture a band at a time. False when its decoder stopped delivering part-way
  // (CSVideoDecoder::StopDelivering): the buffer then holds part of it.
  virtual bool WriteTo(uint8_t* frame) const = 0;

 protected:
  VideoPicture() = default;
  ~VideoPicture() = default;
  VideoPicture(const VideoPicture&) = default;
  VideoPicture& operator=(const VideoPicture&) = default;
};

// A picture already in memory. Its copy breaks off between bands once stop is set (never
// without one).
class VideoPictureBytes final : public VideoPicture {
 public:
  // Bytes copied between two looks at the stop flag.
  static constexpr size_t kBandBytes = size_t{1} << 20;

  VideoPictureBytes(const uint8_t* pixels, size_t bytes, const std::atomic<bool>* stop = nullptr)
      : pixels_(pixels), bytes_(bytes), stop_(stop) {}
  size_t Bytes() const override { return bytes_; }
  bool WriteTo(uint8_t* frame) const override;

 private:
  const uint8_t* pixels_;
  size_t bytes_;
  const std::atomic<bool>* stop_;
};

using VideoFrameCallback = void (*)(void* user, const VideoPicture& picture);

// Results of the decoder operations.
inline constexpr int kVideoOk = 0;
inline constexpr int kVideoFailed = 1;

struct VideoSize {
  int32_t width = 0;
  int32_t height = 0;
};

class CSVideoDecoder {
 public:
  virtual ~CSVideoDecoder();
  CSVideoDecoder(const CSVideoDecoder&) = delete;
  CSVideoDecoder& operator=(const CSVideoDecoder&) = delete;

  // kVideoOk with the picture size filled in, or kVideoFailed when there is no size yet.
  virtual int GetSize(VideoSize* size) = 0;
  // kVideoOk or kVideoFailed.
  virtual int Play() = 0;
  virtual int Stop() = 0;
  virtual int Pause() = 0;
  // 1 when the end of the video has been reached, else 0.
  virtual int IsFinished() = 0;
  // True when the file is open and frames can come.
  virtual bool IsReady() = 0;
  virtual int Rewind() = 0;
  virtual int SetVolume(float volume) = 0;

  // Ends the frame callbacks for good without waiting for a picture being decoded: a picture
  // being handed on breaks off at its next band, and once this returns no callback runs or
  // comes. The thread may still be inside a picture; the destructor joins it. Main thread.
  void StopDelivering();
  bool DeliveriesStopped() const { return deliveries_stopped_.load(std::memory_order_acquire); }

  const std::string& Name() const { return name_; }
  // Test hook: how many times the decoder's thread has slept waiting for the playback clock or
  // for its sound output. A test that drives the clock by hand advances it once the count has
  // moved on, so the decoder has seen every step.
  uint64_t TimeWaits() const { return time_waits_.load(std::memory_order_acquire); }

 protected:
  CSVideoDecoder(std::string name, void* user, VideoFrameCallback callback)
      : name_(std::move(name)), user_(user), callback_(callback) {}

  // The decoder thread's sleeps while it waits for the clock or a free sound buffer.
  void CountTimeWait() { time_waits_.fetch_add(1, std::memory_order_acq_rel); }
  // Hands the picture to the frame callback unless deliveries have stopped. Decoder thread.
  void Deliver(const VideoPicture& picture);
  // The flag the decoder's pictures break off at.
  const std::atomic<bool>* DeliveryStop() const { return &deliveries_stopped_; }

  std::string name_;
  void* user_ = nullptr;
  VideoFrameCallback callback_ = nullptr;
  // Written once by whoever opens the file, before it reports the decoder ready.
  int32_t width_ = 0;
  int32_t height_ = 0;

 private:
  std::atomic<uint64_t> time_waits_{0};
  std::atomic<bool> deliveries_stopped_{false};
  std::mutex delivery_lock_;  // held while a picture is handed on
};

// True when text ends in suffix, ignoring case; false for no text or an empty suffix.
bool MatchExtension(const char* text, std::string_view suffix);

// A decoder for the file that hands its pictures to callback with user (none when callback is
// null): names ending in ".ogg" or ".ogv" (any case) get the Ogg decoder, all others the FFmpeg
// one. Returns only once the file has been opened; null when it cannot be played.
[[nodiscard]] std::unique_ptr<CSVideoDecoder> CreateVideoDecoder(void* user,
                                                                 const std::string& file_name,
                                                                 VideoFrameCallback callback);
