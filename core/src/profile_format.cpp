#include "core/profile_format.h"

#include <algorithm>
#include <cmath>

#include "core/hashes.h"

namespace {

// Marks the achievements part after the record's final field: the bytes A, C, H, V.
constexpr int32_t kAchievementsTag = 0x56484341;

void WriteAchievements(const AchievementProgress& progress, BinaryStream& out) {
  if (progress.Empty()) return;
  const auto count = static_cast<int32_t>(
      std::min<size_t>(progress.unlocked.size(), AchievementProgress::kMaxIds));
  out.WriteInt32(kAchievementsTag);
  out.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) out.WriteInt32(progress.unlocked[static_cast<size_t>(i)]);
  for (int32_t played : progress.played) out.WriteInt32(played);
  out.WriteInt32(progress.total_seconds);
}

// The whole part or nothing: a file cut short inside it must not leave half a list.
bool ReadAchievements(BinaryStream& in, AchievementProgress& progress) {
  int32_t tag = 0, count = 0;
  if (in.ReadInt32(tag) != 1 || tag != kAchievementsTag) return false;
  if (in.ReadInt32(count) != 1 || count < 0 || count > AchievementProgress::kMaxIds) return false;
  AchievementProgress read;
  read.unlocked.resize(static_cast<size_t>(count));
  for (int32_t& id : read.unlocked) {
    if (in.ReadInt32(id) != 1) return false;
  }
  for (int32_t& played : read.played) {
    if (in.ReadInt32(played) != 1) return false;
  }
  if (in.ReadInt32(read.total_seconds) != 1) return false;
  std::sort(read.unlocked.begin(), read.unlocked.end());
  read.unlocked.erase(std::unique(read.unlocked.begin(), read.unlocked.end()), read.unlocked.end());
  for (int32_t& played : read.played) played = played != 0 ? 1 : 0;
  // A time that is not a number or below zero would never grow back to a real one.
  if (!std::isfinite(read.total_seconds) || read.total_seconds < 0.0f) read.total_seconds = 0.0f;
  progress = std::move(read);
  return true;
}

}  // namespace

bool AchievementProgress::Empty() const {
  return unlocked.empty() && total_seconds == 0.0f &&
         std::all_of(played.begin(), played.end(), [](int32_t flag) { return flag == 0; });
}

std::array<ScoreRecord, kModeCount> ProfileData::NewScoreRecords() {
  std::array<ScoreRecord, kModeCount> records;
  for (int32_t mode = 0; mode < kModeCount; ++mode) records[mode].mode_index = mode;
  return records;
}

void WriteProfileRecord(const ProfileData& data, int32_t language, BinaryStream& out) {
  out.WriteInt32(kProfileMagic);
  out.WriteInt32(kProfileVersion);
  out.WriteInt64(data.machine_id);
  out.WriteInt32(language);
  out.WriteInt32(data.effects_volume);
  out.WriteInt32(data.music_volume);
  out.WriteInt32(data.voice_volume);
  out.WriteInt32(data.soundtrack);
  out.WriteInt32(data.voice_set);
  out.WriteInt32(data.screenshots);
  out.WriteString(data.submit_name);
  out.WriteString(data.submit_email);
  out.WriteInt32(data.head_tracking_mode);
  out.WriteInt32(data.reserved_value_a);
  out.WriteInt32(data.cascade_index);
  out.WriteInt32(data.reserved_value_b);
  out.WriteString(data.reserved_text_a);
  out.WriteString(data.reserved_text_b);
  for (const ScoreRecord& record : data.scores) record.WriteTo(out);
  out.WriteInt32(int32_t{0});
  WriteAchievements(data.achievements, out);
}

namespace {

template <class T>
void ReadInto(BinaryStream& in, T& field) {
  T value{};
  int result;
  if constexpr (sizeof(T) == 8) {
    result = in.ReadInt64(value);
  } else {
    result = in.ReadInt32(value);
  }
  if (result == 1) field = value;
}

void ReadInto(BinaryStream& in, std::string& field) {
  in.ReadString(field);
}

}  // namespace

bool ReadProfileRecord(BinaryStream& in, ProfileData& data, HeldBackValues& held) {
  int32_t magic = 0, version = 0;
  if (in.ReadInt32(magic) != 1 || in.ReadInt32(version) != 1) return false;
  if (magic != kProfileMagic || version < kOldestProfileVersion || version > kProfileVersion) {
    return false;
  }

  held = HeldBackValues();
  ReadInto(in, data.machine_id);
  ReadInto(in, held.language);
  ReadInto(in, held.effects_volume);
  ReadInto(in, held.music_volume);
  ReadInto(in, held.voice_volume);
  if (version >= 1001) ReadInto(in, data.soundtrack);
  ReadInto(in, data.voice_set);
  if (version >= 1002) ReadInto(in, data.screenshots);
  ReadInto(in, data.submit_name);
  ReadInto(in, data.submit_email);
  // These four are stored only once the reserved texts have been read.
  int32_t head_tracking_mode = data.head_tracking_mode;
  float reserved_value_a = data.reserved_value_a;
  int32_t cascade_index = data.cascade_index;
  float reserved_value_b = data.reserved_value_b;
  ReadInto(in, head_tracking_mode);
  ReadInto(in, reserved_value_a);
  ReadInto(in, cascade_index);
  ReadInto(in, reserved_value_b);
  ReadInto(in, data.reserved_text_a);
  ReadInto(in, data.reserved_text_b);
  data.head_tracking_mode = head_tracking_mode;
  data.reserved_value_a = reserved_value_a;
  data.cascade_index = cascade_index;
  data.reserved_value_b = reserved_value_b;
  for (ScoreRecord& record : data.scores) record.ReadFrom(in);
  if (version >= 1003) {
    int32_t unused = 0;
    // Older files end here; reading on would put the stream in its error state.
    if (in.ReadInt32(unused) == 1 && in.Remaining() > 0) ReadAchievements(in, data.achievements);
  }
  return true;
}

bool ForgetForeignMachine(ProfileData& data, uint64_t current_machine_id) {
  const bool foreign = data.machine_id != 0 && data.machine_id != current_machine_id;
  if (foreign) {
    for (ScoreRecord& record : data.scores) record.body.Reset();
    data.reserved_text_a.clear();
    data.reserved_text_b.clear();
  }
  data.machine_id = current_machine_id;
  return foreign;
}

namespace {

std::array<uint8_t, 8> LittleEndianBytes(uint64_t value) {
  std::array<uint8_t, 8> bytes;
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

}  // namespace

void SealProfile(BinaryStream& stream, std::string_view salt) {
  const auto plain = stream.Bytes();
  const uint64_t hash = Hash64(plain.data(), plain.size());
  const auto hash_key = LittleEndianBytes(hash);
  stream.XorWithKey(hash_key.data(), hash_key.size());

  BinaryStream wrapped;
  wrapped.WriteInt64(hash);
  wrapped.WriteBlob(stream);
  stream.Reset();
  const auto wrapped_bytes = wrapped.Bytes();
  stream.WriteRaw(wrapped_bytes.data(), wrapped_bytes.size());

  stream.EncodeBase64();
  stream.XorWithLengthKey();
  stream.Reverse();
  if (!salt.empty()) stream.XorWithKey(reinterpret_cast<const uint8_t*>(salt.data()), salt.size());
}

void UnsealProfile(BinaryStream& stream, std::string_view salt) {
  if (!salt.empty()) stream.XorWithKey(reinterpret_cast<const uint8_t*>(salt.data()), salt.size());
  stream.Reverse();
  stream.XorWithLengthKey();
  stream.DecodeBase64();

  // The stored hash keys the XOR; it is not compared with the result.
  uint64_t hash = 0;
  BinaryStream plain;
  if (stream.ReadInt64(hash) == 1) stream.ReadBlob(plain);
  const auto hash_key = LittleEndianBytes(hash);
  plain.XorWithKey(hash_key.data(), hash_key.size());
  stream.Reset();
  const auto plain_bytes = plain.Bytes();
  if (!plain_bytes.empty()) stream.WriteRaw(plain_bytes.data(), plain_bytes.size());
}
