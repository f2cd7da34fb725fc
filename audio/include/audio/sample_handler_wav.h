#pragma once
// The sample handler of RIFF/WAVE files: PCM read straight from its place in the file, at any
// position, so one handler serves every sound of the same file. Main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "audio/sample_handler.h"
#include "audio/sample_source.h"

namespace Audio {

class CSSampleHandlerWAV final : public CSSampleHandler {
 public:
  // The handler reads this much of the file at once and looks for its chunks only there; a
  // shorter file is refused.
  static constexpr uint32_t kHeaderBytes = 8192;

  // Opens the key's file and reads its first kHeaderBytes.
  explicit CSSampleHandlerWAV(const SampleKey& key);
  ~CSSampleHandlerWAV() override;

  // Parses the header on the first call. Refused (the handler closes): a file shorter than
  // kHeaderBytes, no "RIFF"/"WAVE", "fmt " or "data" not within the header, anything but 8- or
  // 16-bit integer PCM in one or two channels.
  std::optional<SampleFormat> GetFormat() override;
  void Update() override {}
  // Reads the frames at their place in the file. What the data chunk does not hold (a read past
  // its end, a file that ends early) becomes silence.
  void Read(void* destination, uint32_t startFrame, uint32_t frameCount,
            const void* requester) override;
  bool IsReadDone(const void* requester) override;
  void CancelRead(const void* requester) override;
  bool IsBusy() const override { return false; }
  bool IsOpen() const override { return source_ != nullptr; }
  void ProcessPending() override;
  bool IsAtEnd() const override { return false; }
  uint32_t Seek(uint32_t frame) override { return frame; }

  // File offset of the first byte of the "data" chunk's contents (0 until parsed).
  uint32_t DataOffset() const { return data_offset_; }
  // Pending read requests (tests).
  size_t PendingCount() const { return pending_.size(); }

 private:
  void Close();

  std::unique_ptr<SampleSource> source_;
  std::array<uint8_t, kHeaderBytes> header_{};
  uint32_t data_offset_ = 0;
  uint32_t data_bytes_ = 0;  // the data chunk's length, capped by the file
};

}  // namespace Audio
