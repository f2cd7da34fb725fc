/*
 * Gathers the generated content in memory as a list of paths and bytes: each jewel model followed
 * by its bounds, then the static models, the clip table and the textures. Scenes pass through
 * PodBytes, which yields file bytes or throws, so a scene that cannot be written ends the build
 * before a list is returned.
 */
#include "tools/modelgen/content.h"

#include <stdexcept>

#include "tools/modelgen/jewels.h"
#include "tools/modelgen/scenery.h"
#include "tools/modelgen/textures.h"
#include "tools/pod_writer.h"

namespace tools::modelgen {
namespace {

constexpr const char* kMeshes = "res-pc/meshes/";
constexpr const char* kTextures = "res-pc/textures/";
// The start-up screen loads the interface texture through the UI-texture folder as well.
constexpr const char* kUiTextures = "res-pc/uitextures/";
constexpr const char* kAnims = "res-common/anims/";

std::vector<uint8_t> PodBytes(const std::string& name, const platform::pod::Scene& scene) {
  std::string reason;
  auto bytes = tools::pod::WriteScene(scene, &reason);
  if (!bytes) throw std::runtime_error(name + ": " + reason);
  return std::move(*bytes);
}

// The bounds file sits beside its model, the extension swapped.
std::string BoundsName(const std::string& model) {
  // For example gem_red.pod becomes gem_red.bvh; a name without a dot is kept whole and just gains
  // the suffix.
  return model.substr(0, model.rfind('.')) + ".bvh";
}

}  // namespace

std::vector<GeneratedFile> BuildContent() {
  std::vector<GeneratedFile> out;
  for (const JewelModel& jewel : BuildJewels()) {
    out.push_back({kMeshes + jewel.name, PodBytes(jewel.name, jewel.scene)});
    out.push_back({kMeshes + BoundsName(jewel.name), BoundsFile(jewel.scene)});
  }
  std::vector<StaticModel> models;
  for (size_t mode = 0; mode < kModeNames.size(); ++mode) {
    models.push_back(BuildBoard(mode));
    models.push_back(BuildPreview(mode));
  }
  models.push_back(BuildGridCell());
  models.push_back(BuildInterface());
  models.push_back(BuildLogo());
  for (const StaticModel& model : models)
    out.push_back({kMeshes + model.name, PodBytes(model.name, model.scene)});

  const std::string clips = ClipTableXml();
  out.push_back(
      {std::string(kAnims) + "jewel_clips.xml", std::vector<uint8_t>(clips.begin(), clips.end())});

  for (TextureFile& texture : BuildTextures()) {
    // The interface texture goes out twice, so the copy has to come first: the push below moves
    // the bytes away and would leave nothing to copy.
    if (texture.name == "interface.dds") out.push_back({kUiTextures + texture.name, texture.bytes});
    out.push_back({kTextures + texture.name, std::move(texture.bytes)});
  }
  return out;
}

}  // namespace tools::modelgen
