#pragma once
// The drawing device and the renderer: the uber effect, the vertex declarations of every draw
// path, the particle buffers, the screen capture, one 3D scene per call with multisampling on
// exactly while it is drawn, and the rebuild of the device objects around a device reset. Also
// the two run-time display changes of the graphics settings. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math3d.h"
#include "graphics/effect.h"
#include "graphics/layer_cache.h"
#include "graphics/screenshot.h"
#include "platform/gpu.h"
#include "scene/model_interface.h"

namespace sg {
class Camera;
class Scene;
class ModelNode;
}  // namespace sg

namespace Graphics {

class Draw2DGL;

// Stride in bytes of each vertex declaration's vertex.
inline constexpr uint32_t kVertex2DStride = 24;
inline constexpr uint32_t kParticleVertexStride = 28;
inline constexpr uint32_t kStaticVertexStride = 56;
inline constexpr uint32_t kLightmappedVertexStride = 64;
inline constexpr uint32_t kSkinnedVertexStride = 68;

// The particle buffers: 256 quads of four particle vertices, and six indices per quad.
inline constexpr uint32_t kParticleQuadsPerBatch = 256;
inline constexpr size_t kParticleVertexBufferBytes = 28672;
inline constexpr size_t kParticleIndexBufferBytes = 3072;

// The light SetLight reads. Nothing in the game puts a light into a scene's light list, so the
// effect's own light values stay in force.
struct Light {
  Color ambient{0, 0, 0, 255};
  Color diffuse{255, 255, 255, 255};
  Color specular{0, 0, 0, 0};  // red, green, blue; the fourth byte is the specular power
  Math::Vec3 direction{0.0f, 0.0f, -1.0f};
  bool enabled = false;
};

class GraphicsDevice {
 public:
  // Builds on the device the shell published (Shell::D3DDevice()).
  GraphicsDevice();
  // Builds on the given device (tests).
  explicit GraphicsDevice(platform::gpu::Device* device);
  virtual ~GraphicsDevice();
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  // Draws the scene's visible model nodes (the cull pass fills the list), then the frame's
  // particle quads. Nothing without a scene or a camera. With static layers on, in a scene that
  // clears its target and depth, the models that would draw exactly as in the frame before (the
  // leading opaque ones, and the blended ones drawn before any that changed) are put back from
  // a copy the device kept of them; only the others are drawn.
  virtual void RenderScene(sg::Scene* scene);
  // Keeps ahead the base layer the scene would get once the node, one of the kept opaque models
  // under the others (the board), samples what it samples now instead (another lightmap): the
  // node is drawn over the kept base and the result kept, so the frame in which the change comes
  // puts that back in place of drawing the node and keeping the base. Call before the frame's
  // scene with the node as it will be drawn (and set back after); the target is left to that
  // scene to draw whole. False when nothing was kept: layers off, a scene that does not clear,
  // the node not in the base or drawing another shape there.
  virtual bool KeepBaseAhead(sg::Scene* scene, sg::ModelNode& node);
  // On by default on a software renderer, where shading costs most.
  void SetStaticLayers(bool on);
  bool StaticLayers() const { return static_layers_; }
  // How the last scene was drawn: the models put back from a kept layer, and whether a layer
  // was drawn and kept again in that frame (tests and benchmarks).
  size_t LayerModels() const { return layered_.models; }
  bool LayerRebuilt() const { return layered_.rebuilt; }
  virtual void SetLight(const Light* light);
  // Releases the device objects a reset rebuilds; OnDeviceReset makes them again.
  virtual void OnDeviceLost();
  virtual void OnDeviceReset();

  // Screen size and aspect again from the current display mode.
  void ReadScreenSize();
  float ScreenWidth() const { return screen_width_; }
  float ScreenHeight() const { return screen_height_; }
  float Aspect() const { return aspect_; }
  sg::Scene* LastScene() const { return scene_; }
  // A scene going away while it is the last one drawn: the particle layer and the particle
  // batches read its camera until the next scene is drawn.
  void ForgetScene(const sg::Scene* scene) {
    if (scene_ == scene) scene_ = nullptr;
  }

  platform::gpu::Device* GpuDevice() const { return device_; }
  const std::shared_ptr<GDEffect>& UberEffect() const { return uber_effect_; }
  ScreenCapture& Capture() { return capture_; }

  // Null between a lost and a reset device.
  const std::shared_ptr<platform::gpu::VertexDeclaration>& Declaration2D() const {
    return declaration_2d_;
  }
  const std::shared_ptr<platform::gpu::VertexDeclaration>& DeclarationParticle() const {
    return declaration_particle_;
  }
  const std::shared_ptr<platform::gpu::VertexDeclaration>& DeclarationStatic() const {
    return declaration_static_;
  }
  const std::shared_ptr<platform::gpu::VertexDeclaration>& DeclarationLightmapped() const {
    return declaration_lightmapped_;
  }
  const std::shared_ptr<platform::gpu::VertexDeclaration>& DeclarationSkinned() const {
    return declaration_skinned_;
  }

  // The 2D layer's GL backend drawing on this device (installed by the renderer).
  Draw2DGL& Draw2D() { return *draw2d_; }

 private:
  void CreateDeclarations();
  void ReleaseDeclarations();
  // The viewport and the camera's values for the scene's draws.
  void BeginScene(sg::Scene& scene);
  void DrawNode(sg::ModelNode& node, sg::Camera& camera);

  float screen_width_ = 1024.0f;
  float screen_height_ = 768.0f;
  float aspect_ = 1024.0f / 768.0f;
  sg::Scene* scene_ = nullptr;
  ScreenCapture capture_;
  platform::gpu::Device* device_ = nullptr;
  std::shared_ptr<platform::gpu::VertexDeclaration> declaration_2d_;
  std::shared_ptr<platform::gpu::VertexDeclaration> declaration_particle_;
  std::shared_ptr<platform::gpu::VertexDeclaration> declaration_static_;
  std::shared_ptr<platform::gpu::VertexDeclaration> declaration_lightmapped_;
  std::shared_ptr<platform::gpu::VertexDeclaration> declaration_skinned_;
  std::shared_ptr<GDEffect> uber_effect_;
  std::unique_ptr<Draw2DGL> draw2d_;
  std::vector<sg::ModelNode*> draw_order_;  // this frame's models as drawn (kept for its memory)
  bool static_layers_ = false;
  LayerCache layers_;
  LayerCache::Drawn layered_;
};

// The one device object of the game: adds the back-buffer target and multisampling around the 3D
// pass. Installs its 2D backend and the font pages' texture hooks.
class Renderer : public GraphicsDevice {
 public:
  Renderer();
  explicit Renderer(platform::gpu::Device* device);
  ~Renderer() override;

  void RenderScene(sg::Scene* scene) override;
  bool KeepBaseAhead(sg::Scene* scene, sg::ModelNode& node) override;
  void SetLight(const Light* light) override;
  void OnDeviceLost() override;
  void OnDeviceReset() override;

  // The framebuffer the scene pass draws into; 0 between a lost and a reset device.
  uint32_t BackBufferTarget() const { return back_buffer_; }

 private:
  void Install();
  // Runs the draw with multisampling on, as the scene pass draws.
  template <class Draw>
  void InScenePass(Draw draw);

  uint32_t back_buffer_ = 0;
};

// Whether multisample antialiasing is switched on (only during the renderer's scene pass).
bool MultisampleAntialiasOn();

// --- Particles ----------------------------------------------------------------------------------

// The particle renderer's record: set by a device's construction, cleared by its destruction.
struct ParticleRenderDevice {
  platform::gpu::Direct3D* d3d = nullptr;
  GraphicsDevice* device = nullptr;
  platform::gpu::Device* d3d_device = nullptr;
};
const ParticleRenderDevice& GetParticleRenderDevice();

// The shared particle buffers (null before the first device and between a lost and a reset
// device for the vertex buffer).
const std::shared_ptr<platform::gpu::VertexBuffer>& ParticleVertexBuffer();
const std::shared_ptr<platform::gpu::IndexBuffer>& ParticleQuadIndexBuffer();

// Draws up to 256 quads (four 28-byte particle vertices each) of one bucket with the "Particles"
// technique, alpha-blended or additive, through the particle render device. Quads beyond 256 are
// not drawn. Returns the quads drawn.
uint32_t DrawParticleQuadBatch(const void* quad_vertices,
                               std::shared_ptr<platform::gpu::Texture> texture, uint32_t quad_count,
                               bool additive);

// --- Display changes ----------------------------------------------------------------------------

// Multisampling with the new sample count, through a lost and a reset device. Nothing (false)
// before the shell and its game exist. A refused change is logged and the device keeps its old
// setting; the reset command still follows, since the lost command released the device objects.
bool ChangeMultisample(uint32_t samples);
// A new back-buffer size and fullscreen flag: window, lost device, new mode, reset device, the
// renderer's screen size, then the display-mode-changed command. A refused change is logged, the
// window goes back to the old mode, and neither the size refresh nor that command follows.
bool ChangeDisplayMode(uint32_t width, uint32_t height, bool fullscreen);

}  // namespace Graphics
