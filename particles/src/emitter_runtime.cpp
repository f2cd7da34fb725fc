/*
 * Runs an effect step by step. Bind turns the root entries of a definition into emitters, and
 * Update, called once a step, takes the running ones through UpdateEmitter: it advances the cycle,
 * moves the emitter, adds the emission rate to an accumulator, spends the whole part on particles
 * or child emitters, then updates the particles. Emitters sit in one vector that grows when
 * children spawn and shrinks when they finish, so code that spawns goes by index. Their record
 * pointers lead into the definition, which the system keeps alive by a reference.
 */
#include "particles/emitter_runtime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include "core/diagnostics.h"

namespace Particles {

namespace {

// Step counts of the runtime are 15-bit values.
int32_t ClampSteps(int32_t steps) {
  return std::clamp(steps, 0, 32767);
}

// Adds in 64 bits and stops at the limits, so a huge start delay cannot wrap round to a negative
// step.
int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool SameTextIgnoringCase(const CSString& a, const CSString& b) {
  if (a.Length() != b.Length()) return false;
  const char* x = a.CStr();
  const char* y = b.CStr();
  for (int32_t i = 0; i < a.Length(); ++i) {
    if (std::tolower(static_cast<unsigned char>(x[i])) !=
        std::tolower(static_cast<unsigned char>(y[i])))
      return false;
  }
  return true;
}

// Emitters of an entry whose emitter record names positions: one per name.
int32_t PositionCount(const CEmitterParams& params) {
  const bool named = params.coordMode == 2 || params.coordMode == 3;
  const auto count = static_cast<int32_t>(std::min<size_t>(params.positionNames.size(), 65536));
  return named && count >= 2 ? count : 1;
}

// One 15-bit value of the generator started from state.
int32_t SeededValue(uint32_t state) {
  ParticleRandomGenerator generator{state};
  return generator.Next();
}

// Runs through 0 to motionLength, both included, so a motionLength of 30 repeats every 31 steps.
void AdvanceMotion(CEmitter& e) {
  e.motionStep = e.motionStep >= e.motionLength ? 0 : e.motionStep + 1;
}

Math::Vec3 ParameterTriple(const CEmitter& e, int32_t first, int32_t step) {
  return {e.SlotValue(first, step), e.SlotValue(first + 1, step), e.SlotValue(first + 2, step)};
}

Math::Vec3 ThroughTransform(const CEmitter& e, const Math::Vec3& v) {
  return e.transform ? Math::TransformDirection(v, *e.transform) : v;
}

}  // namespace

// --- Particle lists
// -------------------------------------------------------------------------------

ParticleList::ParticleList(ParticleList&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      head_(std::exchange(other.head_, nullptr)),
      tail_(std::exchange(other.tail_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {
  other.blocks_.clear();
}

// Takes over the blocks, not the particles in them, so the links between particles stay valid;
// particles this list had are destroyed with its old blocks.
ParticleList& ParticleList::operator=(ParticleList&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    other.blocks_.clear();
    free_ = std::exchange(other.free_, nullptr);
    head_ = std::exchange(other.head_, nullptr);
    tail_ = std::exchange(other.tail_, nullptr);
    count_ = std::exchange(other.count_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

// The slot comes back with default contents but in no list: Append must follow, or it is neither
// counted nor returned to the free slots.
CParticle* ParticleList::NewParticle() {
  if (free_ == nullptr) {
    // Each block doubles the slots, up to a cap that keeps one allocation small.
    constexpr int32_t kFirstBlock = 16;
    constexpr int32_t kLargestBlock = 1024;
    // Blocks go 16, 16, 32, 64 and so on, each as large as the slots so far, until 1024.
    const int32_t size = std::clamp(capacity_, kFirstBlock, kLargestBlock);
    blocks_.push_back(std::make_unique<CParticle[]>(static_cast<size_t>(size)));
    CParticle* block = blocks_.back().get();
    // Linked in address order, so that a fresh emitter fills its block front to back.
    for (int32_t i = size - 1; i >= 0; --i) {
      block[i].next = free_;
      free_ = &block[i];
    }
    capacity_ += size;
  }
  CParticle* particle = free_;
  free_ = particle->next;
  particle->next = nullptr;
  return particle;
}

// Resetting clears next as well, so callers must fetch the following particle first.
void ParticleList::FreeSlot(CParticle* particle) {
  *particle = CParticle{};
  particle->next = free_;
  free_ = particle;
}

void ParticleList::Append(CParticle* particle) {
  particle->next = nullptr;
  if (tail_) {
    tail_->next = particle;
  } else {
    head_ = particle;
  }
  tail_ = particle;
  ++count_;
}

// previous must be the particle directly before, or null for the head. Returns the one after, so a
// loop can go on from there.
CParticle* ParticleList::Remove(CParticle* previous, CParticle* particle) {
  CParticle* next = particle->next;
  if (previous) {
    previous->next = next;
  } else {
    head_ = next;
  }
  if (tail_ == particle) tail_ = previous;
  FreeSlot(particle);
  --count_;
  return next;
}

// Puts each particle back among the free slots and keeps the blocks, so the next run of the
// emitter allocates nothing until it needs more.
void ParticleList::Clear() {
  while (head_) {
    CParticle* next = head_->next;
    FreeSlot(head_);
    head_ = next;
  }
  tail_ = nullptr;
  count_ = 0;
}

// --- Emitters -----------------------------------------------------------------------------------

float CEmitter::SlotValue(int32_t k, int32_t at) const {
  // Parameters 0 to 6 use the slot of their own number and 10 to 14 use slots 7 to 11, as Init
  // fills them; lightRed, number 11, has slot 8.
  return emiter->Value(k, at, randomSlots[k < 7 ? k : k - 3]);
}

// The entry must be Runnable, since its records are used unchecked. Besides filling the emitter
// this can set kLooping and kFrozen on the system.
void CEmitter::Init(CParticlesEmitter& system, int32_t entry_index, const CEmitter* parent,
                    int32_t seed, int32_t position_index) {
  const CParticleEmitterParams& e = *system.Entry(entry_index);
  const CEmitterParams& p = *system.EmitterRecord(e.emiterIndex);
  const bool emits_emitters = e.emitsEmitters != 0;

  flags = 0;
  if (parent) flags |= kChild;
  if (e.freeze) flags |= kFreeze;
  if (e.holdFlag) flags |= kHoldFlag;
  if (emits_emitters) flags |= kEmitsEmitters;
  emiterIndex = e.emiterIndex;
  emiter = &p;
  particleIndex = emits_emitters ? -1 : e.particleIndex;
  particle = emits_emitters ? nullptr : system.ParticleRecord(e.particleIndex);
  entryIndex = entry_index;
  entry = &e;
  childPositionCounter = 0;

  // The named positions are not resolved to places: the emitters of a multi-position entry stand
  // at the same place and differ only by their random values.
  const auto names = static_cast<int32_t>(std::min<size_t>(p.positionNames.size(), 65536));
  if ((p.coordMode == 2 || p.coordMode == 3) && names > 0) {
    positionIndex = position_index >= 0 && position_index < names ? position_index : 0;
  } else {
    positionIndex = -1;
  }

  if (p.fixedSeed) {
    // The sum is kept to 15 bits: 32000 + 1000 gives 232. Emitters of the same record and seed
    // draw the same numbers.
    const uint32_t start = (static_cast<uint32_t>(p.seed) + static_cast<uint32_t>(seed)) & 0x7fffu;
    random.state = static_cast<uint32_t>(SeededValue(start));
  } else {
    random.state = static_cast<uint32_t>(NextParticleRandom());
  }
  frameRandom.state = random.state;

  // A step number of the system, not a delay: 0.5 s at step 100 gives 115.
  startStep = SaturatingAdd(StepsFromSeconds(e.startDelay), system.stepCounter);
  cycleLength = ClampSteps(p.cycleSteps);
  motionLength = cycleLength;
  // Motion can run at its own pace: 4 s at speed 2 gives 60 steps. Speed 0 would divide by zero
  // and keeps the cycle's length.
  if (p.motionSpeed != 0.0f && p.motionSpeed != 1.0f)
    motionLength = ClampSteps(StepsFromSeconds(p.cycleSeconds / p.motionSpeed));
  pauseSteps = ClampSteps(StepsFromSeconds(e.cycleDelay));
  if (e.repeatMode == 1) {
    // repeats counts the cycles after the first, so a repeatCount of 3 gives 2. The upper limit
    // keeps a large count from meaning forever.
    repeats = std::clamp(e.repeatCount - 1, 0, kRepeatForever - 1);
  } else if (e.repeatMode == 2) {
    repeats = kRepeatForever;
    system.flags |= CParticlesEmitter::kLooping;
  } else {
    repeats = 0;
  }

  // A frozen entry that never emits by itself holds the whole system still.
  const CSCurve& rate = p.curves[2 * EmitterParam::kEmissionRate];
  if (e.freeze && p.noVariation[EmitterParam::kEmissionRate] && rate.constant && rate.value == 0.0f)
    system.flags |= CParticlesEmitter::kFrozen;

  // Draws one value for all three slots or one for each. The order and number of draws in Init
  // matter: an added draw would change each later value of an emitter with a fixed seed.
  auto draw_three = [this](int32_t first, bool separate) {
    randomSlots[first] = static_cast<int16_t>(NextRandom());
    randomSlots[first + 1] = separate ? static_cast<int16_t>(NextRandom()) : randomSlots[first];
    randomSlots[first + 2] = separate ? static_cast<int16_t>(NextRandom()) : randomSlots[first];
  };
  draw_three(0, p.perAxisRandom[0] != 0);
  draw_three(3, p.perAxisRandom[1] != 0);
  randomSlots[6] = static_cast<int16_t>(NextRandom());
  randomSlots[7] = static_cast<int16_t>(NextRandom());
  draw_three(8, p.perAxisRandom[2] != 0);
  randomSlots[11] = static_cast<int16_t>(NextRandom());
  particleSharedRandom = particle && particle->spreadMode == 2 ? NextParticleRandom() : 0;
  transform.reset();

  faceWeights.reset();
  faceWeightsStep = 0;
  if (p.shape == 1) {
    int32_t r[3] = {0, 0, 0};
    const bool none = p.noVariation[EmitterParam::kBoxSizeX] &&
                      p.noVariation[EmitterParam::kBoxSizeY] &&
                      p.noVariation[EmitterParam::kBoxSizeZ];
    if (!none) {
      r[0] = NextRandom();
      r[1] = p.perAxisRandom[3] ? NextRandom() : r[0];
      r[2] = p.perAxisRandom[3] ? NextRandom() : r[0];
    }
    float size[3];
    for (int i = 0; i < 3; ++i) size[i] = p.Value(EmitterParam::kBoxSizeX + i, 0, r[i]);
    faceWeights = std::make_unique<int32_t[]>(6);
    // Built from the sizes at step 0; base and variation can make a size negative, hence fabs.
    BuildFaceWeights(faceWeights.get(), std::fabs(size[0]), std::fabs(size[1]), std::fabs(size[2]),
                     p.faceMask);
  }

  basePosition = position = {};
  baseAngles = angles = {};
  cycleCount = 0;
  step = 0;
  motionStep = 0;
  if (e.randomStart && cycleLength > 0) {
    step = NextRandom() % cycleLength;
    // The motion starts at the same share of its length: step 60 of 90 with a motionLength of 45
    // gives 30. Both factors are below 32768, so the product fits.
    motionStep = motionLength == cycleLength ? step : step * motionLength / cycleLength;
  }
  flags |= kFirstUpdate;
  // Makes the first update handle step 0 itself; without it the emitter would go straight to step
  // 1 and miss a constant rate's burst.
  if (step == 0) flags |= kRestartPending;
  pauseLeft = 0;
  particles.Clear();
  accumulator = 0.0f;
  nextId = 0;
}

bool CEmitter::UpdateParticles() {
  CParticle* previous = nullptr;
  CParticle* p = particles.Head();
  while (p) {
    if (UpdateParticle(*p)) {
      previous = p;
      p = p->next;
    } else {
      p = particles.Remove(previous, p);
    }
  }
  if (particles.Count() == 0) nextId = 0;
  return particles.Count() > 0;
}

// --- The system ---------------------------------------------------------------------------------

CParticlesEmitter::~CParticlesEmitter() {
  // The emitters go first because they point to the definition's records.
  emitters.clear();
  if (definition) definition->Release();
}

const CParticleEmitterParams* CParticlesEmitter::Entry(int32_t index) const {
  if (!definition || index < 0 || index >= static_cast<int32_t>(definition->entries.size()))
    return nullptr;
  return definition->entries[static_cast<size_t>(index)].get();
}

const CEmitterParams* CParticlesEmitter::EmitterRecord(int32_t index) const {
  if (!definition || index < 0 || index >= static_cast<int32_t>(definition->emiterParams.size()))
    return nullptr;
  return definition->emiterParams[static_cast<size_t>(index)].get();
}

const CParticleParams* CParticlesEmitter::ParticleRecord(int32_t index) const {
  if (!definition || index < 0 || index >= static_cast<int32_t>(definition->particleParams.size()))
    return nullptr;
  return definition->particleParams[static_cast<size_t>(index)].get();
}

namespace {

// An entry an emitter can run: its emitter record exists, and so does its particle record
// unless it emits emitters. Entries that point outside the definition's lists are skipped.
bool Runnable(const CParticlesEmitter& system, const CParticleEmitterParams& e) {
  if (!system.EmitterRecord(e.emiterIndex)) return false;
  return e.emitsEmitters || system.ParticleRecord(e.particleIndex) != nullptr;
}

bool IsRootEntry(const CParticlesEmitter& system, const CParticleEmitterParams& e) {
  return e.emiterIndex >= 0 && (e.emitsEmitters || e.particleIndex >= 0) && !e.imageCarrier &&
         !e.excluded && !e.childOnly && Runnable(system, e);
}

}  // namespace

bool CParticlesEmitter::Bind(CSEntity* new_owner, CParticlesMesh* new_definition) {
  owner = new_owner;
  // The new reference is taken before the old one is dropped, so binding the same definition again
  // cannot destroy it in between.
  if (new_definition) new_definition->AddRef();
  if (definition) definition->Release();
  definition = new_definition;
  stepCounter = 0;

  int64_t count = 0;
  const int32_t entry_count = definition ? static_cast<int32_t>(definition->entries.size()) : 0;
  for (int32_t i = 0; i < entry_count; ++i) {
    const CParticleEmitterParams& e = *Entry(i);
    if (IsRootEntry(*this, e)) count += PositionCount(*EmitterRecord(e.emiterIndex));
  }
  flags |= kAllHold;
  seedValue = NextParticleRandom();

  emitters.clear();
  emitters.resize(static_cast<size_t>(std::min<int64_t>(count, kMaxEmittersPerSystem)));
  size_t next = 0;
  for (int32_t i = 0; i < entry_count && next < emitters.size(); ++i) {
    const CParticleEmitterParams& e = *Entry(i);
    if (!IsRootEntry(*this, e)) continue;
    const int32_t n = PositionCount(*EmitterRecord(e.emiterIndex));
    for (int32_t d = 0; d < n && next < emitters.size(); ++d) {
      CEmitter& emitter = emitters[next++];
      emitter.Init(*this, i, nullptr, seedValue, d);
      if (!(emitter.flags & CEmitter::kHoldFlag)) flags &= ~kAllHold;
    }
  }
  return true;
}

bool CParticlesEmitter::Update(bool emit) {
  // The flags are tested in this order, so kFrozen outranks the rest. The early returns leave
  // stepCounter alone, so start delays do not run down meanwhile.
  if (flags & kFrozen) return true;
  if (flags & kParticlesOnly) return UpdateParticlesOnly();
  if (flags & kRelease) {
    for (CEmitter& e : emitters) e.UpdateParticles();
    for (size_t i = 0; i < emitters.size();) {
      if ((emitters[i].flags & CEmitter::kChild) && !UpdateEmitter(static_cast<int32_t>(i), emit)) {
        emitters.erase(emitters.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    return true;
  }
  if ((flags & kHold) && (flags & kAllHold)) {
    for (CEmitter& e : emitters) e.UpdateParticles();
    return true;
  }

  bool alive = false;
  bool all_held = true;
  for (size_t i = 0; i < emitters.size();) {
    CEmitter& e = emitters[i];
    if ((e.flags & CEmitter::kFreeze) && e.particles.Count() > 0) {
      // A frozen emitter with particles is not touched: its particles neither move nor age.
      alive = true;
      ++i;
      continue;
    }
    all_held = false;
    // A waiting or held emitter counts as alive even without particles, or Update could return
    // false before the effect began.
    if (e.startStep > stepCounter || ((flags & kHold) && (e.flags & CEmitter::kHoldFlag))) {
      e.UpdateParticles();
      alive = true;
      ++i;
      continue;
    }
    // Spawning can move the vector, so e must not be used after this call. Children land at the
    // end, where this same loop reaches them in the same step.
    if (UpdateEmitter(static_cast<int32_t>(i), emit)) {
      alive = true;
      ++i;
    } else if (emitters[i].flags & CEmitter::kChild) {
      // The next emitter slides into place i, so i stays. Finished emitters that are not children
      // are kept, and Restart can set them going again.
      emitters.erase(emitters.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // Every emitter is frozen with particles, so nothing is left to advance and later updates can
  // return at once.
  if (all_held && alive) flags |= kFrozen;
  if (stepCounter < std::numeric_limits<int32_t>::max()) ++stepCounter;
  return alive;
}

bool CParticlesEmitter::UpdateParticlesOnly() {
  bool result = (flags & (kRelease | kHold)) != 0;
  for (CEmitter& e : emitters) {
    const bool remain = e.UpdateParticles();
    if (e.startStep > stepCounter) {
      if (remain || !(flags & kParticlesOnly)) result = true;
    } else if (remain) {
      result = true;
    }
  }
  return result;
}

int32_t CParticlesEmitter::LiveParticles() const {
  int32_t live = 0;
  for (const CEmitter& e : emitters) live += e.particles.Count();
  return live;
}

// Returns how many of count may still spawn: 50 asked with 30 free gives 30. The message appears
// once for each definition, as capLogged sits there and not in the system.
int32_t CParticlesEmitter::ParticleRoom(int32_t count) {
  const int32_t room = std::max(0, kMaxParticlesPerSystem - LiveParticles());
  if (count <= room) return count;
  if (definition && !definition->capLogged) {
    definition->capLogged = true;
    ERROR_HERE("particle effect \"%s\" asks for more than %d live particles; the rest are dropped",
               definition->fileName.CStr(), kMaxParticlesPerSystem);
  }
  return room;
}

// Goes by index because spawning can move the emitters. Returns false once the cycles are over and
// no particle is left; until the particles are gone the emitter still updates them.
bool CParticlesEmitter::UpdateEmitter(int32_t index, bool emit) {
  CEmitter* e = &emitters[static_cast<size_t>(index)];
  const CEmitterParams& p = *e->emiter;

  // Between cycles only the particles move.
  if (e->pauseLeft > 0) {
    // kRestartPending stays set through the pause, so the update after it runs step 0.
    --e->pauseLeft;
    e->UpdateParticles();
    return true;
  }

  bool emitting = false;
  if (e->flags & CEmitter::kRestartPending) {
    e->flags &= ~CEmitter::kRestartPending;
    emitting = true;
  } else if (e->step < e->cycleLength) {
    // Steps run from 0 to cycleLength inclusive, so a cycleLength of 30 takes 31 updates.
    ++e->step;
    AdvanceMotion(*e);
    emitting = true;
  } else if (e->cycleCount < e->repeats) {
    AdvanceMotion(*e);
    ++e->cycleCount;
    e->step = 0;
    // Forever never ends: the count runs up to the limit and goes on from 1.
    if (e->cycleCount == e->repeats && e->repeats == kRepeatForever) e->cycleCount = 1;
    if (e->pauseSteps > 0) {
      e->flags |= CEmitter::kRestartPending;
      e->pauseLeft = e->pauseSteps - 1;
      return true;
    }
    emitting = true;
  } else if (e->particles.Count() == 0) {
    return false;
  }

  const bool first = (e->flags & CEmitter::kFirstUpdate) != 0;
  if (first || emitting) {
    const bool position_once = (p.motionFlags & MotionFlag::kPositionOnce) != 0;
    const bool angles_once = (p.motionFlags & MotionFlag::kAnglesOnce) != 0;
    const bool lift = p.options[EmitterOption::kLift] != 0;
    const bool on_ground = p.options[EmitterOption::kOnGround] != 0;
    if (first) {
      e->flags &= ~CEmitter::kFirstUpdate;
      if (!(e->flags & CEmitter::kChild) && p.coordMode == 1) {
        // Placed once at the system's own placement, which is the origin.
        const float z0 = on_ground && !lift ? 0.1f : (lift && !on_ground ? -0.1f : 0.0f);
        // Before the position parameters count: with lift alone, z starts at -0.1 and the 0.1
        // added below brings it back to 0; with on_ground, with or without lift, it ends at 0.1.
        e->basePosition = {0.0f, 0.0f, z0};
        e->transform = std::make_unique<Math::Matrix4>(Math::Matrix4::Identity());
      }
      // A placed emitter (coordMode 1, or a child) starts its once-only values from its base; a
      // child that did not would emit from the effect's origin.
      const bool placed = e->transform != nullptr;
      // Sampled at step 0 and not again: later updates skip the position block below.
      if (position_once) {
        const Math::Vec3 first_position = ParameterTriple(*e, EmitterParam::kPositionX, 0);
        e->position =
            placed ? e->basePosition + ThroughTransform(*e, first_position) : first_position;
        if (placed && lift) e->position.z += 0.1f;
      }
      if (angles_once) {
        const Math::Vec3 first_angles = ParameterTriple(*e, EmitterParam::kAngleX, 0);
        e->angles = placed ? e->baseAngles + first_angles : first_angles;
      }
    }
    if (!position_once) {
      if (e->motionStep == 0 && !first) {
        // The path continues from where the last motion cycle ended, axis by axis.
        Math::Vec3 drift = ParameterTriple(*e, EmitterParam::kPositionX, e->motionLength) -
                           ParameterTriple(*e, EmitterParam::kPositionX, 0);
        if (p.motionFlags & MotionFlag::kNoDriftX) drift.x = 0.0f;
        if (p.motionFlags & MotionFlag::kNoDriftY) drift.y = 0.0f;
        if (p.motionFlags & MotionFlag::kNoDriftZ) drift.z = 0.0f;
        // A path from 0 to 5 moves the base by 5 each motion cycle; an axis with its no-drift flag
        // jumps back to its start instead. The flags act on the emitter's own axes, so they are
        // applied before the transform.
        e->basePosition = e->basePosition + ThroughTransform(*e, drift);
      }
      e->position =
          e->basePosition +
          ThroughTransform(*e, ParameterTriple(*e, EmitterParam::kPositionX, e->motionStep));
      if (lift) e->position.z += 0.1f;
    }
    if (!angles_once) {
      if (e->motionStep == 0 && !first) {
        e->baseAngles = e->baseAngles +
                        ParameterTriple(*e, EmitterParam::kAngleX, e->motionLength) -
                        ParameterTriple(*e, EmitterParam::kAngleX, 0);
      }
      e->angles = e->baseAngles + ParameterTriple(*e, EmitterParam::kAngleX, e->motionStep);
    }
  }

  if (emitting) {
    if (emit) {
      // A constant rate is one burst a cycle: its constant counts at step 0 only.
      auto rate_curve = [e](const CSCurve& c) {
        if (c.constant) return e->step == 0 ? c.value : 0.0f;
        return c.Sample(e->step);
      };
      // Fractions carry over: 0.4 a step gives 0.4, 0.8, 1.2, so one spawn at the third step and
      // 0.2 left.
      e->accumulator +=
          RandomisedValue(rate_curve(p.curves[2 * EmitterParam::kEmissionRate]),
                          rate_curve(p.curves[2 * EmitterParam::kEmissionRate + 1]),
                          e->randomSlots[6], p.noVariation[EmitterParam::kEmissionRate] != 0);
    }
    // A NaN would stay in the sum for good and stop all further emission.
    if (!std::isfinite(e->accumulator)) e->accumulator = 0.0f;
    if (e->accumulator >= 1.0f) {
      const float whole = std::floor(e->accumulator);
      e->accumulator -= whole;
      const int32_t asked = whole >= 1e9f ? 1000000000 : static_cast<int32_t>(whole);
      if (e->flags & CEmitter::kEmitsEmitters) {
        const int32_t n = std::min(asked, kMaxEmittersPerSystem);
        for (int32_t i = 0; i < n; ++i) SpawnChildEmitters(index);
      } else {
        const int32_t n = ParticleRoom(asked);
        for (int32_t i = 0; i < n; ++i) SpawnParticle(emitters[static_cast<size_t>(index)]);
      }
      // Child emitters may have moved the vector. p stays valid, because it lies in the
      // definition.
      e = &emitters[static_cast<size_t>(index)];
    }
  }

  e->UpdateParticles();
  return emitting || e->cycleCount < e->repeats || e->particles.Count() > 0;
}

int32_t CParticlesEmitter::FindEntryByName(const CSString& name) const {
  if (!definition) return -1;
  for (size_t i = 0; i < definition->entries.size(); ++i) {
    if (SameTextIgnoringCase(definition->entries[i]->name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Tells whether a can be reached from b through child names, or is b itself. Also true when the
// walk meets some entry twice, even by two separate paths; SpawnChildEmitters then skips that
// child.
bool CParticlesEmitter::IsAncestor(int32_t a, int32_t b) const {
  const CParticleEmitterParams* from = Entry(b);
  if (!Entry(a) || !from) return false;
  if (a == b) return true;
  if (!from->emitsEmitters) return false;
  // Each entry is visited once; meeting one again means the names run in a loop.
  std::vector<bool> visited(definition->entries.size(), false);
  std::vector<int32_t> pending{b};
  visited[static_cast<size_t>(b)] = true;
  while (!pending.empty()) {
    const CParticleEmitterParams& entry = *Entry(pending.back());
    pending.pop_back();
    for (const CSString& name : entry.childNames) {
      const int32_t j = FindEntryByName(name);
      if (j < 0) continue;
      if (j == a || visited[static_cast<size_t>(j)]) return true;
      visited[static_cast<size_t>(j)] = true;
      if (Entry(j)->emitsEmitters) pending.push_back(j);
    }
  }
  return false;
}

bool CParticlesEmitter::SpawnChildEmitters(int32_t index) {
  const int32_t parent_entry = emitters[static_cast<size_t>(index)].entryIndex;
  std::vector<int32_t> children;
  for (const CSString& name : Entry(parent_entry)->childNames) {
    const int32_t j = FindEntryByName(name);
    // A child that leads back to its parent's entry would spawn without end.
    if (j < 0 || IsAncestor(parent_entry, j) || !Runnable(*this, *Entry(j))) continue;
    children.push_back(j);
  }
  if (children.empty()) return false;
  // One seed for the whole batch, drawn before the room is known, so a full system does not shift
  // the parent's later random values.
  const int32_t seed = emitters[static_cast<size_t>(index)].NextRandom();
  const size_t room = static_cast<size_t>(
      std::max<int64_t>(0, kMaxEmittersPerSystem - static_cast<int64_t>(emitters.size())));
  if (children.size() > room) children.resize(room);
  if (children.empty()) return false;

  const size_t first = emitters.size();
  emitters.resize(first + children.size());
  // Taken only after resize, which can move the emitters; the loop itself adds none, so the
  // reference stays valid.
  CEmitter& parent = emitters[static_cast<size_t>(index)];
  for (size_t k = 0; k < children.size(); ++k) {
    const CEmitterParams& p = *EmitterRecord(Entry(children[k])->emiterIndex);
    const auto names = static_cast<int32_t>(std::min<size_t>(p.positionNames.size(), 65536));
    int32_t position_index = 0;
    if ((p.coordMode == 2 || p.coordMode == 3) && names >= 2) {
      // Goes round the names: with 3 of them children get 0, 1, 2, 0. The counter is shared by all
      // children of the parent.
      position_index = parent.childPositionCounter % names;
      parent.childPositionCounter = (parent.childPositionCounter + 1) % names;
    }
    CEmitter& child = emitters[first + k];
    child.Init(*this, children[k], &parent, seed, position_index);
    // Comes after Init, which resets the base position and the transform.
    PlaceChildEmitter(child, parent);
  }
  return true;
}

// Puts the emitters where they would be at step 0 of the system. Particles, accumulator and
// cycleCount are left as they are.
void CParticlesEmitter::Restart() {
  for (CEmitter& e : emitters) {
    // The steps already run at step 0, positive for a negative startStep. Taken in 64 bits because
    // the lowest int32_t has no positive counterpart.
    const int64_t d = -int64_t{e.startStep};
    e.pauseLeft = 0;
    if (d <= 0) {
      e.flags |= CEmitter::kRestartPending;
      e.step = e.motionStep = 0;
    } else if (d <= e.cycleLength) {
      e.step = static_cast<int32_t>(d);
      e.motionStep = static_cast<int32_t>(d % (e.motionLength + 1));
      e.flags &= ~CEmitter::kRestartPending;
    } else {
      const int64_t motion = d % (e.motionLength + 1);
      int64_t s = 0;
      if (e.pauseSteps > 0) {
        // A cycle of 30 with a pause of 10 repeats every 41 steps: d = 50 gives step 9, while 75
        // gives 34, inside the pause, and so starts at 0.
        s = d % (e.pauseSteps + e.cycleLength + 1);
        if (s > e.cycleLength) s = 0;
      } else {
        s = d % (e.cycleLength + 1);
      }
      e.step = static_cast<int32_t>(s);
      // With equal lengths the motion stood still in the pauses too, so it follows the step; the
      // plain remainder would count the pauses in.
      e.motionStep = e.motionLength == e.cycleLength && e.pauseSteps > 0
                         ? e.step
                         : static_cast<int32_t>(motion);
      if (s == 0) {
        e.flags |= CEmitter::kRestartPending;
      } else {
        e.flags &= ~CEmitter::kRestartPending;
      }
    }
  }
  stepCounter = 0;
}

}  // namespace Particles
