// What every GPU object shares: the context generation its GL name belongs to, content stamps,
// and the deletion of a name from any thread. Textures, buffers, programs and state values each
// have a file of their own (textures.cpp, buffers.cpp, programs.cpp, state_values.cpp).

#include "platform/gpu_resources.h"

#include <SDL.h>

#include <atomic>

#include "objects.h"
#include "platform/main_thread.h"

namespace platform::gpu {
namespace {

std::atomic<uint64_t> g_context_generation{1};

}  // namespace

bool IsRenderThread() {
  return IsMainThread() && SDL_GL_GetCurrentContext() != nullptr;
}

void NoteContextChange() {
  g_context_generation.fetch_add(1);
}

uint64_t ContextGeneration() {
  return g_context_generation.load();
}

uint64_t NewContentStamp() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void DeleteGlName(uint32_t name, uint64_t generation, void (*gl_delete)(uint32_t name)) {
  if (name == 0 || generation != ContextGeneration()) return;
  if (IsRenderThread()) {
    gl_delete(name);
    return;
  }
  PostMainThreadWork([name, generation, gl_delete] {
    if (generation == ContextGeneration() && IsRenderThread()) gl_delete(name);
  });
}

}  // namespace platform::gpu
