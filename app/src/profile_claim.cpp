#include "app/profile_claim.h"

#include <string>

#include "core/language.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "core/strings.h"
#include "platform/dialogs.h"

namespace {

constexpr const char* kBoxTitle = "Zanthelo";
constexpr const char* kAlreadyRunningKey = "StartAlreadyRunning";
// When no language table has the key (a pack without it, or none).
constexpr const char* kAlreadyRunningFallback =
    "Zanthelo is already running. Only one copy of the game can run at a time.";

void TellAnotherCopyRuns() {
  ProfileFileStore store;
  const int32_t stored = StoredProfileLanguage(store).value_or(kLanguageNotChosen);
  // The game object has not read config.xml yet; the message needs only its language folder.
  ResourcePaths paths;
  if (LoadResourcePaths(paths, kResourceTableFile)) {
    // A language that is not chosen or has no table reads the English one.
    static_cast<void>(LoadLanguage(FindLanguageFile(stored) != nullptr ? stored : 0, paths));
  }
  std::string text = Utf16ToUtf8(GetText(kAlreadyRunningKey));
  if (text.empty()) text = kAlreadyRunningFallback;
  platform::MessageBox(text, kBoxTitle, platform::kBoxIconInformation);
}

}  // namespace

std::optional<ProfileLock> ClaimProfile() {
  ProfileLock lock = ProfileLock::Take();
  switch (lock.state()) {
    case ProfileLock::State::kHeld:
      ProfileFileStore().FinishEndedSaves(lock);
      break;
    case ProfileLock::State::kHeldByAnotherCopy:
      TellAnotherCopyRuns();
      return std::nullopt;
    case ProfileLock::State::kUnavailable:
      break;
  }
  return lock;
}
