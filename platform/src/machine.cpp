/*
 * Reads hardware facts from directory trees laid out like Linux sysfs: installed memory as a count
 * of memory blocks times the block size, and the PCI ids of one display adapter. Each entry point
 * walks the root it is given and gets its values through the same number reader. A value that is
 * absent or unreadable gives no memory size, or drops that one card from the choice.
 */
#include "platform/machine.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs file as a number in base 10 or 16 ("0x" prefix allowed).
std::optional<uint64_t> ReadNumber(const fs::path& path, int base) {
  std::ifstream in(path);
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(begin, &end, base);
  // No digits leave end at begin, and overflow sets errno, which is why it is cleared first. Text
  // after the digits is ignored.
  if (end == begin || errno != 0) return std::nullopt;
  return static_cast<uint64_t>(value);
}

// "card0", "card12": a card, not one of its connectors ("card0-HDMI-A-1") nor a render node.
std::optional<unsigned> CardNumber(const std::string& name) {
  if (name.rfind("card", 0) != 0 || name.size() == 4) return std::nullopt;
  unsigned number = 0;
  for (size_t i = 4; i < name.size(); ++i) {
    // The bound is tested before the multiplication, so number stays at or below 1000009 and
    // cannot wrap. "card12" goes 0, 1, 12.
    if (name[i] < '0' || name[i] > '9' || number > 100000) return std::nullopt;
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return number;
}

}  // namespace

std::optional<uint64_t> InstalledMemoryBytes(const std::string& root) {
  const std::optional<uint64_t> block = ReadNumber(fs::path(root) / "block_size_bytes", 16);
  if (!block || *block == 0) return std::nullopt;
  std::error_code error;
  uint64_t blocks = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("memory", 0) == 0 && name.size() > 6 &&
        name.find_first_not_of("0123456789", 6) == std::string::npos) {
      ++blocks;
    }
  }
  // The division keeps the product within 64 bits; a zero block size was turned away above. 128
  // blocks of 0x8000000 bytes give 17179869184.
  if (error || blocks == 0 || blocks > std::numeric_limits<uint64_t>::max() / *block) {
    return std::nullopt;
  }
  return blocks * *block;
}

std::optional<PciIds> DisplayAdapterPciIds(const std::string& root) {
  std::error_code error;
  std::optional<PciIds> chosen;
  unsigned chosen_number = 0;
  bool chosen_boots = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    const std::optional<unsigned> number = CardNumber(entry.path().filename().string());
    if (!number) continue;
    const fs::path device = entry.path() / "device";
    const std::optional<uint64_t> vendor = ReadNumber(device / "vendor", 16);
    const std::optional<uint64_t> id = ReadNumber(device / "device", 16);
    if (!vendor || !id || *vendor > 0xFFFF || *id > 0xFFFF) continue;
    const bool boots = ReadNumber(device / "boot_vga", 10).value_or(0) == 1;
    // Directory order is unspecified, so the choice rests on the boot flag first and the lowest
    // card number second. With card0 not booting and card1 booting, card1 wins.
    const bool better =
        !chosen || (boots && !chosen_boots) || (boots == chosen_boots && *number < chosen_number);
    if (better) {
      chosen = PciIds{static_cast<uint32_t>(*vendor), static_cast<uint32_t>(*id)};
      chosen_number = *number;
      chosen_boots = boots;
    }
  }
  return chosen;
}

}  // namespace platform
