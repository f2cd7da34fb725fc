#pragma once
// Debug log lines with a source location, the watched critical-section entry, and fatal errors.

#include <mutex>

// Writes "LOG AT: [file][line]: message \n" to the debug output; a null format logs "INTERNAL!".
// The location travels with the call, so threads cannot mix them up. Allocation free; any thread.
void LogAt(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// As LogAt with the prefix "ERROR AT:".
void ErrorAt(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

#define LOG_HERE(...) LogAt(__FILE__, __LINE__, __VA_ARGS__)
#define ERROR_HERE(...) ErrorAt(__FILE__, __LINE__, __VA_ARGS__)

// Enters the lock, blocked on it as long as it takes; every 100 ms of waiting logs "Possible
// deadlock in EnterCS ! [file][line]". Never gives up. Any thread.
void EnterCS(std::recursive_timed_mutex& lock, const char* caller_file, int caller_line);

// When ok is false: the "Game Error!" box with the formatted message, then exit code 1.
void FatalCheck(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The "Game Error!" box with the text, then exit code 1.
[[noreturn]] void FatalError(const char* text);

// An exception escaping one of the boost libraries: a fatal error naming its text.
[[noreturn]] void FatalBoostException(const char* what);
