// The program on a real display (Xvfb with Mesa under the tests): the binary's frame loop and
// capture, and input arriving through SDL's queue.

#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "app/sdl_shell_platform.h"
#include "app/shell_app.h"
#include "app/shell_state.h"
#include "core/display_settings.h"
#include "core/input.h"
#include "core/memory.h"
#include "core/profile_format.h"
#include "core/shell_link.h"
#include "fake_platform.h"
#include "platform/debug_output.h"
#include "support/gpu_test_access.h"
#include "support/recorders.h"
#include "support/temp_folder.h"
#include "support/window_grab.h"
#include "support/zip_members.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using app_testing::TraceGame;

using app_testing::kBinaryDir;

// Environment changes for the child alone: a null value removes the variable.
using EnvChanges = std::vector<std::pair<const char*, const char*>>;

// A game binary started in a folder, what it writes to stderr kept until it is waited for.
class Child {
 public:
  Child(const std::string& folder, const std::string& program,
        const std::vector<std::string>& arguments, const EnvChanges& env = {},
        rlim_t file_size_limit = RLIM_INFINITY, unsigned limit_s = 600)
      : error_file_(fs::temp_directory_path() / ("zanthelo-stderr-" + std::to_string(getpid()) +
                                                 "-" + std::to_string(++count_))),
        data_home_(fs::temp_directory_path() /
                   ("zanthelo-data-" + std::to_string(getpid()) + "-" + std::to_string(count_))) {
    fs::create_directories(data_home_);
    pid_ = fork();
    if (pid_ != 0) return;
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Tests run side by side, each game on a profile of its own: copies of the game on one data
    // folder refuse to run together.
    setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
    // A run that never ends (an unseen window) fails the test instead of hanging the suite.
    alarm(limit_s);
    for (const auto& [name, value] : env) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    FILE* redirected = std::freopen(error_file_.c_str(), "w", stderr);
    (void)redirected;
    if (file_size_limit != RLIM_INFINITY) {
      rlimit limit{file_size_limit, file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    std::vector<char*> argv;
    std::string path = program;
    argv.push_back(path.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  ~Child() {
    if (pid_ > 0 && !waited_) Wait();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // True once it has ended; Wait then answers at once.
  bool Ended() {
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }

  // Waits for its end: the exit code, or 128 + the signal that ended it.
  int Wait(std::string* errors = nullptr) {
    if (!reaped_) waitpid(pid_, &status_, 0);
    reaped_ = true;
    const int status = status_;
    waited_ = true;
    if (errors != nullptr) {
      std::ifstream in(error_file_);
      errors->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove(error_file_);
    fs::remove_all(data_home_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  static inline int count_ = 0;
  fs::path error_file_;
  fs::path data_home_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  bool waited_ = false;
};

// Runs a game binary in a folder; answers its exit status and what it wrote to stderr.
int RunBinaryIn(const std::string& folder, const std::string& program,
                const std::vector<std::string>& arguments, std::string* errors = nullptr,
                const EnvChanges& env = {}) {
  return Child(folder, program, arguments, env).Wait(errors);
}

// The game binary in the build folder.
int RunBinary(const std::vector<std::string>& arguments, std::string* errors = nullptr,
              const EnvChanges& env = {}) {
  return RunBinaryIn(kBinaryDir, kBinaryDir + "/zanthelo", arguments, errors, env);
}

TEST(GameBinary, RunsSixtyFramesAndExitsCleanly) {
  setenv("ZANTHELO_REPORT_TIMING", "1", 1);
  std::string errors;
  EXPECT_EQ(RunBinary({"-qaf", "60"}, &errors), 0) << errors;
  unsetenv("ZANTHELO_REPORT_TIMING");
  // Frames 0 to 60: the limit is checked after each frame.
  EXPECT_NE(errors.find("frames=61\n"), std::string::npos) << errors;
}

// A window asked for at 1x1 is made at the smallest size the layouts can be used at.
TEST(GameBinary, CaptureWritesThreeBitmapsOfTheFrame) {
  const char* kNames[] = {"zanthelo0004.bmp", "zanthelo0005.bmp", "zanthelo0006.bmp",
                          "zanthelo0007.bmp", "zanthelo0008.bmp"};
  for (const char* name : kNames) fs::remove(kBinaryDir + "/" + name);
  std::string errors;
  ASSERT_EQ(RunBinary({"-qaf=8", "-c", "5-7", "-width=1", "-height=1"}, &errors), 0) << errors;
  EXPECT_FALSE(fs::exists(kBinaryDir + "/zanthelo0004.bmp"));
  EXPECT_FALSE(fs::exists(kBinaryDir + "/zanthelo0008.bmp"));
  // What the frames show is the menus' business (the end-to-end test looks at them); here the
  // capture must hold one whole frame of the window's size.
  for (int frame = 5; frame <= 7; ++frame) {
    std::string path = kBinaryDir + "/zanthelo000" + std::to_string(frame) + ".bmp";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    fs::remove(path);
    ASSERT_EQ(bytes.size(), 54u + 640 * 480 * 3) << path;
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
  }
}

TEST(GameBinary, WithoutVideoItFailsCleanly) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  std::string errors;
  EXPECT_EQ(RunBinary({"-qaf=1"}, &errors), kFailureExitCode) << errors;
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_NE(errors.find("InitOS failed!"), std::string::npos) << errors;
}

TEST(GameBinary, WithoutADisplayItSaysSoInsteadOfRunningUnseen) {
  std::string errors;
  // No frame limit: a run on an invisible driver would never end by itself.
  EXPECT_EQ(
      RunBinary({}, &errors,
                {{"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}}),
      kFailureExitCode)
      << errors;
  EXPECT_NE(errors.find("No display could be opened"), std::string::npos) << errors;
}

TEST(GameBinary, ADriverThatOffersNoWindowIsNamed) {
  std::string errors;
  EXPECT_EQ(RunBinary({"-qaf=1"}, &errors, {{"SDL_VIDEODRIVER", "dummy"}}), kFailureExitCode)
      << errors;
  EXPECT_NE(errors.find("No window could be opened: the video driver \"dummy\" offers none"),
            std::string::npos)
      << errors;
}

// Under a file-size limit a frame capture of a few megabytes cannot be written: that write fails
// as any other does, the game runs its frames to the end, says why and ends with the failure, and
// nothing is left in its temporary folder.
TEST(GameBinary, AFileSizeLimitFailsTheWriteInsteadOfEndingTheGame) {
  test_support::TempFolder scratch("file-size");
  const std::string tmp = (scratch / "tmp").string();
  fs::create_directories(tmp);
  // A frame no other test captures: the captures share the binary's folder, and a parallel
  // test reading its own frame 5 must not find this run's empty file.
  const std::string capture = kBinaryDir + "/zanthelo0009.bmp";
  fs::remove(capture);
  std::string errors;
  Child game(kBinaryDir, kBinaryDir + "/zanthelo",
             {"-qaf=12", "-c", "9-9", "-width=1024", "-height=768"}, {{"TMPDIR", tmp.c_str()}},
             rlim_t{1} << 20);
  EXPECT_EQ(game.Wait(&errors), kFailureExitCode) << errors;
  EXPECT_NE(errors.find("File too large"), std::string::npos) << errors;
  EXPECT_TRUE(fs::is_empty(tmp));
  fs::remove(capture);
}

// True once the process has a handler of its own for the signal.
bool Handles(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("SigCgt:")) continue;
    const uint64_t caught = std::stoull(line.substr(7), nullptr, 16);
    return (caught >> (signal_number - 1) & 1) != 0;
  }
  return false;
}

// Whenever it comes during start-up, SIGTERM, SIGINT or SIGHUP ends the game as closing its
// window does. A hang-up may come twice (the terminal's end, passed on by the shell) or right
// after SIGTERM (a session's end): that is still no insistence.
TEST(GameBinary, AnEndSignalEndsItCleanlyAtAnyPointOfStartUp) {
  test_support::TempFolder scratch("signal");
  const std::string tmp = (scratch / "tmp").string();
  fs::create_directories(tmp);
  const struct {
    int signal;
    int after_ms;  // after the game's handlers stand
    int then;      // sent right after the first; 0: none
  } cases[] = {{SIGTERM, 0, 0},   {SIGTERM, 300, 0},     {SIGTERM, 1000, 0},
               {SIGINT, 2500, 0}, {SIGHUP, 300, SIGHUP}, {SIGTERM, 1000, SIGHUP}};
  for (const auto& c : cases) {
    // No frame limit: only the signal ends the run; a lost one ends it by the alarm.
    Child game(kBinaryDir, kBinaryDir + "/zanthelo", {}, {{"TMPDIR", tmp.c_str()}}, RLIM_INFINITY,
               120);
    for (int tries = 0; tries < 1000 && !Handles(game.pid(), c.signal); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
    kill(game.pid(), c.signal);
    if (c.then != 0) kill(game.pid(), c.then);
    std::string what = strsignal(c.signal);
    if (c.then != 0) what += std::string(" and ") + strsignal(c.then);
    what += " after " + std::to_string(c.after_ms) + " ms";
    std::string errors;
    EXPECT_EQ(game.Wait(&errors), 0) << what << "\n" << errors;
    EXPECT_TRUE(fs::is_empty(tmp)) << what;
  }
}

// A tmpfs of its own, unmounted when the object goes; mounted() is false where this machine lets
// no test mount one (not root, no mount privilege), and error() says why.
class ScratchTmpfs {
 public:
  ScratchTmpfs(const fs::path& where, const char* size) : path_(where) {
    fs::create_directories(path_);
    const std::string options = std::string("size=") + size + ",mode=0700";
    if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~ScratchTmpfs() {
    if (mounted_ && umount2(path_.c_str(), 0) != 0) umount2(path_.c_str(), MNT_DETACH);
  }
  ScratchTmpfs(const ScratchTmpfs&) = delete;
  ScratchTmpfs& operator=(const ScratchTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // Writes until the file system refuses another byte.
  void Fill() const {
    std::FILE* file = std::fopen((path_ / "filler").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    while (std::fwrite(block.data(), 1, 1, file) == 1) {
    }
    std::fclose(file);
    struct statvfs space {};
    ASSERT_EQ(statvfs(path_.c_str(), &space), 0);
    ASSERT_EQ(space.f_bavail, 0u);
  }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string error_;
};

// A new player's profile in the given language, in the data folder given.
void WriteProfile(const fs::path& data, int32_t language) {
  fs::create_directories(data / "Zanthelo");
  BinaryStream profile;
  WriteProfileRecord(ProfileData{}, language, profile);
  SealProfile(profile, kProfileSealSalt);
  const std::span<const uint8_t> bytes = profile.Bytes();
  std::ofstream(data / "Zanthelo" / "game.abc", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Text of a file; "" when it cannot be read.
std::string TextOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A player's first start after the disk holding the cache and the data folder filled up: the
// driver's shader cache (on by default outside the tests) must not end the game; it reaches the
// main menu from the profile it finds, and ends cleanly when asked.
TEST(GameBinary, AFullDiskUnderTheCacheAndDataFoldersLetsItReachTheMenu) {
  test_support::TempFolder scratch("full-disk");
  const ScratchTmpfs disk(scratch / "disk", "4m");
  if (!disk.mounted()) {
    GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.error()
                 << "), so the start on a full disk is not tried";
  }
  const fs::path data = scratch / "disk" / "data";
  WriteProfile(data, 0);
  const std::string cache = (scratch / "disk" / "cache").string();
  const fs::path index = scratch / "disk" / "cache" / "mesa_shader_cache" / "index";
  const std::string tmp = (scratch / "tmp").string();
  const std::string probe = (scratch / "probe").string();
  fs::create_directories(tmp);
  for (const bool holes : {false, true}) {
    SCOPED_TRACE(holes ? "an index the driver made without reserving the disk" : "no index yet");
    fs::remove(scratch / "disk" / "filler");
    fs::remove(probe);
    if (holes) {
      fs::create_directories(index.parent_path());
      std::ofstream(index).close();
      fs::resize_file(index, 8 + 65536 * 20);
    }
    disk.Fill();
    if (HasFatalFailure()) return;
    Child game(kBinaryDir, kBinaryDir + "/zanthelo", {},
               {{"MESA_SHADER_CACHE_DISABLE", nullptr},
                {"MESA_SHADER_CACHE_DIR", nullptr},
                {"XDG_CACHE_HOME", cache.c_str()},
                {"XDG_DATA_HOME", data.c_str()},
                {"ZANTHELO_GAME_PROBE", probe.c_str()},
                {"TMPDIR", tmp.c_str()}},
               RLIM_INFINITY, 400);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!game.Ended() && TextOf(probe).rfind("screen play ", 0) != 0 &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string reached = TextOf(probe);
    if (!game.Ended()) kill(game.pid(), SIGTERM);
    std::string errors;
    EXPECT_EQ(game.Wait(&errors), 0) << errors;
    EXPECT_EQ(reached.rfind("screen play ", 0), 0u) << "the probe said: " << reached << "\n"
                                                    << errors;
    EXPECT_NE(errors.find("shader cache"), std::string::npos) << errors;
  }
}

// A signal that comes before main, while the libraries start, ends the game as cleanly as a later
// one: the game answers it from its first code, before the libraries' initialisers.
TEST(GameBinary, ASignalWhileTheLibrariesStartEndsItCleanly) {
  test_support::TempFolder scratch("early-signal");
  const std::string tmp = (scratch / "tmp").string();
  fs::create_directories(tmp);
  // A sanitizer build wants its runtime first among the libraries; the preload comes before it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options =
      std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
  Child game(kBinaryDir, kBinaryDir + "/zanthelo", {},
             {{"LD_PRELOAD", ZANTHELO_EARLY_SIGNAL},
              {"ASAN_OPTIONS", options.c_str()},
              {"TMPDIR", tmp.c_str()}},
             RLIM_INFINITY, 120);
  std::string errors;
  EXPECT_EQ(game.Wait(&errors), 0) << errors;
  EXPECT_TRUE(fs::is_empty(tmp));
}

// The game copied into a scratch folder with the content given, so that nothing of the build
// folder is found beside it.
class ScratchGame : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("zanthelo-scratch-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy_file(kBinaryDir + "/zanthelo", folder_ / "zanthelo");
    std::ifstream in(kBinaryDir + "/resources.vfs", std::ios::binary);
    pack_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(pack_.empty());
  }
  void TearDown() override { fs::remove_all(folder_); }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  int Run(std::string* errors) const {
    return RunBinaryIn(folder_, (folder_ / "zanthelo").string(), {"-qaf=30"}, errors);
  }

  fs::path folder_;
  std::string pack_;
};

TEST_F(ScratchGame, AFileItCannotGoOnWithoutEndsItWithItsName) {
  // The whole pack, with a patch that gives the member these bytes.
  const auto with_patch = [this](const std::string& member, const std::string& bytes) {
    Put("resources.vfs", pack_);
    std::string zip, error;
    ASSERT_TRUE(ziptool::BuildZip({{member, bytes}}, zip, error));
    Put("patch0.zip", zip);
  };
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> named;  // every text the message must hold
    const char* absent = nullptr;    // a text it must not hold
  } cases[] = {
      {"no pack anywhere", [] {}, {"resources.vfs", "not found"}},
      {"a pack with its directory flipped",
       [this] {
         std::string damaged = pack_;
         const size_t directory = damaged.find("PK\x01\x02");
         ASSERT_NE(directory, std::string::npos);
         for (size_t i = directory; i < damaged.size(); ++i)
           damaged[i] = static_cast<char>(~damaged[i]);
         Put("resources.vfs", damaged);
       },
       {"config.xml", "resource pack " + (folder_ / "resources.vfs").string() + " is damaged"},
       "not found"},
      {"a pack that is a folder",
       [this] { fs::create_directories(folder_ / "resources.vfs"); },
       {"config.xml", "resource pack " + (folder_ / "resources.vfs").string() + " is a folder"},
       "not found"},
      {"a damaged config.xml",
       [this] { Put("resources.vfs", test_support::WithMemberOverwritten(pack_, "config.xml")); },
       {"config.xml", "damaged"}},
      {"an empty first screen layout",
       [&] { with_patch("res-pc/ui/startwindow.xml", ""); },
       {"StartWindow.xml", "empty"}},
      {"a first screen layout that ends before its elements close",
       [&] { with_patch("res-pc/ui/startwindow.xml", "<layout><image name=\"a\"/>"); },
       {"StartWindow.xml", "truncated"}},
      {"defines that end before their elements close",
       [&] { with_patch("res-common/common/defines.xml", "<defines><define name=\"a\"/>"); },
       {"res-common/common/defines.xml", "truncated"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder_ / "resources.vfs");
    fs::remove(folder_ / "patch0.zip");
    c.arrange();
    std::string errors;
    EXPECT_EQ(Run(&errors), kFailureExitCode) << c.what << "\n" << errors;
    EXPECT_NE(errors.find("Game Error!"), std::string::npos) << c.what << "\n" << errors;
    for (const std::string& text : c.named)
      EXPECT_NE(errors.find(text), std::string::npos) << c.what << ": " << text << "\n" << errors;
    if (c.absent != nullptr) {
      EXPECT_EQ(errors.find(c.absent), std::string::npos) << c.what << "\n" << errors;
    }
  }
}

// A member of the pack damaged on the disk is named on the way to the main menu, never passed
// over. What the menu cannot show itself without ends the game in the "Game Error!" box: English,
// which every language falls back to; the defines, which place the scene, logo and frame; a font
// the menu's labels are drawn with, or its page picture. Another language's table gives way to
// English with a line that says so, and a damaged picture of a button leaves a line too. The
// starts run side by side, each in a folder of its own.
TEST_F(ScratchGame, ADamagedPackMemberIsNamedOnTheWayToTheMenu) {
  const struct {
    std::string member;
    int32_t language;                // of the player's profile
    bool ends;                       // with the box, before the main menu
    std::vector<std::string> named;  // texts stderr must hold
  } cases[] = {
      {"res-common/language/en.lan",
       0,
       true,
       {"Game Error!", "res-common/language/en.lan: it is damaged in its archive"}},
      {"res-common/language/fr.lan",
       1,
       false,
       {"res-common/language/fr.lan cannot be used (it is damaged in its archive); the English"}},
      {"res-common/common/defines.xml",
       0,
       true,
       {"Game Error!", "res-common/common/defines.xml: it is damaged in its archive"}},
      {"res-pc/fonts/quorn_20.fnt",
       0,
       true,
       {"Game Error!", "res-pc/fonts/quorn_20.fnt: it is damaged in its archive"}},
      {"res-pc/uitextures/quorn_20_0.png",
       0,
       true,
       {"Game Error!", "res-pc/uitextures/quorn_20_0.png: it is damaged in its archive",
        "does not match the archive's checksum"}},
      // A button's picture: the button shows without it, so the menu goes on.
      {"res-pc/uitextures/menu_button.png", 0, false, {"res-pc/uitextures/menu_button.png of "}},
  };
  struct Start {
    fs::path folder;
    std::unique_ptr<Child> game;
    std::string reached;
  };
  std::vector<Start> starts;
  for (const auto& c : cases) {
    const fs::path folder = folder_ / fs::path(c.member).filename();
    WriteProfile(folder / "data", c.language);
    std::string damaged = pack_;
    const test_support::MemberPlace place = test_support::FindMember(damaged, c.member);
    for (size_t i = place.data + place.data_size / 2; i < place.data + place.data_size / 2 + 8; ++i)
      damaged[i] = static_cast<char>(~damaged[i]);
    std::ofstream(folder / "resources.vfs", std::ios::binary) << damaged;
    const std::string data = (folder / "data").string();
    const std::string probe = (folder / "probe").string();
    starts.push_back(
        {folder,
         std::make_unique<Child>(
             folder, (folder_ / "zanthelo").string(), std::vector<std::string>{},
             EnvChanges{{"XDG_DATA_HOME", data.c_str()}, {"ZANTHELO_GAME_PROBE", probe.c_str()}},
             RLIM_INFINITY, 400),
         {}});
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  for (Start& start : starts) {
    while (!start.game->Ended() && TextOf(start.folder / "probe").rfind("screen play ", 0) != 0 &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    start.reached = TextOf(start.folder / "probe");
    if (!start.game->Ended()) kill(start.game->pid(), SIGTERM);
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(cases[i].member);
    std::string errors;
    const int status = starts[i].game->Wait(&errors);
    if (cases[i].ends) {
      EXPECT_EQ(status, kFailureExitCode) << errors;
    } else {
      EXPECT_EQ(status, 0) << errors;
      EXPECT_EQ(starts[i].reached.rfind("screen play ", 0), 0u) << starts[i].reached << errors;
    }
    for (const std::string& text : cases[i].named)
      EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
    // Only the member that was damaged is named.
    const size_t line = errors.find(" is damaged (");
    EXPECT_NE(line, std::string::npos) << errors;
    if (line == std::string::npos) continue;
    EXPECT_EQ(line, errors.rfind(" is damaged (")) << errors;
    EXPECT_NE(errors.rfind(cases[i].member + " of ", line), std::string::npos) << errors;
  }
}

// FIFOs where the settings, the pictures folder's entry, the options file and the patch should
// be would each hold the game before any screen.
TEST_F(ScratchGame, FifosInPlaceOfItsFilesDoNotHoldItUp) {
  Put("resources.vfs", pack_);
  const fs::path config = folder_ / "config";
  fs::create_directories(config / "Zanthelo");
  for (const fs::path& path : {config / "Zanthelo" / "settings.ini", config / "user-dirs.dirs",
                               folder_ / "PVRShellCL.txt", folder_ / "patch0.zip"}) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
  }
  std::string errors;
  Child game(folder_, (folder_ / "zanthelo").string(), {"-qaf=30"},
             {{"XDG_CONFIG_HOME", config.c_str()}}, RLIM_INFINITY, 120);
  EXPECT_EQ(game.Wait(&errors), 0) << errors;
  const std::string line = "settings.ini not read (not a regular file)";
  EXPECT_NE(errors.find(line), std::string::npos) << errors;
  EXPECT_EQ(errors.find(line), errors.rfind(line)) << "logged once a start\n" << errors;
}

// The shell over the real platform, stepped by hand, with a recording game.
class LiveShell : public ::testing::Test {
 protected:
  void SetUp() override {
    app_testing::NewShellProcess();
    ASSERT_EQ(chdir(kBinaryDir.c_str()), 0) << "the splash images are there";
    EngineHooks hooks;
    hooks.mount_resource_archives = [] { return true; };
    hooks.close_file_system = [] { return true; };
    hooks.start_thread_pool = [] { return true; };
    hooks.stop_thread_pool = [] {};
    hooks.create_game = [this]() -> std::unique_ptr<Game::GameInterface> {
      auto game = std::make_unique<TraceGame>(&trace_);
      game_ = game.get();
      return game;
    };
    hooks.enable_gamepad = [] {};
    hooks.reset_particle_system = [] {};
    app_ = std::make_unique<ShellApp>(std::move(hooks));
    state_.Init(app_.get());
  }
  void TearDown() override {
    // The hooks may capture a test's locals, which are gone by the frames of the shut-down.
    if (game_ != nullptr) game_->on_draw = game_->on_update = nullptr;
    while (state_.run_state != kRunExit && state_.run_state < kRunReleaseView)
      state_.quit = true, state_.Step();
    while (state_.Step()) {
    }
    app_.reset();
  }

  // Start-up up to the frame loop.
  void Start() {
    ASSERT_TRUE(state_.Step());
    ASSERT_TRUE(state_.Step());
    ASSERT_EQ(state_.run_state, kRunFrame);
  }

  void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  // The splash as the window shows it. Painted again once the server keeps the contents, as
  // parallel tests may cover the window.
  void GrabSplash(int* width, int* height, std::vector<uint8_t>* shown) {
    ASSERT_TRUE(testing_support::KeepWindowContents(platform_.window()->Handle()));
    platform_.PaintSplash();
    ASSERT_TRUE(testing_support::GrabWindow(platform_.window()->Handle(), width, height, shown));
  }

  SdlShellPlatform platform_;
  ShellState state_{platform_};
  std::unique_ptr<ShellApp> app_;
  TraceGame* game_ = nullptr;
  std::vector<std::string> trace_;
};

TEST_F(LiveShell, WindowOpensWithTheSplashAtTheDisplayModeSize) {
  ASSERT_TRUE(state_.Step());
  // Window and splash, but not yet the device, as during a long start-up.
  state_.command_line.Apply(state_.prefs());
  ASSERT_TRUE(state_.CreateMainWindow());
  int width = 0;
  int height = 0;
  std::vector<uint8_t> shown;
  ASSERT_NO_FATAL_FAILURE(GrabSplash(&width, &height, &shown));
  EXPECT_EQ(static_cast<uint32_t>(width), CurrentDisplayMode().width)
      << "client area = back buffer";
  EXPECT_EQ(static_cast<uint32_t>(height), CurrentDisplayMode().height);
  EXPECT_EQ(state_.window.width, width);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::string splash = SplashImageName(CurrentDisplayMode().width, CurrentDisplayMode().height);
  ASSERT_NE(png_image_begin_read_from_file(&image, splash.c_str()), 0) << splash;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> png(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, png.data(), 0, nullptr), 0);
  // Points of the picture in its smooth parts (backdrop, and the middle of the centre jewel).
  for (auto [fx, fy] :
       {std::pair{0.05, 0.05}, std::pair{0.5, 0.9}, std::pair{0.95, 0.5}, std::pair{0.5, 0.19}}) {
    const uint8_t* expected = &png[(static_cast<int>(fy * image.height) * image.width +
                                    static_cast<int>(fx * image.width)) *
                                   3];
    const uint8_t* actual = &shown[((height - 1 - static_cast<int>(fy * height)) * width +
                                    static_cast<int>(fx * width)) *
                                   3];
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(actual[channel], expected[channel], 12)
          << fx << "," << fy << " channel " << channel;
    }
  }
  state_.ReleaseWindow();
  state_.run_state = kRunStopApplication;
}

// Short of memory for the splash picture (a few megabytes), the window opens with the text
// splash on black instead of the game ending on the failed allocation.
TEST_F(LiveShell, WithoutMemoryForItsPictureTheWindowOpensWithTheTextSplash) {
  ASSERT_TRUE(state_.Step());
  state_.command_line.Apply(state_.prefs());
  SetAllocationFailureThreshold(1 << 20);
  bool opened = false;
  EXPECT_NO_THROW(opened = state_.CreateMainWindow());
  SetAllocationFailureThreshold(0);
  ASSERT_TRUE(opened);
  int width = 0;
  int height = 0;
  std::vector<uint8_t> shown;
  ASSERT_NO_FATAL_FAILURE(GrabSplash(&width, &height, &shown));
  // The picture's backdrop would be here; the text splash leaves it black.
  const uint8_t* corner = &shown[((height - 1 - height / 20) * width + width / 20) * 3];
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
  state_.ReleaseWindow();
  state_.run_state = kRunStopApplication;
}

TEST_F(LiveShell, PushedSdlEventsReachTheListeners) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Seen {
    std::vector<int> keys, key_ups;
    std::vector<std::pair<int, int>> chars;
    std::vector<MouseEvent> downs, ups, moves;
  } seen;
  // The shell still pumps the window's events while it shuts down after the test: a move the X
  // server sends then must not reach this frame's dead `seen`.
  struct Unlisten {
    const void* user;
    ~Unlisten() { RemoveAllListenersOf(user); }
  } unlisten{&seen};
  KeyDownListeners().Add(&seen,
                         [](void* s, int code) { static_cast<Seen*>(s)->keys.push_back(code); });
  KeyUpListeners().Add(&seen,
                       [](void* s, int code) { static_cast<Seen*>(s)->key_ups.push_back(code); });
  CharListeners().Add(&seen, [](void* s, int c, int code) {
    static_cast<Seen*>(s)->chars.push_back({c, code});
  });
  MouseDownListeners().Add(
      &seen, [](void* s, const MouseEvent& e) { static_cast<Seen*>(s)->downs.push_back(e); });
  MouseUpListeners().Add(
      &seen, [](void* s, const MouseEvent& e) { static_cast<Seen*>(s)->ups.push_back(e); });
  MouseMoveListeners().Add(
      &seen, [](void* s, const MouseEvent& e) { static_cast<Seen*>(s)->moves.push_back(e); });
  ASSERT_TRUE(state_.Step());  // the first frame drains what the window itself queued
  seen = Seen{};

  const uint32_t id = platform_.window()->Id();
  const int width = state_.window.width;
  const int height = state_.window.height;
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = id;
  event.key.keysym.scancode = SDL_SCANCODE_W;
  event.key.keysym.sym = SDLK_w;
  Push(event);
  event.type = SDL_KEYUP;
  Push(event);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = id;
  std::strcpy(text.text.text, "w");
  Push(text);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.windowID = id;
  button.button.button = SDL_BUTTON_LEFT;
  button.button.x = width / 2;
  button.button.y = height / 4;
  Push(button);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = id;
  motion.motion.x = width / 4;
  motion.motion.y = height / 4;
  Push(motion);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = id;
  wheel.wheel.y = -1;
  Push(wheel);

  ASSERT_TRUE(state_.Step());  // a frame, then its dispatch
  EXPECT_EQ(seen.keys, std::vector<int>{kKeyA + 22});
  EXPECT_EQ(seen.key_ups, std::vector<int>{kKeyA + 22});
  EXPECT_EQ(seen.chars, (std::vector<std::pair<int, int>>{{0, kKeyA + 22}, {'w', 0}}));
  ASSERT_EQ(seen.downs.size(), 1u);
  EXPECT_EQ(seen.downs[0].left, 1);
  EXPECT_FLOAT_EQ(seen.downs[0].x, 0.5f);
  EXPECT_FLOAT_EQ(seen.downs[0].y, 0.25f);
  // The X server may add moves of its own (a window of a parallel test coming or going under the
  // pointer); ours must be among them.
  EXPECT_TRUE(std::any_of(seen.moves.begin(), seen.moves.end(), [](const MouseEvent& e) {
    return e.x == 0.25f && e.y == 0.25f && e.left == 0;
  }));
  EXPECT_FLOAT_EQ(Input().wheel_position, -1.0f);

  // The next frame shows the press, which came with the drag in one dispatch; the one after it
  // the drag.
  ASSERT_TRUE(state_.Step());
  ASSERT_EQ(PointerEvents().size(), 1u);
  EXPECT_EQ(PointerEvents()[0].phase, PointerPhase::kBegan);
  ASSERT_TRUE(state_.Step());
  ASSERT_EQ(PointerEvents().size(), 1u);
  EXPECT_EQ(PointerEvents()[0].phase, PointerPhase::kMoved);

  button.type = SDL_MOUSEBUTTONUP;
  Push(button);
  ASSERT_TRUE(state_.Step());
  EXPECT_EQ(seen.ups.size(), 1u);
  ASSERT_TRUE(state_.Step());
  ASSERT_EQ(PointerEvents().size(), 1u);
  EXPECT_EQ(PointerEvents()[0].phase, PointerPhase::kEnded);
}

TEST_F(LiveShell, MinimiseReachesTheGameAsTheMinimiseCommand) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(state_.Step());
  game_->commands.clear();
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = platform_.window()->Id();
  event.window.event = SDL_WINDOWEVENT_MINIMIZED;
  Push(event);
  ASSERT_TRUE(state_.Step());
  event.window.event = SDL_WINDOWEVENT_RESTORED;
  Push(event);
  ASSERT_TRUE(state_.Step());
  EXPECT_EQ(game_->commands, (std::vector<int>{kCommandWindowMinimised, kCommandWindowRestored}));
}

TEST_F(LiveShell, CloseEndsTheRunThroughTheReleaseStates) {
  ASSERT_NO_FATAL_FAILURE(Start());
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = platform_.window()->Id();
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(event);
  ASSERT_TRUE(state_.Step());
  EXPECT_EQ(state_.run_state, kRunReleaseView);
  EXPECT_FALSE(state_.Step());
  EXPECT_EQ(platform_.window(), nullptr);
  EXPECT_EQ(platform_.Device(), nullptr);
}

TEST_F(LiveShell, LostDeviceIsResetAndTheGameToldAroundIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(state_.Step());
  trace_.clear();
  platform::gpu::DeviceTestAccess::SimulateDeviceLoss(*platform_.Device(), 2);
  for (int frame = 0; frame < 4; ++frame) ASSERT_TRUE(state_.Step());
  EXPECT_EQ(trace_, (std::vector<std::string>{"game command 268435456", "game command 268435457",
                                              "game update", "game update"}));
  EXPECT_EQ(platform_.Device()->TestCooperativeLevel(), platform::gpu::Result::kOk);
}

TEST_F(LiveShell, ResetThatKeepsFailingEndsTheRunWithTheDriverBox) {
  ASSERT_NO_FATAL_FAILURE(Start());
  testing_support::BoxRecorder boxes;
  platform::gpu::DeviceTestAccess::FailNextResets(*platform_.Device(), 1000);
  platform::gpu::DeviceTestAccess::SimulateDeviceLoss(*platform_.Device(), 0);
  int frames = 0;
  while (state_.run_state == kRunFrame && frames++ < 100) ASSERT_TRUE(state_.Step());
  EXPECT_EQ(frames, ShellState::kMaxFailedResets);
  EXPECT_EQ(boxes.Boxes(), (std::vector<testing_support::RecordedBox>{
                               {"Driver Error", "Internal Driver Error ... Exiting"}}));
}

TEST_F(LiveShell, MultisampleChangeResetsTheRealDevice) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::optional<uint32_t> levels = platform_.CheckDeviceMultiSampleType(4);
  if (!levels) GTEST_SKIP() << "no four-sample multisampling here";
  EXPECT_TRUE(state_.ResetMultisample(4));
  EXPECT_EQ(platform_.Device()->Parameters().multisample_type, 4u);
  EXPECT_FALSE(state_.ResetMultisample(3));
  EXPECT_EQ(platform_.Device()->Parameters().multisample_type, 4u);
  ASSERT_TRUE(state_.Step());
  EXPECT_EQ(platform_.Device()->TestCooperativeLevel(), platform::gpu::Result::kOk);
}

TEST_F(LiveShell, SceneIsBegunOnceAroundTheGameDraw) {
  ASSERT_NO_FATAL_FAILURE(Start());
  game_->has_renderer = true;
  std::vector<bool> in_device_scene;
  game_->on_draw = [&] { in_device_scene.push_back(platform_.Device()->InScene()); };
  ASSERT_TRUE(state_.Step());
  EXPECT_EQ(Shell::InScene(), 0);
  EXPECT_FALSE(platform_.Device()->InScene());
  // Someone else began the scene: the frame does not begin it again, and still ends it.
  Shell::InScene() = 1;
  ASSERT_TRUE(state_.Step());
  EXPECT_EQ(in_device_scene, (std::vector<bool>{true, false}));
  EXPECT_EQ(Shell::InScene(), 0);
}

// Measuring runs read the scale of each screen from the log, so a return to full size is
// logged like any other change.
TEST_F(LiveShell, ANewScreenBringsTheSceneBackToFullSizeAndLogsIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  game_->has_renderer = true;
  std::vector<std::string> log;
  platform::SetDebugSink(
      [](void* lines, std::string_view text) {
        static_cast<std::vector<std::string>*>(lines)->emplace_back(text);
      },
      &log);
  bool new_screen = false;
  float drawn_scale = 0.0f;
  game_->on_draw = [&] {
    platform::gpu::Device* device = platform_.Device();
    if (std::exchange(new_screen, false)) device->MarkFrameUnsteady(true);
    // Far over a display's period, and cheaper with fewer pixels, as a scene drawn in software.
    const float scale = device->SceneScale();
    drawn_scale = scale;
    std::this_thread::sleep_for(std::chrono::microseconds(std::lround(80'000.0f * scale * scale)));
  };
  const std::string reduced = "Scene drawn at 85% of the back buffer's size\n";
  for (int frame = 0; frame < 100 && log.empty(); ++frame) ASSERT_TRUE(state_.Step());
  ASSERT_EQ(log, std::vector<std::string>{reduced});
  ASSERT_EQ(platform_.Device()->SceneScale(), 0.85f);

  new_screen = true;
  ASSERT_TRUE(state_.Step());
  // The new screen's first frame is already drawn at full size, not at the old screen's scale
  // and then again at full size.
  EXPECT_EQ(drawn_scale, 1.0f);
  platform::SetDebugSink(nullptr, nullptr);
  EXPECT_EQ(log,
            (std::vector<std::string>{reduced, "Scene drawn at 100% of the back buffer's size\n"}));
  EXPECT_EQ(platform_.Device()->SceneScale(), 1.0f);
}

}  // namespace
