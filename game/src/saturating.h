#pragma once
// Counts and scores that never wrap: sums and products are held at the largest int32, which is
// also the widest score the profile stores.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace VeltraQuorn {

inline constexpr int64_t kMaxScore = std::numeric_limits<int32_t>::max();

// The value held within 0..kMaxScore.
inline int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, kMaxScore));
}

// a x b for non-negative factors (0 for any other), held at the largest score instead of
// overflowing.
inline int64_t Times(int64_t a, int64_t b) {
  if (a <= 0 || b <= 0) return 0;
  if (a > kMaxScore / b) return kMaxScore;
  return a * b;
}

// value + 1, held at the largest int32.
inline int32_t Increment(int32_t value) {
  return value < std::numeric_limits<int32_t>::max() ? value + 1 : value;
}

}  // namespace VeltraQuorn
