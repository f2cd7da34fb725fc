#pragma once
// Sample handlers: the decoder of one sound file, shared or revived by the file's key and
// deleted a short while after its last sound lets go. The process-wide list owns every handler
// Acquire makes; sounds count themselves as its users. Main thread only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Audio {

// Kinds of sound file, told by the name's suffix.
enum SampleType : int32_t {
  kSampleOther = 0,
  kSampleOgg = 1,
  kSampleMp3 = 2,
};

// The identity of a sample file.
struct SampleKey {
  uint64_t hash = 0;  // hash of the name
  std::string name;   // as the loader gave it: root folder and asset name
  int32_t type = kSampleOther;
};

// What a handler reports once it has read the file's header.
struct SampleFormat {
  int32_t channels = 0;
  int32_t rate = 0;  // frames per second
  int32_t bits = 0;  // bits per sample
  uint32_t frames = 0;

  // One sample for every channel.
  int32_t BytesPerFrame() const { return bits / 8 * channels; }
  bool operator==(const SampleFormat&) const = default;
};

// The hash, the name and the type of a file name.
SampleKey MakeSampleKey(std::string_view name);

// True when both are non-empty and the text ends in the suffix, ignoring ASCII case.
bool EndsWithNoCase(std::string_view text, std::string_view suffix);

// The base of every handler, with the process-wide list that owns the handlers Acquire makes.
class CSSampleHandler {
 public:
  // Handlers are released this long after their last user before the purge deletes them.
  static constexpr uint32_t kPurgeDelayMs = 2000;

  CSSampleHandler(const CSSampleHandler&) = delete;
  CSSampleHandler& operator=(const CSSampleHandler&) = delete;
  virtual ~CSSampleHandler();

  // The format once the header is read (the first call reads it); none when the file was refused.
  virtual std::optional<SampleFormat> GetFormat() = 0;
  // Work between reads; the WAV and Ogg handlers have none.
  virtual void Update() = 0;
  // Reads frameCount frames from startFrame into destination (frames x bytes per frame bytes);
  // the frames are there when it returns. The requester is an opaque token that tells reads
  // apart (a playing source, or null).
  virtual void Read(void* destination, uint32_t startFrame, uint32_t frameCount,
                    const void* requester) = 0;
  virtual bool IsReadDone(const void* requester) = 0;
  virtual void CancelRead(const void* requester) = 0;
  // A busy handler is not shared with another sound.
  virtual bool IsBusy() const = 0;
  virtual bool IsOpen() const = 0;
  virtual void ProcessPending() = 0;
  virtual bool IsAtEnd() const = 0;
  // Moves the next read to the frame where the handler can; answers where it is.
  virtual uint32_t Seek(uint32_t frame) = 0;

  // A handler for the key with one more user: a free one of the same file revived, else a new
  // one (Ogg Vorbis for type kSampleOgg, WAV for every other type) that the list keeps. Null
  // when none can be made. The answer stays valid until its user calls Release or Discard.
  static CSSampleHandler* Acquire(const SampleKey& key);
  // One user fewer; at 0 the release tick is taken and the purge may delete the handler.
  void Release();
  // One user fewer; the list deletes the handler at once when nobody uses it (a failed load).
  void Discard();
  // Deletes every handler released more than kPurgeDelayMs ago. From the audio device's update.
  static void PurgeUnused();
  // Deletes every handler nobody holds, whatever its age. At audio shut-down and in tests.
  static void DeleteUnused();

  // The newest handler of the list, or null (tests).
  static CSSampleHandler* First();
  // Handlers in the list.
  static size_t Count();

  const SampleKey& Key() const { return key_; }
  int32_t RefCount() const { return ref_count_.load(std::memory_order_acquire); }
  uint32_t ReleaseTick() const { return release_tick_; }

 protected:
  // One user: whoever made it (Acquire, or a test that owns it).
  explicit CSSampleHandler(const SampleKey& key);

  // A read whose completion is not yet known.
  struct ReadRequest {
    const void* requester;
    int64_t obtained;
    int64_t asked;
  };

  std::vector<ReadRequest> pending_;
  SampleFormat format_;
  bool format_ready_ = false;

 private:
  uint32_t release_tick_ = 0;
  std::atomic<int32_t> ref_count_{1};
  SampleKey key_;
};

}  // namespace Audio
