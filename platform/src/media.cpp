/*
 * Serves bytes from memory and opens media readers. A linked-in opening function is used when one
 * was registered; otherwise the function is looked up in the media module.
 */
#include "platform/media.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/module.h"

namespace platform::media {
namespace {

std::atomic<OpenReaderFunction> linked_open{nullptr};

}  // namespace

size_t MemoryByteSource::Read(void* buffer, size_t count) {
  // position_ never passes size_, so the subtraction cannot wrap; at the end n is 0.
  const size_t n = std::min(count, size_ - position_);
  if (n > 0) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

bool MemoryByteSource::Seek(uint64_t position) {
  if (position > size_) return false;
  position_ = static_cast<size_t>(position);
  return true;
}

void UseLinkedReader(OpenReaderFunction open) {
  linked_open.store(open);
}

std::unique_ptr<MediaReader> MediaReader::Open(std::unique_ptr<ByteSource> source,
                                               std::string* error) {
  OpenReaderFunction open = linked_open.load();
  if (open == nullptr) {
    std::string module_error;
    open = reinterpret_cast<OpenReaderFunction>(
        ModuleSymbol(kMediaModule, kMediaModuleEntry, &module_error));
    if (open == nullptr) {
      if (error != nullptr) *error = "FFmpeg is not available: " + module_error;
      return nullptr;
    }
  }
  // The opening function receives a raw pointer and owns the source from here on, even when it
  // fails.
  return std::unique_ptr<MediaReader>(open(source.release(), error));
}

}  // namespace platform::media
