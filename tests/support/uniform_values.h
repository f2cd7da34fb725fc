#pragma once
// Uniform values read back from GL, for the tests of what the effects hand their programs.

#include <epoxy/gl.h>

#include <array>
#include <string>
#include <vector>

#include "platform/gpu_resources.h"

namespace test_support {

// The current values of the program's float uniform as GL holds them: its count times its
// components. Render thread.
inline std::vector<float> ReadUniformFloats(const platform::gpu::Program& program,
                                            const std::string& name) {
  using platform::gpu::UniformType;
  std::vector<float> values;
  const platform::gpu::Program::Uniform* uniform = program.FindUniform(name);
  if (uniform == nullptr || !platform::gpu::IsRenderThread()) return values;
  const int components = platform::gpu::ComponentCount(uniform->type);
  for (int element = 0; element < uniform->count; ++element) {
    std::string element_name =
        uniform->count > 1 ? name + "[" + std::to_string(element) + "]" : name;
    GLint location = glGetUniformLocation(program.Name(), element_name.c_str());
    std::array<float, 16> read{};
    if (uniform->type == UniformType::kInt || uniform->type == UniformType::kBool ||
        uniform->type == UniformType::kSampler2D || uniform->type == UniformType::kSamplerCube) {
      GLint value = 0;
      glGetUniformiv(program.Name(), location, &value);
      read[0] = static_cast<float>(value);
    } else {
      glGetUniformfv(program.Name(), location, read.data());
    }
    if (uniform->type == UniformType::kFloat4x4) {
      // GL answers column by column; give the matrix back row by row, as it was written.
      std::array<float, 16> rows{};
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
          rows[static_cast<size_t>(r * 4 + c)] = read[static_cast<size_t>(c * 4 + r)];
      }
      read = rows;
    }
    values.insert(values.end(), read.begin(), read.begin() + components);
  }
  return values;
}

}  // namespace test_support
