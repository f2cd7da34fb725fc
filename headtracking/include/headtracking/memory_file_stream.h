#pragma once
// A small stream that is either a stdio file (for writing) or a read-only view of a caller's
// buffer, with the line-reading, seeking and end tests a text reader needs. The cascades read
// through it come from the mounted archives, where no file name reaches them. One thread at a
// time; the buffer must outlive the stream.

#include <cstdint>
#include <cstdio>

struct MemoryFileStream {
  // A new stream opened with Open; null when neither a file was opened nor a buffer given.
  static MemoryFileStream* Create(const char* mode, const char* name, const uint8_t* buffer,
                                  int32_t size);
  // Every field zero; a mode containing "w" or "a" opens the named file, anything else makes a
  // memory stream over the buffer.
  static void Open(MemoryFileStream* stream, const char* mode, const char* name,
                   const uint8_t* buffer, int32_t size);
  // 1 with the next byte in out, 0 at the end.
  static int Getc(uint8_t* out, MemoryFileStream* stream);
  // Up to max_count - 1 bytes, through the first newline, zero-terminated; null at the end.
  static char* Gets(char* text, int32_t max_count, MemoryFileStream* stream);
  // Origin 0 start, 1 current, 2 end (the offset counting back from the end). A memory stream
  // clamps the position to 0..size. 0, or -1 for any other origin.
  static int Seek(MemoryFileStream* stream, int origin, int32_t offset);
  static int32_t Tell(MemoryFileStream* stream);
  static bool Eof(MemoryFileStream* stream);
  static void Rewind(MemoryFileStream* stream);
  // Writes to a file stream; a memory stream writes nothing and answers 0.
  static int Puts(MemoryFileStream* stream, const char* text);
  // Closes the file and frees the stream; the buffer stays the caller's. Null does nothing.
  static void Close(MemoryFileStream* stream);

  std::FILE* file = nullptr;
  const uint8_t* data = nullptr;  // not owned
  int32_t size = 0;
  int32_t position = 0;
};
