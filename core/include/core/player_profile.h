#pragma once
// The player's persistent choices and pending score uploads, kept sealed in game.abc. Saved from
// the main thread and from the score-upload thread; every access takes the profile's lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/binary_stream.h"
#include "core/latest_writer.h"
#include "core/profile_file_store.h"
#include "core/profile_format.h"

// The interface language the stored profile holds, read without applying or writing anything;
// none when the store holds no profile of a known version.
std::optional<int32_t> StoredProfileLanguage(ProfileStore& store,
                                             std::string_view salt = kProfileSealSalt);

class PlayerProfile {
 public:
  // A new profile kept in game.abc (ProfileFileStore).
  PlayerProfile();
  // A new profile over the given store, which may be null (then Load and Save answer false).
  explicit PlayerProfile(std::unique_ptr<ProfileStore> store,
                         std::string salt = std::string(kProfileSealSalt));
  PlayerProfile(const PlayerProfile&) = delete;
  PlayerProfile& operator=(const PlayerProfile&) = delete;

  // Reads and applies the stored profile; the machine id becomes MachineId(). False when nothing
  // could be read, when the record is not a profile of version 1000 to 1003 (nothing applied), or
  // when the file is larger than any profile. A profile of another machine loses its pending
  // uploads and reserved texts and is saved at once. Sets CurrentLanguage and the volumes. A
  // refused record, and a damaged one read in part, is logged, and the store keeps it aside when
  // the next save replaces it.
  [[nodiscard]] bool Load();

  // Seals and stores the profile with CurrentLanguage. Any thread; holds the lock throughout.
  // Written in the background (WriteInBackground), it answers true once the sealed profile is
  // handed to the writer; a write that fails there is logged.
  [[nodiscard]] bool Save();
  // From now on saves are written by a thread of the profile's own, so that no caller waits for
  // the disk: the newest save is written last, one waiting replaced by a newer, and the
  // destructor writes what still waits. The store keeps its temporary file and rename, so the
  // stored profile is always the old one or the new one.
  void WriteInBackground();
  // Waits until every save made so far is written.
  void FinishSaves();

  // Volumes 0..1; the effects and music volumes go to the audio device's groups 0 and 1 when it
  // exists. They do not save.
  void SetEffectsVolume(float volume);
  void SetMusicVolume(float volume);
  void SetVoiceVolume(float volume);
  float EffectsVolume() const;
  float MusicVolume() const;
  float VoiceVolume() const;

  // Plain fields; the caller saves after changing them.
  void SetSoundtrack(int32_t soundtrack);
  void SetVoiceSet(int32_t voice_set);
  void SetScreenshots(int32_t on);
  void SetSubmitName(std::string name);
  void SetSubmitEmail(std::string email);
  void SetCascadeIndex(int32_t index);
  int32_t Soundtrack() const;
  int32_t VoiceSet() const;
  int32_t Screenshots() const;
  std::string SubmitName() const;
  std::string SubmitEmail() const;
  int32_t CascadeIndex() const;

  // Set the head-tracking mode 0, 1 or 2 and switch the head tracker, when it exists, off, on or
  // off. They do not save.
  void SetHeadTrackingOff();
  void SetHeadTrackingCamera();
  void SetHeadTrackingAccelerometer();
  // Nothing for the current mode; otherwise the matching operation above (none for values outside
  // 0..2), then Save.
  void SetHeadTrackingMode(int32_t mode);
  int32_t HeadTrackingMode() const;

  // Stores the mode's score, then saves. With the times of the game that made the score, its
  // upload body is rebuilt from them; without, the body stays as it was. Modes outside 0..5 are
  // ignored.
  void SetScore(int32_t mode, int32_t score, std::optional<PlayTimes> played = std::nullopt);
  // The mode's stored score; 0 outside 0..5.
  int32_t GetScore(int32_t mode) const;

  // True when any mode's upload body is pending.
  bool HasPendingScores() const;
  // Appends the mode's pending body to out and gives a token naming that body for
  // ClearPendingScore. False for a mode outside 0..5 or nothing pending. The body stays.
  bool CopyScoreRecordBody(int32_t mode, BinaryStream& out, uint64_t* token = nullptr);
  // Empties the mode's body after its upload, but only when it is still the body that was copied
  // (a newer high score stored meanwhile stays pending). Does not save.
  void ClearPendingScore(int32_t mode, uint64_t token);

  // The stored achievement progress; the caller saves after changing it.
  void SetAchievementProgress(AchievementProgress progress);
  AchievementProgress GetAchievementProgress() const;

  // A copy of every persistent field, taken under the lock.
  ProfileData Snapshot() const;

 private:
  bool SaveLocked();
  bool Store(const BinaryStream& sealed);
  void RefuseStored(const char* reason);

  mutable std::recursive_mutex mutex_;
  ProfileData data_;
  std::unique_ptr<ProfileStore> store_;
  std::string salt_;
  // After the store: gone, with its last write done, before the store is.
  std::unique_ptr<LatestWriter<BinaryStream>> writer_;
};
