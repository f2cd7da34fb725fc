// Costs of the record tools: hashing, Base64, sealing and loading the profile, parsing a table.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/files.h"
#include "core/hashes.h"
#include "core/language.h"
#include "core/machine_id.h"
#include "core/player_profile.h"

namespace {

void BM_Hash64(benchmark::State& state) {
  // The input is built once before the loop, so only the hashing is timed.
  const std::vector<uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(Hash64(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Hash64)->Arg(44)->Arg(4096)->Arg(1 << 20);

void BM_Base64RoundTrip(benchmark::State& state) {
  const std::vector<uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 0xA5);
  // Twice the input plus 8 leaves ample room: for 4096 bytes this is 8200, while decoding gives
  // back 4096.
  std::vector<uint8_t> out(bytes.size() * 2 + 8);
  for (auto _ : state) {
    const std::string text = Net::Base64().Encode(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(Net::Base64().Decode(text.c_str(), out.data()));
  }
  // Each round trip counts the raw input once, although those bytes are both encoded and decoded.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64RoundTrip)->Arg(4096);

// Keeps the sealed profile in memory, so the benchmarks that use it time the profile's own work
// without the disk. A read before any write hands out no bytes and still reports success.
class MemoryStore : public ProfileStore {
 public:
  bool Read(BinaryStream& out) override {
    out.Reset();
    out.WriteRaw(bytes_.data(), bytes_.size());
    return true;
  }
  bool Write(const BinaryStream& sealed) override {
    const auto bytes = sealed.Bytes();
    // Replaces the previous save instead of adding to it, so repeated saves don't make the store
    // grow.
    bytes_.assign(bytes.begin(), bytes.end());
    return true;
  }
  // Public because BM_ProfileLoad copies the sealed bytes out of one store and puts them straight
  // into others.
  std::vector<uint8_t> bytes_;
};

// One save as the settings screens and the game's end do it: encode, seal, store.
void BM_ProfileSave(benchmark::State& state) {
  PlayerProfile profile(std::make_unique<MemoryStore>());
  profile.SetSubmitName("A player with a fairly long name");
  for (auto _ : state) benchmark::DoNotOptimize(profile.Save());
}
BENCHMARK(BM_ProfileSave);

void BM_ProfileLoad(benchmark::State& state) {
  // Set before the save and left alone afterwards, so the profile is sealed and loaded under the
  // same machine id.
  SetMachineId(1);
  auto store = std::make_unique<MemoryStore>();
  // The move below hands the store to writer. This plain pointer still reaches it, and is valid
  // only while writer lives.
  MemoryStore* shared = store.get();
  PlayerProfile writer(std::move(store));
  if (!writer.Save()) state.SkipWithError("the profile to load could not be saved");
  const std::vector<uint8_t> sealed = shared->bytes_;
  for (auto _ : state) {
    // Every pass loads into a new profile with its own store, so no load starts from the result of
    // an earlier one. The time therefore includes building both and copying the sealed bytes.
    auto copy = std::make_unique<MemoryStore>();
    copy->bytes_ = sealed;
    PlayerProfile profile(std::move(copy));
    benchmark::DoNotOptimize(profile.Load());
  }
}
BENCHMARK(BM_ProfileLoad);

// game.abc on disk, in a scratch user-data folder under the system's temporary folder: a save
// writes, flushes to the disk and renames; a load opens and reads the file.
class ScratchUserData {
 public:
  // The process id in the name keeps two runs at the same time out of each other's folder. An
  // instance must exist before the first save or load, as it redirects the user-data path.
  ScratchUserData()
      : folder_(std::filesystem::temp_directory_path() /
                ("zanthelo-bench-" + std::to_string(::getpid()))) {
    SetFileBasePath(FileLocation::UserData, folder_.string());
  }
  // The user-data path is moved off the folder before the folder is deleted. Deleting a folder
  // that was never made is not an error here.
  ~ScratchUserData() {
    SetFileBasePath(FileLocation::UserData, "");
    std::filesystem::remove_all(folder_);
  }

 private:
  std::filesystem::path folder_;
};

void BM_ProfileSaveToDisk(benchmark::State& state) {
  // Declared before the profile so that it is destroyed after it: the redirected path lasts as
  // long as the profile does.
  ScratchUserData scratch;
  PlayerProfile profile;
  profile.SetSubmitName("A player with a fairly long name");
  for (auto _ : state) benchmark::DoNotOptimize(profile.Save());
}
BENCHMARK(BM_ProfileSaveToDisk)->Unit(benchmark::kMicrosecond);

void BM_ProfileLoadFromDisk(benchmark::State& state) {
  ScratchUserData scratch;
  SetMachineId(1);
  // A temporary profile writes the file and is gone at once; all the loads below then read that
  // same file.
  if (!PlayerProfile().Save()) state.SkipWithError("the profile to load could not be saved");
  for (auto _ : state) {
    PlayerProfile profile;
    benchmark::DoNotOptimize(profile.Load());
  }
}
BENCHMARK(BM_ProfileLoadFromDisk)->Unit(benchmark::kMicrosecond);

// A table of the size the menus need: 400 keys of 40 characters.
void BM_ParseLanguageFile(benchmark::State& state) {
  std::vector<uint8_t> file = {'L', 'A', 'N', 0, 0, 0, 0, 0};
  // Appends a number with its lowest byte first: 400, or 0x190, becomes 90 01 00 00.
  auto u32 = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(400);
  for (int i = 0; i < 400; ++i) {
    // Key lengths vary from 10 characters for MENU_KEY_0 to 12 for MENU_KEY_399, so each key
    // carries its own length.
    const std::string key = "MENU_KEY_" + std::to_string(i);
    u32(static_cast<uint32_t>(key.size()));
    file.insert(file.end(), key.begin(), key.end());
    // This length counts characters, not bytes: the 40 characters that follow take 80 bytes.
    u32(40);
    for (int u = 0; u < 40; ++u) {
      // Each character is two bytes, low byte first, so the zero pushed next is its high byte.
      // Every text holds a single '<' at index 10.
      file.push_back(u == 10 ? '<' : 'x');
      file.push_back(0);
    }
  }
  // Kept outside the loop, so every pass parses into the same vector.
  std::vector<LanguageEntry> entries;
  for (auto _ : state) benchmark::DoNotOptimize(ParseLanguageFile(file, entries));
  // The whole file counts, not just the text: 12 bytes of header and count, 400 * 88 for lengths
  // and texts, and 4690 for the keys, 39902 in all.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseLanguageFile);

}  // namespace
