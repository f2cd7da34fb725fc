/*
 * Turns lit, textured triangles into a picture in two stages, without a GPU. Scene places a
 * model's meshes in the world and hands each triangle to Triangle, which clips it and passes the
 * pieces to Rasterize; that records, per pixel, the nearest triangle and the weights of its
 * corners. Resolve then computes one colour per covered pixel from those records, so everything
 * must be added before it is called. Fragments point into the triangle list and triangles into the
 * material list, so both may only grow. Downsample and Resample work on finished canvases.
 */
#include "rasterizer.h"

#include "tools/modelgen/geometry.h"

#include <algorithm>
#include <cmath>

namespace tutorialart {
namespace {

// The model compiler's vector helpers, so the pictures turn and light models as it builds them.
using tools::modelgen::Cross;
using tools::modelgen::Dot;
using tools::modelgen::Multiply;
using tools::modelgen::Normalize;
using tools::modelgen::TransformDirection;
using tools::modelgen::TransformPoint;
using tools::modelgen::operator+;
using tools::modelgen::operator-;
using tools::modelgen::operator*;

// The game's one light and its strengths (the effect file's defaults).
constexpr Colour kLightAmbient{0.32f, 0.32f, 0.36f};
constexpr Colour kLightDiffuse{0.85f, 0.83f, 0.78f};
constexpr Colour kLightSpecular{0.9f, 0.9f, 0.9f};
// A higher power makes a narrower highlight: a cosine of 0.9 already falls to about 0.03.
constexpr float kSpecularPower = 32.0f;
// The direction in which the light travels, not the direction towards it. Resolve negates and
// normalizes it, so its length has no effect.
constexpr Point3 kLightTravel{0.35f, -0.8f, -0.5f};
// Lightmaps hold half the light so that they can brighten too.
constexpr float kLightmapFactor = 2.0f;

Colour operator*(const Colour& a, const Colour& b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b};
}
Colour operator*(const Colour& a, float s) {
  return {a.r * s, a.g * s, a.b * s};
}
Colour operator+(const Colour& a, const Colour& b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Colour MixColour(const Colour& a, const Colour& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Blends two vertices while they are still in world space, where every attribute varies linearly
// along the edge. The blended normal may be shorter than one unit; Resolve normalizes after its
// own interpolation.
Vertex Lerp(const Vertex& a, const Vertex& b, float t) {
  Vertex v;
  v.position = a.position + (b.position - a.position) * t;
  v.normal = a.normal + (b.normal - a.normal) * t;
  v.u = a.u + (b.u - a.u) * t;
  v.v = a.v + (b.v - a.v) * t;
  v.u2 = a.u2 + (b.u2 - a.u2) * t;
  v.v2 = a.v2 + (b.v2 - a.v2) * t;
  return v;
}

// The three vertex indices of every triangle of a mesh, whatever way its faces are stored.
std::vector<uint32_t> TriangleIndices(const platform::pod::Mesh& mesh) {
  std::vector<uint32_t> order;
  // A mesh without an index list uses its vertices in stored order, so position i is vertex i.
  auto index = [&mesh](uint64_t i) -> uint32_t {
    return mesh.indices.empty() ? static_cast<uint32_t>(i) : mesh.indices[i];
  };
  const uint64_t available = mesh.indices.empty() ? mesh.numVertices : mesh.indices.size();
  if (mesh.stripLengths.empty()) {
    // Rounds down to whole triangles when the data is shorter than the face count promises: 4
    // faces want 12 indices, but with 11 available 9 are used.
    const uint64_t count = std::min<uint64_t>(uint64_t{mesh.numFaces} * 3, available) / 3 * 3;
    for (uint64_t i = 0; i < count; ++i) order.push_back(index(i));
    return order;
  }
  uint64_t start = 0;
  for (uint32_t length : mesh.stripLengths) {
    // A strip length counts triangles, and n triangles take n + 2 indices. Lengths 3 and 2
    // therefore read positions 0 to 4 and 5 to 8. The second test stops a strip that would run
    // past the data.
    for (uint32_t t = 0; t < length && start + t + 2 < available; ++t) {
      const uint32_t a = index(start + t), b = index(start + t + 1), c = index(start + t + 2);
      // Every second triangle of a strip turns the other way.
      if (t % 2 == 0) {
        order.insert(order.end(), {a, b, c});
      } else {
        // Swapping the first two corners keeps the winding the same along the strip: 0 1 2 3 gives
        // (0, 1, 2) and (2, 1, 3).
        order.insert(order.end(), {b, a, c});
      }
    }
    start += length + 2;
  }
  return order;
}

// Floor rather than truncation, so that negative coordinates repeat too: -0.25 becomes 0.75.
float Wrap(float t) {
  return t - std::floor(t);
}

}  // namespace

// An empty image, or one that decompresses to nothing, leaves the size at zero; Empty() reports
// this and Sample then returns white.
Texture::Texture(const platform::Image& image) {
  if (image.empty()) return;
  const platform::Image bgra =
      image.format == platform::PixelFormat::Bgra8 ? image : platform::DecompressToBgra(image);
  if (bgra.empty()) return;
  const platform::ImageLevel& level = bgra.Level(0, 0);
  width_ = level.width;
  height_ = level.height;
  texels_.resize(size_t{width_} * height_);
  for (uint32_t y = 0; y < height_; ++y) {
    // Rows are stepped by pitch, which need not equal width * 4.
    const uint8_t* row = level.bytes.data() + y * level.pitch;
    for (uint32_t x = 0; x < width_; ++x) {
      const uint8_t* p = row + size_t{x} * 4;
      // The bytes lie in the order blue, green, red, alpha; red and blue change places here and
      // alpha is dropped.
      texels_[size_t{y} * width_ + x] = {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f};
    }
  }
}

Colour Texture::Sample(float u, float v) const {
  if (Empty()) return {1.0f, 1.0f, 1.0f};
  // Texel centres sit at half steps; wrap in both directions.
  const float x = Wrap(u) * static_cast<float>(width_) - 0.5f;
  const float y = Wrap(v) * static_cast<float>(height_) - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const float tx = x - fx, ty = y - fy;
  auto at = [this](int ix, int iy) {
    const auto w = static_cast<int>(width_), h = static_cast<int>(height_);
    // The remainder of a negative number is negative in C++, hence the second step. With u = 0 and
    // a width of 4, x is -0.5 and ix is -1, which becomes texel 3; it is then mixed half and half
    // with texel 0.
    ix = ((ix % w) + w) % w;
    iy = ((iy % h) + h) % h;
    return texels_[static_cast<size_t>(iy) * width_ + static_cast<size_t>(ix)];
  };
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  const Colour top = MixColour(at(ix, iy), at(ix + 1, iy), tx);
  const Colour bottom = MixColour(at(ix, iy + 1), at(ix + 1, iy + 1), tx);
  return MixColour(top, bottom, ty);
}

// Stays empty unless the image has exactly six faces.
CubeTexture::CubeTexture(const platform::Image& image) {
  if (image.empty() || image.info.faces != 6) return;
  const platform::Image bgra =
      image.format == platform::PixelFormat::Bgra8 ? image : platform::DecompressToBgra(image);
  for (uint32_t face = 0; face < 6; ++face) {
    // Texture reads only the first face's top level, so each face is wrapped as a one-face,
    // one-level image of its own. The data is BGRA by now and is not decompressed again.
    platform::Image one;
    one.info = bgra.info;
    one.info.faces = 1;
    one.info.mip_levels = 1;
    one.format = platform::PixelFormat::Bgra8;
    one.levels.push_back(bgra.Level(face, 0));
    faces_.emplace_back(one);
  }
}

// The largest component picks the face, and the other two divided by it give a position from -1 to
// 1 on that face. For (2, 1, 0) that is face 0 with u = 0.5 and v = 0.25. Ties go to x, then y. An
// empty cube returns black, so a reflection from it adds nothing.
Colour CubeTexture::Sample(const Point3& d) const {
  if (Empty()) return {};
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  int face = 0;
  float sc = 0.0f, tc = 0.0f, major = 1.0f;
  if (ax >= ay && ax >= az) {
    face = d.x >= 0.0f ? 0 : 1;
    sc = d.x >= 0.0f ? -d.z : d.z;
    tc = -d.y;
    major = ax;
  } else if (ay >= az) {
    face = d.y >= 0.0f ? 2 : 3;
    sc = d.x;
    tc = d.y >= 0.0f ? d.z : -d.z;
    major = ay;
  } else {
    face = d.z >= 0.0f ? 4 : 5;
    sc = d.z >= 0.0f ? d.x : -d.x;
    tc = -d.y;
    major = az;
  }
  // Only a zero direction gets here with no major axis; returning early avoids dividing by zero.
  if (major <= 0.0f) return {};
  const float u = std::clamp((sc / major + 1.0f) * 0.5f, 0.0f, 0.9999f);
  const float v = std::clamp((tc / major + 1.0f) * 0.5f, 0.0f, 0.9999f);
  return faces_[static_cast<size_t>(face)].Sample(u, v);
}

// Builds the camera's axes once. The eye must differ from the target and the view direction must
// not be parallel to up, or the cross product gives no right axis. up_ needs no normalizing, being
// the cross product of two perpendicular unit vectors.
View::View(uint32_t width, uint32_t height, const Camera& camera)
    : width_(width), height_(height), camera_(camera) {
  forward_ = Normalize(camera.target - camera.eye);
  right_ = Normalize(Cross(forward_, camera.up));
  up_ = Cross(right_, forward_);
  const float half_fov = camera.fovYDegrees * 0.5f * 3.14159265f / 180.0f;
  // The vertical field of view fixes the scale, and Project uses it for x as well, so pixels are
  // square and a wider picture shows more at the sides. For 480 rows and 45 degrees it is about
  // 579 pixels.
  focal_ = static_cast<float>(height) * 0.5f / std::tan(half_fov);
}

float View::Depth(const Point3& world) const {
  return Dot(world - camera_.eye, forward_);
}

Projected View::Project(const Point3& world) const {
  const Point3 d = world - camera_.eye;
  const float depth = Dot(d, forward_);
  // A point at or behind the eye has no place on the picture; x and y are then placeholders, so
  // callers must look at depth first.
  if (depth <= 1e-6f) return {0.0f, 0.0f, depth};
  return {static_cast<float>(width_) * 0.5f + Dot(d, right_) / depth * focal_,
          static_cast<float>(height_) * 0.5f - Dot(d, up_) / depth * focal_, depth};
}

Renderer::Renderer(uint32_t width, uint32_t height, const Camera& camera)
    : width_(width),
      height_(height),
      view_(width, height, camera),
      fragments_(size_t{width} * height) {}

// Reuses an equal material so that a mesh's triangles share one entry. Textures are compared by
// pointer, not by content. The stored copy shares ownership of them, which keeps them alive until
// Resolve.
uint32_t Renderer::MaterialIndex(const Material& material) {
  for (uint32_t i = 0; i < materials_.size(); ++i) {
    const Material& m = materials_[i];
    if (m.diffuse == material.diffuse && m.lightmap == material.lightmap &&
        m.environment == material.environment && m.tint.r == material.tint.r &&
        m.tint.g == material.tint.g && m.tint.b == material.tint.b &&
        m.shading == material.shading) {
      return i;
    }
  }
  materials_.push_back(material);
  return static_cast<uint32_t>(materials_.size() - 1);
}

void Renderer::Triangle(const Vertex& a, const Vertex& b, const Vertex& c,
                        const Material& material) {
  // Clip against the near plane (Sutherland-Hodgman), then fan the polygon into triangles.
  const Vertex in[3] = {a, b, c};
  float depth[3];
  for (int i = 0; i < 3; ++i) depth[i] = view_.Depth(in[i].position);
  const float near_plane = view_.GetCamera().nearPlane;
  // One plane cuts a triangle into at most four corners: with two corners in front and one behind,
  // both front ones stay and two new ones appear, which makes two triangles.
  Vertex out[4];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const bool inside_i = depth[i] >= near_plane;
    const bool inside_j = depth[j] >= near_plane;
    if (inside_i) out[count++] = in[i];
    if (inside_i != inside_j) {
      // The two depths lie on different sides of the plane, so the divisor cannot be zero. Depths
      // 0.3 and -0.1 with the plane at 0.1 give t = 0.5.
      const float t = (near_plane - depth[i]) / (depth[j] - depth[i]);
      out[count++] = Lerp(in[i], in[j], t);
    }
  }
  if (count < 3) return;
  const uint32_t index = MaterialIndex(material);
  for (int k = 1; k + 1 < count; ++k) {
    const Vertex triangle[3] = {out[0], out[k], out[k + 1]};
    Rasterize(triangle, index);
  }
}

// Expects corners already clipped by Triangle, since it divides by their depths.
void Renderer::Rasterize(const Vertex* v, uint32_t material) {
  Projected p[3];
  for (int i = 0; i < 3; ++i) p[i] = Project(v[i].position);
  // Twice the signed area on screen. Dividing the weights by it cancels the sign, so both windings
  // give positive weights inside. Triangles seen edge-on are dropped below, before that division.
  const float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  if (std::fabs(area) < 1e-8f) return;
  const float min_x = std::min({p[0].x, p[1].x, p[2].x});
  const float max_x = std::max({p[0].x, p[1].x, p[2].x});
  const float min_y = std::min({p[0].y, p[1].y, p[2].y});
  const float max_y = std::max({p[0].y, p[1].y, p[2].y});
  const int x0 = std::max(0, static_cast<int>(std::floor(min_x)));
  const int x1 = std::min(static_cast<int>(width_) - 1, static_cast<int>(std::ceil(max_x)));
  const int y0 = std::max(0, static_cast<int>(std::floor(min_y)));
  const int y1 = std::min(static_cast<int>(height_) - 1, static_cast<int>(std::ceil(max_y)));
  if (x0 > x1 || y0 > y1) return;

  // The index this triangle will get if it is stored. Fragments take it before the push at the
  // end, so nothing else may be added to the list in between.
  const auto stored = static_cast<uint32_t>(triangles_.size());
  bool any = false;
  // One over depth varies linearly across the screen, while depth itself does not, so this is what
  // gets interpolated and compared.
  const float inverse[3] = {1.0f / p[0].depth, 1.0f / p[1].depth, 1.0f / p[2].depth};
  for (int y = y0; y <= y1; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      // Screen-space weights; both windings are drawn (the models are closed, the z-buffer
      // keeps the front).
      const float w0 = ((p[1].x - px) * (p[2].y - py) - (p[2].x - px) * (p[1].y - py)) / area;
      const float w1 = ((p[2].x - px) * (p[0].y - py) - (p[0].x - px) * (p[2].y - py)) / area;
      const float w2 = 1.0f - w0 - w1;
      if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
      const float inverse_depth = w0 * inverse[0] + w1 * inverse[1] + w2 * inverse[2];
      Fragment& fragment = fragments_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
      // Larger means nearer, and the initial 0 acts as infinitely far. On a tie the triangle drawn
      // first stays.
      if (inverse_depth <= fragment.inverseDepth) continue;
      fragment.inverseDepth = inverse_depth;
      fragment.triangle = stored;
      // Turns screen weights into weights on the surface. Halfway on screen between corners at
      // depths 1 and 3, the inverse depth is 0.667 and b1 is 0.25, not 0.5, because the nearer
      // corner takes up more of the picture.
      fragment.b1 = w1 * inverse[1] / inverse_depth;
      fragment.b2 = w2 * inverse[2] / inverse_depth;
      any = true;
    }
  }
  // A triangle that won no pixel is not stored, and the next one takes its index.
  if (!any) return;
  StoredTriangle triangle;
  for (int i = 0; i < 3; ++i) triangle.v[i] = v[i];
  triangle.material = material;
  triangles_.push_back(triangle);
}

void Renderer::Scene(const platform::pod::Scene& scene, const Matrix16& placement,
                     std::span<const Material> materials) {
  namespace pod = platform::pod;
  for (uint32_t n = 0; n < scene.numMeshNodes && n < scene.nodes.size(); ++n) {
    const pod::Node& node = scene.nodes[n];
    // Nodes without a usable mesh or material are skipped, so a short material list drops meshes
    // instead of being read past its end.
    if (node.index < 0 || static_cast<size_t>(node.index) >= scene.meshes.size()) continue;
    if (node.material < 0 || static_cast<size_t>(node.material) >= materials.size()) continue;
    const pod::Mesh& mesh = scene.meshes[static_cast<size_t>(node.index)];
    Matrix16 model = pod::WorldMatrix(scene, n, 0.0f);
    // The first bone's matrix moves the whole mesh rigidly; per-vertex bone weights are not
    // applied.
    if (mesh.IsSkinned() && !mesh.boneBatches.bones.empty()) {
      const int32_t bone = mesh.boneBatches.bones[0];
      if (bone >= 0) model = pod::BoneMatrix(scene, n, static_cast<size_t>(bone), 0.0f);
    }
    const Matrix16 world = Multiply(model, placement);
    std::vector<Vertex> vertices(mesh.numVertices);
    for (uint32_t i = 0; i < mesh.numVertices; ++i) {
      float position[3] = {0, 0, 0}, normal[3] = {0, 1, 0}, uv[2] = {0, 0}, uv2[2] = {0, 0};
      pod::ReadVertex(mesh, mesh.positions, i, position, 3);
      pod::ReadVertex(mesh, mesh.normals, i, normal, 3);
      if (!mesh.uvs.empty()) pod::ReadVertex(mesh, mesh.uvs[0], i, uv, 2);
      if (mesh.uvs.size() > 1) pod::ReadVertex(mesh, mesh.uvs[1], i, uv2, 2);
      Vertex& v = vertices[i];
      v.position = TransformPoint({position[0], position[1], position[2]}, world);
      v.normal = Normalize(TransformDirection({normal[0], normal[1], normal[2]}, world));
      v.u = uv[0];
      v.v = uv[1];
      v.u2 = uv2[0];
      v.v2 = uv2[1];
    }
    const Material& material = materials[static_cast<size_t>(node.material)];
    const std::vector<uint32_t> order = TriangleIndices(mesh);
    for (size_t t = 0; t + 2 < order.size(); t += 3) {
      // A bad index costs only its own triangle, not the rest of the mesh.
      if (order[t] >= vertices.size() || order[t + 1] >= vertices.size() ||
          order[t + 2] >= vertices.size()) {
        continue;
      }
      Triangle(vertices[order[t]], vertices[order[t + 1]], vertices[order[t + 2]], material);
    }
  }
}

uiart::Canvas Renderer::Resolve(Colour background) const {
  uiart::Canvas canvas(width_, height_);
  const Point3 to_light = Normalize(kLightTravel * -1.0f);
  for (uint32_t y = 0; y < height_; ++y) {
    for (uint32_t x = 0; x < width_; ++x) {
      const Fragment& fragment = fragments_[size_t{y} * width_ + x];
      Colour colour = background;
      if (fragment.inverseDepth > 0.0f) {
        const StoredTriangle& t = triangles_[fragment.triangle];
        const Material& material = materials_[t.material];
        const float b1 = fragment.b1, b2 = fragment.b2, b0 = 1.0f - b1 - b2;
        auto mix = [&](float a, float b, float c) { return a * b0 + b * b1 + c * b2; };
        const Point3 world = t.v[0].position * b0 + t.v[1].position * b1 + t.v[2].position * b2;
        const Point3 n = Normalize(t.v[0].normal * b0 + t.v[1].normal * b1 + t.v[2].normal * b2);
        const float u = mix(t.v[0].u, t.v[1].u, t.v[2].u);
        const float v = mix(t.v[0].v, t.v[1].v, t.v[2].v);
        Colour base = material.tint;
        if (material.diffuse) base = material.diffuse->Sample(u, v) * material.tint;
        const Point3 to_eye = Normalize(view_.GetCamera().eye - world);
        auto lit = [&]() {
          const float diffuse = std::max(Dot(n, to_light), 0.0f);
          // Uses the vector halfway between light and eye. The test on diffuse keeps highlights
          // off surfaces turned away from the light.
          const float highlight =
              diffuse > 0.0f
                  ? std::pow(std::max(Dot(n, Normalize(to_light + to_eye)), 0.0f), kSpecularPower)
                  : 0.0f;
          // The highlight is added after the surface colour is applied, so it keeps the light's
          // own colour even on dark surfaces. The sum may exceed 1 and is clamped only when the
          // pixel is written.
          return base * (kLightAmbient + kLightDiffuse * diffuse) + kLightSpecular * highlight;
        };
        auto reflected = [&]() {
          if (!material.environment) return Colour{};
          const Point3 incoming = to_eye * -1.0f;
          // Mirrors the ray from the eye about the normal, which must have unit length for this
          // formula.
          return material.environment->Sample(incoming - n * (2.0f * Dot(incoming, n)));
        };
        switch (material.shading) {
          case Shading::kLit:
            colour = lit();
            break;
          case Shading::kLightmapped: {
            Colour light{1.0f, 1.0f, 1.0f};
            if (material.lightmap) {
              light = material.lightmap->Sample(mix(t.v[0].u2, t.v[1].u2, t.v[2].u2),
                                                mix(t.v[0].v2, t.v[1].v2, t.v[2].v2));
            }
            // A lightmap value of 0.5 leaves the base colour unchanged, and 0.75 makes it half as
            // bright again.
            colour = base * light * kLightmapFactor;
            break;
          }
          case Shading::kMetal:
            colour = lit() + reflected() * 0.5f;
            break;
          case Shading::kCrystal: {
            // The stone's gleam: strongest where a facet turns away from the eye.
            const float facing = std::fabs(Dot(n, to_eye));
            // Seen head-on the factor is 0.2, at facing 0.5 it is 0.3, and edge-on it reaches 1;
            // the line below scales it by 0.8.
            const float edge = 0.2f + 0.8f * std::pow(1.0f - facing, 3.0f);
            colour =
                lit() + reflected() * MixColour(base, {1.0f, 1.0f, 1.0f}, 0.25f) * (edge * 0.8f);
            break;
          }
        }
      }
      canvas.Blend(x, y,
                   {std::clamp(colour.r, 0.0f, 1.0f), std::clamp(colour.g, 0.0f, 1.0f),
                    std::clamp(colour.b, 0.0f, 1.0f), 1.0f},
                   1.0f);
    }
  }
  return canvas;
}

// Pixels left over at the right and bottom are dropped when the size is not a multiple of factor:
// 101 columns halved give 50. A factor of 0 or 1 returns the picture as it is.
uiart::Canvas Downsample(const uiart::Canvas& canvas, uint32_t factor) {
  if (factor <= 1) return canvas;
  uiart::Canvas out(canvas.Width() / factor, canvas.Height() / factor);
  const float share = 1.0f / static_cast<float>(factor * factor);
  for (uint32_t y = 0; y < out.Height(); ++y) {
    for (uint32_t x = 0; x < out.Width(); ++x) {
      uiart::Rgba sum;
      for (uint32_t dy = 0; dy < factor; ++dy) {
        for (uint32_t dx = 0; dx < factor; ++dx) {
          const uiart::Rgba c = canvas.At(x * factor + dx, y * factor + dy);
          // Premultiplied, so that clear pixels add no colour.
          sum.r += c.r * c.a * share;
          sum.g += c.g * c.a * share;
          sum.b += c.b * c.a * share;
          sum.a += c.a * share;
        }
      }
      // Undoes the premultiplication. One opaque red pixel among three clear ones gives alpha 0.25
      // and still full red. A wholly clear block is left alone, as its alpha cannot be divided by.
      if (sum.a > 0.0f) {
        sum.r /= sum.a;
        sum.g /= sum.a;
        sum.b /= sum.a;
      }
      out.Blend(x, y, sum, 1.0f);
    }
  }
  return out;
}

uiart::Canvas Resample(const uiart::Canvas& canvas, uint32_t width, uint32_t height) {
  uiart::Canvas out(width, height);
  if (canvas.Width() == 0 || canvas.Height() == 0) return out;
  const float sx = static_cast<float>(canvas.Width()) / static_cast<float>(width);
  const float sy = static_cast<float>(canvas.Height()) / static_cast<float>(height);
  const auto last_x = static_cast<int>(canvas.Width()) - 1;
  const auto last_y = static_cast<int>(canvas.Height()) - 1;
  for (uint32_t y = 0; y < height; ++y) {
    // Lines up pixel centres rather than corners. Going from 4 rows to 2, row 0 lands at 0.5 and
    // mixes source rows 0 and 1 equally. When enlarging, the first rows would fall below 0 and are
    // held at the edge.
    const float fy = std::max(0.0f, (static_cast<float>(y) + 0.5f) * sy - 0.5f);
    // On the last row both neighbours are the same, so the edge repeats instead of being read
    // past.
    const int y0 = std::min(static_cast<int>(fy), last_y), y1 = std::min(y0 + 1, last_y);
    const float ty = fy - static_cast<float>(y0);
    for (uint32_t x = 0; x < width; ++x) {
      const float fx = std::max(0.0f, (static_cast<float>(x) + 0.5f) * sx - 0.5f);
      const int x0 = std::min(static_cast<int>(fx), last_x), x1 = std::min(x0 + 1, last_x);
      const float tx = fx - static_cast<float>(x0);
      auto at = [&canvas](int px, int py) {
        return canvas.At(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
      };
      auto mix = [](uiart::Rgba a, uiart::Rgba b, float t) {
        return uiart::Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                           a.a + (b.a - a.a) * t};
      };
      const uiart::Rgba c =
          mix(mix(at(x0, y0), at(x1, y0), tx), mix(at(x0, y1), at(x1, y1), tx), ty);
      out.Blend(x, y, c, 1.0f);
    }
  }
  return out;
}

}  // namespace tutorialart
