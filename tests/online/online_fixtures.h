#pragma once
// A player profile kept in memory with pending score uploads, for the upload and submission
// tests; and a scratch folder under TMPDIR.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/binary_stream.h"
#include "core/player_profile.h"
#include "core/profile_format.h"

namespace online_fixtures {

// The profile's store in memory; counts the saves, which come from two threads.
class MemoryProfileStore : public ProfileStore {
 public:
  explicit MemoryProfileStore(BinaryStream sealed, std::atomic<int>* saves)
      : stored_(std::move(sealed)), saves_(saves) {}
  bool Read(BinaryStream& out) override {
    std::lock_guard lock(mutex_);
    if (stored_.Size() == 0) return false;
    out.WriteRaw(stored_.Bytes().data(), stored_.Size());
    return true;
  }
  bool Write(const BinaryStream& sealed) override {
    std::lock_guard lock(mutex_);
    stored_ = sealed;
    ++*saves_;
    return true;
  }

 private:
  std::mutex mutex_;
  BinaryStream stored_;
  std::atomic<int>* saves_;
};

inline constexpr float kGameSeconds = 95.5f;
inline constexpr float kActiveSeconds = 80.25f;
inline constexpr int64_t kBuiltAt = 1700000123;

// A sealed profile of machine id 0 (its uploads load on any machine) holding a pending body for
// each of the modes, with the score 1000 x (mode + 1), the given identity and language.
inline BinaryStream SealedProfileWithPending(const std::vector<int32_t>& modes,
                                             const std::string& name, const std::string& email,
                                             int32_t language = 3) {
  ProfileData data;
  data.submit_name = name;
  data.submit_email = email;
  for (int32_t mode : modes) {
    ScoreRecord& record = data.scores[static_cast<size_t>(mode)];
    record.score = 1000 * (mode + 1);
    record.BuildFrom(kGameSeconds, kActiveSeconds, kBuiltAt, language, 0);
  }
  BinaryStream sealed;
  WriteProfileRecord(data, language, sealed);
  SealProfile(sealed, kProfileSealSalt);
  return sealed;
}

// A scratch folder under TMPDIR, removed with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& tag) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("zanthelo-" + tag + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace online_fixtures
