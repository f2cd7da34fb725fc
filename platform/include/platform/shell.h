#pragma once
// The application-shell kit: the option record, the command line with its options file, and the
// frame dump written for the capture option.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The shell's option record. The command line and the options file set it; the window and
// device layer read it.
struct ShellPrefs {
  std::string app_name;
  std::string exit_message;
  int width = 0;   // window, pixels
  int height = 0;  // window, pixels
  int pos_x = 0;   // window, screen pixels
  int pos_y = 0;
  uint8_t fullscreen = 0;
  uint8_t off_screen = 0;
  int swap_interval = 1;
  int repeat_count = 0;
  int quit_after_frame = -1;      // -1: never
  float quit_after_time = -1.0f;  // seconds since the first view; -1: never
  int capture_first = -1;         // frame numbers; -1: none
  int capture_last = -1;
  uint8_t centre = 1;
  int frame_number = 0;
};

// One option as written: "-name=value", "-name value" or "-name".
struct ShellOption {
  std::string name;  // lower case, without the leading '-'
  std::string value;
  bool has_value = false;
};

// The command-line record: the program's arguments plus the options file's, parsed into options.
class CommandLine {
 public:
  // The program's arguments (without the program name).
  void SetArguments(std::vector<std::string> arguments);
  // Reads whitespace-separated options from a file (double quotes group words). True when the
  // file was read; a file over 64 KiB is refused.
  [[nodiscard]] bool ReadOptionsFile(const std::string& path);
  // Splits the text into options. The file's options come first, so the command line wins.
  void Parse();
  // Sets the option record from the parsed options; values that do not parse are ignored.
  void Apply(ShellPrefs& prefs) const;

  const std::vector<ShellOption>& Options() const { return options_; }

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> file_tokens_;
  std::vector<ShellOption> options_;
};

// Splits options text into words at blanks; double quotes group words and are dropped.
std::vector<std::string> SplitOptionWords(std::string_view text);

// Groups words into options; a value-taking option may take the next word as its value.
std::vector<ShellOption> ParseOptionWords(const std::vector<std::string>& words);

// Name of the dump of a captured frame: the write path, the application name and the frame
// number in four digits, ".bmp".
std::string CaptureFileName(const std::string& write_path, const std::string& app_name, int frame);

// Writes a 24-bit uncompressed bitmap file. rgb holds width * height * 3 bytes, bottom row first.
// False when the size is not positive or the file cannot be written whole.
[[nodiscard]] bool WriteBitmapFile(const std::string& path, int width, int height,
                                   const uint8_t* rgb);

}  // namespace platform
