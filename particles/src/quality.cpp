#include "particles/quality.h"

#include <array>
#include <memory>

#include "particles/emitter_runtime.h"
#include "particles/entity.h"
#include "platform/process_state.h"

namespace Particles {

namespace {

// Percent of the budget at which each level from 1 on begins.
constexpr int32_t kThresholds[kQualityLevels - 1] = {100, 111, 125, 142, 166, 200, 250, 333, 500};

// Row L keeps 10 - L of the ten id remainders; the skipped ones are spread so that thinning
// never leaves a visible gap in a trail or a burst. Stored row after row.
constexpr int8_t kThinning[kQualityLevels * 10] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
    0, 1, 1, 1, 1, 1, 0, 1, 1, 1,  //
    0, 1, 1, 0, 1, 1, 0, 1, 1, 1,  //
    0, 1, 1, 0, 1, 1, 0, 1, 1, 0,  //
    0, 0, 1, 0, 1, 1, 0, 1, 1, 0,  //
    0, 0, 1, 0, 1, 1, 0, 0, 1, 0,  //
    0, 0, 1, 0, 0, 1, 0, 0, 1, 0,  //
    0, 0, 1, 0, 0, 0, 0, 0, 1, 0,  //
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  //
};

struct QualityState {
  int32_t level = 0;
  std::array<int32_t, kQualityHistory> history{};
  ParticleFrameCounters counters;
};

QualityState& Quality() {
  return platform::ProcessState<QualityState>();
}

// A particle light: no scene node carries it, so it keeps its own matrix.
class CSEntityLight : public CSEntity {
 public:
  CSEntityLight() : CSEntity(kLight, nullptr) {}
  Matrix4 matrix = Matrix4::Identity();
};

struct Lights {
  std::array<std::unique_ptr<CSEntityLight>, kMaxParticleLights> slots;
};

std::array<std::unique_ptr<CSEntityLight>, kMaxParticleLights>& LightSlots() {
  return platform::ProcessState<Lights>().slots;
}

}  // namespace

ParticleFrameCounters& FrameCounters() {
  return Quality().counters;
}

int32_t MeasuredQualityLevel(int32_t visited) {
  if (visited < kQualityBudget) return 0;
  const int64_t percent = int64_t{visited} * 100 / kQualityBudget;
  int32_t level = 0;
  while (level < kQualityLevels - 1 && percent >= kThresholds[level]) ++level;
  return level;
}

void UpdateParticleQuality() {
  QualityState& q = Quality();
  const int32_t measured = MeasuredQualityLevel(q.counters.visited);
  for (int32_t i = kQualityHistory - 1; i > 0; --i) q.history[i] = q.history[i - 1];
  q.history[0] = measured;
  q.counters.visited = 0;
  q.counters.unownedDrawn = 0;
  if (measured == q.level) return;
  if (measured > q.level + 1 || measured < q.level - 1) {
    q.level = measured;
    return;
  }
  // A one-step change needs most of the last 30 frames behind it, so the level does not flicker.
  int32_t agreeing = 0;
  for (int32_t entry : q.history) {
    if (measured > q.level ? entry >= measured : entry <= measured) ++agreeing;
  }
  if (agreeing > 20) q.level = measured;
}

bool IsParticleDrawn(const CEmitter& emitter, const CParticlesEmitter& system,
                     const CParticle& particle) {
  const int32_t level = Quality().level;
  if (level == 0 || emitter.particles.Count() < 5 || system.owner == nullptr) return true;
  // A negative id reaches back into the previous row, as its remainder is negative.
  const int32_t index = level * 10 + particle.id % 10;
  return kThinning[index] != 0;
}

void ResetParticleQuality() {
  QualityState& q = Quality();
  q.level = 0;
  q.history.fill(0);
  q.counters.visited = 0;
  q.counters.unownedDrawn = 0;
}

int32_t GetParticleQualityLevel() {
  return Quality().level;
}

void SetParticleQualityLevel(int32_t level) {
  QualityState& q = Quality();
  q.level = level < 0 ? 0 : level >= kQualityLevels ? kQualityLevels - 1 : level;
  q.history.fill(q.level);
}

void AddParticleLight(const Matrix4& matrix) {
  int32_t& placed = Quality().counters.lightsPlaced;
  if (placed >= kMaxParticleLights) return;
  std::unique_ptr<CSEntityLight>& slot = LightSlots()[placed];
  if (!slot) slot = std::make_unique<CSEntityLight>();
  slot->matrix = matrix;
  ++placed;
}

int32_t ParticleLightCount() {
  return Quality().counters.lightsPlaced;
}

void ReleaseParticleLights() {
  for (std::unique_ptr<CSEntityLight>& slot : LightSlots()) slot.reset();
}

}  // namespace Particles
