// The two sound file kinds of the content pack: RIFF/WAVE 16-bit PCM for short effects, and Ogg
// Vorbis with a "size=" comment (the length in milliseconds the game's decoder reads) for music
// and voices. Build time only; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tools::sound {

// The game's WAV reader takes its header from the first 8,192 bytes and refuses shorter files.
inline constexpr size_t kMinimumWavBytes = 8192;

// A RIFF/WAVE file of 16-bit PCM: interleaved samples, channels 1 or 2. The "data" chunk is
// padded with silent frames until the file has kMinimumWavBytes.
std::string WavBytes(const std::vector<int16_t>& interleaved, int channels, int rate);

// 16-bit PCM read back from a RIFF/WAVE file (espeak-ng's output): 8- or 16-bit PCM, one or two
// channels. Chunk sizes are checked against the bytes there (a size past the end, as streamed
// WAV output writes, is cut to what is there); odd chunks are padded as RIFF lays them out.
struct PcmData {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved
};
bool ReadWav(const std::string& bytes, PcmData& out, std::string& error);

// "size=" comment value: whole milliseconds of frames at rate, so that the decoder's
// rate x size / 1000 never counts more frames than the stream holds.
uint64_t LengthMilliseconds(uint64_t frames, int rate);

// Encodes planar float channels (1 or 2, equal lengths, -1..1) to Ogg Vorbis at a VBR quality
// (-0.1..1) with the comments "size=<ms>" and title=<title>. The stream serial number is fixed
// by serial, so the same input gives the same bytes.
bool EncodeVorbis(const std::vector<const float*>& channels, size_t frames, int rate, float quality,
                  uint32_t serial, const std::string& title, std::string& out, std::string& error);
// The same with the "size=" comment's milliseconds given (music loops, see LoopSizeMilliseconds).
bool EncodeVorbis(const std::vector<const float*>& channels, size_t frames, int rate, float quality,
                  uint32_t serial, const std::string& title, uint64_t milliseconds,
                  std::string& out, std::string& error);

// The largest sample (0..1 of full scale) of an Ogg Vorbis file as a decoder gives it back:
// encoding raises peaks a little, by how much depends on the sound. -1 when it does not decode.
double DecodedPeak(const std::string& ogg);

// Encodes as EncodeVorbis does, then, while the decoded peak lies above ceiling, scales the
// channels down by what it lies above and encodes again (a few rounds at most), so that what a
// player hears stays under the ceiling. The channels are scaled in place.
bool EncodeVorbisUnder(std::vector<float*>& channels, size_t frames, int rate, float quality,
                       uint32_t serial, const std::string& title, uint64_t milliseconds,
                       double ceiling, std::string& out, std::string& error);

// A stable serial number for a file name (FNV-1a), so that every file gets its own.
uint32_t SerialFor(const std::string& name);

// Writes bytes to path through a temporary file renamed into place.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

// A folder a generator owns: created when missing, marked as its own by a hidden file, and
// refused when it holds files but not the mark (so a wrong path never loses anyone's files).
bool ClaimOutputFolder(const std::string& folder, std::string& error);
// Deletes the regular files below an owned folder that are not in keep (paths relative to
// it, '/' between folders), so a sound taken out of the catalogue leaves the pack too.
void RemoveStaleFiles(const std::string& folder, const std::set<std::string>& keep);

// Runs job(0) .. job(count - 1) on up to threads threads; every job runs even when one fails.
// A job returns false and fills its error to fail; the errors come back in job order.
bool RunJobs(size_t count, unsigned threads, const std::function<bool(size_t, std::string&)>& job,
             std::vector<std::string>& errors);

}  // namespace tools::sound
