#pragma once
// The running particle system of one effect: a CParticlesEmitter bound to an effect definition,
// its emitters (CEmitter) and their particles (CParticle). One Update is one fixed step of 1/30 s
// of effect time. Every emitter runs its own cycle (start delay, cycle length, repeats, pause
// between cycles), moves along its position and angle curves and emits particles, or child
// emitters, at the rate its curve gives. All state is in the effect's own frame; the drawing
// places it through the owner. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math3d.h"
#include "particles/effect_definition.h"
#include "particles/effect_records.h"
#include "particles/entity.h"
#include "particles/particle_math.h"
#include "particles/particle_random.h"

namespace Particles {

// Live particles one system holds at most; emission beyond it is dropped (and reported once per
// definition), so a rate curve that asks for millions a step cannot exhaust memory.
inline constexpr int32_t kMaxParticlesPerSystem = 16384;
// Emitters one system holds at most, child emitters included.
inline constexpr int32_t kMaxEmittersPerSystem = 256;
// The repeat count that means forever.
inline constexpr int32_t kRepeatForever = 0x7fff;
// One step of effect time in seconds, as the layer computes with it.
inline constexpr float kStepSeconds = 0.033333335f;

// One particle.
struct CParticle {
  CParticle* next = nullptr;  // the following particle of its emitter
  int32_t life = 0;           // steps
  int32_t frameRate = 0;      // thousandths of a frame per step
  int32_t frameCount = 0;     // frames of the animation; negative for a descending range
  uint8_t localMatrix = 0;    // the matrix is relative to the emitter
  std::unique_ptr<Math::Matrix4> matrix;  // static particles only
  int16_t random[14] = {};  // random values of the particle parameters (ParticleParam::kRandomSlot)
  float speedScale = 0.0f;  // at emission; for moving particles then the accumulated gravity drop
  float sizeScale = 0.0f;
  Math::Vec3 velocity;  // per step
  uint8_t meshIndex = 0;
  int16_t id = 0;                // running number within its emitter
  uint32_t tint = 0xffffffff;    // packed A8R8G8B8 from a point list; all bits set: none
  int32_t frameAccumulator = 0;  // thousandths of a frame
  int32_t frame = 0;
  int32_t age = -1;  // steps lived; -1 until the first step
  Math::Vec3 position;
  float heading = 0.0f;  // 256-step angles
  float pitch = 0.0f;
  float roll = 0.0f;
};

// An emitter's particles in emission order. Their slots are carved from blocks the list keeps
// until it is destroyed: a removed particle's slot goes on a free list for the next emission, so
// a running effect allocates only when its live count outgrows every slot it had before.
class ParticleList {
 public:
  ParticleList() = default;
  ParticleList(const ParticleList&) = delete;
  ParticleList& operator=(const ParticleList&) = delete;
  ParticleList(ParticleList&& other) noexcept;
  ParticleList& operator=(ParticleList&& other) noexcept;
  ~ParticleList() = default;

  // A new particle in a free slot, not in the list until appended.
  CParticle* NewParticle();
  // Appends a particle NewParticle gave.
  void Append(CParticle* particle);
  // Unlinks the particle that follows previous (the head for a null previous) and frees its
  // slot; the particle after it, or null.
  CParticle* Remove(CParticle* previous, CParticle* particle);
  // Frees every slot; the blocks stay.
  void Clear();

  CParticle* Head() const { return head_; }
  CParticle* Tail() const { return tail_; }
  int32_t Count() const { return count_; }
  // Slots in all blocks, used or free.
  int32_t Capacity() const { return capacity_; }

 private:
  // The slot back to a new particle's state, on the free list.
  void FreeSlot(CParticle* particle);

  std::vector<std::unique_ptr<CParticle[]>> blocks_;
  CParticle* free_ = nullptr;  // linked through next
  CParticle* head_ = nullptr;
  CParticle* tail_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class CParticlesEmitter;

// One running emitter.
struct CEmitter {
  enum : uint16_t {
    kEmitsEmitters = 0x1,  // each emission spawns child emitters
    kChild = 0x2,          // created by a parent emitter
    kFreeze = 0x4,
    kHoldFlag = 0x8,
    kRestartPending = 0x20,  // the next update starts the cycle without advancing
    kFirstUpdate = 0x40,
  };

  // Binds the emitter to entry entry_index of the system's definition (parent null for a root
  // emitter) and puts it at the start of its cycle. seed is the system's seed value for a root
  // emitter and the parent's random value for a child.
  void Init(CParticlesEmitter& system, int32_t entry_index, const CEmitter* parent, int32_t seed,
            int32_t position_index);
  // One main-generator draw, 0..32767.
  int32_t NextRandom() { return random.Next(); }
  // Steps every particle and removes the dead; true when particles remain.
  bool UpdateParticles();
  // One step of one particle; false when it must be removed.
  bool UpdateParticle(CParticle& particle);
  // The sprite-frame state of a new particle.
  void InitParticleFrame(CParticle& particle);
  // Advances the particle's frame; at the end of every particle step.
  void AnimateParticleFrame(CParticle& particle);

  // Emitter parameter k at the emitter's current step with its own random value (slots 0-11:
  // parameters 0-6 and the light parameters 10-14).
  float SlotValue(int32_t k, int32_t step) const;

  uint16_t flags = 0;
  int32_t emiterIndex = -1;
  const CEmitterParams* emiter = nullptr;
  int32_t particleIndex = -1;
  const CParticleParams* particle = nullptr;  // null for kEmitsEmitters
  int32_t entryIndex = -1;
  const CParticleEmitterParams* entry = nullptr;
  int32_t childPositionCounter = 0;
  int32_t positionIndex = -1;
  int32_t startStep = 0;
  int32_t cycleLength = 0;
  int32_t motionLength = 0;
  int32_t pauseSteps = 0;
  int32_t repeats = 0;  // kRepeatForever: forever
  int16_t randomSlots[12] = {};
  int32_t particleSharedRandom = 0;
  std::unique_ptr<Math::Matrix4> transform;
  std::unique_ptr<int32_t[]> faceWeights;  // six cumulative weights, box-surface emitters only
  int32_t faceWeightsStep = 0;
  Math::Vec3 basePosition;
  Math::Vec3 baseAngles;  // heading, pitch, roll
  ParticleRandomGenerator random;
  ParticleRandomGenerator frameRandom;
  Math::Vec3 position;
  Math::Vec3 angles;  // heading, pitch, roll: 256-step angles
  int32_t cycleCount = 0;
  int32_t step = 0;
  int32_t motionStep = 0;
  int32_t pauseLeft = 0;
  ParticleList particles;
  float accumulator = 0.0f;
  int16_t nextId = 0;
};

class CParticlesEmitter {
 public:
  enum : uint16_t {
    kRelease = 0x1,
    kHold = 0x2,
    kParticlesOnly = 0x4,
    kFrozen = 0x8,
    kLooping = 0x10,  // some emitter repeats forever
    kAllHold = 0x40,
  };

  CParticlesEmitter() = default;
  virtual ~CParticlesEmitter();
  CParticlesEmitter(const CParticlesEmitter&) = delete;
  CParticlesEmitter& operator=(const CParticlesEmitter&) = delete;

  // Attaches the owner and the definition (taking a count on it, releasing the previous one) and
  // builds the emitters of its root entries. Always true.
  bool Bind(CSEntity* owner, CParticlesMesh* definition);
  // One step; false when every emitter has finished and the system is not frozen.
  virtual bool Update(bool emit);
  // Every emitter back to the start of its cycle, the step counter to 0; cycle counts,
  // particles, positions and emission accumulators stay.
  void Restart();
  // Steps the particles of every emitter without emission.
  bool UpdateParticlesOnly();
  // One emitter's step; false when it has finished.
  bool UpdateEmitter(int32_t index, bool emit);
  // One emission of a kEmitsEmitters emitter; false when no child was created.
  bool SpawnChildEmitters(int32_t index);
  // Emits one particle; false only for a box-surface emitter without faces.
  bool SpawnParticle(CEmitter& emitter);
  // Places a child right after its Init, like a static particle of the parent.
  void PlaceChildEmitter(CEmitter& child, CEmitter& parent);
  // The first entry of the definition named so, whatever the letter case; -1 for none.
  int32_t FindEntryByName(const CSString& name) const;
  // Whether entry a can be reached from entry b by child names (or the walk meets a loop).
  bool IsAncestor(int32_t a, int32_t b) const;

  // Live particles of all emitters.
  int32_t LiveParticles() const;
  const CParticleEmitterParams* Entry(int32_t index) const;
  const CEmitterParams* EmitterRecord(int32_t index) const;
  const CParticleParams* ParticleRecord(int32_t index) const;

  // The drawing (particle_draw.cpp). Draw queues the quads of every drawn particle for this
  // frame's flush; the sprite drawers return false when the particle was too transparent.
  void Draw();
  bool DrawSprites(CEmitter& emitter, CParticle& particle, const CParticleParams& params);
  bool DrawPathSprite(CEmitter& emitter, CParticle& particle, const CParticleParams& params);
  bool DrawTrailSegment(CParticle& a, CParticle& b, const CParticleParams& params, bool first);
  bool DrawJoinedTrailSegment(CParticle& a, CParticle& b, CParticle* c,
                              const CParticleParams& params, bool first);
  // Places the mesh entity of every drawn particle of render type 0.
  void DrawMeshParticles();
  bool DrawMeshParticle(CEmitter& emitter, CParticle& particle, const CParticleParams& params);
  // The box of a system that draws beams: the point and the target (true, merge cleared);
  // false, with the box untouched, for any other system.
  bool ComputeBounds(const Vec4& point, Box4& box, bool& merge_definition_box);
  // Places the lights of the emitters that run with light parameters this frame.
  void EmitLights();
  void EmitLight(CEmitter& emitter);

  uint16_t flags = 0;
  CSEntity* owner = nullptr;             // not owned
  CParticlesMesh* definition = nullptr;  // one count held
  Math::Vec3 placement;                  // the system's own placement: zero in this system
  uint8_t placementAngles[3] = {};
  Math::Vec4 target;  // the point beams aim at: zero in this system
  int32_t stepCounter = 0;
  std::vector<CEmitter> emitters;
  int32_t seedValue = 0;

 private:
  // Room under kMaxParticlesPerSystem for count more particles; reports the cap once.
  int32_t ParticleRoom(int32_t count);
};

// The texture and the corner texture coordinates of a particle's current frame. Corners in
// grid order: c0 = (ua, va), c1 = (ua, vb), c2 = (ub, va), c3 = (ub, vb) before flips and turns.
struct FrameUV {
  CSTexture* texture = nullptr;
  float u[4] = {};
  float v[4] = {};
};
// stop: for trails, the particle where the count of following particles ends (null: the end).
FrameUV ParticleFrameUV(const CParticleParams& params, const CParticle& particle,
                        const CParticle* stop);

// The beam of one particle of render type 6 toward the target, in the current emitter frame;
// false when nothing was queued.
bool DrawParticleBeam(const Math::Vec4& target, CParticle& particle, const CParticleParams& params);

// The six cumulative 15-bit weights of the faces of a box of size (sx, sy, sz) standing on
// z = 0, by area (or by edge length for a flat box), for the faces the mask enables.
void BuildFaceWeights(int32_t* weights, float sx, float sy, float sz, int32_t face_mask);

// The particle layer's wind (x, y); nothing in the system changes it from zero.
Math::Vec3& ParticleWind();

}  // namespace Particles
