// game.abc loading on arbitrary bytes. The first byte picks the road: odd, the rest is a sealed
// file as found on disk; even, the rest is a plain record, sealed here so that the record reader
// sees the fuzzer's bytes directly. A profile that loads must save into a file that loads again.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/language.h"
#include "core/machine_id.h"
#include "core/player_profile.h"

namespace {

class MemoryStore : public ProfileStore {
 public:
  explicit MemoryStore(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Read(BinaryStream& out) override {
    out.Reset();
    if (!bytes_.empty()) out.WriteRaw(bytes_.data(), bytes_.size());
    return true;
  }
  bool Write(const BinaryStream& sealed) override {
    const auto bytes = sealed.Bytes();
    bytes_.assign(bytes.begin(), bytes.end());
    return true;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  SetMachineId(0x1234);
  SetCurrentLanguage(kLanguageNotChosen);
  std::vector<uint8_t> bytes(data + 1, data + size);
  if ((data[0] & 1) == 0) {
    BinaryStream plain;
    if (!bytes.empty()) plain.WriteRaw(bytes.data(), bytes.size());
    SealProfile(plain, kProfileSealSalt);
    const auto sealed = plain.Bytes();
    bytes.assign(sealed.begin(), sealed.end());
  }

  auto store = std::make_unique<MemoryStore>(std::move(bytes));
  MemoryStore* first_store = store.get();
  PlayerProfile profile(std::move(store));
  if (!profile.Load()) return 0;
  if (!profile.Save()) std::abort();

  PlayerProfile again(std::make_unique<MemoryStore>(first_store->Bytes()));
  if (!again.Load()) std::abort();
  if (again.SubmitName() != profile.SubmitName() || again.GetScore(5) != profile.GetScore(5)) {
    std::abort();
  }
  return 0;
}
