/*
 * Checks which addresses count as web links, and what reaches the program that opens them. One
 * test puts a recording function in place of the launcher; the last one lets the real launcher run
 * a script named xdg-open and reads what that script noted about its signals.
 */
#include "platform/web_link.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/recorders.h"
#include "support/temp_folder.h"

namespace {

TEST(WebLink, OnlyHttpAndHttpsWithoutBlanks) {
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://example.org/scores?x=1&y=2", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"-dhttps://example.org", false},
      {"https://", false},
      {"https:///path", false},
      {"https://example.org/a b", false},
      {"https://example.org/\nx", false},
      {"ftp://example.org", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsWebLink(c.url), c.accepted) << c.url;
}

TEST(WebLink, LauncherGetsExactlyTheUrlAndRefusalsAreLogged) {
  std::vector<std::string> launched;
  platform::SetLinkLauncher(
      [](void* user, const std::string& url) {
        static_cast<std::vector<std::string>*>(user)->push_back(url);
        return true;
      },
      &launched);
  testing_support::DebugRecorder debug;
  EXPECT_TRUE(platform::OpenWebLink("https://example.org/?a=1;b=$(x)"));
  EXPECT_FALSE(platform::OpenWebLink("/usr/bin/xterm"));
  // The launcher holds a pointer to the local vector, so it has to be taken out before the test
  // ends. The next test also needs the real one.
  platform::SetLinkLauncher(nullptr, nullptr);

  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0], "https://example.org/?a=1;b=$(x)");
  EXPECT_NE(debug.Text().find("Refused"), std::string::npos);
}

// A stand-in xdg-open first on the PATH notes the signals it was started ignoring.
TEST(WebLink, TheBrowserStartsWithTheSignalsTheGameIgnoresAtTheirDefaults) {
  test_support::TempFolder folder("weblink");
  const std::filesystem::path script = folder / "xdg-open";
  // The note is written under another name and then renamed, so the loop below cannot find it half
  // written.
  std::ofstream(script)
      << "#!/bin/sh\n"
         "grep SigIgn /proc/$$/status > \"$0.tmp\" && mv \"$0.tmp\" \"$0.ignored\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string old_path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  setenv("PATH", (folder.string() + ":" + old_path).c_str(), 1);
  // Ignored signals stay ignored across exec, so the launcher has to reset them for the child.
  auto old_pipe = signal(SIGPIPE, SIG_IGN);
  auto old_size = signal(SIGXFSZ, SIG_IGN);

  const bool started = platform::OpenWebLink("https://example.org/");
  // Everything is put back before the first ASSERT, which would leave the test at once.
  signal(SIGPIPE, old_pipe);
  signal(SIGXFSZ, old_size);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(started);

  const std::filesystem::path noted = folder / "xdg-open.ignored";
  // The script runs on its own after OpenWebLink returns; this waits up to 3000 * 10 ms = 30 s.
  for (int wait = 0; wait < 3000 && !std::filesystem::exists(noted); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string label, mask;
  std::ifstream(noted) >> label >> mask;
  ASSERT_EQ(label, "SigIgn:") << "the stand-in browser did not run";
  const uint64_t ignored = std::stoull(mask, nullptr, 16);
  // Signal n is bit n - 1 of the mask.
  EXPECT_EQ(ignored & (uint64_t{1} << (SIGPIPE - 1)), 0u) << mask;
  EXPECT_EQ(ignored & (uint64_t{1} << (SIGXFSZ - 1)), 0u) << mask;
}

}  // namespace
