/*
 * Passes closed videos through a locked queue to one thread, started on demand by Close; one
 * condition variable signals new work, finished frees and the stop.
 */
#include "video_closer.h"

#include <utility>

VideoCloser::~VideoCloser() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.Join();
}

void VideoCloser::Close(ClosedVideo video) {
  std::unique_lock lock(mutex_);
  if (!thread_.Joinable() && !thread_.Start("video closer", [this] { Run(); })) {
    lock.unlock();
    video = ClosedVideo();  // freed here, with the wait the thread would have spared
    return;
  }
  waiting_.push_back(std::move(video));
  changed_.notify_all();
}

void VideoCloser::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && !freeing_; });
}

void VideoCloser::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
    if (waiting_.empty()) return;
    ClosedVideo video = std::move(waiting_.front());
    waiting_.pop_front();
    // The video has left the queue but is not freed yet; without this flag Finish would return too
    // early.
    freeing_ = true;
    // Close can queue more while a decoder is being joined.
    lock.unlock();
    video = ClosedVideo();
    lock.lock();
    freeing_ = false;
    changed_.notify_all();
  }
}
