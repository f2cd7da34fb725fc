/*
 * Turns option words from files and the program's arguments into shell preferences, and writes
 * frames as 24-bit bitmaps. SetArguments and ReadOptionsFile only collect words; Parse turns them
 * into options and Apply carries these into a ShellPrefs, so the calls must come in that order.
 * The bitmap functions stand apart and share no state with CommandLine.
 */
#include "platform/shell.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/regular_file.h"

namespace platform {
namespace {

constexpr std::size_t kMaxOptionsFileBytes = 64 * 1024;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Options whose value may stand in the next word.
bool TakesValue(std::string_view name) {
  // Names are compared in lower case, as ParseOptionWords stores them. An option not listed here
  // takes a value only through '=': in "-fullscreen 0" the 0 is skipped as a stray word.
  static constexpr std::string_view kNames[] = {
      "width", "height", "posx", "posy", "quitafterframe", "qaf", "quitaftertime", "qat", "c"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool LooksLikeValue(const std::string& word) {
  if (word.empty()) return false;
  if (word[0] != '-') return true;
  // "-posx -20": a negative number is a value, not an option.
  return word.size() > 1 && (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// Accepts text only if the number fills it: "12px", " 12" and "+12" all fail. On failure *out is
// untouched, so a bad option leaves the preference as it was.
template <class Number>
bool ParseWhole(std::string_view text, Number* out) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  *out = value;
  return true;
}

// Appends the lowest count bytes of value, lowest first, whatever the machine's byte order: 54 in
// 4 bytes becomes 36 00 00 00 in hex.
void PutLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Quotes only switch blank splitting off and on and are dropped, so -a="b c" is the single word
// -a=b c. A pair of quotes with nothing between gives an empty word, which is why in_word is kept
// apart from word. An unclosed quote runs to the end of the text.
std::vector<std::string> SplitOptionWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
      continue;
    }
    if (!quoted && IsBlank(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    word += c;
    in_word = true;
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::vector<ShellOption> ParseOptionWords(const std::vector<std::string>& words) {
  std::vector<ShellOption> options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.size() < 2 || word[0] != '-') continue;
    ShellOption option;
    std::size_t equals = word.find('=');
    // For "-Width=640" equals is 6, so the 5 characters after the dash give "width".
    option.name =
        Lower(word.substr(1, equals == std::string::npos ? std::string::npos : equals - 1));
    if (equals != std::string::npos) {
      option.value = word.substr(equals + 1);
      option.has_value = true;
    } else if (TakesValue(option.name) && i + 1 < words.size() && LooksLikeValue(words[i + 1])) {
      // Stepping i here consumes the value, so that "-posx -20" does not yield a second option
      // named "20".
      option.value = words[++i];
      option.has_value = true;
    }
    options.push_back(std::move(option));
  }
  return options;
}

void CommandLine::SetArguments(std::vector<std::string> arguments) {
  arguments_ = std::move(arguments);
}

bool CommandLine::ReadOptionsFile(const std::string& path) {
  const std::optional<std::string> text = ReadRegularFile(path, kMaxOptionsFileBytes);
  if (!text) return false;
  std::vector<std::string> words = SplitOptionWords(*text);
  // Words of several files add up in the order the files are read.
  file_tokens_.insert(file_tokens_.end(), words.begin(), words.end());
  return true;
}

// Rebuilds options_ from the collected words, so it can be called again after more are added.
// Arguments go last because Apply lets a later option overwrite an earlier one: they win over the
// files.
void CommandLine::Parse() {
  options_ = ParseOptionWords(file_tokens_);
  std::vector<ShellOption> from_arguments = ParseOptionWords(arguments_);
  options_.insert(options_.end(), from_arguments.begin(), from_arguments.end());
}

void CommandLine::Apply(ShellPrefs& prefs) const {
  for (const ShellOption& option : options_) {
    const std::string& name = option.name;
    const std::string& value = option.value;
    int number = 0;
    if (name == "width" || name == "height") {
      // A window needs a positive size; anything else would divide the pointer by zero.
      if (ParseWhole(value, &number) && number > 0)
        (name == "width" ? prefs.width : prefs.height) = number;
    } else if (name == "posx" || name == "posy") {
      if (ParseWhole(value, &number)) {
        (name == "posx" ? prefs.pos_x : prefs.pos_y) = number;
        // Giving either coordinate turns centring off.
        prefs.centre = 0;
      }
    } else if (name == "fullscreen") {
      if (!option.has_value)
        prefs.fullscreen = 1;
      else if (ParseWhole(value, &number))
        prefs.fullscreen = number != 0 ? 1 : 0;
    } else if (name == "quitafterframe" || name == "qaf") {
      if (ParseWhole(value, &number)) prefs.quit_after_frame = number;
    } else if (name == "quitaftertime" || name == "qat") {
      float seconds = 0.0f;
      if (ParseWhole(value, &seconds)) prefs.quit_after_time = seconds;
    } else if (name == "c") {
      int first = 0;
      int last = 0;
      // The search starts at 1 so that a leading minus stays a sign. "10-20" splits at 2 into 10
      // and 20, while "-5" has no separator and sets both ends to -5. A range with one unreadable
      // end changes neither.
      std::size_t minus = value.find('-', 1);
      if (minus == std::string::npos) {
        if (ParseWhole(value, &first)) prefs.capture_first = prefs.capture_last = first;
      } else if (ParseWhole(std::string_view(value).substr(0, minus), &first) &&
                 ParseWhole(std::string_view(value).substr(minus + 1), &last)) {
        prefs.capture_first = first;
        prefs.capture_last = last;
      }
    }
    // "-vsync" is accepted and changes nothing: the swap interval stays 1.
  }
}

// The parts are joined as they are, so write_path must bring its own trailing slash. Frame 7
// becomes "0007"; numbers above 9999 just grow longer.
std::string CaptureFileName(const std::string& write_path, const std::string& app_name, int frame) {
  char number[16];
  std::snprintf(number, sizeof(number), "%04d", frame);
  return write_path + app_name + number + ".bmp";
}

bool WriteBitmapFile(const std::string& path, int width, int height, const uint8_t* rgb) {
  if (width <= 0 || height <= 0 || rgb == nullptr) return false;
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const uint64_t row_bytes = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  const uint64_t image_bytes = row_bytes * static_cast<uint64_t>(height);
  // Keeps the whole file, header included, within a signed 32-bit size, so the narrowing casts
  // below lose nothing. The 64-bit product itself cannot overflow for int dimensions.
  if (image_bytes > 0x7fffffffu - 54) return false;

  std::vector<uint8_t> header;
  header.reserve(54);
  header.push_back('B');
  header.push_back('M');
  PutLittleEndian(header, static_cast<uint32_t>(54 + image_bytes), 4);
  PutLittleEndian(header, 0, 4);
  PutLittleEndian(header, 54, 4);
  PutLittleEndian(header, 40, 4);
  PutLittleEndian(header, static_cast<uint32_t>(width), 4);
  // A positive height means the rows are stored from the bottom up. They are written in the order
  // of rgb, so its first row must be the bottom of the picture.
  PutLittleEndian(header, static_cast<uint32_t>(height), 4);
  PutLittleEndian(header, 1, 2);
  PutLittleEndian(header, 24, 2);
  PutLittleEndian(header, 0, 4);
  PutLittleEndian(header, static_cast<uint32_t>(image_bytes), 4);
  PutLittleEndian(header, 2835, 4);  // 72 dpi
  PutLittleEndian(header, 2835, 4);
  PutLittleEndian(header, 0, 4);
  PutLittleEndian(header, 0, 4);

  // The frame goes to a temporary name first: a full disk must not leave a truncated or empty
  // bitmap under the real name.
  const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  // One row buffer serves the whole image; its padding bytes are never written to and stay zero.
  std::vector<uint8_t> row(row_bytes, 0);
  for (int y = 0; written && y < height; ++y) {
    const uint8_t* source = rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (int x = 0; x < width; ++x) {
      // Bitmaps keep blue first.
      row[x * 3 + 0] = source[x * 3 + 2];
      row[x * 3 + 1] = source[x * 3 + 1];
      row[x * 3 + 2] = source[x * 3 + 0];
    }
    written = std::fwrite(row.data(), 1, row.size(), file) == row.size();
  }
  // The data must reach the disk before the rename, or a crash could leave the real name on an
  // incomplete file.
  written = written && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  int error = errno;
  // fclose stands on the left so that the stream is closed even when an earlier write failed.
  written = std::fclose(file) == 0 && written;
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  if (written) error = errno;
  std::remove(temporary.c_str());
  errno = error;
  return false;
}

}  // namespace platform
