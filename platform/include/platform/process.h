#pragma once
// The process as a whole: ending it on the fatal paths the game defines, the signals it
// answers, and how its heap gives memory back.

namespace platform {

// Flushes the standard streams and ends the process with the code. Never returns.
[[noreturn]] void FatalExit(int code);

// SIGTERM, SIGINT and SIGHUP (its terminal closed) ask the game to end as closing its window does
// (EndRequested); a second SIGTERM or SIGINT before the game has ended ends the process at once,
// for a game stuck where it cannot look.
// SIGXFSZ is ignored, so that a write beyond the file-size limit fails with EFBIG and takes the
// way of every other failed write; SIGPIPE too, so that a write to a closed pipe or terminal
// fails with EPIPE and the game goes on. Main thread, before any other thread starts; only the C
// library is needed, so the game runs it before the libraries' initialisers.
void InstallProcessSignals();

// Blocks of kLargeBlockBytes and more get pages of their own from now on, given back to the
// system when freed. The C library otherwise raises that bound to the size of each such block
// freed, after which a texture, a render target or a decoded file let go of stays resident in
// the heap. Smaller blocks stay in the heap: the driver takes and frees them for every draw, and
// pages of their own would cost a page fault a page each time. For the same reason the free end
// of the heap is given back only beyond kHeapSlackBytes: the library's own bound (128 KB once the
// block bound is set) had it shrink and grow again around most frames, each shrink a flush of
// every core's page tables. Every thread takes its blocks from that one heap: a heap of their own
// per thread (the library's default, up to eight per core) kept what the workers decoded and the
// driver's threads freed as holes that no other thread could reuse, some 8 MB more resident.
// Main thread, before any other thread starts.
inline constexpr int kLargeBlockBytes = 2 * 1024 * 1024;
inline constexpr int kHeapSlackBytes = 4 * kLargeBlockBytes;
void KeepLargeBlocksApart();

// Start-up is over: the heap's free end goes back to the system beyond the library's usual
// 128 KB again, so a session's peak does not carry the slack start-up needed. Main thread.
inline constexpr int kHeapTrimBytes = 128 * 1024;
void GiveBackHeapSlack();

// True once SIGTERM, SIGINT or SIGHUP arrived, or RequestEnd was called. Any thread.
bool EndRequested();

// What the first end signal does: asks the game to end. Any thread.
void RequestEnd();

}  // namespace platform
