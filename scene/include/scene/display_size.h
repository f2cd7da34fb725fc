#pragma once
// The pixel size of the display mode in use, as camera projection and picking read it at the
// moment they run, so that a resolution change takes effect at once.

#include <cstdint>
#include <functional>

namespace sg {

struct DisplaySize {
  uint32_t width = 1024;
  uint32_t height = 768;
};

// Installs where the size comes from (the display settings do at start-up); an empty function
// restores the default of 1024 x 768. Main thread.
void SetDisplaySizeSource(std::function<DisplaySize()> source);

// The current size from the installed source.
DisplaySize CurrentDisplaySize();

}  // namespace sg
