#pragma once
// A profile store for tests over bytes the test shares with it, so that what a save wrote can be
// read back as the next start would read it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/player_profile.h"

namespace testing_support {

using KeptBytes = std::shared_ptr<std::vector<uint8_t>>;

class KeptStore : public ProfileStore {
 public:
  explicit KeptStore(KeptBytes bytes) : bytes_(std::move(bytes)) {}
  bool Read(BinaryStream& out) override {
    if (bytes_->empty()) return false;
    out.WriteRaw(bytes_->data(), bytes_->size());
    return true;
  }
  bool Write(const BinaryStream& sealed) override {
    bytes_->assign(sealed.Bytes().begin(), sealed.Bytes().end());
    return true;
  }

 private:
  KeptBytes bytes_;
};

// The profile last saved into the bytes, loaded from a copy of them; a new profile when nothing
// was saved.
inline std::unique_ptr<PlayerProfile> SavedProfile(const KeptBytes& bytes) {
  auto profile = std::make_unique<PlayerProfile>(
      std::make_unique<KeptStore>(std::make_shared<std::vector<uint8_t>>(*bytes)));
  (void)profile->Load();
  return profile;
}

}  // namespace testing_support
