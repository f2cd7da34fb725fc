#include "core/graphics_resource.h"

#include "platform/process_state.h"

namespace Graphics {
namespace {

// The serial of the last resource made; the process's first is 1. Resources are built on the
// pool workers as well as on the main thread.
struct LastSerial {
  std::atomic<int32_t> value{0};
};

}  // namespace

uint32_t HashResourceName(std::string_view name) {
  uint32_t seed = 0;
  for (char c : name) {
    // The character widens as a signed char would.
    auto value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2);
  }
  return seed;
}

GraphicsResource::GraphicsResource(std::string name, int32_t type_id)
    : name_(std::move(name)),
      type_id_(type_id),
      name_hash_(HashResourceName(name_)),
      serial_(platform::ProcessState<LastSerial>().value.fetch_add(1) + 1) {}

GraphicsResource::~GraphicsResource() = default;

void GraphicsResource::SetState(int32_t state) {
  int32_t current = state_.load(std::memory_order_acquire);
  while (current != kResourceStateFinal &&
         !state_.compare_exchange_weak(current, state, std::memory_order_acq_rel)) {
  }
}

}  // namespace Graphics
