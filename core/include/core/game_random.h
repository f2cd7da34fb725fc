#pragma once
// The game random generator: one 32-bit state shared by every random draw of the jewel game and
// the voice-over variant choice. It is never seeded from the clock, so the same calls in the
// same order always draw the same values. Main thread only.

#include <cstdint>

// The generator's state; the game object sets it to 0 when it initialises. Tests reset it.
inline uint32_t GameRandomSeed = 0;

// Steps the state once and answers the draw, 0..32767.
inline int32_t NextGameRandomValue() {
  GameRandomSeed = GameRandomSeed * 214013u + 2531011u;
  return static_cast<int32_t>((GameRandomSeed >> 16) & 0x7fffu);
}

// a + one draw modulo b (b > 0).
inline int32_t NextRandom(int32_t a, int32_t b) {
  return a + NextGameRandomValue() % b;
}
