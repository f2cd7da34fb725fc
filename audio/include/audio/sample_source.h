#pragma once
// The bytes of one sound file as the sample handlers see them: a small random-access reader
// behind an opener that the file layer (or a test) installs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Audio {

struct SampleKey;

// Random access to the bytes of one open file. Owned by one SampleSource; main thread only.
class SampleReader {
 public:
  virtual ~SampleReader() = default;
  // File length in bytes.
  virtual uint64_t Length() const = 0;
  // Moves to an absolute byte offset; false when the file cannot go there.
  virtual bool Seek(uint64_t offset) = 0;
  // Reads up to count bytes at the current position and advances by what was read.
  // Answers the bytes read, 0 on an error or at the end.
  virtual size_t Read(void* destination, size_t count) = 0;
};

// A reader over bytes in memory that it shares, so several readers can serve one buffer.
class MemorySampleReader final : public SampleReader {
 public:
  explicit MemorySampleReader(std::shared_ptr<const std::vector<uint8_t>> bytes);
  uint64_t Length() const override;
  bool Seek(uint64_t offset) override;
  size_t Read(void* destination, size_t count) override;

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  uint64_t position_ = 0;
};

// Opens a sound file by the name a loader gave (root folder and asset name); null when the file
// cannot be opened.
using SampleOpener = std::function<std::unique_ptr<SampleReader>(const std::string& name)>;

// Installs the opener behind every SampleSource; an empty opener opens nothing. Main thread,
// at start-up (the file layer) or in a test.
void SetSampleOpener(SampleOpener opener);

// The file under one sample handler: the handler owns it, it owns the reader.
class SampleSource {
 public:
  // Opens the key's name through the installed opener. Files beyond 2 GB are not opened.
  explicit SampleSource(const SampleKey& key);
  SampleSource(const SampleSource&) = delete;
  SampleSource& operator=(const SampleSource&) = delete;

  bool IsOpen() const { return reader_ != nullptr; }
  // File length in bytes, taken when it opened.
  uint32_t Size() const { return size_; }
  // Bytes obtained by the last ReadAt; -1 before the first.
  int32_t LastRead() const { return last_read_; }

  // Reads count bytes at the absolute offset, never past the end of the file. With no
  // destination it reads nothing and records 0. Answers the bytes read, or -1 without a file.
  int64_t ReadAt(int64_t count, int64_t offset, void* destination);

 private:
  std::unique_ptr<SampleReader> reader_;
  uint32_t size_ = 0;
  int32_t last_read_ = -1;
};

}  // namespace Audio
