#pragma once
// The 2D drawing layer: images, rectangles, lines and text drawn over the 3D image between a
// begin and an end call, either flat on a reference screen (1024 x 768 unless the caller says
// otherwise, origin top left, y down) scaled to the back buffer, or on a horizontal rectangle
// placed in the 3D scene and seen through a camera. Used by the UI toolkit, the screens, the
// game's overlays and the software cursor. Main thread only.
//
// The free functions below are the layer's front door. They keep the layer's own state (which
// pass is open, the text line offsets and line advance) and its pure rules (draws outside a pass
// do nothing, the whole-texture image variants, narrow text widening), and hand the GPU work to
// one Draw2DBackend. The renderer installs the GL backend; until then, and whenever none is
// installed, a backend that does nothing stands in. Tests install a recording one.
//
// Contract for a backend (all coordinates reference units of the open pass unless said):
//   - BeginFlat / BeginOnPlane / End come only in that pairing: the front never begins a pass
//     while another is open without ending it first.
//   - Line, Rect, Image and Text come only while a pass is open (Line too outside one: it is the
//     one draw the layer does not guard). Image and Text get a live texture and font.
//   - Image: the destination rectangle before the half-pixel shift and scaling, and the source
//     rectangle in texels (the whole-texture variants pass 0, 0 and TextureSize).
//   - OpaqueImage: as Image in white, but every pixel it covers takes the texture's colour
//     exactly, whatever lay under it and whatever the texture's alpha.
//   - Text: at most kMaxTextGlyphs glyphs are drawn; a longer text must never write past the
//     vertex buffer (drawing the first kMaxTextGlyphs is enough). CR starts a line, LF is skipped.
//   - ScissorTest / ScissorRect: the rectangle is in back-buffer pixels with a top-left origin
//     (left, top inclusive; right, bottom exclusive); the GPU device flips it for GL.
//   - TextureSize: the device texture's width and height in texels.
//   - LoadUiTexture: the loader's Load of the name; a texture it returns gets resource state 0
//     (final), so nothing later moves it out of the cache's keeping.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/math3d.h"
#include "scene/material.h"

namespace sg {
class Camera;
}  // namespace sg
namespace Content {
template <class Asset>
class ContentLoader;
}  // namespace Content

namespace Graphics {

class Texture2D;
class SpriteFont;

// Four bytes R, G, B, A; white unless set.
using Color = sg::Color;

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};

// The reference screen of the UI and of every flat pass its callers open.
inline constexpr float kReferenceWidth = 1024.0f;
inline constexpr float kReferenceHeight = 768.0f;
// One text draw lays out at most this many glyphs (the text vertex buffer's size).
inline constexpr int32_t kMaxTextGlyphs = 1024;
// The line advance of multi-line text until a caller sets another.
inline constexpr int32_t kDefaultTextLineAdvance = 30;

// A scissor rectangle as the widgets compute it: back-buffer pixels, origin top left.
struct ScissorRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const ScissorRect&) const = default;
};

// The GPU side of the layer; see the contract at the top of this file. Every operation does
// nothing by default, but OpaqueImage, which hands its draw to Image in white.
class Draw2DBackend {
 public:
  virtual ~Draw2DBackend() = default;

  // A flat pass in which reference_width x reference_height covers the back buffer.
  virtual void BeginFlat(float reference_width, float reference_height);
  // A pass on the horizontal rectangle at world height depth: reference (0, 0) lies at top_left,
  // (1024, 768) at bottom_right (only x and z count). camera may be null (draw nothing then);
  // its matrices are up to date.
  virtual void BeginOnPlane(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth,
                            sg::Camera* camera);
  virtual void End();

  virtual void Line(Color colour, float x1, float y1, float x2, float y2);
  // An outline shows both triangles' edges, the diagonal included; the fill mode is solid after.
  virtual void Rect(Color colour, float x, float y, float width, float height, bool filled);
  virtual void Image(Color colour, const Texture2D& texture, float x, float y, float width,
                     float height, float source_x, float source_y, float source_width,
                     float source_height);
  virtual void OpaqueImage(const Texture2D& texture, float x, float y, float width, float height,
                           float source_x, float source_y, float source_width, float source_height);
  // line_offsets: x offsets of the lines (the first line takes the first); line_advance: the
  // vertical step of a CR; text_scale: the size of the glyphs and their steps against the font's
  // (1 for the font as it is).
  virtual void Text(std::u16string_view text, const SpriteFont& font, float x, float y,
                    Color colour, std::span<const int32_t> line_offsets, int32_t line_advance,
                    float text_scale);
  // Draws nothing, with everything Text would draw the font with: a software renderer builds
  // the program it needs for that font here instead of at the font's first text.
  virtual void PrepareText(const SpriteFont& font);
  // The same for an image of the texture: a software renderer builds a program for each kind of
  // texture (format, sizes, levels) an image samples.
  virtual void PrepareImage(const Texture2D& texture);

  virtual void ScissorTest(bool enabled);
  virtual void ScissorRect(const Graphics::ScissorRect& rect);

  virtual Vec2 TextureSize(const Texture2D& texture);
  virtual std::shared_ptr<Texture2D> LoadUiTexture(Content::ContentLoader<Texture2D>* loader,
                                                   const std::string& name);
};

// Installs the backend (not owned; it must outlive its installation). Null restores the one that
// does nothing.
void SetDraw2DBackend(Draw2DBackend* backend);
Draw2DBackend& GetDraw2DBackend();

// --- Passes -----------------------------------------------------------------------------------

// Opens a flat pass. Nothing when a flat pass is open already; a pass on a plane still open is
// ended first (passes do not nest).
void Begin2D(float reference_width, float reference_height);
// The same with integers; a negative width means 1024, a negative height 768.
void Begin2D(int32_t reference_width, int32_t reference_height);
// Brings the camera's matrices up to date, then opens a pass on the plane. Nothing more when a
// pass on a plane is open already; an open flat pass is ended first.
void Begin2DOnPlane(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth,
                    const std::shared_ptr<sg::Camera>& camera);
// Either closes whichever pass is open; nothing when none is.
void End2D();
void End2DOnPlane();
bool Is2DPassOpen();
// True while the open pass is on a plane (the widgets switch the scissor test only when flat).
bool Is2DPassOnPlane();

// --- Drawing (reference units; nothing outside a pass unless said) --------------------------

// A line; drawn even outside a pass. DrawLine2DF is the same entry under its second name.
void DrawLine2D(Color colour, float x1, float y1, float x2, float y2);
void DrawLine2DF(Color colour, float x1, float y1, float x2, float y2);
void DrawRect2D(Color colour, float x, float y, float width, float height, bool filled);
void FillRect2D(Color colour, float x, float y, float width, float height);

// The source rectangle (texels) of the texture over the destination rectangle, tinted. A null
// texture draws nothing.
void DrawImage2D(Color colour, const std::shared_ptr<Texture2D>& texture, float x, float y,
                 float width, float height, float source_x, float source_y, float source_width,
                 float source_height);
void DrawImage2DRect(Color colour, const std::shared_ptr<Texture2D>& texture, Vec2 position,
                     Vec2 size, Vec2 source_position, Vec2 source_size);
// The same without tint or blending: the texture's colours replace what was drawn there, so a
// picture drawn again over itself, or over anything else, looks the same.
void DrawOpaqueImage2D(const std::shared_ptr<Texture2D>& texture, float x, float y, float width,
                       float height, float source_x, float source_y, float source_width,
                       float source_height);
// The whole texture over the rectangle.
void DrawImage2DSized(Color colour, const std::shared_ptr<Texture2D>& texture, Vec2 position,
                      Vec2 size);
// The whole texture in white at its own size, its top-left corner at (x, y).
void DrawImage2DAt(const std::shared_ptr<Texture2D>& texture, float x, float y);

// Text with its top-left at (x, y). Nothing for an empty text or a null font; otherwise the text
// line offsets are used and emptied. See kMaxTextGlyphs.
void DrawText2D(std::u16string_view text, const std::shared_ptr<SpriteFont>& font, float x, float y,
                Color colour);
// The same with the glyphs and their steps scaled (text_scale above 0; 1 draws as DrawText2D),
// for a text that must fit a narrower box than its font gives it.
void DrawText2DScaled(std::u16string_view text, const std::shared_ptr<SpriteFont>& font, float x,
                      float y, Color colour, float text_scale);
// Readies the font for a later text in a pass like the open one (see Draw2DBackend::PrepareText);
// no pixel changes. Nothing outside a pass or for a null font.
void PrepareText2D(const std::shared_ptr<SpriteFont>& font);
// The same for images of the texture (see Draw2DBackend::PrepareImage); nothing outside a pass
// or for a null texture.
void PrepareImage2D(const std::shared_ptr<Texture2D>& texture);
// Narrow text: each byte widened with its sign (0xE9 becomes 0xFFE9) before drawing.
void DrawText2DNarrow(Vec2 position, const std::shared_ptr<SpriteFont>& font, std::string_view text,
                      Color colour);

// x offsets (reference units) of the lines of the next text drawn; a caller fills them just
// before that text, whose draw empties them.
std::vector<int32_t>& TextLineOffsets();
// The vertical step of a CR in reference units; 30 at start.
int32_t& TextLineAdvance();

// --- Scissor, through the renderer -----------------------------------------------------------

void SetScissorTest2D(bool enabled);
// Back-buffer pixels, origin top left.
void SetScissorRect2D(const ScissorRect& rect);

// --- Textures ---------------------------------------------------------------------------------

// Width and height of the texture in texels; 0, 0 for a null texture.
Vec2 TextureSize(const std::shared_ptr<Texture2D>& texture);
// The texture of that name through a UI-texture loader, given the final resource state; null
// for a null loader or when the texture cannot be loaded.
std::shared_ptr<Texture2D> LoadUiTexture(Content::ContentLoader<Texture2D>* loader,
                                         const std::string& name);

// --- Pure helpers -----------------------------------------------------------------------------

// Whether a pointer position (reference units) falls on the rectangle [top_left, bottom_right]
// of a UI drawn on the plane (plane_top_left, plane_bottom_right, depth) through the camera:
// the pointer is unprojected at the nearest depth of the rectangle's four corners placed on the
// plane and tested against their world x and z bounds. False when a corner lies behind the
// camera or before the start of its depth range (negative depth), for a null camera, and when
// the unprojection has no answer.
bool HitTestPlaneRect(Vec2 top_left, const Math::Vec3& plane_top_left,
                      const Math::Vec3& plane_bottom_right, float depth, Vec2 bottom_right,
                      int32_t pointer_x, int32_t pointer_y,
                      const std::shared_ptr<sg::Camera>& camera);

// Per channel from + (to - from) * t, truncated toward zero; the channel is the low 8 bits.
Color LerpColor(Color from, Color to, float t);

// The world point of reference position (x, y) on a plane: x runs from top_left.x to
// bottom_right.x over 0..1024, y from top_left.z to bottom_right.z over 0..768, at height depth.
Math::Vec3 PlanePoint(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth,
                      float x, float y);

// Test hook: no pass open, offsets empty, line advance 30. The backend stays.
void Reset2DState();

}  // namespace Graphics
