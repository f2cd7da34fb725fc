#pragma once
// The sound of a playing video, as both decoders send it: 16-bit PCM gathered into fragments of
// channels x 4,096 bytes, each sent to the PCM sink once full, as many queued as it has buffers.
// Without a sink (no sound device, more than two channels) the fragments are dropped, so the video
// plays silently at its own pace. Decoder thread only; Close from the owner once the thread is
// gone.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pcm_sink.h"

class DecoderSound {
 public:
  static constexpr int32_t kFragmentBytesPerChannel = 4096;

  DecoderSound() = default;
  ~DecoderSound() { Close(); }
  DecoderSound(const DecoderSound&) = delete;
  DecoderSound& operator=(const DecoderSound&) = delete;

  // Sets the fragment up and opens the sink ("Cannot open wave mapper !" logged when it does
  // not open).
  void Open(int channels, int rate);
  // Open was called (whether or not a sink opened).
  bool IsOpen() const { return open_; }
  int Channels() const { return channels_; }

  // The fragment is full and waits to be sent.
  bool Ready() const { return open_ && fill_ == size_; }
  bool Empty() const { return fill_ == 0; }
  // Frames that still fit in the fragment, and where the next one goes (channels interleaved).
  int RoomFrames() const { return (size_ - fill_) / 2 / channels_; }
  int16_t* Tail() { return buffer_.data() + fill_ / 2; }
  // Counts frames written at Tail.
  void Commit(int frames) { fill_ += frames * 2 * channels_; }
  // Forgets what the fragment holds (a rewind).
  void Discard() { fill_ = 0; }

  // Sends the fragment, full or not, to the next sink buffer and empties it. When that buffer
  // still plays: false at once, or with wait, keep_waiting() is asked before every sleep and a
  // false answer gives up. True once sent (or dropped without a sink).
  template <class KeepWaiting>
  bool Send(bool wait, KeepWaiting&& keep_waiting) {
    if (!open_ || fill_ == 0) return true;
    if (sink_.IsOpen()) {
      while (!sink_.IsDone(next_)) {
        if (!wait || !keep_waiting()) return false;
      }
      SendNow();
    }
    fill_ = 0;
    ++sent_fragments_;
    return true;
  }
  // Stops the sound at once and closes the sink. (Waiting for the queued sound to play out would
  // hold the main thread, which deletes the decoder, for as long as the buffers last.)
  void Close();
  // True once every sent fragment has played (the end of a video).
  bool Played() { return !sink_.IsOpen() || sink_.Drain(0); }

  // Fragments sent (or dropped without a sink) since Open.
  uint64_t SentFragments() const { return sent_fragments_; }

 private:
  void SendNow();

  platform::PcmSink sink_;
  bool open_ = false;
  int channels_ = 1;
  std::vector<int16_t> buffer_;
  int32_t size_ = 0;  // bytes
  int32_t fill_ = 0;  // bytes
  int next_ = 0;
  uint64_t sent_fragments_ = 0;
};
