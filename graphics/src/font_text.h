#pragma once
// Small scanners over the lines of font description files. Nothing here reads past the view it
// is given, and numbers saturate instead of overflowing.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Graphics::font_text {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The next line of text up to (not including) '\n'; false once the text is used up. A final
// '\n' ends the last line rather than starting an empty one.
inline bool NextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  size_t end = text.find('\n');
  if (end == std::string_view::npos) {
    line = text;
    text = {};
  } else {
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
  }
  return true;
}

// A leading decimal integer: optional sign, then at least one digit; the rest is ignored.
// Saturates at +-2^40, far beyond every field, so the caller's narrowing stays defined.
inline std::optional<int64_t> LeadingInteger(std::string_view text, size_t* used = nullptr) {
  constexpr int64_t kLimit = int64_t{1} << 40;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  size_t digits_start = i;
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (value < kLimit) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits_start) return std::nullopt;
  if (value > kLimit) value = kLimit;
  if (used != nullptr) *used = i;
  return negative ? -value : value;
}

// Whitespace-separated words of one line.
class Words {
 public:
  explicit Words(std::string_view line) : rest_(line) {}
  bool Next(std::string_view& word) {
    size_t i = 0;
    while (i < rest_.size() && IsBlank(rest_[i])) ++i;
    size_t start = i;
    while (i < rest_.size() && !IsBlank(rest_[i])) ++i;
    word = rest_.substr(start, i - start);
    rest_.remove_prefix(i);
    return !word.empty();
  }

 private:
  std::string_view rest_;
};

// Matching in the manner of a scanf format: a blank in a pattern matches any run of blanks
// (none included), other pattern characters must match one by one; numbers and words skip
// leading blanks first.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  bool Literal(std::string_view pattern) {
    for (char p : pattern) {
      if (IsBlank(p)) {
        SkipBlanks();
      } else if (!rest_.empty() && rest_.front() == p) {
        rest_.remove_prefix(1);
      } else {
        return false;
      }
    }
    return true;
  }

  // An int, saturated to the 32-bit range.
  bool Int(int32_t& out) {
    SkipBlanks();
    size_t used = 0;
    std::optional<int64_t> value = LeadingInteger(rest_, &used);
    if (!value) return false;
    rest_.remove_prefix(used);
    if (*value > INT32_MAX) {
      out = INT32_MAX;
    } else if (*value < INT32_MIN) {
      out = INT32_MIN;
    } else {
      out = static_cast<int32_t>(*value);
    }
    return true;
  }

  // One run of non-blank characters; false when there is none.
  bool Word(std::string_view& out) {
    SkipBlanks();
    size_t i = 0;
    while (i < rest_.size() && !IsBlank(rest_[i])) ++i;
    if (i == 0) return false;
    out = rest_.substr(0, i);
    rest_.remove_prefix(i);
    return true;
  }

 private:
  void SkipBlanks() {
    while (!rest_.empty() && IsBlank(rest_.front())) rest_.remove_prefix(1);
  }
  std::string_view rest_;
};

}  // namespace Graphics::font_text
