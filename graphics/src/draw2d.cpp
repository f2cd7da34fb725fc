/*
 * Keeps the state of the 2D drawing layer and forwards each drawing call to the installed backend,
 * or to one that does nothing when none is installed. At most one pass is open at a time, flat or
 * on a plane in the world, and opening the other kind closes the first. Rectangles, images and
 * text are dropped here unless a pass is open, while lines and scissor calls go straight to the
 * backend. Line offsets and the line advance are set through references before a text call. The
 * helpers at the end do plane geometry, pointer hit tests and colour blending.
 */
#include "graphics/draw2d.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/saturating.h"
#include "platform/process_state.h"
#include "scene/camera.h"

namespace Graphics {

// --- The backend that does nothing ------------------------------------------------------------

void Draw2DBackend::BeginFlat(float, float) {}
void Draw2DBackend::BeginOnPlane(const Math::Vec3&, const Math::Vec3&, float, sg::Camera*) {}
void Draw2DBackend::End() {}
void Draw2DBackend::Line(Color, float, float, float, float) {}
void Draw2DBackend::Rect(Color, float, float, float, float, bool) {}
void Draw2DBackend::Image(Color, const Texture2D&, float, float, float, float, float, float, float,
                          float) {}
void Draw2DBackend::OpaqueImage(const Texture2D& texture, float x, float y, float width,
                                float height, float source_x, float source_y, float source_width,
                                float source_height) {
  // A backend that overrides only Image still draws opaque images, as ordinary ones with a full
  // white tint.
  Image(Color{255, 255, 255, 255}, texture, x, y, width, height, source_x, source_y, source_width,
        source_height);
}
void Draw2DBackend::Text(std::u16string_view, const SpriteFont&, float, float, Color,
                         std::span<const int32_t>, int32_t, float) {}
void Draw2DBackend::PrepareText(const SpriteFont&) {}
void Draw2DBackend::PrepareImage(const Texture2D&) {}
void Draw2DBackend::ScissorTest(bool) {}
void Draw2DBackend::ScissorRect(const Graphics::ScissorRect&) {}
Vec2 Draw2DBackend::TextureSize(const Texture2D&) {
  return {};
}
std::shared_ptr<Texture2D> Draw2DBackend::LoadUiTexture(Content::ContentLoader<Texture2D>*,
                                                        const std::string&) {
  return nullptr;
}

namespace {

enum class Pass { kNone, kFlat, kOnPlane };

struct LayerState {
  // Not owned. Null selects the backend that does nothing, so whoever installs a backend must keep
  // it alive until it is replaced.
  Draw2DBackend* backend = nullptr;
  Pass pass = Pass::kNone;
  // Horizontal shift of each text line, indexed by line. It serves one text call and is then
  // cleared.
  std::vector<int32_t> line_offsets;
  // Unlike the offsets, this stays in force from one text call to the next, until it is set again
  // or the state is reset.
  int32_t line_advance = kDefaultTextLineAdvance;
};

LayerState& State() {
  return platform::ProcessState<LayerState>();
}

// Never yields null, so callers can use the result without a check even before a backend is
// installed.
Draw2DBackend& Backend() {
  static Draw2DBackend nothing;
  Draw2DBackend* backend = State().backend;
  return backend != nullptr ? *backend : nothing;
}

bool PassOpen() {
  return State().pass != Pass::kNone;
}

void EndOpenPass() {
  LayerState& state = State();
  if (state.pass == Pass::kNone) return;
  // The pass is marked closed before the backend is told, so a repeated end finds nothing open and
  // End is sent once for each pass.
  state.pass = Pass::kNone;
  Backend().End();
}

std::u16string WidenSigned(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (char c : text) {
    // Goes through signed char so that bytes from 0x80 up are sign-extended on every platform:
    // 0xE9 becomes -23 and then 0xFFE9, while 'A' stays 0x0041.
    wide.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c))));
  }
  return wide;
}

// One component of the row vector p times m. Column 3 gives the w to divide by, and column 2 the
// depth before that division.
float Column(const Math::Vec4& p, const Math::Matrix4& m, int column) {
  return p.x * m(0, column) + p.y * m(1, column) + p.z * m(2, column) + p.w * m(3, column);
}

}  // namespace

void SetDraw2DBackend(Draw2DBackend* backend) {
  // Only the pointer changes. An open pass is not ended on the old backend, nor begun on the new
  // one.
  State().backend = backend;
}

Draw2DBackend& GetDraw2DBackend() {
  return Backend();
}

// --- Passes -----------------------------------------------------------------------------------

void Begin2D(float reference_width, float reference_height) {
  LayerState& state = State();
  // A flat pass that is already open keeps its first reference size; a new size takes effect only
  // after End2D or a switch to a plane pass.
  if (state.pass == Pass::kFlat) return;
  EndOpenPass();
  state.pass = Pass::kFlat;
  Backend().BeginFlat(reference_width, reference_height);
}

void Begin2D(int32_t reference_width, int32_t reference_height) {
  // Only a negative size selects the default, separately for width and height. Zero is passed on
  // as zero.
  Begin2D(reference_width < 0 ? kReferenceWidth : static_cast<float>(reference_width),
          reference_height < 0 ? kReferenceHeight : static_cast<float>(reference_height));
}

void Begin2DOnPlane(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth,
                    const std::shared_ptr<sg::Camera>& camera) {
  // Done even when the call then returns early, and before the backend reads the camera's
  // matrices.
  if (camera) camera->Refresh();
  LayerState& state = State();
  // A second call inside a plane pass does not move the plane; the first corners, depth and camera
  // stay in use until the pass ends.
  if (state.pass == Pass::kOnPlane) return;
  EndOpenPass();
  state.pass = Pass::kOnPlane;
  Backend().BeginOnPlane(top_left, bottom_right, depth, camera.get());
}

void End2D() {
  // Closes whichever pass is open, flat or on a plane, just as End2DOnPlane does.
  EndOpenPass();
}

void End2DOnPlane() {
  EndOpenPass();
}

bool Is2DPassOpen() {
  return PassOpen();
}

bool Is2DPassOnPlane() {
  return State().pass == Pass::kOnPlane;
}

// --- Drawing ----------------------------------------------------------------------------------

void DrawLine2D(Color colour, float x1, float y1, float x2, float y2) {
  Backend().Line(colour, x1, y1, x2, y2);
}

void DrawLine2DF(Color colour, float x1, float y1, float x2, float y2) {
  DrawLine2D(colour, x1, y1, x2, y2);
}

void DrawRect2D(Color colour, float x, float y, float width, float height, bool filled) {
  if (!PassOpen()) return;
  Backend().Rect(colour, x, y, width, height, filled);
}

void FillRect2D(Color colour, float x, float y, float width, float height) {
  DrawRect2D(colour, x, y, width, height, true);
}

void DrawImage2D(Color colour, const std::shared_ptr<Texture2D>& texture, float x, float y,
                 float width, float height, float source_x, float source_y, float source_width,
                 float source_height) {
  // The texture is tested here because the backend takes a reference and cannot be given null.
  if (!PassOpen() || !texture) return;
  Backend().Image(colour, *texture, x, y, width, height, source_x, source_y, source_width,
                  source_height);
}

void DrawOpaqueImage2D(const std::shared_ptr<Texture2D>& texture, float x, float y, float width,
                       float height, float source_x, float source_y, float source_width,
                       float source_height) {
  if (!PassOpen() || !texture) return;
  Backend().OpaqueImage(*texture, x, y, width, height, source_x, source_y, source_width,
                        source_height);
}

void DrawImage2DRect(Color colour, const std::shared_ptr<Texture2D>& texture, Vec2 position,
                     Vec2 size, Vec2 source_position, Vec2 source_size) {
  DrawImage2D(colour, texture, position.x, position.y, size.x, size.y, source_position.x,
              source_position.y, source_size.x, source_size.y);
}

void DrawImage2DSized(Color colour, const std::shared_ptr<Texture2D>& texture, Vec2 position,
                      Vec2 size) {
  if (!PassOpen() || !texture) return;
  // The whole texture is the source, stretched to the given size. The checks above must come
  // first, since the texture is dereferenced here.
  Vec2 whole = Backend().TextureSize(*texture);
  DrawImage2D(colour, texture, position.x, position.y, size.x, size.y, 0.0f, 0.0f, whole.x,
              whole.y);
}

void DrawImage2DAt(const std::shared_ptr<Texture2D>& texture, float x, float y) {
  if (!PassOpen() || !texture) return;
  Vec2 whole = Backend().TextureSize(*texture);
  // The texture's own size serves as both source and target, so one texel covers one reference
  // unit, not one screen pixel.
  DrawImage2D(Color{}, texture, x, y, whole.x, whole.y, 0.0f, 0.0f, whole.x, whole.y);
}

void DrawText2D(std::u16string_view text, const std::shared_ptr<SpriteFont>& font, float x, float y,
                Color colour) {
  DrawText2DScaled(text, font, x, y, colour, 1.0f);
}

void DrawText2DScaled(std::u16string_view text, const std::shared_ptr<SpriteFont>& font, float x,
                      float y, Color colour, float text_scale) {
  LayerState& state = State();
  // Written as a negated comparison so that a NaN scale is refused along with zero and negative
  // ones; a backend may divide by it. Returning here leaves the line offsets in place for the next
  // text call.
  if (state.pass == Pass::kNone || text.empty() || !font || !(text_scale > 0.0f)) return;
  Backend().Text(text, *font, x, y, colour, state.line_offsets, state.line_advance, text_scale);
  // The offsets belonged to this text only; without the clear, the next text would be shifted by
  // them.
  state.line_offsets.clear();
}

void PrepareText2D(const std::shared_ptr<SpriteFont>& font) {
  // Needs an open pass like real text, but neither uses nor clears the pending line offsets.
  if (State().pass == Pass::kNone || !font) return;
  Backend().PrepareText(*font);
}

void PrepareImage2D(const std::shared_ptr<Texture2D>& texture) {
  if (State().pass == Pass::kNone || !texture) return;
  Backend().PrepareImage(*texture);
}

void DrawText2DNarrow(Vec2 position, const std::shared_ptr<SpriteFont>& font, std::string_view text,
                      Color colour) {
  // The widened string is a temporary that lives until this call returns, so the view passed down
  // stays valid throughout the draw.
  DrawText2D(WidenSigned(text), font, position.x, position.y, colour);
}

// The caller fills the live vector before drawing. Entry 0 shifts the first line, and lines
// without an entry are not shifted.
std::vector<int32_t>& TextLineOffsets() {
  return State().line_offsets;
}

int32_t& TextLineAdvance() {
  return State().line_advance;
}

// --- Scissor ----------------------------------------------------------------------------------

void SetScissorTest2D(bool enabled) {
  Backend().ScissorTest(enabled);
}

void SetScissorRect2D(const ScissorRect& rect) {
  Backend().ScissorRect(rect);
}

// --- Textures ---------------------------------------------------------------------------------

Vec2 TextureSize(const std::shared_ptr<Texture2D>& texture) {
  if (!texture) return {};
  return Backend().TextureSize(*texture);
}

std::shared_ptr<Texture2D> LoadUiTexture(Content::ContentLoader<Texture2D>* loader,
                                         const std::string& name) {
  // Refused here so that a backend may use the loader without testing it.
  if (loader == nullptr) return nullptr;
  return Backend().LoadUiTexture(loader, name);
}

// --- Pure helpers -----------------------------------------------------------------------------

Math::Vec3 PlanePoint(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth,
                      float x, float y) {
  // Position as a fraction of the reference screen: 0 lands on the top-left corner and 1 on the
  // bottom-right. With corners at x -4 and 4, a quarter of the way across gives -4 - (-8) * 0.25 =
  // -2. Values outside the screen extend past the corners.
  const float u = x / kReferenceWidth;
  const float v = y / kReferenceHeight;
  return {top_left.x - (top_left.x - bottom_right.x) * u, depth,
          top_left.z - (top_left.z - bottom_right.z) * v};
}

bool HitTestPlaneRect(Vec2 top_left, const Math::Vec3& plane_top_left,
                      const Math::Vec3& plane_bottom_right, float depth, Vec2 bottom_right,
                      int32_t pointer_x, int32_t pointer_y,
                      const std::shared_ptr<sg::Camera>& camera) {
  if (!camera) return false;
  const Vec2 corners[4] = {{top_left.x, top_left.y},
                           {bottom_right.x, top_left.y},
                           {bottom_right.x, bottom_right.y},
                           {top_left.x, bottom_right.y}};
  // Start values that the first corner replaces, provided its coordinates lie within 65536 of the
  // origin.
  float min_x = 65536.0f, min_y = 65536.0f, min_z = 65536.0f;
  float max_x = -65536.0f, max_y = -65536.0f, max_z = -65536.0f;
  Math::Vec4 points[4];
  for (int i = 0; i < 4; ++i) {
    Math::Vec3 w =
        PlanePoint(plane_top_left, plane_bottom_right, depth, corners[i].x, corners[i].y);
    points[i] = {w.x, w.y, w.z, 1.0f};
    min_x = std::min(min_x, w.x);
    min_y = std::min(min_y, w.y);
    min_z = std::min(min_z, w.z);
    max_x = std::max(max_x, w.x);
    max_y = std::max(max_y, w.y);
    max_z = std::max(max_z, w.z);
  }

  // Must precede both matrix reads below, so that projection and its inverse come from the same
  // camera state.
  camera->Refresh();
  const Math::Matrix4& view_projection = camera->ViewProjection();
  float nearest = std::numeric_limits<float>::infinity();
  for (const Math::Vec4& point : points) {
    const float w = Column(point, view_projection, 3);
    // w is the distance in front of the camera: a corner at or behind it has no usable depth.
    if (!(w > 0.0f)) return false;
    const float d = Column(point, view_projection, 2) / w;
    // Rejects corners in front of the near plane, and NaN too, because the comparison is negated.
    if (!(d >= 0.0f)) return false;
    // The pointer is later unprojected at the depth of the corner closest to the camera.
    nearest = std::min(nearest, d);
  }

  // Pointer coordinates are in reference units: 0 maps to -1 and the full width to 1. The y axis
  // is flipped, as it points down on screen and up in clip space.
  const float nx = static_cast<float>(pointer_x) / kReferenceWidth * 2.0f - 1.0f;
  const float ny = 1.0f - static_cast<float>(pointer_y) / kReferenceHeight * 2.0f;
  const Math::Vec4 pointer{nx, ny, nearest, 1.0f};
  const Math::Matrix4& inverse = camera->InverseViewProjection();
  const float w = Column(pointer, inverse, 3);
  if (w == 0.0f) return false;
  const float x = Column(pointer, inverse, 0) / w;
  const float z = Column(pointer, inverse, 2) / w;
  // The plane lies at constant y, so only x and z decide. The edges count as inside.
  return min_x <= x && x <= max_x && min_z <= z && z <= max_z;
}

Color LerpColor(Color from, Color to, float t) {
  auto channel = [t](uint8_t a, uint8_t b) {
    const float value = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t;
    // The low eight bits are kept, not clamped. Halfway from 0 to 255 is 127.5, stored as 127;
    // with t = 2, going from 0 to 200 gives 400, stored as 144.
    return static_cast<uint8_t>(static_cast<uint32_t>(SaturatingInt32(value)) & 0xFFu);
  };
  return {channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b),
          channel(from.a, to.a)};
}

// Forgets the open pass without sending End to the backend, and leaves the backend installed.
void Reset2DState() {
  LayerState& state = State();
  state.pass = Pass::kNone;
  state.line_offsets.clear();
  state.line_advance = kDefaultTextLineAdvance;
}

}  // namespace Graphics
