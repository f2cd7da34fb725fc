/*
 * Drives the caches of particle definitions and bitmap point lists through acquire, release, purge
 * and reset, and checks the helpers that read names, pixels and scale. The cache tests compile
 * small effects into a temporary directory and load them by path. Acquiring adds a user and
 * releasing removes one, but an entry without users stays until a purge drops it. The caches
 * outlive a single test, so every acquire needs its release before the fixture resets the particle
 * system. The other tests call the helpers on data built in place.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/content_loader.h"
#include "core/services.h"
#include "graphics/services.h"
#include "graphics/texture.h"
#include "particle_fixtures.h"
#include "particles/effect_cache.h"
#include "particles/particle_system.h"

namespace {

namespace fs = std::filesystem;
using Particles::CParticlesMesh;

class DefinitionCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in the buffer itself, so pattern holds the real name afterwards.
    // A new directory for each test also keeps its paths from matching a definition cached under
    // another one.
    std::string pattern = (fs::temp_directory_path() / "zanthelo-particles-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The reset drops definitions without users, so whatever the next line still counts was
    // acquired and not released.
    Particles::ResetParticleSystem();
    EXPECT_EQ(Particles::ParticleMeshCacheSize(), 0u) << "a test left a definition counted";
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& xml) {
    const std::vector<uint8_t> bytes = particles_test::Compile(xml);
    const std::string path = (dir_ / name).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the path is returned. Binary mode keeps the compiled bytes unchanged.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string WriteBurst(const std::string& name) {
    return Write(name, particles_test::ReadSource("burst"));
  }

  fs::path dir_;
};

TEST_F(DefinitionCache, OnePathOneDefinitionCountedPerUser) {
  const std::string path = WriteBurst("burst.part");
  CParticlesMesh* a = Particles::AcquireParticleMesh(path.c_str());
  CParticlesMesh* b = Particles::AcquireParticleMesh(path.c_str());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  EXPECT_EQ(a->emiterParams.size(), 1u);
  std::string upper = path;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  CParticlesMesh* c = Particles::AcquireParticleMesh(upper.c_str());
  EXPECT_NE(c, a);  // the lookup is case-sensitive
  for (CParticlesMesh* d : {a, b, c}) Particles::ReleaseParticleMesh(d);
  // Reading a is still valid here: the last release only brings the count to zero, and deletion is
  // left to a purge.
  EXPECT_EQ(a->refCount, 0);
}

TEST_F(DefinitionCache, AnUnusedDefinitionIsKeptFor512PurgesAndDeletedByThe513th) {
  const std::string path = WriteBurst("burst.part");
  CParticlesMesh* first = Particles::AcquireParticleMesh(path.c_str());
  Particles::ReleaseParticleMesh(first);
  // With the file gone, a definition that still has its emitter can only have come from the cache.
  fs::remove(path);
  for (int i = 0; i < 300; ++i) Particles::PurgeParticleMeshCache(false);
  // Used again within the delay: the same definition, without the file.
  CParticlesMesh* again = Particles::AcquireParticleMesh(path.c_str());
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->emiterParams.size(), 1u);
  Particles::ReleaseParticleMesh(again);
  EXPECT_EQ(again->idleFrames, 0);  // the delay starts again
  // The 300 purges from before must not count. If they did, the 213th of this loop would already
  // be the 513th and the definition would be gone.
  for (int i = 0; i < 512; ++i) Particles::PurgeParticleMeshCache(false);
  EXPECT_EQ(Particles::ParticleMeshCacheSize(), 1u);
  Particles::PurgeParticleMeshCache(false);
  EXPECT_EQ(Particles::ParticleMeshCacheSize(), 0u);
}

TEST_F(DefinitionCache, TheForcedPurgeDeletesWhatNobodyUsesAtOnce) {
  CParticlesMesh* held = Particles::AcquireParticleMesh(WriteBurst("a.part").c_str());
  // Acquired and released in one statement, so b.part is cached without a user when the reset
  // comes, while a.part still has one.
  Particles::ReleaseParticleMesh(Particles::AcquireParticleMesh(WriteBurst("b.part").c_str()));
  Particles::ResetParticleSystem();
  EXPECT_EQ(Particles::ParticleMeshCacheSize(), 1u);
  EXPECT_EQ(held->refCount, 1);
  Particles::ReleaseParticleMesh(held);
}

TEST_F(DefinitionCache, AFileThatCannotBeReadGivesAnEmptyDefinitionThatStays) {
  const std::string path = (dir_ / "late.part").string();
  CParticlesMesh* missing = Particles::AcquireParticleMesh(path.c_str());
  EXPECT_TRUE(missing->emiterParams.empty());
  EXPECT_EQ(missing->boxMax[2], 10.0f);  // the default box
  // The file now exists, but the empty definition is already cached under this path, and the
  // lookup finds it before any reading takes place.
  WriteBurst("late.part");
  CParticlesMesh* again = Particles::AcquireParticleMesh(path.c_str());
  EXPECT_EQ(again, missing);
  EXPECT_TRUE(again->emiterParams.empty());  // not tried again
  Particles::ReleaseParticleMesh(missing);
  Particles::ReleaseParticleMesh(again);
}

TEST_F(DefinitionCache, TexturesComeFromTheTextureLoaderByTheirNameRules) {
  // The directory holds none of these textures. The loader prints each name it is asked for, and
  // the captured output shows how the names were changed before the request.
  Content::ContentLoader<Graphics::Texture2D> loader(dir_.string() + "/");
  Services::TextureLoaderSlot.Register(&loader);
  const std::string path = Write(
      "textured.part",
      "<effect><emitter/><particle renderType='1'><textureNames value='TEXTURES\\Spark.dds'/>"
      "<textureNames value='textures/ring.dds'/><textureNames value='texturesX.dds'/></particle>"
      "<particle renderType='2'/><particle renderType='0' modelName='gem?high'/></effect>");
  testing::internal::CaptureStdout();
  CParticlesMesh* d = Particles::AcquireParticleMesh(path.c_str());
  const std::string asked = testing::internal::GetCapturedStdout();
  // The loader is a local object, so the slot has to let go of it before the test ends.
  Services::TextureLoaderSlot.Reset();
  EXPECT_NE(asked.find("[SHORT: spark.dds]"), std::string::npos) << asked;
  EXPECT_NE(asked.find("[SHORT: ring.dds]"), std::string::npos) << asked;
  EXPECT_NE(asked.find("[SHORT: texturesx.dds]"), std::string::npos) << asked;
  // None of the effect's records names this texture. It is requested for the second particle,
  // which lists no texture and still ends up with one place.
  EXPECT_NE(asked.find("[SHORT: xxxdefault.bmp]"), std::string::npos) << asked;
  // A name that does not load leaves an empty place; mesh particles get an entity, no texture.
  ASSERT_EQ(d->particleParams.size(), 3u);
  EXPECT_EQ(d->particleParams[0]->TextureCount(), 3);
  EXPECT_EQ(d->particleParams[0]->textures[0], nullptr);
  EXPECT_EQ(d->particleParams[1]->TextureCount(), 1);
  EXPECT_EQ(d->particleParams[2]->TextureCount(), 0);
  EXPECT_EQ(d->particleParams[2]->MeshCount(), 1);
  EXPECT_EQ(d->particleParams[0]->MeshCount(), 0);
  Particles::ReleaseParticleMesh(d);

  // Only the leading folder is removed, in any letter case, and only when a separator follows it.
  // That is why texturesX.dds was requested whole above.
  EXPECT_EQ(Particles::ParticleTextureName("Textures/a/b.dds"), "a/b.dds");
  EXPECT_EQ(Particles::ParticleTextureName("textures"), "textures");
  EXPECT_EQ(Particles::ParticleTextureName(nullptr), "");
}

TEST_F(DefinitionCache, TheImageCarrierEntryLeavesWithItsParticleRecord) {
  auto d = particles_test::FromSource(
      "<effect><emitter/><particle name='image'><textureNames value='picture.dds'/></particle>"
      "<particle name='spark'/>"
      "<entry name='carrier' emiterIndex='0' particleIndex='0' imageCarrier='1'/>"
      "<entry name='sparks' emiterIndex='0' particleIndex='1'/></effect>");
  ASSERT_EQ(d->entries.size(), 1u);
  EXPECT_STREQ(d->entries[0]->name.CStr(), "sparks");
  ASSERT_EQ(d->particleParams.size(), 1u);
  EXPECT_STREQ(d->particleParams[0]->name.CStr(), "spark");
  // Removing the image's record moves spark from index 1 to 0, and the remaining entry has to
  // follow or it would point past the end.
  EXPECT_EQ(d->entries[0]->particleIndex, 0);
  EXPECT_EQ(d->image, nullptr);  // nothing provides named images

  // A carrier pointing outside the records is left alone.
  auto outside = particles_test::FromSource(
      "<effect><emitter/><entry emiterIndex='0' particleIndex='3' imageCarrier='1'/></effect>");
  EXPECT_EQ(outside->entries.size(), 1u);
}

TEST_F(DefinitionCache, PointListsAreSharedByNameAndFlags) {
  EXPECT_EQ(Particles::AcquireBitmapPointList(nullptr, false, false), nullptr);
  Particles::BitmapPointList* coloured = Particles::AcquireBitmapPointList("dots", false, true);
  // The digits after the colon are the two flags in argument order, so false and true give "01".
  EXPECT_STREQ(coloured->key.CStr(), "dots:01");
  // A list with colours also serves a request without them.
  EXPECT_EQ(Particles::AcquireBitmapPointList("dots", false, false), coloured);
  EXPECT_EQ(coloured->refCount, 2);
  Particles::BitmapPointList* keyed = Particles::AcquireBitmapPointList("dots", true, false);
  // The first flag changes which pixels are selected, so a list built without it cannot serve this
  // request.
  EXPECT_NE(keyed, coloured);
  EXPECT_TRUE(keyed->points.Empty());  // nothing provides bitmap pixels
  EXPECT_EQ(Particles::BitmapPointListCacheSize(), 2u);
  // Two releases, because the two requests above were answered with the same list and counted
  // twice.
  coloured->Release();
  coloured->Release();
  // An ordinary purge leaves a list that has just lost its last user. The reset below removes it
  // at once.
  Particles::PurgeBitmapPointListCache(false);
  EXPECT_EQ(Particles::BitmapPointListCacheSize(), 2u);
  Particles::ResetParticleSystem();
  EXPECT_EQ(Particles::BitmapPointListCacheSize(), 1u);  // the keyed one is still held
  keyed->Release();
  Particles::ResetParticleSystem();
  EXPECT_EQ(Particles::BitmapPointListCacheSize(), 0u);
}

TEST(BitmapPointList, SelectsPixelsAndTheirColours) {
  // Rows top to bottom: black, red / white, black.
  const uint32_t pixels[4] = {0xff000000u, 0x00ff0000u, 0xffffffffu, 0xff000000u};
  Particles::BitmapPointList lit;
  // Selection goes by colour and ignores alpha: the red pixel has alpha 0 and is taken, while
  // opaque black is not. A point packs its row into the upper 16 bits and its column into the
  // lower 16.
  Particles::BuildBitmapPointList(lit, pixels, 2, 2, false, true);
  ASSERT_EQ(lit.points.Count(), 2);
  EXPECT_EQ(lit.points[0], 1u);            // row 0, column 1
  EXPECT_EQ(lit.points[1], 65536u);        // row 1, column 0
  EXPECT_EQ(lit.colours[0], 0xffff0000u);  // opaque, whatever alpha the pixel had
  EXPECT_EQ(lit.colours[1], 0xffffffffu);

  Particles::BitmapPointList dark;
  Particles::BuildBitmapPointList(dark, pixels, 2, 2, true, true);
  ASSERT_EQ(dark.points.Count(), 2);
  // The flag turns the selection round, so the two black pixels are taken. The second lies at row
  // 1, column 1: 65536 + 1.
  EXPECT_EQ(dark.points[1], 65537u);
  EXPECT_EQ(dark.colours[0], 0xffffffffu);

  // The second pixel is black and drops out, leaving one white point.
  const uint32_t white[2] = {0xffffffffu, 0};
  Particles::BitmapPointList plain;
  Particles::BuildBitmapPointList(plain, white, 2, 1, false, true);
  EXPECT_EQ(plain.points.Count(), 1);
  EXPECT_TRUE(plain.colours.Empty());  // all white: no colours
}

TEST(ModelNames, SplitAtTheLastQuestionMark) {
  // Earlier question marks stay in the model's name, and a name without one gives an empty second
  // part.
  EXPECT_EQ(Particles::SplitModelName("gem?a?b"),
            (std::pair<std::string, std::string>{"gem?a", "b"}));
  EXPECT_EQ(Particles::SplitModelName("gem"), (std::pair<std::string, std::string>{"gem", ""}));
}

TEST(DefinitionScale, LengthsScaleAndTheFlagKeepsTheFactorOne) {
  const std::string xml =
      "<effect><settings scaleFlag='1'/>"
      "<emitter shape='2' shapeValues='1 2 0 0 0 3 4 5' shapeExtra='6 7'>"
      "<param name='positionX' baseSamples='1 2'/><param name='boxSizeY' base='2'/>"
      "<param name='boxSizeZ' base='3'/><param name='emissionRate' base='9'/></emitter>"
      "<particle gravity='9' speed='2' extraVelocity='1 2 3' widthFactor='1'>"
      "<param name='offsetZ' base='1'/><param name='width' base='1'/></particle></effect>";
  auto read = particles_test::FromSource(xml);
  EXPECT_EQ(read->emiterParams[0]->shapeValues[5], 3.0f);  // the flag's factor is 1
  // Scaling changes the definition in place. Each parameter owns two neighbouring curves, which is
  // why the checks index with twice the parameter's number.
  read->ApplyScale(2.0f);
  const Particles::CEmitterParams& e = *read->emiterParams[0];
  EXPECT_EQ(e.shapeValues[0], 2.0f);
  EXPECT_EQ(e.shapeValues[1], 2.0f);  // not a length
  EXPECT_EQ(e.shapeValues[7], 10.0f);
  EXPECT_EQ(e.shapeExtra[1], 14.0f);
  EXPECT_EQ(e.curves[0].samples[1], 4.0f);
  EXPECT_EQ(e.curves[2 * Particles::EmitterParam::kBoxSizeY].value, 4.0f);
  EXPECT_EQ(e.curves[2 * Particles::EmitterParam::kBoxSizeZ].value, 3.0f);  // a rectangle's depth
  EXPECT_EQ(e.curves[2 * Particles::EmitterParam::kEmissionRate].value, 9.0f);
  const Particles::CParticleParams& p = *read->particleParams[0];
  EXPECT_EQ(p.gravity, 18.0f);
  EXPECT_EQ(p.extraVelocity[2], 6.0f);
  EXPECT_EQ(p.widthFactor, 2.0f);
  EXPECT_EQ(p.curves[2 * Particles::ParticleParam::kOffsetZ].value, 2.0f);
  // The width curve stays at 1 because widthFactor has already doubled. Scaling both would make
  // the particle four times as wide.
  EXPECT_EQ(p.curves[2 * Particles::ParticleParam::kWidth].value, 1.0f);
}

}  // namespace
