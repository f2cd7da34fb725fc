#pragma once
// The sample handler of Ogg Vorbis files: decodes the stream into 16-bit interleaved PCM and
// hands it out in file order. Small files are held whole; larger ones are read through two
// 32 KB halves. Main thread only.

#include <cstdint>
#include <memory>

#include "audio/sample_handler.h"
#include "audio/sample_source.h"

namespace Audio {

// One decoded float sample as a 16-bit sample: scaled by 32,765, truncated toward zero and
// clamped to -32,767..32,766 (a NaN becomes 0).
int16_t VorbisSampleToPcm(float sample);

class CSSampleHandlerOGG final : public CSSampleHandler {
 public:
  // Files up to this size are read once and decoded from memory.
  static constexpr uint32_t kWholeFileLimit = 65536;
  static constexpr uint32_t kChunkBytes = 32768;
  // The decoder is fed at most this much compressed data at a time.
  static constexpr uint32_t kFeedBytes = 4096;
  // Decoded samples not yet handed out.
  static constexpr uint32_t kRingBytes = 262144;
  // A file without a "size=" comment counts this long before its measured length caps it.
  static constexpr int64_t kDefaultLengthSeconds = 3600;

  // Opens the key's file and reads its first data. The limit moves the whole-file threshold
  // (tests compare both ways of reading on one file).
  explicit CSSampleHandlerOGG(const SampleKey& key, uint32_t wholeFileLimit = kWholeFileLimit);
  ~CSSampleHandlerOGG() override;

  // Reads the three Vorbis headers on the first call. Refused (the handler closes): no Ogg page
  // in the first bytes, a missing or invalid header, more than two channels.
  std::optional<SampleFormat> GetFormat() override;
  void Update() override {}
  // Frames come in file order whatever startFrame says, except that a read at frame 0 after
  // anything was delivered starts the stream over. Past the end of the stream, or after a
  // decoding error, the rest of the destination is silence.
  void Read(void* destination, uint32_t startFrame, uint32_t frameCount,
            const void* requester) override;
  bool IsReadDone(const void*) override { return true; }
  void CancelRead(const void*) override {}
  bool IsBusy() const override { return RefCount() != 0; }
  bool IsOpen() const override { return source_ != nullptr; }
  void ProcessPending() override {}
  bool IsAtEnd() const override;
  // Backward: starts over and answers 0. Forward: decodes and skips up to 16 seconds.
  uint32_t Seek(uint32_t frame) override;

  bool IsWholeFile() const { return whole_file_; }
  uint32_t FramesDelivered() const { return frames_delivered_; }
  // The "size=" comment's value in milliseconds (0 when there is none or it is no number).
  int32_t CommentLengthMs() const { return comment_length_ms_; }

 private:
  struct Decoder;
  enum class Step { kProgress, kEnd, kError };

  void Close();
  void ClearDecoder();
  // Copies the next compressed bytes (at most kFeedBytes) into destination; 0 at the end.
  uint32_t Input(uint8_t* destination);
  // Gives the sync layer up to kFeedBytes more bytes; answers how many.
  uint32_t Feed();
  bool ReadHeaders(bool readComments);
  // Measures the stream from its last page, so a missing or wrong "size=" cannot outgrow it.
  int64_t MeasuredFrames();
  bool ReadHalves();
  void Restart();
  // Moves ring data to the caller's destination.
  void HandOut(uint8_t*& destination, int64_t& bytesWanted);
  // One step of decoding: drain decoded frames into the ring, else decode a packet, else take a
  // page, else feed the sync layer.
  Step Decode();

  std::unique_ptr<SampleSource> source_;
  uint32_t whole_file_limit_;
  uint32_t chunk_length_[2] = {0, 0};
  std::unique_ptr<uint8_t[]> chunk_data_[2];
  bool whole_file_ = false;
  uint32_t chunk_pos_ = 0;
  uint32_t current_chunk_ = 0;
  uint32_t next_file_offset_ = 0;
  bool discard_ = false;
  bool decoder_ready_ = false;
  uint32_t frames_delivered_ = 0;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<int16_t[]> ring_;  // kRingBytes of interleaved samples
  uint8_t* RingBytes() { return reinterpret_cast<uint8_t*>(ring_.get()); }
  uint32_t max_batch_frames_ = 0;
  uint32_t ring_write_ = 0;
  uint32_t ring_read_ = 0;
  bool end_of_stream_ = false;
  bool last_page_taken_ = false;
  bool short_read_ = false;  // a read of the file gave fewer bytes than it holds
  int32_t comment_length_ms_ = 0;
};

}  // namespace Audio
