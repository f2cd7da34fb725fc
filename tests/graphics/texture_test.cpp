// Textures without a display: the sizes and warnings of files of every kind, lockable textures,
// the default textures, the loader entry and the threads. GL objects wait in the main-thread
// queue here; the GL tests check what reaches the device.

#include "core/content_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/files.h"
#include "graphics/texture.h"
#include "platform/image_fixtures.h"
#include "platform/main_thread.h"
#include "support/gpu_test_access.h"
#include "support/recorders.h"

namespace {

namespace fs = std::filesystem;
using image_fixtures::Bytes;
using image_fixtures::Pattern;

// Gives each test a folder for its files, with the process id in the name to keep runs at the same
// time apart. No device is made, so uploads gather in the main-thread queue until a test or
// TearDown runs it.
class TextureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zanthelo-textures-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Work left in the queue would otherwise run in a later test, where it could upset a check on
    // what was shown or what is pending.
    platform::RunMainThreadWork();
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    // The name may hold folders, as "ui/button.png" does, and opening a stream does not create
    // them.
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  }

  fs::path dir_;
};

// An 8 x 8 picture in a DDS without block compression: the kind of file that brings the warning
// when it is loaded by a path ending in "dds".
Bytes UncompressedDds() {
  return image_fixtures::RgbDds(Pattern(8, 8, 1), "BGRA", true);
}

// Whether a picture's texture is at least twice a drawn size comes from its header alone; a
// header too large to load, a short file or no image at all says no, at once.
TEST_F(TextureFiles, APictureIsHeldSmallOnlyWhereItsTextureIsTwiceTheDrawnSize) {
  Bytes huge = image_fixtures::Png(Pattern(4, 4, 2));
  // Eight signature bytes, four of chunk length and four of chunk type come first, so the width
  // starts at byte 16 and the height at 20. Both become 0xffffffff.
  for (size_t i = 16; i < 24; ++i) huge[i] = 0xff;  // IHDR width and height
  Write("square.png", image_fixtures::Png(Pattern(512, 512, 1)));
  Write("npot.png", image_fixtures::Png(Pattern(300, 200, 3)));
  Write("huge.png", huge);
  Bytes cut = image_fixtures::Png(Pattern(4, 4, 2));
  // Ten bytes hold the signature and two bytes of the first chunk's length, so the size cannot be
  // read.
  cut.resize(10);
  Write("short.png", cut);
  Write("text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
  struct Case {
    const char* name;
    float width, height;
    bool small;
  };
  // Both sides must pass: 257 needs 514 texels, more than the 512 there are, although 100 fits
  // easily. The 300 x 200 file counts at its stretched size, 512 x 256, so 256 x 128 just passes
  // and a height of 129, needing 258, does not.
  const Case kCases[] = {
      {"square.png", 256, 256, true}, {"square.png", 257, 100, false}, {"npot.png", 256, 128, true},
      {"npot.png", 256, 129, false},  {"huge.png", 1, 1, false},       {"short.png", 1, 1, false},
      {"text.png", 1, 1, false},      {"missing.png", 1, 1, false},
  };
  // The base path is shared by the whole process, so it is kept here and put back after the loop.
  // The names in the table are relative to it.
  const std::string saved = FileBasePath(FileLocation::Resources);
  SetFileBasePath(FileLocation::Resources, dir_.string() + "/");
  for (const Case& c : kCases) {
    EXPECT_EQ(Graphics::TextureAtLeastTwice(c.name, c.width, c.height), c.small)
        << c.name << " drawn at " << c.width << " x " << c.height;
  }
  SetFileBasePath(FileLocation::Resources, saved);
}

// Every kind of file the game loads, with the sizes the texture reports and whether the
// "not block-compressed" warning comes.
TEST_F(TextureFiles, SizesAndWarningsOfEveryKindOfFile) {
  struct Case {
    const char* name;
    Bytes bytes;
    // The first pair is the size of the texture on the device, the second that of the picture in
    // the file. They differ where a side had to be stretched.
    uint32_t width, height, image_width, image_height;
    bool warns;
  };
  const Case kCases[] = {
      {"dxt1.dds", image_fixtures::DxtDds("DXT1", 64, 32, 7), 64, 32, 64, 32, false},
      {"dxt3.dds", image_fixtures::DxtDds("DXT3", 16, 16, 1, 1, true), 16, 16, 16, 16, false},
      {"dxt5.dds", image_fixtures::DxtDds("DXT5", 32, 8, 1, 1, true), 32, 8, 32, 8, false},
      {"plain.dds", UncompressedDds(), 8, 8, 8, 8, true},
      // Only a lower-case "dds" ending warns.
      {"plain.DDS", UncompressedDds(), 8, 8, 8, 8, false},
      {"png_inside.dds", image_fixtures::Png(Pattern(4, 4, 2)), 4, 4, 4, 4, true},
      // Sides that are no power of two are stretched to the next one.
      {"npot.png", image_fixtures::Png(Pattern(300, 200, 3)), 512, 256, 300, 200, false},
      {"picture.bmp", image_fixtures::Bmp(Pattern(20, 10, 4), {}), 32, 16, 20, 10, false},
      {"photo.jpg", image_fixtures::Jpeg(Pattern(16, 16, 5)), 16, 16, 16, 16, false},
  };
  for (const Case& c : kCases) {
    // A new recorder for each case, so a box shown for one file is not counted for the next.
    testing_support::BoxRecorder boxes;
    const std::string path = Write(c.name, c.bytes);
    std::shared_ptr<Graphics::Texture2D> texture = Graphics::Texture2D::FromFile(path);
    ASSERT_TRUE(texture) << c.name;
    EXPECT_EQ(texture->Width(), static_cast<float>(c.width)) << c.name;
    EXPECT_EQ(texture->Height(), static_cast<float>(c.height)) << c.name;
    EXPECT_EQ(texture->ImageWidth(), static_cast<float>(c.image_width)) << c.name;
    EXPECT_EQ(texture->ImageHeight(), static_cast<float>(c.image_height)) << c.name;
    EXPECT_EQ(texture->Name(), path);
    EXPECT_EQ(texture->TypeId(), Graphics::kResourceTexture2D);
    // A texture from a file reports 0 here, whatever number of levels its device texture has; a
    // lockable one reports 1.
    EXPECT_EQ(texture->Levels(), 0);
    EXPECT_FALSE(texture->Dynamic());
    EXPECT_TRUE(texture->Loaded());
    ASSERT_TRUE(texture->GetD3DTexture());
    EXPECT_EQ(texture->GetD3DTexture()->Width(), c.width) << c.name;
    // The whole list is compared, so a second box fails the case just as a missing one does.
    std::vector<testing_support::RecordedBox> expected;
    if (c.warns) expected.push_back({"Warning", "Uncompressed Texture Found: " + path});
    EXPECT_EQ(boxes.Boxes(), expected) << c.name;
  }
}

TEST_F(TextureFiles, CubeMapsComeFromCubeDdsFilesOnly) {
  testing_support::BoxRecorder boxes;
  auto cube = Graphics::TextureCUBE::FromFile(
      Write("sky.dds", image_fixtures::DxtDds("DXT1", 16, 16, 5, 6)));
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->TypeId(), Graphics::kResourceTextureCube);
  EXPECT_EQ(cube->Width(), 16.0f);
  EXPECT_EQ(cube->GetD3DTexture()->Type(), platform::gpu::TextureType::kCube);
  // This file is sound as a plain texture and uncompressed. It is refused for its face count, and
  // no warning may come on the way.
  auto uncompressed = image_fixtures::RgbDds(Pattern(8, 8, 0), "BGRA", true);
  EXPECT_FALSE(Graphics::TextureCUBE::FromFile(Write("flat.dds", uncompressed)))
      << "one face is no cube";
  EXPECT_TRUE(boxes.Boxes().empty()) << "cube maps never warn";
  // Loading a cube again goes back to its path, so the file must still be there; here the test
  // folder still holds it.
  EXPECT_TRUE(cube->Unload());
  EXPECT_TRUE(cube->Load()) << "reads its file again";
  EXPECT_TRUE(cube->GetD3DTexture());
}

TEST_F(TextureFiles, FilesThatCannotBeMadeGiveNothingAndShowNothing) {
  testing_support::BoxRecorder boxes;
  Bytes truncated = image_fixtures::DxtDds("DXT1", 64, 64, 1);
  // Eight bytes are one DXT1 block of 4 x 4 texels. The header stays whole and promises 64 x 64,
  // but the last block is gone.
  truncated.resize(truncated.size() - 8);
  Bytes png_cut = image_fixtures::Png(Pattern(16, 16, 1));
  png_cut.resize(png_cut.size() / 2);
  // The entries fail at different points: texels missing behind a good header, a picture cut in
  // half, bytes with no known signature, and a file with nothing in it.
  const std::pair<const char*, Bytes> kBad[] = {
      {"short.dds", truncated},
      {"cut.png", png_cut},
      {"noise.dds", Bytes(300, 0x5A)},
      {"empty.dds", Bytes()},
  };
  for (const auto& [name, bytes] : kBad) {
    EXPECT_FALSE(Graphics::Texture2D::FromFile(Write(name, bytes))) << name;
  }
  EXPECT_FALSE(Graphics::Texture2D::FromFile((dir_ / "missing.dds").string()));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(TextureFiles, ImagesFromMemoryNeverWarn) {
  testing_support::BoxRecorder boxes;
  // The same bytes bring the warning when they are loaded from "plain.dds", so the silence below
  // comes from loading them out of memory.
  Bytes bytes = UncompressedDds();
  auto texture = Graphics::Texture2D::FromMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Name(), "FROM_MEM_FILE");
  EXPECT_EQ(texture->TypeId(), Graphics::kResourceTexture2D);
  EXPECT_EQ(texture->Width(), 8.0f);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(Graphics::Texture2D::FromMemory(bytes.data(), 0));
  EXPECT_FALSE(Graphics::Texture2D::FromMemory(nullptr, 10));
}

// Over a black frame a texture that is black everywhere draws nothing visible, whatever its
// alpha; one texel of any colour, anywhere in it, and it does.
TEST_F(TextureFiles, OnlyImagesBlackInEveryTexelAreOnlyBlack) {
  // Makes a picture with blue, green and red at zero and one alpha throughout. Alpha is the fourth
  // byte of each texel, so the loop starts at 3 and steps by four.
  const auto black = [](uint32_t width, uint32_t height, uint8_t alpha) {
    image_fixtures::Pixels p{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0)};
    for (size_t i = 3; i < p.bgra.size(); i += 4) p.bgra[i] = alpha;
    return p;
  };
  const auto with_texel = [&](uint32_t x, uint32_t y, size_t channel) {
    image_fixtures::Pixels p = black(16, 16, 255);
    // Channels 0, 1 and 2 are blue, green and red. A value of 1 is the darkest colour that is not
    // black, so a check with any tolerance would miss it.
    p.At(x, y)[channel] = 1;
    return p;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool only_black;
  };
  // The coloured texel sits first, last or in the middle, each time in another channel, so a scan
  // that stops early or skips a channel fails at least one case.
  const Case kCases[] = {
      {"opaque.png", image_fixtures::Png(black(16, 16, 255)), true},
      {"clear.png", image_fixtures::Png(black(16, 16, 0)), true},
      {"half.bmp", image_fixtures::Bmp(black(20, 10, 128), {}), true},
      // Stretched to 512 x 256.
      {"npot.png", image_fixtures::Png(black(300, 200, 255)), true},
      {"blue_last.png", image_fixtures::Png(with_texel(15, 15, 0)), false},
      {"green_first.png", image_fixtures::Png(with_texel(0, 0, 1)), false},
      {"red_middle.png", image_fixtures::Png(with_texel(7, 9, 2)), false},
      {"pattern.png", image_fixtures::Png(Pattern(16, 16, 4)), false},
      {"dxt1.dds", image_fixtures::DxtDds("DXT1", 16, 16, 1), false},
  };
  for (const Case& c : kCases) {
    std::shared_ptr<Graphics::Texture2D> texture =
        Graphics::Texture2D::FromFile(Write(c.name, c.bytes));
    ASSERT_TRUE(texture) << c.name;
    EXPECT_EQ(texture->OnlyBlack(), c.only_black) << c.name;
  }
  // Textures made from memory go through the same check as those from files.
  Bytes bytes = image_fixtures::Png(black(4, 4, 255));
  auto from_memory = Graphics::Texture2D::FromMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(from_memory);
  EXPECT_TRUE(from_memory->OnlyBlack());
  EXPECT_FALSE(Graphics::Texture2D::CreateLockable(nullptr, 4, 4)->OnlyBlack())
      << "a lockable texture's texels change";
}

// A worker never waits for the player: its warning waits for the main thread instead.
TEST_F(TextureFiles, AWorkersWarningIsShownByTheMainThread) {
  testing_support::BoxRecorder boxes;
  const std::string path = Write("worker.dds", UncompressedDds());
  // Clears out older work, so the one box counted below can come from this worker alone.
  platform::RunMainThreadWork();
  std::shared_ptr<Graphics::Texture2D> texture;
  std::thread worker([&] { texture = Graphics::Texture2D::FromFile(path); });
  worker.join();
  ASSERT_TRUE(texture);
  // The worker is finished and the texture is there, yet no box has been shown: the warning sits
  // in the main-thread queue until the call below runs it.
  EXPECT_TRUE(boxes.Boxes().empty());
  platform::RunMainThreadWork();
  // Stops the test if there is no box, because the next line reads the first one.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Uncompressed Texture Found: " + path);
}

TEST_F(TextureFiles, FileTexturesStayThroughUnloadAndLoad) {
  auto texture =
      Graphics::Texture2D::FromFile(Write("a.dds", image_fixtures::DxtDds("DXT1", 8, 8, 1)));
  ASSERT_TRUE(texture);
  Graphics::DeviceTexture before = texture->GetD3DTexture();
  EXPECT_TRUE(texture->Unload());
  EXPECT_TRUE(texture->Load());
  // Unload and Load leave a file texture's device texture in place, unlike a lockable one, which
  // comes back with a new one.
  EXPECT_EQ(texture->GetD3DTexture(), before);
  EXPECT_TRUE(texture->Loaded());
}

TEST_F(TextureFiles, TheLoaderKeepsOneTexturePerName) {
  Write("ui/button.png", image_fixtures::Png(Pattern(8, 8, 1)));
  Content::ContentLoader<Graphics::Texture2D> loader(dir_.string() + "/");
  // The file on disk is "ui/button.png". The name is found through lower case and forward slashes,
  // and the same spelling is the key, so the next Load gets the same object.
  auto first = loader.Load("UI\\Button.PNG");
  ASSERT_TRUE(first);
  EXPECT_EQ(loader.Load("ui/button.png"), first);
  EXPECT_EQ(first->Name(), dir_.string() + "/ui/button.png");
  EXPECT_EQ(first->State(), Graphics::kResourceStateCached);
  // A missing file gives null and leaves the loader usable.
  EXPECT_EQ(loader.Load("ui/none.png"), nullptr);
  EXPECT_TRUE(loader.UnloadAll());
  EXPECT_EQ(loader.Size(), 0u);
}

// The cube and atlas loaders take their types as the loader requires; the atlas loader, which
// nothing asks for an asset, only unloads.
TEST_F(TextureFiles, TheCubeAndAtlasLoadersTakeTheirTypes) {
  Write("sky.dds", image_fixtures::DxtDds("DXT1", 8, 8, 1, 6));
  Content::ContentLoader<Graphics::TextureCUBE> cubes(dir_.string() + "/");
  auto sky = cubes.Load("SKY.dds");
  ASSERT_TRUE(sky);
  // Case makes no difference to the key here either: "SKY.dds" and "sky.dds" are one cube.
  EXPECT_EQ(cubes.Load("sky.dds"), sky);
  EXPECT_TRUE(cubes.UnloadAll());
  Content::ContentLoader<Graphics::TextureAtlas> atlases(dir_.string() + "/");
  EXPECT_TRUE(atlases.UnloadAll());
  Graphics::TextureAtlas atlas("atlas");
  EXPECT_EQ(atlas.TypeId(), Graphics::kResourceTextureAtlas);
  EXPECT_TRUE(atlas.Unload());
}

// --- Lockable textures -----------------------------------------------------------------------

TEST(LockableTexture, IsADynamicTextureFilledThroughLocks) {
  auto texture = Graphics::Texture2D::CreateLockable(nullptr, 192, 144);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Name(), "TexToLock");
  EXPECT_EQ(texture->TypeId(), Graphics::kResourceLockableTexture);
  EXPECT_EQ(texture->Width(), 192.0f);
  EXPECT_EQ(texture->Height(), 144.0f);
  // No picture stands behind a lockable texture, so its image size is zero while its own size is
  // what was asked for.
  EXPECT_EQ(texture->ImageWidth(), 0.0f);
  EXPECT_EQ(texture->Levels(), 1);
  EXPECT_EQ(texture->FormatIndex(), 0);
  EXPECT_TRUE(texture->Dynamic());
  EXPECT_TRUE(texture->Loaded());

  size_t pitch = 0;
  uint8_t* bits = nullptr;
  ASSERT_TRUE(texture->LockDiscard(&pitch, &bits));
  // 192 texels at four bytes each: 768 bytes a row, with no padding.
  EXPECT_EQ(pitch, 192u * 4);
  // A second lock is refused while the first is open; it does not hand out the same bits twice.
  EXPECT_EQ(texture->Lock(&pitch), nullptr) << "already locked";
  texture->Unlock();

  // Unload and Load as around a device reset: a new device texture of the same shape.
  Graphics::DeviceTexture before = texture->GetD3DTexture();
  EXPECT_TRUE(texture->Unload());
  EXPECT_FALSE(texture->Loaded());
  EXPECT_EQ(texture->GetD3DTexture(), nullptr);
  EXPECT_EQ(texture->Lock(&pitch), nullptr);
  // The pitch still held a row length from the earlier lock. A failed Lock sets it to zero, so a
  // caller cannot go on with the old one.
  EXPECT_EQ(pitch, 0u);
  EXPECT_TRUE(texture->Unload()) << "again: nothing to do, still true";
  EXPECT_TRUE(texture->Load());
  EXPECT_TRUE(texture->Loaded());
  Graphics::DeviceTexture after = texture->GetD3DTexture();
  ASSERT_TRUE(after);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->Width(), 192u);
  EXPECT_EQ(after->Height(), 144u);
  EXPECT_EQ(after->Levels(), 1u);
  EXPECT_EQ(after->TextureFormat(), platform::gpu::Format::kA8R8G8B8);
}

TEST(LockableTexture, WithoutTheFormatThereIsNothingToLock) {
  // While the format is refused, creating still gives an object, but one with no device texture.
  // Refusal is a process-wide switch, so each use is paired with one that lifts it.
  platform::gpu::TextureTestAccess::SetFormatRefused(platform::gpu::Format::kA8R8G8B8, true);
  auto refused = Graphics::Texture2D::CreateLockable(nullptr, 64, 64);
  auto reloaded = Graphics::Texture2D::CreateLockable(nullptr, 0, 64);
  // The format is allowed again before the checks, so what they see was settled when the textures
  // were made; locking does not make the device texture later.
  platform::gpu::TextureTestAccess::SetFormatRefused(platform::gpu::Format::kA8R8G8B8, false);
  for (const auto& texture : {refused, reloaded}) {
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetD3DTexture(), nullptr);
    size_t pitch = 99;
    // Values that no successful call would leave, so the checks show that the failing calls wrote
    // null and zero themselves.
    uint8_t* bits = reinterpret_cast<uint8_t*>(1);
    EXPECT_FALSE(texture->LockDiscard(&pitch, &bits));
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(texture->Lock(&pitch), nullptr);
    EXPECT_EQ(pitch, 0u);
    // Unlock without an open lock has to be harmless, since a caller may reach it after a failed
    // lock.
    texture->Unlock();
  }
  platform::gpu::TextureTestAccess::SetFormatRefused(platform::gpu::Format::kA8R8G8B8, true);
  EXPECT_FALSE(refused->Load()) << "the device refuses the format";
  platform::gpu::TextureTestAccess::SetFormatRefused(platform::gpu::Format::kA8R8G8B8, false);
  // A failed Load is not final: once the format is there, the same object gets its device texture.
  EXPECT_TRUE(refused->Load());
  EXPECT_TRUE(refused->GetD3DTexture());
}

// The index is a number kept outside the enum, so the order of this table must hold. Values beyond
// either end, 5 and -1 here, give kUnknown.
TEST(TextureFormats, IndexTable) {
  using platform::gpu::Format;
  EXPECT_EQ(Graphics::FormatFromIndex(0), Format::kA8R8G8B8);
  EXPECT_EQ(Graphics::FormatFromIndex(1), Format::kA2R10G10B10);
  EXPECT_EQ(Graphics::FormatFromIndex(2), Format::kA2B10G10R10);
  EXPECT_EQ(Graphics::FormatFromIndex(3), Format::kR16F);
  EXPECT_EQ(Graphics::FormatFromIndex(4), Format::kR32F);
  EXPECT_EQ(Graphics::FormatFromIndex(5), Format::kUnknown);
  EXPECT_EQ(Graphics::FormatFromIndex(-1), Format::kUnknown);
}

// --- Default textures ------------------------------------------------------------------------

// The defaults resolve against the working folder: first one level up (a game folder beside
// "Data"), then inside it (a build folder with its own "Data").
class DefaultTextures : public TextureFiles {
 protected:
  // The base makes the folder first, then the working folder moves into "game" below it, so
  // "../Data" is the test folder's own "Data". The reset comes last, so no default made by an
  // earlier test is still held.
  void SetUp() override {
    TextureFiles::SetUp();
    fs::create_directories(dir_ / "game");
    previous_ = fs::current_path();
    fs::current_path(dir_ / "game");
    Graphics::ResetDefaultTextures();
  }
  // The working folder is left before the base removes the tree it lies in, and the defaults made
  // from the test's files are dropped for whoever asks next.
  void TearDown() override {
    Graphics::ResetDefaultTextures();
    fs::current_path(previous_);
    TextureFiles::TearDown();
  }

  fs::path previous_;
};

TEST_F(DefaultTextures, MadeOnceAndTriedAgainAfterAFailure) {
  // Asking before there is a file gives null. That result must not be remembered, or the files
  // written next would go unnoticed.
  EXPECT_EQ(Graphics::GetDefaultTexture(), nullptr) << "no file yet";
  EXPECT_EQ(Graphics::GetDefaultBumpTexture(), nullptr);
  Write("Data/Defaults/default.dds", image_fixtures::DxtDds("DXT1", 16, 16, 1));
  Write("Data/Defaults/default_bump.dds", image_fixtures::DxtDds("DXT1", 16, 16, 1));
  Graphics::DeviceTexture first = Graphics::GetDefaultTexture();
  ASSERT_TRUE(first) << "tried again";
  EXPECT_EQ(Graphics::GetDefaultTexture(), first);
  Graphics::DeviceTexture bump = Graphics::GetDefaultBumpTexture();
  ASSERT_TRUE(bump);
  EXPECT_NE(bump, first);
  // With the files gone, a second read would fail, so the same texture afterwards can come from
  // the kept one alone.
  fs::remove_all(dir_ / "Data");
  EXPECT_EQ(Graphics::GetDefaultTexture(), first) << "kept for the rest of the process";
}

TEST_F(DefaultTextures, TheDataFolderBesideTheWorkingFolderWinsOverTheOneInside) {
  struct Case {
    bool beside;  // ../Data/Defaults, 16 texels wide
    bool inside;  // Data/Defaults, 32 texels wide
    uint32_t width;
  };
  // The two files differ in width, so the width tells which one was taken: 16 for the one beside,
  // 32 for the one inside. With both there, 16 must win.
  const Case cases[] = {{true, false, 16}, {false, true, 32}, {true, true, 16}};
  for (const Case& c : cases) {
    // Both places are emptied for each case, or a file of the case before would still be found.
    fs::remove_all(dir_ / "Data");
    fs::remove_all(dir_ / "game" / "Data");
    if (c.beside) Write("Data/Defaults/default.dds", image_fixtures::DxtDds("DXT1", 16, 16, 1));
    if (c.inside)
      Write("game/Data/Defaults/default.dds", image_fixtures::DxtDds("DXT1", 32, 32, 1));
    // Without the reset, the texture kept from the case before would be answered and the new files
    // not looked at.
    Graphics::ResetDefaultTextures();
    Graphics::DeviceTexture texture = Graphics::GetDefaultTexture();
    ASSERT_TRUE(texture) << c.beside << c.inside;
    EXPECT_EQ(texture->Width(), c.width) << c.beside << c.inside;
  }
}

TEST_F(DefaultTextures, LoadsAskingAtOnceMakeItOnce) {
  Write("Data/Defaults/default.dds", image_fixtures::DxtDds("DXT1", 256, 256, 9));
  // One slot for each thread, all in place before the first thread starts. No two threads write
  // the same element, so the vector needs no lock.
  std::vector<Graphics::DeviceTexture> got(8);
  // Holds the threads back until all are started, so that their calls are likely to overlap.
  // Without it the first could be done before the last exists.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (auto& slot : got) {
    threads.emplace_back([&slot, &go] {
      while (!go.load()) std::this_thread::yield();
      slot = Graphics::GetDefaultTexture();
    });
  }
  go.store(true);
  // The slots may be read once the threads are joined; the join also makes their writes visible
  // here.
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(got[0]);
  // A default made twice would show up as a slot holding another texture than the first one.
  for (const auto& texture : got) EXPECT_EQ(texture, got[0]);
}

// The build writes the defaults where the game, running in the build folder, looks for them.
TEST(BuiltDefaultTextures, AreFoundFromTheBuildFolderAndNeedNoWarning) {
  testing_support::BoxRecorder boxes;
  // This test has no fixture, so it keeps the working folder and resets the defaults itself.
  const fs::path previous = fs::current_path();
  fs::current_path(ZANTHELO_BINARY_DIR);
  Graphics::ResetDefaultTextures();
  Graphics::DeviceTexture diffuse = Graphics::GetDefaultTexture();
  Graphics::DeviceTexture bump = Graphics::GetDefaultBumpTexture();
  Graphics::ResetDefaultTextures();
  // The folder is put back before the ASSERTs, because a failing ASSERT leaves the test at once
  // and later tests would run in the wrong folder.
  fs::current_path(previous);
  ASSERT_TRUE(diffuse);
  ASSERT_TRUE(bump);
  EXPECT_EQ(diffuse->TextureFormat(), platform::gpu::Format::kDxt1);
  EXPECT_GT(diffuse->Levels(), 1u);
  EXPECT_TRUE(boxes.Boxes().empty());
  // Runs the uploads these two textures left in the queue, which TearDown does for the tests with
  // a fixture.
  platform::RunMainThreadWork();
}

}  // namespace
