// Preloaded into the game binary by a test: SIGTERM arrives while the libraries are being
// initialised, before main, as a launcher's signal a moment after the start does.

#include <signal.h>

namespace {

[[gnu::constructor]] void EndSignalWhileTheLibrariesStart() {
  raise(SIGTERM);
}

}  // namespace
