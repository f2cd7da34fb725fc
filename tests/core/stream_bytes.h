#pragma once
// What a binary stream holds, as a vector the tests compare.

#include <cstdint>
#include <vector>

#include "core/binary_stream.h"

namespace core_testing {

inline std::vector<uint8_t> BytesOf(const BinaryStream& stream) {
  const auto bytes = stream.Bytes();
  return {bytes.begin(), bytes.end()};
}

}  // namespace core_testing
