// The particle drawing: every live particle of a visible effect becomes textured quads in the
// frame's buckets, by its render type; trails, beams, mesh particles, bounds and lights.

#include <algorithm>
#include <cmath>

#include "particles/drawing_transforms.h"
#include "particles/emitter_runtime.h"
#include "particles/particle_system.h"
#include "particles/quad_buckets.h"
#include "particles/quality.h"
#include "platform/process_state.h"
#include "scene/camera.h"
#include "scene/node.h"

namespace Particles {

namespace {

using P = CParticleParams;
namespace PP = ParticleParam;

// Equals 1/255, so a tint byte of 255 leaves its channel unchanged and 128 scales it by about
// 0.502.
constexpr float kByteToUnit = 0.0039215689f;
// Compared with alpha and light strength on the 0..1 scale, before ParticleColour multiplies by
// 255.
constexpr float kMinAlpha = 0.00001f;

// Takes only row 3, the translation, from the owner's world matrix, so an owned system follows its
// owner's position but not its rotation or scale. A null owner or an owner without a node gives
// the identity.
Matrix4 OwnerPositionMatrix(const CSEntity* owner) {
  Matrix4 m = Matrix4::Identity();
  if (owner && owner->node) {
    for (int c = 0; c < 4; ++c) m(3, c) = owner->node->world(3, c);
  }
  return m;
}

// Writes only the translation row and leaves the rotation rows as they are. Callers that need a
// clean rotation must reset the matrix or set the orientation themselves.
void SetPositionRow(float x, float y, float z) {
  Matrix4& m = DrawingMatrix();
  m(3, 0) = x;
  m(3, 1) = y;
  m(3, 2) = z;
  m(3, 3) = 1.0f;
}

// Clamps a negative age to 0, so that the curves are not read before their start.
int32_t Age(const CParticle& p) {
  return std::max(p.age, 0);
}

float Param(const P& q, const CParticle& p, int32_t k, int32_t age) {
  return q.Value(k, age, p.life, p.random);
}

// Such a particle gets its place from stored position plus offset curves, so the offset has to be
// added each time it is drawn.
bool IsPlacedStatic(const P& q) {
  return q.isStatic != 0 && (q.particleFlags & ParticleFlag::kPlainGroundPosition) == 0;
}

// The colour on the 0..255 scale; false when a cut-off applies and the particle is too faint.
bool ParticleColour(const P& q, const CParticle& p, QuadColour& colour, bool cut_off) {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  // The white flag skips the four colour curves only; the tint below still applies.
  if ((q.particleFlags & ParticleFlag::kWhite) == 0) {
    const int32_t age = Age(p);
    r = Param(q, p, PP::kColourRed, age);
    g = Param(q, p, PP::kColourGreen, age);
    b = Param(q, p, PP::kColourBlue, age);
    a = Param(q, p, PP::kColourAlpha, age);
  }
  // The tint is packed with alpha in the top byte, then red, green and blue. An alpha curve of 0.5
  // with tint 0x80ffffff gives 0.5 * 128/255 = 0.251, which leaves here as 64.
  if (p.tint != 0xffffffffu) {
    a *= static_cast<float>((p.tint >> 24) & 0xff) * kByteToUnit;
    r *= static_cast<float>((p.tint >> 16) & 0xff) * kByteToUnit;
    g *= static_cast<float>((p.tint >> 8) & 0xff) * kByteToUnit;
    b *= static_cast<float>(p.tint & 0xff) * kByteToUnit;
  }
  // On this exit the output colour has not been written, so a caller that passes cut_off must test
  // the result. With cut_off false the function returns true and fills the colour.
  if (cut_off && a < kMinAlpha) return false;
  colour = {r * 255.0f, g * 255.0f, b * 255.0f, a * 255.0f};
  return true;
}

// The offset of a static particle at an age, scaled and turned as its position is.
Vec4 StaticOffset(const P& q, const CParticle& p, int32_t age) {
  // The zero w makes this a direction: the turn by the particle's matrix below then adds no
  // translation.
  Vec4 o{Param(q, p, PP::kOffsetX, age), Param(q, p, PP::kOffsetY, age),
         Param(q, p, PP::kOffsetZ, age), 0.0f};
  if (p.speedScale != 1.0f) {
    o.x *= p.speedScale;
    o.y *= p.speedScale;
    o.z *= p.speedScale;
  }
  if (q.space != 0 && p.matrix) o = TransformDirection4(o, *p.matrix);
  return o;
}

// The particle's point in the frame of its emitter's drawing; with_heading_turn for sprites.
Vec4 ParticlePoint(const CEmitter* emitter, const P& q, const CParticle& p,
                   bool with_heading_turn) {
  Vec4 base{p.position.x, p.position.y, p.position.z, 1.0f};
  Vec4 o{};
  const bool placed = IsPlacedStatic(q);
  if (placed) o = StaticOffset(q, p, Age(p));
  // Turns the stored position, not the offset, by the negative of the emitter's heading about z. A
  // point at (1, 0) with a quarter-turn heading goes to (0, -1). Both old coordinates are copied
  // first because each result needs both.
  if (with_heading_turn && emitter && emitter->emiter &&
      emitter->emiter->options[EmitterOption::kFaceYaw] && emitter->angles.x != 0.0f &&
      q.space == 0) {
    const float h = emitter->angles.x * kAngleRadians;
    const float c = std::cos(h), s = std::sin(h);
    const float x = base.x, y = base.y;
    base.x = x * c + y * s;
    base.y = y * c - x * s;
  }
  Vec4 point{base.x + o.x, base.y + o.y, base.z + o.z, 1.0f};
  // In space 1 no frame is multiplied in afterwards, so the lift can be added here. For space 2
  // the drawing methods set the height to 0.1 after the multiplication instead.
  if (placed && q.sunk && q.space == 1) point.z += 0.1f;
  return point;
}

struct Size {
  float width, height;
};

// Full width and height, not halves. With kSizeFromScale the size curves are not read and
// sizeScale is the size itself; otherwise it multiplies both curves.
Size ParticleSize(const P& q, const CParticle& p) {
  if (q.particleFlags & ParticleFlag::kSizeFromScale) return {p.sizeScale, p.sizeScale};
  const int32_t age = Age(p);
  return {Param(q, p, PP::kWidth, age) * p.sizeScale, Param(q, p, PP::kHeight, age) * p.sizeScale};
}

// Half sizes and pivot of a sprite.
struct Extent {
  float hw, hh, px, py;
};

Extent SpriteExtent(const P& q, const CParticle& p) {
  const Size size = ParticleSize(q, p);
  Extent e{q.widthFactor * size.width / 2.0f, q.heightFactor * size.height / 2.0f, q.pivotX,
           q.pivotY};
  // The pivot is scaled by the full size without the width and height factors. For width 4, factor
  // 1 and pivotX 0.5, hw and px are both 2, so a flat sprite spans x from -4 to 0.
  if (q.pivotInSizeUnits) {
    e.px *= size.width;
    e.py *= size.height;
  }
  return e;
}

// Heading, pitch and roll offsets of a static particle with rotation curves.
Math::Vec3 RotationOffsets(const P& q, const CParticle& p) {
  // A zero result leaves the particle's own heading, pitch and roll unchanged, since callers add
  // these offsets to them.
  if (q.isStatic == 0 || (q.particleFlags & ParticleFlag::kNoRotationCurves)) return {};
  const int32_t age = Age(p);
  return {Param(q, p, PP::kHeading, age), Param(q, p, PP::kPitch, age),
          Param(q, p, PP::kRoll, age)};
}

void QueueQuad(const P& q, const CParticle& p, const CParticle* stop, const Vec4 corners[4],
               const QuadColour& c0, const QuadColour& c1) {
  // Passing stop as null is how the sprites and beams ask for their frame; trail segments pass the
  // following particle to ParticleFrameUV and queue their quads directly.
  const FrameUV uv = ParticleFrameUV(q, p, stop);
  ParticleQuadBuckets::AddQuad(uv.texture, q.sortLayer, corners, c0, c1, uv.u, uv.v,
                               q.alphaBlend != 0);
}

// The quad corners of a camera-facing sprite turned by theta radians in the image plane.
void FacingCorners(Vec4 corners[4], float hw, float hh, float px, float py, float theta) {
  // The corners lie in the plane x = 0, with y across and z up, which is the plane that FaceCamera
  // turns toward the viewer. The pivot is added after the rotation, so the sprite spins about its
  // own middle and the pivot shift itself does not turn. The order is left top, left bottom, right
  // top, right bottom, as for flat sprites.
  const float c = std::cos(theta), s = std::sin(theta);
  const float us[4] = {-hw, -hw, hw, hw};
  const float vs[4] = {hh, -hh, hh, -hh};
  for (int i = 0; i < 4; ++i) {
    corners[i] = {0.0f, px + us[i] * c - vs[i] * s, py + us[i] * s + vs[i] * c, 1.0f};
  }
}

// Drawn particles of an owned system go to the same counter as the ones NextDrawn skips; a system
// without an owner has its own counter, and its skipped particles are not counted.
void Count(const CParticlesEmitter& system, int32_t n) {
  ParticleFrameCounters& counters = FrameCounters();
  if (system.owner) {
    counters.visited += n;
  } else {
    counters.unownedDrawn += n;
  }
}

// The next particle from p on (p included) that the quality level lets through; the skipped
// ones count as visited. The last particle of the list is never skipped when keep_last.
CParticle* NextDrawn(CParticlesEmitter& system, CEmitter& emitter, CParticle* p, bool keep_last) {
  // With keep_last the tail is accepted without asking the quality test, so a thinned trail still
  // reaches its last particle. The result is null once the list runs out.
  while (p && !(keep_last && p->next == nullptr) && !IsParticleDrawn(emitter, system, *p)) {
    if (system.owner) ++FrameCounters().visited;
    p = p->next;
  }
  return p;
}

// The system's frame in the drawing matrix; its angles out.
void SetSystemFrame(const CParticlesEmitter& system, Math::Vec3& angles) {
  // An owned system reports zero angles because its frame has no rotation for the emitters to
  // compensate.
  if (system.owner) {
    DrawingMatrix() = OwnerPositionMatrix(system.owner);
    angles = {};
    return;
  }
  Matrix4& m = DrawingMatrix();
  // The identity comes first because setting the position leaves the rotation rows alone, and they
  // may hold the previous system's frame.
  m = Matrix4::Identity();
  SetPositionRow(system.placement.x, system.placement.y, system.placement.z);
  SetDrawingOrientationFast(system.placementAngles[0], system.placementAngles[1],
                            system.placementAngles[2]);
  angles = {static_cast<float>(system.placementAngles[0]),
            static_cast<float>(system.placementAngles[1]),
            static_cast<float>(system.placementAngles[2])};
}

void OrientFixed() {
  const FixedAngles& fixed = ParticleFixedAngles();
  // With no second angle a turn of the heading is enough, so the full orientation is built only
  // when needed.
  if (fixed.second == 0) {
    SetDrawingHeadingFast(fixed.first);
  } else {
    SetDrawingOrientationFast(fixed.first, fixed.second, 0);
  }
}

// The emitter's frame (step 3 of the pass). Returns how to undo it.
enum class FrameUndo { kNone, kPop, kRestore };
FrameUndo SetEmitterFrame(const CEmitter& e, const P& q, const Math::Vec3& system_angles,
                          Matrix4& kept) {
  const CEmitterParams& ep = *e.emiter;
  const bool face_yaw = ep.options[EmitterOption::kFaceYaw] != 0;
  const bool face_pitch = ep.options[EmitterOption::kFacePitch] != 0;
  const bool face_fixed = ep.options[EmitterOption::kFaceFixedDirection] != 0;
  // Space 0 particles live in the emitter's frame: its position and orientation are set, then
  // combined with the system frame saved by the push.
  if (q.space == 0) {
    PushMatrix();
    SetPositionRow(e.position.x, e.position.y, e.position.z);
    if (face_fixed) {
      OrientFixed();
    } else {
      const bool world = ep.coordMode == 1;
      // The system's heading and pitch are handed over negated because the multiplication below
      // brings them in again. In coordMode 1 there is no such multiplication, so zeros are passed.
      SetDrawingOrientationFacing(face_yaw, face_pitch, e.angles.x, e.angles.y, e.angles.z,
                                  world ? 0.0f : -system_angles.x, world ? 0.0f : -system_angles.y);
    }
    if (ep.coordMode != 1) MultiplyBySavedMatrix();
    return FrameUndo::kPop;
  }
  // Space 2 keeps the system's position and replaces only the rotation, without a push, so the old
  // matrix is copied to kept. Without a facing option the system frame is used unchanged.
  if (q.space == 2 && (face_yaw || face_pitch || face_fixed)) {
    kept = DrawingMatrix();
    if (face_fixed) {
      OrientFixed();
    } else {
      SetDrawingOrientationFacing(face_yaw, face_pitch, system_angles.x, system_angles.y, 0.0f,
                                  0.0f, 0.0f);
    }
    return FrameUndo::kRestore;
  }
  // Space 1 always ends here: its particles are already placed and no emitter frame is applied.
  return FrameUndo::kNone;
}

void UndoEmitterFrame(FrameUndo undo, const Matrix4& kept) {
  if (undo == FrameUndo::kPop) PopMatrix();
  if (undo == FrameUndo::kRestore) DrawingMatrix() = kept;
}

// Screen space of the trails and beams: pixels from the top-left corner, with the depth of the
// view-projection, so that widths measured on screen are read back at each point's own depth.
struct ScreenPoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float halfWidth = 0.0f;  // pixels
  bool inFront = false;
};

const Matrix4& ViewProjection() {
  // Static so that the returned reference stays valid when there is no current camera.
  static const Matrix4 identity = Matrix4::Identity();
  sg::Camera* camera = GetCurrentCamera();
  return camera ? camera->ViewProjection() : identity;
}

// Returns half the width and half the height of the camera's screen rectangle, the factors between
// clip coordinates from -1 to 1 and pixels.
void ScreenSize(float& hw, float& hh) {
  const int32_t* screen = GetParticleCamera().screen;
  hw = static_cast<float>(screen[2] - screen[0]) / 2.0f;
  hh = static_cast<float>(screen[3] - screen[1]) / 2.0f;
}

ScreenPoint ToScreen(const Vec4& world) {
  float hw, hh;
  ScreenSize(hw, hh);
  const Vec4 clip = Math::Transform({world.x, world.y, world.z, 1.0f}, ViewProjection());
  ScreenPoint s;
  s.inFront = clip.w > 1e-6f;
  // At or behind the camera plane w is replaced by a small positive value to keep the division
  // finite. The coordinates are then meaningless, so callers test inFront before queueing a quad.
  const float w = s.inFront ? clip.w : 1e-6f;
  // On an 800 by 600 screen, a point at 0.5, 0.5 after division lands at x = 0.5 * 400 + 400 = 600
  // and y = -0.5 * 300 + 300 = 150. The sign flip makes y grow downward.
  s.x = clip.x / w * hw + hw;
  s.y = clip.y / w * -hh + hh;
  s.z = clip.z / w;
  return s;
}

// The screen point of the drawing matrix's origin with the on-screen half width of a world
// half width there.
ScreenPoint ScreenAtDrawing(float half_width) {
  const Vec4 origin = TransformPoint({0.0f, 0.0f, 0.0f, 1.0f});
  ScreenPoint s = ToScreen(origin);
  // The half width is measured by projecting a second point, moved sideways in a frame that faces
  // the camera, and taking its pixel distance from the first. Resetting the rotation first keeps
  // the emitter's turn out of the measure, and the pop gives the caller its matrix back.
  PushMatrix();
  ResetDrawingRotation();
  FaceCamera();
  const ScreenPoint side = ToScreen(TransformPoint({0.0f, half_width, 0.0f, 1.0f}));
  PopMatrix();
  s.halfWidth = std::hypot(side.x - s.x, side.y - s.y);
  return s;
}

Vec4 FromScreen(float x, float y, float z) {
  float hw, hh;
  ScreenSize(hw, hh);
  sg::Camera* camera = GetCurrentCamera();
  const Matrix4 inverse = camera ? camera->InverseViewProjection() : Matrix4::Identity();
  // Exact reverse of ToScreen: pixels go back to -1..1 with y flipped, and the stored depth picks
  // the point along the view ray. The division by w then undoes the perspective.
  const Vec4 p = Math::Transform({x / hw - 1.0f, 1.0f - y / hh, z, 1.0f}, inverse);
  const float w = std::fabs(p.w) > 1e-12f ? p.w : 1e-12f;
  return {p.x / w, p.y / w, p.z / w, 0.01f};
}

// The heading byte of the on-screen direction from b to a, negated (screen y grows downward).
int32_t ScreenAngle(const ScreenPoint& a, const ScreenPoint& b) {
  // BinaryHeading takes integers, so the factor 1000 keeps thousandths of a pixel. Negating y
  // turns the downward screen axis upward again.
  const int32_t h = BinaryHeading(TruncateToInt(1000.0f * a.x), TruncateToInt(-1000.0f * a.y),
                                  TruncateToInt(1000.0f * b.x), TruncateToInt(-1000.0f * b.y));
  // The outer mask matters when h is 0: 256 - 0 would otherwise leave the 0..255 range.
  return (256 - (h & 255)) & 255;
}

void EdgePoint(const ScreenPoint& s, int32_t angle, Vec4& out) {
  float sn, cs;
  FastSinCos(angle, sn, cs);
  // Angle 0 points up on the screen and 64, a quarter turn, points right. The depth of the centre
  // is kept, so both edges of a ribbon lie at the same depth as its middle.
  out = FromScreen(s.x + s.halfWidth * sn, s.y - s.halfWidth * cs, s.z);
}

// The state the segments of one trail share.
struct TrailState {
  QuadColour colour{};
  Vec4 end{};
  float pitch = 0.0f;
  Vec4 edges[4]{};  // ribbon one +, -, ribbon two +, -
  ScreenPoint screen[3];
  float halfWidth[3] = {};
};

TrailState& Trail() {
  // One state serves the whole process, so the segments of two trails must not be interleaved;
  // Draw finishes one emitter's trail before it starts another.
  return platform::ProcessState<TrailState>();
}

}  // namespace

// --- The pass --------------------------------------------------------------------------------

namespace {

// A streak arrives as a segment with the signed half width in w; the Particles technique draws
// plain quads, so the segment is widened here, sideways as the camera sees it.
void WidenStreak(Vec4 corners[4]) {
  const Math::Vec3 a{corners[0].x, corners[0].y, corners[0].z};
  const Math::Vec3 b{corners[1].x, corners[1].y, corners[1].z};
  // The cross product is at right angles to both the segment and the line of sight, so moving
  // along it widens the streak as seen on screen.
  const Math::Vec3 side = Math::Cross(b - a, a - GetParticleCamera().position);
  const float length = Math::Length(side);
  // The length is zero for an empty segment or one pointing straight at the camera. There is no
  // sideways direction then and the corners stay where they are.
  if (length < 1e-12f) return;
  for (int i = 0; i < 4; ++i) {
    // Dividing by the length makes side a unit vector: with length 2 and half width 0.5, k is 0.25
    // and the corner moves 0.5. The sign in w sends the two copies of each end to opposite sides.
    const float k = corners[i].w / length;
    corners[i].x += side.x * k;
    corners[i].y += side.y * k;
    corners[i].z += side.z * k;
  }
}

}  // namespace

void CParticlesEmitter::Draw() {
  Math::Vec3 angles;
  SetSystemFrame(*this, angles);
  // Taken before any emitter frame is set, because SetEmitterFrame changes the drawing matrix and
  // a beam needs the system's own position as reference.
  const Vec4 origin{DrawingMatrix()(3, 0), DrawingMatrix()(3, 1), DrawingMatrix()(3, 2), 1.0f};
  for (CEmitter& e : emitters) {
    if (e.particle == nullptr || e.emiter == nullptr || e.particles.Count() == 0) continue;
    const P& q = *e.particle;
    Matrix4 kept;
    const FrameUndo undo =
        q.Render() == RenderType::kNone ? FrameUndo::kNone : SetEmitterFrame(e, q, angles, kept);
    if (q.Render() == RenderType::kTrail) {
      // The trail needs pairs of drawn particles, so n of them give n - 1 segments and a single
      // one gives none. Only the head is looked up without keep_last.
      CParticle* a = NextDrawn(*this, e, e.particles.Head(), false);
      CParticle* b = a ? NextDrawn(*this, e, a->next, true) : nullptr;
      bool first = true;
      if (q.trailMode == 0) {
        // A joined trail looks one particle further, because the edge at b is angled by the
        // direction to c. On the last segment c is null and the edge is cut square.
        CParticle* c = b ? NextDrawn(*this, e, b->next, true) : nullptr;
        while (a && b) {
          DrawJoinedTrailSegment(*a, *b, c, q, first);
          first = false;
          Count(*this, 1);
          a = b;
          b = c;
          c = c ? NextDrawn(*this, e, c->next, true) : nullptr;
        }
      } else {
        while (a && b) {
          DrawTrailSegment(*a, *b, q, first);
          first = false;
          // Trail mode 1 makes one ribbon per segment and the others reached here count two.
          Count(*this, q.trailMode == 1 ? 1 : 2);
          a = b;
          b = NextDrawn(*this, e, b->next, true);
        }
      }
    } else {
      Vec4 target = this->target;
      // Moves the beam's target by the emitter's displacement from the system. With the system at
      // x = 10, the emitter at 12 and the target at 50, the beam aims at 52. The copy is local, so
      // the next emitter starts from the stored target again.
      if (q.Render() == RenderType::kBeam && e.emiter->beamFollowsEmitter &&
          e.emiter->coordMode == 0 && q.space == 0) {
        const Matrix4& m = DrawingMatrix();
        target.x += m(3, 0) - origin.x;
        target.y += m(3, 1) - origin.y;
        target.z += m(3, 2) - origin.z;
      }
      for (CParticle* p = NextDrawn(*this, e, e.particles.Head(), false); p;
           p = NextDrawn(*this, e, p->next, false)) {
        switch (q.Render()) {
          case RenderType::kFacingSprite:
          case RenderType::kOrientedSprite:
          case RenderType::kDepthSprite:
          case RenderType::kStreak:
            DrawSprites(e, *p, q);
            break;
          case RenderType::kPathSprite:
            DrawPathSprite(e, *p, q);
            break;
          case RenderType::kBeam:
            DrawParticleBeam(target, *p, q);
            break;
          // Mesh particles land here when they have a frame but no quad; they are placed by
          // DrawMeshParticles, yet still pass through the count below.
          default:
            break;
        }
        Count(*this, 1);
      }
    }
    UndoEmitterFrame(undo, kept);
  }
}

// --- Sprites ---------------------------------------------------------------------------------

bool CParticlesEmitter::DrawSprites(CEmitter& emitter, CParticle& p, const P& q) {
  QuadColour colour;
  if (!ParticleColour(q, p, colour, true)) return false;
  const Vec4 point = ParticlePoint(&emitter, q, p, true);
  const Extent extent = SpriteExtent(q, p);
  const float hw = extent.hw, hh = extent.hh, px = extent.px, py = extent.py;
  const Math::Vec3 offsets = RotationOffsets(q, p);
  const RenderType type = q.Render();

  Vec4 corners[4];
  if (type == RenderType::kFacingSprite) {
    const float rho = Param(q, p, PP::kHeading, Age(p));
    // A heading taken from velocity is not a turn in the image plane, so the curve is ignored for
    // it, as it is when rotation curves are off.
    const bool turned = (q.particleFlags & ParticleFlag::kNoRotationCurves) == 0 &&
                        !q.headingFromVelocity && rho != 0.0f;
    FacingCorners(corners, hw, hh, px, py, turned ? -rho * kAngleRadians : 0.0f);
  } else if (type == RenderType::kStreak) {
    // A streak starts as a line: corners 0 and 2 coincide, as do 1 and 3. Its half width is put in
    // w only after the transformation and WidenStreak spreads the pairs.
    corners[0] = corners[2] = {-px, py + hh, 0.0f, 1.0f};
    corners[1] = corners[3] = {-px, py - hh, 0.0f, 1.0f};
  } else {
    const float d = type == RenderType::kDepthSprite ? q.depthOffset : 0.0f;
    corners[0] = {-hw - px, py + hh, d, 1.0f};
    corners[1] = {-hw - px, py - hh, d, 1.0f};
    corners[2] = {hw - px, py + hh, d, 1.0f};
    corners[3] = {hw - px, py - hh, d, 1.0f};
  }

  PushMatrix();
  SetPositionRow(point.x, point.y, point.z);
  if (type == RenderType::kDepthSprite) {
    SetDrawingHeading(p.heading + offsets.x);
  } else if (type != RenderType::kFacingSprite) {
    SetDrawingOrientation(p.heading + offsets.x, p.pitch + offsets.y, p.roll + offsets.z);
  }
  // Space 1 positions are already final. The others are brought through the frame saved by the
  // push, which must follow the orientation so that the sprite turns locally before the emitter's
  // frame is applied.
  if (q.space != 1) {
    MultiplyBySavedMatrix();
    // The height is overwritten after the multiplication, so the frame's own height has no
    // influence on a sunk particle.
    if (q.space == 2 && q.sunk) DrawingMatrix()(3, 2) = 0.1f;
  }
  // Comes after the multiplication so that the frame still moves the sprite's position, while the
  // rotation it brought in is dropped in favour of the camera's.
  if (type == RenderType::kFacingSprite) {
    ResetDrawingRotation();
    FaceCamera();
  }
  for (Vec4& corner : corners) corner = TransformPoint(corner);
  if (type == RenderType::kStreak) {
    // Half widths below 0.025 are raised to it, so a thin streak does not vanish.
    const float w = std::max(hw, 0.025f);
    corners[0].w = corners[1].w = -w;
    corners[2].w = corners[3].w = w;
    WidenStreak(corners);
  } else {
    corners[2].w = corners[3].w = 0.01f;
  }
  PopMatrix();
  QueueQuad(q, p, nullptr, corners, colour, colour);
  return true;
}

bool CParticlesEmitter::DrawPathSprite(CEmitter& emitter, CParticle& p, const P& q) {
  // Without offset curves there is no path to take a direction from, so the particle is drawn as
  // an ordinary sprite.
  if (q.isStatic == 0 || (q.particleFlags & ParticleFlag::kPlainGroundPosition)) {
    return DrawSprites(emitter, p, q);
  }
  QuadColour colour;
  if (!ParticleColour(q, p, colour, true)) return false;
  const int32_t t = Age(p);
  const Vec4 now = StaticOffset(q, p, t);
  auto extrapolate = [](const Vec4& a, const Vec4& b) {
    return Vec4{2.0f * a.x - b.x, 2.0f * a.y - b.y, 2.0f * a.z - b.z, 0.0f};
  };
  // At the ends of life the missing neighbour is mirrored through the current point. At age 0,
  // with offsets 0 now and 3 one step later, the previous point becomes 2 * 0 - 3 = -3, which
  // keeps the direction of travel.
  const Vec4 prev = t > 0 ? StaticOffset(q, p, t - 1) : extrapolate(now, StaticOffset(q, p, t + 1));
  const Vec4 next =
      t < p.life ? StaticOffset(q, p, t + 1) : extrapolate(now, StaticOffset(q, p, t - 1));
  const Math::Vec3& at = p.position;
  auto point = [&at](const Vec4& o) { return Vec4{at.x + o.x, at.y + o.y, at.z + o.z, 1.0f}; };

  const Extent extent = SpriteExtent(q, p);
  const float hw = extent.hw, hh = extent.hh, px = extent.px, py = extent.py;

  // Projects a path point by making it the drawing matrix's origin and reading the translation row
  // of the resulting screen projection. The projection must be updated before it is read, and the
  // pop keeps the two probes independent.
  auto clip_of = [&q](const Vec4& where, float& x, float& y) {
    PushMatrix();
    SetPositionRow(where.x, where.y, where.z);
    if (q.space != 1) MultiplyBySavedMatrix();
    UpdateScreenProjection();
    x = GetScreenProjection().matrix(3, 0);
    y = GetScreenProjection().matrix(3, 1);
    PopMatrix();
  };
  float xp, yp, xn, yn;
  clip_of(point(prev), xp, yp);
  clip_of(point(next), xn, yn);
  // Heading on screen from the previous point to the next, as a byte. It turns the sprite along
  // its path as the camera sees it.
  const int32_t h = BinaryHeading(TruncateToInt(1000.0f * xp), TruncateToInt(1000.0f * yp),
                                  TruncateToInt(1000.0f * xn), TruncateToInt(1000.0f * yn)) &
                    255;
  Vec4 corners[4];
  FacingCorners(corners, hw, hh, px, py, static_cast<float>(h) * kAngleRadians);

  const Vec4 current = point(now);
  PushMatrix();
  SetPositionRow(current.x, current.y, current.z);
  if (q.space != 1) MultiplyBySavedMatrix();
  ResetDrawingRotation();
  FaceCamera();
  for (Vec4& corner : corners) {
    corner = TransformPoint(corner);
    corner.w = 0.01f;
  }
  PopMatrix();
  QueueQuad(q, p, nullptr, corners, colour, colour);
  return true;
}

// --- Trails and beams ------------------------------------------------------------------------

namespace {

// A trail point: the particle's position with a static particle's offset (no heading turn).
Vec4 TrailPoint(const P& q, const CParticle& p) {
  return ParticlePoint(nullptr, q, p, false);
}

float TrailHalfWidth(const P& q, const CParticle& p) {
  return q.trailWidth * ParticleSize(q, p).width / 2.0f;
}

float TrailPitch(const P& q, const CParticle& p) {
  // Unlike RotationOffsets, the pitch curve is applied here whether or not the particle is static.
  if (q.particleFlags & ParticleFlag::kNoRotationCurves) return p.pitch;
  return p.pitch + Param(q, p, PP::kPitch, Age(p));
}

// The edge points of one end: the point placed in the frame, the edge vectors turned with it.
void TrailEdges(const P& q, const Vec4& point, int32_t heading, float pitch, int32_t elevation,
                float half_width, bool two_ribbons, Vec4 out[4]) {
  Matrix4 orientation = Matrix4::Identity();
  Vec4 vectors[4];
  // The extra 64 is a quarter turn, which sets the ribbon across the trail's direction. The edges
  // are the plus and minus half-width vectors along the resulting second axis.
  SetOrientationMatrix(orientation, static_cast<float>(64 + heading), pitch,
                       static_cast<float>(elevation));
  const Vec4 row1{orientation(1, 0), orientation(1, 1), orientation(1, 2), 0.0f};
  vectors[0] = {row1.x * half_width, row1.y * half_width, row1.z * half_width, 0.0f};
  vectors[1] = {-vectors[0].x, -vectors[0].y, -vectors[0].z, 0.0f};
  if (two_ribbons) {
    // The second ribbon uses the first axis of a matrix built with 64 - elevation, so it has its
    // own pair of edges around the same centre line.
    SetOrientationMatrix(orientation, static_cast<float>(64 + heading), pitch,
                         static_cast<float>(64 - elevation));
    const Vec4 row0{orientation(0, 0), orientation(0, 1), orientation(0, 2), 0.0f};
    vectors[2] = {row0.x * half_width, row0.y * half_width, row0.z * half_width, 0.0f};
    vectors[3] = {-vectors[2].x, -vectors[2].y, -vectors[2].z, 0.0f};
  }
  Vec4 placed = point;
  Matrix4 turn = Matrix4::Identity();
  if (q.space != 1) {
    PushMatrix();
    SetPositionRow(point.x, point.y, point.z);
    MultiplyBySavedMatrix();
    const Matrix4& m = DrawingMatrix();
    placed = {m(3, 0), m(3, 1), m(3, 2), 1.0f};
    if (q.space == 2 && q.sunk) placed.z = 0.1f;
    // Copied before the pop, since m refers to the live drawing matrix. The edge vectors have w =
    // 0 and take only the rotation from it.
    turn = m;
    PopMatrix();
  }
  // With a single ribbon, entries 2 and 3 of out are not written.
  const int count = two_ribbons ? 4 : 2;
  for (int i = 0; i < count; ++i) {
    const Vec4 v = q.space != 1 ? TransformDirection4(vectors[i], turn) : vectors[i];
    out[i] = {placed.x + v.x, placed.y + v.y, placed.z + v.z, 0.01f};
  }
}

ScreenPoint TrailScreenPoint(const P& q, const Vec4& point, float half_width) {
  PushMatrix();
  SetPositionRow(point.x, point.y, point.z);
  if (q.space != 1) MultiplyBySavedMatrix();
  if (q.space == 2 && q.sunk) DrawingMatrix()(3, 2) = 0.1f;
  const ScreenPoint s = ScreenAtDrawing(half_width);
  PopMatrix();
  return s;
}

}  // namespace

bool CParticlesEmitter::DrawTrailSegment(CParticle& a, CParticle& b, const P& q, bool first) {
  TrailState& trail = Trail();
  QuadColour start_colour, end_colour;
  // Without the cut-off a faint end still gets a colour, so a trail can fade to nothing along a
  // segment rather than stop at a particle.
  if (first) ParticleColour(q, a, trail.colour, false);
  start_colour = trail.colour;
  ParticleColour(q, b, end_colour, false);
  const Vec4 start = first ? TrailPoint(q, a) : trail.end;
  const Vec4 end = TrailPoint(q, b);
  const float start_pitch = first ? TrailPitch(q, a) : trail.pitch;
  const float end_pitch = TrailPitch(q, b);

  // The integer heading and elevation functions get thousandths of a unit, so short segments still
  // have a usable direction.
  const int32_t sx = TruncateToInt(1000.0f * start.x), sy = TruncateToInt(1000.0f * start.y);
  const int32_t ex = TruncateToInt(1000.0f * end.x), ey = TruncateToInt(1000.0f * end.y);
  const int32_t heading = BinaryHeading(ex, ey, sx, sy) & 255;
  const int64_t dx = std::llabs(int64_t{sx} - ex), dy = std::llabs(int64_t{sy} - ey);
  // Approximates the horizontal distance without a square root: differences of 3000 and 4000 give
  // 4000 + 1500 = 5500, where the true length is 5000. The 64-bit arithmetic keeps the difference
  // of two distant 32-bit values from overflowing, and the result is clamped before it is
  // narrowed.
  const int64_t length = std::max(dx, dy) + std::min(dx, dy) / 2;
  const int32_t elevation =
      BinaryElevation(static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)),
                      TruncateToInt(1000.0f * start.z - 1000.0f * end.z)) &
      255;
  const bool two = q.trailMode == 2;

  Vec4 start_edges[4];
  if (first) {
    TrailEdges(q, start, heading, start_pitch, elevation, TrailHalfWidth(q, a), two, start_edges);
  } else {
    // The start reuses the edges computed for the previous end, although this segment has another
    // heading; computing them anew would open a gap at the bend.
    std::copy(std::begin(trail.edges), std::end(trail.edges), start_edges);
  }
  Vec4 end_edges[4];
  TrailEdges(q, end, heading, end_pitch, elevation, TrailHalfWidth(q, b), two, end_edges);
  // The state is stored before the early return below, so a segment with both ends transparent
  // still hands its end to the next one.
  std::copy(std::begin(end_edges), std::end(end_edges), trail.edges);
  trail.colour = end_colour;
  trail.end = end;
  trail.pitch = end_pitch;

  if (start_colour.a == 0.0f && end_colour.a == 0.0f) return false;
  const FrameUV uv = ParticleFrameUV(q, a, &b);
  for (int ribbon = 0; ribbon < (two ? 2 : 1); ++ribbon) {
    const int i = ribbon * 2;
    const Vec4 corners[4] = {start_edges[i], end_edges[i], start_edges[i + 1], end_edges[i + 1]};
    ParticleQuadBuckets::AddQuad(uv.texture, q.sortLayer, corners, start_colour, end_colour, uv.u,
                                 uv.v, q.alphaBlend != 0);
  }
  return true;
}

bool CParticlesEmitter::DrawJoinedTrailSegment(CParticle& a, CParticle& b, CParticle* c, const P& q,
                                               bool first) {
  TrailState& trail = Trail();
  if (first) {
    ParticleColour(q, a, trail.colour, false);
    trail.screen[0] = TrailScreenPoint(q, TrailPoint(q, a), TrailHalfWidth(q, a));
    trail.screen[1] = TrailScreenPoint(q, TrailPoint(q, b), TrailHalfWidth(q, b));
  } else {
    // The three screen points slide by one particle: old b becomes a and old c becomes b. This
    // relies on Draw passing the previous c as the new b.
    trail.screen[0] = trail.screen[1];
    trail.screen[1] = trail.screen[2];
  }
  if (c) trail.screen[2] = TrailScreenPoint(q, TrailPoint(q, *c), TrailHalfWidth(q, *c));
  const QuadColour start_colour = trail.colour;
  QuadColour end_colour;
  ParticleColour(q, b, end_colour, false);
  trail.colour = end_colour;

  const ScreenPoint& ka = trail.screen[0];
  const ScreenPoint& kb = trail.screen[1];
  // Alpha is the screen direction from b back to a, and beta below is the one from b on to c.
  const int32_t alpha = ScreenAngle(ka, kb);
  Vec4 start_edge[2];
  if (first) {
    EdgePoint(ka, alpha + 64, start_edge[0]);
    EdgePoint(ka, alpha - 64, start_edge[1]);
  } else {
    start_edge[0] = trail.edges[0];
    start_edge[1] = trail.edges[1];
  }
  int32_t joint = alpha;
  if (c) {
    const int32_t beta = ScreenAngle(trail.screen[2], kb);
    // Picks the direction halfway between alpha and beta, on the side where alpha + 64 lies, so
    // that the ribbon does not cross itself at the joint. For a straight run with alpha 192 and
    // beta 64 the result is 64 + 64 - 128 = 0, the same as 192 + 64 wrapped to a byte. For 100 and
    // 10 it is 55 - 128, or 183, near 164.
    if (alpha < 128 && beta < 128) {
      joint = alpha < beta ? (alpha + beta) / 2 : (alpha + beta) / 2 - 128;
    } else if (alpha >= 128 && beta >= 128) {
      joint = alpha >= beta ? (alpha + beta - 256) / 2 : (alpha + beta - 256) / 2 - 128;
    } else if (alpha >= 128) {
      joint = (alpha - beta) / 2 + beta - 128;
    } else {
      joint = (alpha - beta) / 2 + beta;
    }
    joint &= 255;
    EdgePoint(kb, joint, trail.edges[0]);
    EdgePoint(kb, joint + 128, trail.edges[1]);
  } else {
    EdgePoint(kb, alpha + 64, trail.edges[0]);
    EdgePoint(kb, alpha - 64, trail.edges[1]);
  }
  if (start_colour.a == 0.0f && end_colour.a == 0.0f) return false;
  // Checked only after the shared state has moved on, so the trail can resume with a later segment
  // that lies in front of the camera.
  if (!ka.inFront || !kb.inFront) return false;
  const Vec4 corners[4] = {start_edge[0], trail.edges[0], start_edge[1], trail.edges[1]};
  const FrameUV uv = ParticleFrameUV(q, a, &b);
  ParticleQuadBuckets::AddQuad(uv.texture, q.sortLayer, corners, start_colour, end_colour, uv.u,
                               uv.v, q.alphaBlend != 0);
  return true;
}

bool DrawParticleBeam(const Vec4& target, CParticle& p, const CParticleParams& q) {
  QuadColour colour;
  if (!ParticleColour(q, p, colour, true)) return false;
  const Size size = ParticleSize(q, p);
  // The width curve sets the thickness at the emitter's end of the beam and the height curve the
  // thickness at the particle's end.
  const float ws = q.trailWidth * size.width / 2.0f;
  const float wp = q.trailWidth * size.height / 2.0f;

  PushMatrix();
  // The origin multiplied by the saved frame gives the frame's own position, which is where the
  // beam starts.
  SetPositionRow(0.0f, 0.0f, 0.0f);
  MultiplyBySavedMatrix();
  const ScreenPoint ks = ScreenAtDrawing(ws);
  const Vec4 start = TransformPoint({0.0f, 0.0f, 0.0f, 1.0f});
  PopMatrix();

  // Heading from the target to the start in whole world units. It turns the particle's position
  // about the target, so a spread of particles there stays aligned with the beam.
  const int32_t g = BinaryHeading(TruncateToInt(target.x), TruncateToInt(target.y),
                                  TruncateToInt(start.x), TruncateToInt(start.y)) &
                    255;
  const Vec4 point = ParticlePoint(nullptr, q, p, false);
  PushMatrix();
  DrawingMatrix() = Matrix4::Identity();
  SetPositionRow(target.x, target.y, target.z);
  SetDrawingHeadingFast(g);
  // The particle's x and y are rotated by the heading just set and then moved to the target, while
  // z is only added. All three sums are evaluated before the row is overwritten.
  SetPositionRow(point.x * DrawingMatrix()(0, 0) + point.y * DrawingMatrix()(1, 0) + target.x,
                 point.x * DrawingMatrix()(0, 1) + point.y * DrawingMatrix()(1, 1) + target.y,
                 point.z + target.z);
  const ScreenPoint kp = ScreenAtDrawing(wp);
  PopMatrix();

  const int32_t* screen = GetParticleCamera().screen;
  auto outside = [screen](const ScreenPoint& s) {
    return !s.inFront || s.x < static_cast<float>(screen[0]) ||
           s.x >= static_cast<float>(screen[2]) || s.y < static_cast<float>(screen[1]) ||
           s.y >= static_cast<float>(screen[3]);
  };
  if (outside(ks) || outside(kp)) {
    const int32_t d = BinaryHeading(TruncateToInt(kp.x), TruncateToInt(kp.y), TruncateToInt(ks.x),
                                    TruncateToInt(ks.y));
    const int32_t yaw = TruncateToInt(GetParticleCamera().yaw);
    // When an end is off the screen, the projected direction is compared with the world heading
    // relative to the camera's yaw. The cast wraps the sum to -128..127: d 100, g 60 and yaw 20
    // give 268, or 12, and the beam is kept; d 10 gives 178, or -78, more than a quarter turn off,
    // and it is dropped.
    const int32_t turn = static_cast<int8_t>(static_cast<uint8_t>(d + g - yaw + 128));
    if (turn < -64 || turn > 64 || !ks.inFront || !kp.inFront) return false;
  }
  const int32_t theta = ScreenAngle(kp, ks);
  Vec4 corners[4];
  EdgePoint(ks, theta + 64, corners[0]);
  EdgePoint(kp, theta + 64, corners[1]);
  EdgePoint(ks, theta - 64, corners[2]);
  EdgePoint(kp, theta - 64, corners[3]);
  QueueQuad(q, p, nullptr, corners, colour, colour);
  return true;
}

// --- Mesh particles, bounds and lights -------------------------------------------------------

void CParticlesEmitter::DrawMeshParticles() {
  const bool any = std::any_of(emitters.begin(), emitters.end(), [](const CEmitter& e) {
    return e.particle && e.particle->Render() == RenderType::kMesh;
  });
  // Leaves before the drawing matrix is touched when no emitter uses meshes.
  if (!any) return;
  Math::Vec3 angles;
  SetSystemFrame(*this, angles);
  for (CEmitter& e : emitters) {
    if (!e.particle || !e.emiter || e.particle->Render() != RenderType::kMesh ||
        e.particles.Count() == 0)
      continue;
    Matrix4 kept;
    const FrameUndo undo = SetEmitterFrame(e, *e.particle, angles, kept);
    for (CParticle* p = NextDrawn(*this, e, e.particles.Head(), false); p;
         p = NextDrawn(*this, e, p->next, false)) {
      DrawMeshParticle(e, *p, *e.particle);
      Count(*this, 1);
    }
    UndoEmitterFrame(undo, kept);
  }
}

bool CParticlesEmitter::DrawMeshParticle(CEmitter& emitter, CParticle& p, const P& q) {
  if ((q.particleFlags & ParticleFlag::kWhite) == 0) {
    float a = Param(q, p, PP::kColourAlpha, Age(p));
    // Only alpha is tested, since no quad colour is needed here; a particle with the white flag
    // skips the test, tint included.
    if (p.tint != 0xffffffffu) a *= static_cast<float>((p.tint >> 24) & 0xff) * kByteToUnit;
    if (a < kMinAlpha) return false;
  }
  if (p.meshIndex >= q.MeshCount()) return false;
  CSEntity* entity = q.meshEntities[p.meshIndex].get();
  // Mesh entities carry no scene node here: there is nowhere to put the transform.
  if (entity == nullptr || entity->node == nullptr) return false;
  const Vec4 point = ParticlePoint(&emitter, q, p, true);
  const Math::Vec3 offsets = RotationOffsets(q, p);
  float sx, sy, sz;
  const int32_t age = Age(p);
  if (q.particleFlags & ParticleFlag::kSizeFromScale) {
    sx = sy = sz = p.sizeScale;
  } else {
    sx = Param(q, p, PP::kWidth, age) * p.sizeScale;
    sy = Param(q, p, PP::kHeight, age) * p.sizeScale;
    sz = Param(q, p, PP::kDepthScale, age) * p.sizeScale;
  }
  PushMatrix();
  SetPositionRow(point.x, point.y, point.z);
  SetDrawingOrientation(p.heading + offsets.x, p.pitch + offsets.y, p.roll + offsets.z);
  if (q.space != 1) MultiplyBySavedMatrix();
  if (q.space == 2 && q.sunk) DrawingMatrix()(3, 2) = 0.1f;
  Matrix4 m = DrawingMatrix();
  const float scales[3] = {sx, sy, sz};
  // Scaling the three axis rows stretches the mesh along its own axes, whatever its rotation. Row
  // 3 is left out so that the position is not scaled.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) m(r, c) *= scales[r];
  }
  // The mesh is not drawn from here: the transform goes to the entity's node, and the changed flag
  // marks it as new.
  entity->node->local = m;
  entity->node->changed = true;
  PopMatrix();
  return true;
}

bool CParticlesEmitter::ComputeBounds(const Vec4& point, Box4& box, bool& merge_definition_box) {
  merge_definition_box = false;
  const bool beams = std::any_of(emitters.begin(), emitters.end(), [](const CEmitter& e) {
    return e.particle && e.particle->Render() == RenderType::kBeam;
  });
  // Without a beam the box is left untouched and false is returned.
  if (!beams) return false;
  // The box spans the given point and the beam's target: (0, 0, 0) and (5, -2, 1) give lower (0,
  // -2, 0) and upper (5, 0, 1). The w components keep their old values.
  box.lower = {std::min(point.x, target.x), std::min(point.y, target.y),
               std::min(point.z, target.z), box.lower.w};
  box.upper = {std::max(point.x, target.x), std::max(point.y, target.y),
               std::max(point.z, target.z), box.upper.w};
  return true;
}

void CParticlesEmitter::EmitLights() {
  bool frame_set = false;
  for (CEmitter& e : emitters) {
    if (e.emiter == nullptr || !e.emiter->options[EmitterOption::kLightEnabled]) continue;
    if (flags & (kRelease | kParticlesOnly)) continue;
    // Holding stops a light only when both the system and this emitter carry their hold flag.
    if ((flags & kHold) && (e.flags & CEmitter::kHoldFlag)) continue;
    if (e.startStep > stepCounter || e.pauseLeft != 0) continue;
    // An emitter past the end of its cycle still counts as running while it has repeats left.
    if (!(e.step < e.cycleLength || e.cycleCount < e.repeats)) continue;
    // The system frame is set once, for the first emitter that passes the tests. EmitLight
    // restores the matrix after each light, so the following ones can share it.
    if (!frame_set) {
      Math::Vec3 angles;
      SetSystemFrame(*this, angles);
      frame_set = true;
    }
    EmitLight(e);
  }
}

void CParticlesEmitter::EmitLight(CEmitter& e) {
  if (e.emiter == nullptr || e.startStep > stepCounter) return;
  namespace EP = EmitterParam;
  const float amount = e.SlotValue(EP::kLightAmount, e.step);
  if (amount == 0.0f) return;
  const float intensity = e.SlotValue(EP::kLightIntensity, e.step);
  const float red = e.SlotValue(EP::kLightRed, e.step);
  const float green = e.SlotValue(EP::kLightGreen, e.step);
  const float blue = e.SlotValue(EP::kLightBlue, e.step);
  // The light is dropped only if all three channels are too weak; a pure red one passes with green
  // and blue at zero.
  if (intensity * red < kMinAlpha && intensity * green < kMinAlpha &&
      intensity * blue < kMinAlpha) {
    return;
  }
  PushMatrix();
  SetPositionRow(e.position.x, e.position.y, e.position.z);
  if (e.emiter->emitFlags & 8) SetDrawingOrientation(e.angles.x, e.angles.y, e.angles.z);
  // The system frame set by EmitLights is the one saved by the push. In coordMode 1 the emitter's
  // position is used without it.
  if (e.emiter->coordMode != 1) MultiplyBySavedMatrix();
  AddParticleLight(DrawingMatrix());
  PopMatrix();
}

}  // namespace Particles
