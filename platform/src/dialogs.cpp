/*
 * Routes each message box to one of three places under a single lock: the recorder first, then
 * stderr when no shower is set or dialogs are disabled, else the shower, whose answer is returned.
 */
#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/process_state.h"

namespace platform {
namespace {

// One box at a time, or the test hook's recorder instead.
struct Boxes {
  std::mutex mutex;
  BoxShower shower = nullptr;
  BoxRecorder recorder = nullptr;
  void* user = nullptr;
};

bool DialogsDisabled() {
  const char* value = std::getenv("ZANTHELO_NO_DIALOGS");
  // A variable set to empty text counts as not set.
  return value != nullptr && value[0] != '\0';
}

}  // namespace

void SetMessageBoxRecorder(BoxRecorder recorder, void* user) {
  Boxes& boxes = ProcessState<Boxes>();
  std::lock_guard lock(boxes.mutex);
  boxes.recorder = recorder;
  boxes.user = user;
}

void SetMessageBoxShower(BoxShower shower) {
  Boxes& boxes = ProcessState<Boxes>();
  std::lock_guard lock(boxes.mutex);
  boxes.shower = shower;
}

BoxAnswer MessageBox(std::string_view text, std::string_view title, unsigned flags) {
  std::string title_z(title);
  std::string text_z(text);
  Boxes& boxes = ProcessState<Boxes>();
  // Held until the box is answered, so other threads' boxes wait. A recorder or shower must not
  // call back into these functions, as the mutex is not recursive.
  std::lock_guard lock(boxes.mutex);
  if (boxes.recorder != nullptr) {
    boxes.recorder(boxes.user, title_z, text_z);
    return BoxAnswer::kOk;
  }
  if (boxes.shower == nullptr || DialogsDisabled()) {
    std::fprintf(stderr, "[%s] %s\n", title_z.c_str(), text_z.c_str());
    std::fflush(stderr);
    return BoxAnswer::kOk;
  }
  return boxes.shower(title_z, text_z, flags);
}

}  // namespace platform
