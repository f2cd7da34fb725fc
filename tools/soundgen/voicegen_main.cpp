// zanthelo_voicegen: speaks the voice-over lines with espeak-ng in the game's two voices.
//   zanthelo_voicegen --voiceovers FILE --espeak PROGRAM --output DIR [--jobs N]
// DIR becomes the pack's "sounds" folder (files in voices/male/ and voices/female/); the tool
// owns it and removes files it no longer makes.

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/loudness.h"
#include "tools/sound_files.h"
#include "tools/voices.h"

extern char** environ;

namespace {

using namespace tools::sound;

// Speech at VBR quality 0.6 (espeak-ng's 22,050 Hz mono): lower qualities give limited speech
// back with peaks up to 4 dB higher than it was given.
constexpr float kVoiceQuality = 0.6f;

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return static_cast<bool>(file) || file.eof();
}

// Runs espeak-ng directly (no shell), the line coming from a file, so that no text of the list
// is ever read as an option or a command.
bool Speak(const std::string& espeak, const VoiceSettings& voice, const std::string& text_file,
           const std::string& wav_file, std::string& error) {
  std::string speed = std::to_string(voice.words_per_minute);
  std::string pitch = std::to_string(voice.pitch);
  std::vector<std::string> args = {espeak, "-v", voice.espeak_voice, "-s", speed,    "-p",
                                   pitch,  "-w", wav_file,           "-f", text_file};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, espeak.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    error = "cannot start " + espeak;
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = espeak + " failed";
    return false;
  }
  return true;
}

bool MakeVoice(const VoiceLine& line, size_t index, const std::string& espeak,
               const std::string& output, const std::string& work, std::string& error) {
  const VoiceSettings& voice = Voices()[line.voice];
  std::string target = std::string(voice.folder) + "/" + line.file;
  std::string stem = work + "/" + std::to_string(index);
  {
    std::ofstream text(stem + ".txt", std::ios::trunc);
    text << line.text << "\n";
    if (!text) {
      error = "cannot write " + stem + ".txt";
      return false;
    }
  }
  std::string wav;
  PcmData speech;
  if (!Speak(espeak, voice, stem + ".txt", stem + ".wav", error) || !ReadFile(stem + ".wav", wav) ||
      !ReadWav(wav, speech, error)) {
    error = target + ": " + (error.empty() ? "no speech" : error);
    return false;
  }
  Signal finished = FinishVoice(speech);
  std::string bytes;
  if (EndsWith(line.file, ".wav")) {
    Stereo mono(speech.rate);
    mono.left = finished;
    mono.right = finished;
    bytes = WavBytes(ToPcm16(mono, 1), 1, speech.rate);
  } else if (std::vector<float*> channels = {finished.data()}; !EncodeVorbisUnder(
                 channels, finished.size(), speech.rate, kVoiceQuality, SerialFor(target),
                 line.text, LengthMilliseconds(finished.size(), speech.rate),
                 VoiceFilePeak() * kVoiceOvershoot, bytes, error)) {
    error = target + ": " + error;
    return false;
  }
  return WriteFileAtomically(output + "/" + target, bytes, error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string voiceovers, espeak, output;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--voiceovers") {
      voiceovers = argv[i + 1];
    } else if (option == "--espeak") {
      espeak = argv[i + 1];
    } else if (option == "--output") {
      output = argv[i + 1];
    } else if (option == "--jobs") {
      jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[i + 1])));
    } else {
      std::fprintf(stderr, "zanthelo_voicegen: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  if (argc % 2 == 0 || voiceovers.empty() || espeak.empty() || output.empty()) {
    std::fprintf(stderr,
                 "usage: zanthelo_voicegen --voiceovers FILE --espeak PROGRAM --output DIR "
                 "[--jobs N]\n");
    return 2;
  }

  std::string xml, error;
  std::vector<VoiceLine> lines;
  if (!ReadFile(voiceovers, xml)) {
    std::fprintf(stderr, "zanthelo_voicegen: cannot read %s\n", voiceovers.c_str());
    return 1;
  }
  if (!ReadVoiceLines(xml, lines, error) || !ClaimOutputFolder(output, error)) {
    std::fprintf(stderr, "zanthelo_voicegen: %s\n", error.c_str());
    return 1;
  }
  // Scratch files in a hidden folder: the pack leaves hidden names out.
  std::string work = output + "/.work";
  std::error_code code;
  std::filesystem::create_directories(work, code);
  // espeak-ng reaches for the sound server even when it only writes a file, and without a
  // session's runtime folder the server's client makes one in the temporary folder and leaves
  // it there. Set before any job starts, so every espeak-ng inherits it.
  setenv("PULSE_RUNTIME_PATH", (work + "/pulse").c_str(), 1);

  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> errors;
  bool ok = RunJobs(
      lines.size(), jobs,
      [&](size_t i, std::string& job_error) {
        return MakeVoice(lines[i], i, espeak, output, work, job_error);
      },
      errors);
  std::filesystem::remove_all(work, code);
  for (const std::string& message : errors) {
    std::fprintf(stderr, "zanthelo_voicegen: %s\n", message.c_str());
  }
  if (!ok) return 1;

  std::set<std::string> made;
  for (const VoiceLine& line : lines)
    made.insert(std::string(Voices()[line.voice].folder) + "/" + line.file);
  RemoveStaleFiles(output, made);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("zanthelo_voicegen: %zu voice-overs in %.1f s (%u threads)\n", lines.size(), seconds,
              jobs);
  return 0;
}
