#pragma once
// The particle quads of one frame: every drawer queues textured quads into buckets, one per
// texture, blend mode and sort layer; the renderer draws the buckets once per frame after the
// scene's models, ordered by layer and, within a layer, alpha-blended before additive, each
// bucket in batches of at most 256 quads. Buckets and their storage are kept from frame to
// frame. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "particles/cs_array.h"
#include "particles/particle_math.h"

namespace Particles {

class CSTexture;

// One vertex of a particle quad, as the device's particle declaration reads it.
struct ParticleVertex {
  float x, y, z, w;  // world position; w goes to the technique unchanged
  uint32_t colour;   // A8R8G8B8
  float u, v;
};
static_assert(sizeof(ParticleVertex) == 28, "the particle declaration's stride");

struct ParticleQuadBucket {
  CSTexture* texture = nullptr;  // compared by the texture it holds; not owned, no count held
  bool alphaBlend = true;        // false: additive
  int32_t layer = 0;
  bool inUse = false;
  CSArray<ParticleVertex> vertices;  // four per quad

  int32_t QuadCount() const { return vertices.Count() / 4; }
};

// A colour as the drawers hand it over: red, green, blue, alpha on a 0..255 scale.
struct QuadColour {
  float r, g, b, a;
};

// Buckets beyond this vertex capacity give their storage back at a reset when they were idle or
// used under a quarter of it.
inline constexpr int32_t kBucketKeepVertices = 32768;

class ParticleQuadBuckets {
 public:
  // The bucket for the key, claiming the first free one (or a new one) when none is in use for
  // it. Null only when memory runs out.
  static ParticleQuadBucket* Find(CSTexture* texture, bool alpha_blend, int32_t layer);
  // Appends one quad. corners in grid order (corner 0 shares an edge with 1 and 2); colour0 for
  // corners 0 and 2, colour1 for 1 and 3; one (u, v) per corner. A quad without texture is
  // dropped: the batch draw needs one.
  static void AddQuad(CSTexture* texture, int32_t layer, const Vec4 corners[4],
                      const QuadColour& colour0, const QuadColour& colour1, const float u[4],
                      const float v[4], bool alpha_blend);
  // Empties every bucket (first giving back over-large storage the last frame barely used).
  // Once per scene update, after the particle frame began and before anything is queued.
  static void Reset();
  // Orders the buckets and draws those in use; once per scene drawing, after the models. The
  // buckets stay filled until the next reset.
  static void Flush();
  // Deletes every bucket and its storage (the layer's reset).
  static void Free();

  // The bucket array in its current order (tests and counters).
  static int32_t Count();
  static const ParticleQuadBucket& At(int32_t index);

  // Packs a colour as the bucket stores it: alpha-blended as A8R8G8B8 of the truncated channels;
  // additive with red, green and blue premultiplied by alpha and an alpha byte of 0.
  static uint32_t PackColour(const QuadColour& colour, bool alpha_blend);
};

// What the last flush drew.
struct FlushStats {
  int32_t drawCalls = 0;
  int32_t quads = 0;  // quads handed to the device
};
const FlushStats& LastFlushStats();

// The batch draw the flush calls for every bucket in use: (vertices, texture, quad count,
// additive). The renderer's by default; tests put a recorder in (an empty function restores the
// default).
using QuadBatchDrawer =
    std::function<void(const ParticleVertex*, CSTexture*, int32_t quads, bool additive)>;
void SetQuadBatchDrawer(QuadBatchDrawer drawer);

}  // namespace Particles
