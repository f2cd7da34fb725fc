#include "core/machine_id.h"

#include <sys/sysinfo.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "core/hashes.h"

namespace {

struct MachineState {
  std::mutex mutex;
  std::optional<DisplayAdapterInfo> adapter;
  std::optional<std::string> description;
};

MachineState& State() {
  static MachineState state;
  return state;
}

std::atomic<uint64_t> g_machine_id{0};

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
bool ReadCpuid(std::string& vendor, std::string& brand) {
  unsigned int eax, ebx, ecx, edx;
  const auto max_leaf = static_cast<unsigned int>(__get_cpuid_max(0, nullptr));
  if (max_leaf < 1) return false;
  __cpuid(0, eax, ebx, ecx, edx);
  char vendor_chars[12];
  std::memcpy(vendor_chars, &ebx, 4);
  std::memcpy(vendor_chars + 4, &edx, 4);
  std::memcpy(vendor_chars + 8, &ecx, 4);
  __cpuid(1, eax, ebx, ecx, edx);
  if (edx == 0) return false;
  vendor.assign(vendor_chars, 12);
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
    std::snprintf(number, sizeof number, "%d",
                  static_cast<int>((*facts.total_memory_bytes + 1047552) >> 20));
    memory = number;
  }
  const std::string no_text;
  const std::string* parts[] = {&brand, facts.adapter ? &facts.adapter->description : &no_text,
                                &vendor_id, &device_id, &memory};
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
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    facts.total_memory_bytes = uint64_t{info.totalram} * (info.mem_unit == 0 ? 1 : info.mem_unit);
  }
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
  std::string description = ComposeSystemInfoString(GatherMachineFacts());
  std::lock_guard lock(State().mutex);
  if (!State().description) State().description = std::move(description);
  return *State().description;
}

uint64_t ComputeMachineId() {
  const std::string& description = SystemInfoString();
  const uint64_t id = Hash64(description.data(), description.size());
  g_machine_id.store(id, std::memory_order_release);
  return id;
}

uint64_t MachineId() {
  return g_machine_id.load(std::memory_order_acquire);
}

void SetMachineId(uint64_t id) {
  g_machine_id.store(id, std::memory_order_release);
}

void ResetMachineInfo() {
  std::lock_guard lock(State().mutex);
  State().adapter.reset();
  State().description.reset();
  g_machine_id.store(0, std::memory_order_release);
}
