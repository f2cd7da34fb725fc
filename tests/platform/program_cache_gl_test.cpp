// The program cache on a real GL device (Xvfb with Mesa, its own shader cache on so that the
// driver hands out program binaries).

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "gpu_draw_fixture.h"
#include "platform/program_cache.h"
#include "support/temp_folder.h"

namespace {

// The program cache hands back a working program, and whatever is wrong with a file costs only
// a compile: garbage, a binary the driver refuses behind a valid checksum, a missing folder.
TEST_F(GpuDraw, CachedProgramsDrawAndABadCacheFileFallsBackToCompiling) {
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats == 0) GTEST_SKIP() << "the driver keeps no program binaries";
  test_support::TempFolder folder("program-cache");
  const std::filesystem::path programs = folder / "programs";
  platform::gpu::SetProgramCacheFolder(programs.string());
  struct Reset {
    ~Reset() { platform::gpu::SetProgramCacheFolder(""); }
  } reset;
  const platform::gpu::ShaderSources sources{kVertex, "", kFragment};

  auto file = [&] {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(programs)) {
      for (const auto& entry : std::filesystem::directory_iterator(programs)) {
        files.push_back(entry.path());
      }
    }
    return files;
  };
  auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  auto write = [](const std::filesystem::path& path, const std::vector<uint8_t>& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
  };
  // Builds the program again and draws red with it.
  auto draws = [&](const char* what) {
    std::string log;
    std::shared_ptr<platform::gpu::Program> program = platform::gpu::Program::Build(sources, &log);
    ASSERT_TRUE(program) << what << ": " << log;
    program_ = program;
    ASSERT_EQ(device_->SetProgram(program_), Result::kOk);
    device_->Clear(platform::gpu::kClearTarget, 0xFF000000u, 1.0f, 0);
    Colour(1, 0, 0);
    ASSERT_EQ(FillScreen(), Result::kOk);
    EXPECT_TRUE(Lit(16, 16)) << what;
  };

  draws("compiled");
  ASSERT_EQ(file().size(), 1u) << "the linked program was kept";
  const std::filesystem::path kept = file()[0];
  const std::vector<uint8_t> good = bytes(kept);
  draws("from the cache");
  EXPECT_EQ(bytes(kept), good) << "a file that was taken is not written again";

  write(kept, {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
  draws("after garbage");
  EXPECT_EQ(bytes(kept).size(), good.size()) << "the damaged file was replaced";

  platform::gpu::CachedProgram refused;
  refused.format = 0x1234;
  refused.binary.assign(64, 0xAB);
  std::string driver;
  for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
    driver += reinterpret_cast<const char*>(glGetString(name));
    if (name != GL_SHADING_LANGUAGE_VERSION) driver += "\n";
  }
  write(kept, platform::gpu::EncodeProgramCacheFile(sources, driver, refused));
  draws("after a binary the driver refuses");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the refusal left no error";
  EXPECT_EQ(bytes(kept).size(), good.size()) << "the refused file was replaced";
  EXPECT_EQ(file().size(), 1u) << "no temporary file is left";

  // A reader of a FIFO would wait for a writer that never comes.
  std::filesystem::remove(kept);
  ASSERT_EQ(mkfifo(kept.c_str(), 0600), 0);
  draws("with a FIFO under the file's name");
  EXPECT_TRUE(std::filesystem::is_regular_file(kept)) << "a file took the FIFO's place";

  platform::gpu::SetProgramCacheFolder((folder / "file" / "sub").string());
  write(folder / "file", {'x'});
  draws("with a folder that cannot be made");
}

}  // namespace
