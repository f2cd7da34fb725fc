#pragma once
// Frees what closed videos leave behind on a thread of its own: a decoder's destructor joins its
// thread, which may be inside a picture that takes long to decode (a library call that cannot be
// broken off), and a large video's picture buffer takes a while to give back. Whoever closes a
// video hands them here and goes on at once. They are freed in the order handed in, each decoder
// joining its thread before its file and sound go.
//
// Threads: any thread hands in and waits; the frees run on the closer's thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/thread.h"
#include "video/video_decoder.h"

// What a closed video leaves: its decoder, which has stopped delivering, and its picture buffer.
struct ClosedVideo {
  std::unique_ptr<CSVideoDecoder> decoder;
  std::unique_ptr<uint8_t[]> pixels;
};

class VideoCloser {
 public:
  VideoCloser() = default;
  // Waits until everything handed in is freed, then ends the thread.
  ~VideoCloser();
  VideoCloser(const VideoCloser&) = delete;
  VideoCloser& operator=(const VideoCloser&) = delete;

  // Takes what the video leaves and frees it on the closer's thread; here, waiting for the
  // decoder's thread, when that thread cannot start.
  void Close(ClosedVideo video);
  // Waits until everything handed in so far is freed.
  void Finish();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<ClosedVideo> waiting_;
  bool freeing_ = false;
  bool stopping_ = false;
  platform::JoinableThread thread_;
};
