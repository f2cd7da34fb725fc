#pragma once
// One game mode's high score and the upload body that waits while that score is not yet on the
// score server.

#include <cstdint>

#include "core/binary_stream.h"

// The upload body: 44 little-endian bytes.
inline constexpr int32_t kScoreBodyTag = 0x53435200;  // the bytes 0, R, C, S
inline constexpr int32_t kScoreBodyVersion = 1000;
inline constexpr int32_t kScoreBuildCode = 426;
inline constexpr std::size_t kScoreBodyBytes = 44;

struct ScoreBodyFields {
  int32_t mode_index = 0;
  int32_t score = 0;
  int32_t game_milliseconds = 0;
  int32_t active_milliseconds = 0;
  int32_t build_time = 0;  // low 32 bits of the seconds since 1970
  int32_t language = 0;
  uint64_t machine_id = 0;
};

// Seconds to milliseconds, truncated toward zero; values beyond int32 are clamped, NaN gives 0.
int32_t SecondsToMilliseconds(float seconds);

// Appends the ten fields of the body: tag, version, mode, score, game and active milliseconds,
// build time, language, build code, machine id.
void WriteScoreBody(const ScoreBodyFields& fields, BinaryStream& body);

// A game's clocks when its score is stored, in seconds: since it began, and of actual play.
struct PlayTimes {
  float game_seconds = 0.0f;
  float active_seconds = 0.0f;
};

struct ScoreRecord {
  int32_t mode_index = 0;
  int32_t score = 0;
  int32_t reserved_value = 1;  // stored and read back; nothing else uses it
  uint64_t digest = 0;         // Hash64 of the body at its last build
  BinaryStream body;           // empty: nothing pending

  // Rebuilds the body of the record's mode and score from the game's times (seconds), the wall
  // clock (seconds since 1970), the interface language and the machine identity. The profile
  // passes them in, under its lock.
  void BuildFrom(float game_seconds, float active_seconds, int64_t now_seconds, int32_t language,
                 uint64_t machine_id);

  // Score, reserved value, digest and the body as a block; the mode index is the record's place.
  void WriteTo(BinaryStream& out) const;
};
