/*
 * Draws the 2D layer with the device's effect. Opening a pass reads the screen size, sets the
 * effect's parameters and fixes the scale from reference units to pixels; the draws that follow
 * build vertices in pixels with that scale and submit them, until End closes the effect. In a
 * plane pass the vertices are still pixel positions, which the shader places on the plane, while
 * PlaneArea repeats that projection on the CPU to bound what each draw covers. Shapes and images
 * are drawn from arrays on the stack, and text goes through one vertex buffer that each call
 * refills.
 */
#include "graphics/draw2d_gl.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/content_loader.h"
#include "core/saturating.h"
#include "graphics/graphics_device.h"
#include "graphics/screen_area.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "scene/camera.h"

namespace Graphics {

namespace {

using platform::gpu::PrimitiveType;
using platform::gpu::RenderState;

// The pen's truncation toward zero, as a float again.
float Truncate(double value) {
  return static_cast<float>(SaturatingInt32(value));
}

}  // namespace

std::array<Vertex2D, 2> LineVertices(Scale2D scale, float x1, float y1, float x2, float y2) {
  // Scales with no half-pixel shift, unlike ImageVertices: x = 10 at scale 1.5 gives pixel 15.
  return {{{x1 * scale.x, y1 * scale.y}, {x2 * scale.x, y2 * scale.y}}};
}

std::array<Vertex2D, 4> RectVertices(Scale2D scale, float x, float y, float width, float height) {
  const float left = x * scale.x, top = y * scale.y;
  const float right = (x + width) * scale.x, bottom = (y + height) * scale.y;
  // Top-left, top-right, bottom-left, bottom-right: the order in which a four-vertex strip forms
  // two triangles covering the rectangle.
  return {{{left, top}, {right, top}, {left, bottom}, {right, bottom}}};
}

std::array<Vertex2D, 4> ImageVertices(Scale2D scale, float x, float y, float width, float height,
                                      float source_x, float source_y, float source_width,
                                      float source_height, float texture_width,
                                      float texture_height) {
  // The shift is half a reference unit, applied before scaling. With x = 10, width = 20 and scale
  // 2, the edges fall at 19 and 59, so the width stays an exact 40 pixels.
  const float shifted_x = x - 0.5f, shifted_y = y - 0.5f;
  const float left = shifted_x * scale.x, top = shifted_y * scale.y;
  const float right = (shifted_x + width) * scale.x, bottom = (shifted_y + height) * scale.y;
  // An empty texture has no texels to address; keep the coordinates finite.
  const float tw = texture_width > 0.0f ? texture_width : 1.0f;
  const float th = texture_height > 0.0f ? texture_height : 1.0f;
  // Source positions are in texels and become fractions of the texture: a source of 64 texels
  // starting at 32 in a texture 128 wide runs from 0.25 to 0.75.
  const float u_left = source_x / tw, v_top = source_y / th;
  const float u_right = u_left + source_width / tw, v_bottom = v_top + source_height / th;
  return {{{left, top, 1, 1, u_left, v_top},
           {right, top, 1, 1, u_right, v_top},
           {left, bottom, 1, 1, u_left, v_bottom},
           {right, bottom, 1, 1, u_right, v_bottom}}};
}

// Lays text out as two triangles per glyph and returns the number of glyphs written, which can be
// less than the text's length. Characters without a drawable glyph take no room in the buffer.
int32_t BuildTextVertices(std::u16string_view text, const SpriteFont& font, float x, float y,
                          Scale2D scale, std::span<const int32_t> line_offsets,
                          int32_t line_advance, std::span<Vertex2D> out) {
  // Rounded down to whole glyphs, so the last one can never be written partly past the end.
  const size_t capacity = out.size() / kTextVerticesPerGlyph;
  const float page_width = font.PageWidth() > 0 ? font.PageWidth() : 1.0f;
  const float page_height = font.PageHeight() > 0 ? font.PageHeight() : 1.0f;
  // The pen always rests on a whole pixel: x = 10.6 at scale 1.5 is 15.9 and starts at 15.
  // Fractions are dropped at every step and do not build up along the line.
  double pen_x = Truncate(static_cast<double>(x) * scale.x);
  double pen_y = Truncate(static_cast<double>(y) * scale.y);
  if (!line_offsets.empty())
    pen_x = Truncate(static_cast<double>(line_offsets[0]) * scale.x + pen_x);
  size_t line = 0;
  size_t glyphs = 0;
  for (char16_t c : text) {
    // A carriage return alone breaks the line and a line feed is skipped, so "\r\n" gives one
    // break and a lone "\n" gives none.
    if (c == u'\r') {
      ++line;
      // The pen goes back to the text's x, not to the first line's shifted start. Each line has
      // its own offset, and lines past the end of the list get none.
      pen_x = line < line_offsets.size()
                  ? Truncate((static_cast<double>(line_offsets[line]) + x) * scale.x)
                  : Truncate(static_cast<double>(x) * scale.x);
      pen_y = Truncate(static_cast<double>(line_advance) * scale.y + pen_y);
      continue;
    }
    if (c == u'\n') continue;
    const Glyph* glyph = font.FindGlyph(c);
    // A missing or zero-width glyph draws nothing but still moves the pen, by the font's base
    // value.
    if (glyph == nullptr || glyph->width == 0) {
      pen_x = Truncate(static_cast<double>(font.Base()) * scale.x + pen_x);
      continue;
    }
    // The buffer is full: the rest of the text is not drawn.
    if (glyphs == capacity) break;
    // Here the half is taken after scaling, so it is half a screen pixel whatever the scale,
    // unlike in ImageVertices.
    const float left = static_cast<float>(glyph->x_offset * scale.x + pen_x - 0.5);
    const float top = static_cast<float>(glyph->y_offset * scale.y + pen_y - 0.5);
    const float right = left + glyph->width * scale.x;
    const float bottom = top + glyph->height * scale.y;
    const float u_left = glyph->x / page_width, v_top = glyph->y / page_height;
    const float u_right = u_left + glyph->width / page_width;
    const float v_bottom = v_top + glyph->height / page_height;
    Vertex2D* v = &out[glyphs * kTextVerticesPerGlyph];
    // Both triangles run counter-clockwise on screen, the opposite of the strips used for shapes
    // and images. DrawTextTriangles switches the cull mode to match, so the two must change
    // together.
    v[0] = {left, top, 1, 1, u_left, v_top};
    v[1] = {left, bottom, 1, 1, u_left, v_bottom};
    v[2] = {right, top, 1, 1, u_right, v_top};
    v[3] = {right, top, 1, 1, u_right, v_top};
    v[4] = {left, bottom, 1, 1, u_left, v_bottom};
    v[5] = {right, bottom, 1, 1, u_right, v_bottom};
    // The glyph's offset is taken off its advance: with advance 12, offset 2, scale 1.5 and the
    // pen at 20, the next glyph starts from 35.
    pen_x = Truncate((static_cast<double>(glyph->x_advance) - glyph->x_offset) * scale.x + pen_x);
    ++glyphs;
  }
  return static_cast<int32_t>(glyphs);
}

// --- The GL backend ---------------------------------------------------------------------------

void Set2DDevice(GraphicsDevice* device) {
  // A null device brings back the backend that does nothing. Call this with null before the device
  // goes away, since only a pointer to its backend is kept.
  SetDraw2DBackend(device != nullptr ? &device->Draw2D() : nullptr);
}

Draw2DGL::~Draw2DGL() = default;

void Draw2DGL::CreateTextBuffer() {
  // Created on first use and then reused. If creation fails the pointer stays empty, so callers
  // test it, and the next call tries again.
  if (!text_buffer_)
    text_buffer_ = platform::gpu::VertexBuffer::Create(kTextVertexBufferBytes, true);
}

void Draw2DGL::BeginFlat(float reference_width, float reference_height) {
  GDEffect* effect = device_.UberEffect().get();
  // Without an effect nothing is opened and begun_ stays false, so the matching End does nothing.
  if (effect == nullptr || begun_) return;
  // Read at each start, so a resized window takes effect with the next pass; the scale then holds
  // until that pass ends.
  device_.ReadScreenSize();
  const float width = device_.ScreenWidth(), height = device_.ScreenHeight();
  effect->current_technique = effect->render_2d;
  if (CompiledEffect* compiled = effect->Compiled()) {
    compiled->SetFloat(effect->gui_3d, 0.0f);
    // Factors from pixels to clip space, which is 2 units across: at a width of 1920, pixel 1920
    // gives 2. The negative height turns y from pointing down to pointing up.
    const float rhw[4] = {2.0f / width, -2.0f / height, 1.0f, 1.0f};
    compiled->SetVector(effect->gui_rhw_scale, rhw);
  }
  effect->SetTechnique(effect->current_technique);
  effect->Begin(nullptr, 0);
  effect->BeginPass(0);
  begun_ = true;
  skip_ = false;
  // With a reference width of 1280 on a screen 1920 wide, x is scaled by 1.5. Width and height
  // scale separately, so shapes stretch when the proportions differ.
  scale_ = {width / reference_width, height / reference_height};
}

void Draw2DGL::BeginOnPlane(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth,
                            sg::Camera* camera) {
  GDEffect* effect = device_.UberEffect().get();
  if (effect == nullptr || begun_) return;
  device_.ReadScreenSize();
  const float width = device_.ScreenWidth(), height = device_.ScreenHeight();
  effect->current_technique = effect->render_2d;
  if (CompiledEffect* compiled = effect->Compiled()) {
    compiled->SetFloat(effect->gui_3d, 1.0f);
    // The shader finds a vertex's place across the plane from its pixel position through this.
    const float rhw[4] = {2.0f / width, -2.0f / height, 1.0f, 1.0f};
    compiled->SetVector(effect->gui_rhw_scale, rhw);
  }
  if (camera != nullptr) {
    effect->SetMatrix(effect->gui_camera_matrix, camera->View());
    effect->SetMatrix(effect->gui_wvp, camera->ViewProjection());
  }
  effect->SetGUIPlane(top_left, bottom_right, depth);
  // A copy for PlaneArea, taken with the same values the shader gets, so the bounds match what is
  // drawn even if the camera moves before End.
  plane_ = {camera != nullptr,
            top_left,
            bottom_right,
            depth,
            width,
            height,
            camera != nullptr ? camera->ViewProjection() : Math::Matrix4::Identity()};
  effect->SetTechnique(effect->current_technique);
  effect->Begin(nullptr, 0);
  effect->BeginPass(0);
  begun_ = true;
  // Without a camera the pass is still opened, so End stays balanced, but its draws are skipped.
  skip_ = camera == nullptr;
  // Plane coordinates use the fixed reference size, so the full reference screen spans the plane
  // from corner to corner.
  scale_ = {width / kReferenceWidth, height / kReferenceHeight};
}

void Draw2DGL::End() {
  // The flag is set only after the effect has begun, so past this point there is an effect to
  // close, and a repeated End is harmless.
  if (!begun_) return;
  GDEffect* effect = device_.UberEffect().get();
  effect->EndPass();
  effect->End();
  begun_ = false;
  skip_ = false;
  plane_.on = false;
}

// Gives the screen rectangle a draw on the plane covers, or nothing for a flat pass or when a
// vertex cannot be bounded. Callers pass the result on either way.
std::optional<platform::gpu::ScissorRect> Draw2DGL::PlaneArea(
    std::span<const Vertex2D> vertices) const {
  if (!plane_.on) return std::nullopt;
  ProjectedBound bound;
  for (const Vertex2D& vertex : vertices) {
    // Vertices are in pixels, so dividing by the screen size gives the fraction across the plane:
    // pixel 480 of 1920 is 0.25. This is PlanePoint's formula and must agree with the shader's
    // placement.
    const float across_x = vertex.x / plane_.width;
    const float across_y = vertex.y / plane_.height;
    const Math::Vec4 world{
        plane_.top_left.x - (plane_.top_left.x - plane_.bottom_right.x) * across_x, plane_.depth,
        plane_.top_left.z - (plane_.top_left.z - plane_.bottom_right.z) * across_y, 1.0f};
    if (!bound.Add(Math::Transform(world, plane_.view_projection))) return std::nullopt;
  }
  return bound.Pixels(device_.GpuDevice()->GetViewport());
}

void Draw2DGL::DrawUP(PrimitiveType type, uint32_t primitives, std::span<const Vertex2D> vertices,
                      Color colour, bool colour_only) {
  GDEffect* effect = device_.UberEffect().get();
  platform::gpu::Device* gpu = device_.GpuDevice();
  if (effect->Compiled() == nullptr) return;
  gpu->SetVertexDeclaration(device_.Declaration2D());
  effect->Compiled()->SetBool(effect->color_only, colour_only);
  effect->SetTintColor(colour);
  // The effect's pass is already open, so the changed parameters must be committed before the draw
  // to reach it.
  effect->CommitChanges();
  // A named local, so that it lives until the draw below has been issued.
  const NamedArea area(*gpu, PlaneArea(vertices));
  gpu->DrawPrimitiveUP(type, primitives, vertices.data(), sizeof(Vertex2D));
}

void Draw2DGL::Line(Color colour, float x1, float y1, float x2, float y2) {
  // Outside a pass no program is bound to draw with.
  if (!Drawing()) return;
  const auto vertices = LineVertices(scale_, x1, y1, x2, y2);
  DrawUP(PrimitiveType::kLineList, 1, vertices, colour, true);
}

void Draw2DGL::Rect(Color colour, float x, float y, float width, float height, bool filled) {
  if (!Drawing()) return;
  platform::gpu::Device* gpu = device_.GpuDevice();
  const auto vertices = RectVertices(scale_, x, y, width, height);
  // Set for both cases, then put back to solid after an outline, because images and text rely on
  // the fill mode without setting it.
  gpu->SetRenderState(RenderState::kFillMode,
                      filled ? platform::gpu::kFillSolid : platform::gpu::kFillWireframe);
  DrawUP(PrimitiveType::kTriangleStrip, 2, vertices, colour, true);
  if (!filled) gpu->SetRenderState(RenderState::kFillMode, platform::gpu::kFillSolid);
}

void Draw2DGL::Image(Color colour, const Texture2D& texture, float x, float y, float width,
                     float height, float source_x, float source_y, float source_width,
                     float source_height) {
  if (!Drawing()) return;
  const auto vertices = ImageVertices(scale_, x, y, width, height, source_x, source_y, source_width,
                                      source_height, texture.Width(), texture.Height());
  device_.UberEffect()->SetDiffuseTexture(texture.GetD3DTexture());
  DrawUP(PrimitiveType::kTriangleStrip, 2, vertices, colour, false);
}

void Draw2DGL::OpaqueImage(const Texture2D& texture, float x, float y, float width, float height,
                           float source_x, float source_y, float source_width,
                           float source_height) {
  if (!Drawing()) return;
  GDEffect* effect = device_.UberEffect().get();
  platform::gpu::Device* gpu = device_.GpuDevice();
  // Leaves before any render state changes, so blending cannot be left switched off.
  if (effect->Compiled() == nullptr) return;
  const auto vertices = ImageVertices(scale_, x, y, width, height, source_x, source_y, source_width,
                                      source_height, texture.Width(), texture.Height());
  // Repeats DrawUP's steps instead of calling it, because DrawUP would set the tint through
  // SetTintColor.
  effect->SetDiffuseTexture(texture.GetD3DTexture());
  gpu->SetVertexDeclaration(device_.Declaration2D());
  effect->Compiled()->SetBool(effect->color_only, false);
  // A tint of 255 is 255/256 (see SetTintColor), so the tint here is exactly one, and without
  // blending nothing under the picture shows through.
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  effect->Compiled()->SetVector(effect->tint_color, white);
  effect->CommitChanges();
  gpu->SetRenderState(RenderState::kAlphaBlendEnable, 0);
  {
    // The inner block ends this object's life before blending is switched back on for later draws.
    const NamedArea area(*gpu, PlaneArea(vertices));
    gpu->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, vertices.data(), sizeof(Vertex2D));
  }
  gpu->SetRenderState(RenderState::kAlphaBlendEnable, 1);
}

void Draw2DGL::Text(std::u16string_view text, const SpriteFont& font, float x, float y,
                    Color colour, std::span<const int32_t> line_offsets, int32_t line_advance,
                    float text_scale) {
  if (!Drawing() || text.empty() || device_.UberEffect()->Compiled() == nullptr) return;
  CreateTextBuffer();
  if (!text_buffer_) return;
  // Discard gives up the previous text's vertices, so each call writes from the start of the
  // buffer.
  uint8_t* bytes = text_buffer_->Lock(0, 0, platform::gpu::kLockDiscard);
  if (bytes == nullptr) return;
  // The buffer's bytes hold floats only; the span stays within its size.
  std::span<Vertex2D> vertices(reinterpret_cast<Vertex2D*>(bytes),
                               text_buffer_->Size() / sizeof(Vertex2D));
  // The pen starts where it would unscaled; glyphs and steps shrink or grow around it.
  const Scale2D scale{scale_.x * text_scale, scale_.y * text_scale};
  // Dividing the position cancels the text scale for the starting point only: x = 100 with text
  // scale 2 and screen scale 1.5 gives 50 * 3 = 150, the same as unscaled. Line offsets and the
  // advance are not divided, so they grow with the text.
  const int32_t glyphs = BuildTextVertices(text, font, x / text_scale, y / text_scale, scale,
                                           line_offsets, line_advance, vertices);
  // Measured before Unlock, because the span points into the locked memory. Only the vertices just
  // written are included; the rest hold no defined values.
  const std::optional<platform::gpu::ScissorRect> area =
      PlaneArea(vertices.first(static_cast<size_t>(glyphs) * kTextVerticesPerGlyph));
  text_buffer_->Unlock();
  // Tested after Unlock, so text made only of blanks does not leave the buffer locked.
  if (glyphs == 0) return;
  DrawTextTriangles(font, colour, static_cast<uint32_t>(glyphs) * 2, area);
}

// Draws nothing visible but takes the same route as real text, with the same buffer, page texture
// and render states.
void Draw2DGL::PrepareText(const SpriteFont& font) {
  if (!Drawing() || device_.UberEffect()->Compiled() == nullptr) return;
  CreateTextBuffer();
  if (!text_buffer_) return;
  uint8_t* bytes = text_buffer_->Lock(0, 0, platform::gpu::kLockDiscard);
  if (bytes == nullptr) return;
  // One triangle with its three corners on one point covers no pixel.
  std::span<Vertex2D> vertices(reinterpret_cast<Vertex2D*>(bytes), 3);
  std::fill(vertices.begin(), vertices.end(), Vertex2D{});
  text_buffer_->Unlock();
  DrawTextTriangles(font, Color{}, 1, PlaneArea(vertices));
}

void Draw2DGL::PrepareImage(const Texture2D& texture) {
  if (!Drawing()) return;
  // Both triangles with every corner on one point cover no pixel.
  const std::array<Vertex2D, 4> vertices{};
  device_.UberEffect()->SetDiffuseTexture(texture.GetD3DTexture());
  // Goes through DrawUP with the texture bound, just as Image does, so the device sees the same
  // kind of draw.
  DrawUP(PrimitiveType::kTriangleStrip, 2, vertices, Color{}, false);
}

// Expects the caller to have filled and unlocked the text buffer and checked that the compiled
// effect exists. Text and PrepareText both check the effect before locking.
void Draw2DGL::DrawTextTriangles(const SpriteFont& font, Color colour, uint32_t triangles,
                                 const std::optional<platform::gpu::ScissorRect>& area) {
  platform::gpu::Device* gpu = device_.GpuDevice();
  GDEffect* effect = device_.UberEffect().get();
  // Glyph triangles wind counter-clockwise, so clockwise ones are culled here. The mode is put
  // back afterwards, or the clockwise strips of later shapes and images would vanish.
  gpu->SetRenderState(RenderState::kCullMode, platform::gpu::kCullCW);
  gpu->SetVertexDeclaration(device_.Declaration2D());
  gpu->SetStreamSource(0, text_buffer_, 0, sizeof(Vertex2D));
  effect->Compiled()->SetBool(effect->color_only, false);
  effect->SetTintColor(colour);
  const std::shared_ptr<Texture2D>& page = font.PageTexture();
  // A font without a page texture binds none, so a previous draw's picture cannot show up in the
  // glyphs.
  effect->SetDiffuseTexture(page ? page->GetD3DTexture() : nullptr);
  effect->CommitChanges();
  const NamedArea named(*gpu, area);
  gpu->DrawPrimitive(PrimitiveType::kTriangleList, 0, triangles);
  gpu->SetRenderState(RenderState::kCullMode, platform::gpu::kCullCCW);
}

void Draw2DGL::ScissorTest(bool enabled) {
  // Takes effect outside a pass too and stays set when the pass ends.
  device_.GpuDevice()->SetRenderState(RenderState::kScissorTestEnable, enabled ? 1 : 0);
}

void Draw2DGL::ScissorRect(const Graphics::ScissorRect& rect) {
  // The device takes the top-left rectangle and flips it for GL itself.
  device_.GpuDevice()->SetScissorRect({rect.left, rect.top, rect.right, rect.bottom});
}

Vec2 Draw2DGL::TextureSize(const Texture2D& texture) {
  return {texture.Width(), texture.Height()};
}

std::shared_ptr<Texture2D> Draw2DGL::LoadUiTexture(Content::ContentLoader<Texture2D>* loader,
                                                   const std::string& name) {
  // The loader must not be null; the layer's own LoadUiTexture checks it before calling. A failed
  // load is returned as null.
  std::shared_ptr<Texture2D> texture = loader->Load(name);
  if (texture) texture->SetState(kResourceStateFinal);
  return texture;
}

}  // namespace Graphics
