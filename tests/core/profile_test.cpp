/*
 * Checks the player profile from the sealed bytes up to its setters. Most tests build a plain
 * record by hand, seal it, put it in an in-memory store and let a PlayerProfile load it; others
 * set values, save, and read back what the store received. The fixture owns the profile, and the
 * profile owns the store, so the store pointer is good only until the next MakeProfile. The
 * machine id, the language and the links live outside the profile, so they are set before the
 * calls that use them.
 */
#include "core/player_profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "core/hashes.h"
#include "core/language.h"
#include "core/machine_id.h"
#include "core/memory.h"
#include "core/profile_links.h"
#include "core/services.h"
#include "platform/process_state.h"
#include "stream_bytes.h"
#include "support/recorders.h"

namespace {

// The four digit pairs differ, so the order of the id's bytes shows in the upload body: 44 44 33
// 33 22 22 11 11.
constexpr uint64_t kThisMachine = 0x1111222233334444;
constexpr uint64_t kOtherMachine = 0x5555666677778888;

// Keeps the sealed profile in memory, with every version written.
class MemoryStore : public ProfileStore {
 public:
  // The stream is emptied before the check for a file, so a missing file leaves no old bytes
  // behind. A file that exists but holds nothing answers true with an empty stream, which is a
  // different case from false.
  bool Read(BinaryStream& out) override {
    std::lock_guard lock(mutex);
    out.Reset();
    if (!present) return false;
    // The data() of an empty vector may be null, so nothing is written for an empty file.
    if (!stored.empty()) out.WriteRaw(stored.data(), stored.size());
    return true;
  }
  // The wait comes before the lock, so a slow write does not hold the mutex while it sleeps. A
  // write told to fail returns before it touches the stored bytes or the history, as a disk that
  // keeps its old file would.
  bool Write(const BinaryStream& sealed) override {
    // Bounded, so that a caller that waits for the disk fails the test instead of hanging it.
    for (int i = 0; slow_disk && i < 2000; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lock(mutex);
    if (fail_writes) return false;
    const auto bytes = sealed.Bytes();
    stored.assign(bytes.begin(), bytes.end());
    present = true;
    history.push_back(stored);
    return true;
  }
  // Counts the requests only. The tests read the count straight after Load, so they see that the
  // request was made before any write took place.
  void SetAsideOnNextWrite(StoredFault /*fault*/) override { ++set_aside; }
  // Plants a file without adding to the history. That is why an empty history after Load proves
  // that loading wrote nothing.
  void Put(std::vector<uint8_t> bytes) {
    stored = std::move(bytes);
    present = true;
  }

  std::mutex mutex;
  std::vector<uint8_t> stored;
  // Tells a missing file from an empty one; the size of the stored bytes alone could not.
  bool present = false;
  bool fail_writes = false;
  // Atomic because the test clears it while a writer thread polls it outside the mutex.
  std::atomic<bool> slow_disk{false};
  int set_aside = 0;
  // One entry for each successful write, oldest first, so its size is the number of saves that
  // reached the store.
  std::vector<std::vector<uint8_t>> history;
};

// The plain record as each version lays it out, written field by field apart from the code under
// test, so that old files and damaged ones can be made.
struct PlainRecord {
  // The values here differ from those of a new profile wherever the tests compare the two: volumes
  // below 1.0, soundtrack 0 against 1, voice set 1 against 0, head tracking 2 against 1. A field
  // that was read can thus be told from one that kept its default.
  int32_t magic = kProfileMagic;
  int32_t version = 1003;
  uint64_t machine_id = kThisMachine;
  int32_t language = 4;
  float volumes[3] = {0.25f, 0.5f, 0.75f};
  int32_t soundtrack = 0;
  int32_t voice_set = 1;
  int32_t screenshots = 1;
  std::string name = "Ada";
  std::string email = "ada@example.org";
  int32_t head_tracking = 2;
  float reserved_a = 3.5f;
  int32_t cascade = 3;
  float reserved_b = 4.5f;
  std::string text_a = "ta";
  std::string text_b = "tb";
  int32_t scores[kModeCount] = {10, 20, 30, 40, 50, 60};
  std::vector<uint8_t> pending_body;  // stored for mode 2
  // An arbitrary number, not a hash of the body above. The tests expect it back unchanged, so
  // loading must take the stored digest as it is and not work it out again.
  uint64_t pending_digest = 0xD16E57;

  // Lays the fields end to end without padding, in the machine's own byte order. With the default
  // values a version 1003 record takes 222 bytes: 98 up to the scores, six slots of 20, and the
  // closing 4.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    auto raw = [&out](const void* p, std::size_t n) {
      out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    // A text is its length in bytes as four bytes, then the characters with no terminator. "Ada"
    // takes 7 bytes, and an empty text takes 4.
    auto text = [&](const std::string& s) {
      const int32_t n = static_cast<int32_t>(s.size());
      raw(&n, 4);
      raw(s.data(), s.size());
    };
    raw(&magic, 4);
    raw(&version, 4);
    raw(&machine_id, 8);
    raw(&language, 4);
    raw(volumes, 12);
    // Older versions lack the field altogether and leave no gap. In a 1000 record the voice set
    // therefore starts at byte 32, and from 1001 on at byte 36.
    if (version >= 1001) raw(&soundtrack, 4);
    raw(&voice_set, 4);
    if (version >= 1002) raw(&screenshots, 4);
    text(name);
    text(email);
    raw(&head_tracking, 4);
    raw(&reserved_a, 4);
    raw(&cascade, 4);
    raw(&reserved_b, 4);
    text(text_a);
    text(text_b);
    // A slot is 20 bytes (score 4, reserved 4, digest 8, body length 4), followed by the body if
    // there is one. Slots with nothing pending carry digest 0 and length 0.
    for (int mode = 0; mode < kModeCount; ++mode) {
      const int32_t reserved = 1;
      const bool pending = mode == 2 && !pending_body.empty();
      const uint64_t digest = pending ? pending_digest : 0;
      const int32_t length = pending ? static_cast<int32_t>(pending_body.size()) : 0;
      raw(&scores[mode], 4);
      raw(&reserved, 4);
      raw(&digest, 8);
      raw(&length, 4);
      if (pending) raw(pending_body.data(), pending_body.size());
    }
    // The final field came with version 1003. Achievement progress may follow it, so a record that
    // ends earlier has no place for that part.
    if (version >= 1003) {
      const int32_t zero = 0;
      raw(&zero, 4);
    }
    return out;
  }
};

// Sealing changes the stream in place, so the plain bytes are copied in first and the caller's
// vector stays as it was for later comparison.
std::vector<uint8_t> Seal(const std::vector<uint8_t>& plain) {
  BinaryStream stream;
  stream.WriteRaw(plain.data(), plain.size());
  SealProfile(stream, kProfileSealSalt);
  const auto bytes = stream.Bytes();
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> Unseal(const std::vector<uint8_t>& sealed) {
  BinaryStream stream;
  stream.WriteRaw(sealed.data(), sealed.size());
  UnsealProfile(stream, kProfileSealSalt);
  const auto bytes = stream.Bytes();
  return {bytes.begin(), bytes.end()};
}

using core_testing::BytesOf;

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMachineId(kThisMachine); }
  // The game started again on this machine.
  static void NewProcess() {
    // The machine id is set after the reset, so the reset cannot undo it. Tests that load several
    // files call this between them, so that state left by one load does not pass for the result of
    // the next.
    platform::ResetProcessState();
    SetMachineId(kThisMachine);
  }

  // A profile over a store the test can still see.
  PlayerProfile& MakeProfile() {
    auto store = std::make_unique<MemoryStore>();
    // Taken before the move, which leaves the local pointer null. A second call destroys the
    // earlier profile together with its store, so references and stored bytes still needed must be
    // copied out first.
    store_ = store.get();
    profile_ = std::make_unique<PlayerProfile>(std::move(store));
    return *profile_;
  }

  // A game whose times the scores are stored with, and the clock the links report.
  void StartGame(float game_seconds, float active_seconds, int64_t now) {
    played_ = PlayTimes{game_seconds, active_seconds};
    // The time is captured by value, because the link is called long after this function has
    // returned.
    GetProfileLinks().wall_clock = [=] { return now; };
  }

  MemoryStore* store_ = nullptr;
  std::unique_ptr<PlayerProfile> profile_;
  // The running game's times; none while no game runs.
  std::optional<PlayTimes> played_;
};

// The salt must matter in both directions: the same salt gives the plain bytes back, and another
// one gives different bytes.
TEST_F(ProfileTest, SealingRoundTripsAndDependsOnTheSalt) {
  const std::vector<uint8_t> plain = PlainRecord().Bytes();
  const std::vector<uint8_t> sealed = Seal(plain);
  EXPECT_NE(sealed, plain);
  EXPECT_EQ(Unseal(sealed), plain);

  BinaryStream wrong_salt;
  wrong_salt.WriteRaw(sealed.data(), sealed.size());
  UnsealProfile(wrong_salt, "another salt");
  EXPECT_NE(BytesOf(wrong_salt), plain);

  // Without a salt the seventh step is skipped: the sealed text is then reversed Base64 under the
  // length key, which an empty salt must undo alone.
  BinaryStream unsalted;
  unsalted.WriteRaw(plain.data(), plain.size());
  SealProfile(unsalted, "");
  UnsealProfile(unsalted, "");
  EXPECT_EQ(BytesOf(unsalted), plain);
}

// The store starts without a file, so Load answers false. Even then the profile must carry this
// machine's id, and nothing may be written merely because the game was started.
TEST_F(ProfileTest, NewProfileValuesAndAFirstRunWithoutFile) {
  PlayerProfile& profile = MakeProfile();
  EXPECT_FALSE(profile.Load());
  const ProfileData data = profile.Snapshot();
  EXPECT_EQ(data.machine_id, kThisMachine);
  EXPECT_EQ(data.effects_volume, 1.0f);
  EXPECT_EQ(data.music_volume, 1.0f);
  EXPECT_EQ(data.voice_volume, 1.0f);
  EXPECT_EQ(data.soundtrack, 1);
  EXPECT_EQ(data.voice_set, 0);
  EXPECT_EQ(data.screenshots, 0);
  EXPECT_EQ(data.head_tracking_mode, 1);
  EXPECT_EQ(data.cascade_index, 0);
  for (int mode = 0; mode < kModeCount; ++mode) {
    EXPECT_EQ(data.scores[mode].mode_index, mode);
    EXPECT_EQ(data.scores[mode].reserved_value, 1);
    EXPECT_EQ(data.scores[mode].body.Size(), 0u);
  }
  EXPECT_EQ(CurrentLanguage(), kLanguageNotChosen);
  EXPECT_TRUE(store_->history.empty());
}

TEST_F(ProfileTest, SaveThenLoadRestoresEveryField) {
  // The three names cover a length of zero, a letter that takes more than one byte, so that bytes
  // and characters differ in number, and a text far longer than the rest of the record.
  for (const std::string& name : {std::string(), std::string("Zoë"), std::string(5000, 'n')}) {
    NewProcess();
    PlayerProfile& saved = MakeProfile();
    SetCurrentLanguage(9);
    saved.SetEffectsVolume(0.1f);
    saved.SetMusicVolume(0.2f);
    saved.SetVoiceVolume(0.3f);
    saved.SetSoundtrack(0);
    saved.SetVoiceSet(1);
    saved.SetScreenshots(1);
    saved.SetSubmitName(name);
    saved.SetSubmitEmail("e@example.org");
    saved.SetHeadTrackingAccelerometer();
    saved.SetCascadeIndex(2);
    StartGame(61.25f, 42.0f, 1700000000);
    saved.SetScore(4, 12345, played_);
    played_.reset();
    // SetScore takes the times as an optional. Mode 4 was given times and gets an upload body,
    // while mode 1 gets only its score, so the file holds both kinds of slot.
    saved.SetScore(1, 77, played_);  // no game: stored, nothing pending
    ASSERT_TRUE(saved.Save());

    MemoryStore* written = store_;
    auto reload = std::make_unique<MemoryStore>();
    // The bytes are copied into a second store, so the saving profile stays alive and its snapshot
    // can be compared with the loaded one.
    reload->Put(written->stored);
    PlayerProfile loaded(std::move(reload));
    // The language is kept outside the profile. Without this line the 9 set above would still be
    // there, and the check below would pass even if Load never restored it.
    SetCurrentLanguage(kLanguageNotChosen);
    ASSERT_TRUE(loaded.Load()) << name.size();

    const ProfileData before = saved.Snapshot();
    const ProfileData after = loaded.Snapshot();
    EXPECT_EQ(CurrentLanguage(), 9);
    EXPECT_EQ(after.effects_volume, 0.1f);
    EXPECT_EQ(after.music_volume, 0.2f);
    EXPECT_EQ(after.voice_volume, 0.3f);
    EXPECT_EQ(after.soundtrack, 0);
    EXPECT_EQ(after.voice_set, 1);
    EXPECT_EQ(after.screenshots, 1);
    EXPECT_EQ(after.submit_name, name);
    EXPECT_EQ(after.submit_email, "e@example.org");
    EXPECT_EQ(after.head_tracking_mode, 2);
    EXPECT_EQ(after.cascade_index, 2);
    // No setter was called for this value, so it is compared with what the saving profile held,
    // not with a number.
    EXPECT_EQ(after.reserved_value_b, before.reserved_value_b);
    for (int mode = 0; mode < kModeCount; ++mode) {
      EXPECT_EQ(after.scores[mode].score, before.scores[mode].score) << mode;
      EXPECT_EQ(after.scores[mode].digest, before.scores[mode].digest) << mode;
      EXPECT_EQ(BytesOf(after.scores[mode].body), BytesOf(before.scores[mode].body)) << mode;
    }
    EXPECT_EQ(after.scores[1].score, 77);
    EXPECT_TRUE(loaded.HasPendingScores());
    EXPECT_EQ(after.scores[4].body.Size(), kScoreBodyBytes);
  }
}

TEST_F(ProfileTest, EveryVersionLoadsWithItsFieldsAndDefaultsForTheMissingOnes) {
  // The record holds soundtrack 0 and screenshots 1. Where a version lacks the field, the
  // new-profile value is expected instead: 1000 gives 1 and 0, 1001 reads the soundtrack and gives
  // 0 and 0, and from 1002 on both are read, giving 0 and 1.
  const struct {
    int32_t version;
    int32_t soundtrack;
    int32_t screenshots;
  } cases[] = {{1000, 1, 0}, {1001, 0, 0}, {1002, 0, 1}, {1003, 0, 1}};
  for (const auto& c : cases) {
    NewProcess();
    PlainRecord record;
    record.version = c.version;
    // Seven bytes, shorter than the body a real score builds. Loading keeps a body of this length
    // as it stands.
    record.pending_body = {0, 'R', 'C', 'S', 1, 2, 3};
    PlayerProfile& profile = MakeProfile();
    store_->Put(Seal(record.Bytes()));
    ASSERT_TRUE(profile.Load()) << c.version;
    const ProfileData data = profile.Snapshot();
    EXPECT_EQ(data.soundtrack, c.soundtrack) << c.version;
    EXPECT_EQ(data.screenshots, c.screenshots) << c.version;
    EXPECT_EQ(data.voice_set, 1) << c.version;
    EXPECT_EQ(data.submit_name, "Ada") << c.version;
    EXPECT_EQ(data.submit_email, "ada@example.org") << c.version;
    EXPECT_EQ(data.head_tracking_mode, 2) << c.version;
    EXPECT_EQ(data.reserved_value_a, 3.5f) << c.version;
    EXPECT_EQ(data.cascade_index, 3) << c.version;
    EXPECT_EQ(data.reserved_value_b, 4.5f) << c.version;
    EXPECT_EQ(data.reserved_text_b, "tb") << c.version;
    EXPECT_EQ(data.scores[5].score, 60) << c.version;
    EXPECT_EQ(BytesOf(data.scores[2].body), record.pending_body) << c.version;
    EXPECT_EQ(data.scores[2].digest, record.pending_digest) << c.version;
    EXPECT_EQ(profile.VoiceVolume(), 0.75f) << c.version;
    EXPECT_EQ(CurrentLanguage(), 4) << c.version;
    EXPECT_TRUE(store_->history.empty()) << "own machine: no rewrite";
  }
}

TEST_F(ProfileTest, WrongMagicOrVersionAppliesNothing) {
  // The plus signs turn the lambdas into plain function pointers. Each lambda has a type of its
  // own, and the list needs one common type. Versions 999 and 1004 lie just outside the accepted
  // range of 1000 to 1003.
  for (auto damage :
       {+[](PlainRecord& r) { r.magic = 0x00544554; }, +[](PlainRecord& r) { r.version = 999; },
        +[](PlainRecord& r) { r.version = 1004; }}) {
    NewProcess();
    PlainRecord record;
    damage(record);
    PlayerProfile& profile = MakeProfile();
    store_->Put(Seal(record.Bytes()));
    EXPECT_FALSE(profile.Load());
    // The language comes after the header in the record. If it were applied before magic and
    // version were checked, a rejected file would still change it.
    EXPECT_EQ(CurrentLanguage(), kLanguageNotChosen);
    EXPECT_EQ(profile.EffectsVolume(), 1.0f);
    EXPECT_EQ(profile.SubmitName(), "");
    EXPECT_EQ(profile.Snapshot().machine_id, kThisMachine);
  }
}

TEST_F(ProfileTest, ATruncatedRecordKeepsWhatWasReadBeforeTheCut) {
  const std::vector<uint8_t> full = PlainRecord().Bytes();
  // Magic, version, machine id, language and the effects volume: 24 bytes.
  PlayerProfile& profile = MakeProfile();
  // The cut falls on a field boundary, so the effects volume is whole and the music volume is
  // missing entirely. Load still answers true, because the header was valid.
  store_->Put(Seal(std::vector<uint8_t>(full.begin(), full.begin() + 24)));
  EXPECT_TRUE(profile.Load());
  EXPECT_EQ(CurrentLanguage(), 4);
  EXPECT_EQ(profile.EffectsVolume(), 0.25f);
  EXPECT_EQ(profile.MusicVolume(), 1.0f);  // held back, unread: counts as 1.0
  EXPECT_EQ(profile.Soundtrack(), 1);
  EXPECT_EQ(profile.HeadTrackingMode(), 1);

  // Cut inside the submit name: earlier fields count, the name keeps its old value.
  NewProcess();
  PlayerProfile& cut_name = MakeProfile();
  cut_name.SetSubmitName("before");
  // The name starts at byte 44. Its length says 3, but only the two bytes "Ad" follow, so the text
  // is incomplete and must not replace the old one.
  store_->Put(Seal(std::vector<uint8_t>(full.begin(), full.begin() + 44 + 4 + 2)));
  EXPECT_TRUE(cut_name.Load());
  EXPECT_EQ(cut_name.Snapshot().screenshots, 1);
  EXPECT_EQ(cut_name.SubmitName(), "before");
}

TEST_F(ProfileTest, AchievementProgressRoundTripsAfterTheFinalFieldAndIsAbsentWhileEmpty) {
  // Without progress the file is exactly the record older builds write.
  PlayerProfile& plain = MakeProfile();
  SetCurrentLanguage(4);
  ASSERT_TRUE(plain.Save());
  const std::vector<uint8_t> without = Unseal(store_->stored);
  PlainRecord fresh;
  // This profile saves without having loaded, and the file is then expected to hold machine id 0.
  // A later load treats 0 as nobody's id, not as another machine's.
  fresh.machine_id = 0;
  fresh.volumes[0] = fresh.volumes[1] = fresh.volumes[2] = 1.0f;
  fresh.soundtrack = 1;
  fresh.voice_set = 0;
  fresh.screenshots = 0;
  fresh.name = fresh.email = fresh.text_a = fresh.text_b = "";
  fresh.head_tracking = 1;
  fresh.reserved_a = 0.0f;
  fresh.cascade = 0;
  // Taken from the profile itself, so the comparison does not depend on a particular default.
  fresh.reserved_b = plain.Snapshot().reserved_value_b;
  for (int32_t& score : fresh.scores) score = 0;
  EXPECT_EQ(without, fresh.Bytes());

  AchievementProgress progress;
  progress.unlocked = {1411402, 1411772};
  progress.played = {1, 0, 1, 0, 0, 1};
  progress.total_seconds = 7200.25f;
  plain.SetAchievementProgress(progress);
  ASSERT_TRUE(plain.Save());
  const std::vector<uint8_t> with = Unseal(store_->stored);
  // Compares only as many bytes as the file had without progress. The record in front must stay
  // the same byte for byte, so that a reader which stops at the final field sees no difference.
  EXPECT_TRUE(std::equal(without.begin(), without.end(), with.begin()))
      << "the part only follows the record";

  auto reload = std::make_unique<MemoryStore>();
  reload->Put(store_->stored);
  PlayerProfile loaded(std::move(reload));
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.GetAchievementProgress(), progress);
}

TEST_F(ProfileTest, ADamagedAchievementPartIsIgnoredWholeAndTheRestOfTheProfileLoads) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Builds the part as 32-bit words: tag, count, the ids, six played flags, total seconds. The
  // count is passed apart from the ids so that the two can disagree.
  auto part = [](std::vector<int32_t> ids, int32_t count, float total, int32_t tag = 0x56484341) {
    std::vector<int32_t> words = {tag, count};
    words.insert(words.end(), ids.begin(), ids.end());
    // The 7 is deliberate: a flag that is not 0 is expected back as 1.
    for (int32_t played : {0, 7, 0, 1, 0, 0}) words.push_back(played);
    int32_t total_bits;
    // Copies the bits of the float, because converting it to an integer would lose the fraction
    // and has no defined result for NaN.
    std::memcpy(&total_bits, &total, 4);
    words.push_back(total_bits);
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
  };
  // Two kinds of damage are told apart. Bad seconds cost only the total, which becomes 0, while a
  // wrong tag or an impossible count drops the whole part. A count of 40 would need 160 bytes of
  // ids, yet only 32 bytes follow the count. Ids 9, 3, 9 come back sorted and without the repeat,
  // as 3, 9.
  const struct {
    const char* what;
    std::vector<uint8_t> tail;
    std::vector<int32_t> unlocked;
    float total;
  } cases[] = {
      {"whole, ids out of order and twice", part({9, 3, 9}, 3, 60.0f), {3, 9}, 60.0f},
      {"not a number of seconds", part({5}, 1, nan), {5}, 0.0f},
      {"negative seconds", part({5}, 1, -4.0f), {5}, 0.0f},
      {"another tag", part({5}, 1, 1.0f, 0x12345678), {}, 0.0f},
      {"a negative count", part({5}, -1, 1.0f), {}, 0.0f},
      {"a count beyond any list", part({5}, AchievementProgress::kMaxIds + 1, 1.0f), {}, 0.0f},
      {"a count beyond the file", part({5}, 40, 1.0f), {}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewProcess();
    std::vector<uint8_t> plain = PlainRecord().Bytes();
    plain.insert(plain.end(), c.tail.begin(), c.tail.end());
    PlayerProfile& profile = MakeProfile();
    store_->Put(Seal(plain));
    ASSERT_TRUE(profile.Load());
    EXPECT_EQ(profile.GetScore(5), 60) << "the record before the part";
    const AchievementProgress progress = profile.GetAchievementProgress();
    EXPECT_EQ(progress.unlocked, c.unlocked);
    EXPECT_EQ(progress.total_seconds, c.total);
    // Ids are empty here exactly in the cases where the part is rejected, so the same column
    // decides whether flags are expected.
    const std::array<int32_t, kModeCount> played =
        c.unlocked.empty() ? std::array<int32_t, kModeCount>{} : std::array{0, 1, 0, 1, 0, 0};
    EXPECT_EQ(progress.played, played);
  }

  // Cut anywhere inside the part: none of it counts.
  const std::vector<uint8_t> whole = PlainRecord().Bytes();
  const std::vector<uint8_t> tail = part({1, 2, 3}, 3, 5.0f);
  // Starts at 1, since a cut at 0 is simply a record without the part, and stops one byte short of
  // the whole. With three ids the part is 12 words, so 47 cuts are tried.
  for (size_t cut = 1; cut < tail.size(); ++cut) {
    NewProcess();
    std::vector<uint8_t> plain = whole;
    plain.insert(plain.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(cut));
    PlayerProfile& profile = MakeProfile();
    store_->Put(Seal(plain));
    ASSERT_TRUE(profile.Load());
    EXPECT_TRUE(profile.GetAchievementProgress().Empty()) << cut;
  }

  // A record of 1002 has no final field: what follows it is not read as achievements.
  NewProcess();
  PlainRecord old;
  old.version = 1002;
  std::vector<uint8_t> plain = old.Bytes();
  const std::vector<uint8_t> zero(4, 0);
  // With these four zero bytes the end looks just like that of a 1003 record followed by a valid
  // part. Only the version number says that it must not be read.
  plain.insert(plain.end(), zero.begin(), zero.end());
  plain.insert(plain.end(), tail.begin(), tail.end());
  PlayerProfile& profile = MakeProfile();
  store_->Put(Seal(plain));
  ASSERT_TRUE(profile.Load());
  EXPECT_TRUE(profile.GetAchievementProgress().Empty());
}

TEST_F(ProfileTest, EveryCutOrFlippedByteOfASealedFileLoadsSafely) {
  PlainRecord record;
  record.pending_body = std::vector<uint8_t>(44, 7);
  const std::vector<uint8_t> sealed = Seal(record.Bytes());
  SetAllocationFailureThreshold(1 << 20);
  // Tries each third length, beginning with 0: a file that exists but is empty.
  for (std::size_t size = 0; size < sealed.size(); size += 3) {
    NewProcess();
    PlayerProfile& profile = MakeProfile();
    store_->Put(std::vector<uint8_t>(sealed.begin(), sealed.begin() + static_cast<long>(size)));
    // A cut changes the length key, so the record cannot even be found.
    EXPECT_FALSE(profile.Load()) << size;
    EXPECT_EQ(CurrentLanguage(), kLanguageNotChosen);
  }
  for (std::size_t at = 0; at < sealed.size(); at += 5) {
    NewProcess();
    std::vector<uint8_t> flipped = sealed;
    flipped[at] ^= 0x40;
    PlayerProfile& profile = MakeProfile();
    store_->Put(flipped);
    // May apply what survived, whatever it answers; must not crash or allocate wildly.
    static_cast<void>(profile.Load());
  }
}

// A correctly sealed file damaged inside its record: what can be read counts, before the damage
// and, past a damaged length, after it; the file is kept aside before the next save replaces it.
TEST_F(ProfileTest, ADamagedFieldCostsOnlyItselfAndTheFileIsKeptAsideAtTheNextSave) {
  PlainRecord record;
  record.pending_body = std::vector<uint8_t>(kScoreBodyBytes, 7);
  const std::vector<uint8_t> whole = record.Bytes();
  // Where the length-prefixed fields begin in a version 1003 record.
  const std::size_t name = 44;
  // Passes over the two texts with their lengths, then 16 bytes for the four fields between e-mail
  // and reserved text. With "Ada" and the 15-byte address this is byte 86.
  const std::size_t text_a = name + 4 + record.name.size() + 4 + record.email.size() + 16;
  // 86 + 4 + 2 + 4 + 2 = 98 with the two-letter texts.
  const std::size_t scores = text_a + 4 + record.text_a.size() + 4 + record.text_b.size();
  // Two empty slots of 20 bytes, then the 16 bytes in front of the length in slot 2: 98 + 40 + 16
  // = 154.
  const std::size_t body_2 = scores + 2 * 20 + 16;
  // Overwrites only the four length bytes. The characters after them and the file size stay as
  // they were, so later fields are still there to be found.
  auto with_length = [&](std::size_t at, int32_t length) {
    std::vector<uint8_t> bytes = whole;
    std::memcpy(bytes.data() + at, &length, 4);
    return bytes;
  };
  // The damage is reported at the length field of the broken text, not at the byte where the data
  // ends. In the cut case the file is 60 bytes long, but the e-mail's length sits at 44 + 7 = 51,
  // and that is the number expected in the log.
  const struct {
    const char* what;
    std::vector<uint8_t> plain;
    std::size_t damaged_at;
    bool name_read, email_read, text_a_read, body_read, scores_read;
  } cases[] = {
      {"a name length of 0x7fffffff", with_length(name, 0x7fffffff), name, false, true, true, true,
       true},
      {"a name length of -5", with_length(name, -5), name, false, true, true, true, true},
      {"a reserved text length of -1", with_length(text_a, -1), text_a, true, true, false, true,
       true},
      {"a pending upload longer than the file", with_length(body_2, 4096), body_2, true, true, true,
       false, true},
      {"a record cut inside the e-mail",
       std::vector<uint8_t>(whole.begin(), whole.begin() + name + 4 + 3 + 4 + 5), name + 7, true,
       false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewProcess();
    PlayerProfile& profile = MakeProfile();
    // Set before loading, to show that an unreadable name leaves the value already held and does
    // not clear it.
    profile.SetSubmitName("old");
    store_->Put(Seal(c.plain));
    testing_support::DebugRecorder log;
    // The limit of 1 MiB is far more than this small record needs, so a buffer sized from a
    // damaged length such as 0x7fffffff would go beyond it. It is put back to 0 straight after
    // Load, so the snapshot and the save run without it.
    SetAllocationFailureThreshold(1 << 20);
    EXPECT_TRUE(profile.Load());
    SetAllocationFailureThreshold(0);
    EXPECT_NE(log.Text().find("Stored profile damaged at byte " + std::to_string(c.damaged_at)),
              std::string::npos)
        << log.Text();
    EXPECT_EQ(store_->set_aside, 1);

    const ProfileData data = profile.Snapshot();
    EXPECT_EQ(CurrentLanguage(), 4);
    EXPECT_EQ(data.effects_volume, 0.25f);
    EXPECT_EQ(data.screenshots, 1);
    EXPECT_EQ(data.submit_name, c.name_read ? "Ada" : "old");
    EXPECT_EQ(data.submit_email, c.email_read ? "ada@example.org" : "");
    // Only the cut case loses the e-mail, and there nothing after it exists either. The e-mail
    // column therefore also decides head tracking here and the second reserved text below.
    EXPECT_EQ(data.head_tracking_mode, c.email_read ? 2 : 1);
    EXPECT_EQ(data.reserved_text_a, c.text_a_read ? "ta" : "");
    EXPECT_EQ(data.reserved_text_b, c.email_read ? "tb" : "");
    EXPECT_EQ(BytesOf(data.scores[2].body),
              c.body_read ? record.pending_body : std::vector<uint8_t>{});
    for (int mode = 0; mode < kModeCount; ++mode) {
      EXPECT_EQ(data.scores[mode].score, c.scores_read ? record.scores[mode] : 0) << mode;
    }

    // The camera button saves: the file it writes holds what was kept.
    profile.SetHeadTrackingMode(0);
    ASSERT_EQ(store_->history.size(), 1u);
    auto reload = std::make_unique<MemoryStore>();
    reload->Put(store_->stored);
    PlayerProfile reloaded(std::move(reload));
    ASSERT_TRUE(reloaded.Load());
    EXPECT_EQ(reloaded.GetScore(5), c.scores_read ? 60 : 0);
    EXPECT_EQ(reloaded.SubmitEmail(), data.submit_email);
  }

  // A whole record is not kept aside.
  NewProcess();
  PlayerProfile& profile = MakeProfile();
  store_->Put(Seal(whole));
  EXPECT_TRUE(profile.Load());
  EXPECT_EQ(store_->set_aside, 0);
}

TEST_F(ProfileTest, AFileLargerThanAnyProfileIsNotRead) {
  PlayerProfile& profile = MakeProfile();
  // One byte above the limit, the smallest size that must be refused.
  store_->Put(std::vector<uint8_t>(kMaxProfileFileBytes + 1, 'A'));
  EXPECT_FALSE(profile.Load());
}

TEST_F(ProfileTest, AProfileFromAnotherMachineLosesUploadsAndIsRewrittenAtOnce) {
  PlainRecord record;
  record.machine_id = kOtherMachine;
  record.pending_body = {0, 'R', 'C', 'S'};
  PlayerProfile& profile = MakeProfile();
  store_->Put(Seal(record.Bytes()));
  // Starts at a value no volume here has, so 0.25 can only have come through the link.
  float group0 = -1;
  GetProfileLinks().set_group_gain = [&](int32_t group, float gain) {
    if (group == 0) group0 = gain;
  };

  ASSERT_TRUE(profile.Load());
  EXPECT_EQ(group0, 0.25f);
  // Uploads and reserved texts belong to the machine that stored them and are dropped. The name
  // and the scores belong to the player and stay.
  ProfileData data = profile.Snapshot();
  EXPECT_EQ(data.machine_id, kThisMachine);
  EXPECT_FALSE(profile.HasPendingScores());
  EXPECT_EQ(data.reserved_text_a, "");
  EXPECT_EQ(data.reserved_text_b, "");
  EXPECT_EQ(data.submit_name, "Ada");
  EXPECT_EQ(data.scores[3].score, 40);
  ASSERT_EQ(store_->history.size(), 1u);

  // The rewritten file belongs to this machine and keeps the language and volumes.
  const std::vector<uint8_t> rewritten = store_->stored;
  const std::vector<uint8_t> plain = Unseal(rewritten);
  ASSERT_GE(plain.size(), 20u);
  // Language follows magic 4, version 4 and machine id 8, so its lowest byte is at 16. The size
  // check above makes sure the whole field is there.
  EXPECT_EQ(plain[16], 4) << "language";
  NewProcess();
  PlayerProfile& reloaded = MakeProfile();
  store_->Put(rewritten);
  ASSERT_TRUE(reloaded.Load());
  EXPECT_EQ(CurrentLanguage(), 4);
  EXPECT_EQ(reloaded.EffectsVolume(), 0.25f);
  EXPECT_EQ(reloaded.VoiceVolume(), 0.75f);
  EXPECT_EQ(reloaded.SubmitName(), "Ada");
  EXPECT_TRUE(store_->history.empty()) << "now this machine's own profile";
}

// An id of 0 names no machine, so the profile is adopted and not treated as foreign. Uploads and
// texts stay, and the new id is held in memory without an immediate write.
TEST_F(ProfileTest, AStoredMachineIdOfZeroKeepsPendingUploads) {
  PlainRecord record;
  record.machine_id = 0;
  record.pending_body = {0, 'R', 'C', 'S'};
  PlayerProfile& profile = MakeProfile();
  store_->Put(Seal(record.Bytes()));
  ASSERT_TRUE(profile.Load());
  EXPECT_TRUE(profile.HasPendingScores());
  EXPECT_EQ(profile.Snapshot().reserved_text_a, "ta");
  EXPECT_EQ(profile.Snapshot().machine_id, kThisMachine);
  EXPECT_TRUE(store_->history.empty());
}

TEST_F(ProfileTest, VolumesReachTheSoundGroupsThroughTheirLink) {
  std::vector<std::pair<int32_t, float>> gains;
  // The link finds the sound device itself and skips the call while there is none.
  bool device = false;
  GetProfileLinks().set_group_gain = [&](int32_t group, float gain) {
    if (device) gains.emplace_back(group, gain);
  };
  PlayerProfile& profile = MakeProfile();
  profile.SetEffectsVolume(0.5f);
  EXPECT_TRUE(gains.empty());
  device = true;
  profile.SetEffectsVolume(0.25f);
  profile.SetMusicVolume(0.75f);
  profile.SetVoiceVolume(0.125f);  // applied by the sound-event player, not here
  // The 0.5 set while there was no device does not appear: it was not queued for later. Effects go
  // to group 0 and music to group 1.
  EXPECT_EQ(gains, (std::vector<std::pair<int32_t, float>>{{0, 0.25f}, {1, 0.75f}}));
  EXPECT_EQ(profile.VoiceVolume(), 0.125f);
  EXPECT_TRUE(store_->history.empty()) << "setters do not save";
}

TEST_F(ProfileTest, HeadTrackingModeSwitchesTheTrackerAndSavesOnlyOnChange) {
  std::vector<bool> switched;
  // The link finds the tracker itself and skips the call while there is none.
  bool tracker = true;
  GetProfileLinks().set_head_tracking_enabled = [&](bool on) {
    if (tracker) switched.push_back(on);
  };
  PlayerProfile& profile = MakeProfile();

  profile.SetHeadTrackingMode(1);  // already the mode
  EXPECT_TRUE(switched.empty());
  EXPECT_TRUE(store_->history.empty());

  profile.SetHeadTrackingMode(2);
  profile.SetHeadTrackingMode(0);
  profile.SetHeadTrackingMode(1);
  // Only mode 1 turns the tracker on. The step from 2 to 0 sends false a second time, so the link
  // is called for each change of mode, even when the tracker's state stays the same.
  EXPECT_EQ(switched, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(store_->history.size(), 3u);

  profile.SetHeadTrackingMode(7);  // not a mode: unchanged, yet saved
  EXPECT_EQ(profile.HeadTrackingMode(), 1);
  EXPECT_EQ(switched.size(), 3u);
  EXPECT_EQ(store_->history.size(), 4u);

  tracker = false;
  profile.SetHeadTrackingOff();  // no tracker: only the field
  EXPECT_EQ(profile.HeadTrackingMode(), 0);
  EXPECT_EQ(switched.size(), 3u);
}

TEST_F(ProfileTest, AHighScoreBuildsTheUploadBodyByteForByte) {
  SetCurrentLanguage(3);
  // Both numbers test a loss on purpose. 61.2509 s is 61250.9 ms, which rounding would make 61251,
  // and the clock value needs more than 32 bits, so its top digit must vanish from the body.
  StartGame(61.2509f, 42.0f, 0x1'2345'6789);
  PlayerProfile& profile = MakeProfile();
  // The four bytes of the score differ, so a wrong byte order would show.
  profile.SetScore(2, 0x0A0B0C0D, played_);
  ASSERT_EQ(store_->history.size(), 1u);

  BinaryStream copy;
  ASSERT_TRUE(profile.CopyScoreRecordBody(2, copy));
  const std::vector<uint8_t> expected = {
      0x00, 0x52, 0x43, 0x53,                          // tag
      0xE8, 0x03, 0x00, 0x00,                          // version 1000
      0x02, 0x00, 0x00, 0x00,                          // mode
      0x0D, 0x0C, 0x0B, 0x0A,                          // score
      0x42, 0xEF, 0x00, 0x00,                          // 61250 ms, truncated
      0x10, 0xA4, 0x00, 0x00,                          // 42000 ms
      0x89, 0x67, 0x45, 0x23,                          // low 32 bits of the time
      0x03, 0x00, 0x00, 0x00,                          // language
      0xAA, 0x01, 0x00, 0x00,                          // build code 426
      0x44, 0x44, 0x33, 0x33, 0x22, 0x22, 0x11, 0x11,  // machine id
  };
  EXPECT_EQ(BytesOf(copy), expected);
  // The digest covers the whole 44-byte body, with tag and machine id included.
  EXPECT_EQ(profile.Snapshot().scores[2].digest, Hash64(expected.data(), expected.size()));
  EXPECT_EQ(profile.GetScore(2), 0x0A0B0C0D);

  // Copying again (a refused submission) gives the same bytes; the body stays pending.
  BinaryStream again;
  ASSERT_TRUE(profile.CopyScoreRecordBody(2, again));
  EXPECT_EQ(BytesOf(again), expected);
  EXPECT_TRUE(profile.HasPendingScores());
}

TEST_F(ProfileTest, ScoreOperationsOutsideTheModesOrWithoutAGame) {
  PlayerProfile& profile = MakeProfile();
  profile.SetScore(3, 500, played_);  // no game: the score is still stored and saved
  EXPECT_EQ(profile.GetScore(3), 500);
  EXPECT_FALSE(profile.HasPendingScores());
  EXPECT_EQ(store_->history.size(), 1u);

  // Modes run from 0 to 5. One step outside on either side must neither store nor save, and
  // reading such a mode gives 0.
  profile.SetScore(6, 1, played_);
  profile.SetScore(-1, 1, played_);
  EXPECT_EQ(profile.GetScore(6), 0);
  EXPECT_EQ(store_->history.size(), 1u);
  BinaryStream out;
  // Mode 3 has a score but was stored without times, so there is no body to copy. The stream must
  // stay empty after both refusals.
  EXPECT_FALSE(profile.CopyScoreRecordBody(3, out));
  EXPECT_FALSE(profile.CopyScoreRecordBody(6, out));
  profile.ClearPendingScore(6, 0);
  EXPECT_EQ(out.Size(), 0u);
}

TEST_F(ProfileTest, ClearingAnUploadKeepsANewerHighScoreOfTheSameMode) {
  PlayerProfile& profile = MakeProfile();
  StartGame(10.0f, 9.0f, 1000);
  profile.SetScore(0, 100, played_);
  BinaryStream upload;
  uint64_t token = 0;
  // The token stands for this particular body. The uploader hands it back when it is done, so the
  // profile can tell whether the body it sent is still the pending one.
  ASSERT_TRUE(profile.CopyScoreRecordBody(0, upload, &token));
  upload.WriteString("ada@example.org");  // the upload appends to its own copy only

  // While the upload runs, a better game ends.
  StartGame(20.0f, 19.0f, 2000);
  profile.SetScore(0, 200, played_);
  const std::vector<uint8_t> newer = BytesOf(profile.Snapshot().scores[0].body);

  // The old token no longer matches, so this call must change nothing. If clearing went by mode
  // alone, the body for the score of 200 would be lost without ever being sent.
  profile.ClearPendingScore(0, token);
  EXPECT_TRUE(profile.HasPendingScores());
  EXPECT_EQ(BytesOf(profile.Snapshot().scores[0].body), newer);

  uint64_t newer_token = 0;
  BinaryStream second;
  ASSERT_TRUE(profile.CopyScoreRecordBody(0, second, &newer_token));
  profile.ClearPendingScore(0, newer_token);
  EXPECT_FALSE(profile.HasPendingScores());
  EXPECT_EQ(profile.GetScore(0), 200);
}

TEST_F(ProfileTest, AFailedSaveReportsFalseAndKeepsTheProfile) {
  PlayerProfile& profile = MakeProfile();
  profile.SetSubmitName("kept");
  ASSERT_TRUE(profile.Save());
  const std::vector<uint8_t> before = store_->stored;
  store_->fail_writes = true;
  profile.SetSubmitName("new");
  // Created after the successful save, so the message found below must come from the failing one.
  testing_support::DebugRecorder debug;
  EXPECT_FALSE(profile.Save());
  EXPECT_NE(debug.Text().find("The player profile could not be saved"), std::string::npos)
      << "the next start will not know the change: the log says so";
  EXPECT_EQ(profile.SubmitName(), "new");
  // The change stays in memory while the store still holds the last good file, so a later save can
  // try again.
  EXPECT_EQ(store_->stored, before);
  EXPECT_FALSE(PlayerProfile(nullptr).Save());  // no store at all
}

TEST_F(ProfileTest, ConcurrentSavesAndScoreChangesLeaveOnlyWholeFiles) {
  PlayerProfile& profile = MakeProfile();
  StartGame(1.0f, 1.0f, 1);
  std::atomic<bool> stop{false};
  auto saver = [&] {
    // The name length runs 0, 7, 14 up to 63, then 6, and so on. Since it keeps changing, a save
    // that read the name halfway through a change could produce a record that does not parse.
    for (std::size_t length = 0; !stop; length = (length + 7) % 64) {
      EXPECT_TRUE(profile.Save());
      profile.SetSubmitName(std::string(length, 'x'));
    }
  };
  std::thread a(saver), b(saver);
  for (int i = 0; i < 200; ++i) profile.SetScore(i % kModeCount, i, played_);
  stop = true;
  // Both threads must have ended before the history is read, because the loop below goes through
  // it without taking the store's mutex.
  a.join();
  b.join();

  // Each of the 200 SetScore calls saves by itself, so there are at least that many files besides
  // those of the two threads.
  ASSERT_GE(store_->history.size(), 200u);
  for (const std::vector<uint8_t>& file : store_->history) {
    BinaryStream stream;
    stream.WriteRaw(file.data(), file.size());
    UnsealProfile(stream, kProfileSealSalt);
    ProfileData data;
    HeldBackValues held;
    // Reads the record directly, as the exact result matters: kWhole means that no field was
    // damaged, while Load also answers true for a partly readable file.
    ASSERT_EQ(ReadProfileRecord(stream, data, held), RecordRead::kWhole);
    EXPECT_FALSE(stream.Failed());
    EXPECT_EQ(data.submit_name.find_first_not_of('x'), std::string::npos);
    for (const ScoreRecord& record : data.scores) {
      const std::size_t size = record.body.Size();
      // A body is either missing or complete. Another size would mean that a save caught SetScore
      // in the middle of building it.
      EXPECT_TRUE(size == 0 || size == kScoreBodyBytes);
    }
  }
}

// The disk is slow: every save waits in the store's write until the test lets it go.
TEST_F(ProfileTest, BackgroundSavesNeverHoldTheCallerAndTheNewestReachesTheStore) {
  PlayerProfile& profile = MakeProfile();
  profile.WriteInBackground();
  // Set before the first save, so the background write is held from the start. A Save that waited
  // for it would return only after the store's limit of 2000 sleeps of 1 ms, and by then the
  // history would no longer be empty.
  store_->slow_disk = true;
  profile.SetSubmitName("first");
  ASSERT_TRUE(profile.Save());  // returns while the store is held
  profile.SetSubmitName("second");
  ASSERT_TRUE(profile.Save());
  profile.SetSubmitName("newest");
  ASSERT_TRUE(profile.Save());
  EXPECT_TRUE(store_->history.empty()) << "a save waited for the disk";
  store_->slow_disk = false;
  // Waits for the outstanding writes. The store may be read only after this, since until then the
  // newest name might not have arrived.
  profile.FinishSaves();

  auto reload = std::make_unique<MemoryStore>();
  reload->Put(store_->stored);
  PlayerProfile loaded(std::move(reload));
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.SubmitName(), "newest");
  // At most two writes: "first", if it was already being written, and then "newest". "second" was
  // still waiting and gave up its place.
  EXPECT_LE(store_->history.size(), 2u) << "a save still waiting is replaced by a newer one";
}

TEST(ScoreRecord, GameTimesBecomeWholeMilliseconds) {
  // The fraction is cut off, so 0.0019 s, which is 1.9 ms, gives 1. 3.0e6 s would be 3,000,000,000
  // ms, more than the 2,147,483,647 an int32_t can hold, so the result stops at the limit; NaN
  // gives 0.
  const struct {
    float seconds;
    int32_t milliseconds;
  } cases[] = {{0.0f, 0},
               {1.5f, 1500},
               {0.0019f, 1},
               {-0.0019f, -1},  // toward zero
               {3.0e6f, std::numeric_limits<int32_t>::max()},
               {-3.0e6f, std::numeric_limits<int32_t>::min()},
               {std::nanf(""), 0}};
  for (const auto& c : cases)
    EXPECT_EQ(SecondsToMilliseconds(c.seconds), c.milliseconds) << c.seconds;
}

}  // namespace
