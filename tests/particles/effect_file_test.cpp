/*
 * Checks the compiled effect format from both ends: XML is parsed into a definition, encoded at a
 * chosen revision, read back and compared through the field dump. The helpers Parse, Encode and
 * Read are the stages of that path, and LimitToRevision goes between the first two, because the
 * encoder refuses values the revision has no place for. Damaged input is made by cutting or
 * patching encoded bytes and must leave the definition untouched. The last tests cover the XML
 * parser alone, with its error texts and number rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "effect_dump.h"
#include "effect_source.h"
#include "particle_fixtures.h"
#include "particles/effect_archive.h"
#include "particles/effect_definition.h"
#include "particles/effect_fields.h"
#include "platform/debug_output.h"

namespace {

using Particles::CParticlesMesh;
using Particles::CSArchive;
using particles_test::DumpDefinition;

// Collects the debug log while it lives.
class LogCapture {
 public:
  // The sink gets this object's address, so the capture must stay in place while it is installed.
  // The destructor clears the sink and does not restore an earlier one, so captures cannot be
  // nested.
  LogCapture() { platform::SetDebugSink(&LogCapture::Sink, this); }
  ~LogCapture() { platform::SetDebugSink(nullptr, nullptr); }
  std::string text;

 private:
  static void Sink(void* self, std::string_view line) {
    static_cast<LogCapture*>(self)->text.append(line);
  }
};

// A parse error fails the test but does not stop it; the caller still gets the source as far as it
// was filled.
effc::EffectSource Parse(const std::string& xml) {
  effc::EffectSource source;
  std::string error;
  EXPECT_TRUE(effc::ParseEffectSource(xml, source, error)) << error;
  return source;
}

// When ends is given, it receives the byte offset at which each written field ends.
std::vector<uint8_t> Encode(CParticlesMesh& d, int32_t revision, uint16_t tag = 0,
                            std::vector<size_t>* ends = nullptr) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(effc::EncodeEffect(d, revision, tag, bytes, error, ends)) << error;
  return bytes;
}

// The values a revision cannot store, set to what it implies.
void LimitToRevision(CParticlesMesh& d, int32_t revision) {
  if (revision < 4) d.settings.extendedFlag = 0;
  for (auto& record : d.emiterParams) {
    // Recomputed from the seconds, so a test that changes cycleSeconds or lifeSeconds afterwards
    // has to call this again before encoding.
    if (revision < 5) record->cycleSteps = Particles::StepsFromSeconds(record->cycleSeconds);
    if (revision < 3) {
      record->emitFlags = Particles::kLegacyEmitFlags;
      // Starts at 1 because auxValues[0] is stored at the old revisions too and must survive.
      for (int i = 1; i < 6; ++i) record->auxValues[i] = Particles::kLegacyAuxValues[i];
      record->thirdName.Assign(0, nullptr);
    }
  }
  for (auto& record : d.particleParams) {
    if (revision < 5) record->lifeSteps = Particles::StepsFromSeconds(record->lifeSeconds);
  }
}

// Returns the definition even when the read fails, so that a caller can check what was left in it.
// Without ok, a failed read goes unreported here.
std::unique_ptr<CParticlesMesh> Read(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
  auto d = std::make_unique<CParticlesMesh>("read.part");
  CSArchive archive(bytes.data(), bytes.size());
  const bool read = d->Read(archive);
  if (ok) *ok = read;
  return d;
}

TEST(EffectFile, EveryFieldOfEveryRecordComesBackAtEveryRevision) {
  const std::string xml = particles_test::ReadSource("every_field");
  ASSERT_FALSE(xml.empty());
  // The revisions lie on both sides of the steps at 3, 4 and 5 where fields were added.
  for (int32_t revision : {0, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE("revision " + std::to_string(revision));
    effc::EffectSource source = Parse(xml);
    CParticlesMesh& written = *source.definition;
    LimitToRevision(written, revision);
    bool ok = false;
    std::unique_ptr<CParticlesMesh> read = Read(Encode(written, revision, source.tag), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(read->emiterParams.size(), 1u);
    ASSERT_EQ(read->particleParams.size(), 1u);
    ASSERT_EQ(read->entries.size(), 2u);
    EXPECT_EQ(DumpDefinition(*read), DumpDefinition(written));

    // A few values by hand, so that an empty dump on both sides cannot pass.
    EXPECT_STREQ(read->emiterParams[0]->name.CStr(), "fountain");
    EXPECT_EQ(read->emiterParams[0]->curves[4].samples.Count(), 4);
    EXPECT_EQ(read->particleParams[0]->textureNames.size(), 2u);
    EXPECT_EQ(read->entries[1]->repeatCount, 1);  // the entry defaults
    EXPECT_EQ(read->entries[1]->emiterIndex, -1);
    EXPECT_EQ(read->boxMax[3], 8.0f);
    EXPECT_EQ(read->settings.extendedFlag, revision >= 4 ? 1 : 0);
    // What the reader drops.
    EXPECT_TRUE(read->particleParams[0]->unusedNames.empty());
    EXPECT_EQ(read->settings.keyArrays[0].keys.Count(), 0);
    EXPECT_STREQ(read->settings.keyArrays[0].name.CStr(), "grow");
  }
}

TEST(EffectFile, OlderRevisionsImplyWhatTheyDoNotStore) {
  effc::EffectSource source = Parse(particles_test::ReadSource("every_field"));
  CParticlesMesh& d = *source.definition;
  LimitToRevision(d, 2);
  d.emiterParams[0]->auxValues[0] = 2.5f;
  d.emiterParams[0]->cycleSeconds = 0.05f;  // 1.5 steps: rounds down
  d.particleParams[0]->lifeSeconds = 0.06f;
  // The second call brings the step counts in line with the seconds just set; without it the
  // encoder would refuse them at revision 2. 0.05 s gives 1.5 steps, stored as 1, and 0.06 s gives
  // 1.8, stored as 2.
  LimitToRevision(d, 2);
  std::unique_ptr<CParticlesMesh> read = Read(Encode(d, 2));
  const Particles::CEmitterParams& e = *read->emiterParams[0];
  EXPECT_EQ(e.emitFlags, 16);
  // The first value is the one set above and comes from the file; the other five are what the
  // reader fills in below revision 3.
  const float legacy[6] = {2.5f, 1, 45, 0, 200, 100};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e.auxValues[i], legacy[i]) << i;
  EXPECT_EQ(e.thirdName.Length(), 0);
  EXPECT_EQ(e.cycleSteps, 1);
  EXPECT_EQ(read->particleParams[0]->lifeSteps, 2);

  // A revision-5 file keeps the stored steps whatever the seconds say.
  d.emiterParams[0]->cycleSteps = 99;
  EXPECT_EQ(Read(Encode(d, 5))->emiterParams[0]->cycleSteps, 99);
}

// Each case starts from a definition that fits its revision and changes one value, so the refusal
// can have no other cause. The error must name the field, except that below revision 3 emitFlags,
// auxValues and thirdName are reported together under emitFlags. A refusal leaves the output
// empty.
TEST(EffectFile, TheCompilerRefusesValuesARevisionCannotStore) {
  struct Case {
    int32_t revision;
    void (*change)(CParticlesMesh&);
    const char* error;
  } cases[] = {
      {4, [](CParticlesMesh& d) { d.emiterParams[0]->cycleSteps = 7; }, "cycleSteps"},
      {4, [](CParticlesMesh& d) { d.particleParams[0]->lifeSteps = 100; }, "lifeSteps"},
      {3, [](CParticlesMesh& d) { d.settings.extendedFlag = 1; }, "extendedFlag"},
      {2, [](CParticlesMesh& d) { d.emiterParams[0]->emitFlags = 24; }, "emitFlags"},
      {2, [](CParticlesMesh& d) { d.emiterParams[0]->auxValues[2] = 1; }, "emitFlags"},
      {2, [](CParticlesMesh& d) { d.emiterParams[0]->thirdName.AssignCStr("x"); }, "emitFlags"},
  };
  for (const Case& c : cases) {
    effc::EffectSource source = Parse(particles_test::ReadSource("every_field"));
    LimitToRevision(*source.definition, c.revision);
    c.change(*source.definition);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(effc::EncodeEffect(*source.definition, c.revision, 0, bytes, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(bytes.empty());
  }
}

// Only the last two bytes count: {0, 5, 0, 0} is revision 0, and {0xab, 0xcd, 1, 2} is 1 * 256 + 2
// = 258.
TEST(EffectFile, TheRevisionIsTheVersionWordsLastTwoBytesBigEndian) {
  struct Case {
    uint8_t bytes[4];
    int32_t revision;
  } cases[] = {{{0, 5, 0, 0}, 0}, {{0, 0, 0, 5}, 5}, {{0xab, 0xcd, 1, 2}, 258}};
  for (const Case& c : cases) {
    CSArchive archive(c.bytes, 4);
    ASSERT_TRUE(archive.ReadVersion());
    EXPECT_EQ(archive.Revision(), c.revision);
  }
  // The compiler writes the tag into the first two bytes.
  effc::EffectSource source = Parse("<effect revision='258' tag='0xabcd'/>");
  const std::vector<uint8_t> bytes = Encode(*source.definition, source.revision, source.tag);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<uint8_t>{0xab, 0xcd, 1, 2}));
}

TEST(EffectFile, TrailingBytesAreIgnored) {
  std::vector<uint8_t> bytes = particles_test::Compile(particles_test::ReadSource("burst"));
  bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
  bool ok = false;
  std::unique_ptr<CParticlesMesh> read = Read(bytes, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(read->emiterParams.size(), 1u);
}

void ExpectRefused(const std::vector<uint8_t>& bytes, const std::string& what) {
  // Installed before the read, so that the refusal message is caught.
  LogCapture log;
  bool ok = true;
  std::unique_ptr<CParticlesMesh> read = Read(bytes, &ok);
  EXPECT_FALSE(ok) << what;
  // Refused whole: the definition stays as it was made.
  EXPECT_TRUE(read->emiterParams.empty() && read->particleParams.empty() && read->entries.empty())
      << what;
  EXPECT_EQ(read->boxMin[0], -5.0f) << what;
  EXPECT_EQ(read->effectName.Length(), 0) << what;
  EXPECT_NE(log.text.find("refused"), std::string::npos) << what;
}

// The encoder reports where each field ends, and the file is cut at those places in turn. 0 is
// added for the empty file, and the full length is skipped because nothing is cut there. The lower
// bound of 500 keeps the loop from passing on a nearly empty list.
TEST(EffectFile, AFileCutAtAnyFieldBoundaryIsRefused) {
  effc::EffectSource source = Parse(particles_test::ReadSource("burst"));
  std::vector<size_t> ends;
  const std::vector<uint8_t> bytes = Encode(*source.definition, 5, 0, &ends);
  ASSERT_GT(ends.size(), 500u);
  ends.insert(ends.begin(), 0);
  for (size_t end : ends) {
    if (end == bytes.size()) continue;
    ExpectRefused({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end)},
                  "cut at " + std::to_string(end));
    // Stops at the first bad cut, which would otherwise be followed by hundreds of similar
    // failures.
    if (HasFailure()) break;
  }
}

TEST(EffectFile, CountsAndLengthsPastTheBytesLeftAreRefusedBeforeAllocating) {
  effc::EffectSource source = Parse("<effect name='x'/>");
  const std::vector<uint8_t> empty = Encode(*source.definition, 5);
  // [version][name 4 + 1][settings ...][emitters][particles][entries][box 32]
  const size_t emitter_count = empty.size() - 32 - 12;
  // Patches a fresh copy each time, so the cases do not add up. The value is written in the host's
  // byte order.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = empty;
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
  };
  ExpectRefused(patched(emitter_count, 1), "one emitter record that is not there");
  ExpectRefused(patched(emitter_count, 0xffffffffu), "a negative emitter count");
  ExpectRefused(patched(emitter_count + 8, 3), "three entries that are not there");
  ExpectRefused(patched(4, 0xffffffffu), "a negative name length");
  ExpectRefused(patched(4, 1u << 30), "a name longer than the file");
  // The first settings curve's sample count (after two bools, 2 ints, 2 floats, an int, 3
  // floats, a bool, 3 floats, 3 bools and 12 empty named key arrays).
  const size_t first_curve = 4 + 5 + 4 * (2 + 2 + 2 + 1 + 3 + 1 + 3 + 3) + 12 * 12;
  ExpectRefused(patched(first_curve, 0x7fffffffu), "a huge sample count");
  ExpectRefused(patched(first_curve, 60000), "more samples than the bytes left");
  ExpectRefused({}, "an empty file");
}

// A file that cannot be opened gives an empty string, so a seed with content but no fixture of its
// name fails the comparison.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EffectFile, TheFuzzSeedsAreTheFixturesAsCompiledNow) {
  const std::filesystem::path seeds =
      std::filesystem::path(ZANTHELO_FUZZ_CORPUS) / "particle_effect_fuzz";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    const std::string name = entry.path().stem().string();
    EXPECT_EQ(FileBytes(entry.path()), FileBytes(particles_test::FixturePath(name)))
        << name << ": copy the compiled fixture over the seed";
    ++compared;
  }
  // Keeps the test from passing on an empty or thinned-out folder, where the loop would compare
  // little or nothing.
  EXPECT_GE(compared, 8);
}

// Each error is a fragment that the message must contain, not the whole text. Several cases sit
// just past a rule: index 14 in a table of 0..13, three numbers where a key needs five, 70000
// where 65535 is the most, and a number with a letter after it.
TEST(EffectSource, RefusesWhatItCannotPlaceWithTheReason) {
  struct Case {
    const char* xml;
    const char* error;
  } cases[] = {
      {"<emitter/>", "start with <effect>"},
      {"<effect><emitter bogus='1'/></effect>", "unknown attribute \"bogus\""},
      {"<effect><emitter cycleSeconds='fast'/></effect>", "cycleSeconds"},
      {"<effect><emitter shapeValues='1 2 3'/></effect>", "8 finite number values"},
      {"<effect><emitter options='1 0 2 0 0 0 0 0 0 0 0'/></effect>", "0 or 1"},
      {"<effect><emitter><param name='width'/></emitter></effect>", "no parameter \"width\""},
      {"<effect><particle><param index='14'/></particle></effect>", "outside 0..13"},
      {"<effect><particle><param name='width' baseKeys='1 2 3'/></particle></effect>",
       "five finite numbers a key"},
      {"<effect><entry><positionNames value='a'/></entry></effect>", "unknown inside <entry>"},
      {"<effect><entry><childNames/></entry></effect>", "a value attribute"},
      {"<effect><box min='1 2 3'/></effect>", "four finite numbers"},
      {"<effect revision='70000'/>", "revision 0..65535"},
      {"<effect><sprite/></effect>", "unknown element"},
      {"<effect><emitter seed='1e3x'/></effect>", "seed"},
  };
  for (const Case& c : cases) {
    effc::EffectSource source;
    std::string error;
    EXPECT_FALSE(effc::ParseEffectSource(c.xml, source, error)) << c.xml;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.xml << " -> " << error;
  }
}

// At 30 steps a second, 0.06 s is 1.8 steps, rounded to 2, and 0.5 s is 15. The second emitter's
// seconds would give 30, but its explicit 5 wins.
TEST(EffectSource, StepsFollowTheSecondsUnlessGiven) {
  effc::EffectSource source = Parse(
      "<effect><emitter cycleSeconds='0.06'/><emitter cycleSeconds='1' cycleSteps='5'/>"
      "<particle lifeSeconds='0.5'/></effect>");
  EXPECT_EQ(source.definition->emiterParams[0]->cycleSteps, 2);
  EXPECT_EQ(source.definition->emiterParams[1]->cycleSteps, 5);
  EXPECT_EQ(source.definition->particleParams[0]->lifeSteps, 15);
}

// A leading zero does not mean octal, so '010' is 10 and not 8. '0xffffffff' does not fit a
// positive int32_t; its bits are kept, which reads as -1.
TEST(EffectSource, IntegersAreDecimalOrHexAndKeepTheirBits) {
  effc::EffectSource source =
      Parse("<effect><emitter seed='010' faceMask='0x3F' motionFlags='0xffffffff'/></effect>");
  const Particles::CEmitterParams& e = *source.definition->emiterParams[0];
  EXPECT_EQ(e.seed, 10);
  EXPECT_EQ(e.faceMask, 63);
  EXPECT_EQ(e.motionFlags, -1);
}

}  // namespace
