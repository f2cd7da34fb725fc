/*
 * Turns a linked program's driver binary into the bytes of a cache file and back, without touching
 * the disk. ProgramCacheName and the file's header both derive from SourceDigests, so a changed
 * shader or driver leads to another name, and a file that still turns up under the wrong name is
 * refused. DecodeProgramCacheFile reads the fields in the order EncodeProgramCacheFile wrote them;
 * the two must change together.
 */
#include "platform/program_cache.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/gpu_resources.h"
#include "platform/process_state.h"

namespace platform::gpu {
namespace {

constexpr std::array<uint8_t, 8> kMagic = {'Z', 'P', 'R', 'O', 'G', 'B', 'I', 'N'};
// Decoding refuses any other number, so a change of layout needs a new one here.
constexpr uint32_t kFileVersion = 1;
// magic, version, two digests, driver length, format, binary length, binary checksum
constexpr size_t kHeaderBytes = 8 + 4 + 8 + 8 + 4 + 4 + 4 + 8;

struct CacheFolder {
  std::string path;
};

// FNV-1a, 64 bits, from the given start, over every part with a separator after each.
uint64_t Digest(uint64_t hash, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    for (char c : part) {
      hash ^= static_cast<uint8_t>(c);
      hash *= 0x100000001B3ull;
    }
    // Without the separator the parts "ab", "c" and "a", "bc" would give one digest. An absent
    // geometry shader still adds its separator.
    hash ^= 0xFF;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Two independent digests of what the program was built from, so that a file can only be taken
// for the very same sources and driver.
std::array<uint64_t, 2> SourceDigests(const ShaderSources& sources, std::string_view driver) {
  auto parts = {std::string_view(sources.vertex), std::string_view(sources.geometry),
                std::string_view(sources.fragment), driver};
  return {Digest(0xCBF29CE484222325ull, parts), Digest(0x84222325CBF29CE4ull, parts)};
}

// Over the format too, so that no byte of the file goes unchecked.
uint64_t Checksum(uint32_t format, std::span<const uint8_t> bytes) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int i = 0; i < 4; ++i) {
    hash ^= (format >> (8 * i)) & 0xFF;
    hash *= 0x100000001B3ull;
  }
  for (uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// Low byte first whatever the machine: 0x01020304 is written as 04 03 02 01, and Reader::Get puts
// it together the same way.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Put64(std::vector<uint8_t>& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Checks no bounds itself: the caller must know that the bytes are there, by the header size
// before Get and by Left before Take.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Get(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t{bytes_[at_ + i]} << (8 * i);
    at_ += static_cast<size_t>(bytes);
    return value;
  }
  std::span<const uint8_t> Take(size_t count) {
    std::span<const uint8_t> part = bytes_.subspan(at_, count);
    at_ += count;
    return part;
  }
  size_t Left() const { return bytes_.size() - at_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

void SetProgramCacheFolder(std::string folder) {
  ProcessState<CacheFolder>().path = std::move(folder);
}

const std::string& ProgramCacheFolder() {
  return ProcessState<CacheFolder>().path;
}

std::string ProgramCacheName(const ShaderSources& sources, std::string_view driver) {
  const std::array<uint64_t, 2> digests = SourceDigests(sources, driver);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (uint64_t digest : digests) {
    // Highest four bits first, 16 digits from each digest, so the name is 32 characters long.
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(digest >> shift) & 0xF];
  }
  return name;
}

std::vector<uint8_t> EncodeProgramCacheFile(const ShaderSources& sources, std::string_view driver,
                                            const CachedProgram& program) {
  const std::array<uint64_t, 2> digests = SourceDigests(sources, driver);
  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  out.reserve(kHeaderBytes + driver.size() + program.binary.size());
  Put32(out, kFileVersion);
  Put64(out, digests[0]);
  Put64(out, digests[1]);
  Put32(out, static_cast<uint32_t>(driver.size()));
  Put32(out, program.format);
  Put32(out, static_cast<uint32_t>(program.binary.size()));
  Put64(out, Checksum(program.format, program.binary));
  out.insert(out.end(), driver.begin(), driver.end());
  out.insert(out.end(), program.binary.begin(), program.binary.end());
  return out;
}

std::optional<CachedProgram> DecodeProgramCacheFile(std::span<const uint8_t> bytes,
                                                    const ShaderSources& sources,
                                                    std::string_view driver) {
  // Must come first, since the header reads below rely on these bytes being there.
  if (bytes.size() < kHeaderBytes || bytes.size() > kMaxProgramCacheFileBytes) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return std::nullopt;
  Reader reader(bytes.subspan(kMagic.size()));
  if (reader.Get(4) != kFileVersion) return std::nullopt;
  const std::array<uint64_t, 2> digests = SourceDigests(sources, driver);
  // Evaluated left to right, so the two reads take the digests in file order.
  if (reader.Get(8) != digests[0] || reader.Get(8) != digests[1]) return std::nullopt;
  const uint64_t driver_length = reader.Get(4);
  CachedProgram program;
  program.format = static_cast<uint32_t>(reader.Get(4));
  // Held in 64 bits so that the sum of two 32-bit lengths cannot wrap. A 40-byte driver text and a
  // 1000-byte binary need exactly 1040 bytes left.
  const uint64_t binary_length = reader.Get(4);
  const uint64_t checksum = reader.Get(8);
  // The lengths must account for every byte left, no more and no less.
  if (driver_length != driver.size() || binary_length == 0 ||
      reader.Left() != driver_length + binary_length) {
    return std::nullopt;
  }
  std::span<const uint8_t> stored_driver = reader.Take(driver_length);
  // Compared in full as well, since equal digests alone do not prove equal text.
  if (!driver.empty() && std::memcmp(stored_driver.data(), driver.data(), driver.size()) != 0) {
    return std::nullopt;
  }
  std::span<const uint8_t> binary = reader.Take(binary_length);
  // The digests say nothing about the binary, so damage to it or to its format shows only here.
  if (Checksum(program.format, binary) != checksum) return std::nullopt;
  program.binary.assign(binary.begin(), binary.end());
  return program;
}

}  // namespace platform::gpu
