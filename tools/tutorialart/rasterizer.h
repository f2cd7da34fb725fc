// A small software renderer for the tutorial pictures: the game's own models and textures drawn
// with the game's lighting, without a GPU or a display, so that a build on any machine makes the
// same bytes. Triangles are z-buffered with perspective-correct attributes and shaded once per
// pixel after all of them are in (so overdraw costs no shading). Build time only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/bounding_box.h"
#include "platform/image.h"
#include "platform/pod.h"
#include "uiart.h"

namespace tutorialart {

using platform::Matrix16;
using platform::Point3;

// Linear colour, 0..1 per channel.
struct Colour {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

// A decoded texture level, sampled bilinearly with wrapping.
class Texture {
 public:
  // The top level of the image's first face (BGRA8, or block-compressed and decompressed).
  explicit Texture(const platform::Image& image);
  Colour Sample(float u, float v) const;
  bool Empty() const { return width_ == 0 || height_ == 0; }

 private:
  uint32_t width_ = 0, height_ = 0;
  std::vector<Colour> texels_;
};

// Six square faces in the order +X, -X, +Y, -Y, +Z, -Z, looked up by direction as the GPU does.
class CubeTexture {
 public:
  explicit CubeTexture(const platform::Image& image);
  Colour Sample(const Point3& direction) const;
  bool Empty() const { return faces_.empty(); }

 private:
  std::vector<Texture> faces_;
};

// How a surface is lit; the same formulas as the game's effect techniques.
enum class Shading {
  kLit,          // ambient, diffuse and specular
  kLightmapped,  // diffuse texture times twice the lightmap
  kMetal,        // lit, with half the environment mirrored over it
  kCrystal,      // lit, with the stone's gleam of the environment (jewels)
};

struct Material {
  std::shared_ptr<const Texture> diffuse;          // null: white
  std::shared_ptr<const Texture> lightmap;         // for kLightmapped
  std::shared_ptr<const CubeTexture> environment;  // mirrored by kMetal and kCrystal
  Colour tint{1.0f, 1.0f, 1.0f};
  Shading shading = Shading::kLit;
};

struct Vertex {
  Point3 position;  // world
  Point3 normal;    // world
  float u = 0.0f, v = 0.0f;
  float u2 = 0.0f, v2 = 0.0f;
};

// A camera looking from eye at target. Screen x runs along cross(forward, up), so with up = +z
// and the eye above, larger world x lies to the left, as in the game's board view.
struct Camera {
  Point3 eye;
  Point3 target;
  Point3 up{0.0f, 0.0f, 1.0f};
  float fovYDegrees = 45.0f;
  float nearPlane = 0.1f;
};

// Where a world point lands on the picture (pixels, y down) and how far in front of the eye it
// is; behind the eye when depth <= 0.
struct Projected {
  float x = 0.0f, y = 0.0f, depth = 0.0f;
};

// A camera's projection onto a picture of width x height pixels.
class View {
 public:
  View(uint32_t width, uint32_t height, const Camera& camera);
  Projected Project(const Point3& world) const;
  const Camera& GetCamera() const { return camera_; }
  // Distance of a point in front of the eye along the view direction.
  float Depth(const Point3& world) const;

 private:
  uint32_t width_, height_;
  Camera camera_;
  Point3 right_, up_, forward_;
  float focal_ = 1.0f;  // pixels per unit of x/depth
};

class Renderer {
 public:
  Renderer(uint32_t width, uint32_t height, const Camera& camera);

  Projected Project(const Point3& world) const { return view_.Project(world); }

  // Adds one triangle; it is clipped against the near plane.
  void Triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Material& material);

  // The meshes of a POD scene placed by `placement` (after each mesh node's own world matrix at
  // frame 0, or for a skinned mesh its first bone's skinning matrix at frame 0). `materials`
  // holds one entry per material of the scene.
  void Scene(const platform::pod::Scene& scene, const Matrix16& placement,
             std::span<const Material> materials);

  // Shades every covered pixel; uncovered ones get the background colour.
  uiart::Canvas Resolve(Colour background) const;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }

 private:
  struct StoredTriangle {
    Vertex v[3];
    uint32_t material = 0;
  };
  struct Fragment {
    float inverseDepth = 0.0f;  // 0: nothing drawn
    uint32_t triangle = 0;
    float b1 = 0.0f, b2 = 0.0f;  // perspective-correct weights of vertices 1 and 2
  };

  void Rasterize(const Vertex* clipped, uint32_t index);
  uint32_t MaterialIndex(const Material& material);

  uint32_t width_, height_;
  View view_;
  std::vector<Material> materials_;
  std::vector<StoredTriangle> triangles_;
  std::vector<Fragment> fragments_;
};

// A picture a whole number of times smaller, each pixel the mean of the block it covers.
uiart::Canvas Downsample(const uiart::Canvas& canvas, uint32_t factor);
// The picture stretched to width x height, sampled bilinearly.
uiart::Canvas Resample(const uiart::Canvas& canvas, uint32_t width, uint32_t height);

}  // namespace tutorialart
