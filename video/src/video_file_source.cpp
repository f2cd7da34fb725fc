/*
 * Wraps an open resource file as a byte source and mirrors its offset in an atomic, so other
 * threads can read the position without touching the file.
 */
#include "video_file_source.h"

VideoFileSource::VideoFileSource(std::unique_ptr<IO::File> file) : file_(std::move(file)) {}

std::unique_ptr<VideoFileSource> VideoFileSource::Open(const std::string& name) {
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, name);
  if (file == nullptr) return nullptr;
  return std::unique_ptr<VideoFileSource>(new VideoFileSource(std::move(file)));
}

size_t VideoFileSource::Read(void* buffer, size_t count) {
  const size_t read = file_->Read(buffer, count);
  position_.fetch_add(read, std::memory_order_acq_rel);
  return read;
}

bool VideoFileSource::Seek(uint64_t position) {
  // A failed seek leaves the mirrored position as it was.
  if (!file_->Seek(position)) return false;
  position_.store(position, std::memory_order_release);
  return true;
}

uint64_t VideoFileSource::Size() {
  return file_->Length();
}
