#pragma once
// Float-to-integer conversion for values from files, layouts and arithmetic that may fall
// outside the integer range, where a plain cast is undefined behaviour.

#include <cstdint>
#include <limits>

// Truncation toward zero that stays defined for every input: NaN gives 0 and values beyond int32
// saturate at its ends.
constexpr int32_t SaturatingInt32(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
