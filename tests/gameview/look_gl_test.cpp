// The look of the game's art, measured in the picture the game draws (Xvfb, Mesa): every jewel
// burst over both tile colours, a board-wide storm of bursts, and every kind of jewel against
// the tiles and against the other kinds in every mode, at full and at reduced scene scale.
// ZANTHELO_PAINTER_FRAMES=FOLDER also writes the frames measured, as look-*.png.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/clocks.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "game/board_actions.h"
#include "game/game_context.h"
#include "gameview/board_view.h"
#include "gameview/jewel_painter.h"
#include "graphics/graphics_device.h"
#include "graphics/texture.h"
#include "painter_gl_fixture.h"
#include "particle_scene_gl_fixture.h"
#include "particles/effect_cache.h"
#include "particles/effect_records.h"
#include "particles/particle_system.h"
#include "particles/quad_buckets.h"
#include "particles/quality.h"
#include "particles/scene_particle_layer.h"
#include "platform/gpu/draw_counter.h"
#include "platform/image.h"
#include "scene/camera.h"
#include "scene/emitter_node.h"
#include "ui/ui_planes.h"

namespace VeltraQuorn {
namespace {

using painter_gl::kHeight;
using painter_gl::kWidth;
using Frame = std::vector<uint8_t>;  // BGRA, top row first

// The particle layer's own step: one draw a step.
constexpr float kStep = 1.0f / 30.0f;

using painter_gl::PixelAt;
using painter_gl::Rgb;

struct Lab {
  double l = 0, a = 0, b = 0;
};

// CIE L*a*b* of an sRGB colour under D65.
Lab ToLab(const Rgb& c) {
  auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  auto f = [](double t) {
    return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
  };
  return {116.0 * f(y) - 16.0, 500.0 * (f(x) - f(y)), 200.0 * (f(y) - f(z))};
}

double DeltaE(const Lab& p, const Lab& q) {
  return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) +
                   (p.b - q.b) * (p.b - q.b));
}

// HSV hue in degrees and saturation.
void HueSaturation(const Rgb& c, double& hue, double& saturation) {
  const double high = std::max({c.r, c.g, c.b});
  const double low = std::min({c.r, c.g, c.b});
  saturation = high > 0 ? (high - low) / high : 0;
  hue = 0;
  if (high == low) return;
  if (high == c.r) {
    hue = 60.0 * std::fmod((c.g - c.b) / (high - low) + 6.0, 6.0);
  } else if (high == c.g) {
    hue = 60.0 * ((c.b - c.r) / (high - low) + 2.0);
  } else {
    hue = 60.0 * ((c.r - c.g) / (high - low) + 4.0);
  }
}

double HueDistance(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

struct Point {
  int x = 0, y = 0;
};

// The mean colour of the square of side 2 * radius + 1 around a point.
Rgb MeanColour(const Frame& frame, Point at, int radius) {
  Rgb sum;
  int count = 0;
  for (int y = at.y - radius; y <= at.y + radius; ++y) {
    for (int x = at.x - radius; x <= at.x + radius; ++x) {
      const Rgb c = PixelAt(frame, x, y);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
      ++count;
    }
  }
  return {sum.r / count, sum.g / count, sum.b / count};
}

class LookGl : public ParticleSceneGl {
 protected:
  // The game scene of the mode as a game starts it, the board empty.
  void EnterGame(int32_t mode) {
    BuildPainterInTheMenus();
    painter_->SelectBackground("game");
    SelectedMode() = mode;
    painter_->ShowBoardModel(mode);
    painter_->Assets().LoadModeLightmaps(mode);
    painter_->SetLightmap(-1);
    FrameClock::Instance().SetDelta(kStep);
  }

  // A resting jewel of the kind on the cell, as the board's view shows one.
  std::unique_ptr<JewelView> ShowJewel(int32_t kind, Cell cell) {
    auto jewel = std::make_unique<JewelView>(*painter_, &Definitions(), kind, false);
    jewel->Place({static_cast<float>(cell.column), 0.0f, static_cast<float>(cell.row)}, cell.row,
                 cell.column);
    return jewel;
  }

  Frame Draw() {
    painter_->Draw();
    return services_->ReadFrame();
  }

  Point CellCentre(Cell cell) {
    Math::Vec3 screen;
    EXPECT_TRUE(painter_->GetCamera()->Project(
        {static_cast<float>(cell.column), 0.0f, static_cast<float>(cell.row)}, screen));
    return {static_cast<int>(std::lround(screen.x)), static_cast<int>(std::lround(screen.y))};
  }

  // Pixels from one cell's centre to the next.
  int CellPitch() {
    const Point a = CellCentre({3, 3});
    const Point b = CellCentre({3, 4});
    return static_cast<int>(std::lround(std::hypot(b.x - a.x, b.y - a.y)));
  }

  // The board's cells on light tiles and on dark tiles, told apart in the picture of the empty
  // board: the tiles alternate, and one of the two sets is the lighter on average.
  void SortTiles(const Frame& empty, std::vector<Cell>& light, std::vector<Cell>& dark) {
    std::vector<Cell> sets[2];
    double lightness[2] = {};
    const int radius = CellPitch() / 4;
    for (int32_t row = 0; row < 8; ++row) {
      for (int32_t column = 0; column < 8; ++column) {
        const int set = (row + column) % 2;
        sets[set].push_back({row, column});
        lightness[set] += ToLab(MeanColour(empty, CellCentre({row, column}), radius)).l;
      }
    }
    const int lighter = lightness[0] > lightness[1] ? 0 : 1;
    light = sets[lighter];
    dark = sets[1 - lighter];
  }

  std::shared_ptr<sg::EmitterNode> StartEffect(const std::string& file, Cell cell) {
    const ResourcePaths* paths = Services::ResourcePathsSlot.Get();
    auto node = std::make_shared<sg::EmitterNode>((*paths)[ResourceFolder::Particles] + file);
    const Math::Vec3 at{static_cast<float>(cell.column), 0.0f, static_cast<float>(cell.row)};
    node->local = Math::Translation(at.x, at.y, at.z);
    node->position = at;
    node->changed = true;
    painter_->GetRoot()->AddChild(node);
    return node;
  }

  const GameDefinitions& Definitions() { return services_->Definitions(); }
};

// What a burst changed in one frame, against the picture without it.
struct BurstPixels {
  int count = 0;          // pixels whose colour changed
  int in_cell = 0;        // of those, inside the cell's square
  double difference = 0;  // summed change, all channels
  double saturation = 0;  // mean saturation of the changed pixels
  double hue = 0;         // their mean hue, weighted by saturation
  double from_tile = 0;   // their mean colour distance from the picture without the burst
};

BurstPixels Measure(const Frame& frame, const Frame& without, Point centre, int pitch) {
  BurstPixels out;
  double hue_x = 0, hue_y = 0;
  const int reach = 3 * pitch;
  for (int y = std::max(0, centre.y - reach); y < std::min<int>(kHeight, centre.y + reach); ++y) {
    for (int x = std::max(0, centre.x - reach); x < std::min<int>(kWidth, centre.x + reach); ++x) {
      const Rgb now = PixelAt(frame, x, y);
      const Rgb before = PixelAt(without, x, y);
      const double change =
          std::fabs(now.r - before.r) + std::fabs(now.g - before.g) + std::fabs(now.b - before.b);
      if (change * 255.0 <= 30.0) continue;
      ++out.count;
      if (std::abs(x - centre.x) <= pitch / 2 && std::abs(y - centre.y) <= pitch / 2) ++out.in_cell;
      out.difference += change;
      double hue = 0, saturation = 0;
      HueSaturation(now, hue, saturation);
      out.saturation += saturation;
      hue_x += saturation * std::cos(hue * std::numbers::pi / 180.0);
      hue_y += saturation * std::sin(hue * std::numbers::pi / 180.0);
      out.from_tile += DeltaE(ToLab(now), ToLab(before));
    }
  }
  if (out.count > 0) {
    out.saturation /= out.count;
    out.from_tile /= out.count;
    out.hue = std::fmod(std::atan2(hue_y, hue_x) * 180.0 / std::numbers::pi + 360.0, 360.0);
  }
  return out;
}

// A jewel bursts as a bright splash of its own colour over its cell: at its fullest the burst
// covers the cell, reads on the light and on the dark tiles, and keeps the jewel's hue and a
// strong saturation (the white jewel, which has no hue, only the first two).
TEST_F(LookGl, EveryJewelBurstFillsItsCellInItsJewelsColourOnBothTiles) {
  EnterGame(0);
  const Frame empty = Draw();
  std::vector<Cell> light_tiles, dark_tiles;
  SortTiles(empty, light_tiles, dark_tiles);
  // A light and a dark tile in the middle, where the camera looks straight down.
  auto near_middle = [](const std::vector<Cell>& from) {
    Cell best = from.front();
    for (const Cell c : from) {
      if (std::abs(c.row - 3) + std::abs(c.column - 3) <
          std::abs(best.row - 3) + std::abs(best.column - 3))
        best = c;
    }
    return best;
  };
  const Cell light = near_middle(light_tiles);
  const Cell dark = near_middle(dark_tiles);
  const int pitch = CellPitch();
  const ModeDefinition& mode = Definitions().modes[0];
  for (const int32_t kind : mode.jewel_kinds) {
    const JewelDefinition& definition = Definitions().jewels[static_cast<size_t>(kind)];
    for (const bool on_light : {true, false}) {
      const Cell cell = on_light ? light : dark;
      SCOPED_TRACE(definition.removal_effect + (on_light ? " on a light tile" : " on a dark tile"));
      const Point centre = CellCentre(cell);
      // The jewel as the player saw it there.
      double jewel_hue = 0, jewel_saturation = 0;
      {
        const std::unique_ptr<JewelView> jewel = ShowJewel(kind, cell);
        Draw();
        const Frame with_jewel = Draw();
        HueSaturation(MeanColour(with_jewel, centre, pitch / 10), jewel_hue, jewel_saturation);
      }
      Draw();
      // The burst over the emptied cell, at its fullest.
      std::shared_ptr<sg::EmitterNode> node = StartEffect(definition.removal_effect, cell);
      BurstPixels fullest;
      Frame fullest_frame;
      for (int step = 0; step < 15; ++step) {
        Frame frame = Draw();
        const BurstPixels now = Measure(frame, empty, centre, pitch);
        if (now.difference > fullest.difference) {
          fullest = now;
          fullest_frame = std::move(frame);
        }
      }
      painter_->GetRoot()->RemoveChild(node);
      SaveWhenAsked(fullest_frame,
                    "look-burst-" + std::to_string(kind) + (on_light ? "-light.png" : "-dark.png"));
      std::printf(
          "burst %-26s %-5s cell %5.2f cells %4.2f saturation %4.2f hue %5.1f (jewel %5.1f, "
          "%4.2f) distance %4.1f\n",
          definition.removal_effect.c_str(), on_light ? "light" : "dark",
          static_cast<double>(fullest.in_cell) / (pitch * pitch),
          static_cast<double>(fullest.count) / (pitch * pitch), fullest.saturation, fullest.hue,
          jewel_hue, jewel_saturation, fullest.from_tile);
      EXPECT_GE(fullest.in_cell, pitch * pitch * 9 / 10) << "covers its cell";
      EXPECT_GE(fullest.count, pitch * pitch);
      EXPECT_GE(fullest.from_tile, 20.0) << "stands out from the tile";
      if (jewel_saturation >= 0.25) {
        EXPECT_GE(fullest.saturation, 0.45);
        EXPECT_LE(HueDistance(fullest.hue, jewel_hue), 20.0)
            << fullest.hue << " against the jewel's " << jewel_hue;
      }
    }
  }
}

// A special that clears the whole board bursts every jewel at once: the light adds up, but most
// of the board must keep its colours.
TEST_F(LookGl, SixtyFourBurstsAtOnceLeaveMostOfTheBoardUnclipped) {
  EnterGame(0);
  const std::vector<int32_t>& kinds = Definitions().modes[0].jewel_kinds;
  std::vector<std::unique_ptr<JewelView>> jewels;
  std::vector<Cell> cells;
  for (int32_t row = 0; row < 8; ++row) {
    for (int32_t column = 0; column < 8; ++column) {
      const int32_t kind = kinds[static_cast<size_t>(row * 3 + column * 5) % kinds.size()];
      jewels.push_back(ShowJewel(kind, {row, column}));
      cells.push_back({row, column});
    }
  }
  Draw();
  // The board: the square from the corner of cell (0, 0) to that of cell (7, 7).
  Math::Vec3 a, b;
  ASSERT_TRUE(painter_->GetCamera()->Project({-0.5f, 0.0f, -0.5f}, a));
  ASSERT_TRUE(painter_->GetCamera()->Project({7.5f, 0.0f, 7.5f}, b));
  const int left = static_cast<int>(std::min(a.x, b.x)),
            right = static_cast<int>(std::max(a.x, b.x));
  const int top = static_cast<int>(std::min(a.y, b.y)),
            bottom = static_cast<int>(std::max(a.y, b.y));
  auto clipped = [&](const Frame& frame) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const Rgb c = PixelAt(frame, x, y);
        if (std::min({c.r, c.g, c.b}) >= 250.0 / 255.0) ++count;
      }
    }
    return static_cast<double>(count) / ((right - left) * (bottom - top));
  };
  const double at_rest = clipped(Draw());
  std::vector<std::shared_ptr<sg::EmitterNode>> bursts;
  for (size_t i = 0; i < jewels.size(); ++i) {
    bursts.push_back(StartEffect(
        Definitions().jewels[static_cast<size_t>(jewels[i]->Kind())].removal_effect, cells[i]));
  }
  double worst = 0;
  Frame worst_frame;
  for (int step = 0; step < 15; ++step) {
    Frame frame = Draw();
    const double now = clipped(frame);
    if (now >= worst) {
      worst = now;
      worst_frame = std::move(frame);
    }
  }
  for (auto& node : bursts) painter_->GetRoot()->RemoveChild(node);
  SaveWhenAsked(worst_frame, "look-64-bursts.png");
  std::printf("64 bursts: %.3f of the board clipped to white at worst (%.3f at rest)\n", worst,
              at_rest);
  EXPECT_LT(worst, 0.25);
}

// The spread of lightness (L*, standard deviation) over the disc of the radius round a point: the
// light and dark facets of a jewel.
double FacetContrast(const Frame& frame, Point at, int radius) {
  double sum = 0, squares = 0;
  int count = 0;
  for (int y = at.y - radius; y <= at.y + radius; ++y) {
    for (int x = at.x - radius; x <= at.x + radius; ++x) {
      if ((x - at.x) * (x - at.x) + (y - at.y) * (y - at.y) > radius * radius) continue;
      const double l = ToLab(PixelAt(frame, x, y)).l;
      sum += l;
      squares += l * l;
      ++count;
    }
  }
  const double mean = sum / count;
  return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

// The pixels of a cell's square that a jewel changes, row by row from the square's top left.
std::vector<bool> Outline(const Frame& frame, const Frame& empty, Point centre, int pitch) {
  std::vector<bool> inside;
  for (int y = centre.y - pitch / 2; y <= centre.y + pitch / 2; ++y) {
    for (int x = centre.x - pitch / 2; x <= centre.x + pitch / 2; ++x) {
      const Rgb a = PixelAt(frame, x, y), b = PixelAt(empty, x, y);
      inside.push_back(
          (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b)) * 255.0 > 30.0);
    }
  }
  return inside;
}

// How much of two outlines' union they share.
double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    both += a[i] && b[i] ? 1 : 0;
    either += a[i] || b[i] ? 1 : 0;
  }
  return either > 0 ? static_cast<double>(both) / either : 1.0;
}

// Each kind of jewel reads at a glance, in every mode: its centre differs from the light and the
// dark tiles and from every other kind on the same tiles, its facets show in light and dark, and
// all of that holds with the scene drawn at 70 and 50 per cent, where the facets keep most of
// their contrast. Cut stones also differ by their outline.
TEST_F(LookGl, EveryKindStandsOutFromBothTilesAndFromEveryOtherKind) {
  platform::gpu::Device& device = services_->Device();
  const int32_t modes = static_cast<int32_t>(Definitions().modes.size());
  for (int32_t mode = 0; mode < modes; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    EnterGame(mode);
    const std::vector<int32_t>& kinds = Definitions().modes[static_cast<size_t>(mode)].jewel_kinds;
    device.SetSceneScale(1.0f);
    std::vector<Cell> light_tiles, dark_tiles;
    SortTiles(Draw(), light_tiles, dark_tiles);
    // Each kind on a light and on a dark tile, spread over the board.
    std::vector<Cell> places;
    for (const std::vector<Cell>* tiles : {&light_tiles, &dark_tiles}) {
      for (size_t k = 0; k < kinds.size(); ++k) places.push_back((*tiles)[(2 * k) % tiles->size()]);
    }
    const int pitch = CellPitch();
    const int radius = std::max(2, pitch / 14);
    const bool cut_stones =
        Definitions().jewels[static_cast<size_t>(kinds[0])].name.rfind("gem_", 0) == 0;
    std::vector<double> full_contrast;
    for (const float scale : {1.0f, 0.7f, 0.5f}) {
      SCOPED_TRACE("scale " + std::to_string(scale));
      device.SetSceneScale(scale);
      std::vector<std::unique_ptr<JewelView>> jewels;
      Draw();
      const Frame empty = Draw();
      for (size_t i = 0; i < places.size(); ++i) {
        jewels.push_back(ShowJewel(kinds[i % kinds.size()], places[i]));
      }
      Draw();
      const Frame frame = Draw();
      SaveWhenAsked(frame, "look-kinds-" + std::to_string(mode) + "-" +
                               std::to_string(static_cast<int>(scale * 100)) + ".png");
      std::vector<Lab> centres;
      std::vector<std::vector<bool>> outlines;
      for (size_t i = 0; i < places.size(); ++i) {
        const int32_t kind = kinds[i % kinds.size()];
        const bool on_light = i < kinds.size();
        const Point at = CellCentre(places[i]);
        const Lab jewel = ToLab(MeanColour(frame, at, radius));
        const Lab tile = ToLab(MeanColour(empty, at, radius));
        centres.push_back(jewel);
        outlines.push_back(Outline(frame, empty, at, pitch));
        const double distance = DeltaE(jewel, tile);
        const double contrast = FacetContrast(frame, at, pitch * 3 / 10);
        if (scale == 1.0f) full_contrast.push_back(contrast);
        std::printf(
            "mode %d scale %3.0f kind %2d %-5s L %5.1f a %6.1f b %6.1f  tile L %5.1f  dE %5.1f  "
            "facets %4.1f\n",
            mode, scale * 100.0, kind, on_light ? "light" : "dark", jewel.l, jewel.a, jewel.b,
            tile.l, distance, contrast);
        EXPECT_GE(distance, 25.0) << "kind " << kind
                                  << (on_light ? " on a light tile" : " on a dark tile");
        EXPECT_GE(contrast, 0.8 * full_contrast[i]) << "kind " << kind << "'s facets fade";
        if (scale == 1.0f) {
          EXPECT_GE(contrast, 9.0) << "kind " << kind << "'s facets are flat";
        }
      }
      double closest = 1e9, most_alike = 0;
      for (size_t tiles = 0; tiles < 2; ++tiles) {
        for (size_t i = 0; i < kinds.size(); ++i) {
          for (size_t j = i + 1; j < kinds.size(); ++j) {
            const size_t a = tiles * kinds.size() + i, b = tiles * kinds.size() + j;
            const double distance = DeltaE(centres[a], centres[b]);
            closest = std::min(closest, distance);
            EXPECT_GE(distance, 20.0) << "kinds " << kinds[i] << " and " << kinds[j]
                                      << (tiles == 0 ? " on light tiles" : " on dark tiles");
            if (cut_stones && tiles == 1) {
              const double overlap = Overlap(outlines[a], outlines[b]);
              most_alike = std::max(most_alike, overlap);
              EXPECT_LE(overlap, 0.85)
                  << "kinds " << kinds[i] << " and " << kinds[j] << " have one outline";
            }
          }
        }
      }
      std::printf("mode %d scale %3.0f: closest kinds dE %5.1f, most alike outlines %4.2f\n", mode,
                  scale * 100.0, closest, most_alike);
    }
    device.SetSceneScale(1.0f);
  }
}

// A jewel effect's first burst in a game must not read its file, decode its textures or make the
// driver prepare their drawing mid-play: the board's first frame has drawn each texture and
// blending the bursts use, with no pixel changed, and the effect files stay loaded however long
// the menu lasted.
TEST_F(LookGl, AGamesFirstBurstsFindTheirEffectsLoadedAndAlreadyDrawn) {
  using Drawn = std::set<std::pair<const Graphics::Texture2D*, bool>>;
  Drawn drawn;
  Particles::SetQuadBatchDrawer([&drawn](const Particles::ParticleVertex* vertices,
                                         Particles::CSTexture* texture, int32_t quads,
                                         bool additive) {
    Graphics::DeviceTexture device_texture;
    if (texture != nullptr && texture->Texture()) {
      drawn.insert({texture->Texture().get(), additive});
      device_texture = texture->Texture()->GetD3DTexture();
    }
    Graphics::DrawParticleQuadBatch(vertices, std::move(device_texture),
                                    static_cast<uint32_t>(quads), additive);
  });
  EnterGame(0);
  painter_->HoldScene(true);
  const Frame first = Draw();
  const Drawn first_drawn = drawn;
  drawn.clear();
  EXPECT_EQ(Draw(), first) << "the hidden draws changed the picture";

  // A long stay in the menu: far more purges than an unused effect file survives.
  for (int32_t purge = 0; purge <= 2 * Particles::kCacheIdleFrames; ++purge)
    Particles::PurgeParticleMeshCache(false);
  const size_t cached = Particles::ParticleMeshCacheSize();

  painter_->HoldScene(false);
  std::vector<std::shared_ptr<sg::EmitterNode>> bursts;
  for (const int32_t kind : Definitions().modes[0].jewel_kinds) {
    const JewelDefinition& definition = Definitions().jewels[static_cast<size_t>(kind)];
    bursts.push_back(StartEffect(definition.removal_effect, {3, 3}));
    bursts.push_back(StartEffect(definition.selection_effect, {4, 4}));
  }
  EXPECT_EQ(Particles::ParticleMeshCacheSize(), cached) << "a burst read its effect file";
  drawn.clear();
  for (int frame = 0; frame < 10; ++frame) Draw();
  ASSERT_FALSE(drawn.empty());
  for (const auto& [texture, additive] : drawn) {
    EXPECT_TRUE(first_drawn.count({texture, additive}) == 1)
        << "a burst texture first drawn " << (additive ? "additive" : "blended") << " mid-game";
  }
  for (const auto& burst : bursts) painter_->GetRoot()->RemoveChild(burst);
  Particles::SetQuadBatchDrawer({});
}

// A game's first frame must not be where the driver first meets the jewels' draws: a new
// painter's first frame draws one jewel of each kind besides the scene, and the picture shows none
// of them.
TEST_F(LookGl, APaintersFirstFrameDrawsEveryJewelKindUnseen) {
  int32_t particle_batches = 0;
  Particles::SetQuadBatchDrawer([&particle_batches](const Particles::ParticleVertex* vertices,
                                                    Particles::CSTexture* texture, int32_t quads,
                                                    bool additive) {
    ++particle_batches;
    Graphics::DeviceTexture device_texture;
    if (texture != nullptr && texture->Texture()) {
      device_texture = texture->Texture()->GetD3DTexture();
    }
    Graphics::DrawParticleQuadBatch(vertices, std::move(device_texture),
                                    static_cast<uint32_t>(quads), additive);
  });
  EnterGame(0);
  painter_->HoldScene(true);
  platform::gpu::Device& device = services_->Device();
  std::vector<Frame> frames;
  std::vector<int64_t> model_draws;
  for (int frame = 0; frame < 2; ++frame) {
    particle_batches = 0;
    device.Counter().Start();
    frames.push_back(Draw());
    model_draws.push_back(static_cast<int64_t>(device.Counter().Stop().draws) - particle_batches);
  }
  Particles::SetQuadBatchDrawer({});
  ASSERT_GT(painter_->Assets().KindCount(), 0);
  EXPECT_GE(model_draws[0], model_draws[1] + painter_->Assets().KindCount())
      << "the first frame did not draw every jewel kind";
  EXPECT_EQ(frames[0], frames[1]) << "the first frame showed something of its extra draws";
}

}  // namespace
}  // namespace VeltraQuorn
