// Geometry helpers of the model compiler: vectors, the turns the game applies to models, and
// triangle soups that become POD meshes (flat-shaded facets, lofted outlines, bevelled
// extrusions). Build time only; pure functions.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numbers>
#include <span>
#include <vector>

#include "platform/bounding_box.h"
#include "tools/pod_writer.h"

namespace tools::modelgen {

using platform::Matrix16;
using platform::Point3;

inline constexpr float kPi = std::numbers::pi_v<float>;

inline float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

Point3 operator+(const Point3& a, const Point3& b);
Point3 operator-(const Point3& a, const Point3& b);
Point3 operator*(const Point3& a, float s);
float Dot(const Point3& a, const Point3& b);
Point3 Cross(const Point3& a, const Point3& b);
float Length(const Point3& a);
Point3 Normalize(const Point3& a);
Point3 Lerp(const Point3& a, const Point3& b, float t);

// Every model is drawn turned by 180 radians (not degrees) about y before its node places it;
// content is stored turned back so that it lands as designed.
inline constexpr double kDrawTurnRadians = 180.0;
// Jewels and grid cells are turned by 37 degrees about their own y axis when placed.
inline constexpr double kJewelTurnRadians = 0.6457718;

// Rotation about y as the game builds it for row vectors (x' = x cos a + z sin a,
// z' = z cos a - x sin a), and its use on points and directions.
Matrix16 RotationY(double radians);
Point3 TransformPoint(const Point3& p, const Matrix16& m);
Point3 TransformDirection(const Point3& d, const Matrix16& m);
Matrix16 Multiply(const Matrix16& a, const Matrix16& b);

// Texture coordinates of a point on a surface: the first set, and the lightmap set.
using UvMap = std::function<std::array<float, 2>(const Point3&)>;

// A triangle list on its way to a POD mesh. Facets get their own vertices so that every triangle
// keeps its flat normal; smooth surfaces share vertices.
struct MeshData {
  std::vector<tools::pod::Vertex> vertices;
  std::vector<uint32_t> indices;

  // A flat triangle. Its normal is the face normal turned, when `outward` is given, to point
  // away from `outwardFrom`.
  void Triangle(const Point3& a, const Point3& b, const Point3& c, const UvMap& uv,
                const UvMap& uv2 = nullptr, const Point3* outwardFrom = nullptr);
  // A flat quad a-b-c-d (two triangles sharing the normal of a-b-c).
  void Quad(const Point3& a, const Point3& b, const Point3& c, const Point3& d, const UvMap& uv,
            const UvMap& uv2 = nullptr, const Point3* outwardFrom = nullptr);
  // A vertex with its own normal, for smooth surfaces; returns its index.
  uint32_t Vertex(const Point3& p, const Point3& normal, const UvMap& uv,
                  const UvMap& uv2 = nullptr);
  // Turns or moves every vertex (normals, tangents and binormals turn with it).
  void Transform(const Matrix16& m);
  // Tangents and binormals from the first texture coordinates.
  void ComputeTangents();
};

// A closed outline in the x-z plane, points given as (x, z).
using Outline = std::vector<std::array<float, 2>>;

// The outline moved inward by `distance` along its edge normals (convex outlines, either
// winding).
Outline Inset(const Outline& outline, float distance);
// Area-weighted centre of the outline.
std::array<float, 2> Centroid(const Outline& outline);
// Counter-clockwise in (x, z), so that loft normals come out the same way for every outline.
Outline CounterClockwise(Outline outline);

// Quads between consecutive closed loops (all of the same length) with flat normals pointing to
// the right of the direction the loops run in, seen along their walk: for counter-clockwise loops
// in (x, z) walked from the outer bottom upward, that is outward.
void Loft(MeshData& mesh, const std::vector<std::vector<Point3>>& loops, const UvMap& uv,
          const UvMap& uv2 = nullptr);
// A flat cap over a loop (fan from its centre) facing +y.
void CapUp(MeshData& mesh, const std::vector<Point3>& loop, const UvMap& uv,
           const UvMap& uv2 = nullptr);

// A loop at height y.
std::vector<Point3> LoopAt(const Outline& outline, float y);

// A convex outline raised from `bottom` to `top` with its top edge bevelled by `bevel`: walls,
// bevel band and a flat top. No bottom face: nothing looks at it from below.
void ExtrudeBevelled(MeshData& mesh, const Outline& outline, float bottom, float top, float bevel,
                     const UvMap& uv, const UvMap& uv2 = nullptr);
// A band between an outer and an inner outline (same number of points, both convex), raised and
// bevelled on both edges of its top: frames and rings.
void ExtrudeRing(MeshData& mesh, const Outline& outer, const Outline& inner, float bottom,
                 float top, float bevel, const UvMap& uv, const UvMap& uv2 = nullptr);
// A bevelled bar of `width` from a to b (points as (x, z)), ends square.
void Stroke(MeshData& mesh, std::array<float, 2> a, std::array<float, 2> b, float width,
            float bottom, float top, float bevel, const UvMap& uv, const UvMap& uv2 = nullptr);

// Regular polygon of `sides` with circumradius r, first corner at `phase` radians, centred at c.
Outline RegularPolygon(int sides, float r, float phase = 0.0f, std::array<float, 2> c = {0, 0});
// Rectangle with its corners cut by `cut`, centred at c.
Outline CutRectangle(float width, float depth, float cut, std::array<float, 2> c = {0, 0});

// The mesh in a layout, failing the build with the writer's reason.
platform::pod::Mesh ToMesh(const MeshData& mesh, tools::pod::VertexLayout layout);

}  // namespace tools::modelgen
