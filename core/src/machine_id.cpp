/*
 * Describes the machine in one line of text and hashes that line into a 64-bit id.
 * GatherMachineFacts collects processor, memory and display adapter, ComposeSystemInfoString joins
 * them, and SystemInfoString keeps the first result for the life of the process. The adapter
 * therefore has to be set before the first call of SystemInfoString or ComputeMachineId, or it has
 * no part in the id. A mutex guards the adapter and the text, while the id is atomic.
 */
#include "core/machine_id.h"

#include <sys/sysinfo.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "core/hashes.h"
#include "platform/machine.h"
#include "platform/process_state.h"

namespace {

struct MachineState {
  std::mutex mutex;
  std::optional<DisplayAdapterInfo> adapter;
  std::optional<std::string> description;
  std::atomic<uint64_t> id{0};
};

MachineState& State() {
  return platform::ProcessState<MachineState>();
}

// Drops leading spaces, shrinks runs of spaces to one and stops at the first zero character. "
// Fast   CPU " becomes "Fast CPU ", so a single trailing space stays.
std::string NormaliseBrand(const std::string& raw) {
  std::string brand;
  for (char c : raw) {
    if (c == '\0') break;
    if (c == ' ' && (brand.empty() || brand.back() == ' ')) continue;
    brand.push_back(c);
  }
  return brand;
}

#if defined(__x86_64__) || defined(__i386__)
// On false neither string has been touched, so the caller can fill both from /proc/cpuinfo.
bool ReadCpuid(std::string& vendor, std::string& brand) {
  unsigned int eax, ebx, ecx, edx;
  const auto max_leaf = static_cast<unsigned int>(__get_cpuid_max(0, nullptr));
  if (max_leaf < 1) return false;
  __cpuid(0, eax, ebx, ecx, edx);
  char vendor_chars[12];
  // CPUID leaf 0 returns the vendor text in the order EBX, EDX, ECX, so copying the registers
  // alphabetically would scramble it.
  std::memcpy(vendor_chars, &ebx, 4);
  std::memcpy(vendor_chars + 4, &edx, 4);
  std::memcpy(vendor_chars + 8, &ecx, 4);
  __cpuid(1, eax, ebx, ecx, edx);
  if (edx == 0) return false;
  vendor.assign(vendor_chars, 12);
  // The brand text takes three extended leaves of 16 bytes each. A processor without them leaves
  // brand empty, and ComposeSystemInfoString then uses the vendor in its place.
  if (static_cast<unsigned int>(__get_cpuid_max(0x80000000, nullptr)) >= 0x80000004u) {
    char brand_chars[48];
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
      unsigned int regs[4];
      __cpuid(0x80000002 + leaf, regs[0], regs[1], regs[2], regs[3]);
      std::memcpy(brand_chars + 16 * leaf, regs, 16);
    }
    brand.assign(brand_chars, 48);
  }
  return true;
}
#endif

// Processors without CPUID: the kernel's description.
void ReadProcCpuinfo(std::string& vendor, std::string& brand) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  auto value_of = [](const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return std::string();
    const auto start = text.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : text.substr(start);
  };
  // Reading stops once both values are found, so on a machine with many processors the first one
  // listed decides.
  while (std::getline(cpuinfo, line) && (vendor.empty() || brand.empty())) {
    if (vendor.empty() &&
        (line.rfind("vendor_id", 0) == 0 || line.rfind("CPU implementer", 0) == 0)) {
      vendor = value_of(line);
    } else if (brand.empty() && (line.rfind("model name", 0) == 0 || line.rfind("Model", 0) == 0)) {
      brand = value_of(line);
    }
  }
}

}  // namespace

std::string StableAdapterName(std::string_view renderer) {
  std::string_view name = renderer;
  // Drivers append versions and build details in parentheses: "llvmpipe (LLVM 15.0.6, 256
  // bits)", "... (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)". Only a group that ends the
  // text and stands after a space goes, so "Intel(R) UHD Graphics 620" keeps its "(R)".
  while (!name.empty() && name.back() == ')') {
    // Scans backwards and counts the depth, so a nested group goes as a whole: "Card (a (b))"
    // becomes "Card". Without a matching opening parenthesis the name stays as it is.
    int depth = 0;
    size_t open = std::string_view::npos;
    for (size_t i = name.size(); i-- > 0;) {
      if (name[i] == ')') ++depth;
      if (name[i] == '(' && --depth == 0) {
        open = i;
        break;
      }
    }
    if (open == std::string_view::npos || open == 0 || name[open - 1] != ' ') break;
    std::string_view rest = name.substr(0, open);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    // A text made up of nothing but a group is kept, so that the name does not become empty.
    if (rest.empty()) break;
    name = rest;
  }
  return std::string(name);
}

// A block is 128 MiB, so 900 MiB becomes 1024 MiB and an exact multiple stays the same. Values too
// close to the maximum for the addition are returned unchanged instead of wrapping to a small
// number.
uint64_t RoundUpToMemoryBlock(uint64_t bytes) {
  constexpr uint64_t kBlock = uint64_t{128} << 20;
  if (bytes > std::numeric_limits<uint64_t>::max() - (kBlock - 1)) return bytes;
  return (bytes + kBlock - 1) / kBlock * kBlock;
}

// The id is a hash of this text, so a change in order, spacing or number format gives machines a
// new id. A missing fact leaves an empty part between its spaces, which keeps the other parts in
// place.
std::string ComposeSystemInfoString(const MachineFacts& facts) {
  std::string brand = NormaliseBrand(facts.cpu_brand);
  if (brand.empty()) brand = facts.cpu_vendor;

  std::string vendor_id, device_id, memory;
  char number[32];
  if (facts.adapter) {
    std::snprintf(number, sizeof number, "%X", facts.adapter->vendor_id);
    vendor_id = number;
    std::snprintf(number, sizeof number, "%u", facts.adapter->device_id);
    device_id = number;
  }
  if (facts.total_memory_bytes && *facts.total_memory_bytes != 0) {
    // Rounds up to the next MiB once the excess reaches 1024 bytes: 1 GiB plus 1024 bytes gives
    // 1025, and 1 GiB plus 1023 bytes gives 1024.
    std::snprintf(number, sizeof number, "%d",
                  static_cast<int>((*facts.total_memory_bytes + 1047552) >> 20));
    memory = number;
  }
  const std::string adapter = facts.adapter ? StableAdapterName(facts.adapter->description) : "";
  const std::string* parts[] = {&brand, &adapter, &vendor_id, &device_id, &memory};
  std::string text = facts.cpu_vendor;
  for (const std::string* part : parts) {
    text += ' ';
    text += *part;
  }
  return text;
}

MachineFacts GatherMachineFacts() {
  MachineFacts facts;
#if defined(__x86_64__) || defined(__i386__)
  if (!ReadCpuid(facts.cpu_vendor, facts.cpu_brand))
    ReadProcCpuinfo(facts.cpu_vendor, facts.cpu_brand);
#else
  ReadProcCpuinfo(facts.cpu_vendor, facts.cpu_brand);
#endif
  // The installed memory, which a kernel update leaves alone; without the kernel's memory blocks,
  // the usable total rounded up to a block, which absorbs the few megabytes a kernel reserves.
  if (std::optional<uint64_t> installed = platform::InstalledMemoryBytes()) {
    facts.total_memory_bytes = *installed;
  } else if (struct sysinfo info{}; sysinfo(&info) == 0) {
    facts.total_memory_bytes =
        RoundUpToMemoryBlock(uint64_t{info.totalram} * (info.mem_unit == 0 ? 1 : info.mem_unit));
  }
  // Locked only for the copy, so the slower hardware queries do not hold up other threads.
  std::lock_guard lock(State().mutex);
  facts.adapter = State().adapter;
  return facts;
}

void SetDisplayAdapterInfo(const DisplayAdapterInfo& adapter) {
  std::lock_guard lock(State().mutex);
  State().adapter = adapter;
}

const std::string& SystemInfoString() {
  {
    std::lock_guard lock(State().mutex);
    if (State().description) return *State().description;
  }
  // Composed without the lock, because GatherMachineFacts takes the same mutex and would block
  // forever if this thread held it.
  std::string description = ComposeSystemInfoString(GatherMachineFacts());
  std::lock_guard lock(State().mutex);
  // Another thread may have stored its text in the meantime. The first one is kept, since callers
  // may already hold references to it.
  if (!State().description) State().description = std::move(description);
  return *State().description;
}

// Hashes the kept text and replaces whatever id was stored, including one given to SetMachineId.
uint64_t ComputeMachineId() {
  const std::string& description = SystemInfoString();
  const uint64_t id = Hash64(description.data(), description.size());
  State().id.store(id, std::memory_order_release);
  return id;
}

// Computes nothing itself, and gives 0 until ComputeMachineId or SetMachineId has stored an id.
uint64_t MachineId() {
  return State().id.load(std::memory_order_acquire);
}

void SetMachineId(uint64_t id) {
  State().id.store(id, std::memory_order_release);
}
