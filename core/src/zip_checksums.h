#pragma once
// The checksums a ZIP archive's central directory holds for its members. PhysicsFS reads the
// same directory but checks no checksum and tells none, so a member whose bytes were changed
// would otherwise be read as whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zip_checksums {

// Member name to the CRC-32 of its whole data, for the members PhysicsFS reads under exactly
// that name: folders, links, encrypted members, names with a backslash and names listed twice
// are left out. Empty for an archive this reader does not understand (ZIP64 or a damaged
// directory included), whose members then go unchecked.
using Table = std::unordered_map<std::string, uint32_t>;

// The table of the archive's bytes: its directory and the end record after it, at least.
Table Parse(std::string_view archive);
// The table of the archive file at path; empty for anything but a readable regular file.
Table ReadFile(const std::string& path);

}  // namespace zip_checksums
