#include "core/profile_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <span>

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

}  // namespace

bool AchievementProgress::Empty() const {
  return unlocked.empty() && total_seconds == 0.0f &&
         std::all_of(played.begin(), played.end(), [](int32_t flag) { return flag == 0; });
}

std::array<ScoreRecord, kProfileModes> ProfileData::NewScoreRecords() {
  std::array<ScoreRecord, kProfileModes> records;
  for (int32_t mode = 0; mode < kProfileModes; ++mode) records[mode].mode_index = mode;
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

// Reads a plain record from a position, never past its end. A failed read moves nothing. Little-
// endian values are copied as they are, as the record stream stores them.
class FieldReader {
 public:
  FieldReader(std::span<const uint8_t> bytes, std::size_t at) : bytes_(bytes), at_(at) {}

  std::size_t At() const { return at_; }
  std::size_t Left() const { return bytes_.size() - at_; }

  template <class T>
  bool Value(T& out) {
    if (Left() < sizeof(T)) return false;
    std::memcpy(&out, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }

  // The bytes of an int32-length-prefixed field. None when the length is negative or longer than
  // what is left: such a length was never written, so the field is damaged.
  std::optional<std::span<const uint8_t>> Sized() {
    const std::size_t start = at_;
    int32_t length = 0;
    if (!Value(length) || length < 0 || static_cast<std::size_t>(length) > Left()) {
      at_ = start;
      return std::nullopt;
    }
    const auto field = bytes_.subspan(at_, static_cast<std::size_t>(length));
    at_ += field.size();
    return field;
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_;
};

// Where a field's value goes; both null for a read that only checks that the field is there.
struct FieldTargets {
  ProfileData* data = nullptr;
  HeldBackValues* held = nullptr;
};

struct Field {
  // Length-prefixed: when its length is damaged, the fields after it may still be found.
  bool sized = false;
  std::function<bool(FieldReader&, FieldTargets)> read;
};

// select answers where the value goes, or null for none.
template <class T, class Select>
Field ValueField(Select select) {
  return {false, [select](FieldReader& in, FieldTargets to) {
            T value{};
            if (!in.Value(value)) return false;
            if (T* target = select(to)) *target = value;
            return true;
          }};
}

template <class T>
Field DataValue(T ProfileData::*member) {
  return ValueField<T>(
      [member](FieldTargets to) { return to.data ? &(to.data->*member) : nullptr; });
}

template <class T>
Field HeldValue(T HeldBackValues::*member) {
  return ValueField<T>(
      [member](FieldTargets to) { return to.held ? &(to.held->*member) : nullptr; });
}

template <class T>
Field ScoreValue(int32_t mode, T ScoreRecord::*member) {
  return ValueField<T>([mode, member](FieldTargets to) {
    return to.data ? &(to.data->scores[static_cast<std::size_t>(mode)].*member) : nullptr;
  });
}

// A text of length 0 leaves the field as it was; a longer one ends at its first zero byte.
Field DataText(std::string ProfileData::*member) {
  return {true, [member](FieldReader& in, FieldTargets to) {
            const auto bytes = in.Sized();
            if (!bytes) return false;
            if (to.data != nullptr && !bytes->empty()) {
              const auto* text = reinterpret_cast<const char*>(bytes->data());
              to.data->*member = std::string(text, strnlen(text, bytes->size()));
            }
            return true;
          }};
}

Field ScoreBody(int32_t mode) {
  return {true, [mode](FieldReader& in, FieldTargets to) {
            const auto bytes = in.Sized();
            if (!bytes) return false;
            if (to.data != nullptr) {
              BinaryStream& body = to.data->scores[static_cast<std::size_t>(mode)].body;
              body.Reset();
              if (!bytes->empty()) body.WriteRaw(bytes->data(), bytes->size());
            }
            return true;
          }};
}

// The record's fields after its magic and version, in file order.
std::vector<Field> RecordFields(int32_t version) {
  std::vector<Field> fields = {
      DataValue(&ProfileData::machine_id), HeldValue(&HeldBackValues::language),
      HeldValue(&HeldBackValues::effects_volume), HeldValue(&HeldBackValues::music_volume),
      HeldValue(&HeldBackValues::voice_volume)};
  if (version >= 1001) fields.push_back(DataValue(&ProfileData::soundtrack));
  fields.push_back(DataValue(&ProfileData::voice_set));
  if (version >= 1002) fields.push_back(DataValue(&ProfileData::screenshots));
  for (Field field :
       {DataText(&ProfileData::submit_name), DataText(&ProfileData::submit_email),
        DataValue(&ProfileData::head_tracking_mode), DataValue(&ProfileData::reserved_value_a),
        DataValue(&ProfileData::cascade_index), DataValue(&ProfileData::reserved_value_b),
        DataText(&ProfileData::reserved_text_a), DataText(&ProfileData::reserved_text_b)}) {
    fields.push_back(std::move(field));
  }
  for (int32_t mode = 0; mode < kProfileModes; ++mode) {
    fields.push_back(ScoreValue(mode, &ScoreRecord::score));
    fields.push_back(ScoreValue(mode, &ScoreRecord::reserved_value));
    fields.push_back(ScoreValue(mode, &ScoreRecord::digest));
    fields.push_back(ScoreBody(mode));
  }
  // The final int32 of version 1003: its value is not used.
  if (version >= 1003) {
    fields.push_back(ValueField<int32_t>([](FieldTargets) -> int32_t* { return nullptr; }));
  }
  return fields;
}

// Reads the fields from index first on; the index of the first that could not be read, or the
// number of fields.
std::size_t ReadFields(const std::vector<Field>& fields, std::size_t first, FieldReader& in,
                       FieldTargets to) {
  for (std::size_t i = first; i < fields.size(); ++i) {
    if (!fields[i].read(in, to)) return i;
  }
  return fields.size();
}

// Tag, count, the played flags and the total time.
constexpr std::size_t kAchievementsFixedBytes = 4 * (3 + kProfileModes);

// Whether the record ends here: nothing left, or exactly one whole achievements part. Versions
// before 1003 carry no part.
bool EndsHere(FieldReader in, int32_t version) {
  if (in.Left() == 0) return true;
  int32_t tag = 0, count = 0;
  if (version < 1003 || !in.Value(tag) || tag != kAchievementsTag || !in.Value(count)) return false;
  if (count < 0 || count > AchievementProgress::kMaxIds) return false;
  return in.Left() + 8 == kAchievementsFixedBytes + 4 * static_cast<std::size_t>(count);
}

// The whole part or nothing: a file cut short inside it must not leave half a list.
bool ReadAchievements(FieldReader& in, AchievementProgress& progress) {
  int32_t tag = 0, count = 0;
  if (!in.Value(tag) || tag != kAchievementsTag) return false;
  if (!in.Value(count) || count < 0 || count > AchievementProgress::kMaxIds) return false;
  AchievementProgress read;
  read.unlocked.resize(static_cast<size_t>(count));
  for (int32_t& id : read.unlocked) {
    if (!in.Value(id)) return false;
  }
  for (int32_t& played : read.played) {
    if (!in.Value(played)) return false;
  }
  if (!in.Value(read.total_seconds)) return false;
  std::sort(read.unlocked.begin(), read.unlocked.end());
  read.unlocked.erase(std::unique(read.unlocked.begin(), read.unlocked.end()), read.unlocked.end());
  for (int32_t& played : read.played) played = played != 0 ? 1 : 0;
  // A time that is not a number or below zero would never grow back to a real one.
  if (!std::isfinite(read.total_seconds) || read.total_seconds < 0.0f) read.total_seconds = 0.0f;
  progress = std::move(read);
  return true;
}

// A damaged length-prefixed field hides where the next field begins. The first place after its
// length from which every later field reads and the record then ends is taken for it; the scan
// stops after kMaxSkippedBytes, far beyond any text the game writes.
constexpr std::size_t kMaxSkippedBytes = std::size_t{1} << 20;

std::optional<std::size_t> FindFieldsAfter(const std::vector<Field>& fields, std::size_t damaged,
                                           std::span<const uint8_t> bytes, std::size_t from,
                                           int32_t version) {
  const std::size_t last = std::min(bytes.size(), from + kMaxSkippedBytes);
  for (std::size_t at = from; at <= last; ++at) {
    FieldReader in(bytes, at);
    if (ReadFields(fields, damaged + 1, in, {}) == fields.size() && EndsHere(in, version)) {
      return at;
    }
  }
  return std::nullopt;
}

}  // namespace

RecordRead ReadProfileRecord(BinaryStream& in, ProfileData& data, HeldBackValues& held,
                             std::size_t* damaged_at) {
  int32_t magic = 0, version = 0;
  if (in.ReadInt32(magic) != 1 || in.ReadInt32(version) != 1) return RecordRead::kRefused;
  if (magic != kProfileMagic || version < kOldestProfileVersion || version > kProfileVersion) {
    return RecordRead::kRefused;
  }

  held = HeldBackValues();
  const std::span<const uint8_t> bytes = in.Bytes();
  FieldReader reader(bytes, bytes.size() - in.Remaining());
  const FieldTargets targets{&data, &held};
  const std::vector<Field> fields = RecordFields(version);
  const std::size_t failed = ReadFields(fields, 0, reader, targets);
  const bool damaged = failed < fields.size();
  if (damaged) {
    if (damaged_at != nullptr) *damaged_at = reader.At();
    // Past a field cut short nothing is left; past a damaged length the rest may still be whole.
    std::optional<std::size_t> after;
    if (fields[failed].sized) {
      after = FindFieldsAfter(fields, failed, bytes, reader.At() + sizeof(int32_t), version);
    }
    if (!after) return RecordRead::kDamaged;
    reader = FieldReader(bytes, *after);
    ReadFields(fields, failed + 1, reader, targets);
  }
  // Older files end here.
  if (version >= 1003 && reader.Left() > 0) ReadAchievements(reader, data.achievements);
  return damaged ? RecordRead::kDamaged : RecordRead::kWhole;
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

bool UnsealProfile(BinaryStream& stream, std::string_view salt) {
  if (!salt.empty()) stream.XorWithKey(reinterpret_cast<const uint8_t*>(salt.data()), salt.size());
  stream.Reverse();
  stream.XorWithLengthKey();
  stream.DecodeBase64();

  // The stored hash keys the XOR; the record is read whether it matches or not.
  uint64_t hash = 0;
  BinaryStream plain;
  const bool wrapped =
      stream.ReadInt64(hash) == 1 && stream.ReadBlob(plain) == 1 && stream.Remaining() == 0;
  const auto hash_key = LittleEndianBytes(hash);
  plain.XorWithKey(hash_key.data(), hash_key.size());
  stream.Reset();
  const auto plain_bytes = plain.Bytes();
  if (!plain_bytes.empty()) stream.WriteRaw(plain_bytes.data(), plain_bytes.size());
  return wrapped && Hash64(plain_bytes.data(), plain_bytes.size()) == hash;
}
