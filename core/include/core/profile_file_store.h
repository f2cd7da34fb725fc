#pragma once
// Where the sealed profile is kept, and how a save replaces it without ever losing it.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "core/binary_stream.h"
#include "core/profile_format.h"

class ProfileLock;

// Why a stored profile is kept aside when a save replaces it.
enum class StoredFault {
  kRefused,  // no profile of a known version, or larger than any profile
  kDamaged,  // a profile whose record could be read only in part
};

// Where the sealed profile lives: game.abc on disk (ProfileFileStore); tests keep it in memory.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  // The whole stored profile into out, which starts empty; false when there is none, it cannot
  // be read, or it is larger than any profile.
  [[nodiscard]] virtual bool Read(BinaryStream& out) = 0;
  // Replaces the stored profile whole; false when it could not be written, the old one kept.
  [[nodiscard]] virtual bool Write(const BinaryStream& sealed) = 0;
  // The stored profile was read and refused or found damaged: the next Write keeps it aside
  // instead of losing it.
  virtual void SetAsideOnNextWrite(StoredFault /*fault*/) {}
};

// game.abc in the "Zanthelo" folder under the user-data folder, or the file it leads to when it
// is a symbolic link (the link stays). A save fills a temporary file beside that file, which only
// the user may read, pushes it onto the disk and renames it over the old file, so that the folder
// holds the old profile or the new one, whole, at every instant, a kill included. Saves of one
// process are serialised. A file that exists but cannot be read is never written over in this
// run; a refused or damaged one is kept as game.abc.bad (or game.abc.bad.1, .2, ... beside those
// kept before) when the next save replaces it: that name is given to it before the new file
// takes its place. Every refusal, file kept aside and failed save is logged.
class ProfileFileStore : public ProfileStore {
 public:
  // The user-data name of the profile file.
  static constexpr const char* kFileName = "/Zanthelo/game.abc";

  explicit ProfileFileStore(std::string name = kFileName) : name_(std::move(name)) {}
  bool Read(BinaryStream& out) override;
  bool Write(const BinaryStream& sealed) override;
  void SetAsideOnNextWrite(StoredFault fault) override;

  // The disk path of this process's temporary file beside the profile file at path.
  static std::string TemporaryPath(const std::string& path);
  // The disk path a refused or damaged profile file at path is kept under, or the first of its
  // numbered names.
  static std::string SetAsideName(const std::string& path) { return path + ".bad"; }
  // Tidies what saves of copies no longer running left beside the profile (a save cut off by a
  // kill): where no profile file is, the newest of their temporary files that is a regular file
  // holding a whole profile sealed with salt takes its place; every other one is deleted. Does
  // nothing unless lock is held: then no other copy saves, whatever process now has the pid a
  // temporary file is named by. Each step is logged. Before this process saves.
  void FinishEndedSaves(const ProfileLock& lock, std::string_view salt = kProfileSealSalt) const;

 private:
  // The disk path a save replaces: game.abc, or the file it leads to. None (errno tells why)
  // when a link cannot be followed.
  std::optional<std::string> SavedPath() const;
  // Gives the file to be replaced its set-aside name; false, logged, when it cannot.
  bool KeepAside(const std::string& path);

  std::string name_;
  // They change under the profile-file lock or before any save runs (the load).
  std::atomic<bool> unreadable_{false};
  std::atomic<bool> set_aside_{false};
  std::atomic<StoredFault> fault_{StoredFault::kRefused};
};
