#pragma once
// game.abc: the player profile's plain record, its encoding for versions 1000 to 1003, and the
// seal that wraps it on disk. Pure functions over record streams.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/binary_stream.h"
#include "core/mode_count.h"
#include "core/score_record.h"

inline constexpr int32_t kProfileMagic = 0x00544553;  // the bytes S, E, T, 0
inline constexpr int32_t kProfileVersion = 1003;      // what Save writes
inline constexpr int32_t kOldestProfileVersion = 1000;

// Every version keeps six score records, and six played flags in its achievements part, one for
// each mode in the order of the mode indices. Another count of modes needs a new version that
// still reads these files, so it fails the build here first.
inline constexpr int32_t kProfileModes = 6;
static_assert(kProfileModes == kModeCount, "the profile's layout holds one score per mode");

// The seal's salt: a setting of this build, kept in one place. Changing it makes every existing
// game.abc unreadable.
inline constexpr std::string_view kProfileSealSalt =
    "+v(SwN2_&@3z4~*GOHQt#Y_8|b~78/n{@r&f^es_/T7ryFAJYmiOc<j8PHX~1Dl9B8<VG_s_b!6[2v{q;)4v<?b3";
static_assert(kProfileSealSalt.size() == 88);

// A sealed profile is a few hundred bytes; anything beyond this is not one and is not read.
inline constexpr std::size_t kMaxProfileFileBytes = std::size_t{16} << 20;

// The achievements the player has reached and the progress that spans games, kept after the
// record's final field so that builds which do not know it still read the file. Nothing of it is
// stored while it is empty, which keeps such a profile byte for byte as before.
struct AchievementProgress {
  // A profile carries at most this many ids; a part that claims more is not read.
  static constexpr int32_t kMaxIds = 1024;

  std::vector<int32_t> unlocked;                // ascending ids
  std::array<int32_t, kProfileModes> played{};  // 1: a game of that mode has ended
  float total_seconds = 0.0f;                   // play time over all games

  bool Empty() const;
  bool operator==(const AchievementProgress&) const = default;
};

// The profile's persistent fields, with the values of a new profile.
struct ProfileData {
  uint64_t machine_id = 0;
  float effects_volume = 1.0f;
  float music_volume = 1.0f;
  float voice_volume = 1.0f;
  int32_t soundtrack = 1;   // 0 or 1
  int32_t voice_set = 0;    // 0 male, 1 female
  int32_t screenshots = 0;  // automatic screenshots: 0 off, 1 on
  std::string submit_name;
  std::string submit_email;
  int32_t head_tracking_mode = 1;  // 0 none, 1 front camera, 2 accelerometer
  float reserved_value_a = 0.0f;
  int32_t cascade_index = 0;  // face-detection cascade 0..3
  float reserved_value_b = 1.0f;
  std::string reserved_text_a;
  std::string reserved_text_b;
  std::array<ScoreRecord, kProfileModes> scores = NewScoreRecords();
  AchievementProgress achievements;

  static std::array<ScoreRecord, kProfileModes> NewScoreRecords();
};

// Values the load applies through the profile's setters rather than as read: when their read
// fails they count as language 0 and volumes 1.0.
struct HeldBackValues {
  int32_t language = 0;
  float effects_volume = 1.0f;
  float music_volume = 1.0f;
  float voice_volume = 1.0f;
};

// Appends the plain record, version 1003, with the given current language.
void WriteProfileRecord(const ProfileData& data, int32_t language, BinaryStream& out);

// How much of a plain record ReadProfileRecord could read.
enum class RecordRead {
  kRefused,  // not a profile of version 1000 to 1003: nothing read
  kWhole,
  // A field could not be read: the record ends inside it, or its length is negative or longer
  // than the record. The fields before it are read; when its length was the damage, the fields
  // after it are read too if the rest of the record reads whole from some place past it.
  kDamaged,
};

// Reads a plain record of version 1000 to 1003 from the read position. Refused leaves data and
// held untouched; otherwise the fields read go into data and held field by field, and those not
// read keep their values, and for a damaged record *damaged_at (when given) is the byte of the
// record where the damaged field begins. A text of length 0 leaves its field as it was. The
// achievements are read when a version 1003 record carries them after its final field; a damaged
// achievements part leaves them as they were.
[[nodiscard]] RecordRead ReadProfileRecord(BinaryStream& in, ProfileData& data,
                                           HeldBackValues& held, std::size_t* damaged_at = nullptr);

// A profile from another machine keeps its settings but not its pending uploads or reserved
// texts. True when data.machine_id is neither 0 nor current, after emptying those; either way
// data.machine_id becomes current.
bool ForgetForeignMachine(ProfileData& data, uint64_t current_machine_id);

// Seals the plain record in place: a hash-keyed XOR inside a block, Base64, an XOR keyed by the
// length, byte reversal, and an XOR with the salt (skipped when the salt is empty).
void SealProfile(BinaryStream& stream, std::string_view salt);

// Undoes SealProfile in place. True when the hash the seal keeps matches the plain record, as it
// does for every record sealed whole; damaged or cut-short input leaves an empty or meaningless
// plain record, which ReadProfileRecord then refuses by its magic.
bool UnsealProfile(BinaryStream& stream, std::string_view salt);
