#pragma once
// One effect definition: what an effect file holds, shared by every running effect made from
// that file. The definition cache counts its users and deletes it only after it has been idle
// for a while. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cs_string.h"
#include "particles/effect_records.h"

namespace Particles {

class CSArchive;

class CParticlesMesh : public CachedRecord {
 public:
  static constexpr float kDefaultBoxMin[4] = {-5.0f, -5.0f, 0.0f, 0.0f};
  static constexpr float kDefaultBoxMax[4] = {5.0f, 5.0f, 10.0f, 0.0f};

  // An empty definition requested under path: no records, the default box, empty settings.
  explicit CParticlesMesh(const char* path = "");
  virtual ~CParticlesMesh();
  CParticlesMesh(const CParticlesMesh&) = delete;
  CParticlesMesh& operator=(const CParticlesMesh&) = delete;

  // Reads one whole effect file: the version word, the name, the settings, the three record
  // lists and the box; lengths are scaled when the settings ask for it. A file the format cannot
  // hold (truncated, or a count or length past the bytes left or the archive's limits) is
  // refused: the reason is logged, the definition stays as created and the result is false.
  [[nodiscard]] bool Read(CSArchive& archive);

  // The steps after a read, in this order; they live with the definition cache.
  // Drops the entry that only carries the definition's image (and its particle record when no
  // other entry uses it).
  void AttachImage();
  // Point lists of bitmap emitters, mesh entities of mesh particles, textures of the others.
  void ResolveResources();

  // Multiplies the definition's lengths by factor.
  void ApplyScale(float factor);
  // Back to the state of a new definition (the file name stays).
  void Clear();

  CSString fileName;    // the path the definition was requested under
  CSString effectName;  // the name stored in the file
  // The records belong to the definition alone; running emitters point into them while they
  // hold a count on the definition.
  std::vector<std::unique_ptr<CEmitterParams>> emiterParams;
  std::vector<std::unique_ptr<CParticleParams>> particleParams;
  std::vector<std::unique_ptr<CParticleEmitterParams>> entries;
  float boxMin[4];
  float boxMax[4];
  NamedImage* image = nullptr;  // one count held
  EffectSettings settings;
  bool capLogged = false;  // the particle cap was reported for this definition
};

// The smallest number of bytes each kind of record takes in a file of the revision; a count
// that cannot fit in the bytes left is refused before anything is allocated.
size_t MinEmitterRecordBytes(int32_t revision);
size_t MinParticleRecordBytes(int32_t revision);
size_t MinEntryRecordBytes(int32_t revision);

}  // namespace Particles
