#pragma once
// A minimal owned zero-terminated text, the string type of the particle layer.

#include <cstdint>

class CSString {
 public:
  CSString() = default;
  // Copies the zero-terminated text (null reads as empty).
  explicit CSString(const char* text);
  ~CSString();
  CSString(const CSString& other);
  CSString& operator=(const CSString& other);

  // Sets the content to count bytes followed by a zero byte; grows the buffer when needed.
  // A count of 0 (or less) only sets the length. Returns the data.
  char* Assign(int32_t count, const char* bytes);
  // Assign with the text's length.
  char* AssignCStr(const char* text);
  // The text; a constant empty text while the length is 0.
  const char* CStr() const;

  int32_t Length() const { return length_; }
  int32_t Capacity() const { return capacity_; }

 private:
  char* data_ = nullptr;
  int32_t length_ = 0;
  int32_t capacity_ = 0;  // bytes allocated, terminator included
};
