#pragma once
// The texture layer's side of the sprite fonts: their page images come through the UI-texture
// loader, and their Load, Unload and SetState reach the page texture's own.

#include <string>

namespace Graphics {

// A file that keeps a font from loading, and why, in words for the player.
struct FontFileProblem {
  std::string file;
  std::string problem;
};

// Why the font file at path (a resource, named as the font loader asks for it) gives no font: the
// font file (the language's variant the file layer opens) when it cannot be read whole or is no
// font, else its page picture, through the UI-texture loader's folder. Main thread.
FontFileProblem FindFontFileProblem(const std::string& path);

// Installs the font page hooks (see sprite_font.h). Idempotent; the renderer calls it.
void InstallFontPageHooks();

}  // namespace Graphics
