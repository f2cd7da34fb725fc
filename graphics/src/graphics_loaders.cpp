/*
 * Sets up a loader for each kind of graphics resource from its folder path, passes pointers to
 * them to the service slots, and unloads them together.
 */
#include "graphics/graphics_loaders.h"

#include "core/services.h"
#include "graphics/services.h"

namespace Graphics {

// Textures, cube textures and atlases are all given the same folder.
GraphicsLoaders::GraphicsLoaders(const ResourcePaths& paths)
    : textures(paths[ResourceFolder::Textures]),
      cube_textures(paths[ResourceFolder::Textures]),
      ui_textures(paths[ResourceFolder::UiTexture]),
      fonts(paths[ResourceFolder::Fonts]),
      atlases(paths[ResourceFolder::Textures]),
      models(paths[ResourceFolder::Meshes]),
      clips(paths[ResourceFolder::Anims]) {}

// The slots receive addresses of members, so this object must stay alive and in place while they
// are used.
void GraphicsLoaders::Register() {
  Services::TextureLoaderSlot.Register(&textures);
  Services::CubeTextureLoaderSlot.Register(&cube_textures);
  Services::UiTextureLoaderSlot.Register(&ui_textures);
  Services::FontLoaderSlot.Register(&fonts);
  Services::ModelLoaderSlot.Register(&models);
  Services::AnimationLoaderSlot.Register(&clips);
}

// Covers atlases too, which Register gives no slot.
void GraphicsLoaders::UnloadAll() {
  textures.UnloadAll();
  cube_textures.UnloadAll();
  ui_textures.UnloadAll();
  fonts.UnloadAll();
  atlases.UnloadAll();
  models.UnloadAll();
  clips.UnloadAll();
}

}  // namespace Graphics
