/*
 * Turns drawing through the 2D layer into data a test can compare. Each drawing override copies
 * its arguments into one DrawCall and appends it to a single list, so the order between passes,
 * scissor changes and shapes is kept along with the values. Texture loads go the other way: the
 * test fills a map of fakes beforehand and the layer asks for them by name. The recorder must
 * exist before the code under test draws, and two must not overlap, because the destructor
 * installs a null backend and not the previous one.
 */
#pragma once
// A 2D-layer backend that records every call it gets, and stand-in textures for it: the texture
// type belongs to the texture layer, so a fake record stands behind each texture pointer (the
// aliasing constructor keeps it alive) and only this backend ever looks at it.

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/draw2d.h"

namespace testing_support {

struct FakeTexture {
  std::string name;
  float width = 0.0f;
  float height = 0.0f;
};

// No Texture2D is constructed here: the pointer is the FakeTexture's address under another type.
// It shares ownership with the FakeTexture, so the last release destroys that record and no
// texture destructor runs.
inline std::shared_ptr<Graphics::Texture2D> MakeFakeTexture(std::string name, float width,
                                                            float height) {
  auto fake = std::make_shared<FakeTexture>(FakeTexture{std::move(name), width, height});
  return std::shared_ptr<Graphics::Texture2D>(fake,
                                              reinterpret_cast<Graphics::Texture2D*>(fake.get()));
}

// Undoes the cast of MakeFakeTexture, so the reference must come from there; a real texture would
// be read as a name and two floats that it does not hold.
inline const FakeTexture& FakeOf(const Graphics::Texture2D& texture) {
  return *reinterpret_cast<const FakeTexture*>(&texture);
}

// One flat record serves all kinds. An override fills only the fields its kind uses and the rest
// keep their defaults, so a zero or empty field may simply mean that the kind does not carry it.
struct DrawCall {
  enum Kind {
    kBeginFlat,
    kBeginOnPlane,
    kEnd,
    kLine,
    kRect,
    kImage,
    kText,
    kScissorTest,
    kScissorRect
  };
  Kind kind = kEnd;
  Graphics::Color colour;
  // Lines: x1, y1, x2, y2. Passes: the flat pass's reference size in width and height.
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  float source_x = 0.0f, source_y = 0.0f, source_width = 0.0f, source_height = 0.0f;
  bool flag = false;    // a filled rectangle; the scissor test switched on
  std::string texture;  // the fake texture's name
  std::u16string text;
  // The address of the caller's font, for identity checks; reading through it needs the font to be
  // alive still.
  const Graphics::SpriteFont* font = nullptr;
  std::vector<int32_t> line_offsets;
  int32_t line_advance = 0;
  float text_scale = 1.0f;
  Graphics::ScissorRect scissor;
  Math::Vec3 plane_top_left, plane_bottom_right;
  float depth = 0.0f;
  sg::Camera* camera = nullptr;
};

// Installs itself as the backend (and starts from a closed layer) for its lifetime.
class RecordingDraw2D : public Graphics::Draw2DBackend {
 public:
  // The layer is reset before this recorder is installed and, in the destructor, after it is
  // removed, so nothing a reset does can reach the recorded calls.
  RecordingDraw2D() {
    Graphics::Reset2DState();
    Graphics::SetDraw2DBackend(this);
  }
  ~RecordingDraw2D() override {
    Graphics::SetDraw2DBackend(nullptr);
    Graphics::Reset2DState();
  }
  RecordingDraw2D(const RecordingDraw2D&) = delete;
  static DrawCall Call(DrawCall::Kind kind) {
    DrawCall call;
    call.kind = kind;
    return call;
  }
  RecordingDraw2D& operator=(const RecordingDraw2D&) = delete;

  void BeginFlat(float reference_width, float reference_height) override {
    DrawCall call = Call(DrawCall::kBeginFlat);
    call.width = reference_width;
    call.height = reference_height;
    calls.push_back(call);
  }
  void BeginOnPlane(const Math::Vec3& top_left, const Math::Vec3& bottom_right, float depth,
                    sg::Camera* camera) override {
    DrawCall call = Call(DrawCall::kBeginOnPlane);
    call.plane_top_left = top_left;
    call.plane_bottom_right = bottom_right;
    call.depth = depth;
    call.camera = camera;
    calls.push_back(call);
  }
  void End() override { calls.push_back(Call(DrawCall::kEnd)); }
  void Line(Graphics::Color colour, float x1, float y1, float x2, float y2) override {
    DrawCall call = Call(DrawCall::kLine);
    call.colour = colour;
    call.x = x1;
    call.y = y1;
    // The end point itself, not an extent: a line from (10, 20) to (30, 50) is kept as width 30
    // and height 50, not 20 and 30.
    call.width = x2;
    call.height = y2;
    calls.push_back(call);
  }
  void Rect(Graphics::Color colour, float x, float y, float width, float height,
            bool filled) override {
    DrawCall call = Call(DrawCall::kRect);
    call.colour = colour;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    call.flag = filled;
    calls.push_back(call);
  }
  void Image(Graphics::Color colour, const Graphics::Texture2D& texture, float x, float y,
             float width, float height, float source_x, float source_y, float source_width,
             float source_height) override {
    DrawCall call = Call(DrawCall::kImage);
    call.colour = colour;
    call.texture = FakeOf(texture).name;
    call.x = x;
    call.y = y;
    call.width = width;
    call.height = height;
    call.source_x = source_x;
    call.source_y = source_y;
    call.source_width = source_width;
    call.source_height = source_height;
    calls.push_back(call);
  }
  void Text(std::u16string_view text, const Graphics::SpriteFont& font, float x, float y,
            Graphics::Color colour, std::span<const int32_t> line_offsets, int32_t line_advance,
            float text_scale) override {
    DrawCall call = Call(DrawCall::kText);
    call.text = text;
    call.font = &font;
    call.x = x;
    call.y = y;
    call.colour = colour;
    call.line_offsets.assign(line_offsets.begin(), line_offsets.end());
    call.line_advance = line_advance;
    call.text_scale = text_scale;
    calls.push_back(call);
  }
  void ScissorTest(bool enabled) override {
    DrawCall call = Call(DrawCall::kScissorTest);
    call.flag = enabled;
    calls.push_back(call);
  }
  void ScissorRect(const Graphics::ScissorRect& rect) override {
    DrawCall call = Call(DrawCall::kScissorRect);
    call.scissor = rect;
    calls.push_back(call);
  }
  // Answers from the fake's own numbers and leaves no record, so measuring a texture does not
  // disturb the expected call order.
  Graphics::Vec2 TextureSize(const Graphics::Texture2D& texture) override {
    return {FakeOf(texture).width, FakeOf(texture).height};
  }
  std::shared_ptr<Graphics::Texture2D> LoadUiTexture(Content::ContentLoader<Graphics::Texture2D>*,
                                                     const std::string& name) override {
    // Logged before the lookup, so failed and repeated requests show up too: asking twice for an
    // unregistered name gives two entries and two nulls.
    loads.push_back(name);
    auto found = textures.find(name);
    return found != textures.end() ? found->second : nullptr;
  }

  // The calls of one kind, in order.
  std::vector<DrawCall> Of(DrawCall::Kind kind) const {
    std::vector<DrawCall> picked;
    for (const DrawCall& call : calls) {
      if (call.kind == kind) picked.push_back(call);
    }
    return picked;
  }
  // Reduces the list to its order: a flat pass with one rectangle gives kBeginFlat, kRect, kEnd.
  std::vector<DrawCall::Kind> Kinds() const {
    std::vector<DrawCall::Kind> kinds;
    for (const DrawCall& call : calls) kinds.push_back(call.kind);
    return kinds;
  }

  std::vector<DrawCall> calls;
  // What LoadUiTexture answers by name; other names fail.
  std::map<std::string, std::shared_ptr<Graphics::Texture2D>> textures;
  std::vector<std::string> loads;
};

}  // namespace testing_support
