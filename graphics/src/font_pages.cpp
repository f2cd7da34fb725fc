/*
 * Connects fonts to their page textures and works out why a font could not be used. Pages load
 * through the UI texture loader, and the hooks installed here let font code load, unload and
 * change the state of a texture. The diagnosis reads the description file first and then its
 * picture, and stops at the first one that fails.
 */
#include "graphics/font_pages.h"

#include "core/content_loader.h"
#include "core/files.h"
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
  // The size is read first because the move below leaves texture empty.
  const float width = texture->Width(), height = texture->Height();
  return {std::move(texture), width, height};
}

}  // namespace

// Every path returns a problem, so this is for a font that has already failed: when both files
// read well, the picture is blamed.
FontFileProblem FindFontFileProblem(const std::string& path) {
  IO::Buffer data;
  // The file layer opens the language's variant of a font: that is the file to name.
  const std::string opened = LanguageVariantName(path);
  std::string problem = ReadRequiredResource(path, data, kMaxWholeFileBytes, "any font");
  if (!problem.empty()) return {opened, std::move(problem)};
  // This text survives for BMFont files, whose reader gives no reason of its own.
  std::string error = "it holds no page picture";
  std::shared_ptr<SpriteFont> font = SpriteFont::IsCompactFontName(path)
                                         ? SpriteFont::ReadCompactFont(data.view(), path, &error)
                                         : SpriteFont::ReadBmFont(data.view(), path);
  if (!font || font->PageFile().empty()) return {opened, "it is not a font: " + error};
  const Content::ContentLoader<Texture2D>* loader = Services::UiTextureLoaderSlot.Get();
  const std::string page =
      (loader != nullptr ? loader->Root() : std::string()) + Content::ContentKey(font->PageFile());
  problem = ReadRequiredResource(page, data, kMaxWholeFileBytes, "any picture");
  return {page, problem.empty() ? "it is not a picture the game can read" : std::move(problem)};
}

void InstallFontPageHooks() {
  SetFontPageHooks({
      &LoadPage,
      [](Texture2D& texture) { return texture.Load(); },
      [](Texture2D& texture) { return texture.Unload(); },
      [](Texture2D& texture, int32_t state) { texture.SetState(state); },
  });
}

}  // namespace Graphics
