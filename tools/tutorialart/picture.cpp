/*
 * Renders a tutorial step as a 3D scene and draws its marks on top in 2D. The constructor decodes
 * the textures and builds the models once; drawing then reads them without changing them, so one
 * object can serve several steps. For each step a camera is fitted to the wanted part of the
 * board, the scene is rendered enlarged and scaled down, and the marks are placed by projecting
 * board spots through the same renderer. Both halves share one mapping from board spots to world
 * positions, which keeps marks and jewels aligned.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <utility>

#include "overlay.h"
#include "tools/modelgen/content.h"
#include "tools/modelgen/geometry.h"
#include "tools/modelgen/jewels.h"
#include "tools/modelgen/scenery.h"
#include "tools/modelgen/textures.h"

namespace tutorialart {
namespace {

namespace modelgen = tools::modelgen;

// The board's node in the game scene, and the height of the jewels' row above the world origin.
constexpr Point3 kBoardNode{3.5f, -0.5f, 3.5f};
// World puts jewels at this height and Framing fits the plane y = 0, so the two levels agree.
constexpr float kJewelY = 0.0f;
// Heights of the marks: glows on the tiles, arrows and walks over the jewels.
constexpr float kGlowY = 0.0f;
// Since the camera is tilted, a raised mark also shifts on the picture compared with the tile
// below it.
constexpr float kArrowY = 0.55f;
constexpr float kPointerY = 0.6f;
// The camera: tilted forward from the game's straight-down look so the stones show their depth.
constexpr float kTiltDegrees = 16.0f;
constexpr float kFovDegrees = 40.0f;
// The velvet of the backdrop, for anything the models leave uncovered.
constexpr Colour kBackground{0.07f, 0.08f, 0.18f};

constexpr Rgba kGold{1.0f, 0.84f, 0.36f, 1.0f};
constexpr Rgba kDark{0.10f, 0.06f, 0.01f, 0.95f};
constexpr Rgba kGlowFill{1.0f, 0.86f, 0.45f, 0.26f};
constexpr Rgba kPlate{0.08f, 0.07f, 0.16f, 1.0f};

// The offset sits in the last four entries, the layout that the products in Draw depend on.
Matrix16 Translation(const Point3& p) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p.x, p.y, p.z, 1};
}
Matrix16 Scaling(float s) {
  return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
}

// A spot on the board, as the player sees it, in the world: larger x lies to the left.
Point3 World(Spot spot, float y) {
  // Column 0, row 0 becomes x = 7, z = 7, and the middle of the board, 3.5 and 3.5, lands on the x
  // and z of kBoardNode.
  return {7.0f - spot.column, y, 7.0f - spot.row};
}

// Replaces just the last extension: "a.b.png" becomes "a.b.dds", and a name without a dot gets
// ".dds" added.
std::string DdsName(const std::string& texture) {
  const size_t dot = texture.rfind('.');
  return (dot == std::string::npos ? texture : texture.substr(0, dot)) + ".dds";
}

// Indexed by the digit in a board row, so the order must match KindColours; the names are also
// part of the model names that Jewel looks up.
const char* const kKindNames[kKindCount] = {"green", "blue",   "yellow", "purple",
                                            "red",   "orange", "white"};

// The marks' geometry on the final picture.
class Marks {
 public:
  // Keeps a reference, so the renderer must outlive this object. The renderer projects to enlarged
  // pixels and scale_ brings them back: with supersampling 4, x = 800 becomes 200.
  Marks(const Renderer& renderer, uint32_t supersampling, float cell_pixels)
      : renderer_(renderer), scale_(1.0f / static_cast<float>(supersampling)), cell_(cell_pixels) {}

  Point At(Spot spot, float y) const {
    const Projected p = renderer_.Project(World(spot, y));
    return {p.x * scale_, p.y * scale_};
  }
  float Cell() const { return cell_; }

 private:
  const Renderer& renderer_;
  float scale_;
  float cell_;
};

// The cells of a group outlined as one shape: every cell side that does not touch another cell
// of the group, with a soft fill over each cell.
void DrawGlow(Canvas& canvas, const Marks& marks, const std::vector<Spot>& cells) {
  // The set drops repeated cells, which would otherwise get the translucent fill twice, and
  // answers the neighbour tests below.
  std::set<std::pair<int, int>> group;
  for (const Spot& s : cells)
    group.insert({static_cast<int>(std::lround(s.column)), static_cast<int>(std::lround(s.row))});
  // Slightly under half a cell, so neighbouring fills leave a gap of 0.06 cells instead of
  // overlapping into a brighter strip. The outline's round ends, about 0.035 cells each, bridge
  // that gap.
  constexpr float kHalf = 0.47f;
  std::vector<std::pair<Spot, Spot>> edges;
  for (const auto& [c, r] : group) {
    const auto x = static_cast<float>(c), y = static_cast<float>(r);
    FillPolygon(
        canvas,
        {marks.At({x - kHalf, y - kHalf}, kGlowY), marks.At({x + kHalf, y - kHalf}, kGlowY),
         marks.At({x + kHalf, y + kHalf}, kGlowY), marks.At({x - kHalf, y + kHalf}, kGlowY)},
        kGlowFill);
    // A side is kept when no group cell lies beyond it. Two cells side by side therefore give six
    // edges, without the two between them.
    if (!group.count({c, r - 1})) edges.push_back({{x - kHalf, y - kHalf}, {x + kHalf, y - kHalf}});
    if (!group.count({c, r + 1})) edges.push_back({{x - kHalf, y + kHalf}, {x + kHalf, y + kHalf}});
    if (!group.count({c - 1, r})) edges.push_back({{x - kHalf, y - kHalf}, {x - kHalf, y + kHalf}});
    if (!group.count({c + 1, r})) edges.push_back({{x + kHalf, y - kHalf}, {x + kHalf, y + kHalf}});
  }
  const float width = std::max(2.0f, marks.Cell() * 0.07f);
  // All dark strokes come before the gold ones; edge by edge, a later dark rim would cut across
  // gold already drawn at the corners.
  for (const auto& [a, b] : edges)
    StrokePolyline(canvas, {marks.At(a, kGlowY), marks.At(b, kGlowY)}, width + 3.0f, kDark, false);
  for (const auto& [a, b] : edges)
    StrokePolyline(canvas, {marks.At(a, kGlowY), marks.At(b, kGlowY)}, width, kGold, false);
}

// The jewels joined to the seed by sides, of its colour.
std::vector<Spot> ClusterOf(const Step& step, Spot seed) {
  const int c0 = static_cast<int>(std::lround(seed.column));
  const int r0 = static_cast<int>(std::lround(seed.row));
  auto kind = [&step](int c, int r) {
    // Spots off the board or past the end of a short row read as empty. As the wanted symbol is
    // not '.', the fill cannot spread there.
    if (c < 0 || c > 7 || r < 0 || r > 7) return '.';
    const std::string_view row = step.board[static_cast<size_t>(r)];
    return static_cast<size_t>(c) < row.size() ? row[static_cast<size_t>(c)] : '.';
  };
  const char wanted = kind(c0, r0);
  std::vector<Spot> cells;
  if (wanted == '.') return cells;
  std::set<std::pair<int, int>> seen{{c0, r0}};
  std::vector<std::pair<int, int>> open{{c0, r0}};
  while (!open.empty()) {
    const auto [c, r] = open.back();
    open.pop_back();
    cells.push_back({static_cast<float>(c), static_cast<float>(r)});
    for (const auto& [dc, dr] :
         {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      // A cell is marked as seen when it is queued, not when it is taken out, so it enters the
      // list once even if several neighbours reach it.
      if (kind(c + dc, r + dr) == wanted && seen.insert({c + dc, r + dr}).second)
        open.push_back({c + dc, r + dr});
    }
  }
  return cells;
}

void DrawArrow(Canvas& canvas, const Marks& marks, Spot from, Spot to, float width_factor,
               bool both_ends) {
  Point a = marks.At(from, kArrowY), b = marks.At(to, kArrowY);
  if (both_ends) {
    // Heads inside the two cells rather than on their centres.
    const float dx = b.x - a.x, dy = b.y - a.y;
    // Each end moves in by 8%: for centres 100 pixels apart the arrow runs from 8 to 92.
    a = {a.x + dx * 0.08f, a.y + dy * 0.08f};
    b = {b.x - dx * 0.08f, b.y - dy * 0.08f};
  }
  const float width = std::max(4.0f, marks.Cell() * 0.2f) * width_factor;
  FillOutlined(canvas, ArrowOutline(a, b, width, both_ends), kGold, kDark, 2.0f);
}

void DrawPath(Canvas& canvas, const Marks& marks, const std::vector<Spot>& cells) {
  // The head takes its direction from the last two points, so a path needs at least two, and they
  // must not coincide.
  if (cells.size() < 2) return;
  std::vector<Point> points;
  for (const Spot& s : cells) points.push_back(marks.At(s, kArrowY));
  // The line stops short of the end, where the head takes over.
  const Point end = points.back();
  const Point before = points[points.size() - 2];
  const float dx = end.x - before.x, dy = end.y - before.y;
  const float length = std::hypot(dx, dy);
  if (length < 1e-3f) return;
  // The head is at most 80% of the last leg, so it does not reach back past the previous spot.
  const float head = std::min(length * 0.8f, marks.Cell() * 0.42f);
  const float ux = dx / length, uy = dy / length;
  // The line ends 0.6 heads before the tip while the head's base lies a full head back. For a head
  // of 20 pixels they overlap by 8, which hides the line's round end under the triangle drawn
  // last.
  points.back() = {end.x - ux * head * 0.6f, end.y - uy * head * 0.6f};
  const float width = std::max(3.0f, marks.Cell() * 0.11f);
  // Four pixels more in width show as 2 on either side, the same rim that the head gets from
  // FillOutlined.
  StrokePolyline(canvas, points, width + 4.0f, kDark, false);
  StrokePolyline(canvas, points, width, kGold, false);
  const float nx = -uy, ny = ux, half = head * 0.55f;
  const Point base{end.x - ux * head, end.y - uy * head};
  FillOutlined(
      canvas,
      {end, {base.x + nx * half, base.y + ny * half}, {base.x - nx * half, base.y - ny * half}},
      kGold, kDark, 2.0f);
}

// A camera that frames the step's part of the scene: from above, leaning back toward the bottom
// edge, the part's corners as large as the picture allows and centred in it.
Camera Framing(const Step& step, uint32_t width, uint32_t height) {
  constexpr float kMargin = 0.02f;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float tangent = std::tan(kFovDegrees * 0.5f * 3.14159265f / 180.0f);
  const float span_x = step.right - step.left, span_y = step.bottom - step.top;
  // A first guess as if looking straight down: the distance at which the taller demand just fits.
  // For an 8 by 8 part at 4:3 the height asks for about 11.0 and the width for 8.2, so 11.0 is
  // taken.
  float distance = std::max(span_y * 0.5f / tangent, span_x * 0.5f / (tangent * aspect));
  const float tilt = kTiltDegrees * 3.14159265f / 180.0f;
  Camera camera;
  camera.fovYDegrees = kFovDegrees;
  camera.target = World({(step.left + step.right) * 0.5f, (step.top + step.bottom) * 0.5f}, 0.0f);
  const Spot corners[4] = {{step.left, step.top},
                           {step.right, step.top},
                           {step.right, step.bottom},
                           {step.left, step.bottom}};
  const float room_x = static_cast<float>(width) * (1.0f - 2.0f * kMargin);
  const float room_y = static_cast<float>(height) * (1.0f - 2.0f * kMargin);
  // The perspective makes the near edge larger: a few rounds of fitting settle it.
  for (int round = 0; round < 6; ++round) {
    // The eye stays at the given distance from the target but moves toward the bottom edge, which
    // is world -z.
    camera.eye = {camera.target.x, camera.target.y + distance * std::cos(tilt),
                  camera.target.z - distance * std::sin(tilt)};
    const View view(width, height, camera);
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (const Spot& corner : corners) {
      const Projected p = view.Project(World(corner, 0.0f));
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
    // An estimate from the part's height on the picture, good enough since each round corrects
    // what the last one left. The max avoids dividing by zero.
    const float units_per_pixel = span_y / std::max(1.0f, max_y - min_y);
    // Screen right is world -x and screen down is world -z.
    camera.target.x -=
        ((min_x + max_x) * 0.5f - static_cast<float>(width) * 0.5f) * units_per_pixel;
    camera.target.z -=
        ((min_y + max_y) * 0.5f - static_cast<float>(height) * 0.5f) * units_per_pixel;
    // The tighter direction decides. Corners 10% too large for the room give a factor of 1.1 and
    // move the camera back; a smaller part brings it closer.
    distance *= std::max((max_x - min_x) / room_x, (max_y - min_y) / room_y);
  }
  // The last round changed target and distance after placing the eye, so it is placed once more.
  camera.eye = {camera.target.x, camera.target.y + distance * std::cos(tilt),
                camera.target.z - distance * std::sin(tilt)};
  return camera;
}

}  // namespace

// Throws when a texture cannot be decoded or one of the two environment maps is absent, so a
// constructed object has both.
TutorialArt::TutorialArt() {
  for (modelgen::TextureFile& file : modelgen::BuildTextures()) {
    platform::ImageResult decoded = platform::DecodeDds(file.bytes);
    if (!decoded.ok()) throw std::runtime_error(file.name + ": " + decoded.error);
    // Images with six faces are cube maps. The two known names are kept and other cube maps are
    // dropped, so they cannot be found through TextureNamed.
    if (decoded.image.info.faces == 6) {
      auto cube = std::make_shared<const CubeTexture>(decoded.image);
      if (file.name == "cubemap.dds") crystalEnvironment_ = cube;
      if (file.name == "cuberef.dds") metalEnvironment_ = cube;
      continue;
    }
    textures_[file.name] = std::make_shared<const Texture>(decoded.image);
  }
  if (!crystalEnvironment_ || !metalEnvironment_)
    throw std::runtime_error("the environment cube maps are missing");
  for (modelgen::JewelModel& jewel : modelgen::BuildJewels())
    jewels_[jewel.name] = std::move(jewel.scene);
  // Filled in mode order, because Draw indexes the boards by mode.
  for (size_t mode = 0; mode < modelgen::kModeNames.size(); ++mode)
    boards_.push_back(modelgen::BuildBoard(mode).scene);
  interface_ = modelgen::BuildInterface().scene;
  // The lattice backdrop catches the light in a bright band at one side of every picture; the
  // pictures show the velvet around the board's frame instead.
  for (platform::pod::Node& node : interface_.nodes) {
    const auto material = static_cast<size_t>(node.material);
    if (node.material >= 0 && material < interface_.materials.size() &&
        interface_.materials[material].name == "interface")
      node.material = -1;
  }
}

// Model files may name a texture with another extension, so the lookup goes through DdsName. A
// missing texture throws instead of returning null.
std::shared_ptr<const Texture> TutorialArt::TextureNamed(const std::string& name) const {
  const auto found = textures_.find(DdsName(name));
  if (found == textures_.end()) throw std::runtime_error("no texture " + name);
  return found->second;
}

// Adds one entry for each material of the scene, in the same order, so the scene's material
// indices fit the result.
std::vector<Material> TutorialArt::MaterialsOf(const platform::pod::Scene& scene) const {
  std::vector<Material> materials;
  // An index that is negative or out of range means no texture and gives null; a valid index whose
  // file is missing throws.
  auto texture = [&](int32_t index) -> std::shared_ptr<const Texture> {
    if (index < 0 || static_cast<size_t>(index) >= scene.textures.size()) return nullptr;
    return TextureNamed(scene.textures[static_cast<size_t>(index)].name);
  };
  for (const platform::pod::Material& m : scene.materials) {
    Material material;
    material.diffuse = texture(m.diffuseTexture);
    // A second texture decides first: such a material is lightmapped even if its name begins with
    // "metal_reflection".
    if (m.ambientTexture >= 0) {
      material.shading = Shading::kLightmapped;
      material.lightmap = texture(m.ambientTexture);
    } else if (m.name.rfind("metal_reflection", 0) == 0) {
      material.shading = Shading::kMetal;
      material.environment = metalEnvironment_;
    }
    materials.push_back(std::move(material));
  }
  return materials;
}

// The kind must lie in 0 to kKindCount - 1, which place_jewel checks before calling. Kind 4 with
// orb set looks up "orb_red.pod". The reference points into jewels_ and lives as long as this
// object.
const platform::pod::Scene& TutorialArt::Jewel(bool orb, int kind) const {
  const std::string name = std::string(orb ? "orb_" : "gem_") + kKindNames[kind] + ".pod";
  const auto found = jewels_.find(name);
  if (found == jewels_.end()) throw std::runtime_error("no jewel model " + name);
  return found->second;
}

uiart::Canvas TutorialArt::Draw(size_t mode, const Step& step, uint32_t width, uint32_t height,
                                uint32_t supersampling) const {
  const ModeTutorial& tutorial = Tutorials()[mode];
  // Fitted for the final size; enlarging both sides equally keeps the aspect, so the framing holds
  // for the renderer too.
  const Camera camera = Framing(step, width, height);
  Renderer renderer(width * supersampling, height * supersampling, camera);

  const Matrix16 draw_turn = modelgen::RotationY(modelgen::kDrawTurnRadians);
  const Matrix16 board_place = modelgen::Multiply(draw_turn, Translation(kBoardNode));
  renderer.Scene(interface_, board_place, MaterialsOf(interface_));
  renderer.Scene(boards_[mode], board_place, MaterialsOf(boards_[mode]));

  const Matrix16 jewel_turn =
      modelgen::Multiply(draw_turn, modelgen::RotationY(modelgen::kJewelTurnRadians));
  auto place_jewel = [&](char symbol, Spot spot, float scale) {
    // Digits name a kind, so '3' is purple; other symbols, such as '.', leave the spot empty.
    if (symbol < '0' || symbol >= '0' + kKindCount) return;
    const int kind = symbol - '0';
    const platform::pod::Scene& scene = Jewel(tutorial.orbs, kind);
    Material material;
    material.diffuse = TextureNamed(scene.textures.empty() ? "" : scene.textures[0].name);
    const modelgen::Rgb colour = modelgen::KindColours()[static_cast<size_t>(kind)].colour;
    material.tint = {colour.r, colour.g, colour.b};
    material.shading = Shading::kCrystal;
    material.environment = crystalEnvironment_;
    // Turn and scale are composed ahead of the translation so that the jewel stands at
    // World(spot), the very point that the marks project.
    const Matrix16 placement = modelgen::Multiply(modelgen::Multiply(jewel_turn, Scaling(scale)),
                                                  Translation(World(spot, kJewelY)));
    // One material is repeated for each slot of the model, so all its parts look like the same
    // crystal.
    const std::vector<Material> materials(scene.materials.size(), material);
    renderer.Scene(scene, placement, materials);
  };
  for (size_t row = 0; row < step.board.size(); ++row) {
    // Symbols past the eighth column are ignored, which agrees with ClusterOf.
    for (size_t column = 0; column < step.board[row].size() && column < 8; ++column)
      place_jewel(step.board[row][column], {static_cast<float>(column), static_cast<float>(row)},
                  1.0f);
  }
  // Side boards: a dark plate with their jewels, smaller than the board's.
  Material plate;
  plate.tint = {kPlate.r, kPlate.g, kPlate.b};
  for (const SideBoard& side : step.side) {
    const float columns = side.rows.empty() ? 0.0f : static_cast<float>(side.rows[0].size());
    const float rows = static_cast<float>(side.rows.size());
    // The origin is the centre of the first jewel, so the plate starts half a small cell before
    // it. With origin column 9, scale 0.5 and 4 columns it spans 8.75 to 10.75, around jewels at
    // 9, 9.5, 10 and 10.5. The first row sets the width.
    const float half = 0.5f * side.scale;
    const Spot corners[4] = {
        {side.origin.column - half, side.origin.row - half},
        {side.origin.column + columns * side.scale - half, side.origin.row - half},
        {side.origin.column + columns * side.scale - half,
         side.origin.row + rows * side.scale - half},
        {side.origin.column - half, side.origin.row + rows * side.scale - half}};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
      v[i].position = World(corners[i], -0.4f);
      v[i].normal = {0.0f, 1.0f, 0.0f};
    }
    renderer.Triangle(v[0], v[1], v[2], plate);
    renderer.Triangle(v[0], v[2], v[3], plate);
    for (size_t r = 0; r < side.rows.size(); ++r) {
      for (size_t c = 0; c < side.rows[r].size(); ++c) {
        place_jewel(side.rows[r][c],
                    {side.origin.column + static_cast<float>(c) * side.scale,
                     side.origin.row + static_cast<float>(r) * side.scale},
                    side.scale);
      }
    }
  }
  // From here on drawing is 2D at the final size, so line widths are final pixels and the marks
  // cover the scene whatever their height.
  uiart::Canvas canvas = Downsample(renderer.Resolve(kBackground), supersampling);

  // The marks, in the final picture's pixels.
  const Projected cell_a = renderer.Project(World({3.0f, 3.5f}, 0.0f));
  const Projected cell_b = renderer.Project(World({4.0f, 3.5f}, 0.0f));
  const Marks marks(renderer, supersampling,
                    std::fabs(cell_b.x - cell_a.x) / static_cast<float>(supersampling));
  for (const SideBoard& side : step.side) {
    const float columns = side.rows.empty() ? 0.0f : static_cast<float>(side.rows[0].size());
    const float rows = static_cast<float>(side.rows.size());
    const float half = 0.5f * side.scale;
    // The same corners and height as the plate, so the rim follows its edge.
    const std::vector<Point> rim = {
        marks.At({side.origin.column - half, side.origin.row - half}, -0.4f),
        marks.At({side.origin.column + columns * side.scale - half, side.origin.row - half}, -0.4f),
        marks.At({side.origin.column + columns * side.scale - half,
                  side.origin.row + rows * side.scale - half},
                 -0.4f),
        marks.At({side.origin.column - half, side.origin.row + rows * side.scale - half}, -0.4f)};
    StrokePolyline(canvas, rim, 2.5f, {0.80f, 0.64f, 0.30f, 0.9f}, true);
  }
  // Marks are painted in list order, later ones on top. Skipping those without spots makes
  // spots[0] valid in the cases below.
  for (const Mark& mark : step.marks) {
    if (mark.spots.empty()) continue;
    switch (mark.kind) {
      case MarkKind::kGlow:
        DrawGlow(canvas, marks, mark.spots);
        break;
      case MarkKind::kCluster:
        DrawGlow(canvas, marks, ClusterOf(step, mark.spots[0]));
        break;
      case MarkKind::kArrow:
      case MarkKind::kSwap:
        // Arrows and swaps use the first two spots and ignore further ones; a swap gets a head at
        // both ends.
        if (mark.spots.size() >= 2)
          DrawArrow(canvas, marks, mark.spots[0], mark.spots[1], mark.width,
                    mark.kind == MarkKind::kSwap);
        break;
      case MarkKind::kPath:
        DrawPath(canvas, marks, mark.spots);
        break;
      case MarkKind::kPointer:
        DrawPointer(canvas,
                    marks.At({mark.spots[0].column + 0.15f, mark.spots[0].row + 0.2f}, kPointerY),
                    std::max(14.0f, marks.Cell() * 0.6f), true);
        break;
      case MarkKind::kBomb:
        // A radius of 0.32 cells lets the spark reach about 0.55 cells above the centre, just into
        // the next row.
        DrawBomb(canvas, marks.At(mark.spots[0], 0.2f), marks.Cell() * 0.32f);
        break;
    }
  }
  return canvas;
}

}  // namespace tutorialart
