/*
 * Builds the jewel models, the table of their clips and their bounds from one shared timeline of
 * poses. MakeTimeline lays the clips end to end once; JewelScene writes each pose into the single
 * bone of each model, ClipTableXml prints the ranges, and BoundsFile replays them over the skinned
 * vertices. Stones are made by faceting an outline and orbs come from Orb. As frame numbers follow
 * from clip lengths and order, changing a clip shifts those after it in the models, the table and
 * the bounds together.
 */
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

#include "jewel_shapes.h"
#include "tools/modelgen/textures.h"

namespace tools::modelgen {
namespace pod = platform::pod;

namespace {

// --- The shared animation ---------------------------------------------------------------------

struct Timeline {
  // The index is the frame number in the models' animation; clips lie back to back without gaps.
  std::vector<JewelPose> frames;
  std::vector<Clip> clips;

  // Appends a clip of `count` frames; `pose` gets t from 0 at the first frame to 1 at the last and
  // the frame's position in the clip. `eventAt` is the frame within the clip, or -1.
  void Add(const std::string& name, int count, const std::function<JewelPose(float t, int i)>& pose,
           int eventAt = -1) {
    const int first = static_cast<int>(frames.size());
    // The count must be at least 2, because t divides by count - 1 so that the last frame reaches
    // exactly 1.
    for (int i = 0; i < count; ++i) frames.push_back(pose(static_cast<float>(i) / (count - 1), i));
    clips.push_back({name, first, first + count, eventAt < 0 ? -1 : first + eventAt});
  }
};

// Goes from 0 to 1 with no speed at either end, for t within 0..1.
float Smoothstep(float t) {
  return t * t * (3.0f - 2.0f * t);
}

// Grows past full size and settles back.
float EaseOutBack(float t) {
  // At t = 0 the terms cancel to 0 and at t = 1 the result is 1; in between it peaks at about 1.1
  // near t = 0.58.
  constexpr float c1 = 1.70158f, c3 = c1 + 1.0f;
  const float u = t - 1.0f;
  return 1.0f + c3 * u * u * u + c1 * u * u;
}

JewelPose Uniform(float scale, float spin = 0.0f, Point3 offset = {}) {
  return {spin, offset, {scale, scale, scale}};
}

// The order of the Add calls fixes the frame numbers: rotate takes 0 to 60, appear 61 to 78, shake
// 79 to 93, disappear 94 to 109, and the falls start at 194. The whole timeline comes to 337
// frames.
Timeline MakeTimeline() {
  Timeline line;
  // Resting and spinning: one whole turn whose last frame is the first again, so a loop never
  // jumps.
  line.Add("rotate", 61, [](float t, int) { return Uniform(1.0f, 2.0f * kPi * t); });
  // Starts tiny and a quarter turn back, overshoots to about 1.095 of full size and ends exactly
  // in the rest pose, because both the ease and the spin have run out at t = 1.
  line.Add("appear", 18, [](float t, int) {
    return Uniform(0.05f + 0.95f * EaseOutBack(t), -0.5f * kPi * (1.0f - t) * (1.0f - t));
  });
  // Two and a half swings that fade out linearly. The wave is zero at both ends, so the clip
  // begins and ends at rest; turn and sideways shift share it and stay in step.
  line.Add("shake", 15, [](float t, int) {
    const float wave = std::sin(2.0f * kPi * 2.5f * t) * (1.0f - t);
    return Uniform(1.0f, 0.38f * wave, {0.06f * wave, 0.0f, 0.0f});
  });
  line.Add("disappear", 16, [](float t, int) {
    // Swells to 1.15 over the first fifth, then shrinks along a square curve, and both branches
    // give 1.15 where they meet. At t = 0.6 the scale is 1.15 * 0.5 * 0.5 = 0.2875; the floor of
    // 0.02 keeps it from reaching zero.
    const float s =
        t < 0.2f ? 1.0f + 0.15f * (t / 0.2f)
                 : std::max(0.02f, 1.15f * (1.0f - (t - 0.2f) / 0.8f) * (1.0f - (t - 0.2f) / 0.8f));
    return Uniform(s, kPi * t * t);
  });
  // One cell in a swap: the two partners pass over and under each other.
  struct Move {
    // Opposite moves carry opposite lifts, which is what keeps two swapping jewels apart where
    // they meet: halfway, moveleft is at (-0.5, -0.3, 0) and moveright at (0.5, 0.3, 0) from their
    // own cells. The lift is back to zero when the full cell is covered.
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
    // Nine frames make eight equal steps of an eighth of a cell.
    line.Add(m.name, 9, [m](float t, int) {
      return Uniform(1.0f, 0.0f, {m.dx * t, 0.0f, m.dz * t});
    });
  }
  // Falls toward row 0: speeding up, landing (the frame event), a small rebound and a squash.
  for (int rows = 1; rows <= 7; ++rows) {
    // The time to fall grows with the square root of the distance, as under constant acceleration,
    // plus two frames: 8 frames for one row, 14 for four and 18 for seven.
    const int fall = static_cast<int>(std::lround(6.0 * std::sqrt(rows))) + 2;
    constexpr int kSettle = 6;
    line.Add(
        "cascade" + std::to_string(rows), fall + kSettle + 1,
        [fall, rows](float, int i) {
          // Frame fall itself belongs to this branch: f is 1 there, so the jewel sits exactly rows
          // cells down on the frame that carries the event.
          if (i <= fall) {
            const float f = static_cast<float>(i) / fall;
            return Uniform(1.0f, 0.0f, {0.0f, 0.0f, -rows * f * f});
          }
          const float k = static_cast<float>(i - fall) / kSettle;
          // The squash is strongest right after landing and gone at k = 1, where the rebound's
          // sine is also zero, so the clip ends at full size exactly on the target cell. On the
          // first settling frame k is 1/6 and squash about 0.69, which gives a height of 0.86 and
          // a width of 1.07.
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

// Built on the first call and kept until the program ends, so the references handed out stay valid
// and all users see the same frame numbers.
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
  // Turning about the vertical axis leaves the lift in y as it is; only x and z change.
  t.position = TransformDirection(pose.offset, RotationY(-(kDrawTurnRadians + kJewelTurnRadians)));
  return t;
}

// --- Cut stones ---------------------------------------------------------------------------------

enum class Cut { Emerald, Oval, Trillion, Marquise, Heart, Pear, Round };

// Heights of a cut stone: its girdle lies at kGirdleY.
constexpr float kGirdleY = 0.04f;
// With these values the girdle spans heights 0.028 to 0.052, the table lies at 0.222 and the
// lowest point at -0.272.
constexpr float kGirdleHalf = 0.012f;
constexpr float kCrown = 0.17f;
constexpr float kPavilion = 0.30f;

// Returns the girdle as (x, z) points in cell units around the origin. Some cuts run clockwise and
// others counter-clockwise; the faceting copes because it orients normals by a reference point. No
// outline repeats its first point at the end, as the users wrap around themselves.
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
        // The raw curve spans -17 at the point to about 12 at the lobes, so adding 2.45 roughly
        // centres it in z. The widest points, at x = 16, come out at 0.376.
        out.push_back({x * 0.0235f, (z + 2.45f) * 0.0235f});
      }
      return out;
    case Cut::Marquise: {  // two arcs meeting in points at the top and bottom
      constexpr float kLength = 0.44f, kHalfWidth = 0.2f;
      // Radius of the circle through both tips and the widest point: 0.44 and 0.2 give 0.584. Its
      // centre lies d = 0.384 to the side, and end is the angle from there to a tip.
      const float radius = (kLength * kLength / kHalfWidth + kHalfWidth) * 0.5f;
      const float d = radius - kHalfWidth;
      const float end = std::atan2(kLength, d);
      for (int i = 0; i < 8; ++i) {
        const float a = -end + 2.0f * end * i / 8;
        out.push_back({-d + radius * std::cos(a), radius * std::sin(a)});
      }
      // The first arc stops one step short of the top tip and this one starts on it, then stops
      // short of the bottom tip, so neither tip appears twice.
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
          // The bow is zero at s = 0, which leaves the corner in place, and pushes the rest away
          // from the origin through the side's midpoint. s stops at 0.8 because the next side
          // supplies the following corner, making 15 points in total.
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

// Scales a point about the centre and sets its height: 1 keeps the point, 0 collapses it onto the
// centre. Scaling about the centroid rather than the origin keeps rings concentric for lopsided
// outlines such as the pear.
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
  // Midpoint of the edge from corner i to the next, wrapping at the end. The star and pavilion
  // rings stand on these, half a step off the girdle and table corners, and that offset produces
  // the zigzag of triangles.
  auto mid = [&](size_t i) {
    const auto& a = outline[i % n];
    const auto& b = outline[(i + 1) % n];
    return std::array<float, 2>{(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f};
  };
  // The star ring comes to 0.137, halfway up the crown, and the pavilion ring to -0.137, a little
  // over halfway down to the culet.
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
  // Each outline edge adds four crown triangles, a girdle quad and three pavilion triangles, nine
  // triangles in all; the 16-sided round cut has 144 before its table. Normals are turned away
  // from the centre at girdle height, so the corners can be listed in whatever order suits.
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
  // Pairs of scale and height, from bottom to top. The order matters: the code below takes the
  // first ring as the culet and the last as the table. The two rings at scale 1 form the upright
  // girdle.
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
  // The reference point lies at height 0, above the culet at -0.272, and so turns these normals
  // down. The tip shares the ring's height, which leaves the underside flat.
  for (size_t i = 0; i < n; ++i) {
    const Point3 tip{c[0], loops[0][i].y, c[1]};
    mesh.Triangle(loops[0][i], loops[0][(i + 1) % n], tip, uv, nullptr, &below);
  }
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

pod::Scene JewelScene(MeshData mesh, const std::string& material, const std::string& texture,
                      const Rgb& colour, uint32_t flags) {
  // Tangents come first so that the turn below carries them along with positions and normals. The
  // texture coordinates were fixed when the vertices were made, so they still follow the unturned
  // shape.
  mesh.ComputeTangents();
  mesh.Transform(RotationY(-kDrawTurnRadians));
  for (tools::pod::Vertex& v : mesh.vertices) {
    // Bone 1 is the position of the bone node in scene.nodes, after the body at 0; it carries the
    // full weight and the second slot is unused.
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
  // One transform per timeline frame, the same count as numFrames above.
  std::vector<tools::pod::Transform> frames;
  for (const JewelPose& pose : TheTimeline().frames) frames.push_back(BoneTransform(pose));
  tools::pod::SetAnimation(bone, frames);
  scene.nodes = {body, bone};

  scene.textures.push_back({texture});
  pod::Material m;
  m.name = material;
  // Index into scene.textures, where the one texture was just added; the body's material 0
  // likewise names the only material.
  m.diffuseTexture = 0;
  m.diffuse = {colour.r, colour.g, colour.b};
  m.ambient = {colour.r * 0.2f, colour.g * 0.2f, colour.b * 0.2f};
  m.specular = {1.0f, 1.0f, 1.0f};
  m.shininess = 0.9f;
  m.flags = flags;
  scene.materials.push_back(m);
  return scene;
}

}  // namespace

std::array<float, 2> JewelUv(const Point3& p) {
  return {0.5f - p.x / 0.9f, 0.5f - p.z / 0.9f};
}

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
  // For rotate this writes first 0 and end 61, and for cascade1 first 194, end 209 and event 202.
  // Events are frames of the whole animation, not of the clip.
  for (const Clip& clip : JewelClips()) {
    text += "  <clip name=\"" + clip.name + "\" first=\"" + std::to_string(clip.first) +
            "\" end=\"" + std::to_string(clip.end) + "\"";
    // The event comes last, so leaving it out does not move the other attributes, which readers
    // find by position.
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
  // One index picks colour, cut, name and facet count, so the tables above must stay in step with
  // KindColours and hold at least as many entries.
  for (size_t k = 0; k < colours.size(); ++k) {
    out.push_back({"gem_" + colours[k].name + ".pod",
                   JewelScene(CutStone(kCuts[k]), std::string("crystal_a_") + kCutNames[k],
                              "gem.tga", colours[k].colour, 0)});
  }
  for (size_t k = 0; k < colours.size(); ++k) {
    out.push_back({"orb_" + colours[k].name + ".pod",
                   JewelScene(Orb(kOrbFacets[k]), "crystal_a_orb", "orb.tga", colours[k].colour,
                              pod::kMaterialClosed)});
  }
  return out;
}

namespace {

// Writes the bytes in the order of the machine that runs the build; PutInt does the same.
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

// The centre of the box and half its diagonal: surely around the contents, though seldom the
// tightest fit. A box of 2 by 2 by 1 gets radius 1.5.
void PutSphere(std::vector<uint8_t>& out, const platform::Box8& box) {
  const Point3 lo = platform::BoxMinimum(box), hi = platform::BoxMaximum(box);
  PutFloat(out, (lo.x + hi.x) * 0.5f);
  PutFloat(out, (lo.y + hi.y) * 0.5f);
  PutFloat(out, (lo.z + hi.z) * 0.5f);
  PutFloat(out, Length(hi - lo) * 0.5f);
}

}  // namespace

// Works in two passes: first it collects distinct vertex positions per binding, then it poses them
// for each frame and writes the boxes and spheres. The scene's frames must be numbered as in
// JewelClips().
std::vector<uint8_t> BoundsFile(const pod::Scene& scene) {
  const int frames = static_cast<int>(scene.numFrames);
  // The last frame each frame's clip reaches: a clip never blends into the next one.
  std::vector<int> last(static_cast<size_t>(frames));
  // A frame outside every clip reaches only itself.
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
      // A batch runs up to the first triangle of the next one; the last runs to the end of the
      // mesh.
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
          // An unused slot keeps bone -1 and weight 0, so whatever index the vertex stores there
          // neither is looked up nor splits equal bindings.
          if (w[k] == 0.0f) continue;
          binding.weights[k] = w[k];
          // Vertex bone indices count within their batch and must go through its table to become
          // node numbers. With 4 bones per batch, index 1 in batch 2 reads entry 2 * 4 + 1 = 9.
          binding.bones[k] = batches.bones[b * batches.maxBones + static_cast<size_t>(idx[k])];
        }
        // A new key gets the current size as its index, so both vectors below must grow together
        // for bindings[i] and positions[i] to belong to each other.
        auto [it, added] = bindingIndex.try_emplace(binding.Key(), bindings.size());
        if (added) {
          bindings.push_back(binding);
          positions.emplace_back();
        }
        // The set drops repeats, which are many because facets meeting at a corner each bring
        // their own vertex.
        positions[it->second].insert({xyz[0], xyz[1], xyz[2]});
      }
    }
  }

  std::vector<platform::Box8> boxes;
  std::vector<Point3> all;
  std::vector<Point3> moved;
  for (int f = 0; f < frames; ++f) {
    moved.clear();
    // Samples the frame, the halfway moment and the next frame, held at the clip's last. Frame 59
    // of rotate uses 59, 59.5 and 60, while frame 60 uses only itself; without the limit its box
    // would take in the tiny first pose of appear.
    for (float step : {0.0f, 0.5f, 1.0f}) {
      const float at =
          std::min(static_cast<float>(f) + step, static_cast<float>(last[static_cast<size_t>(f)]));
      for (size_t i = 0; i < bindings.size(); ++i) {
        const Binding& binding = bindings[i];
        // Entries for unused slots stay unset, so the blending loop below has to skip the same
        // zero weights.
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
    // The two extreme corners of each frame's box are enough to find the box around all frames.
    all.push_back(platform::BoxMinimum(boxes.back()));
    all.push_back(platform::BoxMaximum(boxes.back()));
  }
  const platform::Box8 overall = platform::BoxFromPoints(all);

  static constexpr char kTag[] = "BM.BVH.1.0";
  // Ten characters, without the terminating zero.
  std::vector<uint8_t> out(kTag, kTag + 10);
  // The head takes 10 bytes of tag, 8 of integers, 96 for a box and 16 for a sphere, 130 in all;
  // each frame adds another box and sphere, 112. The 337 jewel frames make 37874 bytes.
  out.reserve(130 + 112 * static_cast<size_t>(frames));
  PutInt(out, 0);
  PutInt(out, frames);
  PutBox(out, overall);
  PutSphere(out, overall);
  // The boxes of all frames come first and then all spheres: the box of frame f starts at 130 + 96
  // * f, its sphere at 130 + 96 * frames + 16 * f.
  for (const platform::Box8& box : boxes) PutBox(out, box);
  for (const platform::Box8& box : boxes) PutSphere(out, box);
  return out;
}

}  // namespace tools::modelgen
