#include "particles/quad_buckets.h"

#include <algorithm>
#include <utility>

#include "graphics/graphics_device.h"
#include "graphics/texture.h"
#include "particles/effect_records.h"
#include "platform/process_state.h"

namespace Particles {

namespace {

struct BucketStore {
  CSArray<ParticleQuadBucket*> buckets;
  FlushStats stats;
  QuadBatchDrawer drawer;

  // A fatal error ends the process without the particle layer's shutdown.
  ~BucketStore() { FreeBuckets(); }

  void FreeBuckets() {
    for (ParticleQuadBucket* bucket : buckets) delete bucket;
    buckets.Free();
  }

  // A fresh process has no buckets, no counts and draws on the device.
  void Reset() {
    FreeBuckets();
    stats = FlushStats{};
    drawer = nullptr;
  }
};

BucketStore& Store() {
  return platform::ProcessState<BucketStore>();
}

void DrawOnDevice(const ParticleVertex* vertices, CSTexture* texture, int32_t quads,
                  bool additive) {
  Graphics::DeviceTexture device_texture;
  if (texture && texture->Texture()) device_texture = texture->Texture()->GetD3DTexture();
  Graphics::DrawParticleQuadBatch(vertices, std::move(device_texture), static_cast<uint32_t>(quads),
                                  additive);
}

// Truncation toward zero, not clamped: a value beyond the byte spills into the next channel as
// the stored integer would. NaN and values past the int32 range stay defined.
uint32_t Channel(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0u : 0x80000000u;
  if (value >= 2147483647.0) return 0x7fffffffu;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

uint32_t SortKey(const ParticleQuadBucket& bucket) {
  if (!bucket.inUse) return 0xffffffffu;
  return (static_cast<uint32_t>(bucket.layer) << 8) | (bucket.alphaBlend ? 0u : 1u);
}

// Records of different effects hold their own CSTexture of one loaded texture: the texture
// itself decides, so that every effect drawing with it shares the batch.
bool SameTexture(const CSTexture* a, const CSTexture* b) {
  if (a == b) return true;
  return a && b && a->Texture() && a->Texture() == b->Texture();
}

void Claim(ParticleQuadBucket& bucket, CSTexture* texture, bool alpha_blend, int32_t layer) {
  bucket.texture = texture;
  bucket.alphaBlend = alpha_blend;
  bucket.layer = layer;
  bucket.inUse = true;
  bucket.vertices.Clear();
}

}  // namespace

uint32_t ParticleQuadBuckets::PackColour(const QuadColour& c, bool alpha_blend) {
  if (alpha_blend) {
    return (Channel(c.a) << 24) + (Channel(c.r) << 16) + (Channel(c.g) << 8) + Channel(c.b);
  }
  constexpr double k = 0.0039215689f;
  const double a = c.a;
  return (Channel(c.r * a * k) << 16) | (Channel(c.g * a * k) << 8) | Channel(c.b * a * k);
}

ParticleQuadBucket* ParticleQuadBuckets::Find(CSTexture* texture, bool alpha_blend, int32_t layer) {
  CSArray<ParticleQuadBucket*>& buckets = Store().buckets;
  for (ParticleQuadBucket* bucket : buckets) {
    if (!bucket->inUse) {
      Claim(*bucket, texture, alpha_blend, layer);
      return bucket;
    }
    if (SameTexture(bucket->texture, texture) && bucket->alphaBlend == alpha_blend &&
        bucket->layer == layer)
      return bucket;
  }
  auto fresh = std::make_unique<ParticleQuadBucket>();
  if (!buckets.Append(fresh.get())) return nullptr;
  Claim(*fresh, texture, alpha_blend, layer);
  return fresh.release();
}

void ParticleQuadBuckets::AddQuad(CSTexture* texture, int32_t layer, const Vec4 corners[4],
                                  const QuadColour& colour0, const QuadColour& colour1,
                                  const float u[4], const float v[4], bool alpha_blend) {
  if (texture == nullptr) return;
  ParticleQuadBucket* bucket = Find(texture, alpha_blend, layer);
  if (bucket == nullptr) return;
  const uint32_t packed0 = PackColour(colour0, alpha_blend);
  const uint32_t packed1 = PackColour(colour1, alpha_blend);
  // Grow by whole steps: reserving exactly four more would reallocate on every quad.
  CSArray<ParticleVertex>& vertices = bucket->vertices;
  if (vertices.Capacity() < vertices.Count() + 4 &&
      !vertices.Reserve(vertices.Count() + CSArray<ParticleVertex>::kGrowthStep)) {
    return;
  }
  // Corner order 0, 2, 1, 3: the index buffer's two triangles then cover the quad.
  for (int corner : {0, 2, 1, 3}) {
    const Vec4& p = corners[corner];
    const uint32_t colour = corner == 0 || corner == 2 ? packed0 : packed1;
    vertices.Append(ParticleVertex{p.x, p.y, p.z, p.w, colour, u[corner], v[corner]});
  }
}

void ParticleQuadBuckets::Reset() {
  for (ParticleQuadBucket* bucket : Store().buckets) {
    CSArray<ParticleVertex>& vertices = bucket->vertices;
    const int32_t capacity = vertices.Capacity();
    if (capacity > kBucketKeepVertices && (!bucket->inUse || vertices.Count() < capacity / 4))
      vertices.Free();
    vertices.Clear();
    bucket->texture = nullptr;
    bucket->alphaBlend = true;
    bucket->layer = 0;
    bucket->inUse = false;
  }
}

void ParticleQuadBuckets::Flush() {
  BucketStore& store = Store();
  store.stats = FlushStats{};
  CSArray<ParticleQuadBucket*>& buckets = store.buckets;
  const int32_t n = buckets.Count();
  if (n == 0) return;
  // A stable sort: equal keys keep the order in which their buckets were made.
  for (int32_t pass = 0; pass < n; ++pass) {
    bool swapped = false;
    for (int32_t i = 0; i + 1 < n; ++i) {
      if (SortKey(*buckets[i]) > SortKey(*buckets[i + 1])) {
        std::swap(buckets[i], buckets[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  for (const ParticleQuadBucket* bucket : buckets) {
    if (!bucket->inUse) break;
    // The device buffer holds one batch; a fuller bucket is drawn in consecutive batches, so that
    // a screen of effects sharing a texture loses none of its quads.
    const int32_t total = bucket->QuadCount();
    for (int32_t first = 0; first < total; first += Graphics::kParticleQuadsPerBatch) {
      const int32_t quads = std::min<int32_t>(total - first, Graphics::kParticleQuadsPerBatch);
      const ParticleVertex* vertices = bucket->vertices.Data() + first * 4;
      if (store.drawer) {
        store.drawer(vertices, bucket->texture, quads, !bucket->alphaBlend);
      } else {
        DrawOnDevice(vertices, bucket->texture, quads, !bucket->alphaBlend);
      }
      ++store.stats.drawCalls;
      store.stats.quads += quads;
    }
  }
}

void ParticleQuadBuckets::Free() {
  Store().FreeBuckets();
}

int32_t ParticleQuadBuckets::Count() {
  return Store().buckets.Count();
}

const ParticleQuadBucket& ParticleQuadBuckets::At(int32_t index) {
  return *Store().buckets[index];
}

const FlushStats& LastFlushStats() {
  return Store().stats;
}

void SetQuadBatchDrawer(QuadBatchDrawer drawer) {
  Store().drawer = std::move(drawer);
}

}  // namespace Particles
