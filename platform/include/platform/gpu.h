#pragma once
// A thin device with Direct3D 9's shape over OpenGL 3.3 core: the adapter with its capability
// tests, and the device with its back buffer, present, the lost/reset protocol, its states and
// draws. The device's own additions have headers of their own beside this one: its kept layers
// (platform/gpu/kept_layers.h), frame reads (frame_reads.h), recording (draw_recorder.h) and
// counts (draw_counter.h). Every call runs on the main thread, with the window's GL context
// current.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu_resources.h"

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

inline constexpr uint32_t kClearTarget = 0x1;
inline constexpr uint32_t kClearZBuffer = 0x2;
inline constexpr uint32_t kClearStencil = 0x4;

class Bindings;
class Device;
class DeviceTestAccess;
class DrawCounter;
class DrawRecorder;
class DrawState;
class FrameReads;
class KeptLayers;
class RasterPacer;
class RenderTargets;
class ScaledScene;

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

// Whether the device can draw now, and the lost/reset protocol's way back to it. Main thread.
class DeviceStatus {
 public:
  // robustness: the driver tells of a reset of the context, which ends the device.
  explicit DeviceStatus(bool robustness) : robustness_(robustness) {}
  // As Device::TestCooperativeLevel.
  Result Test();
  bool CanDraw() const { return state_ == State::kOperational; }
  // Why a reset cannot be tried now (lost, or a driver error), or none.
  std::optional<Result> ResetRefusal() const;
  // Whether the reset being tried is to fail (tests stand in for a driver that refuses); the
  // device is not reset then.
  bool ResetFails();
  // The back buffer was made again (the device can draw) or could not be (not reset until a
  // reset succeeds).
  void SetRebuilt(bool rebuilt);

 private:
  // Tests stand in for what a driver may do to a device: a loss, resets that fail, an internal
  // error (tests/support/gpu_test_access.h).
  friend class DeviceTestAccess;
  enum class State { kOperational, kLost, kNotReset, kDriverError };

  State state_ = State::kOperational;
  int lost_checks_ = 0;     // checks a lost device still answers lost
  int failing_resets_ = 0;  // resets to refuse before one is tried
  bool robustness_ = false;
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

  const PresentParameters& Parameters() const;
  // Whether the driver took the wish for vertical sync at the last creation or reset.
  bool SwapIntervalSet() const;
  bool InScene() const { return in_scene_; }
  // The framebuffer to draw the frame into (multisampled when the parameters ask for it); 0,
  // the window's own, while the device draws straight to the window.
  uint32_t BackBufferFramebuffer() const;

  // Draw straight into the window instead of an off-screen back buffer that Present copies
  // there, whenever that shows the same: no multisampling, the window's drawable as large as
  // the back buffer, a window framebuffer with depth and stencil, and a swap that keeps the
  // window's back buffer (Mesa's software renderers, where the copy costs most). Checked again
  // at every Present and Reset, so a resized window falls back to the copy.
  void SetDrawToWindow(bool on);
  bool DrawsToWindow() const;
  // Whether the renderer shades on the CPU (a software one), where every pixel not drawn again
  // pays.
  bool SoftwareRenderer() const { return adapter_.SwapKeepsBackBuffer(); }

  // The 3D scene at a lower resolution than the back buffer, with the 2D layer still drawn at
  // full size over it. The scale is the part of the back buffer's width and height the scene is
  // drawn at (clamped to kMinSceneScale..1); it takes effect at the next BeginScaledScene.
  void SetSceneScale(float scale);
  float SceneScale() const;
  static constexpr float kMinSceneScale = 0.25f;
  // Presented frames an off-screen copy may go unused before it is let go: a kept layer and a
  // kept look (counting only the frames that drew the 3D scene), and the reduced scene's target
  // and stretch once the scene is back at full size.
  static constexpr uint64_t kFramesUnused = 30;
  // Marks the frame being drawn as one whose cost says nothing about the scene's steady cost
  // (the scene hidden or warming up, a screen just changed), so the scale is not judged by it.
  // new_scene: a new screen, so the scale learnt for the last one no longer holds; the screen
  // starts at full size with this very frame.
  void MarkFrameUnsteady(bool new_scene = false);
  // Whether the frame just drawn was marked (or began a new scene); forgets the mark.
  bool TakeFrameUnsteady();
  bool TakeNewScene();
  // Below scale 1: the draws until EndScaledScene go to the scaled size, with viewports and
  // scissors still given in back-buffer pixels. A single-sampled back buffer takes them in its
  // own lower left corner (the driver's shaders built for it serve the scaled scene too); a
  // multisampled one gives way to an off-screen colour and depth target, single-sampled. False,
  // and nothing changes, at scale 1, while the device cannot draw, or when the target cannot be
  // made. Every frame that draws the 3D scene calls it, at any scale: a frame presented without
  // it (a screen that hides the scene) neither uses nor ages the kept layers and looks.
  [[nodiscard]] bool BeginScaledScene();
  // Stretches the scaled scene over the whole back buffer with linear filtering and draws to
  // the back buffer again. From the corner only the part of the scene that changed since the
  // last frame is stretched again (with the kept layers most of a scene stays as it was, and a
  // whole stretch costs more than the pixels a reduced scene saves). A multisampled back
  // buffer's scene takes two copies: the stretch and the copy into every sample.
  void EndScaledScene();
  // The draws of the scaled scene until EndChangedArea change only that area (back-buffer
  // pixels, as a scissor; empty: none). Draws outside such a span may change any pixel.
  void BeginChangedArea(const ScissorRect& area);
  void EndChangedArea();

  // Kept layers: copies of the target as drawn so far that a later frame puts back
  // (platform/gpu/kept_layers.h). Up to kKeptLayers - 1 are kept, kKeptLayers while one is kept
  // ahead; up to kKeptLooks looks of them.
  static constexpr size_t kKeptLayers = 4;
  static constexpr size_t kKeptLooks = 8;
  KeptLayers& Layers() { return *layers_; }
  const KeptLayers& Layers() const { return *layers_; }
  // The presented frame and the back buffer read back (platform/gpu/frame_reads.h).
  FrameReads& Reads() { return *reads_; }
  // Draws folded into fingerprints instead of made (platform/gpu/draw_recorder.h).
  DrawRecorder& Recorder() { return *recorder_; }
  // What the draws cost, for benchmarks (platform/gpu/draw_counter.h).
  DrawCounter& Counter() { return *counter_; }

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
  // Tests reach what only they need (tests/support/gpu_test_access.h).
  friend class DeviceTestAccess;
  // clip_control: the clip space's y may point down.
  Device(Window& window, const Direct3D& adapter, const PresentParameters& parameters,
         bool robustness, bool clip_control);

  // Lets go of the back buffer and everything drawn over it: the scaled scene's targets, the
  // kept layers and looks.
  void DestroyTargets();
  // The back buffer made again for the parameters in force (the way to the window may have
  // changed); false, the device not reset, when it cannot be.
  [[nodiscard]] bool Rebuild();
  // A draw is made: counted, and the scaled scene's changed part grows by it.
  void Drawing();
  // Test hooks: primitives to a batch handed to a software renderer's rasterizer
  // (RasterPacer), and whether the reduced scene's target or kept stretch is held.
  void SetRasterBatch(uint64_t primitives);
  bool HoldsReducedScene() const;

  Window& window_;
  const Direct3D& adapter_;
  DeviceStatus status_;
  bool in_scene_ = false;
  std::unique_ptr<DrawState> states_;
  std::unique_ptr<Bindings> bindings_;
  std::unique_ptr<DrawCounter> counter_;
  std::unique_ptr<RenderTargets> targets_;
  std::unique_ptr<ScaledScene> scene_;
  std::unique_ptr<KeptLayers> layers_;
  std::unique_ptr<FrameReads> reads_;
  std::unique_ptr<DrawRecorder> recorder_;
  std::unique_ptr<RasterPacer> pacer_;
};

}  // namespace platform::gpu
