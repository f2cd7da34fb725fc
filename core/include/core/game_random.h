#pragma once
// The game random generator: a 32-bit state stepped as x * 214013 + 2531011, each draw the bits
// 16..30 of the new state. It is never seeded from the clock, so the same calls in the same
// order always draw the same values. The jewel game's generator (shared with the voice-over
// variant choice) starts at 0; the stand-in for the C library's rand, where the game uses that
// (the hint sparkle's interval), starts at 1 as the C library's does. Their owner keeps them for
// the run; each is used on one thread.

#include <cstdint>

class GameRandom {
 public:
  // The largest value a draw answers: 15 bits, whatever RAND_MAX the host has.
  static constexpr int32_t kMax = 0x7fff;

  constexpr explicit GameRandom(uint32_t state = 0) : state_(state) {}

  // Steps the state once and answers the draw, 0..32767.
  int32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int32_t>((state_ >> 16) & 0x7fffu);
  }
  // a + one draw modulo b. A range of b <= 0 (data that gives no room) still takes its draw and
  // answers a, so the sequence of draws does not depend on the data.
  int32_t Range(int32_t a, int32_t b) {
    const int32_t value = Next();
    return b > 0 ? a + value % b : a;
  }

  uint32_t State() const { return state_; }
  void SetState(uint32_t state) { state_ = state; }

 private:
  uint32_t state_;
};
