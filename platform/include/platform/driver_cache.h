#pragma once
// The GL driver's own shader cache on disk. Mesa keeps an index of its cache as a file it maps
// into memory, made at its full size without reserving the disk behind it; on a full disk the
// first touch of a page the file system cannot back ends the process with SIGBUS, before any
// window or message. Before GL starts, an index the driver made is therefore backed whole; a new
// one is left to the driver only where its disk has room; otherwise the driver's cache is
// switched off for the run (the game keeps its own program cache).

#include <string>

namespace platform {

struct DriverCacheCheck {
  enum class Outcome {
    kNotInUse,      // the driver keeps no mapped index: its cache is off or of another kind
    kWhole,         // every page of the index is backed: writes through the map cannot fail
    kLeftToDriver,  // no index yet, and its disk has room for the driver to make one
    kSwitchedOff,   // it could not be backed: MESA_SHADER_CACHE_DISABLE is set for this run
  };
  Outcome outcome = Outcome::kNotInUse;
  std::string index;   // the index file, by the driver's rules
  std::string reason;  // why it was switched off
};

// The index file the driver would map, by its rules from the environment and the password
// database; "" when its disk cache is off or keeps no such index.
std::string DriverCacheIndexPath();

// Backs an existing index whole, or for a missing one looks at the room on its disk; switches
// the cache off where neither will do. Makes no file of the driver's. Main thread, before any GL
// context and before other threads start: it may set an environment variable. One stat when
// the index is already whole.
DriverCacheCheck PrepareDriverShaderCache();

}  // namespace platform
