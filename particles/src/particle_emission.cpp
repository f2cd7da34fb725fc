// Emission: a new particle, or a child emitter placed like one, from a point and a direction
// sampled on the emitter's shape and turned by its current angles.

#include <algorithm>
#include <cmath>

#include "particles/drawing_transforms.h"
#include "particles/emitter_runtime.h"

namespace Particles {

namespace {

using Math::Matrix4;
using Math::Vec3;

// One sample of an emitter's shape: a local offset, a direction turn, a forward vector and the
// angle offsets of what is emitted.
struct ShapeSample {
  // Already in the emitter's space: callers turn it by the emitter's angles but not by turn.
  Vec3 offset;
  Matrix4 turn = Matrix4::Identity();
  // Not yet turned: callers apply turn and then, for world-space particles, the emitter's angles.
  Vec3 forward{0.0f, 0.0f, 1.0f};
  Vec3 angles;
  // Set when static particles and child emitters need SectorLift multiplied in front of turn.
  bool sector = false;
};

Vec3 Rotate(const Vec3& v, const Matrix4& m) {
  return Math::TransformDirection(v, m);
}

// Angles are heading, pitch and roll in units of 256 to a full turn, so 64 is a quarter.
Matrix4 Orientation(const Vec3& angles) {
  Matrix4 m = Matrix4::Identity();
  SetOrientationMatrix(m, angles.x, angles.y, angles.z);
  return m;
}

// The rotation static sector particles and children turn by first: a quarter turn of pitch.
Matrix4 SectorLift() {
  Matrix4 m = Matrix4::Identity();
  SetOrientationMatrixFast(m, 0, 64, 0);
  return m;
}

// The random values of a group of parameters: none when every one takes no variation, else one
// draw each when the group is separated, else one draw shared.
template <size_t N>
void GroupRandom(const CEmitterParams& p, int32_t first, bool separate, ParticleRandomGenerator& g,
                 int32_t (&out)[N]) {
  // The group is N consecutive parameter indexes from first, and callers read out in that same
  // order. One varying member is enough to make the whole group draw.
  bool none = true;
  for (size_t i = 0; i < N; ++i) none = none && p.noVariation[first + static_cast<int32_t>(i)];
  for (int32_t& r : out) r = 0;
  // Leaving here takes nothing from the generator, so the noVariation flags also decide which
  // numbers later draws receive.
  if (none) return;
  out[0] = g.Next();
  for (size_t i = 1; i < N; ++i) out[i] = separate ? g.Next() : out[0];
}

float Unit(int32_t draw) {
  return static_cast<float>(draw) * kRandomFactor;
}

// asin of a draw scaled to 0..1; the largest draws scale to just above 1 and are held at 1.
float ArcSinOfDraw(int32_t draw) {
  // Without the limit asin would return NaN for such a draw. A scaled draw of 0.5 gives 30
  // degrees, about 21.3 angle units.
  return std::asin(std::min(Unit(draw), 1.0f)) * kRadiansToAngle;
}

// Picks a heading and a pitch within the emitter's ranges and places the particle at the radius in
// that direction. Offset and forward both start along -Y and take the same turn, so particles fly
// straight away from the centre.
ShapeSample Sector(const CEmitterParams& p, int32_t step, ParticleRandomGenerator& g) {
  int32_t r[4];
  GroupRandom(p, EmitterParam::kHeadingMin, p.perAxisRandom[4] != 0, g, r);
  const float heading_min = p.Value(EmitterParam::kHeadingMin, step, r[0]);
  const float heading_max = p.Value(EmitterParam::kHeadingMax, step, r[1]);
  const float pitch_min = p.Value(EmitterParam::kPitchMin, step, r[2]);
  const float pitch_max = p.Value(EmitterParam::kPitchMax, step, r[3]);

  // Drawn before the pitch although used after it; swapping the two would change the result for a
  // given random sequence.
  const int32_t heading_draw = g.Next();
  float v;
  // The quarter-turn ranges spread directions evenly over the sphere or the hemisphere.
  if (pitch_min == -64.0f && pitch_max == 64.0f) {
    // An evenly drawn sine gives equal areas of the sphere equal chances, where an evenly drawn
    // angle would crowd the poles. A further draw picks the half.
    v = ArcSinOfDraw(g.Next());
    if (g.Next() & 1) v = -v;
  } else if (pitch_min == -64.0f && pitch_max == 0.0f) {
    v = -ArcSinOfDraw(g.Next());
  } else if (pitch_min == 0.0f && pitch_max == 64.0f) {
    v = ArcSinOfDraw(g.Next());
  } else {
    v = pitch_min + static_cast<float>(g.Next()) * (pitch_max - pitch_min) * kRandomFactor;
  }
  v = -v;
  // The half turn is added to the drawn heading and one full turn taken off beyond 256: a drawn
  // 200 becomes 328, then 72.
  float h = heading_min +
            static_cast<float>(heading_draw) * (heading_max - heading_min) * kRandomFactor + 128.0f;
  if (h > 256.0f) h -= 256.0f;

  ShapeSample s;
  s.sector = true;
  SetOrientationMatrix(s.turn, h, v, 0.0f);
  s.forward = {0.0f, -1.0f, 0.0f};
  s.angles = {h, v + 64.0f, 0.0f};
  s.offset = Rotate({0.0f, -p.shapeValues[0], 0.0f}, s.turn);
  // Only the offset is stretched. The launch direction stays that of the sphere, so it is not the
  // normal of the ellipsoid.
  if (!(p.motionFlags & MotionFlag::kRadiusAlongDirection)) {
    // Stretched by the box sizes: a point on an ellipsoid.
    int32_t b[3];
    GroupRandom(p, EmitterParam::kBoxSizeX, p.perAxisRandom[3] != 0, g, b);
    s.offset.x *= p.Value(EmitterParam::kBoxSizeX, step, b[0]);
    s.offset.y *= p.Value(EmitterParam::kBoxSizeY, step, b[1]);
    s.offset.z *= p.Value(EmitterParam::kBoxSizeZ, step, b[2]);
  }
  return s;
}

// Picks a face with a chance in proportion to its weight, then an even point on it. The weights
// are cached on the emitter, while the sizes are evaluated again for each emission.
ShapeSample BoxSurface(CEmitter& e, ParticleRandomGenerator& g) {
  const CEmitterParams& p = *e.emiter;
  const int32_t face_draw = g.Next();
  int32_t b[3];
  GroupRandom(p, EmitterParam::kBoxSizeX, p.perAxisRandom[3] != 0, g, b);
  const float sx = p.Value(EmitterParam::kBoxSizeX, e.step, b[0]);
  const float sy = p.Value(EmitterParam::kBoxSizeY, e.step, b[1]);
  const float sz = p.Value(EmitterParam::kBoxSizeZ, e.step, b[2]);
  if (!e.faceWeights) {
    e.faceWeights = std::make_unique<int32_t[]>(6);
    // A stamp that differs from the current step, so the comparison below treats the new table as
    // out of date.
    e.faceWeightsStep = e.step + 1;
  }
  // Sizes can change from step to step, so the table is rebuilt at most once per step, from the
  // sizes of the first emission in it. Negative sizes count by their magnitude.
  if (!(p.motionFlags & MotionFlag::kBoxFixed) && e.faceWeightsStep != e.step) {
    BuildFaceWeights(e.faceWeights.get(), std::fabs(sx), std::fabs(sy), std::fabs(sz), p.faceMask);
    e.faceWeightsStep = e.step;
  }
  // Weights are running sums, so the first bound not below the draw wins, and face 5 takes what is
  // left. The test for more than 0 stops a draw of 0 from choosing a leading face without weight:
  // with bounds 0, 16383 it falls to face 1.
  int32_t face = 5;
  for (int32_t f = 0; f < 5; ++f) {
    if (face_draw <= e.faceWeights[f] && e.faceWeights[f] > 0) {
      face = f;
      break;
    }
  }
  const float u1 = Unit(g.Next());
  const float u2 = Unit(g.Next());
  ShapeSample s;
  int32_t pitch = 0;
  int32_t roll = 0;
  // The box is centred in x and y and stands on z = 0. Face 0 is the top and 1 the bottom, 2 and 4
  // are the -y and +y sides, 3 and 5 the +x and -x sides.
  switch (face) {
    case 0:
      s.offset = {(u1 - 0.5f) * sx, (u2 - 0.5f) * sy, sz};
      break;
    case 1:
      s.offset = {(u1 - 0.5f) * sx, (u2 - 0.5f) * sy, 0.0f};
      roll = 128;
      break;
    case 2:
      s.offset = {(u1 - 0.5f) * sx, -0.5f * sy, u2 * sz};
      pitch = 64;
      break;
    case 3:
      s.offset = {0.5f * sx, (u1 - 0.5f) * sy, u2 * sz};
      roll = 64;
      break;
    case 4:
      s.offset = {(u1 - 0.5f) * sx, 0.5f * sy, u2 * sz};
      pitch = 192;
      break;
    default:
      s.offset = {-0.5f * sx, (u1 - 0.5f) * sy, u2 * sz};
      roll = 192;
      break;
  }
  SetOrientationMatrixFast(s.turn, 0, pitch, roll);
  s.forward = {0.0f, 0.0f, 1.0f};
  s.angles = {0.0f, static_cast<float>(pitch), static_cast<float>(roll)};
  return s;
}

// Samples a rectangle centred on the emitter in the plane z = 0, either evenly or, with a point
// list, at one of the listed bitmap points. The turn stays the identity, so launches go along +Z.
ShapeSample Rectangle(const CEmitterParams& p, int32_t step, ParticleRandomGenerator& g,
                      uint32_t& tint) {
  int32_t r[2];
  GroupRandom(p, EmitterParam::kBoxSizeX, p.perAxisRandom[3] != 0, g, r);
  const float w = p.Value(EmitterParam::kBoxSizeX, step, r[0]);
  const float h = p.Value(EmitterParam::kBoxSizeY, step, r[1]);
  ShapeSample s;
  const BitmapPointList* list = p.pointList;
  if (!list || list->points.Empty()) {
    const float x = Unit(g.Next()) - 0.5f;
    const float y = Unit(g.Next()) - 0.5f;
    s.offset = {x * w, y * h, 0.0f};
    return s;
  }
  const int32_t n = list->points.Count();
  int32_t index;
  if (n <= 32767) {
    index = g.Next() % n;
  } else {
    // One draw cannot reach indexes beyond 32767, so two are combined. For 70000 points k is 3,
    // and high * 32767 plus a draw goes up to 98301 before the modulo brings it back into the
    // list.
    const int32_t k = n / 32767 + 1;
    const int32_t high = g.Next() % k;
    index = (high * 32767 + g.Next()) % n;
  }
  // x sits in the low 16 bits and y in the high 16: 0x00020005 is column 5, row 2.
  const uint32_t point = list->points[index];
  const auto px = static_cast<float>(point & 0xffffu);
  const auto py = static_cast<float>(point >> 16);
  // A list always has a size when it has points; the guard keeps a broken one finite.
  const auto width = static_cast<float>(std::max(1, list->width));
  const auto height = static_cast<float>(std::max(1, list->height));
  // Scales bitmap coordinates to the rectangle and flips y, so row 0 lies at the +y edge. Column 5
  // of 10 with w = 20 gives 10 - 10 = 0, the middle.
  s.offset = {px * w / width - w / 2.0f, h / 2.0f - py * h / height, 0.0f};
  // The colour list may be shorter than the point list; a point without a colour leaves the
  // caller's tint as it was.
  if (p.options[EmitterOption::kBitmapColours] && index < list->colours.Count())
    tint = list->colours[index];
  return s;
}

// The shape sample of an emission of e: draws from main, the rectangle's from rectangle.
ShapeSample SampleShape(CEmitter& e, ParticleRandomGenerator& main,
                        ParticleRandomGenerator& rectangle, uint32_t& tint) {
  const CEmitterParams& p = *e.emiter;
  switch (p.shape) {
    case 0:
      return Sector(p, e.step, main);
    case 1:
      return BoxSurface(e, main);
    case 2:
      return Rectangle(p, e.step, rectangle, tint);
    default:
      // Any other shape emits from the centre along +Z and takes no draw.
      return ShapeSample{};
  }
}

}  // namespace

// Fills weights with running sums that end at 32767, the form BoxSurface searches. A 1 x 1 x 2 box
// with all faces on has areas 1, 1, 2, 2, 2, 2 of 10, hence shares 3276, 3276 and four times 6553,
// and bounds 3276, 6552, 13105, 19658, 26211, 32767.
void BuildFaceWeights(int32_t* weights, float sx, float sy, float sz, int32_t face_mask) {
  for (int i = 0; i < 6; ++i) weights[i] = 0;
  const auto on = [face_mask](int f) { return (face_mask >> f) & 1; };
  // Shares of 32767 in proportion to the given sizes of the enabled faces.
  const auto share = [&](const float(&size)[6]) {
    float total = 0.0f;
    for (int f = 0; f < 6; ++f) {
      if (on(f)) total += size[f];
    }
    // Nothing enabled has any size: the shares stay 0 and the division is avoided.
    if (total <= 0.0f) return;
    for (int f = 0; f < 6; ++f) {
      if (on(f)) weights[f] = TruncateToInt(size[f] / total * 32767.0f);
    }
  };
  // A flat box: its two faces of the flat axis half and half, or the edges in proportion.
  const auto flat = [&](int a, int b, const float(&edges)[6]) {
    if (on(a) && on(b)) {
      weights[a] = 16383;
      weights[b] = 16384;
    } else if (on(a) || on(b)) {
      weights[on(a) ? a : b] = 32767;
    } else {
      share(edges);
    }
  };
  // Only the first flat axis found counts, in the order z, x, y. The remaining four faces have
  // shrunk to lines, so their edge lengths stand in for areas.
  if (sz <= 0.0f) {
    flat(0, 1, {0.0f, 0.0f, sx, sy, sx, sy});
  } else if (sx <= 0.0f) {
    flat(3, 5, {sy, sy, sz, 0.0f, sz, 0.0f});
  } else if (sy <= 0.0f) {
    flat(2, 4, {sx, sx, 0.0f, sz, 0.0f, sz});
  } else {
    const float areas[6] = {sx * sy, sx * sy, sx * sz, sy * sz, sx * sz, sy * sz};
    if ((face_mask & 0x3f) == 0x3f) {
      const float total = 2.0f * (sx * sy + sx * sz + sy * sz);
      for (int f = 0; f < 6; ++f) weights[f] = TruncateToInt(areas[f] / total * 32767.0f);
    } else {
      share(areas);
    }
  }
  for (int f = 1; f < 6; ++f) weights[f] = static_cast<int16_t>(weights[f] + weights[f - 1]);
  // Truncated shares can add up to slightly less than 32767; the last bound is raised so that the
  // highest draws still find a face.
  weights[5] = 32767;
}

// Returns false only when the emitter has nothing to emit with: no particle definition, or a box
// with no enabled face. The order of the draws is part of the behaviour, since each one moves the
// emitter's generator on.
bool CParticlesEmitter::SpawnParticle(CEmitter& e) {
  const CEmitterParams& p = *e.emiter;
  if (!e.particle) return false;
  const CParticleParams& q = *e.particle;
  if (p.shape == 1 && p.faceMask == 0) return false;

  auto drawn_value = [&](int32_t k) {
    const int32_t r = p.noVariation[k] ? 0 : e.NextRandom();
    return p.Value(k, e.step, r);
  };
  const float life_scale = drawn_value(EmitterParam::kLifeScale);
  int32_t life = q.lifeSteps;
  // The stored step count is used unless a scale applies; only then are the seconds converted
  // again.
  if (life_scale != 1.0f) life = StepsFromSeconds(q.lifeSeconds * life_scale);
  life = std::min(life, 32767);
  // A life too short for one step counts as a completed emission, though no particle is made.
  if (life < 1) return true;

  CParticle& n = *e.particles.NewParticle();
  n.life = life;
  // Fills three neighbouring random slots. When not separate, all three share one draw, so the
  // axes vary together.
  auto draw_three = [&n](int32_t first, bool separate, auto draw) {
    n.random[first] = static_cast<int16_t>(draw());
    n.random[first + 1] = separate ? static_cast<int16_t>(draw()) : n.random[first];
    n.random[first + 2] = separate ? static_cast<int16_t>(draw()) : n.random[first];
  };
  auto main_draw = [&e] { return e.NextRandom(); };
  draw_three(0, q.perAxisRandom[0] != 0, main_draw);
  draw_three(3, q.perAxisRandom[1] != 0, main_draw);
  // Mode 1 gives the three slots one common draw per particle, mode 2 reuses the emitter's shared
  // value, and other modes draw for each slot.
  if (q.spreadMode == 1) {
    draw_three(6, false, NextParticleRandom);
  } else if (q.spreadMode == 2) {
    draw_three(6, false, [&e] { return e.particleSharedRandom; });
  } else {
    draw_three(6, true, NextParticleRandom);
  }
  n.random[9] = static_cast<int16_t>(NextParticleRandom());
  n.random[10] = static_cast<int16_t>(e.NextRandom());
  draw_three(11, q.perAxisRandom[2] != 0, main_draw);

  n.speedScale = drawn_value(EmitterParam::kSpeedScale);
  n.sizeScale = drawn_value(EmitterParam::kSizeScale);
  n.localMatrix = 0;
  n.age = -1;

  const int32_t textures = q.TextureCount();
  // While the counter is 0 it is moved to a random start below the row count divided by the frame
  // span: 8 rows with a span of 2 start at 0 to 3. Later particles count on from there.
  if (e.nextId == 0 && q.uvMode == 0 && q.animMode == 1 && q.randomStartFrame && textures < 2 &&
      q.firstFrame != q.lastFrame) {
    const float rows = static_cast<float>(q.frameRows) / q.frameSpan;
    e.nextId = static_cast<int16_t>(e.frameRandom.Next() % std::max(1, TruncateToInt(rows)));
  }
  n.id = e.nextId;
  e.nextId = static_cast<int16_t>(e.nextId + 1);

  e.InitParticleFrame(n);
  if (q.Render() == RenderType::kMesh) {
    const int32_t meshes = q.MeshCount();
    n.meshIndex = meshes > 0 ? static_cast<uint8_t>(e.frameRandom.Next() % meshes) : 0;
  }
  // White has to be set before the shape is sampled, because a bitmap rectangle may replace it.
  n.tint = 0xffffffffu;

  const ShapeSample s = SampleShape(e, e.random, e.random, n.tint);
  const bool moving = q.isStatic == 0;
  // Speed is per second and velocity per step of 1/30 second: a speed of 60 at scale 0.5 moves 1
  // unit a step.
  const Vec3 launch = s.forward * (q.speed * n.speedScale / 30.0f);
  if (q.space == 1 || q.space == 2) {
    const Matrix4 emitter_turn = Orientation(e.angles);
    const Vec3 offset = Rotate(s.offset, emitter_turn);
    n.position = e.position + offset;
    if (moving) {
      // The shape's turn comes first and the emitter's second; the other order would turn the
      // shape about the wrong axes.
      n.velocity = Rotate(Rotate(launch, s.turn), emitter_turn);
    } else {
      Matrix4 m = Math::Multiply(s.turn, emitter_turn);
      if (s.sector) m = Math::Multiply(SectorLift(), m);
      n.matrix = std::make_unique<Matrix4>(m);
    }
    if (q.space == 1) {
      // The ground rules: on the ground the emitter's height is left out and the particle lifted
      // a little; sunk static particles stand a little lower.
      const bool sunk =
          !moving && q.sunk && !(q.particleFlags & ParticleFlag::kPlainGroundPosition);
      // With the emitter at height 50 and an offset of 2, a particle on the ground gets 2.1, or 2
      // if sunk; off the ground it gets 52, or 51.9 if sunk.
      if (q.onGround) {
        n.position.z = offset.z + (sunk ? 0.0f : 0.1f);
      } else if (sunk) {
        n.position.z -= 0.1f;
      }
    }
    n.heading = e.angles.x + s.angles.x;
    n.pitch = e.angles.y + s.angles.y;
    n.roll = e.angles.z + s.angles.z;
  } else {
    // Emitter-local: drawn relative to the emitter wherever it is by then.
    n.position = s.offset;
    if (moving) {
      n.velocity = Rotate(launch, s.turn);
    } else {
      Matrix4 m = s.turn;
      if (s.sector) m = Math::Multiply(SectorLift(), m);
      n.matrix = std::make_unique<Matrix4>(m);
      // Tells this matrix, which lacks the emitter's turn, apart from the world-space one above.
      n.localMatrix = 1;
    }
    n.heading = s.angles.x;
    n.pitch = s.angles.y;
    n.roll = s.angles.z;
  }

  if (moving) {
    // The launch above has already used the speed scale, so this reset must stay after it.
    n.speedScale = 0.0f;  // from now on the gravity drop
    // Added after the turns, so the extra velocity does not follow the emitter's or the shape's
    // direction.
    n.velocity = n.velocity +
                 Vec3{q.extraVelocity[0], q.extraVelocity[1], q.extraVelocity[2]} * kStepSeconds;
    // Fractions are cut off before the angles are taken: a velocity of (0.9, 3.4) counts as (0,
    // 3).
    const int32_t vx = TruncateToInt(n.velocity.x);
    const int32_t vy = TruncateToInt(n.velocity.y);
    if (q.headingFromVelocity) n.heading = static_cast<float>(BinaryHeading(vx, vy, 0, 0) & 255);
    if (q.pitchFromVelocity) {
      n.pitch = static_cast<float>(
          BinaryElevation(ApproxHorizontalLength(vx, vy), TruncateToInt(n.velocity.z)) & 255);
    }
    if (q.useRollCurve) n.roll = 0.0f;
  }
  e.particles.Append(&n);
  return true;
}

// Gives the child its start transform, position and angles from a sample of the parent's shape.
// Draws come from the parent's generator, except a rectangle's, which use the child's.
void CParticlesEmitter::PlaceChildEmitter(CEmitter& child, CEmitter& parent) {
  uint32_t unused_tint = 0;
  const ShapeSample s = SampleShape(parent, parent.random, child.random, unused_tint);
  const Matrix4 parent_turn = Orientation(parent.angles);
  Matrix4 m = Math::Multiply(s.turn, parent_turn);
  if (s.sector) m = Math::Multiply(SectorLift(), m);
  child.transform = std::make_unique<Matrix4>(m);
  const Vec3 offset = Rotate(s.offset, parent_turn);
  child.basePosition = parent.position + offset;
  const CEmitterParams& p = *child.emiter;
  if (p.coordMode == 1) {
    const bool on_ground = p.options[EmitterOption::kOnGround] != 0;
    const bool lift = p.options[EmitterOption::kLift] != 0;
    // The same height rules as for particles in SpawnParticle, with lift in the role of sunk.
    if (on_ground) {
      child.basePosition.z = offset.z + (lift ? 0.0f : 0.1f);
    } else if (lift) {
      child.basePosition.z -= 0.1f;
    }
  }
  child.baseAngles = parent.angles + s.angles;
}

}  // namespace Particles
