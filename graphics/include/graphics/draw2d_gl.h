#pragma once
// The 2D layer's GL backend: the vertices of every 2D draw, built on the CPU by pure functions,
// and the draws through the uber effect's "Render2D" technique on the graphics device.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/math3d.h"
#include "graphics/draw2d.h"
#include "platform/gpu_resources.h"

namespace Graphics {

class GraphicsDevice;

// Six floats, as the 2D vertex declaration reads them: back-buffer pixels, z = w = 1, texcoords.
struct Vertex2D {
  float x = 0.0f;
  float y = 0.0f;
  float z = 1.0f;
  float w = 1.0f;
  float u = 0.0f;
  float v = 0.0f;
  bool operator==(const Vertex2D&) const = default;
};
static_assert(sizeof(Vertex2D) == 24);

// Back-buffer pixels per reference unit.
struct Scale2D {
  float x = 1.0f;
  float y = 1.0f;
};

// The text vertex buffer: kMaxTextGlyphs glyphs of six vertices.
inline constexpr size_t kTextVerticesPerGlyph = 6;
inline constexpr size_t kTextVertexBufferBytes =
    kMaxTextGlyphs * kTextVerticesPerGlyph * sizeof(Vertex2D);

std::array<Vertex2D, 2> LineVertices(Scale2D scale, float x1, float y1, float x2, float y2);
// Strip order: top left, top right, bottom left, bottom right.
std::array<Vertex2D, 4> RectVertices(Scale2D scale, float x, float y, float width, float height);
// The destination shifted by half a reference unit up and left before scaling, so texels land on
// pixels; the source rectangle in texels of a texture_width x texture_height texture.
std::array<Vertex2D, 4> ImageVertices(Scale2D scale, float x, float y, float width, float height,
                                      float source_x, float source_y, float source_width,
                                      float source_height, float texture_width,
                                      float texture_height);

// The glyph quads of a text (six vertices each) into out, the pen kept in whole pixels. CR starts
// the next line (its x offset when one is given, else x; line_advance lower), LF is skipped, a
// character without a glyph or with an empty one moves the pen by the font's base. Writes at
// most out.size() / 6 glyphs: the rest of a longer text is cut. Returns the glyphs written.
int32_t BuildTextVertices(std::u16string_view text, const SpriteFont& font, float x, float y,
                          Scale2D scale, std::span<const int32_t> line_offsets,
                          int32_t line_advance, std::span<Vertex2D> out);

// The 2D layer draws on this device from now on (its GL backend installed); null draws nothing.
// The renderer calls it when it is made.
void Set2DDevice(GraphicsDevice* device);

class Draw2DGL final : public Draw2DBackend {
 public:
  explicit Draw2DGL(GraphicsDevice& device) : device_(device) {}
  ~Draw2DGL() override;

  void BeginFlat(float reference_width, float reference_height) override;
  void BeginOnPlane(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth,
                    sg::Camera* camera) override;
  void End() override;
  void Line(Color colour, float x1, float y1, float x2, float y2) override;
  void Rect(Color colour, float x, float y, float width, float height, bool filled) override;
  void Image(Color colour, const Texture2D& texture, float x, float y, float width, float height,
             float source_x, float source_y, float source_width, float source_height) override;
  void OpaqueImage(const Texture2D& texture, float x, float y, float width, float height,
                   float source_x, float source_y, float source_width,
                   float source_height) override;
  void Text(std::u16string_view text, const SpriteFont& font, float x, float y, Color colour,
            std::span<const int32_t> line_offsets, int32_t line_advance, float text_scale) override;
  void PrepareText(const SpriteFont& font) override;
  void PrepareImage(const Texture2D& texture) override;
  void ScissorTest(bool enabled) override;
  void ScissorRect(const Graphics::ScissorRect& rect) override;
  Vec2 TextureSize(const Texture2D& texture) override;
  std::shared_ptr<Texture2D> LoadUiTexture(Content::ContentLoader<Texture2D>* loader,
                                           const std::string& name) override;

  // The text vertex buffer around a device reset.
  void ReleaseTextBuffer() { text_buffer_.reset(); }
  void CreateTextBuffer();
  const std::shared_ptr<platform::gpu::VertexBuffer>& TextBuffer() const { return text_buffer_; }
  Scale2D Scale() const { return scale_; }

 private:
  // Whether the open pass can draw (a plane pass without a camera draws nothing).
  bool Drawing() const { return begun_ && !skip_; }
  void DrawUP(platform::gpu::PrimitiveType type, uint32_t primitives,
              std::span<const Vertex2D> vertices, Color colour, bool colour_only);
  // The text buffer's first triangles in the colour, from the font's page, within area (none:
  // unknown).
  void DrawTextTriangles(const SpriteFont& font, Color colour, uint32_t triangles,
                         const std::optional<platform::gpu::ScissorRect>& area = std::nullopt);
  // On a plane, the back-buffer pixels the vertices can reach (a reduced scene is stretched
  // again only there); none in a flat pass or where it cannot be told.
  std::optional<platform::gpu::ScissorRect> PlaneArea(std::span<const Vertex2D> vertices) const;
  // The plane pass's mapping of 2D pixels to clip space, as the shader does it.
  struct Plane {
    bool on = false;
    Math::Vec3 top_left;
    Math::Vec3 bottom_right;
    float depth = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
    Math::Matrix4 view_projection;
  };

  GraphicsDevice& device_;
  Scale2D scale_;
  bool begun_ = false;
  bool skip_ = false;
  Plane plane_;
  std::shared_ptr<platform::gpu::VertexBuffer> text_buffer_;
};

}  // namespace Graphics
