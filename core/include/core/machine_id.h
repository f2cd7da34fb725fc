#pragma once
// The description of this machine and the 64-bit machine identity taken from it. The identity
// goes into the player profile and into every score upload.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The display adapter as the device layer reports it (GL renderer text and PCI ids).
struct DisplayAdapterInfo {
  std::string description;
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
};

// The facts the description is made of. Empty texts and absent values give empty parts.
struct MachineFacts {
  std::string cpu_vendor;                      // the 12 CPUID vendor characters
  std::string cpu_brand;                       // the raw 48-character brand, or empty
  std::optional<DisplayAdapterInfo> adapter;   // absent until the device exists
  std::optional<uint64_t> total_memory_bytes;  // absent when unknown
};

// The display adapter's name without the version details a driver appends in parentheses
// ("llvmpipe (LLVM 15.0.6, 256 bits)" is "llvmpipe"), so that a driver or kernel update leaves
// the machine identity alone. Pure.
std::string StableAdapterName(std::string_view renderer);

// Bytes rounded up to a whole 128 MB memory block. Pure.
uint64_t RoundUpToMemoryBlock(uint64_t bytes);

// The six parts joined by single spaces: CPU vendor, CPU brand (the vendor when the brand is
// empty; leading spaces dropped, each run of spaces made one), adapter name (StableAdapterName of
// the description), vendor id ("%X"), device id ("%u"), memory in MB rounded as
// (bytes + 1047552) >> 20. Pure.
std::string ComposeSystemInfoString(const MachineFacts& facts);

// This machine's facts: CPUID where the processor has it, else /proc/cpuinfo; the installed
// memory (the kernel's memory blocks, else sysinfo's total rounded up to a block); the adapter
// last given to SetDisplayAdapterInfo.
MachineFacts GatherMachineFacts();

// Hands in the adapter of the graphics device; main thread, before ComputeMachineId.
void SetDisplayAdapterInfo(const DisplayAdapterInfo& adapter);

// The description of this machine, built on the first call and kept for the run.
const std::string& SystemInfoString();

// Sets the machine identity to Hash64 of SystemInfoString (without a terminator) and returns it.
// Once during start-up, after the graphics device exists and before the profile loads.
uint64_t ComputeMachineId();

// The machine identity; 0 until computed or set. Any thread.
uint64_t MachineId();

// Test hook: sets the identity directly.
void SetMachineId(uint64_t id);
