/*
 * Runs ffmpeg as a child process that reads raw pictures from a pipe and writes a temporary file,
 * which then replaces the target. Start builds the command line and spawns the child, Write feeds
 * the pipe, and Finish closes it and collects the exit status. Only after Finish succeeds may
 * Publish rename the file; after a failure Discard removes it. FfmpegRun owns the pipe end and the
 * process, with -1 marking either as absent.
 */
#include "encoder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace videogen {

// Turns out/a.ogv into out/.a.ogv.tmp. Staying in the target's directory lets the later rename
// work without crossing file systems.
std::string TemporaryBeside(const std::string& output) {
  const std::filesystem::path path(output);
  return (path.parent_path() / ("." + path.filename().string() + ".tmp")).string();
}

bool Publish(const std::string& temporary, const std::string& output, std::string& error) {
  std::error_code code;
  std::filesystem::rename(temporary, output, code);
  if (code) {
    std::filesystem::remove(temporary, code);
    error = "cannot move the encoded file to " + output;
    return false;
  }
  return true;
}

// Errors are ignored because ffmpeg may have failed before it created the file.
void Discard(const std::string& temporary) {
  std::error_code code;
  std::filesystem::remove(temporary, code);
}

// Closes the pipe and reaps the child when a caller leaves early; after an explicit Finish it does
// nothing.
FfmpegRun::~FfmpegRun() {
  std::string ignored;
  Finish(ignored);
}

bool FfmpegRun::Start(const EncodeJob& job, const std::string& temporary, std::string& error) {
  std::error_code code;
  // A failure here is not reported at once; it shows when ffmpeg cannot open its output.
  std::filesystem::create_directories(std::filesystem::path(job.output).parent_path(), code);
  // Same input, same bytes: no version strings, no random stream serials, one thread.
  std::vector<std::string> args = {job.ffmpeg, "-hide_banner", "-loglevel",
                                   "error",    "-nostdin",     "-y"};
  const bool pictures = !job.video_options.empty();
  if (pictures) {
    // Raw video has no header, so format, size and rate must be given, and before the -i they
    // belong to.
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt",
                             job.feed == PictureFeed::kYuv420FullRange ? "yuv420p" : "rgb24", "-s",
                             std::to_string(job.width) + "x" + std::to_string(job.height), "-r",
                             std::to_string(job.fps), "-i", "pipe:0"});
  }
  const bool sound = !job.sound_wav.empty();
  if (sound) {
    args.insert(args.end(), job.sound_input_options.begin(), job.sound_input_options.end());
    args.insert(args.end(), {"-i", job.sound_wav});
  }
  // Inputs are numbered in the order they were added, so sound is input 1 beside pictures and
  // input 0 alone.
  int index = 0;
  if (pictures) args.insert(args.end(), {"-map", std::to_string(index++) + ":v"});
  if (sound) args.insert(args.end(), {"-map", std::to_string(index++) + ":a"});
  args.insert(args.end(), job.video_options.begin(), job.video_options.end());
  args.insert(args.end(), job.audio_options.begin(), job.audio_options.end());
  // The muxer is named outright because the .tmp ending tells ffmpeg nothing about the format.
  args.insert(args.end(), {"-threads", "1", "-map_metadata", "-1", "-fflags", "+bitexact", "-flags",
                           "+bitexact", "-f", job.format, temporary});

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    error = "cannot make a pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
  // If the child kept a copy of the write end, it would never see the end of its own input.
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until the spawn returns.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      posix_spawnp(&pid, job.ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read end closed, a write cannot block on a full pipe after the child has
  // gone.
  close(pipe_ends[0]);
  if (spawned != 0) {
    close(pipe_ends[1]);
    error = "cannot start " + job.ffmpeg;
    return false;
  }
  pid_ = pid;
  input_ = pipe_ends[1];
  return true;
}

bool FfmpegRun::Write(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A pipe may take only part of the buffer, so the loop goes on from the bytes already accepted
    // and retries after an interrupting signal.
    const ssize_t written = write(input_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

bool FfmpegRun::Finish(std::string& error) {
  if (input_ >= 0) {
    // Closing comes before waiting: ffmpeg finishes its file on end of input, and waiting first
    // would leave both processes waiting for each other.
    close(input_);
    input_ = -1;
  }
  if (pid_ < 0) return true;
  int status = 0;
  const pid_t waited = waitpid(pid_, &status, 0);
  // Cleared whatever the outcome, so a later call returns true without waiting; only the first
  // result tells whether encoding worked.
  pid_ = -1;
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "ffmpeg failed";
    return false;
  }
  return true;
}

}  // namespace videogen
