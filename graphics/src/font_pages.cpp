#include "graphics/font_pages.h"

#include "core/content_loader.h"
#include "core/services.h"
#include "graphics/services.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"

namespace Graphics {

namespace {

FontPage LoadPage(const std::string& file) {
  Content::ContentLoader<Texture2D>* loader = Services::UiTextureLoaderSlot.GetOrWarn();
  if (loader == nullptr) return {};
  std::shared_ptr<Texture2D> texture = loader->Load(file);
  if (!texture) return {};
  const float width = texture->Width(), height = texture->Height();
  return {std::move(texture), width, height};
}

}  // namespace

void InstallFontPageHooks() {
  SetFontPageHooks({
      &LoadPage,
      [](Texture2D& texture) { return texture.Load(); },
      [](Texture2D& texture) { return texture.Unload(); },
      [](Texture2D& texture, int32_t state) { texture.SetState(state); },
  });
}

}  // namespace Graphics
