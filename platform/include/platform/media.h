#pragma once
// Media files through FFmpeg: any container and codecs FFmpeg reads, demuxed and decoded into
// pictures of 32-bit BGRA (rows top first, alpha 255) and sound of interleaved 16-bit PCM in
// one or two channels. It stands where a system media framework would build a playback graph;
// pacing and output are the caller's.
//
// Threads: one reader is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace platform::media {

// Where a media file's bytes come from (an archive member or a disk file).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Bytes read into buffer, 0 at the end or on error.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Moves to an absolute position; false when it cannot.
  virtual bool Seek(uint64_t position) = 0;
  // The length in bytes; 0 when it cannot be told.
  virtual uint64_t Size() = 0;
};

// Bytes held in memory as a byte source (the caller keeps them alive).
class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(void* buffer, size_t count) override;
  bool Seek(uint64_t position) override;
  uint64_t Size() override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The largest picture side a reader accepts; a larger one counts as no picture.
inline constexpr int kMaxPictureSide = 4096;

struct MediaInfo {
  bool has_video = false;
  int width = 0;  // pixels of every picture the reader gives
  int height = 0;
  double frames_per_second = 0.0;  // 0 when the file does not say
  bool has_audio = false;
  int channels = 0;  // of the PCM the reader gives: 1 or 2
  int rate = 0;      // Hz
};

class MediaReader {
 public:
  enum class Item {
    kPicture,  // Picture() holds the next picture
    kSound,    // Sound() holds the next run of PCM
    kEnd,      // nothing more; also after a read error part-way
  };

  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  // Opens the source and sets up its best video stream and its best sound stream (either may
  // be missing). Null, with the reason, when FFmpeg cannot read it or it holds neither.
  static std::unique_ptr<MediaReader> Open(std::unique_ptr<ByteSource> source, std::string* error);

  const MediaInfo& Info() const { return info_; }

  // Decodes until the next picture or run of sound is ready, or the end.
  Item Next();
  // The presentation time of the last item, in seconds from the start of the file.
  double Time() const { return time_; }
  // The last picture: width x height x 4 bytes. Valid until the next call to Next.
  const uint8_t* Picture() const;
  // The last run of sound, channels interleaved. Valid until the next call to Next.
  std::span<const int16_t> Sound() const;
  // Back to the start of the file. False when the source cannot be read from the start again.
  bool Rewind();

 private:
  struct State;
  MediaReader();
  std::unique_ptr<State> state_;
  MediaInfo info_;
  double time_ = 0.0;
};

}  // namespace platform::media
