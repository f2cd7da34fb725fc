/*
 * Numbers materials atomically; fetch_add returns the old count, hence the + 1.
 */
#include "scene/material.h"

#include <atomic>

namespace sg {

namespace {
std::atomic<int32_t> last_material_id{0};
}  // namespace

Material::Material() : id(last_material_id.fetch_add(1, std::memory_order_relaxed) + 1) {}

}  // namespace sg
