// One particle's step: ageing, motion under gravity, a speed curve, wind and jitter, its angles,
// the ground test and the sprite frame; and the texture coordinates of its frame.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "particles/drawing_transforms.h"
#include "particles/emitter_runtime.h"
#include "platform/process_state.h"

namespace Particles {

namespace {

constexpr float kGravityPerStep = 0.0011111111f;  // 1/900: per-second units into steps squared

// x and y truncated, z as it is: outside when below either axis or not above the ground.
bool IsInsidePositiveOctant(int32_t x, int32_t y, float z) {
  return !(x < 0 || y < 0 || z <= 0.0f);
}

int32_t PositiveModulo(int32_t value, int32_t count) {
  const int32_t r = value % count;
  return r < 0 ? r + count : r;
}

int32_t ClampToInt(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, -(int64_t{1} << 30), int64_t{1} << 30));
}

}  // namespace

ParticleRandomGenerator& ParticleRandom() {
  return platform::ProcessState<ParticleRandomGenerator>();
}

int32_t NextParticleRandom() {
  return ParticleRandom().Next();
}

void ResetParticleRandom() {
  ParticleRandom().state = 0;
}

Math::Vec3& ParticleWind() {
  struct Wind {
    Math::Vec3 value;
  };
  return platform::ProcessState<Wind>().value;
}

bool CEmitter::UpdateParticle(CParticle& p) {
  const CParticleParams& q = *particle;
  ++p.age;
  if (p.age > p.life) return false;

  if (!q.isStatic) {
    const float g = q.gravity * kGravityPerStep;
    const bool speed_curve = !(q.particleFlags & ParticleFlag::kNoSpeedCurve);
    const float s =
        speed_curve ? q.Value(ParticleParam::kSpeedOverLife, p.age, p.life, p.random) : 1.0f;
    // The fall is a closed form of the age; the particle keeps the drop so far and moves by the
    // difference.
    const float age_squared = speed_curve ? static_cast<float>(p.age) * static_cast<float>(p.age)
                                          : static_cast<float>(p.age * p.age);
    const float drop = -(age_squared * (s * s) * g * 0.5f);
    const float fall = drop - p.speedScale;
    p.speedScale = drop;
    Math::Vec3 d{p.velocity.x * s, p.velocity.y * s, p.velocity.z * s + fall};

    const int32_t dx = TruncateToInt(d.x);
    const int32_t dy = TruncateToInt(d.y);
    if (q.headingFromVelocity) p.heading = static_cast<float>(BinaryHeading(dx, dy, 0, 0) & 255);
    if (q.pitchFromVelocity) {
      const float up = p.age == 0 ? d.z - s * s * g * 0.5f : d.z;
      p.pitch = static_cast<float>(
          BinaryElevation(ApproxHorizontalLength(dx, dy), TruncateToInt(up)) & 255);
    }
    if (q.useRollCurve && !(q.particleFlags & ParticleFlag::kNoRotationCurves))
      p.roll = q.Value(ParticleParam::kRoll, p.age, p.life, p.random);
    if (q.windFactor != 0.0f) {
      d.x += q.windFactor * ParticleWind().x;
      d.y += q.windFactor * ParticleWind().y;
    }
    if (q.jitter != 0.0f) {
      // About -j/60 .. +j/60 per axis and step, sideways only.
      const auto r1 = static_cast<float>(NextRandom());
      const auto r2 = static_cast<float>(NextRandom());
      d.x += q.jitter * (r1 * 1.0173147e-06f - 0.016666668f);
      d.y += q.jitter * (r2 * 1.0173147e-06f - 0.016666668f);
    }
    p.position = p.position + d;
  }

  if (q.space == 1 && q.groundTest && p.age % 4 == 0) {
    Math::Vec3 point = p.position;
    if (q.isStatic && !(q.particleFlags & ParticleFlag::kPlainGroundPosition)) {
      Math::Vec3 offset{p.speedScale * q.Value(ParticleParam::kOffsetX, p.age, p.life, p.random),
                        p.speedScale * q.Value(ParticleParam::kOffsetY, p.age, p.life, p.random),
                        p.speedScale * q.Value(ParticleParam::kOffsetZ, p.age, p.life, p.random)};
      if (p.matrix) offset = Math::TransformDirection(offset, *p.matrix);
      point = point + offset;
      if (q.sunk) point.z += 0.1f;
    }
    if (!IsInsidePositiveOctant(TruncateToInt(point.x), TruncateToInt(point.y), point.z))
      return false;
  }

  AnimateParticleFrame(p);
  return true;
}

void CEmitter::InitParticleFrame(CParticle& p) {
  const CParticleParams& q = *particle;
  const int32_t textures = q.TextureCount();
  const bool timed = q.animMode == 1;
  const bool random_start = q.randomStartFrame && q.Render() != RenderType::kTrail;
  // Thousandths of a frame a step; a thousand frames a step is past any animation.
  const int32_t rate = std::min(TruncateToInt(q.framesPerSecond * 33.333332f), 1000000);
  p.frame = 0;
  p.frameCount = 0;
  p.frameRate = 0;
  p.frameAccumulator = 0;
  if (q.Render() == RenderType::kMesh && q.MeshCount() > 0) {
    // Drawn only to keep the frame generator in step; the mesh is chosen afterwards.
    frameRandom.Next();
  } else if (textures > 1) {
    p.frameCount = textures;
    if (timed) {
      p.frame = random_start ? frameRandom.Next() % textures : 0;
      p.frameRate = rate;
    }
  } else if (q.uvMode != 1) {
    // One texture holding a grid of frames; a negative count runs the range downward.
    const int64_t span = int64_t{q.lastFrame} - q.firstFrame;
    p.frameCount = ClampToInt(q.lastFrame >= q.firstFrame ? span + 1 : span - 1);
    p.frame = q.firstFrame;
    if (timed) {
      if (random_start && q.firstFrame != q.lastFrame) {
        const int32_t draw = frameRandom.Next();
        p.frame =
            ClampToInt(p.frameCount > 0 ? int64_t{q.firstFrame} + draw % p.frameCount
                                        : int64_t{q.firstFrame} - draw % std::abs(p.frameCount));
      }
      p.frameRate = rate;
    }
  }
}

void CEmitter::AnimateParticleFrame(CParticle& p) {
  if (p.frameCount == 0) return;
  const CParticleParams& q = *particle;
  const int32_t textures = q.TextureCount();
  const bool several = textures > 1;
  if (q.animMode != 1) {
    if (p.life <= 0) return;
    const int64_t t = std::min(p.age, p.life - 1);
    const int64_t spread = int64_t{p.frameCount} * t / p.life;
    p.frame = ClampToInt(several ? spread : q.firstFrame + spread);
    return;
  }
  if (p.frameRate <= 0 || p.age == 0) return;
  p.frameAccumulator += p.frameRate;
  const int32_t n = p.frameAccumulator / 1000;
  if (n == 0) return;
  p.frameAccumulator -= n * 1000;
  const int32_t bottom = several ? 0 : std::min(q.firstFrame, q.lastFrame);
  const int32_t top = several ? textures - 1 : std::max(q.firstFrame, q.lastFrame);
  int64_t frame = p.frame;
  if (q.pingPong) {
    if (p.frameCount > 0) {
      frame += n;
      if (frame > top) {
        p.frameCount = -p.frameCount;
        frame = std::max<int64_t>(2 * int64_t{top} - frame, bottom);
      }
    } else {
      frame -= n;
      if (frame < bottom) {
        p.frameCount = -p.frameCount;
        frame = std::min<int64_t>(2 * int64_t{bottom} - frame, top);
      }
    }
  } else if (p.frameCount > 0) {
    frame += n;
    if (frame > top) {
      // A jump past more than one whole range stops at the end instead of wrapping again.
      const int64_t wrapped = frame - top + bottom - 1;
      frame = wrapped < top ? wrapped : top;
    }
  } else {
    frame -= n;
    if (frame < bottom) {
      const int64_t wrapped = frame - bottom + top + 1;
      frame = wrapped >= bottom ? wrapped : bottom;
    }
  }
  p.frame = ClampToInt(frame);
}

FrameUV ParticleFrameUV(const CParticleParams& q, const CParticle& p, const CParticle* stop) {
  FrameUV out;
  const int32_t count = q.TextureCount();
  float ua = 0.0f, ub = 1.0f, va = 0.0f, vb = 1.0f;
  if (q.uvMode == 1) {
    out.texture =
        count > 0 ? q.textures[static_cast<size_t>(PositiveModulo(p.frame, count))].get() : nullptr;
    ua = q.uvRect[0];
    va = q.uvRect[1];
    ub = q.uvRect[2];
    vb = q.uvRect[3];
  } else if (count > 1) {
    out.texture = q.textures[static_cast<size_t>(PositiveModulo(p.frame, count))].get();
  } else {
    out.texture = count > 0 ? q.textures[0].get() : nullptr;
    // A grid needs at least one column and one row; a record without them shows one frame.
    const int32_t columns = std::max(1, q.frameColumns);
    const int32_t rows = std::max(1, q.frameRows);
    const float du = 1.0f / static_cast<float>(columns);
    ua = static_cast<float>(p.frame % columns) * du;
    ub = ua + du;
    const int32_t row = p.frame / columns;
    if (q.frameSpan == 1.0f ||
        (q.Render() != RenderType::kTrail && q.Render() != RenderType::kBeam)) {
      const float dv = 1.0f / static_cast<float>(rows);
      va = static_cast<float>(row) * dv;
      vb = va + dv;
    } else {
      const float dv = q.frameSpan / static_cast<float>(rows);
      const float x = static_cast<float>(row + p.id) * dv;
      va = x - std::trunc(x);
      if (q.Render() == RenderType::kBeam) {
        vb = va + dv;
      } else {
        int32_t k = 1;
        for (const CParticle* n = p.next; n && n != stop; n = n->next) ++k;
        vb = va + static_cast<float>(k) * dv;
      }
    }
  }
  // Corners in grid order: c0 (ua, va), c1 (ua, vb), c2 (ub, va), c3 (ub, vb).
  float u[4] = {ua, ua, ub, ub};
  float v[4] = {va, vb, va, vb};
  if (q.flipU) {
    std::swap(u[0], u[2]);
    std::swap(u[1], u[3]);
  }
  if (q.flipV) {
    std::swap(v[0], v[1]);
    std::swap(v[2], v[3]);
  }
  // A quarter turn moves every corner one place round: old c1 to c0, c3 to c1, c2 to c3, c0 to c2.
  static constexpr int kTurns[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}};
  const int turn = q.uvRotation >= 1 && q.uvRotation <= 3 ? q.uvRotation : 0;
  for (int c = 0; c < 4; ++c) {
    out.u[c] = u[kTurns[turn][c]];
    out.v[c] = v[kTurns[turn][c]];
  }
  return out;
}

}  // namespace Particles
