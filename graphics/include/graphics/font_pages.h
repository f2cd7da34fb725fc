#pragma once
// The texture layer's side of the sprite fonts: their page images come through the UI-texture
// loader, and their Load, Unload and SetState reach the page texture's own.

namespace Graphics {

// Installs the font page hooks (see sprite_font.h). Idempotent; the renderer calls it.
void InstallFontPageHooks();

}  // namespace Graphics
