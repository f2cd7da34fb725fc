#pragma once
// Facts about this machine that stay the same across kernel and driver updates: the installed
// memory and the PCI ids of the display adapter, read from the kernel's sysfs. Any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The memory the kernel manages in hot-pluggable blocks: the block size times the number of
// blocks under root. Unlike the total the kernel reports as usable, it does not move when a new
// kernel reserves a few megabytes more. None when root has no block size or no blocks.
std::optional<uint64_t> InstalledMemoryBytes(
    const std::string& root = "/sys/devices/system/memory");

struct PciIds {
  uint32_t vendor = 0;
  uint32_t device = 0;
  bool operator==(const PciIds&) const = default;
};

// The PCI vendor and device ids of the display adapter under the DRM class folder: the card that
// the firmware booted with (boot_vga 1) when there is one, else the card with the lowest number.
// None when no card has readable ids.
std::optional<PciIds> DisplayAdapterPciIds(const std::string& root = "/sys/class/drm");

}  // namespace platform
