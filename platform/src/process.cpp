#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void FatalExit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace platform
