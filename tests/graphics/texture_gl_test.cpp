// Textures on a real GL device: what the device holds after an upload, lockable textures through
// a reset, and textures made on pool workers.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/tasks.h"
#include "gl_fixture.h"
#include "graphics/texture.h"
#include "platform/image_fixtures.h"
#include "platform/main_thread.h"
#include "support/gpu_test_access.h"

namespace {

namespace fs = std::filesystem;
using graphics_testing::GlDevice;
using graphics_testing::InternalFormat;
using image_fixtures::Bytes;
using image_fixtures::Pattern;

// Gives each test the device of the base fixture plus a folder for its image files. The process id
// in the folder name keeps two runs at the same time out of each other's files.
class GlTextures : public GlDevice {
 protected:
  // The device comes up first and goes down last, so the folder exists just within its lifetime.
  void SetUp() override {
    GlDevice::SetUp();
    dir_ = fs::temp_directory_path() / ("zanthelo-gl-textures-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    GlDevice::TearDown();
  }
  // Puts the bytes in the test folder and answers the full path. The stream is closed when the
  // function returns, so the file is complete before the caller opens it.
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  }

  // Reads one level of one face back from the device. A failed read is recorded without ending the
  // test, because ASSERT cannot be used in a function that returns a value; the comparison in the
  // caller then sees whatever the buffer holds.
  static std::vector<uint8_t> Read(const Graphics::DeviceTexture& texture, uint32_t face = 0,
                                   uint32_t level = 0) {
    std::vector<uint8_t> bgra;
    EXPECT_TRUE(texture->ReadBack(face, level, &bgra));
    return bgra;
  }

  fs::path dir_;
};

// The expected texels come from decoding the same bytes without the device, so a difference points
// at the upload or the read-back. 16 x 8 has two power-of-two sides, which keeps stretching out of
// the comparison.
TEST_F(GlTextures, FilesReachTheDeviceRowsTopFirst) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const image_fixtures::Pixels pattern = Pattern(16, 8, 3);
  const Case kCases[] = {
      {"a.png", image_fixtures::Png(pattern)},
      {"a.bmp", image_fixtures::Bmp(pattern, {})},
      {"a.dds", image_fixtures::DxtDds("DXT1", 16, 8, 1)},
  };
  for (const Case& c : kCases) {
    auto texture = Graphics::Texture2D::FromFile(Write(c.name, c.bytes));
    ASSERT_TRUE(texture) << c.name;
    platform::ImageResult decoded = platform::DecodeImage(c.bytes);
    platform::Image expected = platform::DecompressToBgra(decoded.image);
    EXPECT_EQ(Read(texture->GetD3DTexture()), expected.levels[0].bytes) << c.name;
  }
}

TEST_F(GlTextures, SingleLevelImagesGetTheirMipChain) {
  auto png = Graphics::Texture2D::FromFile(Write("m.png", image_fixtures::Png(Pattern(16, 4, 1))));
  ASSERT_TRUE(png);
  // 16 x 4 halves to 8 x 2, 4 x 1, 2 x 1 and 1 x 1: five levels with the top one, each side
  // stopping at one texel.
  EXPECT_EQ(png->GetD3DTexture()->Levels(), 5u);
  EXPECT_EQ(Read(png->GetD3DTexture(), 0, 4).size(), 4u) << "a 1 x 1 last level";
  // A DDS keeps the levels it holds.
  auto dds = Graphics::Texture2D::FromFile(
      Write("m.dds", image_fixtures::DxtDds("DXT5", 32, 32, 3, 1, true)));
  ASSERT_TRUE(dds);
  EXPECT_EQ(dds->GetD3DTexture()->Levels(), 3u);
  // Level 2 of 32 x 32 is 8 x 8. Comparing it with the file's own third level shows that the
  // stored level was uploaded and not one made from the top.
  platform::Image expected = platform::DecompressToBgra(
      platform::DecodeImage(image_fixtures::DxtDds("DXT5", 32, 32, 3, 1, true)).image);
  EXPECT_EQ(Read(dds->GetD3DTexture(), 0, 2), expected.Level(0, 2).bytes);
}

TEST_F(GlTextures, SidesThatAreNoPowerOfTwoAreStretched) {
  image_fixtures::Pixels pixels = Pattern(300, 200, 2, 8, false, 50);
  auto texture = Graphics::Texture2D::FromFile(Write("s.png", image_fixtures::Png(pixels)));
  ASSERT_TRUE(texture);
  std::vector<uint8_t> bgra = Read(texture->GetD3DTexture());
  // 300 goes up to 512 and 200 to 256, at four bytes a texel. This has to be an ASSERT, because
  // the corner checks below step four bytes into the buffer from both ends.
  ASSERT_EQ(bgra.size(), 512u * 256 * 4);
  // The corners keep the image's corner colours.
  EXPECT_TRUE(std::equal(bgra.begin(), bgra.begin() + 4, pixels.At(0, 0)));
  // Rows are tight and run from the top, so the last four bytes are the bottom right texel, which
  // is (299, 199) in the unstretched picture.
  EXPECT_TRUE(std::equal(bgra.end() - 4, bgra.end(), pixels.At(299, 199)));
}

TEST_F(GlTextures, CubeFacesKeepTheirOrder) {
  Bytes file = image_fixtures::DxtDds("DXT1", 8, 8, 1, 6);
  auto cube = Graphics::TextureCUBE::FromFile(Write("c.dds", file));
  ASSERT_TRUE(cube);
  platform::Image expected = platform::DecompressToBgra(platform::DecodeImage(file).image);
  // Each face is compared with the face of the same index in the decoded file, so two swapped
  // faces would fail at both indices.
  for (uint32_t face = 0; face < 6; ++face) {
    EXPECT_EQ(Read(cube->GetD3DTexture(), face), expected.Level(face, 0).bytes) << face;
  }
}

// A software renderer holds DXT expanded to plain texels: every level reads back the same, and
// the texture still names the format its file holds.
TEST_F(GlTextures, DxtHeldExpandedOrCompressedKeepsItsTexels) {
  EXPECT_EQ(platform::gpu::BlockTexturesExpanded(), adapter_->SwapKeepsBackBuffer())
      << "the adapter turns expansion on for a software renderer only";
  const Bytes file = image_fixtures::DxtDds("DXT5", 32, 32, 3, 1, true);
  const platform::Image expected = platform::DecompressToBgra(platform::DecodeImage(file).image);
  // Both ways of holding the blocks are forced in turn, so the test covers them whichever one the
  // adapter chose. The switch is set before the texture is made.
  for (bool expanded : {false, true}) {
    platform::gpu::SetBlockTexturesExpanded(expanded);
    auto texture = Graphics::Texture2D::FromFile(Write(expanded ? "e.dds" : "c.dds", file));
    ASSERT_TRUE(texture) << expanded;
    platform::gpu::Texture& held = *texture->GetD3DTexture();
    EXPECT_EQ(held.TextureFormat(), platform::gpu::Format::kDxt5) << expanded;
    // The format the texture names stays DXT5 in both rounds; the internal format asked from GL is
    // what shows how the texels are really held.
    EXPECT_EQ(InternalFormat(held), expanded ? GL_RGBA8 : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    ASSERT_EQ(held.Levels(), 3u) << expanded;
    for (uint32_t level = 0; level < 3; ++level) {
      EXPECT_EQ(Read(texture->GetD3DTexture(), 0, level), expected.Level(0, level).bytes)
          << "expanded " << expanded << " level " << level;
    }
  }
  // The switch outlives this test, so it goes back to the value that was checked at the top.
  platform::gpu::SetBlockTexturesExpanded(adapter_->SwapKeepsBackBuffer());
}

// Grey images are held in fewer channels: every level of the chain made on the device reads back
// as it does held whole, and an image with one coloured texel stays whole.
TEST_F(GlTextures, GreyImagesKeepEveryLevelInFewerChannels) {
  struct Case {
    const char* name;
    bool grey;   // B = G = R, else one texel is coloured
    bool white;  // that grey is 255 everywhere
    GLint compact_format;
  };
  const Case kCases[] = {{"grey_alpha", true, false, GL_RG8},
                         {"white_alpha", true, true, GL_R8},
                         {"one_coloured", false, false, GL_RGBA8}};
  for (const Case& c : kCases) {
    image_fixtures::Pixels pixels{32, 16, std::vector<uint8_t>(32 * 16 * 4)};
    for (size_t i = 0; i < pixels.bgra.size(); i += 4) {
      // i / 4 is the texel index, so grey is index * 37 modulo 251: texel 7 gives 259, held as 8.
      // The result stays at 250 or below, so the grey_alpha case has no white texel.
      const auto grey = static_cast<uint8_t>(c.white ? 255 : (i * 37 / 4) % 251);
      pixels.bgra[i] = pixels.bgra[i + 1] = pixels.bgra[i + 2] = grey;
      pixels.bgra[i + 3] = static_cast<uint8_t>((i * 11 / 4) % 256);
    }
    // Changes the lowest bit of green in texel 100, which is row 3, column 4. Off by one in one
    // channel is the smallest colour there can be, and it must already keep the image whole.
    if (!c.grey) pixels.bgra[4 * 100 + 1] ^= 1;
    const Bytes file = image_fixtures::Png(pixels);
    // Index 0 takes the levels read back with the image held whole, index 1 those with the compact
    // form allowed.
    std::vector<std::vector<uint8_t>> levels[2];
    for (bool compact : {false, true}) {
      platform::gpu::TextureTestAccess::SetGreyCompact(compact);
      auto texture = Graphics::Texture2D::FromFile(
          Write(std::string(c.name) + (compact ? "_c" : "") + ".png", file));
      ASSERT_TRUE(texture) << c.name;
      platform::gpu::Texture& held = *texture->GetD3DTexture();
      EXPECT_EQ(InternalFormat(held), compact ? c.compact_format : GL_RGBA8) << c.name;
      ASSERT_EQ(held.Levels(), 6u) << c.name;
      for (uint32_t level = 0; level < held.Levels(); ++level) {
        levels[compact ? 1 : 0].push_back(Read(texture->GetD3DTexture(), 0, level));
      }
    }
    // The whole form is checked against the source first; otherwise both forms could be wrong in
    // the same way and still agree below.
    EXPECT_EQ(levels[0][0], pixels.bgra) << c.name;
    for (size_t level = 0; level < levels[0].size(); ++level) {
      EXPECT_TRUE(levels[0][level] == levels[1][level]) << c.name << " level " << level;
    }
  }
  // Leaves the compact form switched on for the tests that follow.
  platform::gpu::TextureTestAccess::SetGreyCompact(true);
}

// The chain a texture gets equals the one the driver generates from the same top level in the
// channels the texture holds, for the shapes the pack's textures come in (powers of two, wide,
// tall, one texel thin), rows with padding, and a side that is no power of two.
TEST_F(GlTextures, MadeMipChainsEqualTheDriversOwn) {
  struct Kind {
    const char* name;
    // These are byte offsets into a BGRA texel, in the order GL stores them: {0, 3} puts grey in
    // red and alpha in green. A channel left out can be told from the kind itself.
    std::vector<size_t> channels;  // of B, G, R, A, as the device holds them
    GLenum internal, format;
  };
  const Kind kKinds[] = {{"colour", {0, 1, 2, 3}, GL_RGBA8, GL_BGRA},
                         {"grey_alpha", {0, 3}, GL_RG8, GL_RG},
                         {"white_alpha", {3}, GL_R8, GL_RED}};
  struct Shape {
    uint32_t width, height, padding;
  };
  const Shape kShapes[] = {{256, 256, 0}, {512, 64, 0}, {16, 1024, 0}, {128, 1, 0},
                           {1, 32, 0},    {2, 2, 0},    {64, 32, 12},  {24, 12, 0}};
  // A fixed seed gives the same texels on every run. The byte is taken from bits 16 to 23, because
  // the low bits of such a generator repeat after a few steps.
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  // The held channels of tight BGRA rows.
  auto pack = [](const std::vector<uint8_t>& bgra, const Kind& kind) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bgra.size(); i += 4) {
      // With {0, 3}, the texel 10 10 10 200 becomes 10 200.
      for (size_t channel : kind.channels) out.push_back(bgra[i + channel]);
    }
    return out;
  };
  for (const Kind& kind : kKinds) {
    for (const Shape& shape : kShapes) {
      const std::string name = std::string(kind.name) + " " + std::to_string(shape.width) + "x" +
                               std::to_string(shape.height) + "+" + std::to_string(shape.padding);
      platform::Image image;
      image.info.width = shape.width;
      image.info.height = shape.height;
      // The third value is the row length in bytes, padding included: 64 texels with 12 bytes of
      // padding make 268.
      platform::ImageLevel top{shape.width, shape.height, shape.width * 4u + shape.padding, {}};
      std::vector<uint8_t> tight;
      for (uint32_t y = 0; y < shape.height; ++y) {
        for (uint32_t x = 0; x < shape.width; ++x) {
          uint8_t texel[4] = {next(), next(), next(), next()};
          // Fewer than four channels means a grey image, and a single one means white with alpha.
          // The texels must really be so, or the texture would not take the compact format checked
          // below.
          if (kind.channels.size() < 4) texel[1] = texel[2] = texel[0];
          if (kind.channels.size() == 1) texel[0] = texel[1] = texel[2] = 255;
          tight.insert(tight.end(), texel, texel + 4);
          top.bytes.insert(top.bytes.end(), texel, texel + 4);
        }
        // The padding is filled with a value instead of zero, so a row read at the wrong length
        // brings foreign texels into the chain.
        top.bytes.resize(top.bytes.size() + shape.padding, 0xA5);
      }
      image.levels.push_back(std::move(top));
      auto texture = platform::gpu::Texture::FromImage(std::move(image),
                                                       platform::gpu::TextureType::k2D, true);
      ASSERT_TRUE(texture) << name;
      ASSERT_EQ(InternalFormat(*texture), static_cast<GLint>(kind.internal)) << name;

      GLuint reference = 0;
      glGenTextures(1, &reference);
      glBindTexture(GL_TEXTURE_2D, reference);
      // Tight rows need an alignment of 1. At the default of 4, the two-byte rows of a 2 x 2 GL_R8
      // image would be read four bytes apart.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(kind.internal),
                   static_cast<GLsizei>(shape.width), static_cast<GLsizei>(shape.height), 0,
                   kind.format, GL_UNSIGNED_BYTE, pack(tight, kind).data());
      glGenerateMipmap(GL_TEXTURE_2D);
      uint32_t levels = 0;
      // Counts the halvings of the longer side down to one: 24 x 12 goes 24, 12, 6, 3, 1 and has
      // five levels.
      for (uint32_t edge = std::max(shape.width, shape.height); edge > 0; edge >>= 1) ++levels;
      ASSERT_EQ(texture->Levels(), levels) << name;
      for (uint32_t level = 0; level < levels; ++level) {
        // The shorter side reaches zero in the shift first, so it is held at one: 512 x 64 at
        // level 8 is 2 x 1.
        const size_t texels =
            size_t{std::max(1u, shape.width >> level)} * std::max(1u, shape.height >> level);
        std::vector<uint8_t> expected(texels * kind.channels.size());
        glBindTexture(GL_TEXTURE_2D, reference);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);  // the read-back of the texture set it back
        glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(level), kind.format, GL_UNSIGNED_BYTE,
                      expected.data());
        // Read answers four channels whatever the texture holds, so its result is packed down to
        // the held ones before it meets the reference.
        EXPECT_TRUE(pack(Read(texture, 0, level), kind) == expected) << name << " level " << level;
      }
      glBindTexture(GL_TEXTURE_2D, 0);
      glDeleteTextures(1, &reference);
      // Pixel store settings belong to the context and would reach later uploads and reads; 4 is
      // GL's default for both.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
  }
}

// Fills a lockable texture with a pattern of the seed and answers what it wrote.
std::vector<uint8_t> Fill(Graphics::Texture2D& texture, uint8_t seed) {
  size_t pitch = 0;
  uint8_t* bits = nullptr;
  EXPECT_TRUE(texture.LockDiscard(&pitch, &bits));
  std::vector<uint8_t> written;
  // The failed lock is already recorded above; leaving here keeps the loop from writing through
  // null, and the caller gets an empty result.
  if (bits == nullptr) return written;
  const auto width = static_cast<size_t>(texture.Width());
  const auto height = static_cast<size_t>(texture.Height());
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width * 4; ++x) {
      // The target steps by the pitch, while the copy that is returned stays tight, as Read
      // answers it. For x = 3, y = 2 and seed 1 the byte is 21 + 26 + 1 = 48; larger sums wrap at
      // 256.
      bits[y * pitch + x] = static_cast<uint8_t>(x * 7 + y * 13 + seed);
      written.push_back(bits[y * pitch + x]);
    }
  }
  texture.Unlock();
  return written;
}

TEST_F(GlTextures, LockableTexturesReadBackWhatWasWrittenThroughAReset) {
  auto texture = Graphics::Texture2D::CreateLockable(nullptr, 192, 144);
  ASSERT_TRUE(texture->GetD3DTexture());
  EXPECT_TRUE(texture->GetD3DTexture()->Uploaded());
  std::vector<uint8_t> first = Fill(*texture, 1);
  EXPECT_EQ(Read(texture->GetD3DTexture()), first);

  // Lock keeps what is there: a partial rewrite leaves the rest.
  size_t pitch = 0;
  uint8_t* bits = texture->Lock(&pitch);
  ASSERT_NE(bits, nullptr);
  bits[0] = 0xAB;
  texture->Unlock();
  first[0] = 0xAB;
  EXPECT_EQ(Read(texture->GetD3DTexture()), first);

  ASSERT_TRUE(texture->Unload());
  ASSERT_TRUE(texture->Load());
  // The device texture has to be asked for again after Load; the one from before the Unload is no
  // longer the texture's own.
  Graphics::DeviceTexture renewed = texture->GetD3DTexture();
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->Width(), 192u);
  EXPECT_EQ(renewed->Height(), 144u);
  EXPECT_EQ(renewed->Levels(), 1u);
  // Another seed than the first fill, so texels left from before the reset could not pass for the
  // new ones.
  std::vector<uint8_t> second = Fill(*texture, 99);
  EXPECT_EQ(Read(renewed), second);
}

// Carries the path to a worker and the texture back. One task touches each job, and the main
// thread reads the result after the wait, so no lock is needed.
struct LoadJob {
  std::string path;
  std::shared_ptr<Graphics::Texture2D> texture;
};

// Textures made on the pool's workers get their GL objects while the main thread waits for the
// pool, so they are on the device when the wait is over.
TEST_F(GlTextures, WorkerTexturesAreUploadedByTheTimeTheWaitEnds) {
  ASSERT_TRUE(Threading::StartThreadPool(3));
  // The vector gets its full size before a task starts, because the tasks hold pointers to its
  // elements and growing it would move them.
  std::vector<LoadJob> jobs(6);
  for (size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].path =
        Write("w" + std::to_string(i) + ".dds", image_fixtures::DxtDds("DXT1", 64, 64, 7));
  }
  for (LoadJob& job : jobs) {
    Concrt::SpawnDelegateTask(&job, [](void* user) {
      auto* job = static_cast<LoadJob*>(user);
      job->texture = Graphics::Texture2D::FromFile(job->path);
    });
  }
  Concrt::WaitAllTasks();
  for (const LoadJob& job : jobs) {
    ASSERT_TRUE(job.texture);
    EXPECT_TRUE(job.texture->GetD3DTexture()->Uploaded()) << job.path;
  }
  EXPECT_FALSE(platform::MainThreadWorkPending());
  Threading::StopThreadPool();
}

// A texture still waiting for its upload gets it when the device first binds it.
TEST_F(GlTextures, APendingTextureIsUploadedAtFirstUse) {
  // Empties the queue of earlier work, so the count at the end belongs to this texture alone.
  platform::RunMainThreadWork();
  std::shared_ptr<Graphics::Texture2D> texture;
  std::thread worker([&] {
    texture =
        Graphics::Texture2D::FromFile(Write("p.dds", image_fixtures::DxtDds("DXT1", 8, 8, 1)));
  });
  // Joining a plain thread does not run the main-thread queue, unlike the pool's wait above, so
  // the upload is still pending here.
  worker.join();
  ASSERT_TRUE(texture);
  EXPECT_FALSE(texture->GetD3DTexture()->Uploaded());
  ASSERT_EQ(device_->SetTexture(0, texture->GetD3DTexture()), platform::gpu::Result::kOk);
  EXPECT_TRUE(texture->GetD3DTexture()->Uploaded());
  // Unbinds the texture before the test lets go of it. The queue entry is still there and is
  // counted when it runs, though binding has done its upload.
  device_->SetTexture(0, nullptr);
  EXPECT_EQ(platform::RunMainThreadWork(), 1u) << "the queued upload finds nothing left to do";
}

}  // namespace
