/*
 * Keeps the player's settings, scores and achievements in memory and moves them to and from a
 * sealed record in a ProfileStore. Load unseals and parses the record, then passes the language
 * and volumes on through their setters; a save writes, seals and stores it, directly or through a
 * background writer. mutex_ guards data_ and writer_. Load and SetScore hold it while calling code
 * that may lock it again, so it has to be recursive. Most plain setters change memory only and
 * need a later Save.
 */
#include "core/player_profile.h"

#include <ctime>

#include "core/diagnostics.h"
#include "core/hashes.h"
#include "core/language.h"
#include "core/machine_id.h"
#include "core/mode_count.h"
#include "core/profile_links.h"
#include "platform/process_state.h"

// Any hook in here may be unset, so the helpers below test each one before calling it.
ProfileLinks& GetProfileLinks() {
  return platform::ProcessState<ProfileLinks>();
}

namespace {

// Must pass before mode is used as an index into data_.scores.
bool ValidMode(int32_t mode) {
  return mode >= 0 && mode < kModeCount;
}

void SetGroupGain(int32_t group, float gain) {
  const ProfileLinks& links = GetProfileLinks();
  if (links.set_group_gain) links.set_group_gain(group, gain);
}

void SetHeadTrackingEnabled(bool enabled) {
  const ProfileLinks& links = GetProfileLinks();
  if (links.set_head_tracking_enabled) links.set_head_tracking_enabled(enabled);
}

// Falls back to the system clock when no hook is set. SetScore calls this with mutex_ held, so a
// hook must not wait for another thread that uses the profile.
int64_t WallClockSeconds() {
  const ProfileLinks& links = GetProfileLinks();
  return links.wall_clock ? links.wall_clock() : static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

// Looks up the language without a PlayerProfile and applies nothing. A damaged record still
// answers, with the default from HeldBackValues if the damage came before the language field.
std::optional<int32_t> StoredProfileLanguage(ProfileStore& store, std::string_view salt) {
  BinaryStream stream;
  if (!store.Read(stream) || stream.Size() > kMaxProfileFileBytes) return std::nullopt;
  UnsealProfile(stream, salt);
  ProfileData data;
  HeldBackValues held;
  if (ReadProfileRecord(stream, data, held) == RecordRead::kRefused) return std::nullopt;
  return held.language;
}

PlayerProfile::PlayerProfile() : PlayerProfile(std::make_unique<ProfileFileStore>()) {}

// Takes ownership of the store. A null store is allowed: Load and Save then return false.
PlayerProfile::PlayerProfile(std::unique_ptr<ProfileStore> store, std::string salt)
    : store_(std::move(store)), salt_(std::move(salt)) {}

bool PlayerProfile::Load() {
  std::lock_guard lock(mutex_);
  // Set before anything can fail, so that a save after a failed Load carries this machine's id. A
  // successful read overwrites it with the stored id, which the check for a foreign machine needs.
  data_.machine_id = MachineId();
  if (!store_) return false;
  BinaryStream stream;
  if (!store_->Read(stream)) return false;
  if (stream.Size() > kMaxProfileFileBytes) {
    RefuseStored("it is larger than any profile");
    return false;
  }

  // The result is not used: whether the record is accepted depends on its magic, version and
  // fields.
  UnsealProfile(stream, salt_);
  HeldBackValues held;
  std::size_t damaged_at = 0;
  const RecordRead read = ReadProfileRecord(stream, data_, held, &damaged_at);
  if (read == RecordRead::kRefused) {
    RefuseStored("it is no profile of a known version");
    return false;
  }
  if (read == RecordRead::kDamaged) {
    // What could be read counts; the file goes aside before a save replaces it, as it may hold
    // more than this build could read of it.
    LOG_HERE(
        "Stored profile damaged at byte %zu of its record: the fields that could be read "
        "are used, and it is kept aside when the next save replaces it",
        damaged_at);
    store_->SetAsideOnNextWrite(StoredFault::kDamaged);
  }

  // Has to follow the read, as it compares the stored id and then replaces it. A foreign record
  // loses its pending score bodies and reserved texts but keeps its scores and settings; a stored
  // id of 0 does not count as foreign.
  const bool foreign = ForgetForeignMachine(data_, MachineId());
  SetCurrentLanguage(held.language);
  // The volumes go through the setters, not straight into data_, so that the gain hooks hear of
  // them too.
  SetEffectsVolume(held.effects_volume);
  SetMusicVolume(held.music_volume);
  SetVoiceVolume(held.voice_volume);
  // Saved only now, so the rewritten file keeps the language, the volumes and this machine's id.
  if (foreign) SaveLocked();
  return true;
}

// Only marks the store; the file stays where it is until the next write. Uses store_ unchecked, so
// callers must have ruled out null.
void PlayerProfile::RefuseStored(const char* reason) {
  LOG_HERE("Stored profile refused: %s; it is kept aside when the next save replaces it", reason);
  store_->SetAsideOnNextWrite(StoredFault::kRefused);
}

bool PlayerProfile::Save() {
  std::lock_guard lock(mutex_);
  return SaveLocked();
}

// The caller must hold mutex_. With a background writer, true means handed over, not yet on the
// disk.
bool PlayerProfile::SaveLocked() {
  if (!store_) return false;
  BinaryStream stream;
  // The language is fetched here because data_ does not hold it.
  WriteProfileRecord(data_, CurrentLanguage(), stream);
  SealProfile(stream, salt_);
  // Handed over under the lock: the writer gets the saves in the order they were made.
  if (writer_ && writer_->Hand(std::move(stream))) return true;
  // Reached without a writer or when Hand declines, which must then leave the stream intact.
  return Store(stream);
}

// May run as the writer's callback, outside mutex_, so it must keep away from data_.
bool PlayerProfile::Store(const BinaryStream& sealed) {
  if (store_->Write(sealed)) return true;
  // The choice stays in memory for this run, but the next start will not know it: say so.
  ERROR_HERE("The player profile could not be saved");
  return false;
}

// Later calls do nothing, and neither does a call without a store.
void PlayerProfile::WriteInBackground() {
  std::lock_guard lock(mutex_);
  if (writer_ || !store_) return;
  // The callback captures this, so the profile must not move and must outlive the writer's work.
  writer_ = std::make_unique<LatestWriter<BinaryStream>>(
      "profile save", [this](BinaryStream& sealed) { static_cast<void>(Store(sealed)); });
}

void PlayerProfile::FinishSaves() {
  LatestWriter<BinaryStream>* writer = nullptr;
  {
    std::lock_guard lock(mutex_);
    writer = writer_.get();
  }
  // Waits outside the lock so that other threads can go on using the profile. The pointer stays
  // good because writer_ is set once and not replaced.
  if (writer != nullptr) writer->Finish();
}

// The hook runs after this function's own lock ends, though Load still holds an outer one. Group 0
// is effects, group 1 music; the volume is not clamped.
void PlayerProfile::SetEffectsVolume(float volume) {
  {
    std::lock_guard lock(mutex_);
    data_.effects_volume = volume;
  }
  SetGroupGain(0, volume);
}

void PlayerProfile::SetMusicVolume(float volume) {
  {
    std::lock_guard lock(mutex_);
    data_.music_volume = volume;
  }
  SetGroupGain(1, volume);
}

// Only stored: unlike the other two volumes, no group gain follows.
void PlayerProfile::SetVoiceVolume(float volume) {
  std::lock_guard lock(mutex_);
  data_.voice_volume = volume;
}

float PlayerProfile::EffectsVolume() const {
  std::lock_guard lock(mutex_);
  return data_.effects_volume;
}

float PlayerProfile::MusicVolume() const {
  std::lock_guard lock(mutex_);
  return data_.music_volume;
}

float PlayerProfile::VoiceVolume() const {
  std::lock_guard lock(mutex_);
  return data_.voice_volume;
}

void PlayerProfile::SetSoundtrack(int32_t soundtrack) {
  std::lock_guard lock(mutex_);
  data_.soundtrack = soundtrack;
}

void PlayerProfile::SetVoiceSet(int32_t voice_set) {
  std::lock_guard lock(mutex_);
  data_.voice_set = voice_set;
}

void PlayerProfile::SetScreenshots(int32_t on) {
  std::lock_guard lock(mutex_);
  data_.screenshots = on;
}

void PlayerProfile::SetSubmitName(std::string name) {
  std::lock_guard lock(mutex_);
  data_.submit_name = std::move(name);
}

void PlayerProfile::SetSubmitEmail(std::string email) {
  std::lock_guard lock(mutex_);
  data_.submit_email = std::move(email);
}

void PlayerProfile::SetCascadeIndex(int32_t index) {
  std::lock_guard lock(mutex_);
  data_.cascade_index = index;
}

int32_t PlayerProfile::Soundtrack() const {
  std::lock_guard lock(mutex_);
  return data_.soundtrack;
}

int32_t PlayerProfile::VoiceSet() const {
  std::lock_guard lock(mutex_);
  return data_.voice_set;
}

int32_t PlayerProfile::Screenshots() const {
  std::lock_guard lock(mutex_);
  return data_.screenshots;
}

// Returns a copy, since a reference would be read after the lock is gone.
std::string PlayerProfile::SubmitName() const {
  std::lock_guard lock(mutex_);
  return data_.submit_name;
}

std::string PlayerProfile::SubmitEmail() const {
  std::lock_guard lock(mutex_);
  return data_.submit_email;
}

int32_t PlayerProfile::CascadeIndex() const {
  std::lock_guard lock(mutex_);
  return data_.cascade_index;
}

void PlayerProfile::SetHeadTrackingOff() {
  {
    std::lock_guard lock(mutex_);
    data_.head_tracking_mode = 0;
  }
  SetHeadTrackingEnabled(false);
}

void PlayerProfile::SetHeadTrackingCamera() {
  {
    std::lock_guard lock(mutex_);
    data_.head_tracking_mode = 1;
  }
  SetHeadTrackingEnabled(true);
}

// Turns the hook off as mode 0 does; only mode 1 turns it on.
void PlayerProfile::SetHeadTrackingAccelerometer() {
  {
    std::lock_guard lock(mutex_);
    data_.head_tracking_mode = 2;
  }
  SetHeadTrackingEnabled(false);
}

// Choosing the current mode again returns early and costs no save. An unknown mode leaves the
// stored one as it was.
void PlayerProfile::SetHeadTrackingMode(int32_t mode) {
  if (mode == HeadTrackingMode()) return;
  switch (mode) {
    case 0:
      SetHeadTrackingOff();
      break;
    case 1:
      SetHeadTrackingCamera();
      break;
    case 2:
      SetHeadTrackingAccelerometer();
      break;
    default:
      break;
  }
  // A failed save is logged by Save; the new mode holds for this run either way.
  static_cast<void>(Save());
}

int32_t PlayerProfile::HeadTrackingMode() const {
  std::lock_guard lock(mutex_);
  return data_.head_tracking_mode;
}

// Replaces the old score even when the new one is lower. Without played, the pending body stays as
// it is. The save happens under the same lock, so score and body reach the same record.
void PlayerProfile::SetScore(int32_t mode, int32_t score, std::optional<PlayTimes> played) {
  if (!ValidMode(mode)) return;
  std::lock_guard lock(mutex_);
  ScoreRecord& record = data_.scores[mode];
  record.score = score;
  if (played) {
    record.BuildFrom(played->game_seconds, played->active_seconds, WallClockSeconds(),
                     CurrentLanguage(), MachineId());
  }
  SaveLocked();
}

// An invalid mode gives 0, the same as a stored score of zero.
int32_t PlayerProfile::GetScore(int32_t mode) const {
  if (!ValidMode(mode)) return 0;
  std::lock_guard lock(mutex_);
  return data_.scores[mode].score;
}

// A score is pending as long as its record has a non-empty body.
bool PlayerProfile::HasPendingScores() const {
  std::lock_guard lock(mutex_);
  for (const ScoreRecord& record : data_.scores) {
    if (record.body.Size() != 0) return true;
  }
  return false;
}

// The token is a hash of the copied bytes, to be given to ClearPendingScore later. On false, out
// and token are untouched.
bool PlayerProfile::CopyScoreRecordBody(int32_t mode, BinaryStream& out, uint64_t* token) {
  if (!ValidMode(mode)) return false;
  std::lock_guard lock(mutex_);
  const auto body = data_.scores[mode].body.Bytes();
  if (body.empty()) return false;
  out.WriteRaw(body.data(), body.size());
  if (token != nullptr) *token = Hash64(body.data(), body.size());
  return true;
}

void PlayerProfile::ClearPendingScore(int32_t mode, uint64_t token) {
  if (!ValidMode(mode)) return;
  std::lock_guard lock(mutex_);
  BinaryStream& body = data_.scores[mode].body;
  const auto bytes = body.Bytes();
  // If SetScore has rebuilt the body since the copy was taken, the hashes differ and the newer
  // body stays pending. The clearing reaches the disk only with the next save.
  if (!bytes.empty() && Hash64(bytes.data(), bytes.size()) == token) body.Reset();
}

// Replaces the whole progress without merging, so the caller must pass everything already
// unlocked.
void PlayerProfile::SetAchievementProgress(AchievementProgress progress) {
  std::lock_guard lock(mutex_);
  data_.achievements = std::move(progress);
}

AchievementProgress PlayerProfile::GetAchievementProgress() const {
  std::lock_guard lock(mutex_);
  return data_.achievements;
}

// One lock covers the whole copy, so its fields belong together; separate getter calls could
// straddle a change.
ProfileData PlayerProfile::Snapshot() const {
  std::lock_guard lock(mutex_);
  return data_;
}
