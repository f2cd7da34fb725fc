#pragma once
// How many game modes there are. Every table with an entry for each mode is sized by this count
// and built through PerMode, so a mode added here fails the build at each table that lacks it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

inline constexpr int32_t kModeCount = 6;

// A table with one entry for each mode, in the order of the mode indices.
template <typename T, std::size_t N>
constexpr std::array<T, N> PerMode(T (&&entries)[N]) {
  static_assert(N == kModeCount, "a per-mode table needs exactly one entry for each mode");
  return std::to_array(std::move(entries));
}
