/*
 * An owned, zero-terminated string whose buffer grows when needed and is kept when the text gets
 * shorter or empty. The copy operations and AssignCStr all go through Assign, which keeps the
 * length, capacity and terminator in step.
 */
#include "core/cs_string.h"

#include <cstring>

namespace {

int32_t TextLength(const char* text) {
  return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text));
}

}  // namespace

CSString::CSString(const char* text) {
  length_ = TextLength(text);
  // The capacity counts the terminator, which the zeroed allocation supplies here.
  capacity_ = length_ + 1;
  data_ = new char[static_cast<size_t>(capacity_)]();
  if (length_ > 0) std::memcpy(data_, text, static_cast<size_t>(length_));
}

CSString::~CSString() {
  delete[] data_;
}

CSString::CSString(const CSString& other) {
  Assign(other.length_, other.CStr());
}

CSString& CSString::operator=(const CSString& other) {
  if (this != &other) Assign(other.length_, other.CStr());
  return *this;
}

char* CSString::Assign(int32_t count, const char* bytes) {
  if (count <= 0 || bytes == nullptr) {
    // The text reads empty from now on; the buffer stays for reuse.
    length_ = 0;
    return data_;
  }
  // A 5-character text needs 6 bytes; a buffer that already has them is reused.
  if (capacity_ < count + 1) {
    char* grown = new char[static_cast<size_t>(count) + 1];
    delete[] data_;
    data_ = grown;
    capacity_ = count + 1;
  }
  // memmove: the bytes may come from this string's own buffer.
  std::memmove(data_, bytes, static_cast<size_t>(count));
  data_[count] = '\0';
  length_ = count;
  return data_;
}

char* CSString::AssignCStr(const char* text) {
  return Assign(TextLength(text), text);
}

const char* CSString::CStr() const {
  // The length decides, not the buffer: after an empty assignment the buffer may still hold the
  // old text.
  return length_ > 0 ? data_ : "";
}
