// The tutorial pictures: a step's board drawn in 3D from the game's own models and textures (the
// mode's board, the frame and backdrop, the jewels of its colours), seen from a little in front
// of the game's overhead camera, with the step's marks drawn over it. Build time only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/pod.h"
#include "rasterizer.h"
#include "tutorial.h"
#include "uiart.h"

namespace tutorialart {

class TutorialArt {
 public:
  // Builds the models and textures of the content build in memory. Throws std::runtime_error
  // when one cannot be made or decoded.
  TutorialArt();

  // The picture of one step of a mode (index into modes.xml), width x height pixels, drawn at
  // `supersampling` times the size and reduced.
  uiart::Canvas Draw(size_t mode, const Step& step, uint32_t width, uint32_t height,
                     uint32_t supersampling = 2) const;

 private:
  std::shared_ptr<const Texture> TextureNamed(const std::string& name) const;
  // One material per material of the scene, from their texture names.
  std::vector<Material> MaterialsOf(const platform::pod::Scene& scene) const;
  const platform::pod::Scene& Jewel(bool orb, int kind) const;

  std::map<std::string, std::shared_ptr<const Texture>> textures_;
  std::shared_ptr<const CubeTexture> crystalEnvironment_;
  std::shared_ptr<const CubeTexture> metalEnvironment_;
  std::map<std::string, platform::pod::Scene> jewels_;
  std::vector<platform::pod::Scene> boards_;
  platform::pod::Scene interface_;
};

}  // namespace tutorialart
