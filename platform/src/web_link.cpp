/*
 * Opens http and https links in the user's browser. OpenWebLink checks the text with IsWebLink,
 * then hands it to the launcher set by SetLinkLauncher or, without one, starts xdg-open. The
 * launcher and the list of started processes sit in one shared Links object, used under its mutex.
 */
#include "platform/web_link.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/process_state.h"

extern char** environ;

namespace platform {
namespace {

struct Links {
  std::mutex mutex;
  LinkLauncher launcher = nullptr;
  void* user = nullptr;
  // xdg-open's processes not reaped yet; they are still to be reaped after a reset.
  std::vector<pid_t> children;

  void Reset() {
    launcher = nullptr;
    user = nullptr;
  }
};

// The prefix has to be in lower case, since only the text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// xdg-open returns quickly; reap the ones that have ended so no zombies pile up.
void ReapChildren(Links& links) {
  // waitpid gives 0 while the child still runs. A pid means it was reaped and -1 that it can't be
  // waited for; both leave the list.
  std::erase_if(links.children, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

// The game ignores SIGPIPE and SIGXFSZ for itself; the browser it starts gets them back as
// every program expects them.
bool SpawnWithDefaultSignals(pid_t* pid, char* program, char* const argv[]) {
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag the signal set above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const bool started = posix_spawnp(pid, program, nullptr, &attributes, argv, environ) == 0;
  posix_spawnattr_destroy(&attributes);
  return started;
}

}  // namespace

bool IsWebLink(std::string_view url) {
  std::string_view rest;
  if (StartsWithNoCase(url, "https://")) {
    rest = url.substr(8);
  } else if (StartsWithNoCase(url, "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest[0] == '/') return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

// A null launcher brings back xdg-open.
void SetLinkLauncher(LinkLauncher launcher, void* user) {
  Links& links = ProcessState<Links>();
  std::lock_guard lock(links.mutex);
  links.launcher = launcher;
  links.user = user;
}

// True from the xdg-open path means only that the process was started, not that a page opened.
bool OpenWebLink(std::string_view url) {
  std::string link(url);
  if (!IsWebLink(link)) {
    DebugOutput("Refused to open a link that is not an http or https URL\n");
    return false;
  }
  Links& links = ProcessState<Links>();
  std::lock_guard lock(links.mutex);
  // Called with the mutex held, so a launcher must not call OpenWebLink or SetLinkLauncher itself.
  if (links.launcher != nullptr) return links.launcher(links.user, link);

  ReapChildren(links);
  char program[] = "xdg-open";
  // The link is passed as a single argument with no shell in between, so characters like & and ;
  // keep their plain meaning.
  char* argv[] = {program, link.data(), nullptr};
  pid_t pid = 0;
  if (!SpawnWithDefaultSignals(&pid, program, argv)) {
    DebugOutput("Could not start xdg-open\n");
    return false;
  }
  links.children.push_back(pid);
  return true;
}

}  // namespace platform
