// Node matrices at a fractional frame: local transforms from the animation channels, world
// matrices up the parent chain, and skinning bone matrices.

#include <algorithm>
#include <cmath>

#include "platform/pod.h"

namespace platform::pod {
namespace {

// Turns a scene's animation channels into matrices for a fractional frame number. A local matrix
// finds the two frames around that number, blends scale, rotation and position between them and
// composes the results in that order; a stored matrix replaces this path. World matrices multiply
// local ones up the parent chain, for one node or for the whole scene with shared ancestors
// computed once. Matrices are stored row by row and applied to row vectors, so a child's factor
// stands left of its parent's.
constexpr Matrix16 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// a × b: with row vectors, a is applied first.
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

// General inverse by cofactors; a singular matrix (a bone scaled to nothing) gives the identity.
Matrix16 Inverse(const Matrix16& m) {
  Matrix16 inv;
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Row 0 of m times column 0 of the cofactor matrix gives the determinant, so the division has to
  // wait until those cofactors are filled in.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // A determinant that overflowed or became NaN takes the same way out as zero, because dividing
  // by it would spoil every entry.
  if (det == 0.0f || !std::isfinite(det)) return kIdentity;
  for (float& v : inv) v /= det;
  return inv;
}

// Where a frame falls: the frame before it, the one after, and how far between.
struct FramePoint {
  size_t before = 0;
  size_t after = 0;
  float blend = 0.0f;
};

// With 10 frames, frame 3.25 gives before 3, after 4 and blend 0.25, while 9 or more gives 9 twice
// and blend 0. Neither index can pass numFrames - 1, which ValueAt relies on because it does no
// bounds check.
FramePoint Locate(uint32_t numFrames, float frame) {
  FramePoint p;
  if (numFrames <= 1 || !(frame > 0.0f)) return p;  // also catches NaN
  const float last = static_cast<float>(numFrames - 1);
  if (frame >= last) {
    p.before = p.after = numFrames - 1;
    return p;
  }
  p.before = static_cast<size_t>(frame);
  p.after = p.before + 1;
  p.blend = frame - static_cast<float>(p.before);
  return p;
}

// The floats of one channel's value at a frame; the reader has checked they are there.
const float* ValueAt(const Channel& c, bool animated, size_t frame, size_t recordFloats) {
  // A channel that is not animated has one value, so both ends of a blend read record 0 and the
  // result is constant. Frame offsets count floats, not records; without them, frame 5 of a
  // 3-float channel starts at float 15.
  if (!animated) frame = 0;
  if (!c.frameOffsets.empty()) return c.values.data() + c.frameOffsets[frame];
  return c.values.data() + frame * recordFloats;
}

void Lerp(const float* a, const float* b, float t, float* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
}

// Spherical interpolation along the shorter arc; nearly equal rotations blend linearly.
void Slerp(const float* a, const float* b, float t, float* out) {
  float cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float sign = 1.0f;
  // A quaternion and its negation are the same rotation, so flipping the sign of b picks the
  // shorter way round.
  if (cosine < 0.0f) {
    cosine = -cosine;
    sign = -1.0f;
  }
  float wa = 1.0f - t;
  float wb = t;
  // Near a cosine of 1 the sine in the divisor approaches zero, so the plain weights 1 - t and t
  // are kept there.
  if (cosine < 0.9995f) {
    const float angle = std::acos(cosine);
    const float s = std::sin(angle);
    wa = std::sin((1.0f - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  // Linear weights shorten the quaternion, and RotationMatrix expects unit length, so the result
  // is normalised; a zero result is left as it is.
  float length = 0.0f;
  for (int i = 0; i < 4; ++i) {
    out[i] = wa * a[i] + sign * wb * b[i];
    length += out[i] * out[i];
  }
  if (length > 0.0f) {
    const float inv = 1.0f / std::sqrt(length);
    for (int i = 0; i < 4; ++i) out[i] *= inv;
  }
}

}  // namespace

// Expects a unit quaternion and does not normalise it. For x = y = 0 and z = w = 0.7071 the first
// row is (0, -1, 0), so the row vector (1, 0, 0) turns into (0, -1, 0); swapping the signs of the
// w terms would reverse every rotation.
Matrix16 RotationMatrix(float x, float y, float z, float w) {
  // clang-format off
  return {1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w,     2 * x * z + 2 * y * w,     0,
          2 * x * y + 2 * z * w,     1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w,     0,
          2 * x * z - 2 * y * w,     2 * y * z + 2 * x * w,     1 - 2 * x * x - 2 * y * y, 0,
          0,                         0,                         0,                         1};
  // clang-format on
}

Matrix16 LocalMatrix(const Scene& scene, size_t index, float frame) {
  if (index >= scene.nodes.size()) return kIdentity;
  const Node& node = scene.nodes[index];
  const FramePoint at = Locate(scene.numFrames, frame);

  // A matrix channel wins over scale, rotation and position. It is not blended: frame 3.25 uses
  // the matrix of frame 3.
  if (!node.matrix.values.empty()) {
    const float* m =
        ValueAt(node.matrix, node.animFlags & kHasMatrixAnimation, at.before, kMatrixFloats);
    Matrix16 out;
    std::copy(m, m + kMatrixFloats, out.begin());
    return out;
  }

  Matrix16 out = kIdentity;
  if (!node.scale.values.empty()) {
    const bool animated = node.animFlags & kHasScaleAnimation;
    float s[3];
    // Records are kScaleFloats apart, but only their first three floats are used, as the diagonal.
    Lerp(ValueAt(node.scale, animated, at.before, kScaleFloats),
         ValueAt(node.scale, animated, at.after, kScaleFloats), at.blend, s, 3);
    out[0] = s[0];
    out[5] = s[1];
    out[10] = s[2];
  }
  if (!node.rotation.values.empty()) {
    const bool animated = node.animFlags & kHasRotationAnimation;
    float q[4];
    Slerp(ValueAt(node.rotation, animated, at.before, kRotationFloats),
          ValueAt(node.rotation, animated, at.after, kRotationFloats), at.blend, q);
    out = Multiply(out, RotationMatrix(q[0], q[1], q[2], q[3]));
  }
  if (!node.position.values.empty()) {
    const bool animated = node.animFlags & kHasPositionAnimation;
    float p[3];
    Lerp(ValueAt(node.position, animated, at.before, kPositionFloats),
         ValueAt(node.position, animated, at.after, kPositionFloats), at.blend, p, 3);
    // Scale and rotation leave the fourth row alone, so translating adds to it.
    out[12] += p[0];
    out[13] += p[1];
    out[14] += p[2];
  }
  return out;
}

Matrix16 WorldMatrix(const Scene& scene, size_t node, float frame) {
  if (node >= scene.nodes.size()) return kIdentity;
  Matrix16 out = LocalMatrix(scene, node, frame);
  // The reader refuses parent loops; the step bound keeps a hand-built scene from hanging.
  size_t steps = 0;
  for (int32_t p = scene.nodes[node].parent;
       p >= 0 && static_cast<size_t>(p) < scene.nodes.size() && steps < scene.nodes.size();
       p = scene.nodes[p].parent, ++steps) {
    // The parent goes on the right: the vector passes through the node's own transform first, then
    // through each ancestor in turn.
    out = Multiply(out, LocalMatrix(scene, p, frame));
  }
  return out;
}

std::vector<Matrix16> WorldMatrices(const Scene& scene, float frame) {
  const size_t count = scene.nodes.size();
  std::vector<Matrix16> world(count);
  std::vector<uint8_t> done(count, 0);
  std::vector<size_t> chain;
  for (size_t start = 0; start < count; ++start) {
    // Collect the unfinished ancestors, then finish them from the top down.
    chain.clear();
    size_t n = start;
    // Stops at a finished ancestor, whose world matrix can be reused. The size bound ends the walk
    // if the parents form a loop.
    while (!done[n] && chain.size() <= count) {
      chain.push_back(n);
      const int32_t p = scene.nodes[n].parent;
      if (p < 0 || static_cast<size_t>(p) >= count) break;
      n = static_cast<size_t>(p);
    }
    // For a chain collected as 2, 1, 0 this runs 0, 1, 2, so a parent's world matrix is ready
    // before its child needs it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (done[*it]) continue;
      const int32_t p = scene.nodes[*it].parent;
      const Matrix16 local = LocalMatrix(scene, *it, frame);
      // Inside a parent loop the topmost entry has an unfinished parent, so it is treated as a
      // root.
      world[*it] =
          (p >= 0 && static_cast<size_t>(p) < count && done[p]) ? Multiply(local, world[p]) : local;
      done[*it] = 1;
    }
  }
  return world;
}

Matrix16 BoneMatrix(const Scene& scene, size_t meshNode, size_t boneNode, float frame) {
  // Frame 0 is the bind pose. The product takes a vertex from mesh space to the world, into the
  // bone's space, and out again with the bone at the wanted frame. At frame 0 an invertible bone
  // cancels itself and the mesh node's world matrix remains.
  const Matrix16 bindBone = Inverse(WorldMatrix(scene, boneNode, 0.0f));
  return Multiply(Multiply(WorldMatrix(scene, meshNode, 0.0f), bindBone),
                  WorldMatrix(scene, boneNode, frame));
}

}  // namespace platform::pod
