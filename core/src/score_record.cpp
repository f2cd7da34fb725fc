/*
 * Packs a score and its circumstances into a byte body, hashes that body, and writes both out.
 * BuildFrom needs mode_index and score set beforehand. WriteTo sends the digest and body as
 * BuildFrom left them, so a score changed in between would differ from the one in the body.
 */
#include "core/score_record.h"

#include "core/hashes.h"
#include "core/saturating.h"

int32_t SecondsToMilliseconds(float seconds) {
  return SaturatingInt32(seconds * 1000.0f);
}

// The values are written without names, so their order is the format, and changing it changes the
// digest too.
void WriteScoreBody(const ScoreBodyFields& fields, BinaryStream& body) {
  body.WriteInt32(kScoreBodyTag);
  body.WriteInt32(kScoreBodyVersion);
  body.WriteInt32(fields.mode_index);
  body.WriteInt32(fields.score);
  body.WriteInt32(fields.game_milliseconds);
  body.WriteInt32(fields.active_milliseconds);
  body.WriteInt32(fields.build_time);
  body.WriteInt32(fields.language);
  body.WriteInt32(kScoreBuildCode);
  body.WriteInt64(fields.machine_id);
}

void ScoreRecord::BuildFrom(float game_seconds, float active_seconds, int64_t now_seconds,
                            int32_t language, uint64_t machine_id) {
  body.Reset();
  ScoreBodyFields fields;
  fields.mode_index = mode_index;
  fields.score = score;
  fields.game_milliseconds = SecondsToMilliseconds(game_seconds);
  fields.active_milliseconds = SecondsToMilliseconds(active_seconds);
  // Keeps the low 32 bits: 4294967301 seconds is stored as 5.
  fields.build_time = static_cast<int32_t>(static_cast<uint32_t>(now_seconds));
  fields.language = language;
  fields.machine_id = machine_id;
  WriteScoreBody(fields, body);
  const auto bytes = body.Bytes();
  digest = Hash64(bytes.data(), bytes.size());
}

void ScoreRecord::WriteTo(BinaryStream& out) const {
  out.WriteInt32(score);
  out.WriteInt32(reserved_value);
  out.WriteInt64(digest);
  out.WriteBlob(body);
}
