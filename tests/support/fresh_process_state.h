#pragma once
// Every case of every test program starts and ends on a fresh process: the shared test main
// restores the process-wide state (the service table, key states, UI state, language, display
// settings, the shell's link, clocks and generators) around each case, so no fixture lists
// resets and a case cannot leak what it set into the next one. A case that plays a restart of
// the game inside itself, or a harness that hands the process on to the next one, calls
// RestoreProcessState() where the new process would begin.

namespace testing_support {

void RestoreProcessState();

}  // namespace testing_support
