#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// Constant-initialised so that output works during static construction.
std::mutex g_sink_mutex;
DebugSink g_sink = nullptr;
void* g_sink_user = nullptr;

}  // namespace

void SetDebugSink(DebugSink sink, void* user) {
  std::lock_guard lock(g_sink_mutex);
  g_sink = sink;
  g_sink_user = user;
}

void DebugOutput(std::string_view text) {
  std::lock_guard lock(g_sink_mutex);
  if (g_sink != nullptr) {
    g_sink(g_sink_user, text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
