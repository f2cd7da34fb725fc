#pragma once
// The parameter records of an effect definition as they sit in memory: emitter records (where,
// when and how much an emitter emits), particle records (how a particle lives, moves and looks),
// entries (which emitter record drives which particle record, with timing and children), the
// settings block, and their building blocks: cached records, curves and named key arrays.
// Records are made by the effect file reader and only read while effects run. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cs_string.h"
#include "particles/cs_array.h"
#include "particles/entity.h"

namespace Graphics {
class Texture2D;
}  // namespace Graphics

namespace Particles {

// Turns a random value 0..32767 into 0 to about 1.00003: the single-precision value nearest
// 1/32766.
inline constexpr float kRandomFactor = 3.05194408e-05f;

// A record kept in one of the layer's caches: counted by its users, and deleted by the cache's
// purge only after it has been without users for a while.
struct CachedRecord {
  int32_t refCount = 1;
  int32_t idleFrames = 0;  // frames since the count last reached 0

  void AddRef() { ++refCount; }
  // Drops one count; at 0 the purge delay starts. Never deletes.
  void Release() {
    if (--refCount == 0) idleFrames = 0;
  }
};

// A curve of float samples, or a constant.
struct CSCurve {
  CSArray<float> samples;
  uint8_t constant = 0;  // non-zero: the curve is `value` everywhere
  float value = 0.0f;

  // A particle-record curve at age t of a life of T steps: the samples spread evenly over the
  // life, the first at age 0 and the last at age T (and after it), interpolated between. 0 for
  // a non-constant curve without samples.
  float Evaluate(int32_t t, int32_t life) const;
  // An emitter-record curve at step i: the i-th sample, or the constant. A curve shorter than
  // asked gives its last sample, and one without samples 0.
  float Sample(int32_t i) const;
};

struct CurveKey {
  float values[5];
};

// Keys with a name. The reader keeps only the name.
struct CSNamedKeyArray {
  CSArray<CurveKey> keys;
  CSString name;
};

// base + (variation x random) x kRandomFactor, in single precision, or base alone when the
// parameter takes no variation.
float RandomisedValue(float base, float variation, int32_t random, bool no_variation);

// Seconds to steps of 1/30 s: s x 30 in single precision truncated toward zero, plus 1 when the
// fraction left is above 0.5 (so 0.5 rounds down and negative values truncate). Saturates at
// the int32 range; NaN gives 0.
int32_t StepsFromSeconds(float seconds);

// Truncation toward zero that stays defined for NaN (0) and for values outside int32 (the
// nearest end).
int32_t TruncateToInt(float value);

// The names and flag order of one kind of record's parameters; parameter k uses curves 2k (base)
// and 2k + 1 (variation) and the no-variation flag noVariationIndex[k].
struct ParameterTable {
  int32_t count;
  const char* const* names;
  const int8_t* noVariationIndex;
};

namespace EmitterParam {
enum : int32_t {
  kPositionX,
  kPositionY,
  kPositionZ,
  kAngleX,  // heading
  kAngleY,  // pitch
  kAngleZ,  // roll
  kEmissionRate,
  kSpeedScale,
  kSizeScale,
  kLifeScale,
  kLightAmount,
  kLightRed,
  kLightGreen,
  kLightBlue,
  kLightIntensity,
  kBoxSizeX,
  kBoxSizeY,
  kBoxSizeZ,
  kHeadingMin,
  kHeadingMax,
  kPitchMin,
  kPitchMax,
  kCount
};
}  // namespace EmitterParam

namespace ParticleParam {
enum : int32_t {
  kOffsetX,
  kOffsetY,
  kOffsetZ,
  kWidth,
  kHeight,
  kDepthScale,
  kColourRed,
  kColourGreen,
  kColourBlue,
  kColourAlpha,
  kHeading,
  kPitch,
  kRoll,
  kSpeedOverLife,
  kCount
};
// The particle's random slot of each parameter.
inline constexpr int8_t kRandomSlot[kCount] = {0, 1, 2, 11, 12, 13, 6, 7, 8, 9, 3, 4, 5, 10};
}  // namespace ParticleParam

inline constexpr int32_t kSettingsParamCount = 6;

extern const ParameterTable kEmitterParameters;
extern const ParameterTable kParticleParameters;
extern const ParameterTable kSettingsParameters;

// The settings block of an effect file. Nothing the system does depends on it; it is kept.
struct EffectSettings {
  uint8_t extendedFlag = 0;  // stored from revision 4 on
  uint8_t scaleFlag = 0;     // the definition's lengths are scaled by the system scale (1)
  int32_t intPair[2] = {};
  float floatPair[2] = {};
  int32_t intValue = 0;
  float vectorA[3] = {};
  uint8_t flagA = 0;
  float vectorB[3] = {};
  uint8_t flagsB[3] = {};
  CSNamedKeyArray keyArrays[2 * kSettingsParamCount];
  CSCurve curves[2 * kSettingsParamCount];
  uint8_t noVariation[kSettingsParamCount] = {};
  int32_t endValue = 0;
};

// Emitter option indices.
namespace EmitterOption {
enum : int32_t {
  kBitmapKeyBlack = 0,
  kBitmapColours = 1,
  kFaceYaw = 2,
  kFacePitch = 3,
  kFaceFixedDirection = 4,
  kOnGround = 5,
  kLift = 6,
  kLightEnabled = 10,
  kCount = 11
};
}  // namespace EmitterOption

// Emitter motion flags.
namespace MotionFlag {
enum : int32_t {
  kPositionOnce = 0x1,
  kAnglesOnce = 0x2,
  kBoxFixed = 0x4,
  kRadiusAlongDirection = 0x8,
  kNoDriftX = 0x100,
  kNoDriftY = 0x200,
  kNoDriftZ = 0x400,
};
}  // namespace MotionFlag

// Particle flags.
namespace ParticleFlag {
enum : int32_t {
  kPlainGroundPosition = 0x1,  // also: the offset curves are not applied
  kNoRotationCurves = 0x2,
  kSizeFromScale = 0x4,
  kWhite = 0x8,
  kNoSpeedCurve = 0x10,
};
}  // namespace ParticleFlag

// A cached list of points picked from a bitmap (one per selected pixel: row x 65536 + column),
// with a colour per point when asked for.
struct BitmapPointList : CachedRecord {
  CSArray<uint32_t> points;
  CSArray<uint32_t> colours;  // A8R8G8B8
  int32_t width = 0;
  int32_t height = 0;
  CSString key;
};

// A cached named image; nothing in the system makes one, so lookups never find any.
struct NamedImage : CachedRecord {
  CSString name;
};

// A particle texture: a share of a texture the texture loader keeps in its own cache.
class CSTexture {
 public:
  explicit CSTexture(std::shared_ptr<Graphics::Texture2D> texture) : texture_(std::move(texture)) {}
  CSTexture(const CSTexture&) = delete;
  CSTexture& operator=(const CSTexture&) = delete;
  const std::shared_ptr<Graphics::Texture2D>& Texture() const { return texture_; }

 private:
  std::shared_ptr<Graphics::Texture2D> texture_;
};

// Where, when and how much an emitter emits. Fields in file order.
class CEmitterParams {
 public:
  CEmitterParams() = default;
  CEmitterParams(const CEmitterParams&) = delete;
  CEmitterParams& operator=(const CEmitterParams&) = delete;
  ~CEmitterParams();

  // Parameter k at step i (the step of the emitter's cycle or motion) with its random value.
  float Value(int32_t k, int32_t step, int32_t random) const;

  CSString name;
  CSString secondName;
  float cycleSeconds = 0.0f;  // length of one emitter cycle
  int32_t cycleSteps = 0;     // the same in steps of 1/30 s
  int32_t coordMode = 0;      // 1: placed once, in world coordinates; 2, 3: one emitter per name
  std::vector<CSString> positionNames;
  int32_t shape = 0;          // 0 sector, 1 box surface, 2 rectangle or bitmap, 3 point
  float shapeValues[8] = {};  // [0] radius
  int32_t faceMask = 0;       // box surface faces, bits 0 to 5
  float shapeExtra[2] = {};
  CSString bitmapName;
  uint8_t options[EmitterOption::kCount] = {};
  int32_t emitFlags = 0;  // bit 3: lights follow the emitter's angles
  float auxValues[6] = {};
  CSString thirdName;
  float auxValues2[3] = {};
  uint8_t auxFlag = 0;
  float motionSpeed = 0.0f;  // motion time scale
  float auxValues3[3] = {};
  uint8_t auxFlag2 = 0;
  float auxValues4[5] = {};
  uint8_t beamFollowsEmitter = 0;
  uint8_t liftFlag = 0;
  uint8_t fixedSeed = 0;  // seed the emitter from `seed`, not from the layer's generator
  int32_t seed = 0;
  float proximityValue = 0.0f;
  float proximitySeconds = 0.0f;
  uint8_t perAxisRandom[5] = {};
  CSNamedKeyArray keyArrays[2 * EmitterParam::kCount];
  CSCurve curves[2 * EmitterParam::kCount];
  uint8_t noVariation[EmitterParam::kCount] = {};
  int32_t motionFlags = 0;  // MotionFlag

  // Set after reading for a bitmap shape; one count held.
  BitmapPointList* pointList = nullptr;
};

// How a particle is drawn; the values are the effect files' renderType.
enum class RenderType : int32_t {
  kMesh = 0,
  kFacingSprite = 1,  // faces the camera, turned by its heading
  kOrientedSprite = 2,
  kDepthSprite = 3,  // oriented, moved toward the camera by depthOffset
  kNone = 4,
  kTrail = 5,
  kBeam = 6,
  kStreak = 7,  // a line along the motion, widened toward the camera when queued
  kPathSprite = 8,
};

// How a particle lives, moves and looks. Fields in file order.
class CParticleParams {
 public:
  RenderType Render() const { return static_cast<RenderType>(renderType); }
  int32_t TextureCount() const { return static_cast<int32_t>(textures.size()); }
  int32_t MeshCount() const { return static_cast<int32_t>(meshEntities.size()); }

  // Parameter k at age t of a life of `life` steps, with the particle's random slots.
  float Value(int32_t k, int32_t age, int32_t life, const int16_t* random_slots) const;

  CSString name;
  CSString secondName;
  float lifeSeconds = 0.0f;
  int32_t lifeSteps = 0;
  int32_t space = 0;       // 0 emitter-local, 1 world with the ground rules, 2 system
  int32_t renderType = 0;  // a RenderType, as the file stores it
  CSString modelName;
  float widthFactor = 0.0f;
  float heightFactor = 0.0f;
  float depthOffset = 0.0f;
  float pivotX = 0.0f;
  float pivotY = 0.0f;
  uint8_t pivotInSizeUnits = 0;
  float trailWidth = 0.0f;
  float frameSpan = 0.0f;
  int32_t trailMode = 0;
  std::vector<CSString> textureNames;
  std::vector<CSString> unusedNames;  // a string array of the file that the reader drops
  int32_t uvMode = 0;                 // 1: the fixed rectangle uvRect, no frames
  int32_t auxInt = 0;
  int32_t frameColumns = 0;
  int32_t frameRows = 0;
  int32_t firstFrame = 0;
  int32_t lastFrame = 0;
  int32_t animMode = 0;  // 1: timed frames, else spread over the life
  uint8_t randomStartFrame = 0;
  uint8_t pingPong = 0;
  float uvRect[4] = {};
  uint8_t alphaBlend = 0;  // true: alpha blending, false: additive
  float auxFloat = 0.0f;
  uint8_t auxFlag = 0;
  uint8_t colourUnmodulated = 0;
  float framesPerSecond = 0.0f;
  uint8_t flipU = 0;
  uint8_t flipV = 0;
  int32_t uvRotation = 0;  // quarter turns of the texture corners
  int32_t spreadMode = 0;  // source of random slots 6 to 8
  uint8_t perAxisRandom[3] = {};
  int32_t isStatic = 0;
  float gravity = 0.0f;
  float speed = 0.0f;
  float jitter = 0.0f;
  float extraVelocity[3] = {};  // units per second
  float windFactor = 0.0f;
  uint8_t headingFromVelocity = 0;
  uint8_t pitchFromVelocity = 0;
  uint8_t useRollCurve = 0;
  uint8_t groundTest = 0;
  uint8_t onGround = 0;
  uint8_t sunk = 0;
  float auxValues[3] = {};
  uint8_t auxFlag2 = 0;
  float auxValues2[3] = {};
  uint8_t auxFlag3 = 0;
  float auxValues3[3] = {};
  uint8_t auxFlag4 = 0;
  CSNamedKeyArray keyArrays[2 * ParticleParam::kCount];
  CSCurve curves[2 * ParticleParam::kCount];
  uint8_t noVariation[ParticleParam::kCount] = {};  // in flag order (kParticleParameters)
  int32_t particleFlags = 0;                        // ParticleFlag
  int32_t sortLayer = 0;
  uint8_t endFlag1 = 0;
  uint8_t endFlag2 = 0;

  // Set after reading: one mesh entity per model (mesh particles only); one texture per name for
  // the others (null where the texture did not load).
  std::vector<std::unique_ptr<CSEntity>> meshEntities;
  std::vector<std::unique_ptr<CSTexture>> textures;
};

// One emitter entry: which records it binds, its timing and its children. Fields in file order.
class CParticleEmitterParams {
 public:
  CSString name;  // children are found by it, whatever the letter case
  CSString secondName;
  CSString thirdName;
  CSString fourthName;
  int32_t emiterIndex = -1;    // into the emitter records; -1 none
  int32_t particleIndex = -1;  // into the particle records; -1 none
  float startDelay = 0.0f;     // seconds before the first cycle
  int32_t repeatMode = 0;      // 1 repeatCount times, 2 forever, other: once
  int32_t repeatCount = 1;
  float cycleDelay = 0.0f;  // seconds of pause between cycles
  uint8_t randomStart = 0;
  uint8_t freeze = 0;
  uint8_t imageCarrier = 0;
  uint8_t excluded = 0;
  uint8_t holdFlag = 0;
  uint8_t entryFlagB = 0;
  uint8_t emitsEmitters = 0;
  std::vector<CSString> childNames;
  uint8_t childOnly = 0;  // started only as a child
  uint8_t entryFlagC = 1;
};

}  // namespace Particles
