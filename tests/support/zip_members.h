#pragma once
// Surgery on archives of ours (the content pack, test patches): where a member lies, and
// headers that lie about it, for the tests of damaged content.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

inline uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

inline uint32_t U16At(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

inline void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Where a member's data lies in an archive of ours (local headers without data descriptors).
struct MemberPlace {
  size_t data = 0;
  size_t data_size = 0;
  size_t local_header = 0;
  size_t central_header = 0;
};

inline MemberPlace FindMember(const std::string& zip, const std::string& name) {
  MemberPlace place{};
  size_t at = 0;
  while (at + 30 <= zip.size() && U32At(zip, at) == 0x04034b50) {
    const size_t name_length = U16At(zip, at + 26);
    const size_t data = at + 30 + name_length + U16At(zip, at + 28);
    if (zip.compare(at + 30, name_length, name) == 0) {
      place.local_header = at;
      place.data = data;
      place.data_size = U32At(zip, at + 18);
    }
    at = data + U32At(zip, at + 18);
  }
  while (at + 46 <= zip.size() && U32At(zip, at) == 0x02014b50) {
    const size_t name_length = U16At(zip, at + 28);
    if (zip.compare(at + 46, name_length, name) == 0) place.central_header = at;
    at += 46 + name_length + U16At(zip, at + 30) + U16At(zip, at + 32);
  }
  EXPECT_NE(place.data, 0u) << name;
  return place;
}

// Both headers of the member claim this many bytes once inflated.
inline void ClaimSize(std::string& zip, const std::string& name, uint32_t size) {
  const MemberPlace place = FindMember(zip, name);
  PutU32(zip, place.local_header + 22, size);
  PutU32(zip, place.central_header + 24, size);
}

// A copy of the archive whose member's stored bytes are all 0xFF: deflate data that cannot
// inflate, as a damaged disk or download leaves it.
inline std::string WithMemberOverwritten(std::string zip, const std::string& name) {
  const MemberPlace place = FindMember(zip, name);
  for (size_t i = 0; i < place.data_size; ++i) zip[place.data + i] = '\xFF';
  return zip;
}

}  // namespace test_support
