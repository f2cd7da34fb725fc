#pragma once
// Shared objects installed beside the program and loaded on first use, so that the libraries only
// they need (FFmpeg, OpenCV) are not mapped and relocated at every launch.

#include <string>

namespace platform {

// The address of symbol in the module file_name (a plain file name, no folder) in the running
// program's own folder. The module is loaded on the first call and kept for the rest of the
// process. Null when the file is missing, cannot be loaded or lacks the symbol: the reason goes to
// *error (when given) and, on the first failure for that file, to the debug log. Any thread.
void* ModuleSymbol(const std::string& file_name, const char* symbol, std::string* error);

// The folder holding the running program, without a trailing slash; empty when it cannot be told.
std::string ProgramFolder();

}  // namespace platform
