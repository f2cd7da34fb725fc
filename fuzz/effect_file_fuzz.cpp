// Feeds arbitrary text to the effect file reader and checks what a successful read promises.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "graphics/effect_file.h"

namespace {

// Aborts in every build, whereas assert disappears under NDEBUG, so the fuzzer sees a broken
// promise as a crash.
void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

// The text goes in with its length, because the input has no terminator and may contain zero
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Graphics::EffectDesc desc;
  std::string error;
  const bool ok = Graphics::ParseEffectFile(
      std::string_view(reinterpret_cast<const char*>(data), size), &desc, &error);
  if (!ok) {
    // A refusal must carry a message; the description is not examined after one.
    Check(!error.empty());
    return 0;
  }
  Check(!desc.techniques.empty() && desc.techniques.size() <= Graphics::kMaxEffectTechniques);
  Check(desc.parameters.size() <= Graphics::kMaxEffectParameters);
  for (const Graphics::EffectParameterDesc& parameter : desc.parameters) {
    Check(!parameter.name.empty() && parameter.name.size() <= Graphics::kMaxEffectNameLength);
    Check(parameter.count >= 1 && parameter.count <= Graphics::kMaxParameterCount);
    // Values are stored flat: a type with four components and a count of 3 must hold 12.
    Check(parameter.value.size() ==
          Graphics::ParameterComponents(parameter.type) * parameter.count);
  }
  for (const Graphics::EffectTechniqueDesc& technique : desc.techniques) {
    Check(!technique.passes.empty() && technique.passes.size() <= Graphics::kMaxEffectPasses);
    for (const Graphics::EffectPassDesc& pass : technique.passes) {
      Check(!pass.vertex.empty() && !pass.fragment.empty());
      Check(pass.states.size() <= Graphics::kMaxPassStates);
      for (const auto& [state, value] : pass.states) {
        // Each state's value is checked against that state, not just the number of states.
        Check(platform::gpu::ValidRenderStateValue(state, value));
      }
    }
  }
  return 0;
}
