// The program cache's file: what it takes back and every way it refuses a file.

#include "platform/program_cache.h"

#include <gtest/gtest.h>

#include "platform/gpu_resources.h"

namespace {

using platform::gpu::CachedProgram;
using platform::gpu::DecodeProgramCacheFile;
using platform::gpu::EncodeProgramCacheFile;
using platform::gpu::ProgramCacheName;
using platform::gpu::ShaderSources;

const ShaderSources kSources{"#version 330 core\nvoid main() {}\n", "",
                             "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1); }\n"};
// Four strings joined by newlines, the same form the GL test builds from the vendor, renderer,
// version and shading language strings.
constexpr std::string_view kDriver = "Mesa\nllvmpipe\n4.5 Mesa 22.3.6\n4.50";

// The bytes step by 7 and wrap at 256, so i = 37 gives 259 - 256 = 3. As 7 is odd, the first 256
// bytes take every value once, zero included. Repeated calls return equal programs, so tests can
// compare against a fresh one.
CachedProgram Binary() {
  CachedProgram program;
  program.format = 0x8741;
  for (int i = 0; i < 300; ++i) program.binary.push_back(static_cast<uint8_t>(i * 7));
  return program;
}

TEST(ProgramCacheFile, ComesBackForTheSameSourcesAndDriverOnly) {
  const std::vector<uint8_t> file = EncodeProgramCacheFile(kSources, kDriver, Binary());
  std::optional<CachedProgram> back = DecodeProgramCacheFile(file, kSources, kDriver);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format, Binary().format);
  EXPECT_EQ(back->binary, Binary().binary);

  ShaderSources other = kSources;
  // One blank that changes nothing in the compiled shader is enough: sources are matched by their
  // text.
  other.fragment += " ";
  EXPECT_FALSE(DecodeProgramCacheFile(file, other, kDriver)) << "a changed shader";
  other = kSources;
  other.geometry = kSources.vertex;
  EXPECT_FALSE(DecodeProgramCacheFile(file, other, kDriver)) << "a stage moved between fields";
  EXPECT_FALSE(DecodeProgramCacheFile(file, kSources, "Mesa\nllvmpipe\n4.5 Mesa 23.0.0\n4.50"))
      << "a driver update";
  EXPECT_FALSE(DecodeProgramCacheFile(file, kSources, "")) << "no driver identity";
}

// A damaged file: every single flipped byte, every truncation, a byte too many, nothing at all.
TEST(ProgramCacheFile, RefusesEveryDamagedFile) {
  const std::vector<uint8_t> file = EncodeProgramCacheFile(kSources, kDriver, Binary());
  for (size_t i = 0; i < file.size(); ++i) {
    std::vector<uint8_t> damaged = file;
    // Exclusive-or with a nonzero mask is sure to change the byte, and the fresh copy keeps the
    // damage to that one byte.
    damaged[i] ^= 0x10;
    EXPECT_FALSE(DecodeProgramCacheFile(damaged, kSources, kDriver)) << "byte " << i << " flipped";
  }
  // Starts at 0, the empty file, and stops one byte short of the whole, which would be accepted.
  for (size_t length = 0; length < file.size(); ++length) {
    EXPECT_FALSE(DecodeProgramCacheFile(std::span(file).first(length), kSources, kDriver))
        << "cut to " << length;
  }
  std::vector<uint8_t> longer = file;
  longer.push_back(0);
  EXPECT_FALSE(DecodeProgramCacheFile(longer, kSources, kDriver));

  // Encoding an empty binary still yields a file; it is the decoder that has to refuse it.
  CachedProgram empty = Binary();
  empty.binary.clear();
  EXPECT_FALSE(
      DecodeProgramCacheFile(EncodeProgramCacheFile(kSources, kDriver, empty), kSources, kDriver))
      << "no binary is no program";
}

TEST(ProgramCacheFile, NamesDifferForDifferentSourcesOrDrivers) {
  const std::string name = ProgramCacheName(kSources, kDriver);
  EXPECT_EQ(name.size(), 32u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The name must depend on nothing but its inputs, or a later run could not find what an earlier
  // one kept.
  EXPECT_EQ(name, ProgramCacheName(kSources, kDriver));
  ShaderSources other = kSources;
  other.vertex += "\n";
  EXPECT_NE(name, ProgramCacheName(other, kDriver));
  EXPECT_NE(name, ProgramCacheName(kSources, "another driver"));
}

}  // namespace
