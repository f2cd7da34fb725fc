#pragma once
// A video file as the decoders read it: a resource (archive member or disk file) behind the
// media byte-source interface. Used by the decoder's thread; Position from any thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/files.h"
#include "platform/media.h"

class VideoFileSource final : public platform::media::ByteSource {
 public:
  // The resource file, or null when it cannot be opened.
  static std::unique_ptr<VideoFileSource> Open(const std::string& name);

  size_t Read(void* buffer, size_t count) override;
  bool Seek(uint64_t position) override;
  uint64_t Size() override;

  // The read position, bytes.
  uint64_t Position() const { return position_.load(std::memory_order_acquire); }

 private:
  explicit VideoFileSource(std::unique_ptr<IO::File> file);
  std::unique_ptr<IO::File> file_;
  std::atomic<uint64_t> position_{0};
};
