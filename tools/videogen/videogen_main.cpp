// zanthelo_videogen: makes the game's videos with Debian's ffmpeg.
//   zanthelo_videogen --ffmpeg PROGRAM --intro OUT.ogv --title-face FONT [--facts FILE]
//                     [--head OUT --head-bytes N]
//     the intro (Theora and Vorbis in Ogg); --facts writes what the pictures hold (count, size,
//     mean colour of the first and last) for the tests; --head writes the file's first N bytes
//     (a seed for the Ogg decoder's fuzzer).
//   zanthelo_videogen --backdrop OUT.png
//     the plain black picture the intro screen lays under the video (the bars around it).
//   zanthelo_videogen --ffmpeg PROGRAM --fixtures DIR
//     the small test videos in each container the game reads, with DIR/facts.txt.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encoder.h"
#include "fixture.h"
#include "intro.h"
#include "output_file.h"
#include "tools/sound_files.h"

namespace {

using namespace videogen;

void WriteRgb(std::ofstream& out, const char* key, Rgb c) {
  out << key << ' ' << c.r << ' ' << c.g << ' ' << c.b << '\n';
}

bool WriteFacts(const std::string& path, int frames, int width, int height, int fps, Rgb first,
                Rgb last, const std::string& extra) {
  std::error_code code;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), code);
  std::ofstream out(path, std::ios::trunc);
  out << "frames " << frames << "\nsize " << width << ' ' << height << "\nfps " << fps << '\n';
  WriteRgb(out, "first", first);
  WriteRgb(out, "last", last);
  out << extra;
  return static_cast<bool>(out);
}

// Where ffmpeg reads the sound from: outside the output folders, which the pack takes whole.
std::string SoundFileFor(const std::string& what) {
  return (std::filesystem::temp_directory_path() /
          ("zanthelo_videogen_" + what + "_" + std::to_string(getpid()) + ".wav"))
      .string();
}

// The sound as a WAV file that ffmpeg reads; removed again by the caller.
bool WriteSound(const tools::sound::Stereo& sound, const std::string& path, std::string& error) {
  return tools::sound::WriteFileAtomically(
      path, tools::sound::WavBytes(tools::sound::ToPcm16(sound, 2), 2, sound.rate()), error);
}

bool MakeIntro(const std::string& ffmpeg, const std::string& output, const std::string& face,
               const std::string& facts, const std::string& head, long head_bytes,
               std::string& error) {
  IntroArt art;
  if (!art.Prepare(face, error)) return false;
  const std::string wav = SoundFileFor("intro");
  if (!WriteSound(IntroSound(), wav, error)) return false;
  EncodeJob job;
  job.ffmpeg = ffmpeg;
  job.output = output;
  job.format = "ogg";
  job.width = kIntroWidth;
  job.height = kIntroHeight;
  job.fps = kIntroFps;
  job.feed = PictureFeed::kYuv420FullRange;
  job.video_options = {"-c:v", "libtheora", "-q:v", "7"};
  job.sound_wav = wav;
  job.audio_options = {"-c:a", "libvorbis", "-q:a", "4"};
  const bool encoded = Encode(
      job, kIntroFrames, [&art](int i) { return art.Frame(i); }, error);
  std::error_code code;
  std::filesystem::remove(wav, code);
  if (!encoded) return false;
  if (!facts.empty() &&
      !WriteFacts(facts, kIntroFrames, kIntroWidth, kIntroHeight, kIntroFps,
                  MeanBytes(art.Frame(0)), MeanBytes(art.Frame(kIntroFrames - 1)), "")) {
    error = "cannot write " + facts;
    return false;
  }
  if (!head.empty()) {
    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(head_bytes));
    in.read(bytes.data(), head_bytes);
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (!tools::WriteOutputFile(head, bytes)) {
      error = "cannot write " + head;
      return false;
    }
  }
  return true;
}

bool MakeBackdrop(const std::string& output, std::string& error) {
  constexpr uint32_t kSide = 16;
  uiart::Canvas canvas(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) canvas.Blend(x, y, {0, 0, 0, 1}, 1.0f);
  if (!tools::WriteOutputFile(output, uiart::EncodePng(canvas))) {
    error = "cannot write " + output;
    return false;
  }
  return true;
}

bool MakeFixtures(const std::string& ffmpeg, const std::string& folder, std::string& error) {
  const std::string wav = SoundFileFor("fixtures");
  if (!WriteSound(FixtureSound(), wav, error)) return false;
  struct Fixture {
    const char* name;
    const char* format;
    PictureFeed feed;
    std::vector<std::string> video;
    std::vector<std::string> audio;
    std::vector<std::string> sound_input = {};
  };
  const std::vector<std::string> theora = {"-c:v", "libtheora", "-q:v", "8"};
  const std::vector<std::string> vorbis = {"-c:a", "libvorbis", "-q:a", "3"};
  const std::vector<Fixture> fixtures = {
      // The Ogg decoder's: pictures and sound, pictures only, sound only.
      {"av.ogv", "ogg", PictureFeed::kYuv420FullRange, theora, vorbis},
      {"silent.ogv", "ogg", PictureFeed::kYuv420FullRange, theora, {}},
      {"sound.ogg", "ogg", PictureFeed::kRgb24, {}, vorbis},
      // The general decoder's containers, and one without pictures.
      {"av.webm",
       "webm",
       PictureFeed::kRgb24,
       {"-c:v", "libvpx", "-b:v", "600k", "-deadline", "good", "-cpu-used", "2"},
       vorbis},
      {"av.mp4",
       "mp4",
       PictureFeed::kRgb24,
       {"-c:v", "mpeg4", "-q:v", "2"},
       {"-c:a", "aac", "-b:a", "128k"}},
      {"av.avi", "avi", PictureFeed::kRgb24, {"-c:v", "mjpeg", "-q:v", "2"}, {"-c:a", "pcm_s16le"}},
      {"sound.mkv", "matroska", PictureFeed::kRgb24, {}, vorbis},
      // Sound that begins only after the last picture: every sound packet follows the pictures.
      {"late_sound.mkv",
       "matroska",
       PictureFeed::kRgb24,
       {"-c:v", "mpeg4", "-q:v", "2"},
       vorbis,
       {"-itsoffset", "3"}},
  };
  bool ok = true;
  for (const Fixture& fixture : fixtures) {
    EncodeJob job;
    job.ffmpeg = ffmpeg;
    job.output = folder + "/" + fixture.name;
    job.format = fixture.format;
    job.width = kFixtureWidth;
    job.height = kFixtureHeight;
    job.fps = kFixtureFps;
    job.feed = fixture.feed;
    job.video_options = fixture.video;
    if (!fixture.audio.empty()) job.sound_wav = wav;
    job.audio_options = fixture.audio;
    job.sound_input_options = fixture.sound_input;
    if (!Encode(job, kFixtureFrames, FixtureFrame, error)) {
      error = std::string(fixture.name) + ": " + error;
      ok = false;
      break;
    }
  }
  std::error_code code;
  std::filesystem::remove(wav, code);
  if (!ok) return false;
  std::string extra = "band " + std::to_string(kFixtureBandRows);
  const Rgb band = MeanBytes([] {
    Picture top(kFixtureWidth, kFixtureBandRows);
    const Picture frame = FixtureFrame(0);
    for (int y = 0; y < kFixtureBandRows; ++y)
      for (int x = 0; x < kFixtureWidth; ++x) top.At(x, y) = frame.At(x, y);
    return top;
  }());
  extra += " " + std::to_string(band.r) + " " + std::to_string(band.g) + " " +
           std::to_string(band.b) + "\nflashes";
  for (int flash : kFixtureFlashFrames) extra += " " + std::to_string(flash);
  extra += "\n";
  if (!WriteFacts(folder + "/facts.txt", kFixtureFrames, kFixtureWidth, kFixtureHeight, kFixtureFps,
                  MeanBytes(FixtureFrame(0)), MeanBytes(FixtureFrame(kFixtureFrames - 1)), extra)) {
    error = "cannot write the facts";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A failing ffmpeg closes its end of the pipe: its status tells why, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  std::string ffmpeg, intro, face, facts, head, fixtures, backdrop;
  long head_bytes = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--ffmpeg") {
      ffmpeg = value;
    } else if (option == "--intro") {
      intro = value;
    } else if (option == "--title-face") {
      face = value;
    } else if (option == "--facts") {
      facts = value;
    } else if (option == "--head") {
      head = value;
    } else if (option == "--head-bytes") {
      head_bytes = std::atol(value.c_str());
    } else if (option == "--backdrop") {
      backdrop = value;
    } else if (option == "--fixtures") {
      fixtures = value;
    } else {
      std::fprintf(stderr, "zanthelo_videogen: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  std::string error;
  if (!backdrop.empty() && intro.empty() && fixtures.empty()) {
    if (MakeBackdrop(backdrop, error)) return 0;
    std::fprintf(stderr, "zanthelo_videogen: %s\n", error.c_str());
    return 1;
  }
  if (ffmpeg.empty() || (intro.empty() == fixtures.empty()) || (!intro.empty() && face.empty()) ||
      (!head.empty() && head_bytes <= 0)) {
    std::fprintf(stderr,
                 "usage: zanthelo_videogen --ffmpeg PROGRAM (--intro OUT --title-face FONT "
                 "[--facts FILE] [--head OUT --head-bytes N] | --fixtures DIR) | "
                 "--backdrop OUT.png\n");
    return 2;
  }
  std::error_code code;
  if (!fixtures.empty()) std::filesystem::create_directories(fixtures, code);
  const bool made = !intro.empty() ? MakeIntro(ffmpeg, intro, face, facts, head, head_bytes, error)
                                   : MakeFixtures(ffmpeg, fixtures, error);
  if (!made) {
    std::fprintf(stderr, "zanthelo_videogen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
