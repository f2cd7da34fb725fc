#pragma once
// The game random generator: one 32-bit state shared by every random draw of the jewel game and
// the voice-over variant choice. It is never seeded from the clock, so the same calls in the
// same order always draw the same values. Main thread only.
//
// Beside it, RuntimeRandom stands in for the C library's rand where the game uses that (the hint
// sparkle's interval): our own generator of the same step, started at 1 and yielding 15 bits, so
// runs repeat on every platform.

#include <cstdint>

// The generator's state; the game object sets it to 0 when it initialises. Tests reset it.
inline uint32_t GameRandomSeed = 0;

// Steps the state once and answers the draw, 0..32767.
inline int32_t NextGameRandomValue() {
  GameRandomSeed = GameRandomSeed * 214013u + 2531011u;
  return static_cast<int32_t>((GameRandomSeed >> 16) & 0x7fffu);
}

// a + one draw modulo b. A range of b <= 0 (data that gives no room) still takes its draw and
// answers a, so the sequence of draws does not depend on the data.
inline int32_t NextRandom(int32_t a, int32_t b) {
  const int32_t value = NextGameRandomValue();
  return b > 0 ? a + value % b : a;
}

// The state of the rand stand-in: 1 at process start, as the C library's is. Tests reset it.
inline uint32_t RuntimeRandomSeed = 1;

// The largest value RuntimeRandom answers: 15 bits, whatever RAND_MAX the host has.
inline constexpr int32_t kRuntimeRandomMax = 0x7fff;

// Steps the rand stand-in once and answers its draw, 0..32767.
inline int32_t RuntimeRandom() {
  RuntimeRandomSeed = RuntimeRandomSeed * 214013u + 2531011u;
  return static_cast<int32_t>((RuntimeRandomSeed >> 16) & 0x7fffu);
}
