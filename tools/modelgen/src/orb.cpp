// The orb jewels' mesh.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "jewel_shapes.h"

namespace tools::modelgen {
namespace {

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

}  // namespace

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

}  // namespace tools::modelgen
