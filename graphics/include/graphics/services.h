#pragma once
// The graphics layer's slots in the service table (core/services.h): the renderer and the
// content loaders of the graphics resources.

#include "core/services.h"

namespace Content {
template <class Asset>
class ContentLoader;
}  // namespace Content
namespace Graphics {
class Renderer;
class Texture2D;
class TextureCUBE;
class SpriteFont;
class Model;
class AnimationClips;
}  // namespace Graphics

namespace Services {

inline WhenEmpty<Graphics::Renderer> RendererSlot;
inline WhenEmpty<Content::ContentLoader<Graphics::Texture2D>> UiTextureLoaderSlot;
inline WhenEmpty<Content::ContentLoader<Graphics::TextureCUBE>> CubeTextureLoaderSlot;
inline WhenEmpty<Content::ContentLoader<Graphics::Texture2D>> TextureLoaderSlot;
inline WhenEmpty<Content::ContentLoader<Graphics::SpriteFont>> FontLoaderSlot;
inline WhenEmpty<Content::ContentLoader<Graphics::Model>> ModelLoaderSlot;
inline WhenEmpty<Content::ContentLoader<Graphics::AnimationClips>> AnimationLoaderSlot;

// Getter forms: the missing-service box when the slot is empty, then null.
inline Graphics::Renderer* GetRenderer() {
  return RendererSlot.GetOrWarn();
}

}  // namespace Services
