#pragma once
// A profile store for tests that counts the saves and keeps nothing.

#include "core/player_profile.h"

namespace testing_support {

class CountingStore : public ProfileStore {
 public:
  explicit CountingStore(int* saves) : saves_(saves) {}
  bool Read(BinaryStream&) override { return false; }
  bool Write(const BinaryStream&) override {
    ++*saves_;
    return true;
  }

 private:
  int* saves_;
};

}  // namespace testing_support
