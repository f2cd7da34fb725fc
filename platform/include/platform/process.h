#pragma once
// Ending the process on the fatal paths the game defines.

namespace platform {

// Flushes the standard streams and ends the process with the code. Never returns.
[[noreturn]] void FatalExit(int code);

}  // namespace platform
