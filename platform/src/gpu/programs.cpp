// Shader programs: compiling, linking, the binaries kept for the next start, and uniforms.

#include <epoxy/gl.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "objects.h"
#include "platform/folders.h"
#include "platform/gpu_resources.h"
#include "platform/program_cache.h"
#include "platform/regular_file.h"

namespace platform::gpu {

// --- Programs ----------------------------------------------------------------------------------

namespace {

// Appends the compiler's messages to the log even when the stage compiles, so warnings are kept.
// The flag is only ever cleared, which lets one flag gather the result of several stages. The
// shader is returned even after a failure, and the caller deletes it.
GLuint CompileStage(GLenum stage, const std::string& source, const char* label, std::string* log,
                    bool* ok) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The length counts the closing null, so 1 means an empty log.
  if (length > 1) {
    std::string text_log(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text_log.data());
    text_log.resize(std::strlen(text_log.c_str()));
    if (!text_log.empty()) {
      *log += label;
      *log += " shader:\n";
      *log += text_log;
      if (log->back() != '\n') *log += '\n';
    }
  }
  if (status != GL_TRUE) *ok = false;
  return shader;
}

UniformType UniformTypeOf(GLenum type) {
  switch (type) {
    case GL_FLOAT:
      return UniformType::kFloat;
    case GL_FLOAT_VEC2:
      return UniformType::kFloat2;
    case GL_FLOAT_VEC3:
      return UniformType::kFloat3;
    case GL_FLOAT_VEC4:
      return UniformType::kFloat4;
    case GL_FLOAT_MAT4:
      return UniformType::kFloat4x4;
    case GL_INT:
      return UniformType::kInt;
    case GL_BOOL:
      return UniformType::kBool;
    case GL_SAMPLER_2D:
      return UniformType::kSampler2D;
    case GL_SAMPLER_CUBE:
      return UniformType::kSamplerCube;
    default:
      return UniformType::kOther;
  }
}

// Needs the context current. A program binary is tied to the driver that made it, so a change in
// any of the four strings must lead to another cache entry.
std::string DriverIdentity() {
  auto text = [](GLenum name) {
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    return std::string(value != nullptr ? value : "");
  };
  return text(GL_VENDOR) + "\n" + text(GL_RENDERER) + "\n" + text(GL_VERSION) + "\n" +
         text(GL_SHADING_LANGUAGE_VERSION);
}

bool ProgramBinariesAvailable() {
  // Starts at 0 so that a driver that does not know the query counts as having no formats.
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}

// A program from its cache file; 0 when there is none the driver takes.
GLuint LoadCachedProgram(const std::string& path, const ShaderSources& sources,
                         const std::string& driver) {
  const std::optional<std::string> bytes = ReadRegularFile(path, kMaxProgramCacheFileBytes);
  if (!bytes) return 0;
  std::optional<CachedProgram> cached = DecodeProgramCacheFile(
      std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), sources, driver);
  if (!cached) return 0;
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint program = glCreateProgram();
  glProgramBinary(program, cached->format, cached->binary.data(),
                  static_cast<GLsizei>(cached->binary.size()));
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  // A driver may turn down a binary it once made. The 0 sends Build back to the sources.
  if (glGetError() != GL_NO_ERROR || status != GL_TRUE) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Writes the linked program's binary to its cache file, through a temporary file so that a
// reader never sees half of one. Failures only cost the next start its time.
void StoreProgram(GLuint program, const std::string& folder, const std::string& path,
                  const ShaderSources& sources, const std::string& driver) {
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  // No length means the driver offers no binary; one over the limit would be refused when read
  // back.
  if (length <= 0 || static_cast<size_t>(length) > kMaxProgramCacheFileBytes) return;
  CachedProgram cached;
  cached.binary.resize(static_cast<size_t>(length));
  GLsizei written = 0;
  GLenum format = 0;
  glGetProgramBinary(program, length, &written, &format, cached.binary.data());
  if (glGetError() != GL_NO_ERROR || written <= 0) return;
  // The driver may write less than it announced, and the stored length and checksum must cover
  // only real bytes.
  cached.binary.resize(static_cast<size_t>(written));
  cached.format = format;
  const std::vector<uint8_t> bytes = EncodeProgramCacheFile(sources, driver, cached);
  if (!CreateFolders(folder)) return;
  // In the same folder as the final file, so that the rename stays on one file system and replaces
  // it in one step. mkstemp fills in the X's, so two processes storing at once do not share a
  // file.
  std::string temporary = path + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return;
  size_t done = 0;
  // write may take only part: after 4096 of 10000 bytes the next call goes on from byte 4096. An
  // error or a zero ends the loop with done short of the size, which the test below catches.
  while (done < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count <= 0) break;
    done += static_cast<size_t>(count);
  }
  // Closed before the rename, and its result counts, because a write error can surface only here.
  const bool closed = close(descriptor) == 0;
  if (done != bytes.size() || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
  }
}

}  // namespace

int ComponentCount(UniformType type) {
  switch (type) {
    case UniformType::kFloat:
    case UniformType::kInt:
    case UniformType::kBool:
    case UniformType::kSampler2D:
    case UniformType::kSamplerCube:
      return 1;
    case UniformType::kFloat2:
      return 2;
    case UniformType::kFloat3:
      return 3;
    case UniformType::kFloat4:
      return 4;
    case UniformType::kFloat4x4:
      return 16;
    case UniformType::kOther:
      return 0;
  }
  return 0;
}

// Tries the cache first and falls back to compiling. Either way Introspect gets the program, so
// the sampler limit is applied to cached ones too. The log is emptied first and may hold warnings
// even when a program is returned.
std::shared_ptr<Program> Program::Build(const ShaderSources& sources, std::string* log) {
  std::string discarded;
  if (log == nullptr) log = &discarded;
  log->clear();
  if (!IsRenderThread()) {
    *log = "no GL context on this thread\n";
    return nullptr;
  }
  // A program linked on an earlier start, when one for these very sources is kept.
  const std::string& cache_folder = ProgramCacheFolder();
  const bool cache = !cache_folder.empty() && ProgramBinariesAvailable();
  std::string driver;
  std::string cache_path;
  GLuint program = 0;
  if (cache) {
    driver = DriverIdentity();
    cache_path = cache_folder + "/" + ProgramCacheName(sources, driver);
    program = LoadCachedProgram(cache_path, sources, driver);
  }
  const bool from_cache = program != 0;
  if (!from_cache) program = Link(sources, cache, log);
  if (program == 0) return nullptr;
  if (cache && !from_cache && log->empty()) {
    // Only a clean link is kept: a cached one would hide the compiler's warnings next time.
    GLint retrievable = GL_FALSE;
    glGetProgramiv(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, &retrievable);
    if (retrievable == GL_TRUE) StoreProgram(program, cache_folder, cache_path, sources, driver);
  }
  return Introspect(program, log);
}

GLuint Program::Link(const ShaderSources& sources, bool retrievable, std::string* log) {
  bool ok = true;
  GLuint program = glCreateProgram();
  // The hint takes effect only at the next link, so it is set before glLinkProgram.
  if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  std::vector<GLuint> shaders;
  // Every stage is compiled even after one has failed, so the log shows the errors of all.
  shaders.push_back(CompileStage(GL_VERTEX_SHADER, sources.vertex, "vertex", log, &ok));
  if (!sources.geometry.empty()) {
    shaders.push_back(CompileStage(GL_GEOMETRY_SHADER, sources.geometry, "geometry", log, &ok));
  }
  shaders.push_back(CompileStage(GL_FRAGMENT_SHADER, sources.fragment, "fragment", log, &ok));
  if (ok) {
    for (GLuint shader : shaders) glAttachShader(program, shader);
    // Fixed locations likewise count only from the next link.
    BindAttributeLocations(program);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
      std::string text(static_cast<size_t>(length), '\0');
      glGetProgramInfoLog(program, length, nullptr, text.data());
      text.resize(std::strlen(text.c_str()));
      if (!text.empty()) {
        *log += "linker:\n" + text;
        if (log->back() != '\n') *log += '\n';
      }
    }
    if (status != GL_TRUE) ok = false;
    // A deleted shader lives on while attached, so they are detached first to be freed now.
    for (GLuint shader : shaders) glDetachShader(program, shader);
  }
  for (GLuint shader : shaders) glDeleteShader(shader);
  if (!ok) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

std::shared_ptr<Program> Program::Introspect(uint32_t program, std::string* log) {
  std::shared_ptr<Program> built(new Program());
  // Owns the program from here on: at the early return below the destructor deletes it.
  built->name_ = program;
  built->generation_ = ContextGeneration();
  GLint count = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  GLint max_length = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &max_length);
  std::string name_buffer(static_cast<size_t>(std::max(max_length, 1)), '\0');
  int next_unit = 0;
  GLint previous_program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previous_program);
  // glUniform1i works on the program in use, so this one is made current for the loop and the
  // former one put back on both ways out.
  glUseProgram(program);
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), max_length, &length, &size, &type,
                       name_buffer.data());
    Uniform uniform;
    uniform.name.assign(name_buffer.data(), static_cast<size_t>(length));
    uniform.location = glGetUniformLocation(program, uniform.name.c_str());
    // GL names an array by its first element: "bones[0]" is kept as "bones", with its element
    // count beside it. The location was asked for under the full name.
    if (uniform.name.size() > 3 && uniform.name.ends_with("[0]")) {
      uniform.name.resize(uniform.name.size() - 3);
    }
    if (uniform.location < 0) continue;  // in a block or built in
    uniform.type = UniformTypeOf(type);
    uniform.count = size;
    if (uniform.type == UniformType::kSampler2D || uniform.type == UniformType::kSamplerCube) {
      if (next_unit >= static_cast<int>(kSamplerCount) || uniform.count != 1) {
        *log += "linker:\ntoo many samplers (at most " + std::to_string(kSamplerCount) +
                ", no arrays): " + uniform.name + "\n";
        glUseProgram(static_cast<GLuint>(previous_program));
        return nullptr;
      }
      // Units are handed out from 0 in the order GL lists the samplers. SetFloats and SetInts both
      // ignore samplers, so neither changes a unit later.
      uniform.unit = next_unit++;
      glUniform1i(uniform.location, uniform.unit);
    }
    built->uniforms_.push_back(std::move(uniform));
  }
  glUseProgram(static_cast<GLuint>(previous_program));
  return built;
}

// A name is good only in the context that made it: in a later one the same number may stand for
// another program.
Program::~Program() {
  if (name_ != 0 && generation_ == ContextGeneration() && IsRenderThread()) {
    glDeleteProgram(name_);
  }
}

// Null for a uniform the shaders don't use, since GL lists only active ones. The pointer leads
// into this program and lives no longer than it.
const Program::Uniform* Program::FindUniform(const std::string& name) const {
  for (const Uniform& uniform : uniforms_) {
    if (uniform.name == name) return &uniform;
  }
  return nullptr;
}

// The program must be in use. The count is in floats and is cut to whole elements and to the
// uniform's size: for a kFloat4 array of 8, 10 floats set 2 elements and 40 set 8.
void Program::SetFloats(const Uniform& uniform, const float* values, size_t count) const {
  const int components = ComponentCount(uniform.type);
  // Also keeps the division below from dividing by zero.
  if (components == 0 || values == nullptr) return;
  const auto elements = static_cast<GLsizei>(std::min<size_t>(
      count / static_cast<size_t>(components), static_cast<size_t>(uniform.count)));
  if (elements == 0) return;
  switch (uniform.type) {
    case UniformType::kFloat:
      glUniform1fv(uniform.location, elements, values);
      break;
    case UniformType::kFloat2:
      glUniform2fv(uniform.location, elements, values);
      break;
    case UniformType::kFloat3:
      glUniform3fv(uniform.location, elements, values);
      break;
    case UniformType::kFloat4:
      glUniform4fv(uniform.location, elements, values);
      break;
    case UniformType::kFloat4x4:
      // Transposed on the way in, GLSL holds the very matrix the system wrote.
      glUniformMatrix4fv(uniform.location, elements, GL_TRUE, values);
      break;
    default:
      break;
  }
}

// One value per element, with the program in use as for SetFloats. Samplers are ignored, so the
// units Introspect gave them stay.
void Program::SetInts(const Uniform& uniform, const int32_t* values, size_t count) const {
  if (values == nullptr) return;
  const auto elements =
      static_cast<GLsizei>(std::min<size_t>(count, static_cast<size_t>(uniform.count)));
  if (elements == 0) return;
  if (uniform.type == UniformType::kInt || uniform.type == UniformType::kBool) {
    glUniform1iv(uniform.location, elements, values);
  }
}

}  // namespace platform::gpu
