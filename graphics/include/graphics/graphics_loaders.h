#pragma once
// The game's content loaders of the graphics resources, each rooted at its resource folder:
// textures and cube textures ("textures"), the interface's pictures ("uitexture"), fonts,
// texture atlases, models ("meshes") and clip tables ("anims"). The game object owns one. Main
// thread, apart from Load (any thread).

#include "core/content_loader.h"
#include "core/resource_paths.h"
#include "graphics/animation_clips.h"
#include "graphics/model.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"

namespace Graphics {

class GraphicsLoaders {
 public:
  // Empty loaders over the folders of paths.
  explicit GraphicsLoaders(const ResourcePaths& paths);
  // Each loader empties its cache and leaves its service slot as it goes.
  ~GraphicsLoaders() = default;
  GraphicsLoaders(const GraphicsLoaders&) = delete;
  GraphicsLoaders& operator=(const GraphicsLoaders&) = delete;

  // Publishes each loader in its slot, for the layers below the game that load through them.
  void Register();
  // Empties every cache, textures first.
  void UnloadAll();

  Content::ContentLoader<Texture2D> textures;
  Content::ContentLoader<TextureCUBE> cube_textures;
  Content::ContentLoader<Texture2D> ui_textures;
  Content::ContentLoader<SpriteFont> fonts;
  Content::ContentLoader<TextureAtlas> atlases;
  Content::ContentLoader<Model> models;
  Content::ContentLoader<AnimationClips> clips;
};

}  // namespace Graphics
