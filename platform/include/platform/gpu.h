#pragma once
// A thin device with Direct3D 9's shape over OpenGL 3.3 core: the adapter with its capability
// tests, and the device with its off-screen back buffer, present, and the lost/reset protocol.
// Every call runs on the main thread, with the window's GL context current.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gpu_resources.h"
#include "platform/scene_changes.h"

namespace platform {
class Window;
}

namespace platform::gpu {

enum class Result {
  kOk,
  kDeviceLost,           // not usable now; test again later
  kDeviceNotReset,       // usable again after a successful Reset
  kDriverInternalError,  // the driver failed; the program should end
  kInvalidCall,          // the request cannot be met (bad parameters, failed reset)
  kNotAvailable,
};

enum class PresentInterval { kImmediate, kOne, kTwo, kThree, kFour };

// The shell's swap interval as a presentation interval: 0 immediate, 1..3 that many vertical
// blanks, anything else four.
PresentInterval IntervalFromSwapInterval(int swap_interval);

struct PresentParameters {
  uint32_t back_buffer_width = 0;  // pixels
  uint32_t back_buffer_height = 0;
  uint32_t back_buffer_count = 2;
  uint32_t multisample_type = 0;     // sample count; 0 = none
  uint32_t multisample_quality = 0;  // quality level: the level count - 1
  bool windowed = true;
  bool auto_depth_stencil = true;  // 24-bit depth, 8-bit stencil
  PresentInterval presentation_interval = PresentInterval::kOne;

  bool operator==(const PresentParameters&) const = default;
};

// GL facts that stand for the adapter's capabilities.
struct AdapterFacts {
  int gl_version = 0;                 // major * 10 + minor
  int glsl_version = 0;               // 330 for "3.30"
  bool s3tc = false;                  // block-compressed (DXT) textures
  bool colour_render_target = false;  // RGBA8 can be rendered to
  int max_vertex_attribs = 0;
  int max_texture_units = 0;
  bool hardware_vertex_processing = true;
  bool pure_device = true;
  std::string description;  // GL_RENDERER: the adapter's name for the machine description
  uint32_t vendor_id = 0;   // PCI ids; 0 for a software renderer or when nothing can tell
  uint32_t device_id = 0;
};

// A capability the game cannot run without, as the box that refuses the adapter.
struct Refusal {
  std::string_view text;
  std::string_view title;
};

// The first missing capability, in the order the device checks them, or none.
std::optional<Refusal> FindAdapterRefusal(const AdapterFacts& facts);

// Shows the refusal box when a capability is missing; true when the adapter will do.
[[nodiscard]] bool CheckAdapterCapabilities(const AdapterFacts& facts);

// What the draws between Device::StartCounting and StopCounting cost. The driver's counts are 0
// where it cannot count (no GL_ARB_pipeline_statistics_query).
struct DrawCounts {
  uint64_t draws = 0;              // draw calls
  uint64_t copies = 0;             // whole-frame copies: resolves and blits to the window
  uint64_t primitives = 0;         // primitives submitted (driver)
  uint64_t fragments = 0;          // fragment shader runs (driver)
  uint64_t samples_passed = 0;     // samples that passed the depth test (driver)
  bool driver_statistics = false;  // whether primitives and fragments were counted
};

inline constexpr uint32_t kClearTarget = 0x1;
inline constexpr uint32_t kClearZBuffer = 0x2;
inline constexpr uint32_t kClearStencil = 0x4;

class Device;
class DeviceTestAccess;
class KeptLayers;
class KeptLooks;
class RasterPacer;

// The adapter behind the window's GL context.
class Direct3D {
 public:
  // Reads the GL facts; null when the window has no 3.3 core context.
  static std::unique_ptr<Direct3D> Create(Window& window);

  const AdapterFacts& Facts() const { return facts_; }
  // The desktop size of the window's display; false when it cannot be read.
  [[nodiscard]] bool GetAdapterDisplayMode(int* width, int* height) const;
  // Whether a back buffer of 8-bit RGB can be drawn to.
  bool CheckDeviceType() const;
  // The quality-level count for the sample count, or none when colour and depth-stencil cannot
  // both be multisampled that way. GL has no quality levels: a supported count has one.
  std::optional<uint32_t> CheckDeviceMultiSampleType(uint32_t samples) const;
  // Creates the device's back buffer for the parameters; null with the reason on failure.
  std::unique_ptr<Device> CreateDevice(const PresentParameters& parameters, Result* result);
  // Whether the window's own framebuffer has depth and stencil a device could draw with.
  bool WindowHasDepthStencil() const { return window_depth_stencil_; }
  // Whether the renderer is known to show a frame by copying the window's back buffer, which
  // then still holds the frame after the swap.
  bool SwapKeepsBackBuffer() const { return software_swap_; }
  // Whether the driver counts fragment-shader runs and primitives.
  bool PipelineStatistics() const { return pipeline_statistics_; }

 private:
  explicit Direct3D(Window& window) : window_(window) {}

  Window& window_;
  AdapterFacts facts_;
  std::vector<int> colour_samples_;
  std::vector<int> depth_samples_;
  int max_samples_ = 0;
  bool exact_sample_counts_ = false;
  bool window_depth_stencil_ = false;
  bool software_swap_ = false;
  bool pipeline_statistics_ = false;
};

class Device {
 public:
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // kOk, or why the device cannot draw now: lost (wait), not reset (Reset it), driver error.
  Result TestCooperativeLevel();
  // Rebuilds the back buffer for the parameters. On failure the device stays not reset and the
  // old parameters stay in force.
  Result Reset(const PresentParameters& parameters);
  // Resolves the back buffer and shows it in the window, scaled to the client area.
  Result Present();
  Result BeginScene();
  Result EndScene();
  // Clears the back buffer: colour as 0xAARRGGBB, depth 0..1, stencil.
  Result Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil);

  // The last presented frame scaled to width x height into rgb (width * height * 3 bytes,
  // bottom row first).
  [[nodiscard]] bool ReadFrame(int width, int height, uint8_t* rgb);
  // The same frame as BGRA8 (width * height * 4 bytes, bottom row first, alpha as drawn).
  [[nodiscard]] bool ReadFrameBgra(int width, int height, uint8_t* bgra);
  // The back buffer as drawn so far, resolved when multisampled, at its own size: BGRA8
  // (Parameters() width * height * 4 bytes, bottom row first, alpha as drawn).
  [[nodiscard]] bool ReadBackBuffer(uint8_t* bgra);
  // The size Present stretches the frame to: the window's drawable, in pixels.
  void PresentSize(int* width, int* height) const;

  const PresentParameters& Parameters() const { return parameters_; }
  // Whether the driver took the wish for vertical sync at the last creation or reset.
  bool SwapIntervalSet() const { return swap_interval_set_; }
  bool InScene() const { return in_scene_; }
  // The framebuffer to draw the frame into (multisampled when the parameters ask for it); 0,
  // the window's own, while the device draws straight to the window.
  uint32_t BackBufferFramebuffer() const { return draw_framebuffer_; }

  // Draw straight into the window instead of an off-screen back buffer that Present copies
  // there, whenever that shows the same: no multisampling, the window's drawable as large as
  // the back buffer, a window framebuffer with depth and stencil, and a swap that keeps the
  // window's back buffer (Mesa's software renderers, where the copy costs most). Checked again
  // at every Present and Reset, so a resized window falls back to the copy.
  void SetDrawToWindow(bool on);
  bool DrawsToWindow() const { return direct_; }

  // The 3D scene at a lower resolution than the back buffer, with the 2D layer still drawn at
  // full size over it. The scale is the part of the back buffer's width and height the scene is
  // drawn at (clamped to kMinSceneScale..1); it takes effect at the next BeginScaledScene.
  void SetSceneScale(float scale);
  float SceneScale() const { return scene_scale_; }
  // Presented frames an off-screen copy may go unused before it is let go: a kept layer and a
  // kept look (counting only the frames that drew the 3D scene), and the reduced scene's target
  // and stretch once the scene is back at full size.
  static constexpr uint64_t kFramesUnused = 30;
  // Marks the frame being drawn as one whose cost says nothing about the scene's steady cost
  // (the scene hidden or warming up, a screen just changed), so the scale is not judged by it.
  // new_scene: a new screen, so the scale learnt for the last one no longer holds; the screen
  // starts at full size with this very frame.
  void MarkFrameUnsteady(bool new_scene = false) {
    frame_unsteady_ = true;
    new_scene_ = new_scene_ || new_scene;
    if (new_scene) scene_scale_ = 1.0f;
  }
  // Whether the frame just drawn was marked (or began a new scene); forgets the mark.
  bool TakeFrameUnsteady() { return std::exchange(frame_unsteady_, false); }
  bool TakeNewScene() { return std::exchange(new_scene_, false); }
  // Below scale 1: the draws until EndScaledScene go to the scaled size, with viewports and
  // scissors still given in back-buffer pixels. A single-sampled back buffer takes them in its
  // own lower left corner (the driver's shaders built for it serve the scaled scene too); a
  // multisampled one gives way to an off-screen colour and depth target, single-sampled. False,
  // and nothing changes, at scale 1, while the device cannot draw, or when the target cannot be
  // made. Every frame that draws the 3D scene calls it, at any scale: a frame presented without
  // it (a screen that hides the scene) neither uses nor ages the kept layers and looks.
  [[nodiscard]] bool BeginScaledScene();
  // Stretches the scaled scene over the whole back buffer with linear filtering and draws to
  // the back buffer again. From the corner the stretch goes into a kept stretch (a colour copy of
  // the back buffer's size) that is copied back: only the part of the scene that changed since
  // the last frame is stretched again into it (with the kept layers most of a scene stays as it
  // was, and a whole stretch costs more than the pixels a reduced scene saves), and the corner's
  // right and top edges are copied one pixel outwards first where the stretch reaches them. The
  // corner is stretched straight from the back buffer: a copy of it out of the window, whose
  // colour has no alpha, would be drawn a pixel at a time. A multisampled back buffer's scene
  // takes two copies: the stretch and the copy into every sample.
  void EndScaledScene();
  // The draws of the scaled scene until EndChangedArea change only that area (back-buffer
  // pixels, as a scissor; empty: none). Draws outside such a span may change any pixel.
  void BeginChangedArea(const ScissorRect& area);
  void EndChangedArea();
  // Whether the renderer shades on the CPU (a software one), where every pixel not drawn again
  // pays.
  bool SoftwareRenderer() const { return adapter_.SwapKeepsBackBuffer(); }
  static constexpr float kMinSceneScale = 0.25f;

  // Recording: from BeginRecording to EndRecording draws are not made. Each folds what it would
  // draw with (program, textures, buffers and declaration by their content stamps, render and
  // sampler states, viewport, scissor, target size, its own arguments) and the uniform values
  // last handed to RecordValues into one fingerprint: equal fingerprints draw equal pixels.
  // RecordValues replaces the values recorded before, so values written over before a draw (a
  // pass begun with the last model's values, then given its own) leave no mark.
  void BeginRecording();
  uint64_t EndRecording();
  // The last recording's fingerprint without its textures and samplers: equal shapes cover the
  // same pixels at the same depths, whatever they sample.
  uint64_t RecordedShape() const { return record_.shape; }
  // The same for the draws that write depth alone (0: none does): equal ones leave the same
  // depth and stencil.
  uint64_t RecordedDepth() const { return record_.depth; }
  bool Recording() const { return record_.on; }
  void RecordValues(const void* bytes, size_t size);

  // Kept layers: copies of the target as drawn so far (colour, depth and stencil) that a later
  // frame puts back instead of drawing the same again; key names what a layer holds. Up to
  // kKeptLayers - 1 are kept, kKeptLayers while one is kept ahead of its use: storing a kept key
  // copies over that layer, another key takes a free place or that of the layer put back longest
  // ago. Storing is refused (false) for a multisampled target, while the device cannot draw, or
  // when the copy fails; restoring answers false, and changes nothing, unless a layer of that key
  // was stored from a target of the same kind and size. A reset or new targets drop every layer.
  // `spare` names a layer a new key never takes the place of, `ahead` one kept ahead (the key
  // stored, or one stored before), which is spared too (0: none). With an area (back-buffer
  // pixels, as a scissor), only that part of the layer is put back. KeepsLayer answers whether
  // RestoreLayer would find the key, without copying. `depth` names what the target's depth and
  // stencil hold (0: unnamed): layers stored under the same name from targets of the same kind
  // and size keep one copy of them. With `over`, the target is the kept layer it names put back
  // whole and drawn over only within its area: the new layer starts from that layer's copy and
  // takes only the area from the target (the whole target where that layer is gone or another
  // depth is kept). A layer neither stored nor put back over the last kFramesUnused presented
  // frames of the scene is let go: the layers of a scene gone (a moving camera, another screen) or
  // of a look that did not last hold memory a later frame needs. The latest store's spare and ahead
  // are kept while any layer is in use.
  static constexpr size_t kKeptLayers = 4;
  struct DrawnOver {
    uint64_t layer = 0;
    ScissorRect area;  // back-buffer pixels, as a scissor
  };
  [[nodiscard]] bool StoreLayer(uint64_t key, uint64_t spare = 0, uint64_t ahead = 0,
                                uint64_t depth = 0, const DrawnOver* over = nullptr);
  [[nodiscard]] bool RestoreLayer(uint64_t key, const ScissorRect* area = nullptr);
  // From here to EndLayerDrawing draws go into a new kept layer of `key` instead of the target:
  // the layer starts as the kept layer `from`, shares its depth and stencil (the same `depth`
  // name) and is kept as StoreLayer keeps one. Drawn over where it is kept, it spares the copy
  // of the target's colour, which has no alpha and so goes a pixel at a time. False, the target
  // still drawn into, where it cannot be: no such layer or another depth, a scaled scene, a
  // layer of the window and no means to draw it upside down as the window's memory holds it.
  [[nodiscard]] bool BeginLayerDrawing(uint64_t key, uint64_t from, uint64_t spare, uint64_t ahead,
                                       uint64_t depth);
  void EndLayerDrawing();
  bool KeepsLayer(uint64_t key) const;
  void DropLayer();
  // Lets go of the layer of that key, of whatever target it was kept from.
  void DropLayer(uint64_t key);
  bool HasLayer() const;
  // Kept looks: the colour of one area of a kept layer (back-buffer pixels, as a scissor), kept
  // under the layer's key apart from it, so that a layer that differs from that one only within
  // the area (the board under another lightmap) turns into it with one copy of the area instead
  // of being drawn again. A look is refused (false) for an area over half the layer or off it,
  // or where no layer of the key is kept from a target like the current one; up to kKeptLooks
  // are kept, a new one taking the place of the one used longest ago. TurnLayer copies the look
  // of `to` into the kept layer `from`, which from then on is the layer of `to` (`from` is no
  // longer kept): false, nothing changed, unless a look of `to` was kept from a layer of the
  // same size and kind over the whole area, and no layer of `to` is kept (put that back
  // instead). Looks neither kept nor turned to over the last kFramesUnused presented frames of
  // the scene are let go, as are all of them at DropLooks or new targets.
  static constexpr size_t kKeptLooks = 8;
  [[nodiscard]] bool KeepLook(uint64_t key, const ScissorRect& area);
  [[nodiscard]] bool TurnLayer(uint64_t from, uint64_t to, const ScissorRect& area);
  void DropLooks();
  // The memory the kept layers' colour, depth and stencil and the kept looks take.
  size_t KeptLayerBytes() const;

  // Counts the draws, copies and (where the driver can) primitives and fragment-shader runs
  // from now until StopCounting, which waits for the driver's answer. For benchmarks.
  void StartCounting();
  DrawCounts StopCounting();

  // --- Drawing: state kept as Direct3D keeps it and applied to GL when it changes. A reset
  // returns every state to its default and unbinds every object. Main thread. ---

  // kInvalidCall for a value the state does not take (the state keeps its value).
  Result SetRenderState(RenderState state, uint32_t value);
  uint32_t GetRenderState(RenderState state) const;
  Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value);
  uint32_t GetSamplerState(uint32_t sampler, SamplerState state) const;
  // Binds a texture to a sampler (0..15), making its GL object first when still pending. The
  // device holds a reference while bound; null unbinds.
  Result SetTexture(uint32_t sampler, std::shared_ptr<Texture> texture);
  Result SetVertexDeclaration(std::shared_ptr<VertexDeclaration> declaration);
  // Vertex data of a stream (0..3): the buffer, where its first vertex starts, its stride.
  Result SetStreamSource(uint32_t stream, std::shared_ptr<VertexBuffer> buffer, uint32_t offset,
                         uint32_t stride);
  Result SetIndices(std::shared_ptr<IndexBuffer> buffer);
  // The shader program the next draws run (effects set it at BeginPass).
  Result SetProgram(std::shared_ptr<Program> program);
  std::shared_ptr<Program> GetProgram() const;
  // kInvalidCall for a rectangle outside the back buffer.
  Result SetViewport(const Viewport& viewport);
  Viewport GetViewport() const;
  Result SetScissorRect(const ScissorRect& rect);
  ScissorRect GetScissorRect() const;

  // Draws with the bound program, declaration and streams; kInvalidCall when one is missing or
  // the draw reads past a buffer. A lost device draws nothing and answers kOk.
  Result DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count);
  Result DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t min_index,
                              uint32_t vertex_count, uint32_t start_index,
                              uint32_t primitive_count);
  // Vertices from memory, on stream 0 (which is empty afterwards).
  Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitive_count, const void* vertices,
                         uint32_t stride);

 private:
  friend class Direct3D;
  friend class KeptLayers;
  friend class KeptLooks;
  // Tests stand in for what a driver may do to a device: a loss, resets that fail, an internal
  // error (tests/support/gpu_test_access.h).
  friend class DeviceTestAccess;
  Device(Window& window, const Direct3D& adapter);

  struct DrawState;

  [[nodiscard]] bool Build(const PresentParameters& parameters);
  // Puts back the GL state a blit or read-back changed behind the draw state's back.
  void RestoreDrawState();
  // Copies the boxes (x0, y0, x1, y1) of one framebuffer to the other, unscaled; false when GL
  // refuses.
  [[nodiscard]] bool Blit(uint32_t from, uint32_t to, const std::array<int32_t, 4>& from_box,
                          const std::array<int32_t, 4>& to_box, uint32_t buffers);
  void DestroyTargets();
  void ApplySwapInterval(PresentInterval interval);
  void Resolve();
  // Whether the next frame can go straight to the window (see SetDrawToWindow).
  bool WantsDirect(const PresentParameters& parameters) const;
  bool HasTargets() const { return direct_ || draw_framebuffer_ != 0; }
  // Whether the target may be kept as a layer now: it can draw and has no samples.
  bool CanKeepLayers() const;
  bool HasDepth() const;
  // The off-screen framebuffers for the parameters.
  [[nodiscard]] bool BuildTargets(const PresentParameters& parameters);
  // The framebuffer draws go to now: the scaled scene's off-screen target while it has one,
  // else the back buffer.
  uint32_t TargetFramebuffer() const {
    if (layer_framebuffer_ != 0) return layer_framebuffer_;
    return scaled_ && !scene_in_corner_ ? scene_.framebuffer : draw_framebuffer_;
  }
  // A single-sampled colour target with the back buffer's depth-stencil, when it has one: the
  // scaled scene's and the kept layers'.
  struct PlainTarget {
    uint32_t framebuffer = 0;
    uint32_t colour = 0;  // a texture
    uint32_t depth = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool like_window = false;  // its colour laid out as the window's
  };
  // Makes the target at that size, with a depth-stencil when asked and the back buffer has one
  // (the draw target stays bound); false, with nothing kept, when it cannot be made.
  [[nodiscard]] bool BuildPlainTarget(PlainTarget& target, uint32_t width, uint32_t height,
                                      bool like_window, bool depth = true);
  static void DeletePlainTarget(PlainTarget& target);
  void DestroySceneTarget();
  // What a draw, clear or put-back of the scaled scene changed (none: anywhere).
  void SceneDrawn(const std::optional<ScissorRect>& area) {
    if (scaled_) scene_changes_.Drawn(area);
  }
  void SceneDrawn() { SceneDrawn(changed_area_); }
  // The targets a scaled scene of that size needs, kept from the frames before where they fit;
  // false when they cannot be made.
  [[nodiscard]] bool MakeSceneTarget(uint32_t width, uint32_t height);
  [[nodiscard]] bool MakeStretchTarget();
  // Stretches the scene from the corner into the kept stretch, only the changed area when the
  // stretch kept is of the frame before, and copies it to the back buffer.
  void StretchFromCorner(const std::optional<ScissorRect>& changed);
  // Linear filtering reads one pixel past the corner's right and top edges: they are given the
  // edges' own pixels, as a target of the scene's size would clamp its reads to them.
  void ClampSceneEdges();
  // Primitives to a batch handed to a software renderer's rasterizer (RasterPacer).
  void SetRasterBatch(uint64_t primitives);
  // The fingerprints the draws between BeginRecording and EndRecording fold into.
  struct Record {
    bool on = false;
    uint64_t hash = 0;    // what the draws would draw
    uint64_t shape = 0;   // the same without what they sample
    uint64_t values = 0;  // the uniform values last handed over
    uint64_t depth = 0;   // the shapes of the draws that write depth
    // Folds the draw state and a draw's own arguments in.
    void Draw(const DrawState& state, const uint32_t* arguments, size_t count);
  };
  // Reads the source framebuffer, stretched to width x height and single-sampled, in the pixel
  // format given.
  [[nodiscard]] bool ReadThrough(uint32_t source, int width, int height, uint32_t format,
                                 uint8_t* pixels);
  // Copies the source, stretched to width x height, into a new single-sampled framebuffer
  // (both made here; the caller deletes them either way); false when it cannot be drawn to.
  [[nodiscard]] bool CopyForReading(uint32_t source, int width, int height, uint32_t* framebuffer,
                                    uint32_t* renderbuffer);

  enum class State { kOperational, kLost, kNotReset, kDriverError };

  Window& window_;
  const Direct3D& adapter_;
  PresentParameters parameters_;
  State state_ = State::kOperational;
  int lost_checks_ = 0;     // checks a lost device still answers lost
  int failing_resets_ = 0;  // resets to refuse before one is tried
  bool in_scene_ = false;
  bool robustness_ = false;
  bool clip_control_ = false;  // the clip space's y may point down
  bool swap_interval_set_ = false;
  uint32_t draw_framebuffer_ = 0;
  uint32_t layer_framebuffer_ = 0;    // the kept layer drawn into (BeginLayerDrawing), or 0
  uint32_t resolve_framebuffer_ = 0;  // same as draw when not multisampled
  uint32_t colour_renderbuffer_ = 0;
  uint32_t depth_renderbuffer_ = 0;
  uint32_t resolve_renderbuffer_ = 0;
  bool draw_to_window_ = false;  // asked for
  bool direct_ = false;          // in force: draw_framebuffer_ is the window's (0)
  float scene_scale_ = 1.0f;
  bool scaled_ = false;           // a scaled scene is open
  bool scene_in_corner_ = false;  // in the back buffer's corner, stretched from there
  uint32_t scene_width_ = 0;      // the open scaled scene's size
  uint32_t scene_height_ = 0;
  bool frame_unsteady_ = false;
  bool new_scene_ = false;
  PlainTarget scene_;
  // The last stretch of the scene in the corner, as the back buffer held it, and the size of
  // the scene it was stretched from.
  PlainTarget stretched_;
  uint32_t stretched_width_ = 0;
  uint32_t stretched_height_ = 0;
  bool stretched_this_frame_ = false;
  uint64_t frames_at_full_size_ = 0;  // presented since the last scaled scene
  bool scene_begun_ = false;          // BeginScaledScene since the last present
  SceneChanges scene_changes_;
  std::optional<ScissorRect> changed_area_;  // set between BeginChangedArea and EndChangedArea
  Record record_;
  std::unique_ptr<KeptLayers> kept_layers_;
  std::unique_ptr<KeptLooks> kept_looks_;
  std::unique_ptr<RasterPacer> pacer_;
  bool counting_ = false;
  DrawCounts counts_;
  uint32_t queries_[3] = {};  // fragment-shader runs, primitives, samples passed
  std::unique_ptr<DrawState> draw_;
};

}  // namespace platform::gpu
