/*
 * Loads an effect definition from a versioned archive and can rescale its lengths. One set of
 * field visitors serves two visitor classes, a reader that fills a record and a counter that adds
 * up bytes, so both follow the same field order and revision checks. Read first empties the
 * object, then takes the name, the settings, three counted record lists and the box; the counter's
 * totals give each list its smallest record size. If the archive fails at some point, the object
 * ends up empty, not half filled.
 */
#include "particles/effect_definition.h"

#include <cstring>

#include "core/diagnostics.h"
#include "particles/effect_archive.h"
#include "particles/effect_fields.h"

namespace Particles {

namespace {

// Reads the visited fields from the archive; after the first failure every read does nothing.
class FieldReader {
 public:
  // The revision is copied once, so a reader has to be made after ReadVersion, as Read does.
  explicit FieldReader(CSArchive& archive) : archive_(archive), revision_(archive.Revision()) {}

  bool Stored(int32_t revision) const { return revision_ >= revision; }
  // Runs the setter and takes nothing from the archive; the counter's Implied adds no bytes to
  // match.
  template <class Set>
  void Implied(const char*, bool, Set set) {
    set();
  }
  void Text(const char*, CSString& value) { archive_.ReadString(value); }
  void TextArray(const char*, std::vector<CSString>& values) { archive_.ReadStringArray(values); }
  void DroppedTextArray(const char*, std::vector<CSString>& values) {
    // The strings are read all the same, because the fields behind them start only after them.
    archive_.ReadStringArray(values);
    values.clear();
  }
  void Int(const char*, int32_t& value) { archive_.ReadInt(value); }
  void Float(const char*, float& value) { archive_.ReadFloat(value); }
  void Bool(const char*, uint8_t& value) { archive_.ReadBool(value); }
  void Ints(const char*, int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) archive_.ReadInt(values[i]);
  }
  void Floats(const char*, float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) archive_.ReadFloat(values[i]);
  }
  void Bools(const char*, uint8_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) archive_.ReadBool(values[i]);
  }
  // Stored by kind, not by parameter: a table of 14 gives 28 key arrays, then 28 curves, then 14
  // flags.
  void Parameters(const ParameterTable& table, CSNamedKeyArray* keys, CSCurve* curves,
                  uint8_t* no_variation) {
    for (int32_t i = 0; i < 2 * table.count; ++i) archive_.ReadNamedKeyArray(keys[i]);
    for (int32_t i = 0; i < 2 * table.count; ++i) archive_.ReadCurve(curves[i]);
    for (int32_t i = 0; i < table.count; ++i) archive_.ReadBool(no_variation[i]);
  }

 private:
  CSArchive& archive_;
  int32_t revision_;
};

// Adds up the fewest bytes the visited fields take in a file of the revision.
class MinBytesCounter {
 public:
  explicit MinBytesCounter(int32_t revision) : revision_(revision) {}

  bool Stored(int32_t revision) const { return revision_ >= revision; }
  template <class Set>
  void Implied(const char*, bool, Set) {}
  void Text(const char*, CSString&) { bytes += 4; }
  void TextArray(const char*, std::vector<CSString>&) { bytes += 8; }
  void DroppedTextArray(const char*, std::vector<CSString>&) { bytes += 8; }
  void Int(const char*, int32_t&) { bytes += 4; }
  void Float(const char*, float&) { bytes += 4; }
  void Bool(const char*, uint8_t&) { bytes += 4; }
  void Ints(const char*, int32_t*, int32_t count) { bytes += 4 * size_t(count); }
  void Floats(const char*, float*, int32_t count) { bytes += 4 * size_t(count); }
  void Bools(const char*, uint8_t*, int32_t count) { bytes += 4 * size_t(count); }
  void Parameters(const ParameterTable& table, CSNamedKeyArray*, CSCurve*, uint8_t*) {
    const size_t named_key_array = 8 + 4;  // count and reserved int, name length
    const size_t curve = 8 + 1 + 4;        // count and reserved int, flag byte, constant
    // Each parameter adds 2 * (12 + 13) + 4 = 54 bytes, so a table of 14 adds 756.
    bytes += 2 * size_t(table.count) * (named_key_array + curve) + 4 * size_t(table.count);
  }

  size_t bytes = 0;

 private:
  int32_t revision_;
};

template <class Record, class Visit>
size_t MinRecordBytes(int32_t revision, Visit visit) {
  // A default record is enough here, since the counter adds fixed sizes and never reads or sets a
  // field.
  Record record;
  MinBytesCounter counter(revision);
  visit(record, counter);
  return counter.bytes;
}

// A count, then that many records made new and read in place.
template <class Record, class Visit>
void ReadRecords(CSArchive& archive, std::vector<std::unique_ptr<Record>>& records,
                 size_t min_bytes, Visit visit) {
  int32_t count = 0;
  if (!archive.ReadCount(count, min_bytes, kMaxEffectRecords)) return;
  // The new places are null until the loop fills them; a failure leaves the later ones null, so
  // Read must clear the lists before anyone uses them.
  records.resize(static_cast<size_t>(count));
  FieldReader reader(archive);
  for (std::unique_ptr<Record>& place : records) {
    place = std::make_unique<Record>();
    visit(*place, reader);
    if (archive.Failed()) return;
  }
}

// Scales the constant as well as the samples, so the curve is right whichever of the two it uses.
void ScaleCurve(CSCurve& curve, float factor) {
  for (float& sample : curve.samples) sample *= factor;
  curve.value *= factor;
}

// Both bounds count: parameters 0 to 2 scale curves 0 to 5, since parameter k keeps its base at 2k
// and its variation at 2k + 1.
void ScaleParameterCurves(CSCurve* curves, int32_t first, int32_t last, float factor) {
  for (int32_t k = first; k <= last; ++k) {
    ScaleCurve(curves[2 * k], factor);
    ScaleCurve(curves[2 * k + 1], factor);
  }
}

}  // namespace

size_t MinEmitterRecordBytes(int32_t revision) {
  return MinRecordBytes<CEmitterParams>(
      revision, [](CEmitterParams& r, MinBytesCounter& v) { VisitEmitterFields(r, v); });
}

size_t MinParticleRecordBytes(int32_t revision) {
  return MinRecordBytes<CParticleParams>(
      revision, [](CParticleParams& r, MinBytesCounter& v) { VisitParticleFields(r, v); });
}

size_t MinEntryRecordBytes(int32_t revision) {
  return MinRecordBytes<CParticleEmitterParams>(
      revision, [](CParticleEmitterParams& r, MinBytesCounter& v) { VisitEntryFields(r, v); });
}

CParticlesMesh::CParticlesMesh(const char* path) : fileName(path) {
  std::memcpy(boxMin, kDefaultBoxMin, sizeof boxMin);
  std::memcpy(boxMax, kDefaultBoxMax, sizeof boxMax);
}

CParticlesMesh::~CParticlesMesh() {
  if (image) image->Release();
}

// Leaves fileName and capLogged alone, so the object can be read again under the same name.
void CParticlesMesh::Clear() {
  effectName.Assign(0, nullptr);
  entries.clear();
  particleParams.clear();
  emiterParams.clear();
  std::memcpy(boxMin, kDefaultBoxMin, sizeof boxMin);
  std::memcpy(boxMax, kDefaultBoxMax, sizeof boxMax);
  if (image) image->Release();
  image = nullptr;
  settings = EffectSettings{};
}

bool CParticlesMesh::Read(CSArchive& archive) {
  Clear();
  if (!archive.IsOpen()) return false;
  archive.ReadVersion();
  archive.ReadString(effectName);
  FieldReader reader(archive);
  VisitSettingsFields(settings, reader);
  const int32_t revision = archive.Revision();
  ReadRecords(archive, emiterParams, MinEmitterRecordBytes(revision),
              [](CEmitterParams& r, FieldReader& v) { VisitEmitterFields(r, v); });
  ReadRecords(archive, particleParams, MinParticleRecordBytes(revision),
              [](CParticleParams& r, FieldReader& v) { VisitParticleFields(r, v); });
  // The record indexes in the entries are not checked against the two lists here;
  // CParticlesEmitter's lookups give null for an index outside them.
  ReadRecords(archive, entries, MinEntryRecordBytes(revision),
              [](CParticleEmitterParams& r, FieldReader& v) { VisitEntryFields(r, v); });
  archive.ReadInt4(boxMin);
  archive.ReadInt4(boxMax);
  // Reads after a failure do nothing, so one check here covers them all.
  if (archive.Failed()) {
    ERROR_HERE("effect file \"%s\" refused: %s", fileName.CStr(), archive.FailureReason().c_str());
    Clear();
    return false;
  }
  // The system's scale factor is 1, so this changes nothing today; the flag still asks for it.
  if (settings.scaleFlag) ApplyScale(1.0f);
  return true;
}

// Multiplies in place, so calls add up: a factor of 2 applied twice makes the lengths 4 times as
// long.
void CParticlesMesh::ApplyScale(float factor) {
  for (int32_t i = 0; i < 6; ++i) ScaleCurve(settings.curves[i], factor);
  for (std::unique_ptr<CEmitterParams>& record : emiterParams) {
    CEmitterParams& r = *record;
    for (int i : {0, 5, 6, 7}) r.shapeValues[i] *= factor;
    for (float& extra : r.shapeExtra) extra *= factor;
    ScaleParameterCurves(r.curves, EmitterParam::kPositionX, EmitterParam::kPositionZ, factor);
    // Shape 1 scales three size parameters, shape 2 the first two, and other shapes none.
    if (r.shape == 1) {
      ScaleParameterCurves(r.curves, EmitterParam::kBoxSizeX, EmitterParam::kBoxSizeZ, factor);
    } else if (r.shape == 2) {
      ScaleParameterCurves(r.curves, EmitterParam::kBoxSizeX, EmitterParam::kBoxSizeY, factor);
    }
  }
  for (std::unique_ptr<CParticleParams>& record : particleParams) {
    CParticleParams& r = *record;
    for (float* length : {&r.widthFactor, &r.heightFactor, &r.depthOffset, &r.pivotX, &r.pivotY,
                          &r.trailWidth, &r.gravity, &r.speed, &r.jitter}) {
      *length *= factor;
    }
    for (float& v : r.extraVelocity) v *= factor;
    ScaleParameterCurves(r.curves, ParticleParam::kOffsetX, ParticleParam::kOffsetZ, factor);
  }
}

}  // namespace Particles
