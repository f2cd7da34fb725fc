#include "tools/modelgen/jewels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>
#include <tuple>

#include "tools/modelgen/textures.h"

namespace tools::modelgen {
namespace pod = platform::pod;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// --- The shared animation ---------------------------------------------------------------------

struct Timeline {
  std::vector<JewelPose> frames;
  std::vector<Clip> clips;

  // Appends a clip of `count` frames; `pose` gets t from 0 at the first frame to 1 at the last and
  // the frame's position in the clip. `eventAt` is the frame within the clip, or -1.
  void Add(const std::string& name, int count, const std::function<JewelPose(float t, int i)>& pose,
           int eventAt = -1) {
    const int first = static_cast<int>(frames.size());
    for (int i = 0; i < count; ++i) frames.push_back(pose(static_cast<float>(i) / (count - 1), i));
    clips.push_back({name, first, first + count, eventAt < 0 ? -1 : first + eventAt});
  }
};

float Smoothstep(float t) {
  return t * t * (3.0f - 2.0f * t);
}

// Grows past full size and settles back.
float EaseOutBack(float t) {
  constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;
  const float u = t - 1.0f;
  return 1.0f + c3 * u * u * u + c1 * u * u;
}

JewelPose Uniform(float scale, float spin = 0.0f, Point3 offset = {}) {
  return {spin, offset, {scale, scale, scale}};
}

Timeline MakeTimeline() {
  Timeline line;
  // Resting and spinning: one whole turn whose last frame is the first again, so a loop never
  // jumps.
  line.Add("rotate", 61, [](float t, int) { return Uniform(1.0f, 2.0f * kPi * t); });
  line.Add("appear", 18, [](float t, int) {
    return Uniform(0.05f + 0.95f * EaseOutBack(t), -0.5f * kPi * (1.0f - t) * (1.0f - t));
  });
  line.Add("shake", 15, [](float t, int) {
    const float wave = std::sin(2.0f * kPi * 2.5f * t) * (1.0f - t);
    return Uniform(1.0f, 0.38f * wave, {0.06f * wave, 0.0f, 0.0f});
  });
  line.Add("disappear", 16, [](float t, int) {
    const float s =
        t < 0.2f ? 1.0f + 0.15f * (t / 0.2f)
                 : std::max(0.02f, 1.15f * (1.0f - (t - 0.2f) / 0.8f) * (1.0f - (t - 0.2f) / 0.8f));
    return Uniform(s, kPi * t * t);
  });
  // One cell in a swap: the two partners pass over and under each other.
  struct Move {
    const char* name;
    float dx, dz, lift;
  };
  for (const Move& m : {Move{"moveleft", -1, 0, -0.3f}, Move{"moveright", 1, 0, 0.3f},
                        Move{"moveup", 0, -1, -0.3f}, Move{"movedown", 0, 1, 0.3f}}) {
    line.Add(m.name, 12, [m](float t, int) {
      const float e = Smoothstep(t);
      return Uniform(1.0f, 0.0f, {m.dx * e, m.lift * std::sin(kPi * t), m.dz * e});
    });
  }
  // One cell under gravity, compaction or a walk: steady, so steps chain smoothly.
  for (const Move& m : {Move{"goleft", -1, 0, 0}, Move{"goright", 1, 0, 0}, Move{"goup", 0, -1, 0},
                        Move{"godown", 0, 1, 0}}) {
    line.Add(m.name, 9, [m](float t, int) {
      return Uniform(1.0f, 0.0f, {m.dx * t, 0.0f, m.dz * t});
    });
  }
  // Falls toward row 0: speeding up, landing (the frame event), a small rebound and a squash.
  for (int rows = 1; rows <= 7; ++rows) {
    const int fall = static_cast<int>(std::lround(6.0 * std::sqrt(rows))) + 2;
    constexpr int kSettle = 6;
    line.Add(
        "cascade" + std::to_string(rows), fall + kSettle + 1,
        [fall, rows](float, int i) {
          if (i <= fall) {
            const float f = static_cast<float>(i) / fall;
            return Uniform(1.0f, 0.0f, {0.0f, 0.0f, -rows * f * f});
          }
          const float k = static_cast<float>(i - fall) / kSettle;
          const float squash = (1.0f - k) * (1.0f - k);
          JewelPose p;
          p.offset = {0.0f, 0.0f, -static_cast<float>(rows) + 0.1f * std::sin(kPi * k)};
          p.scale = {1.0f + 0.1f * squash, 1.0f - 0.2f * squash, 1.0f + 0.1f * squash};
          return p;
        },
        fall);
  }
  return line;
}

const Timeline& TheTimeline() {
  static const Timeline kLine = MakeTimeline();
  return kLine;
}

// The bone's transform for a pose. The model is drawn turned by the draw turn and the jewel's
// own turn, so the offset is stored turned back by both to move the jewel along the board.
tools::pod::Transform BoneTransform(const JewelPose& pose) {
  tools::pod::Transform t;
  t.scale = pose.scale;
  t.rotation = tools::pod::AxisAngle({0.0f, 1.0f, 0.0f}, pose.spin);
  t.position = TransformDirection(pose.offset, RotationY(-(kDrawTurnRadians + kJewelTurnRadians)));
  return t;
}

// --- Cut stones ---------------------------------------------------------------------------------

enum class Cut { Emerald, Oval, Trillion, Marquise, Heart, Pear, Round };

// Heights of a cut stone: its girdle lies at kGirdleY.
constexpr float kGirdleY = 0.04f;
constexpr float kGirdleHalf = 0.012f;
constexpr float kCrown = 0.17f;
constexpr float kPavilion = 0.30f;

Outline CutOutline(Cut cut) {
  Outline out;
  switch (cut) {
    case Cut::Round:
      return RegularPolygon(16, 0.42f, 0.0f);
    case Cut::Oval:
      for (int i = 0; i < 18; ++i) {
        const float t = 2.0f * kPi * i / 18;
        out.push_back({0.31f * std::sin(t), 0.43f * std::cos(t)});
      }
      return out;
    case Cut::Pear:  // point toward the top of the screen
      for (int i = 0; i < 18; ++i) {
        const float t = 2.0f * kPi * i / 18;
        out.push_back({0.46f * std::sin(t) * std::sin(t * 0.5f), 0.44f * std::cos(t)});
      }
      return out;
    case Cut::Heart:  // lobes up, point down
      for (int i = 0; i < 20; ++i) {
        const float t = 2.0f * kPi * i / 20;
        const float s = std::sin(t);
        const float x = 16.0f * s * s * s;
        const float z =
            13.0f * std::cos(t) - 5.0f * std::cos(2 * t) - 2.0f * std::cos(3 * t) - std::cos(4 * t);
        out.push_back({x * 0.0235f, (z + 2.45f) * 0.0235f});
      }
      return out;
    case Cut::Marquise: {  // two arcs meeting in points at the top and bottom
      constexpr float kLength = 0.44f, kHalfWidth = 0.2f;
      const float radius = (kLength * kLength / kHalfWidth + kHalfWidth) * 0.5f;
      const float d = radius - kHalfWidth;
      const float end = std::atan2(kLength, d);
      for (int i = 0; i < 8; ++i) {
        const float a = -end + 2.0f * end * i / 8;
        out.push_back({-d + radius * std::cos(a), radius * std::sin(a)});
      }
      for (int i = 0; i < 8; ++i) {
        const float a = end - 2.0f * end * i / 8;
        out.push_back({d - radius * std::cos(a), radius * std::sin(a)});
      }
      return out;
    }
    case Cut::Trillion: {  // a triangle with softly bowed sides, one corner up
      const Outline corners = RegularPolygon(3, 0.44f, 0.5f * kPi);
      for (int side = 0; side < 3; ++side) {
        const auto& a = corners[side];
        const auto& b = corners[(side + 1) % 3];
        const float mx = (a[0] + b[0]) * 0.5f, mz = (a[1] + b[1]) * 0.5f;
        const float ml = std::sqrt(mx * mx + mz * mz);
        for (int i = 0; i < 5; ++i) {
          const float s = i / 5.0f;
          const float bow = 0.05f * std::sin(kPi * s);
          out.push_back(
              {a[0] + (b[0] - a[0]) * s + mx / ml * bow, a[1] + (b[1] - a[1]) * s + mz / ml * bow});
        }
      }
      return out;
    }
    case Cut::Emerald:
      return CutRectangle(0.8f, 0.58f, 0.13f);
  }
  return out;
}

Point3 Ring(const std::array<float, 2>& centre, const std::array<float, 2>& p, float scale,
            float y) {
  return {centre[0] + (p[0] - centre[0]) * scale, y, centre[1] + (p[1] - centre[1]) * scale};
}

// Brilliant faceting over any outline: table, star and upper girdle facets in the crown, a thin
// girdle, and two rows of pavilion facets down to the culet.
void Brilliant(MeshData& mesh, const Outline& outline, const UvMap& uv) {
  const auto c = Centroid(outline);
  const size_t n = outline.size();
  const Point3 centre{c[0], kGirdleY, c[1]};
  const float top = kGirdleY + kGirdleHalf, bottom = kGirdleY - kGirdleHalf;
  auto mid = [&](size_t i) {
    const auto& a = outline[i % n];
    const auto& b = outline[(i + 1) % n];
    return std::array<float, 2>{(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f};
  };
  const float tableY = top + kCrown, starY = top + 0.5f * kCrown;
  const float pavilionY = bottom - 0.55f * kPavilion, culetY = bottom - kPavilion;
  std::vector<Point3> girdleTop, girdleBottom, star, table, pavilion;
  for (size_t i = 0; i < n; ++i) {
    girdleTop.push_back(Ring(c, outline[i], 1.0f, top));
    girdleBottom.push_back(Ring(c, outline[i], 1.0f, bottom));
    star.push_back(Ring(c, mid(i), 0.80f, starY));
    table.push_back(Ring(c, outline[i], 0.56f, tableY));
    pavilion.push_back(Ring(c, mid(i), 0.55f, pavilionY));
  }
  const Point3 culet{c[0], culetY, c[1]};
  for (size_t i = 0; i < n; ++i) {
    const size_t next = (i + 1) % n, prev = (i + n - 1) % n;
    // Crown.
    mesh.Triangle(girdleTop[i], girdleTop[next], star[i], uv, nullptr, &centre);
    mesh.Triangle(star[prev], girdleTop[i], star[i], uv, nullptr, &centre);
    mesh.Triangle(star[prev], star[i], table[i], uv, nullptr, &centre);
    mesh.Triangle(table[i], star[i], table[next], uv, nullptr, &centre);
    // Girdle.
    mesh.Quad(girdleTop[i], girdleTop[next], girdleBottom[next], girdleBottom[i], uv, nullptr,
              &centre);
    // Pavilion.
    mesh.Triangle(girdleBottom[i], girdleBottom[next], pavilion[i], uv, nullptr, &centre);
    mesh.Triangle(pavilion[prev], girdleBottom[i], pavilion[i], uv, nullptr, &centre);
    mesh.Triangle(pavilion[prev], pavilion[i], culet, uv, nullptr, &centre);
  }
  CapUp(mesh, table, uv);
}

// Step cut: concentric bands falling away from a wide table, and down to a small culet.
void StepCut(MeshData& mesh, const Outline& outline, const UvMap& uv) {
  const auto c = Centroid(outline);
  const Point3 centre{c[0], kGirdleY, c[1]};
  const float top = kGirdleY + kGirdleHalf, bottom = kGirdleY - kGirdleHalf;
  const std::vector<std::pair<float, float>> rings = {{0.20f, bottom - kPavilion},
                                                      {0.44f, bottom - 0.8f * kPavilion},
                                                      {0.72f, bottom - 0.45f * kPavilion},
                                                      {1.0f, bottom},
                                                      {1.0f, top},
                                                      {0.86f, top + 0.45f * kCrown},
                                                      {0.74f, top + 0.8f * kCrown},
                                                      {0.64f, top + kCrown}};
  std::vector<std::vector<Point3>> loops;
  for (const auto& [scale, y] : rings) {
    std::vector<Point3> loop;
    for (const auto& p : outline) loop.push_back(Ring(c, p, scale, y));
    loops.push_back(std::move(loop));
  }
  const size_t n = outline.size();
  for (size_t k = 0; k + 1 < loops.size(); ++k) {
    for (size_t i = 0; i < n; ++i) {
      const size_t next = (i + 1) % n;
      mesh.Quad(loops[k][i], loops[k][next], loops[k + 1][next], loops[k + 1][i], uv, nullptr,
                &centre);
    }
  }
  CapUp(mesh, loops.back(), uv);
  // The culet faces down.
  const Point3 below{c[0], 0.0f, c[1]};
  for (size_t i = 0; i < n; ++i) {
    const Point3 tip{c[0], loops[0][i].y, c[1]};
    mesh.Triangle(loops[0][i], loops[0][(i + 1) % n], tip, uv, nullptr, &below);
  }
}

// Texture coordinates seen from above over a jewel's cell.
std::array<float, 2> JewelUv(const Point3& p) {
  return {0.5f - p.x / 0.9f, 0.5f - p.z / 0.9f};
}

MeshData CutStone(Cut cut) {
  MeshData mesh;
  const Outline outline = CutOutline(cut);
  if (cut == Cut::Emerald) {
    StepCut(mesh, outline, JewelUv);
  } else {
    Brilliant(mesh, outline, JewelUv);
  }
  return mesh;
}

// --- Orbs ---------------------------------------------------------------------------------------

constexpr float kOrbRadius = 0.36f;

// The cuts of an orb: a plane each, keeping the side where Dot(p, normal) <= distance.
struct OrbPlane {
  Point3 normal;
  float distance;
};

// Direction angles of a point seen from the orb's centre: theta about the upright from +x toward
// +z, phi down from the top.
float ThetaOf(const Point3& p) {
  const float theta = std::atan2(p.z, p.x);
  return theta < 0.0f ? theta + 2.0f * kPi : theta;
}
float PhiOf(const Point3& p) {
  return std::acos(std::clamp(p.y / Length(p), -1.0f, 1.0f));
}
Point3 OrbDirection(float theta, float phi) {
  return {std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
}
float AngleBetween(const Point3& a, const Point3& b) {
  return std::acos(std::clamp(Dot(Normalize(a), Normalize(b)), -1.0f, 1.0f));
}

// A face's outline: points in order, each marked when the edge to the next one is a chord of
// the circle where the face meets the sphere rather than a cut edge.
struct OrbOutline {
  std::vector<Point3> points;
  std::vector<bool> onSphere;
};

constexpr float kOrbTolerance = 1e-5f;

// Cuts the outline by one plane (the convex polygon clip), keeping points on the plane as they are
// so that rim corners shared with other faces stay the very same points.
OrbOutline ClipOutline(const OrbOutline& in, const OrbPlane& plane) {
  OrbOutline out;
  const size_t n = in.points.size();
  for (size_t i = 0; i < n; ++i) {
    const Point3& a = in.points[i];
    const Point3& b = in.points[(i + 1) % n];
    const float sa = Dot(a, plane.normal) - plane.distance;
    const float sb = Dot(b, plane.normal) - plane.distance;
    const bool aIn = sa <= kOrbTolerance, bIn = sb <= kOrbTolerance;
    if (aIn) {
      out.points.push_back(a);
      out.onSphere.push_back(in.onSphere[i]);
      if (!bIn) {
        if (sa < -kOrbTolerance) {
          out.points.push_back(Lerp(a, b, sa / (sa - sb)));
          out.onSphere.push_back(false);
        } else {
          out.onSphere.back() = false;  // a lies on the plane, and the outline now runs along it
        }
      }
    } else if (bIn && sb < -kOrbTolerance) {
      out.points.push_back(Lerp(a, b, sa / (sa - sb)));
      out.onSphere.push_back(in.onSphere[i]);
    }
  }
  return out;
}

// The longest steps, as angles seen from the centre: along the circles where the cuts meet the
// sphere, between the sphere's rows, and along a cut edge or across a flat face.
constexpr float kOrbRimStep = 2.0f * kPi / 32.0f;
constexpr float kOrbRowStep = 2.0f * kPi / 24.0f;
constexpr float kOrbFaceStep = 2.0f * kPi / 12.0f;

// Where faces meet, the shading turns from one to the other across a narrow bevel, as a
// polished edge catches the light: an edge point's normal is the mean of its faces'.
constexpr float kOrbBevel = 0.025f;

// The table on top and, with `facets` > 0, as many sloping facets around it.
std::vector<OrbPlane> OrbPlanes(int facets) {
  std::vector<OrbPlane> planes = {{{0.0f, 1.0f, 0.0f}, 0.27f}};
  constexpr float kTilt = 0.70f;  // radians from the vertical
  for (int j = 0; j < facets; ++j) {
    const float a = 2.0f * kPi * j / facets + 0.5f * kPi;
    planes.push_back(
        {{std::sin(kTilt) * std::cos(a), std::cos(kTilt), std::sin(kTilt) * std::sin(a)}, 0.326f});
  }
  return planes;
}

// Whether no cut but `skipA` and `skipB` (the same one twice to skip one) removes the point.
bool InsideAllBut(const std::vector<OrbPlane>& planes, const Point3& p, int skipA, int skipB) {
  const auto planeCount = static_cast<int>(planes.size());
  for (int m = 0; m < planeCount; ++m) {
    if (m != skipA && m != skipB && Dot(p, planes[m].normal) - planes[m].distance > kOrbTolerance) {
      return false;
    }
  }
  return true;
}

Point3 EdgeNormal(const std::vector<OrbPlane>& planes, const Point3& p) {
  Point3 sum = std::fabs(Length(p) - kOrbRadius) < 1e-4f ? Normalize(p) : Point3{};
  for (const OrbPlane& plane : planes) {
    if (std::fabs(Dot(p, plane.normal) - plane.distance) < 1e-4f) sum = sum + plane.normal;
  }
  return Normalize(sum);
}

// Each cut meets the sphere in a circle. Its points: the corners where two cuts and the sphere
// meet, which both cuts' circles share to the bit, and evenly spaced points between them.
struct OrbCircle {
  Point3 centre, e1, e2;
  float radius;
  std::vector<std::pair<float, Point3>> points;  // by angle about the centre
  float AngleOf(const Point3& p) const {
    const Point3 d = p - centre;
    return std::atan2(Dot(d, e2), Dot(d, e1));
  }
};

// The circle of a cut, still without its points.
OrbCircle CircleOf(const OrbPlane& plane) {
  OrbCircle c;
  c.centre = plane.normal * plane.distance;
  c.radius = std::sqrt(kOrbRadius * kOrbRadius - plane.distance * plane.distance);
  const Point3 across = std::fabs(plane.normal.y) > 0.9f ? Point3{1, 0, 0} : Point3{0, 1, 0};
  c.e1 = Normalize(Cross(across, plane.normal));
  c.e2 = Cross(plane.normal, c.e1);
  return c;
}

// Where the line two cuts share passes through the sphere: two points, or none.
std::vector<Point3> SharedLineOnSphere(const OrbPlane& first, const OrbPlane& second) {
  const Point3 n1 = first.normal, n2 = second.normal;
  const Point3 along = Cross(n1, n2);
  if (Length(along) < 1e-6f) return {};
  const Point3 u = Normalize(along);
  const float cosine = Dot(n1, n2), det = 1.0f - cosine * cosine;
  const float h1 = first.distance, h2 = second.distance;
  const Point3 p0 = (n1 * (h1 - h2 * cosine) + n2 * (h2 - h1 * cosine)) * (1.0f / det);
  const float b = Dot(p0, u), q = Dot(p0, p0) - kOrbRadius * kOrbRadius;
  if (b * b - q <= 0.0f) return {};
  std::vector<Point3> points;
  for (float sign : {-1.0f, 1.0f}) points.push_back(p0 + u * (-b + sign * std::sqrt(b * b - q)));
  return points;
}

// Per cut, the corners it shares with another cut that no third cut removes.
std::vector<std::vector<Point3>> OrbCorners(const std::vector<OrbPlane>& planes) {
  const auto planeCount = static_cast<int>(planes.size());
  std::vector<std::vector<Point3>> corners(planes.size());
  for (int j = 0; j < planeCount; ++j) {
    for (int k = j + 1; k < planeCount; ++k) {
      for (const Point3& x : SharedLineOnSphere(planes[j], planes[k])) {
        if (!InsideAllBut(planes, x, j, k)) continue;
        corners[j].push_back(x);
        corners[k].push_back(x);
      }
    }
  }
  return corners;
}

// The circle's corners and the evenly spaced points between them, in order of angle.
void PlaceCirclePoints(OrbCircle& c, const std::vector<Point3>& corners) {
  const int count =
      std::max(8, static_cast<int>(std::ceil(2.0f * kPi * c.radius / (kOrbRadius * kOrbRimStep))));
  const float spacing = 2.0f * kPi / count;
  for (const Point3& x : corners) c.points.emplace_back(c.AngleOf(x), x);
  for (int i = 0; i < count; ++i) {
    const float a = spacing * i - kPi;
    // No sliver beside a corner.
    const bool nearCorner = std::any_of(corners.begin(), corners.end(), [&](auto& x) {
      const float d = std::fabs(std::remainder(c.AngleOf(x) - a, 2.0f * kPi));
      return d < 0.3f * spacing;
    });
    if (nearCorner) continue;
    c.points.emplace_back(
        a, c.centre + c.e1 * (c.radius * std::cos(a)) + c.e2 * (c.radius * std::sin(a)));
  }
  std::sort(c.points.begin(), c.points.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
}

std::vector<OrbCircle> OrbCircles(const std::vector<OrbPlane>& planes) {
  std::vector<OrbCircle> circles;
  for (const OrbPlane& plane : planes) circles.push_back(CircleOf(plane));
  const std::vector<std::vector<Point3>> corners = OrbCorners(planes);
  for (size_t k = 0; k < circles.size(); ++k) PlaceCirclePoints(circles[k], corners[k]);
  return circles;
}

// Texture coordinates from the direction angles: u about the upright, v down from the top.
std::array<float, 2> OrbUv(const Point3& p) {
  return {ThetaOf(p) / (2.0f * kPi), PhiOf(p) / kPi};
}

// The normal is taken as given, so that edge normals keep the mean of their faces'.
uint32_t OrbVertex(MeshData& mesh, const Point3& p, const Point3& normal) {
  tools::pod::Vertex v;
  v.position = p;
  v.normal = normal;
  v.uv = OrbUv(p);
  mesh.vertices.push_back(v);
  return static_cast<uint32_t>(mesh.vertices.size() - 1);
}

void OrbTriangle(MeshData& mesh, uint32_t a, uint32_t b, uint32_t c) {
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// The outline of cut `k`: its circle clipped by every other cut; fewer than three points when
// the others cut it away.
OrbOutline FaceOutline(const std::vector<OrbPlane>& planes, const OrbCircle& circle, int k) {
  OrbOutline outline;
  for (const auto& [angle, p] : circle.points) {
    outline.points.push_back(p);
    outline.onSphere.push_back(true);
  }
  const auto planeCount = static_cast<int>(planes.size());
  for (int m = 0; m < planeCount && !outline.points.empty(); ++m) {
    if (m != k) outline = ClipOutline(outline, planes[m]);
  }
  return outline;
}

// The outline's points with its cut edges in steps, so that the texture follows the direction
// angles; the face on the edge's other side steps it the same way.
std::vector<Point3> SteppedRim(const OrbOutline& outline) {
  std::vector<Point3> rim;
  for (size_t i = 0; i < outline.points.size(); ++i) {
    const Point3& a = outline.points[i];
    const Point3& b = outline.points[(i + 1) % outline.points.size()];
    rim.push_back(a);
    if (outline.onSphere[i]) {
      if (std::fabs(Length(a) - kOrbRadius) > 1e-4f) {
        throw std::runtime_error("orb: a rim corner off the sphere");
      }
      continue;
    }
    const int steps = static_cast<int>(std::ceil(AngleBetween(a, b) / kOrbFaceStep - 1e-3f));
    for (int s = 1; s < steps; ++s) rim.push_back(Lerp(a, b, static_cast<float>(s) / steps));
  }
  return rim;
}

// The table's centre lies on the upright, where the texture's pole is; a facet's is the mean of
// its rim.
Point3 FaceCentre(const OrbPlane& plane, bool table, const std::vector<Point3>& rim) {
  Point3 centre = table ? plane.normal * plane.distance : Point3{};
  if (!table) {
    for (const Point3& p : rim) centre = centre + p;
    centre = centre * (1.0f / static_cast<float>(rim.size()));
  }
  return centre;
}

// Rings of a face's vertices from its centre out: [0 .. n - 2] inside the bevel, the last of
// them its inner edge; then the rim.
std::vector<std::vector<uint32_t>> FaceRings(MeshData& mesh, const std::vector<OrbPlane>& planes,
                                             const Point3& normal, const Point3& centre,
                                             const std::vector<Point3>& rim) {
  float reach = 0.0f;
  for (const Point3& p : rim) reach = std::max(reach, AngleBetween(centre, p));
  const int rings = std::max(1, static_cast<int>(std::ceil(reach / kOrbFaceStep - 1e-3f)));
  std::vector<std::vector<uint32_t>> ring(static_cast<size_t>(rings) + 1);
  for (const Point3& p : rim) {
    const Point3 inner = Lerp(centre, p, 1.0f - kOrbBevel / Length(p - centre));
    for (int r = 1; r <= rings; ++r) {
      ring[r - 1].push_back(
          OrbVertex(mesh, Lerp(centre, inner, static_cast<float>(r) / rings), normal));
    }
    ring[rings].push_back(OrbVertex(mesh, p, EdgeNormal(planes, p)));
  }
  return ring;
}

// The top is the pole of the texture: a point of its own for every wedge, half-way round
// between the wedge's sides.
uint32_t PoleVertex(MeshData& mesh, const Point3& centre, const Point3& normal, uint32_t side,
                    uint32_t nextSide) {
  float ua = mesh.vertices[side].uv[0], ub = mesh.vertices[nextSide].uv[0];
  if (ub - ua > 0.5f) ua += 1.0f;
  if (ua - ub > 0.5f) ub += 1.0f;
  const uint32_t pole = OrbVertex(mesh, centre, normal);
  mesh.vertices[pole].uv = {0.5f * (ua + ub), 0.0f};
  return pole;
}

// A fan from the centre to the first ring, and bands between the rings.
void FillFace(MeshData& mesh, const std::vector<std::vector<uint32_t>>& ring, const Point3& centre,
              const Point3& normal, bool table) {
  const auto rings = static_cast<int>(ring.size()) - 1;
  const size_t n = ring[0].size();
  const uint32_t middle = table ? 0 : OrbVertex(mesh, centre, normal);
  for (size_t i = 0; i < n; ++i) {
    const size_t next = (i + 1) % n;
    const uint32_t hub =
        table ? PoleVertex(mesh, centre, normal, ring[0][i], ring[0][next]) : middle;
    OrbTriangle(mesh, hub, ring[0][i], ring[0][next]);
    for (int r = 0; r < rings; ++r) {
      OrbTriangle(mesh, ring[r][i], ring[r + 1][i], ring[r][next]);
      OrbTriangle(mesh, ring[r][next], ring[r + 1][i], ring[r + 1][next]);
    }
  }
}

// The flat face of cut `k`, the table being cut 0.
void AddFlatFace(MeshData& mesh, const std::vector<OrbPlane>& planes, const OrbCircle& circle,
                 int k) {
  const OrbOutline outline = FaceOutline(planes, circle, k);
  if (outline.points.size() < 3) return;
  const std::vector<Point3> rim = SteppedRim(outline);
  const bool table = k == 0;
  const Point3 centre = FaceCentre(planes[k], table, rim);
  FillFace(mesh, FaceRings(mesh, planes, planes[k].normal, centre, rim), centre, planes[k].normal,
           table);
}

// The sphere's rim: the circles' points no other cut removes, in order round the upright.
std::vector<Point3> SphereRim(const std::vector<OrbPlane>& planes,
                              const std::vector<OrbCircle>& circles) {
  std::vector<Point3> rim;
  const auto planeCount = static_cast<int>(planes.size());
  for (int k = 0; k < planeCount; ++k) {
    for (const auto& point : circles[k].points) {
      const Point3& p = point.second;
      if (!InsideAllBut(planes, p, k, k)) continue;
      const bool shared = std::any_of(
          rim.begin(), rim.end(), [&](const Point3& q) { return Length(q - p) < kOrbTolerance; });
      if (!shared) rim.push_back(p);
    }
  }
  std::sort(rim.begin(), rim.end(),
            [](const Point3& a, const Point3& b) { return ThetaOf(a) < ThetaOf(b); });
  return rim;
}

// Columns down the meridians through the rim's points. Row 0 is the rim, row 1 the bevel's
// lower edge, then rows down to the equator and the bottom: the lower half is one fan, as no
// camera sees it (jewels only turn about the upright) and the upper half hides it from above.
std::vector<std::vector<uint32_t>> SphereGrid(MeshData& mesh, const std::vector<OrbPlane>& planes,
                                              const std::vector<Point3>& rim) {
  float rimTop = kPi;
  for (const Point3& p : rim) rimTop = std::min(rimTop, PhiOf(p));
  const int upperRows = static_cast<int>(std::ceil((0.5f * kPi - rimTop) / kOrbRowStep - 1e-3f));
  std::vector<std::vector<uint32_t>> grid;
  for (int r = 0; r <= upperRows + 2; ++r) {
    std::vector<uint32_t> row;
    for (const Point3& top : rim) {
      const float theta = ThetaOf(top), below = PhiOf(top) + kOrbBevel / kOrbRadius;
      const float phi = r == 0               ? PhiOf(top)
                        : r <= upperRows + 1 ? below + (0.5f * kPi - below) * (r - 1) / upperRows
                                             : kPi;
      const Point3 p = r == 0 ? top : OrbDirection(theta, phi) * kOrbRadius;
      const uint32_t v = OrbVertex(mesh, p, r == 0 ? EdgeNormal(planes, p) : Normalize(p));
      mesh.vertices[v].uv = {theta / (2.0f * kPi), phi / kPi};
      row.push_back(v);
    }
    grid.push_back(std::move(row));
  }
  return grid;
}

void AddSphere(MeshData& mesh, const std::vector<OrbPlane>& planes,
               const std::vector<OrbCircle>& circles) {
  const std::vector<std::vector<uint32_t>> grid =
      SphereGrid(mesh, planes, SphereRim(planes, circles));
  const size_t columns = grid[0].size();
  for (size_t r = 0; r + 1 < grid.size(); ++r) {
    const bool bottom = r + 2 == grid.size();
    for (size_t i = 0; i < columns; ++i) {
      const size_t next = (i + 1) % columns;
      OrbTriangle(mesh, grid[r][i], grid[r + 1][i], grid[r][next]);
      if (!bottom) OrbTriangle(mesh, grid[r][next], grid[r + 1][i], grid[r + 1][next]);
    }
  }
}

// One way round for every triangle, as seen from outside.
void WindOutward(const MeshData& mesh, uint32_t* tri) {
  const Point3 a = mesh.vertices[tri[0]].position, b = mesh.vertices[tri[1]].position,
               c = mesh.vertices[tri[2]].position;
  if (Dot(Cross(b - a, c - a), a + b + c) > 0.0f) std::swap(tri[1], tri[2]);
}

// A triangle across the texture's seam takes copies of its points a whole turn on, made once
// for each point (`turnedOn` maps a point to its copy).
void CrossSeam(MeshData& mesh, uint32_t* tri, std::map<uint32_t, uint32_t>& turnedOn) {
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i < 3; ++i) {
    low = std::min(low, mesh.vertices[tri[i]].uv[0]);
    high = std::max(high, mesh.vertices[tri[i]].uv[0]);
  }
  if (high - low <= 0.5f) return;
  for (int i = 0; i < 3; ++i) {
    if (mesh.vertices[tri[i]].uv[0] >= 0.5f) continue;
    auto [it, added] = turnedOn.try_emplace(tri[i], 0);
    if (added) {
      tools::pod::Vertex copy = mesh.vertices[tri[i]];
      copy.uv[0] += 1.0f;
      mesh.vertices.push_back(copy);
      it->second = static_cast<uint32_t>(mesh.vertices.size() - 1);
    }
    tri[i] = it->second;
  }
}

void AddEquatorRing(MeshData& mesh) {
  constexpr int kRingSegments = 24, kTube = 6;
  constexpr float kMinor = 0.028f;
  const auto base = static_cast<uint32_t>(mesh.vertices.size());
  for (int j = 0; j <= kRingSegments; ++j) {
    const float theta = 2.0f * kPi * j / kRingSegments;
    for (int k = 0; k <= kTube; ++k) {
      const float beta = 2.0f * kPi * k / kTube;
      const Point3 out{std::cos(theta), 0.0f, std::sin(theta)};
      const Point3 normal = out * std::cos(beta) + Point3{0.0f, std::sin(beta), 0.0f};
      const Point3 p = out * kOrbRadius + normal * kMinor;
      mesh.Vertex(p, normal, JewelUv);
    }
  }
  // The ring's inner side lies inside the sphere, where nothing of it can show.
  auto inside = [](int k) {
    return std::cos(2.0f * kPi * k / kTube) < -kMinor / (2.0f * kOrbRadius);
  };
  for (int j = 0; j < kRingSegments; ++j) {
    for (int k = 0; k < kTube; ++k) {
      if (inside(k) && inside(k + 1)) continue;
      const uint32_t a = base + static_cast<uint32_t>(j * (kTube + 1) + k), b = a + 1;
      const uint32_t c = a + kTube + 1, d = c + 1;
      mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
    }
  }
}

// A sphere cut flat on top: a round table, or with `facets` > 0 a table of that many sides
// surrounded by as many sloping facets, so each orb shows its own figure from above. An
// equator ring rims it.
//
// The surface is built as it is cut: every flat face is one polygon, its edges where it meets
// the other cuts and its rim on the sphere, and the sphere is a grid running down from that rim.
// Triangles are no finer than the texture and the outline need: their count is what a board of
// 64 orbs costs a renderer without a GPU. Texture coordinates are the direction angles (u about
// the upright, v down from the top) on every face alike.
MeshData Orb(int facets) {
  const std::vector<OrbPlane> planes = OrbPlanes(facets);
  const std::vector<OrbCircle> circles = OrbCircles(planes);
  MeshData mesh;
  for (size_t k = 0; k < planes.size(); ++k) {
    AddFlatFace(mesh, planes, circles[k], static_cast<int>(k));
  }
  AddSphere(mesh, planes, circles);
  std::map<uint32_t, uint32_t> turnedOn;
  for (size_t t = 0; t < mesh.indices.size(); t += 3) {
    WindOutward(mesh, &mesh.indices[t]);
    CrossSeam(mesh, &mesh.indices[t], turnedOn);
  }
  AddEquatorRing(mesh);
  return mesh;
}

pod::Scene JewelScene(MeshData mesh, const std::string& material, const std::string& texture,
                      const Rgb& colour) {
  mesh.ComputeTangents();
  mesh.Transform(RotationY(-kDrawTurnRadians));
  for (tools::pod::Vertex& v : mesh.vertices) {
    v.bones = {1, -1};
    v.weights = {1.0f, 0.0f};
  }
  pod::Scene scene;
  scene.numMeshNodes = 1;
  scene.numFrames = static_cast<uint32_t>(JewelFrameCount());
  scene.fps = kJewelFps;
  scene.meshes.push_back(ToMesh(mesh, tools::pod::VertexLayout::Skinned));

  pod::Node body;
  body.index = 0;
  body.name = "jewel";
  body.material = 0;
  tools::pod::SetTransform(body, {});
  pod::Node bone;
  bone.name = "jewel_bone";
  std::vector<tools::pod::Transform> frames;
  for (const JewelPose& pose : TheTimeline().frames) frames.push_back(BoneTransform(pose));
  tools::pod::SetAnimation(bone, frames);
  scene.nodes = {body, bone};

  scene.textures.push_back({texture});
  pod::Material m;
  m.name = material;
  m.diffuseTexture = 0;
  m.diffuse = {colour.r, colour.g, colour.b};
  m.ambient = {colour.r * 0.2f, colour.g * 0.2f, colour.b * 0.2f};
  m.specular = {1.0f, 1.0f, 1.0f};
  m.shininess = 0.9f;
  scene.materials.push_back(m);
  return scene;
}

}  // namespace

const std::vector<Clip>& JewelClips() {
  return TheTimeline().clips;
}

int JewelFrameCount() {
  return static_cast<int>(TheTimeline().frames.size());
}

std::string ClipTableXml() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!-- The jewels' clips: ranges of the one animation every jewel model carries. Attributes\n"
      "     count by position: name, first frame, end frame (one past the last), and for the\n"
      "     falls the frame at which the jewel lands and its landing sound plays. -->\n";
  text += "<animation fps=\"" + std::to_string(kJewelFps) + "\">\n";
  for (const Clip& clip : JewelClips()) {
    text += "  <clip name=\"" + clip.name + "\" first=\"" + std::to_string(clip.first) +
            "\" end=\"" + std::to_string(clip.end) + "\"";
    if (clip.event >= 0) text += " event=\"" + std::to_string(clip.event) + "\"";
    text += "/>\n";
  }
  text += "</animation>\n";
  return text;
}

std::vector<JewelModel> BuildJewels() {
  // Kinds in the colour order of jewels.xml, each with its own cut and orb figure.
  static constexpr Cut kCuts[] = {Cut::Emerald, Cut::Oval, Cut::Trillion, Cut::Marquise,
                                  Cut::Heart,   Cut::Pear, Cut::Round};
  static constexpr int kOrbFacets[] = {4, 6, 3, 5, 8, 7, 0};
  static constexpr const char* kCutNames[] = {"emerald", "oval", "trillion", "marquise",
                                              "heart",   "pear", "round"};
  std::vector<JewelModel> out;
  const auto& colours = KindColours();
  for (size_t k = 0; k < colours.size(); ++k) {
    out.push_back({"gem_" + colours[k].name + ".pod",
                   JewelScene(CutStone(kCuts[k]), std::string("crystal_a_") + kCutNames[k],
                              "gem.tga", colours[k].colour)});
  }
  for (size_t k = 0; k < colours.size(); ++k) {
    out.push_back({"orb_" + colours[k].name + ".pod",
                   JewelScene(Orb(kOrbFacets[k]), "crystal_a_orb", "orb.tga", colours[k].colour)});
  }
  return out;
}

namespace {

void PutFloat(std::vector<uint8_t>& out, float v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

void PutInt(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

void PutBox(std::vector<uint8_t>& out, const platform::Box8& box) {
  for (const Point3& p : box) {
    PutFloat(out, p.x);
    PutFloat(out, p.y);
    PutFloat(out, p.z);
  }
}

void PutSphere(std::vector<uint8_t>& out, const platform::Box8& box) {
  const Point3 lo = platform::BoxMinimum(box), hi = platform::BoxMaximum(box);
  PutFloat(out, (lo.x + hi.x) * 0.5f);
  PutFloat(out, (lo.y + hi.y) * 0.5f);
  PutFloat(out, (lo.z + hi.z) * 0.5f);
  PutFloat(out, Length(hi - lo) * 0.5f);
}

}  // namespace

std::vector<uint8_t> BoundsFile(const pod::Scene& scene) {
  const int frames = static_cast<int>(scene.numFrames);
  // The last frame each frame's clip reaches: a clip never blends into the next one.
  std::vector<int> last(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) last[static_cast<size_t>(f)] = f;
  for (const Clip& clip : JewelClips()) {
    for (int f = clip.first; f < clip.end && f < frames; ++f)
      last[static_cast<size_t>(f)] = clip.end - 1;
  }
  // Distinct positions grouped by how they are bound (mesh node, bones, weights), batch by batch
  // as the skinned draw reads them, so each frame costs one set of matrices per binding.
  struct Binding {
    int32_t meshNode;
    int32_t bones[2];
    float weights[2];
    auto Key() const {
      return std::make_tuple(meshNode, bones[0], bones[1], weights[0], weights[1]);
    }
  };
  std::map<std::tuple<int32_t, int32_t, int32_t, float, float>, size_t> bindingIndex;
  std::vector<Binding> bindings;
  std::vector<std::set<std::tuple<float, float, float>>> positions;
  for (uint32_t n = 0; n < scene.numMeshNodes && n < scene.nodes.size(); ++n) {
    if (scene.nodes[n].index < 0) continue;
    const pod::Mesh& mesh = scene.meshes[static_cast<size_t>(scene.nodes[n].index)];
    const pod::BoneBatches& batches = mesh.boneBatches;
    for (size_t b = 0; b < batches.Count(); ++b) {
      const uint32_t firstTriangle = batches.firstTriangle[b];
      const uint32_t endTriangle =
          b + 1 < batches.Count() ? batches.firstTriangle[b + 1] : mesh.numFaces;
      for (uint32_t i = firstTriangle * 3; i < endTriangle * 3; ++i) {
        const uint32_t v = mesh.indices[i];
        float xyz[3], w[2], idx[2];
        pod::ReadVertex(mesh, mesh.positions, v, xyz, 3);
        pod::ReadVertex(mesh, mesh.boneWeights, v, w, 2);
        pod::ReadVertex(mesh, mesh.boneIndices, v, idx, 2);
        Binding binding{static_cast<int32_t>(n), {-1, -1}, {0.0f, 0.0f}};
        for (int k = 0; k < 2; ++k) {
          if (w[k] == 0.0f) continue;
          binding.weights[k] = w[k];
          binding.bones[k] = batches.bones[b * batches.maxBones + static_cast<size_t>(idx[k])];
        }
        auto [it, added] = bindingIndex.try_emplace(binding.Key(), bindings.size());
        if (added) {
          bindings.push_back(binding);
          positions.emplace_back();
        }
        positions[it->second].insert({xyz[0], xyz[1], xyz[2]});
      }
    }
  }

  std::vector<platform::Box8> boxes;
  std::vector<Point3> all;
  std::vector<Point3> moved;
  for (int f = 0; f < frames; ++f) {
    moved.clear();
    for (float step : {0.0f, 0.5f, 1.0f}) {
      const float at =
          std::min(static_cast<float>(f) + step, static_cast<float>(last[static_cast<size_t>(f)]));
      for (size_t i = 0; i < bindings.size(); ++i) {
        const Binding& binding = bindings[i];
        Matrix16 bone[2];
        for (int k = 0; k < 2; ++k) {
          if (binding.weights[k] == 0.0f) continue;
          bone[k] = pod::BoneMatrix(scene, static_cast<size_t>(binding.meshNode),
                                    static_cast<size_t>(binding.bones[k]), at);
        }
        for (const auto& [x, y, z] : positions[i]) {
          Point3 p{};
          for (int k = 0; k < 2; ++k) {
            if (binding.weights[k] != 0.0f)
              p = p + TransformPoint({x, y, z}, bone[k]) * binding.weights[k];
          }
          moved.push_back(p);
        }
      }
    }
    boxes.push_back(platform::BoxFromPoints(moved));
    all.push_back(platform::BoxMinimum(boxes.back()));
    all.push_back(platform::BoxMaximum(boxes.back()));
  }
  const platform::Box8 overall = platform::BoxFromPoints(all);

  static constexpr char kTag[] = "BM.BVH.1.0";
  std::vector<uint8_t> out(kTag, kTag + 10);
  out.reserve(130 + 112 * static_cast<size_t>(frames));
  PutInt(out, 0);
  PutInt(out, frames);
  PutBox(out, overall);
  PutSphere(out, overall);
  for (const platform::Box8& box : boxes) PutBox(out, box);
  for (const platform::Box8& box : boxes) PutSphere(out, box);
  return out;
}

}  // namespace tools::modelgen
