#pragma once
// Media files through FFmpeg: any container and codecs FFmpeg reads, demuxed and decoded into
// pictures of 32-bit BGRA (rows top first, alpha 255) and sound of interleaved 16-bit PCM in
// one or two channels. It stands where a system media framework would build a playback graph;
// pacing and output are the caller's.
//
// Threads: one reader is used by one thread at a time; Open from any thread.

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
  [[nodiscard]] virtual bool Seek(uint64_t position) = 0;
  // The length in bytes; 0 when it cannot be told.
  virtual uint64_t Size() = 0;
};

// Bytes held in memory as a byte source (the caller keeps them alive).
class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(void* buffer, size_t count) override;
  [[nodiscard]] bool Seek(uint64_t position) override;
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

// A media file being read. Made by Open; the FFmpeg code behind it lives in a module loaded on
// the first Open, so the program maps FFmpeg only when a file needs it.
class MediaReader {
 public:
  enum class Item {
    kPicture,  // Picture() holds the next picture
    kSound,    // Sound() holds the next run of PCM
    kEnd,      // nothing more; also after a read error part-way
  };

  virtual ~MediaReader() = default;

  // Opens the source and sets up its best video stream and its best sound stream (either may
  // be missing). Null, with the reason, when FFmpeg cannot read it or it holds neither, and when
  // the media module cannot be loaded (logged once).
  static std::unique_ptr<MediaReader> Open(std::unique_ptr<ByteSource> source, std::string* error);

  virtual const MediaInfo& Info() const = 0;

  // Decodes until the next picture or run of sound is ready, or the end.
  virtual Item Next() = 0;
  // The presentation time of the last item, in seconds from the start of the file.
  virtual double Time() const = 0;
  // The last picture: width x height x 4 bytes. Valid until the next call to Next.
  virtual const uint8_t* Picture() const = 0;
  // The last run of sound, channels interleaved. Valid until the next call to Next.
  virtual std::span<const int16_t> Sound() const = 0;
  // Back to the start of the file. False when the source cannot be read from the start again.
  [[nodiscard]] virtual bool Rewind() = 0;
};

// The module that holds FFmpeg, beside the program, and its entry point:
//   MediaReader* zanthelo_open_media_reader(ByteSource* source, std::string* error)
// which takes ownership of source and answers as Open does (the caller owns the reader).
inline constexpr const char* kMediaModule = "zanthelo-media.so";
inline constexpr const char* kMediaModuleEntry = "zanthelo_open_media_reader";
using OpenReaderFunction = MediaReader* (*)(ByteSource* source, std::string* error);

// Programs that link FFmpeg in (tests, benchmarks): Open calls open instead of the module's
// entry; null goes back to the module. Set before any Open, from one thread.
void UseLinkedReader(OpenReaderFunction open);
// The FFmpeg reader as the module holds it, for linking in (library zanthelo_media_ffmpeg).
MediaReader* OpenFfmpegReader(ByteSource* source, std::string* error);

}  // namespace platform::media
