// game.abc on disk and the record stream's file operations: atomic replacement, the file's
// permissions, failed writes, over-large files, and concurrent saves read back from the disk.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "core/files.h"
#include "core/language.h"
#include "core/machine_id.h"
#include "core/player_profile.h"
#include "core/profile_links.h"
#include "core/profile_lock.h"
#include "core/services.h"
#include "io_fixtures.h"
#include "platform/process_state.h"
#include "support/file_size_limit.h"
#include "support/recorders.h"

namespace {

namespace fs = std::filesystem;
using io_fixtures::WriteBytes;
using io_fixtures::Zip;
using test_support::ScopedFileSizeLimit;

constexpr uint64_t kThisMachine = 0x1111222233334444;

std::string ReadDisk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned Permissions(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// True when the bytes unseal into a whole profile record.
bool Decodes(BinaryStream sealed) {
  UnsealProfile(sealed, kProfileSealSalt);
  ProfileData data;
  HeldBackValues held;
  return ReadProfileRecord(sealed, data, held) == RecordRead::kWhole;
}

// The sealed profile with its submit name's length pointing far past the record's end: the
// fields after the name (the e-mail, the scores) still load.
std::string WithDamagedName(const std::string& sealed) {
  BinaryStream record;
  record.WriteRaw(sealed.data(), sealed.size());
  UnsealProfile(record, kProfileSealSalt);
  const auto plain = record.Bytes();
  std::vector<uint8_t> damaged_plain(plain.begin(), plain.end());
  const int32_t hostile_length = 0x7fffffff;
  std::memcpy(damaged_plain.data() + 44, &hostile_length, 4);  // the name's length
  BinaryStream damaged;
  damaged.WriteRaw(damaged_plain.data(), damaged_plain.size());
  SealProfile(damaged, kProfileSealSalt);
  const auto bytes = damaged.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ProfileFileTest : public io_fixtures::ScratchFolderTest {
 protected:
  void SetUp() override {
    ScratchFolderTest::SetUp();
    SetMachineId(kThisMachine);
  }
  // The game started again on this machine.
  void NewProcess() const {
    platform::ResetProcessState();
    UseScratchFolders();
    SetMachineId(kThisMachine);
  }

  fs::path Folder() const { return root_ / "data" / "Zanthelo"; }
  fs::path GameAbc() const { return Folder() / "game.abc"; }
  // Everything in the profile's folder apart from game.abc: leftovers of a save.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      if (entry.path().filename() != "game.abc") names.push_back(entry.path().filename());
    }
    return names;
  }
  // A profile on disk whose submit name is the given text.
  std::string SaveWithName(const std::string& name) {
    PlayerProfile profile;
    profile.SetSubmitName(name);
    EXPECT_TRUE(profile.Save());
    return ReadDisk(GameAbc());
  }
  // The e-mail of the profile the next start loads; none when it loads nothing.
  static std::optional<std::string> LoadedEmail() {
    PlayerProfile profile;
    if (!profile.Load()) return std::nullopt;
    return profile.SubmitEmail();
  }
};

// --- The record stream over files -------------------------------------------------------------

TEST_F(ProfileFileTest, StreamsSaveToAndLoadFromFiles) {
  BinaryStream stream;
  EXPECT_EQ(stream.SaveTo(nullptr), -1);
  EXPECT_EQ(stream.LoadFrom(nullptr), -1);

  stream.WriteString("hello");
  stream.WriteInt64(uint64_t{0x0102030405060708});
  {
    std::unique_ptr<IO::File> file = IO::File::OpenWrite("s/stream.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(stream.SaveTo(file.get()), 1);
    EXPECT_TRUE(file->Flush());
  }
  const std::string written = ReadDisk(root_ / "data" / "s" / "stream.bin");
  const auto bytes = stream.Bytes();
  EXPECT_EQ(written, std::string(bytes.begin(), bytes.end()));

  // The whole file, whatever the file's position, and a stream in its error state starts over.
  BinaryStream loaded;
  int32_t ignored = 0;
  loaded.WriteRaw("x", 1);
  loaded.ReadInt32(ignored);
  ASSERT_TRUE(loaded.Failed());
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::UserData, "s/stream.bin");
  ASSERT_TRUE(file);
  char skipped[3];
  file->Read(skipped, sizeof skipped);
  EXPECT_EQ(loaded.LoadFrom(file.get()), 1);
  EXPECT_FALSE(loaded.Failed());
  std::string text;
  uint64_t value = 0;
  EXPECT_EQ(loaded.ReadString(text), 1);
  EXPECT_EQ(loaded.ReadInt64(value), 1);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(value, uint64_t{0x0102030405060708});

  // An empty file gives an empty stream.
  WriteBytes(root_ / "data" / "empty.bin", "");
  file = IO::File::Open(FileLocation::UserData, "empty.bin");
  ASSERT_TRUE(file);
  EXPECT_EQ(loaded.LoadFrom(file.get()), 1);
  EXPECT_EQ(loaded.Size(), 0u);
}

TEST_F(ProfileFileTest, ArchiveMembersLoadButReceiveNothing) {
  WriteWork("pack.zip", Zip({{"member.bin", "archived", ziptool::Method::Deflate}}));
  ASSERT_TRUE(VfsMount("pack.zip"));
  std::unique_ptr<IO::File> file = IO::File::Open(FileLocation::Resources, "member.bin");
  ASSERT_TRUE(file && file->InArchive());
  BinaryStream stream;
  EXPECT_EQ(stream.LoadFrom(file.get()), 1);
  const auto bytes = stream.Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "archived");
  EXPECT_EQ(stream.SaveTo(file.get()), 1);
  EXPECT_EQ(*io_fixtures::ReadResource("member.bin"), "archived");
}

TEST_F(ProfileFileTest, AShortWriteIsReported) {
  BinaryStream big;
  const std::string block(1 << 20, 'b');
  big.WriteRaw(block.data(), block.size());
  std::unique_ptr<IO::File> file = IO::File::OpenWrite("s/big.bin");
  ASSERT_TRUE(file);
  ScopedFileSizeLimit full(4096);
  EXPECT_EQ(big.SaveTo(file.get()), 0);
  EXPECT_FALSE(file->Flush());
}

// --- game.abc -----------------------------------------------------------------------------------

TEST_F(ProfileFileTest, SaveWritesAPrivateFileThatLoadsBack) {
  EXPECT_FALSE(PlayerProfile().Load());     // a first run
  EXPECT_TRUE(fs::is_directory(Folder()));  // the folder exists from the first look on

  // An older file readable by others is replaced by one that is not, whatever the umask.
  WriteBytes(GameAbc(), "old");
  fs::permissions(GameAbc(), fs::perms(0644));
  const mode_t old_umask = umask(0);
  SetCurrentLanguage(3);
  {
    PlayerProfile profile;
    profile.SetSubmitName("Ada");
    profile.SetScore(2, 1234);
    EXPECT_TRUE(profile.Save());
  }
  umask(old_umask);
  EXPECT_EQ(Permissions(GameAbc()), 0600u);
  EXPECT_TRUE(Leftovers().empty());

  NewProcess();
  PlayerProfile loaded;
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.SubmitName(), "Ada");
  EXPECT_EQ(loaded.GetScore(2), 1234);
  EXPECT_EQ(CurrentLanguage(), 3);
}

TEST_F(ProfileFileTest, AFailedSaveKeepsTheOldFileWhole) {
  const std::string old = SaveWithName("old");
  const fs::path temporary = ProfileFileStore::TemporaryPath(GameAbc().string());
  const fs::path elsewhere = root_ / "elsewhere";

  const struct {
    const char* what;
    rlim_t size_limit;  // 0: none
    std::function<void()> arrange;
    std::function<void()> undo;
  } cases[] = {
      {"the disk is full", 16, [] {}, [] {}},
      {"the temporary name is a folder", 0, [&] { fs::create_directories(temporary); },
       [&] { fs::remove(temporary); }},
      {"the temporary name is a link", 0,
       [&] {
         WriteBytes(elsewhere, "not ours");
         fs::create_symlink(elsewhere, temporary);
       },
       [&] {
         EXPECT_EQ(ReadDisk(elsewhere), "not ours");
         fs::remove(temporary);
       }},
  };
  for (const auto& c : cases) {
    c.arrange();
    PlayerProfile profile;
    profile.SetSubmitName("new");
    {
      std::optional<ScopedFileSizeLimit> full;
      if (c.size_limit != 0) full.emplace(c.size_limit);
      EXPECT_FALSE(profile.Save()) << c.what;
    }
    EXPECT_EQ(profile.SubmitName(), "new") << c.what;
    EXPECT_EQ(ReadDisk(GameAbc()), old) << c.what;
    c.undo();
    EXPECT_TRUE(Leftovers().empty()) << c.what;
  }

  // A folder the game may not write to (root may write anywhere).
  if (geteuid() != 0) {
    fs::permissions(Folder(), fs::perms(0500));
    PlayerProfile profile;
    EXPECT_FALSE(profile.Save());
    fs::permissions(Folder(), fs::perms(0700));
    EXPECT_EQ(ReadDisk(GameAbc()), old);
  }

  // Without a user-data folder nothing is written anywhere.
  SetFileBasePath(FileLocation::UserData, "");
  EXPECT_FALSE(PlayerProfile().Save());
  EXPECT_FALSE(PlayerProfile().Load());
}

TEST_F(ProfileFileTest, AFileLargerThanAnyProfileIsNotRead) {
  SaveWithName("kept");
  fs::resize_file(GameAbc(), kMaxProfileFileBytes + 1);  // sparse: nothing is really written
  ProfileFileStore store;
  BinaryStream out;
  EXPECT_FALSE(store.Read(out));
  EXPECT_EQ(out.Size(), 0u);
  PlayerProfile profile;
  EXPECT_FALSE(profile.Load());
  EXPECT_EQ(profile.SubmitName(), "");
}

// Runs the check as a user who may not read root's files: root drops to "nobody" in a child
// process (root reads everything); anyone else runs it in place. True when the check held.
bool AsUserWithoutReadRights(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const pid_t child = fork();
  if (child == 0) {
    const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
    _exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST_F(ProfileFileTest, AProfileThatExistsButCannotBeReadIsNeverSavedOver) {
  const std::string old = SaveWithName("old");
  auto load_fails_and_save_is_refused = [] {
    PlayerProfile profile;
    const bool loaded = profile.Load();
    profile.SetSubmitName("new");
    return !loaded && !profile.Save();
  };

  // The folder lets anyone replace the file, so only the profile's own care keeps it.
  fs::permissions(Folder(), fs::perms(0777));
  fs::permissions(GameAbc(), fs::perms::none);
  EXPECT_TRUE(AsUserWithoutReadRights(load_fails_and_save_is_refused));
  fs::permissions(GameAbc(), fs::perms(0600));
  fs::permissions(Folder(), fs::perms(0700));
  EXPECT_EQ(ReadDisk(GameAbc()), old);
  EXPECT_TRUE(Leftovers().empty());

  // Something that is no file under the profile's name is no missing profile either.
  fs::remove(GameAbc());
  fs::create_directories(GameAbc() / "inside");
  EXPECT_TRUE(load_fails_and_save_is_refused());
  EXPECT_TRUE(fs::is_directory(GameAbc() / "inside"));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(ProfileFileTest, EveryRefusedProfileIsKeptBesideItsReplacement) {
  // The player's earlier set-aside files stay whatever comes after them.
  const fs::path kept[] = {Folder() / "game.abc.bad", Folder() / "game.abc.bad.1",
                           Folder() / "game.abc.bad.2"};
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"not a profile", [&] { WriteBytes(GameAbc(), std::string(300, 'z')); }},
      {"larger than any profile",
       [&] {
         SaveWithName("huge");
         fs::resize_file(GameAbc(), kMaxProfileFileBytes + 1);
       }},
      {"not a profile again", [&] { WriteBytes(GameAbc(), std::string(200, 'y')); }},
  };
  std::vector<std::string> refused;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    c.arrange();
    refused.push_back(ReadDisk(GameAbc()));
    testing_support::DebugRecorder log;
    PlayerProfile profile;
    EXPECT_FALSE(profile.Load()) << c.what;
    EXPECT_FALSE(fs::exists(kept[i])) << c.what << ": nothing moves before a save";
    profile.SetSubmitName("new");
    ASSERT_TRUE(profile.Save()) << c.what;
    EXPECT_NE(log.Text().find("The refused profile is kept as " + kept[i].string()),
              std::string::npos)
        << c.what << "\n"
        << log.Text();
    for (size_t k = 0; k <= i; ++k) EXPECT_EQ(ReadDisk(kept[k]), refused[k]) << c.what << " " << k;
    PlayerProfile reloaded;
    EXPECT_TRUE(reloaded.Load()) << c.what;
    EXPECT_EQ(reloaded.SubmitName(), "new") << c.what;

    // Later saves of the run replace only the new file.
    EXPECT_TRUE(profile.Save());
    EXPECT_EQ(ReadDisk(kept[i]), refused[i]) << c.what;
    EXPECT_FALSE(fs::exists(kept[i].string() + ".1")) << c.what;
  }
  for (const fs::path& path : kept) fs::remove(path);
  EXPECT_TRUE(Leftovers().empty());
}

// A sealed game.abc whose name length is damaged: the scores and the pending upload after the
// name still load, and the first save (the camera button) keeps the damaged file as
// game.abc.bad instead of writing over it.
TEST_F(ProfileFileTest, ADamagedProfileIsKeptAsideBeforeTheNextSaveReplacesIt) {
  {
    PlayerProfile profile;
    profile.SetSubmitName("Ann");
    profile.SetScore(1, 10200, PlayTimes{95.5f, 80.25f});
    ASSERT_TRUE(profile.Save());
  }
  const std::string damaged_file = WithDamagedName(ReadDisk(GameAbc()));
  WriteBytes(GameAbc(), damaged_file);

  testing_support::DebugRecorder log;
  PlayerProfile profile;
  ASSERT_TRUE(profile.Load());
  EXPECT_EQ(profile.SubmitName(), "");
  EXPECT_EQ(profile.GetScore(1), 10200);
  EXPECT_TRUE(profile.HasPendingScores());
  EXPECT_FALSE(fs::exists(Folder() / "game.abc.bad")) << "nothing moves before a save";

  profile.SetHeadTrackingMode(0);
  EXPECT_EQ(ReadDisk(Folder() / "game.abc.bad"), damaged_file);
  EXPECT_NE(
      log.Text().find("The damaged profile is kept as " + (Folder() / "game.abc.bad").string()),
      std::string::npos)
      << log.Text();
  EXPECT_EQ(log.Text().find("refused"), std::string::npos) << log.Text();
  PlayerProfile reloaded;
  ASSERT_TRUE(reloaded.Load());
  EXPECT_EQ(reloaded.GetScore(1), 10200);
  EXPECT_TRUE(reloaded.HasPendingScores());
  EXPECT_EQ(reloaded.HeadTrackingMode(), 0);
  fs::remove(Folder() / "game.abc.bad");
  EXPECT_TRUE(Leftovers().empty());
}

// Makes root obey file permissions on this thread for the scope, as every other user does.
class ScopedPermissionChecks {
 public:
  ScopedPermissionChecks() { Override(false); }
  ~ScopedPermissionChecks() { Override(true); }
  ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
  ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

 private:
  static void Override(bool allowed) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    constexpr uint32_t kOverride = 1u << CAP_DAC_OVERRIDE;
    data[0].effective = allowed ? data[0].effective | (data[0].permitted & kOverride)
                                : data[0].effective & ~kOverride;
    syscall(SYS_capset, &header, data);
  }
};

// A game.abc that is a symbolic link stays one: a save replaces the file it leads to, in that
// file's folder, keeps a refused one aside there, and where it may not write, saves nothing.
TEST_F(ProfileFileTest, ALinkedProfileIsSavedWhereTheLinkLeads) {
  const std::string old = SaveWithName("old");
  fs::remove(GameAbc());
  const fs::path elsewhere = root_ / "elsewhere";
  const fs::path profile = elsewhere / "profile";
  const struct {
    const char* what;
    fs::path link;         // what game.abc leads to, at last to profile
    const char* contents;  // what profile holds before the save; none when it is not there
  } cases[] = {
      {"an absolute link", profile, old.c_str()},
      {"a relative link", "../../elsewhere/profile", old.c_str()},
      {"a link to a link", elsewhere / "hop", old.c_str()},
      {"a link to no file yet", profile, nullptr},
      {"a link to a refused file", profile, "not a profile"},
  };
  for (const auto& c : cases) {
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    fs::create_symlink("profile", elsewhere / "hop");
    if (c.contents != nullptr) WriteBytes(profile, c.contents);
    fs::create_symlink(c.link, GameAbc());
    testing_support::DebugRecorder log;
    {
      PlayerProfile saved;
      static_cast<void>(saved.Load());
      saved.SetSubmitEmail("new@x");
      ASSERT_TRUE(saved.Save()) << c.what << "\n" << log.Text();
    }
    EXPECT_EQ(fs::read_symlink(GameAbc()), c.link) << c.what;
    EXPECT_EQ(fs::read_symlink(elsewhere / "hop"), "profile") << c.what;
    EXPECT_EQ(LoadedEmail(), "new@x") << c.what;
    EXPECT_EQ(Permissions(profile), 0600u) << c.what;
    EXPECT_TRUE(Leftovers().empty()) << c.what;
    std::vector<std::string> beside = {"hop", "profile"};
    if (c.contents != nullptr && c.contents != old) {
      EXPECT_EQ(ReadDisk(elsewhere / "profile.bad"), c.contents) << c.what;
      EXPECT_NE(log.Text().find("kept as " + (elsewhere / "profile.bad").string()),
                std::string::npos)
          << c.what << "\n"
          << log.Text();
      beside.push_back("profile.bad");
    }
    EXPECT_EQ(Names(elsewhere), beside) << c.what;
    fs::remove(GameAbc());
  }

  // Where the link leads to a folder the game may not write in, the file there stays as it was.
  WriteBytes(profile, old);
  fs::create_symlink(profile, GameAbc());
  const std::vector<std::string> before = Names(elsewhere);
  fs::permissions(elsewhere, fs::perms(0500));
  {
    testing_support::DebugRecorder log;
    ScopedPermissionChecks as_any_user;
    PlayerProfile refused;
    refused.SetSubmitEmail("new@x");
    EXPECT_FALSE(refused.Save());
    EXPECT_NE(log.Text().find((elsewhere / "profile").string()), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(std::strerror(EACCES)), std::string::npos) << log.Text();
  }
  fs::permissions(elsewhere, fs::perms(0700));
  EXPECT_EQ(ReadDisk(profile), old);
  EXPECT_TRUE(fs::is_symlink(GameAbc()));
  EXPECT_EQ(Names(elsewhere), before);
}

// --- One running copy a profile ----------------------------------------------------------------

// A process that holds the profile lock until told to end; ends it on destruction.
class LockHolder {
 public:
  LockHolder() {
    int ready[2], release[2];
    if (pipe(ready) != 0) return;
    if (pipe(release) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      // Only the parent's end may keep the release pipe open, or the child never sees it close.
      close(ready[0]);
      close(release[1]);
      const ProfileLock lock = ProfileLock::Take();
      const char state = static_cast<char>('0' + static_cast<int>(lock.state()));
      char ignored;
      _exit(write(ready[1], &state, 1) == 1 && read(release[0], &ignored, 1) >= 0 ? 0 : 1);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char state = 0;
    if (child_ > 0 && read(ready[0], &state, 1) == 1) state_ = state - '0';
    close(ready[0]);
  }
  ~LockHolder() { End(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  // What the other process's Take answered.
  int State() const { return state_; }
  void End() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (child_ > 0) waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  int release_ = -1;
  pid_t child_ = -1;
  int state_ = -1;
};

TEST_F(ProfileFileTest, OneRunningCopyHoldsTheProfileUntilItEnds) {
  {
    LockHolder other;
    ASSERT_EQ(other.State(), static_cast<int>(ProfileLock::State::kHeld));
    testing_support::DebugRecorder log;
    EXPECT_EQ(ProfileLock::Take().state(), ProfileLock::State::kHeldByAnotherCopy);
    EXPECT_NE(log.Text().find("is held by another running copy of the game"), std::string::npos);
    other.End();
    // However the holder ended, the system gave its lock back.
    const ProfileLock mine = ProfileLock::Take();
    EXPECT_EQ(mine.state(), ProfileLock::State::kHeld);
    LockHolder later;
    EXPECT_EQ(later.State(), static_cast<int>(ProfileLock::State::kHeldByAnotherCopy));
  }
  EXPECT_EQ(Permissions(Folder() / "game.abc.lock"), 0600u);

  // A link in the lock's place is not followed; without a data folder there is nothing to lock.
  fs::remove(Folder() / "game.abc.lock");
  fs::create_symlink(root_ / "elsewhere", Folder() / "game.abc.lock");
  EXPECT_EQ(ProfileLock::Take().state(), ProfileLock::State::kUnavailable);
  EXPECT_FALSE(fs::exists(root_ / "elsewhere"));
  fs::remove(Folder() / "game.abc.lock");
  SetFileBasePath(FileLocation::UserData, "");
  EXPECT_EQ(ProfileLock::Take().state(), ProfileLock::State::kUnavailable);
}

// A save cut off by a kill leaves its temporary file; the next start that holds the profile lock
// removes every save's, whatever process its pid names now, and nothing else. While another copy
// holds the lock, its saves' files stay.
TEST_F(ProfileFileTest, StaleTemporariesAreRemovedByTheLockHolderOnly) {
  SaveWithName("kept");
  const std::vector<std::string> temporaries = {
      "game.abc." + std::to_string(getpid()) + ".tmp",   // a pid that runs: this process
      "game.abc." + std::to_string(getppid()) + ".tmp",  // and the one that started it
      "game.abc.999999999.tmp"};
  const std::vector<std::string> others = {"game.abc.12x.tmp", "game.abc.bad", "game.abc.lock",
                                           "other.1.tmp"};
  for (const std::string& name : temporaries) WriteBytes(Folder() / name, std::string(1000, 'x'));
  for (const std::string& name : others) WriteBytes(Folder() / name, "x");

  testing_support::DebugRecorder log;
  {
    LockHolder other;
    ASSERT_EQ(other.State(), static_cast<int>(ProfileLock::State::kHeld));
    ProfileFileStore().FinishEndedSaves(ProfileLock::Take());
    for (const std::string& name : temporaries) EXPECT_TRUE(fs::exists(Folder() / name)) << name;
  }
  ProfileFileStore().FinishEndedSaves(ProfileLock::Take());
  for (const std::string& name : temporaries) {
    EXPECT_FALSE(fs::exists(Folder() / name)) << name;
    EXPECT_NE(log.Text().find("Removed " + (Folder() / name).string()), std::string::npos)
        << log.Text();
  }
  for (const std::string& name : others) {
    EXPECT_TRUE(fs::exists(Folder() / name)) << name;
    fs::remove(Folder() / name);
  }
  EXPECT_TRUE(PlayerProfile().Load());
  EXPECT_TRUE(Leftovers().empty());
}

// How a traced save ended.
enum class TracedEnd { kKilled, kFinished, kUntraceable };

// Runs the save in a child process traced by this one and kills it with SIGKILL at its stop-th
// stop, the entry or the exit of a system call: the disk is left as that kill leaves it.
// kFinished when the save ended before that stop.
TracedEnd KillSaveAtStop(int stop, const std::function<void()>& save) {
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(1);
    raise(SIGSTOP);
    save();
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    return TracedEnd::kUntraceable;
  }
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int pass_on = 0;  // the SIGSTOP above is not delivered
  for (int seen = 0; seen < stop;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, pass_on);
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return TracedEnd::kFinished;
    const bool at_call = WSTOPSIG(status) == (SIGTRAP | 0x80);
    pass_on = at_call ? 0 : WSTOPSIG(status);
    if (at_call) ++seen;
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return TracedEnd::kKilled;
}

// A kill at any moment of a save leaves a game.abc, and the next start loads the old profile or
// the new one; a damaged profile that a save sets aside keeps every byte somewhere.
TEST_F(ProfileFileTest, AKillAtAnyMomentOfASaveLeavesTheOldProfileOrTheNew) {
  std::string whole;
  {
    PlayerProfile profile;
    profile.SetSubmitEmail("old@x");
    ASSERT_TRUE(profile.Save());
    whole = ReadDisk(GameAbc());
  }
  const std::string damaged = WithDamagedName(whole);
  const fs::path target = root_ / "elsewhere" / "profile";
  const struct {
    const char* what;
    const std::string& contents;
    bool linked;
  } cases[] = {
      {"a damaged profile set aside", damaged, false},
      {"a whole profile replaced", whole, false},
      {"a linked profile replaced", whole, true},
  };
  testing_support::DebugRecorder quiet;
  for (const auto& c : cases) {
    int stop = 0;
    for (TracedEnd end = TracedEnd::kKilled; end == TracedEnd::kKilled; ++stop) {
      fs::remove_all(Folder());
      fs::remove_all(target.parent_path());
      fs::create_directories(Folder());
      WriteBytes(c.linked ? target : GameAbc(), c.contents);
      if (c.linked) fs::create_symlink(target, GameAbc());
      end = KillSaveAtStop(stop, [] {
        PlayerProfile profile;
        static_cast<void>(profile.Load());
        profile.SetSubmitEmail("new@x");
        static_cast<void>(profile.Save());
      });
      if (end == TracedEnd::kUntraceable)
        GTEST_SKIP() << "this machine lets no process trace another";
      const std::string at = std::string(c.what) + ", killed at stop " + std::to_string(stop);

      EXPECT_TRUE(fs::is_regular_file(GameAbc())) << at;
      EXPECT_EQ(fs::is_symlink(GameAbc()), c.linked) << at;
      NewProcess();
      ProfileFileStore().FinishEndedSaves(ProfileLock::Take());
      const std::optional<std::string> email = LoadedEmail();
      EXPECT_TRUE(email == "old@x" || email == "new@x") << at << ": " << email.value_or("none");
      if (end == TracedEnd::kFinished) {
        EXPECT_EQ(email, "new@x") << at;
      }
      bool kept = false;
      for (const fs::path& folder : {Folder(), target.parent_path()}) {
        if (!fs::exists(folder)) continue;
        for (const std::string& name : Names(folder)) {
          EXPECT_EQ(name.find(".tmp"), std::string::npos) << at << ": " << name;
          kept = kept || ReadDisk(folder / name) == c.contents;
        }
      }
      EXPECT_TRUE(kept || &c.contents != &damaged) << at << ": the damaged file is lost";
    }
    EXPECT_GT(stop, 20) << c.what << ": the save was not stepped through";
  }
}

// A save cut off between setting a damaged profile aside and renaming its replacement into place
// (as older builds did it) left no game.abc: the newest whole save of a game that no longer runs
// takes its place at the next start, even where its pid now names a running process. A file cut
// short is no profile and goes; a link is never renamed into game.abc, wherever it leads.
TEST_F(ProfileFileTest, AWholeSaveOfAnEndedGameTakesTheMissingProfilesPlace) {
  const std::string older = SaveWithName("older");
  const std::string newer = SaveWithName("newer");
  const std::string cut = newer.substr(0, newer.size() - 9);
  const pid_t ended = 999999999;
  const pid_t running = getppid();
  const fs::path elsewhere = root_ / "elsewhere";
  struct Temporary {
    pid_t owner;
    const std::string& contents;
    int age_seconds;
    bool linked = false;  // a link to a file of these contents outside the data folder
  };
  const struct {
    const char* what;
    const std::string* profile;  // game.abc before the start; none when missing
    std::vector<Temporary> temporaries;
    const std::string* after;  // game.abc after the start; none when missing
    bool other_copy = false;   // another running copy holds the profile lock
  } cases[] = {
      {"one whole save", nullptr, {{ended, newer, 0}}, &newer},
      {"the newer of two", nullptr, {{ended, older, 60}, {ended + 1, newer, 0}}, &newer},
      {"a save cut short", nullptr, {{ended, cut, 0}}, nullptr},
      {"a whole save and a newer cut one",
       nullptr,
       {{ended, older, 60}, {ended + 1, cut, 0}},
       &older},
      {"a whole save beside a profile", &older, {{ended, newer, 0}}, &older},
      {"a save whose pid now runs", nullptr, {{running, newer, 0}}, &newer},
      {"a link to a whole save", nullptr, {{ended, newer, 0, true}}, nullptr},
      {"a newer link beside a whole save",
       nullptr,
       {{ended, older, 60}, {ended + 1, newer, 0, true}},
       &older},
      {"a save of a copy that runs", nullptr, {{running, newer, 0}}, nullptr, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(Folder());
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    fs::create_directories(Folder());
    if (c.profile != nullptr) WriteBytes(GameAbc(), *c.profile);
    std::vector<std::string> names;
    for (const Temporary& t : c.temporaries) {
      names.push_back("game.abc." + std::to_string(t.owner) + ".tmp");
      const fs::path path = Folder() / names.back();
      WriteBytes(t.linked ? elsewhere / names.back() : path, t.contents);
      if (t.linked) fs::create_symlink(elsewhere / names.back(), path);
      fs::last_write_time(path,
                          fs::file_time_type::clock::now() - std::chrono::seconds(t.age_seconds));
    }
    testing_support::DebugRecorder log;
    {
      std::optional<LockHolder> other;
      if (c.other_copy) other.emplace();
      ProfileFileStore().FinishEndedSaves(ProfileLock::Take());
    }
    if (c.after == nullptr) {
      EXPECT_FALSE(fs::exists(GameAbc()) || fs::is_symlink(GameAbc())) << c.what;
    } else {
      EXPECT_FALSE(fs::is_symlink(GameAbc())) << c.what;
      EXPECT_EQ(ReadDisk(GameAbc()), *c.after) << c.what;
    }
    if (c.after != nullptr && c.profile == nullptr) {
      EXPECT_NE(log.Text().find("takes its place"), std::string::npos) << c.what << "\n"
                                                                       << log.Text();
    }
    std::vector<std::string> left = c.other_copy ? names : std::vector<std::string>{};
    left.push_back("game.abc.lock");
    std::sort(left.begin(), left.end());
    std::vector<std::string> found = Leftovers();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, left) << c.what << "\n" << log.Text();
    for (const Temporary& t : c.temporaries) {
      if (!t.linked) continue;
      const fs::path target = elsewhere / ("game.abc." + std::to_string(t.owner) + ".tmp");
      EXPECT_EQ(ReadDisk(target), t.contents) << c.what << ": where the link led";
    }
  }
}

TEST_F(ProfileFileTest, ConcurrentSavesLeaveOnlyFilesThatDecode) {
  const PlayTimes played{1.0f, 1.0f};
  PlayerProfile profile;
  std::atomic<bool> stop{false};
  auto saver = [&] {
    for (std::size_t length = 0; !stop; length = (length + 97) % 4000) {
      profile.SetSubmitName(std::string(length, 'x'));
      EXPECT_TRUE(profile.Save());
    }
  };
  // A reader that would see a half-written file if a save ever wrote game.abc in place.
  std::atomic<int> reads{0}, broken{0};
  auto reader = [&] {
    while (!stop) {
      ProfileFileStore store;
      BinaryStream sealed;
      if (!store.Read(sealed)) continue;
      ++reads;
      if (!Decodes(std::move(sealed))) ++broken;
    }
  };
  std::thread a(saver), b(saver), c(reader);
  for (int i = 0; i < 80; ++i) profile.SetScore(i % kModeCount, i + 1, played);
  stop = true;
  a.join();
  b.join();
  c.join();

  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(broken.load(), 0);
  EXPECT_TRUE(Leftovers().empty());
  ProfileFileStore store;
  BinaryStream sealed;
  ASSERT_TRUE(store.Read(sealed));
  EXPECT_TRUE(Decodes(std::move(sealed)));
  PlayerProfile reloaded;
  ASSERT_TRUE(reloaded.Load());
  EXPECT_EQ(reloaded.GetScore(79 % kModeCount), 80);
  EXPECT_TRUE(reloaded.HasPendingScores());
}

}  // namespace
