/*
 * Fills the list of backgrounds and, nested inside that pass, the scene of each one.
 * ReadBackgrounds takes the entries from one document and hands each scene file name to a
 * callback. LoadBackgrounds supplies a callback that finds the file below the scenes folder and
 * passes it through LoadBackgroundScene. In-memory callers can supply their own callback, so the
 * readers themselves never open a file.
 */
#include <cstring>

#include "core/files.h"
#include "core/resource_paths.h"
#include "core/xml.h"
#include "definitions/readers.h"
#include "reading_rules.h"

using definitions_detail::FloatAt;
using definitions_detail::TextAt;

namespace {

Math::Vec3 Vec3At(const XmlReader& reader, int first) {
  return {FloatAt(reader, first), FloatAt(reader, first + 1), FloatAt(reader, first + 2)};
}

// Takes seven attributes in a row: three for each corner, then the depth. With first = 2 the
// corners are attributes 2..4 and 5..7 and the depth is attribute 8.
ScenePlane PlaneAt(const XmlReader& reader, int first) {
  return {Vec3At(reader, first), Vec3At(reader, first + 3), FloatAt(reader, first + 6)};
}

}  // namespace

// One pass dispatches on the element name, because the eight kinds may come in any order and
// mixture. Unknown names are passed over.
void ReadBackgroundScene(XmlReader& reader, BackgroundScene& target) {
  target.particles.clear();
  while (reader.Read()) {
    if (reader.NodeType() != XmlNodeType::Element) continue;
    const char* name = reader.NodeName();
    if (std::strcmp(name, "camera") == 0) {
      target.camera = {FloatAt(reader, 0), Vec3At(reader, 1), Vec3At(reader, 4)};
    } else if (std::strcmp(name, "interfaceplane") == 0) {
      target.interface_plane = PlaneAt(reader, 0);
    } else if (std::strcmp(name, "camerapreviewplane") == 0) {
      target.camera_preview_plane = {FloatAt(reader, 0), FloatAt(reader, 1), PlaneAt(reader, 2)};
    } else if (std::strcmp(name, "msgboxplane") == 0) {
      target.msgbox_plane = PlaneAt(reader, 0);
    } else if (std::strcmp(name, "tooltipplane") == 0) {
      target.tooltip_plane = PlaneAt(reader, 0);
    } else if (std::strcmp(name, "3dobject") == 0) {
      // Ten attributes: the name at 0, position 1..3, rotation 4..6 and scale 7..9.
      target.objects.push_back(
          {TextAt(reader, 0), Vec3At(reader, 1), Vec3At(reader, 4), Vec3At(reader, 7)});
    } else if (std::strcmp(name, "particle") == 0) {
      target.particles.push_back({TextAt(reader, 0), TextAt(reader, 1), Vec3At(reader, 2)});
    } else if (std::strcmp(name, "customobject") == 0) {
      target.custom_objects.push_back({TextAt(reader, 0), Vec3At(reader, 1), FloatAt(reader, 4)});
    }
  }
}

bool LoadBackgroundScene(const std::string& path, BackgroundScene& target) {
  return definitions_detail::LoadDefinitionFile(path, target, ReadBackgroundScene);
}

void ReadBackgrounds(XmlReader& reader, std::vector<BackgroundDefinition>& target,
                     const SceneLoader& load_scene) {
  target.clear();
  definitions_detail::ForEachElement(reader, "background", [&] {
    BackgroundDefinition background;
    background.id = definitions_detail::IntAt(reader, 0);
    background.name = TextAt(reader, 1);
    background.scene_file = TextAt(reader, 2);
    background.fourth_text = TextAt(reader, 3);
    // Calling an empty std::function throws, so without a loader the background keeps its zero
    // scene. The scene is filled before the record is moved into the list.
    if (load_scene) load_scene(background.scene_file, background.scene);
    target.push_back(std::move(background));
  });
}

bool LoadBackgrounds(const std::string& path, std::vector<BackgroundDefinition>& target,
                     const ResourcePaths& paths) {
  const std::string& scenes = paths[ResourceFolder::Scenes];
  return definitions_detail::LoadDefinitionFile(
      path, target, [&](XmlReader& reader, std::vector<BackgroundDefinition>& list) {
        ReadBackgrounds(reader, list, [&](const std::string& file, BackgroundScene& scene) {
          // A missing scene file is logged where it is opened; the background keeps an empty
          // scene, as it would with an empty file.
          if (const std::optional<std::string> path = ContentPath(scenes, file))
            static_cast<void>(LoadBackgroundScene(*path, scene));
        });
      });
}
