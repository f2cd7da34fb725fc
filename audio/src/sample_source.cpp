/*
 * Resolves a sample name to a reader through one process-wide opener and serves bounded reads from
 * it. The opener must be set before a SampleSource is constructed, because the constructor is the
 * point where it is called. ReadAt then joins seek and read in one step, cuts the request to the
 * recorded size and keeps the outcome in last_read_.
 */
#include "audio/sample_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "audio/sample_handler.h"
#include "platform/process_state.h"

namespace Audio {

namespace {

struct InstalledOpener {
  SampleOpener opener;
};

SampleOpener& Opener() {
  return platform::ProcessState<InstalledOpener>().opener;
}

}  // namespace

MemorySampleReader::MemorySampleReader(std::shared_ptr<const std::vector<uint8_t>> bytes)
    : bytes_(std::move(bytes)) {}

uint64_t MemorySampleReader::Length() const {
  return bytes_ ? bytes_->size() : 0;
}

// An offset equal to the length is accepted; the next Read then returns 0.
bool MemorySampleReader::Seek(uint64_t offset) {
  if (offset > Length()) return false;
  position_ = offset;
  return true;
}

size_t MemorySampleReader::Read(void* destination, size_t count) {
  // Seek refuses offsets past the end and Read advances by at most what remains, so this
  // subtraction does not wrap.
  uint64_t available = Length() - position_;
  size_t n = static_cast<size_t>(std::min<uint64_t>(count, available));
  if (n == 0 || destination == nullptr) return 0;
  std::memcpy(destination, bytes_->data() + position_, n);
  position_ += n;
  return n;
}

void SetSampleOpener(SampleOpener opener) {
  Opener() = std::move(opener);
}

SampleSource::SampleSource(const SampleKey& key) {
  if (!Opener() || key.name.empty()) return;
  std::unique_ptr<SampleReader> reader = Opener()(key.name);
  // Every offset and count of the handlers is a 32-bit value.
  if (reader == nullptr ||
      reader->Length() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    // reader_ stays null here, which makes ReadAt return -1.
    return;
  }
  size_ = static_cast<uint32_t>(reader->Length());
  reader_ = std::move(reader);
}

int64_t SampleSource::ReadAt(int64_t count, int64_t offset, void* destination) {
  if (reader_ == nullptr) return -1;
  int64_t available = static_cast<int64_t>(size_) - offset;
  // With size_ 100, a request for 44 bytes at offset 90 becomes 10, and at offset 120 it becomes
  // 0.
  count = available < 0 ? 0 : std::clamp<int64_t>(count, 0, available);
  if (offset >= 0 && offset <= static_cast<int64_t>(size_)) {
    reader_->Seek(static_cast<uint64_t>(offset));
  }
  // A null destination only moves the read position; it counts as a read of 0 bytes, distinct from
  // the -1 of a missing reader.
  if (destination == nullptr) {
    last_read_ = 0;
    return 0;
  }
  size_t got = count > 0 ? reader_->Read(destination, static_cast<size_t>(count)) : 0;
  got = std::min(got, static_cast<size_t>(count));
  last_read_ = static_cast<int32_t>(got);
  return static_cast<int64_t>(got);
}

}  // namespace Audio
