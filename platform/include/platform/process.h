#pragma once
// The process as a whole: ending it on the fatal paths the game defines, and the signals it
// answers.

namespace platform {

// Flushes the standard streams and ends the process with the code. Never returns.
[[noreturn]] void FatalExit(int code);

// SIGTERM and SIGINT ask the game to end as closing its window does (EndRequested); a second one
// before the game has ended ends the process at once, for a game stuck where it cannot look.
// SIGXFSZ is ignored, so that a write beyond the file-size limit fails with EFBIG and takes the
// way of every other failed write. Main thread, before any other thread starts.
void InstallProcessSignals();

// True once SIGTERM or SIGINT arrived, or RequestEnd was called. Any thread.
bool EndRequested();

// What the first SIGTERM or SIGINT does: asks the game to end. Any thread.
void RequestEnd();

// Test hook: forgets the request to end.
void ForgetEndRequest();

}  // namespace platform
