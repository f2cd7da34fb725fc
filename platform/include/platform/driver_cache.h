#pragma once
// The GL driver's own shader cache on disk. Mesa keeps an index of its cache as a file it maps
// into memory, made at its full size without reserving the disk behind it; on a full disk the
// first touch of a page the file system cannot back ends the process with SIGBUS, before any
// window or message. Before GL starts, the index is therefore backed whole, and where that cannot
// be done the driver's cache is switched off for the run (the game keeps its own program cache).

#include <string>

namespace platform {

struct DriverCacheCheck {
  enum class Outcome {
    kNotInUse,     // the driver keeps no mapped index: its cache is off or of another kind
    kWhole,        // every page of the index is backed: writes through the map cannot fail
    kSwitchedOff,  // it could not be backed: MESA_SHADER_CACHE_DISABLE is set for this run
  };
  Outcome outcome = Outcome::kNotInUse;
  std::string index;   // the index file, by the driver's rules
  std::string reason;  // why it was switched off
};

// The index file the driver would map, by its rules from the environment and the password
// database; "" when its disk cache is off or keeps no such index.
std::string DriverCacheIndexPath();

// Backs the index whole (making its folders and the file when missing) or switches the cache
// off. Main thread, before any GL context and before other threads start: it may set an
// environment variable. One stat when the index is already whole.
DriverCacheCheck PrepareDriverShaderCache();

}  // namespace platform
