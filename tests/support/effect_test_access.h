#pragma once
// What the effect tests read of a compiled effect: the program a technique's pass was built
// into, reached as the effect's friend.

#include <cstdint>
#include <memory>

#include "graphics/compiled_effect.h"

namespace Graphics {

class CompiledEffectTestAccess {
 public:
  // Null when the pass has not been built (it is built at its first BeginPass).
  static std::shared_ptr<platform::gpu::Program> PassProgram(const CompiledEffect& effect,
                                                             TechniqueHandle technique,
                                                             uint32_t pass = 0) {
    return effect.PassProgram(technique, pass);
  }
};

}  // namespace Graphics

namespace test_support {

// The program of the technique's first pass; null while it is not built.
inline std::shared_ptr<platform::gpu::Program> PassProgram(const Graphics::CompiledEffect& effect,
                                                           Graphics::TechniqueHandle technique) {
  return Graphics::CompiledEffectTestAccess::PassProgram(effect, technique, 0);
}

}  // namespace test_support
