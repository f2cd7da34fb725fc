/*
 * Gives one set of stdio-like calls two backings: a real file when the mode writes, a caller's
 * byte buffer when it reads. Open makes the choice, and every later call tests the file pointer
 * first, forwarding to stdio when it is set and otherwise working on the position within the
 * buffer. The buffer is not copied, so it must outlive the stream.
 */
#include "headtracking/memory_file_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

MemoryFileStream* MemoryFileStream::Create(const char* mode, const char* name,
                                           const uint8_t* buffer, int32_t size) {
  auto* stream = new (std::nothrow) MemoryFileStream;
  if (stream == nullptr) return nullptr;
  Open(stream, mode, name, buffer, size);
  // Neither backing is there when the file could not be opened, the name is null or the read
  // buffer is null. A buffer of size 0 still gives a stream, one that is at its end from the
  // start.
  if (stream->file == nullptr && stream->data == nullptr) {
    Close(stream);
    return nullptr;
  }
  return stream;
}

void MemoryFileStream::Open(MemoryFileStream* stream, const char* mode, const char* name,
                            const uint8_t* buffer, int32_t size) {
  *stream = MemoryFileStream{};
  // The letters w and a alone decide, so "r+" still reads from memory and ignores the name.
  const bool writing =
      mode != nullptr && (std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr);
  if (writing) {
    if (name != nullptr) stream->file = std::fopen(name, mode);
    return;
  }
  stream->data = buffer;
  // A negative size would make every read position look valid.
  stream->size = buffer != nullptr ? std::max(size, 0) : 0;
}

int MemoryFileStream::Getc(uint8_t* out, MemoryFileStream* stream) {
  if (stream->file != nullptr) return std::fread(out, 1, 1, stream->file) == 1 ? 1 : 0;
  if (stream->position >= stream->size) return 0;
  *out = stream->data[stream->position++];
  return 1;
}

char* MemoryFileStream::Gets(char* text, int32_t max_count, MemoryFileStream* stream) {
  if (stream->file != nullptr) return std::fgets(text, max_count, stream->file);
  if (stream->position >= stream->size || max_count <= 0) return nullptr;
  if (max_count == 1) {
    text[0] = '\0';
    return text;
  }
  int32_t count = 0;
  // One place is kept for the terminator: with max_count 4 and "abcdef", the first call gives
  // "abc" and the next "def".
  while (count < max_count - 1) {
    uint8_t byte = 0;
    if (Getc(&byte, stream) == 0) {
      if (count == 0) return nullptr;
      break;
    }
    text[count++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  text[count] = '\0';
  return text;
}

int MemoryFileStream::Seek(MemoryFileStream* stream, int origin, int32_t offset) {
  if (stream->file != nullptr) return std::fseek(stream->file, offset, origin);
  int64_t position = 0;
  switch (origin) {
    case 0:
      position = offset;
      break;
    case 1:
      position = int64_t{stream->position} + offset;
      break;
    case 2:
      // In memory the offset counts back from the end: size 100 and offset 10 give position 90.
      position = int64_t{stream->size} - offset;
      break;
    default:
      return -1;
  }
  stream->position = static_cast<int32_t>(std::clamp<int64_t>(position, 0, stream->size));
  return 0;
}

int32_t MemoryFileStream::Tell(MemoryFileStream* stream) {
  if (stream->file != nullptr) return static_cast<int32_t>(std::ftell(stream->file));
  return stream->position;
}

bool MemoryFileStream::Eof(MemoryFileStream* stream) {
  if (stream->file != nullptr) return std::feof(stream->file) != 0;
  // True as soon as the last byte has been taken, whereas feof needs a read that failed.
  return stream->position >= stream->size;
}

void MemoryFileStream::Rewind(MemoryFileStream* stream) {
  if (stream->file != nullptr) {
    std::rewind(stream->file);
    return;
  }
  stream->position = 0;
}

int MemoryFileStream::Puts(MemoryFileStream* stream, const char* text) {
  if (stream->file == nullptr) return 0;
  const int result = std::fputs(text, stream->file);
  return result < 0 ? 0 : result;
}

void MemoryFileStream::Close(MemoryFileStream* stream) {
  if (stream == nullptr) return;
  if (stream->file != nullptr) std::fclose(stream->file);
  delete stream;
}
