/*
 * Turns flat outlines in the (x, z) plane into solid meshes with hard edges. An outline is wound
 * counter-clockwise, inset for its bevel and lifted to a height as a loop; Loft joins neighbouring
 * loops with quads and CapUp closes the top. Triangle and Quad append fresh vertices for each
 * face, so neighbouring faces keep their own normals. ToMesh packs the finished vertices and
 * indices into the scene format.
 */
#include "tools/modelgen/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace tools::modelgen {

Point3 operator+(const Point3& a, const Point3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point3 operator-(const Point3& a, const Point3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point3 operator*(const Point3& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
float Dot(const Point3& a, const Point3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point3 Cross(const Point3& a, const Point3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const Point3& a) {
  return std::sqrt(Dot(a, a));
}
// A vector too short to have a direction becomes straight up, which avoids dividing by zero and
// keeps NaN out of the vertices.
Point3 Normalize(const Point3& a) {
  const float length = Length(a);
  return length > 1e-12f ? a * (1.0f / length) : Point3{0.0f, 1.0f, 0.0f};
}
Point3 Lerp(const Point3& a, const Point3& b, float t) {
  return a + (b - a) * t;
}

// Written for row vectors: +x goes to (cos, 0, -sin), so a quarter turn takes +x to -z and +z to
// +x.
Matrix16 RotationY(double radians) {
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

// The point is a row vector multiplied from the left, so the translation sits in elements 12 to
// 14. The fourth column is ignored; there is no perspective divide.
Point3 TransformPoint(const Point3& p, const Matrix16& m) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
          p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// Leaves the translation out. Normals stay perpendicular to their faces only if the matrix turns
// or scales evenly; an uneven scale would tilt them.
Point3 TransformDirection(const Point3& d, const Matrix16& m) {
  return {d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
          d.x * m[2] + d.y * m[6] + d.z * m[10]};
}

// With row vectors the product applies a first and then b.
Matrix16 Multiply(const Matrix16& a, const Matrix16& b) {
  Matrix16 out{};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
      out[row * 4 + col] = sum;
    }
  }
  return out;
}

namespace {

std::array<float, 2> Uv(const UvMap& map, const Point3& p) {
  return map ? map(p) : std::array<float, 2>{0.0f, 0.0f};
}

}  // namespace

// Appends without looking for an equal vertex, so the returned index is new each time. The normal
// may have any length, and the texture maps are evaluated at the position as it is now, before any
// later Transform.
uint32_t MeshData::Vertex(const Point3& p, const Point3& normal, const UvMap& uv,
                          const UvMap& uv2) {
  tools::pod::Vertex v;
  v.position = p;
  v.normal = Normalize(normal);
  v.uv = Uv(uv, p);
  v.uv2 = Uv(uv2, p);
  vertices.push_back(v);
  return static_cast<uint32_t>(vertices.size() - 1);
}

void MeshData::Triangle(const Point3& a, const Point3& b, const Point3& c, const UvMap& uv,
                        const UvMap& uv2, const Point3* outwardFrom) {
  Point3 n = Cross(b - a, c - a);
  // The cross product's length is twice the triangle's area, so this drops triangles that have
  // collapsed to a line or a point.
  if (Length(n) < 1e-12f) return;  // nothing to see
  n = Normalize(n);
  if (outwardFrom != nullptr) {
    const Point3 centre = (a + b + c) * (1.0f / 3.0f);
    // Only the normal is turned away from the reference point; the indices keep the order in which
    // the caller gave the corners.
    if (Dot(n, centre - *outwardFrom) < 0.0f) n = n * -1.0f;
  }
  for (const Point3* p : {&a, &b, &c}) indices.push_back(Vertex(*p, n, uv, uv2));
}

void MeshData::Quad(const Point3& a, const Point3& b, const Point3& c, const Point3& d,
                    const UvMap& uv, const UvMap& uv2, const Point3* outwardFrom) {
  Point3 n = Cross(b - a, c - a);
  // If a and b coincide, or a, b and c lie on one line, the first half has no normal, so the half
  // a, c, d supplies it. One normal serves all four corners, which therefore should lie in one
  // plane.
  if (Length(n) < 1e-12f) n = Cross(c - a, d - a);
  if (Length(n) < 1e-12f) return;
  n = Normalize(n);
  if (outwardFrom != nullptr) {
    const Point3 centre = (a + b + c + d) * 0.25f;
    if (Dot(n, centre - *outwardFrom) < 0.0f) n = n * -1.0f;
  }
  const uint32_t ia = Vertex(a, n, uv, uv2), ib = Vertex(b, n, uv, uv2), ic = Vertex(c, n, uv, uv2),
                 id = Vertex(d, n, uv, uv2);
  indices.insert(indices.end(), {ia, ib, ic, ia, ic, id});
}

void MeshData::Transform(const Matrix16& m) {
  for (tools::pod::Vertex& v : vertices) {
    v.position = TransformPoint(v.position, m);
    v.normal = Normalize(TransformDirection(v.normal, m));
    v.tangent = Normalize(TransformDirection(v.tangent, m));
    v.binormal = Normalize(TransformDirection(v.binormal, m));
  }
}

void MeshData::ComputeTangents() {
  tools::pod::ComputeTangents(vertices, indices);
}

// Area-weighted centre by the shoelace sums. area holds twice the signed area, hence the divisor 3
// * area. The square (0,0), (1,0), (1,1), (0,1) gives area 2 and cx 3, so x is 3 / 6 = 0.5. The
// sign cancels, so either winding works.
std::array<float, 2> Centroid(const Outline& outline) {
  double area = 0.0, cx = 0.0, cz = 0.0;
  for (size_t i = 0; i < outline.size(); ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % outline.size()];
    const double cross = double{a[0]} * b[1] - double{b[0]} * a[1];
    area += cross;
    cx += (a[0] + b[0]) * cross;
    cz += (a[1] + b[1]) * cross;
  }
  // An outline without area falls back to the mean of its points, and an empty one to the origin.
  if (std::fabs(area) < 1e-12) {
    double sx = 0.0, sz = 0.0;
    for (const auto& p : outline) {
      sx += p[0];
      sz += p[1];
    }
    const double n = outline.empty() ? 1.0 : static_cast<double>(outline.size());
    return {static_cast<float>(sx / n), static_cast<float>(sz / n)};
  }
  return {static_cast<float>(cx / (3.0 * area)), static_cast<float>(cz / (3.0 * area))};
}

namespace {

// Positive for an outline that runs counter-clockwise with x to the right and z up, negative for
// the other way round.
double SignedArea(const Outline& outline) {
  double area = 0.0;
  for (size_t i = 0; i < outline.size(); ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % outline.size()];
    area += double{a[0]} * b[1] - double{b[0]} * a[1];
  }
  return area * 0.5;
}

}  // namespace

Outline CounterClockwise(Outline outline) {
  if (SignedArea(outline) < 0.0) std::reverse(outline.begin(), outline.end());
  return outline;
}

// Moves each edge inward by the distance and puts each corner where its two moved edges meet; a
// negative distance grows the outline. Number and order of points are kept, which lets Loft pair
// the result with the original. The distance has to stay small against the outline, because edges
// are treated as endless lines and a large inset would turn the loop inside out.
Outline Inset(const Outline& outline, float distance) {
  const size_t n = outline.size();
  const double sign = SignedArea(outline) >= 0.0 ? 1.0 : -1.0;
  // Each edge as a point and a direction, moved along its inward normal.
  std::vector<std::array<double, 4>> lines(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % n];
    double dx = b[0] - a[0], dz = b[1] - a[1];
    const double length = std::sqrt(dx * dx + dz * dz);
    // An edge between two equal points has no direction; it stays zero and is caught by the
    // determinant test below.
    if (length > 0.0) {
      dx /= length;
      dz /= length;
    }
    // Counter-clockwise in (x, z): the interior lies to the left, (-dz, dx).
    const double nx = -dz * sign, nz = dx * sign;
    lines[i] = {a[0] + nx * distance, a[1] + nz * distance, dx, dz};
  }
  Outline out(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& p = lines[(i + n - 1) % n];  // edge ending at point i
    const auto& q = lines[i];                // edge starting at point i
    const double det = p[2] * q[3] - p[3] * q[2];
    // Neighbouring edges in one line never cross at a single point, so the corner simply moves
    // with the edge that starts there.
    if (std::fabs(det) < 1e-9) {
      out[i] = {static_cast<float>(q[0]), static_cast<float>(q[1])};
      continue;
    }
    // Distance along the first line to the crossing. Insetting the unit square by 0.1 at corner
    // (0,0) starts from (0.1, 1) heading (0, -1), gets t = 0.9 and lands on (0.1, 0.1).
    const double t = ((q[0] - p[0]) * q[3] - (q[1] - p[1]) * q[2]) / det;
    out[i] = {static_cast<float>(p[0] + p[2] * t), static_cast<float>(p[1] + p[3] * t)};
  }
  return out;
}

std::vector<Point3> LoopAt(const Outline& outline, float y) {
  std::vector<Point3> loop;
  loop.reserve(outline.size());
  for (const auto& p : outline) loop.push_back({p[0], y, p[1]});
  return loop;
}

// Joins point i of one loop to point i of the next, so the loops need equal point counts and
// matching starts. The order of the loops decides which side is out: for counter-clockwise loops,
// rising ones face outward, shrinking ones at one height face up, and descending ones face inward.
void Loft(MeshData& mesh, const std::vector<std::vector<Point3>>& loops, const UvMap& uv,
          const UvMap& uv2) {
  for (size_t k = 0; k + 1 < loops.size(); ++k) {
    const auto& lower = loops[k];
    const auto& upper = loops[k + 1];
    const size_t n = lower.size();
    for (size_t i = 0; i < n; ++i) {
      const Point3& a = lower[i];
      const Point3& b = lower[(i + 1) % n];
      const Point3& c = upper[(i + 1) % n];
      const Point3& d = upper[i];
      // Up the profile crossed with along the loop: outward for counter-clockwise loops.
      Point3 normal = Cross(d - a, b - a);
      // Where a side of the quad has shrunk to a point, the opposite side takes its place; if both
      // attempts fail the quad has no area and is skipped.
      if (Length(normal) < 1e-10f) normal = Cross(c - b, b - a);
      if (Length(normal) < 1e-10f) normal = Cross(d - a, c - d);
      if (Length(normal) < 1e-10f) continue;
      // A point just behind the face, so that the outward test in Quad always confirms this
      // normal. A shared centre would not do, since the inner wall of a ring faces its own middle.
      const Point3 outward = (a + b + c + d) * 0.25f - normal;
      mesh.Quad(a, b, c, d, uv, uv2, &outward);
    }
  }
}

// Fans triangles around the mean of the points. The loop must not be empty, should be level
// because the normals point straight up, and needs each edge to be visible from that mean or the
// triangles overlap.
void CapUp(MeshData& mesh, const std::vector<Point3>& loop, const UvMap& uv, const UvMap& uv2) {
  Point3 centre{};
  for (const Point3& p : loop) centre = centre + p;
  centre = centre * (1.0f / static_cast<float>(loop.size()));
  const Point3 up{0.0f, 1.0f, 0.0f};
  const uint32_t c = mesh.Vertex(centre, up, uv, uv2);
  std::vector<uint32_t> ring;
  ring.reserve(loop.size());
  for (const Point3& p : loop) ring.push_back(mesh.Vertex(p, up, uv, uv2));
  for (size_t i = 0; i < ring.size(); ++i) {
    mesh.indices.insert(mesh.indices.end(), {c, ring[i], ring[(i + 1) % ring.size()]});
  }
}

// The wall stops one bevel below the top and then leans in by the same amount, a 45 degree slope:
// bottom 0, top 0.2 and bevel 0.05 give a wall up to 0.15. The underside stays open.
void ExtrudeBevelled(MeshData& mesh, const Outline& outline, float bottom, float top, float bevel,
                     const UvMap& uv, const UvMap& uv2) {
  const Outline ccw = CounterClockwise(outline);
  const Outline inset = Inset(ccw, bevel);
  const std::vector<std::vector<Point3>> loops = {LoopAt(ccw, bottom), LoopAt(ccw, top - bevel),
                                                  LoopAt(inset, top)};
  Loft(mesh, loops, uv, uv2);
  CapUp(mesh, loops.back(), uv, uv2);
}

// One profile runs up the outside, across the top and down into the hole, and the underside stays
// open. The inner outline is inset by a negative bevel, so the hole widens toward the top. Both
// outlines need the same number of points, starting at matching places and with the same winding,
// since reversing just one would shift the pairing.
void ExtrudeRing(MeshData& mesh, const Outline& outer, const Outline& inner, float bottom,
                 float top, float bevel, const UvMap& uv, const UvMap& uv2) {
  const Outline out = CounterClockwise(outer);
  const Outline in = CounterClockwise(inner);
  const std::vector<std::vector<Point3>> loops = {LoopAt(out, bottom),
                                                  LoopAt(out, top - bevel),
                                                  LoopAt(Inset(out, bevel), top),
                                                  LoopAt(Inset(in, -bevel), top),
                                                  LoopAt(in, top - bevel),
                                                  LoopAt(in, bottom)};
  Loft(mesh, loops, uv, uv2);
}

void Stroke(MeshData& mesh, std::array<float, 2> a, std::array<float, 2> b, float width,
            float bottom, float top, float bevel, const UvMap& uv, const UvMap& uv2) {
  float dx = b[0] - a[0], dz = b[1] - a[1];
  const float length = std::sqrt(dx * dx + dz * dz);
  // A stroke without length has no direction to build the bar along, so it draws nothing.
  if (length <= 0.0f) return;
  dx /= length;
  dz /= length;
  const float h = width * 0.5f;
  // Square ends reach half a width past both points, so joined strokes close their corners.
  const std::array<float, 2> s{a[0] - dx * h, a[1] - dz * h}, e{b[0] + dx * h, b[1] + dz * h};
  const float nx = -dz * h, nz = dx * h;
  // From (0,0) to (1,0) with width 0.2 the bar spans x from -0.1 to 1.1 and z from -0.1 to 0.1.
  // The bevel should stay below half the width, or the long sides cross when inset.
  const Outline bar = {{s[0] - nx, s[1] - nz},
                       {e[0] - nx, e[1] - nz},
                       {e[0] + nx, e[1] + nz},
                       {s[0] + nx, s[1] + nz}};
  ExtrudeBevelled(mesh, bar, bottom, top, bevel, uv, uv2);
}

// Corners run counter-clockwise from the angle phase, measured from +x toward +z, so a phase of
// half pi puts the first corner at the +z end.
Outline RegularPolygon(int sides, float r, float phase, std::array<float, 2> c) {
  Outline out;
  for (int i = 0; i < sides; ++i) {
    const double a = phase + 2.0 * std::numbers::pi * i / sides;
    out.push_back(
        {c[0] + static_cast<float>(r * std::cos(a)), c[1] + static_cast<float>(r * std::sin(a))});
  }
  return out;
}

// Yields four points without a cut and eight with one, so two rectangles meant for one ring must
// agree on that. Width 0.8, depth 0.58 and cut 0.13 start at (-0.27, -0.29). The cut should stay
// below half the shorter side.
Outline CutRectangle(float width, float depth, float cut, std::array<float, 2> c) {
  const float w = width * 0.5f, d = depth * 0.5f;
  if (cut <= 0.0f) {
    return {{c[0] - w, c[1] - d}, {c[0] + w, c[1] - d}, {c[0] + w, c[1] + d}, {c[0] - w, c[1] + d}};
  }
  return {{c[0] - w + cut, c[1] - d}, {c[0] + w - cut, c[1] - d}, {c[0] + w, c[1] - d + cut},
          {c[0] + w, c[1] + d - cut}, {c[0] + w - cut, c[1] + d}, {c[0] - w + cut, c[1] + d},
          {c[0] - w, c[1] + d - cut}, {c[0] - w, c[1] - d + cut}};
}

platform::pod::Mesh ToMesh(const MeshData& mesh, tools::pod::VertexLayout layout) {
  std::string reason;
  auto built = tools::pod::BuildMesh(layout, mesh.vertices, mesh.indices, &reason);
  if (!built) throw std::runtime_error("mesh: " + reason);
  return std::move(*built);
}

}  // namespace tools::modelgen
