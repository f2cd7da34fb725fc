#pragma once
// Test helpers that capture what the game shows and logs.

#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/dialogs.h"

namespace testing_support {

struct RecordedBox {
  std::string title;
  std::string text;
  bool operator==(const RecordedBox&) const = default;
};

// Records every message box for its lifetime instead of showing it.
class BoxRecorder {
 public:
  BoxRecorder() {
    platform::SetMessageBoxRecorder(
        [](void* self, const std::string& title, const std::string& text) {
          auto* recorder = static_cast<BoxRecorder*>(self);
          std::lock_guard lock(recorder->mutex_);
          recorder->boxes_.push_back({title, text});
        },
        this);
  }
  ~BoxRecorder() { platform::SetMessageBoxRecorder(nullptr, nullptr); }
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  std::vector<RecordedBox> Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedBox> boxes_;
};

// Records the debug output for its lifetime instead of writing it to stderr.
class DebugRecorder {
 public:
  DebugRecorder() {
    // Room up front, so that recording does not itself move the allocation counters.
    text_.reserve(1 << 20);
    platform::SetDebugSink(
        [](void* self, std::string_view text) {
          auto* recorder = static_cast<DebugRecorder*>(self);
          std::lock_guard lock(recorder->mutex_);
          recorder->text_.append(text);
          ++recorder->writes_;
        },
        this);
  }
  ~DebugRecorder() { platform::SetDebugSink(nullptr, nullptr); }
  DebugRecorder(const DebugRecorder&) = delete;
  DebugRecorder& operator=(const DebugRecorder&) = delete;

  std::string Text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  int Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
  int writes_ = 0;
};

}  // namespace testing_support
