#pragma once
// Linked programs kept between runs: the driver's program binary (GL_ARB_get_program_binary) in a
// file of the cache folder, named by a digest of the sources. A file is used only when every byte
// checks out (its own format, the same sources, the same driver and version, the binary's
// checksum) and the driver takes it; anything else compiles the sources as before and writes
// the file again. Off until a folder is set.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {

struct ShaderSources;

// The folder the program files go into (made when first written); "" turns the cache off.
// Main thread.
void SetProgramCacheFolder(std::string folder);
const std::string& ProgramCacheFolder();

// The file name of a program: 32 hex digits of the sources' and the driver's digest.
std::string ProgramCacheName(const ShaderSources& sources, std::string_view driver);

struct CachedProgram {
  uint32_t format = 0;  // the driver's binary format
  std::vector<uint8_t> binary;
};

// A cache file's bytes for the program.
std::vector<uint8_t> EncodeProgramCacheFile(const ShaderSources& sources, std::string_view driver,
                                            const CachedProgram& program);
// The program a cache file holds, or none when the file is not one of ours for exactly these
// sources and this driver, or is damaged in any way.
std::optional<CachedProgram> DecodeProgramCacheFile(std::span<const uint8_t> bytes,
                                                    const ShaderSources& sources,
                                                    std::string_view driver);

// Files larger than this are not read.
inline constexpr size_t kMaxProgramCacheFileBytes = 64u << 20;

}  // namespace platform::gpu
