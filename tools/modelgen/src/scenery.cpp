/*
 * Builds the game's unanimated models (boards, mode previews, grid cell, interface, logo) by
 * extruding flat outlines in x and z upward along y. Each builder fills one or two meshes, pairs
 * each with a material index as a Part, and passes the parts with their texture and material lists
 * to StaticScene, which turns them back and converts them. The links between parts, materials and
 * textures are positions in those lists, so reordering one list means changing the indices that
 * point into it. The builders share only constants and can run in any order. Throughout, screen
 * right is -x and screen up is +z.
 */
#include "tools/modelgen/scenery.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "tools/modelgen/content.h"
#include "tools/modelgen/geometry.h"

namespace tools::modelgen {
namespace pod = platform::pod;
using tools::pod::VertexLayout;

namespace {

// `material` is a position in the material list given to StaticScene with the parts.
struct Part {
  MeshData mesh;
  int material = 0;
};

// `diffuse` and `lightmap` are positions in the scene's texture list; the lightmap goes into the
// ambient slot, which stays at -1 when none is given.
pod::Material Material(const std::string& name, int diffuse, int lightmap = -1) {
  pod::Material m;
  m.name = name;
  m.diffuseTexture = diffuse;
  m.ambientTexture = lightmap;
  m.diffuse = {1.0f, 1.0f, 1.0f};
  m.ambient = {0.3f, 0.3f, 0.3f};
  m.specular = {0.6f, 0.6f, 0.6f};
  m.shininess = 0.5f;
  return m;
}

// One mesh node per part, each stored turned back by `turn` (the draw turn, and for cells also
// their own turn).
pod::Scene StaticScene(std::vector<Part> parts, std::vector<std::string> textures,
                       std::vector<pod::Material> materials, VertexLayout layout, double turn) {
  pod::Scene scene;
  scene.numMeshNodes = static_cast<uint32_t>(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    // The tangents come from the mesh as it was laid out, before the turn. Turning by -turn here
    // cancels the turn by +turn at draw time, so the builders can work in plain scene coordinates.
    parts[i].mesh.ComputeTangents();
    parts[i].mesh.Transform(RotationY(-turn));
    scene.meshes.push_back(ToMesh(parts[i].mesh, layout));
    pod::Node node;
    // Node i draws mesh i: both lists grow together in this loop, and numMeshNodes counts the same
    // parts.
    node.index = static_cast<int32_t>(i);
    node.name = "part" + std::to_string(i);
    node.material = parts[i].material;
    // The node's own transform stays at its default, as the turn is already in the vertices.
    tools::pod::SetTransform(node, {});
    scene.nodes.push_back(std::move(node));
  }
  for (std::string& t : textures) scene.textures.push_back({std::move(t)});
  scene.materials = std::move(materials);
  return scene;
}

// --- Board --------------------------------------------------------------------------------------

constexpr float kBoardHalf = 4.25f;  // the slab reaches a quarter cell past the outer cells
constexpr float kTileTop = 0.06f;    // above the node; the jewels' row sits half a unit higher
constexpr float kSlabBottom = -0.35f;

// `outline` lies around the origin and is moved to each cell; `height` is measured from the slab's
// top at y = 0.
struct TileStyle {
  Outline outline;
  float height;
  float bevel;
};

// Cells are one unit apart, so outlines must stay narrower than that: the widest, 0.94 in mode 2,
// leaves a groove of 0.06. The default serves the last mode; it does not make larger numbers
// valid, as BuildBoard also looks up kModeNames[mode].
TileStyle TileOf(size_t mode) {
  switch (mode) {
    case 0:
      return {CutRectangle(0.92f, 0.92f, 0.0f), kTileTop, 0.03f};
    case 1:
      return {CutRectangle(0.92f, 0.92f, 0.14f), kTileTop, 0.035f};
    case 2:
      return {CutRectangle(0.94f, 0.94f, 0.0f), 0.07f, 0.07f};
    case 3:
      return {CutRectangle(0.92f, 0.92f, 0.26f), kTileTop, 0.03f};
    case 4:
      return {RegularPolygon(12, 0.46f, kPi / 12.0f), 0.05f, 0.04f};
    default:
      return {CutRectangle(0.90f, 0.90f, 0.06f), 0.05f, 0.02f};
  }
}

// Lightmap coordinates: the board's square seen from the camera, left to right and top down.
std::array<float, 2> BoardLightmapUv(const Point3& p) {
  // Both axes are flipped: the corner x = 4.25, z = 4.25 gives (0, 0) and x = -4.25, z = -4.25
  // gives (1, 1).
  return {(kBoardHalf - p.x) / (2.0f * kBoardHalf), (kBoardHalf - p.z) / (2.0f * kBoardHalf)};
}

// Works on a copy, so one outline around the origin can serve many places.
Outline Offset(const Outline& outline, float dx, float dz) {
  Outline out = outline;
  for (auto& p : out) {
    p[0] += dx;
    p[1] += dz;
  }
  return out;
}

}  // namespace

// Slab and tiles go into one mesh with one material, so the board is a single part. `mode` must be
// a valid index into kModeNames.
StaticModel BuildBoard(size_t mode) {
  MeshData mesh;
  const UvMap lightmap = BoardLightmapUv;
  // The slab shows the dark tile's texture, stretched.
  ExtrudeBevelled(
      mesh, CutRectangle(2.0f * kBoardHalf, 2.0f * kBoardHalf, 0.25f), kSlabBottom, 0.0f, 0.06f,
      [](const Point3& p) {
        // The dark tile is the right half of the texture: x = -4.25 gives u = 0.5 and x = 4.25
        // gives u = 1.
        return std::array<float, 2>{0.5f + 0.5f * (p.x + kBoardHalf) / (2.0f * kBoardHalf),
                                    (p.z + kBoardHalf) / (2.0f * kBoardHalf)};
      },
      lightmap);
  const TileStyle tile = TileOf(mode);
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      // Cell (row, column) stands at x = column, z = row of the scene; the node sits at the
      // board's centre.
      const float cx = column - 3.5f, cz = row - 3.5f;
      // Light and dark tiles share one texture side by side. Cell (0, 0) has an even sum and takes
      // the left half, cell (0, 1) the right half from u = 0.5.
      const float half = (row + column) % 2 == 0 ? 0.0f : 0.5f;
      const UvMap uv = [cx, cz, half](const Point3& p) {
        // Dividing by 0.96, a little more than the widest tile, keeps u off the border between the
        // halves: a 0.94 tile on the left half runs from about 0.005 to 0.495. The clamp holds
        // this even for a wider outline.
        return std::array<float, 2>{half + 0.5f * Clamp01((p.x - cx) / 0.96f + 0.5f),
                                    Clamp01((p.z - cz) / 0.96f + 0.5f)};
      };
      // Tiles use the same lightmap function as the slab, in board coordinates rather than cell
      // ones, so light and shadow run on across the cells.
      ExtrudeBevelled(mesh, Offset(tile.outline, cx, cz), 0.0f, tile.height, tile.bevel, uv,
                      lightmap);
    }
  }
  const std::string name = std::string("board_") + kModeNames[mode];
  std::vector<Part> parts;
  parts.push_back({std::move(mesh), 0});
  // The one material names the lightmap, which makes the whole model lightmapped; the painter
  // swaps the lightmap at run time.
  return {name + ".pod",
          StaticScene(std::move(parts), {name + ".tga", "lightmap_default.dds"},
                      {Material(name, 0, 1)}, VertexLayout::Lightmapped, kDrawTurnRadians)};
}

namespace {

// --- Mode badges --------------------------------------------------------------------------------

// The badges are made around the origin; the game scene's "preview" object places them.
constexpr float kBadgeX = 0.0f, kBadgeZ = 0.0f;
// kBadgeTop is both the plaque's upper face and the foot of the icons, which rise 0.07 above it.
constexpr float kBadgeBottom = -0.5f, kBadgeTop = -0.38f, kIconTop = -0.31f;

// Icon coordinates (u right on screen, v up) to the scene's x and z.
std::array<float, 2> Badge(float u, float v) {
  // u is negated because screen right is -x: Badge(0.45, 0.2) is x = -0.45, z = 0.2.
  return {kBadgeX - u, kBadgeZ + v};
}

void IconStroke(MeshData& mesh, std::array<float, 2> a, std::array<float, 2> b, const UvMap& uv) {
  Stroke(mesh, Badge(a[0], a[1]), Badge(b[0], b[1]), 0.12f, kBadgeTop, kIconTop, 0.025f, uv);
}

// `outline` must lie around the origin; u and v place its centre in icon coordinates.
void IconStud(MeshData& mesh, const Outline& outline, float u, float v, const UvMap& uv) {
  const auto c = Badge(u, v);
  ExtrudeBevelled(mesh, Offset(outline, c[0], c[1]), kBadgeTop, kIconTop, 0.03f, uv);
}

// `from` and `to` are icon coordinates and must differ, as the direction is divided by their
// distance.
void Arrow(MeshData& mesh, std::array<float, 2> from, std::array<float, 2> to, const UvMap& uv) {
  IconStroke(mesh, from, to, uv);
  const float dx = to[0] - from[0], dz = to[1] - from[1];
  const float length = std::sqrt(dx * dx + dz * dz);
  const float ux = dx / length, uz = dz / length;
  for (float side : {-1.0f, 1.0f}) {
    // Each barb runs from the tip 0.22 back along the shaft and 0.18 to one side, (-uz, ux) being
    // the direction turned a quarter. A tip at (0.45, 0.2) pointing right gives barb ends at
    // (0.23, 0.02) and (0.23, 0.38).
    const std::array<float, 2> barb{to[0] - 0.22f * ux + side * 0.18f * -uz,
                                    to[1] - 0.22f * uz + side * 0.18f * ux};
    IconStroke(mesh, to, barb, uv);
  }
}

// Each mode's figure: swapping, clusters, falling, the 3x3 pattern, a path, gravity.
void ModeIcon(size_t mode, MeshData& mesh, const UvMap& uv) {
  switch (mode) {
    case 0:
      Arrow(mesh, {-0.45f, 0.2f}, {0.45f, 0.2f}, uv);
      Arrow(mesh, {0.45f, -0.2f}, {-0.45f, -0.2f}, uv);
      break;
    case 1:
      // The centres are about 0.44 apart and the studs have radius 0.2, so they nearly touch but
      // stay separate.
      for (const auto& [u, v] :
           {std::pair{-0.22f, -0.15f}, std::pair{0.22f, -0.15f}, std::pair{0.0f, 0.23f}})
        IconStud(mesh, RegularPolygon(8, 0.2f, kPi / 8.0f), u, v, uv);
      break;
    case 2:
      // The tip stops at v = -0.3, clear of the bar below, whose upper edge is at -0.5 + 0.06 =
      // -0.44.
      Arrow(mesh, {0.0f, 0.5f}, {0.0f, -0.3f}, uv);
      IconStroke(mesh, {-0.42f, -0.5f}, {0.42f, -0.5f}, uv);
      break;
    case 3:
      // A pitch of 0.34 with squares of 0.22 leaves gaps of 0.12, as wide as a stroke.
      for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
          IconStud(mesh, CutRectangle(0.22f, 0.22f, 0.0f), i * 0.34f, j * 0.34f, uv);
      break;
    case 4:
      IconStroke(mesh, {-0.5f, -0.45f}, {-0.15f, -0.05f}, uv);
      IconStroke(mesh, {-0.15f, -0.05f}, {0.1f, -0.3f}, uv);
      Arrow(mesh, {0.1f, -0.3f}, {0.45f, 0.3f}, uv);
      break;
    // The ring is 0.55 - 0.43 = 0.12 wide at its corners, matching the strokes, and the arrow fits
    // inside it.
    default: {
      const auto c = Badge(0.0f, 0.0f);
      ExtrudeRing(mesh, Offset(RegularPolygon(20, 0.55f), c[0], c[1]),
                  Offset(RegularPolygon(20, 0.43f), c[0], c[1]), kBadgeTop, kIconTop, 0.025f, uv);
      Arrow(mesh, {0.0f, 0.25f}, {0.0f, -0.22f}, uv);
      break;
    }
  }
}

}  // namespace

StaticModel BuildPreview(size_t mode) {
  const UvMap uv = [](const Point3& p) {
    // The plaque's radius is 1, so the texture covers it once: x = 1 gives u = 0 and x = -1 gives
    // u = 1.
    return std::array<float, 2>{0.5f - (p.x - kBadgeX) / 2.0f, 0.5f - (p.z - kBadgeZ) / 2.0f};
  };
  const auto centre = Badge(0.0f, 0.0f);
  MeshData plaque;
  ExtrudeBevelled(plaque, Offset(RegularPolygon(6, 1.0f), centre[0], centre[1]), kBadgeBottom,
                  kBadgeTop, 0.05f, uv);
  MeshData emblem;
  // The rim starts 0.01 below the plaque's top, so its underside is sunk in the plaque instead of
  // lying in the same plane, and it ends 0.02 above the icons.
  ExtrudeRing(emblem, Offset(RegularPolygon(6, 1.0f), centre[0], centre[1]),
              Offset(RegularPolygon(6, 0.86f), centre[0], centre[1]), kBadgeTop - 0.01f,
              kIconTop + 0.02f, 0.03f, uv);
  // The icon joins the rim's mesh, so both get the metal material of part 1.
  ModeIcon(mode, emblem, uv);
  const std::string name = std::string("preview_") + kModeNames[mode];
  std::vector<Part> parts;
  parts.push_back({std::move(plaque), 0});
  parts.push_back({std::move(emblem), 1});
  return {name + ".pod", StaticScene(std::move(parts), {name + ".tga", "frame.tga"},
                                     {Material(name, 0), Material("metal_reflection_emblem", 1)},
                                     VertexLayout::Plain, kDrawTurnRadians)};
}

StaticModel BuildGridCell() {
  MeshData mesh;
  ExtrudeBevelled(
      mesh, CutRectangle(0.96f, 0.96f, 0.0f), -0.02f, 0.02f, 0.01f, [](const Point3& p) {
        // The texture covers the cell once: x = 0.48 gives u = 0 and x = -0.48 gives u = 1. The
        // clamp catches rounding at the edges.
        return std::array<float, 2>{Clamp01(0.5f - p.x / 0.96f), Clamp01(0.5f - p.z / 0.96f)};
      });
  std::vector<Part> parts;
  parts.push_back({std::move(mesh), 0});
  // Cells are turned like the jewels; stored turned back by that too, so they line up with the
  // board.
  return {"gridcell.pod", StaticScene(std::move(parts), {"gridcell.tga"}, {Material("gridcell", 0)},
                                      VertexLayout::Plain, kDrawTurnRadians + kJewelTurnRadians)};
}

namespace {

// The interface node stands at the board's centre, half a unit down.
constexpr float kBackdropY = -0.6f;
// With the node half a unit down, the frame's top comes to 0.38 - 0.5 = -0.12 from the board's
// centre, below the slab's top.
constexpr float kFrameTop = 0.38f;

}  // namespace

StaticModel BuildInterface() {
  // Wide enough for the menu and game cameras, the way between them and a head-tracked offset.
  MeshData backdrop;
  constexpr float kLeft = -17.5f, kRight = 17.5f, kNear = -11.5f, kFar = 18.5f;
  constexpr int kSteps = 7;
  const UvMap tiled = [](const Point3& p) {
    // The texture repeats every 8 units and the coordinates leave 0 to 1 (u is 2.1875 at x =
    // -17.5), so it has to be drawn with wrapping.
    return std::array<float, 2>{-p.x / 8.0f, -p.z / 8.0f};
  };
  for (int i = 0; i < kSteps; ++i) {
    for (int j = 0; j < kSteps; ++j) {
      // A quad's x1 and its neighbour's x0 come from the same expression with the same number, so
      // the edges meet exactly although the quads share no vertices. The first quad runs from
      // -17.5 to -12.5.
      const float x0 = kLeft + (kRight - kLeft) * i / kSteps,
                  x1 = kLeft + (kRight - kLeft) * (i + 1) / kSteps;
      const float z0 = kNear + (kFar - kNear) * j / kSteps,
                  z1 = kNear + (kFar - kNear) * (j + 1) / kSteps;
      const Point3 up{0.0f, 1.0f, 0.0f};
      const uint32_t a = backdrop.Vertex({x0, kBackdropY, z0}, up, tiled);
      const uint32_t b = backdrop.Vertex({x1, kBackdropY, z0}, up, tiled);
      const uint32_t c = backdrop.Vertex({x1, kBackdropY, z1}, up, tiled);
      const uint32_t d = backdrop.Vertex({x0, kBackdropY, z1}, up, tiled);
      // Both triangles run clockwise seen from above, the same way round that Orb gives its
      // outward faces; the upward normal is set separately.
      backdrop.indices.insert(backdrop.indices.end(), {a, b, c, a, c, d});
    }
  }
  MeshData frame;
  const UvMap metal = [](const Point3& p) {
    // Adding y makes v change up the walls that face along z, where z is constant and the texture
    // would otherwise smear into streaks.
    return std::array<float, 2>{-p.x / 2.0f, -p.z / 2.0f + p.y};
  };
  // The opening of 8.6 leaves 0.05 on each side of the 8.5 slab. The ring starts at the backdrop's
  // height, so no gap shows beneath it.
  ExtrudeRing(frame, CutRectangle(9.5f, 9.5f, 0.3f), CutRectangle(8.6f, 8.6f, 0.22f), kBackdropY,
              kFrameTop, 0.08f, metal);
  for (float x : {-4.52f, 4.52f}) {
    for (float z : {-4.52f, 4.52f}) {
      // The studs stand near the middle of the frame's band, which runs from 4.3 to 4.75, and
      // start 0.08 below its top so that their feet are buried in it.
      ExtrudeBevelled(frame, RegularPolygon(4, 0.3f, kPi / 4.0f, {x, z}), kFrameTop - 0.08f,
                      kFrameTop + 0.16f, 0.1f, metal);
    }
  }
  std::vector<Part> parts;
  parts.push_back({std::move(backdrop), 0});
  parts.push_back({std::move(frame), 1});
  return {"interface.pod",
          StaticScene(std::move(parts), {"interface.tga", "frame.tga"},
                      {Material("interface", 0), Material("metal_reflection_frame", 1)},
                      VertexLayout::Plain, kDrawTurnRadians)};
}

namespace {

// --- Logo ---------------------------------------------------------------------------------------

constexpr float kStroke = 0.15f;
constexpr float kLetterTop = 0.2f;
constexpr float kLetterBevel = 0.045f;
// The game scene shows the logo at 0.6 in its top left corner, 1.7 units from the screen edge.
constexpr float kPlateWidth = 5.1f, kPlateDepth = 1.4f;

// One letter, one unit high. With `ring` set, BuildLogo adds an elliptical ring as wide as
// `width`, and `strokes` can stay empty.
struct Glyph {
  float width;
  std::vector<std::array<float, 4>> strokes;  // (u, v) to (u, v), v up, in letter heights
  bool ring = false;
};

// Strokes are given by their centre lines, so they are inset by half a stroke, h = 0.075: the top
// bar of Z lies at v = 0.925 and its thickness reaches v = 1. The list's order is the order of the
// letters on screen.
std::vector<Glyph> Word() {
  constexpr float h = kStroke * 0.5f;
  auto g = [](float w, std::vector<std::array<float, 4>> s) { return Glyph{w, std::move(s)}; };
  return {
      g(0.54f,
        {{h, 1 - h, 0.54f - h, 1 - h}, {h, h, 0.54f - h, h}, {0.54f - h, 1 - h, h, h}}),  // Z
      g(0.60f,
        {{h, h, 0.30f, 1 - h}, {0.60f - h, h, 0.30f, 1 - h}, {0.16f, 0.36f, 0.44f, 0.36f}}),  // A
      g(0.56f,
        {{h, h, h, 1 - h}, {0.56f - h, h, 0.56f - h, 1 - h}, {h, 1 - h, 0.56f - h, h}}),  // N
      g(0.54f, {{h, 1 - h, 0.54f - h, 1 - h}, {0.27f, h, 0.27f, 1 - h}}),                 // T
      g(0.56f,
        {{h, h, h, 1 - h}, {0.56f - h, h, 0.56f - h, 1 - h}, {h, 0.5f, 0.56f - h, 0.5f}}),  // H
      g(0.47f, {{h, h, h, 1 - h},
                {h, 1 - h, 0.47f - h, 1 - h},
                {h, 0.5f, 0.39f - h, 0.5f},
                {h, h, 0.47f - h, h}}),                    // E
      g(0.45f, {{h, h, h, 1 - h}, {h, h, 0.45f - h, h}}),  // L
      Glyph{0.62f, {}, true},                              // O
  };
}

// The first point is not repeated at the end; with 28 points the last one stands at 27/28 of a
// turn.
Outline Ellipse(float cx, float cz, float rx, float rz, int points) {
  Outline out;
  for (int i = 0; i < points; ++i) {
    const float a = 2.0f * kPi * i / points;
    out.push_back({cx + rx * std::cos(a), cz + rz * std::sin(a)});
  }
  return out;
}

}  // namespace

StaticModel BuildLogo() {
  constexpr float kGap = 0.08f;
  const std::vector<Glyph> word = Word();
  // Starting at -kGap cancels the gap added after the last letter. The widths sum to 4.34 and
  // seven gaps add 0.56, so span is 4.9 and the 5.1 plate keeps 0.1 free on each side.
  float span = -kGap;
  for (const Glyph& g : word) span += g.width + kGap;

  MeshData plate;
  ExtrudeBevelled(plate, CutRectangle(kPlateWidth, kPlateDepth, 0.3f), -0.12f, 0.0f, 0.05f,
                  [](const Point3& p) {
                    return std::array<float, 2>{0.5f - p.x / kPlateWidth, 0.5f - p.z / kPlateDepth};
                  });
  MeshData letters;
  const UvMap uv = [span](const Point3& p) {
    // One texture stretches over the whole word, not over each letter: the left end at x = 2.45
    // gives u = 0, and the letters' top at z = 0.5 gives v = 0.
    return std::array<float, 2>{0.5f - p.x / span, 0.5f - p.z};
  };
  // The left edge of the current letter, counted toward screen right; starting at -span / 2
  // centres the word.
  float left = -span * 0.5f;
  for (const Glyph& g : word) {
    // Letter coordinates (u right on screen, v up) to the scene's x and z.
    auto at = [left](float u, float v) { return std::array<float, 2>{-(left + u), v - 0.5f}; };
    for (const auto& s : g.strokes) {
      // Letters stand on the plate's top at y = 0. Strokes that meet simply overlap as separate
      // solids in the same mesh.
      Stroke(letters, at(s[0], s[1]), at(s[2], s[3]), kStroke, 0.0f, kLetterTop, kLetterBevel, uv);
    }
    if (g.ring) {
      // For the width 0.62 the outer radii are 0.31 and 0.5 and the inner ones 0.16 and 0.35, so
      // the band is one stroke wide where it crosses the axes.
      const auto c = at(g.width * 0.5f, 0.5f);
      ExtrudeRing(letters, Ellipse(c[0], c[1], g.width * 0.5f, 0.5f, 28),
                  Ellipse(c[0], c[1], g.width * 0.5f - kStroke, 0.5f - kStroke, 28), 0.0f,
                  kLetterTop, kLetterBevel, uv);
    }
    left += g.width + kGap;
  }
  std::vector<Part> parts;
  parts.push_back({std::move(plate), 0});
  parts.push_back({std::move(letters), 1});
  return {"logo.pod", StaticScene(std::move(parts), {"logo_plate.tga", "logo.tga"},
                                  {Material("logo_plate", 0), Material("metal_reflection_logo", 1)},
                                  VertexLayout::Plain, kDrawTurnRadians)};
}

}  // namespace tools::modelgen
