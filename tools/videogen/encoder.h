#pragma once
// Encoding through Debian's ffmpeg: pictures and sound go in as raw data, a finished file comes
// out. ffmpeg runs directly (no shell) and writes beside the target under a hidden name, which is
// renamed into place once it has succeeded. Build time only.

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"

namespace videogen {

// How the pictures are handed over: the game's own full-range 4:2:0 (for Theora, which the Ogg
// decoder converts back itself) or packed RGB for ffmpeg to convert as it likes.
enum class PictureFeed { kYuv420FullRange, kRgb24 };

struct EncodeJob {
  std::string ffmpeg;
  std::string output;  // the finished file
  std::string format;  // ffmpeg's muxer name
  int width = 0, height = 0, fps = 25;
  PictureFeed feed = PictureFeed::kRgb24;
  // Codec options for the pictures; empty: no picture stream.
  std::vector<std::string> video_options;
  // A WAV file for the sound and the codec options; empty: no sound stream.
  std::string sound_wav;
  std::vector<std::string> audio_options;
  // How the sound file is read (an offset in time, say).
  std::vector<std::string> sound_input_options;
};

// Encodes frame(0) .. frame(count - 1) (or only the sound when the job has no picture stream).
// False with ffmpeg's status on failure.
template <class FrameMaker>
bool Encode(const EncodeJob& job, int count, FrameMaker&& frame, std::string& error);

// The raw machinery behind Encode.
class FfmpegRun {
 public:
  ~FfmpegRun();
  bool Start(const EncodeJob& job, const std::string& temporary, std::string& error);
  bool Write(const std::vector<uint8_t>& bytes);
  bool Finish(std::string& error);

 private:
  int pid_ = -1;
  int input_ = -1;
};

bool Publish(const std::string& temporary, const std::string& output, std::string& error);
void Discard(const std::string& temporary);
std::string TemporaryBeside(const std::string& output);

template <class FrameMaker>
bool Encode(const EncodeJob& job, int count, FrameMaker&& frame, std::string& error) {
  const std::string temporary = TemporaryBeside(job.output);
  FfmpegRun run;
  if (!run.Start(job, temporary, error)) return false;
  if (!job.video_options.empty()) {
    for (int i = 0; i < count; ++i) {
      const Picture picture = frame(i);
      const std::vector<uint8_t> bytes =
          job.feed == PictureFeed::kYuv420FullRange ? ToYuv420FullRange(picture) : ToRgb24(picture);
      if (!run.Write(bytes)) break;  // ffmpeg's status says why
    }
  }
  if (!run.Finish(error)) {
    Discard(temporary);
    return false;
  }
  return Publish(temporary, job.output, error);
}

}  // namespace videogen
