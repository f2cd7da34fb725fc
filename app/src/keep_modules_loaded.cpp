// Sanitizer builds only. The X, GL and D-Bus libraries that SDL loads allocate memory that the
// modules they later unload still point to; once unloaded, LeakSanitizer reports those blocks as
// leaks with unreadable stacks. Keeping every module loaded until exit keeps that memory
// reachable, so the leak check sees only our own allocations.

extern "C" int dlclose(void*) {
  return 0;
}

// D-Bus keeps a buffer for the life of the process unless shut down, which SDL does not do.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}
