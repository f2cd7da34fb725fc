/*
 * Draws 3D scenes and particle batches and rebuilds what they need when the device or the display
 * changes. A frame enters through Renderer, which turns multisampling on around GraphicsDevice;
 * that sets up camera and viewport, sorts the opaque models and draws them either through the
 * static layers or one by one, then flushes the particles. The particle buffers and the device
 * record are shared by the whole file, so the free drawing function works only while a
 * GraphicsDevice exists. Display changes post a device-lost command before the reset and a
 * device-reset command after it.
 */
#include "graphics/graphics_device.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/diagnostics.h"
#include "core/display_settings.h"
#include "core/services.h"
#include "core/shell_link.h"
#include "graphics/draw2d_gl.h"
#include "graphics/font_pages.h"
#include "graphics/screen_area.h"
#include "graphics/services.h"
#include "platform/process_state.h"
#include "scene/material.h"
#include "scene/model_node.h"
#include "scene/particle_layer.h"
#include "scene/scene.h"

namespace Graphics {

namespace {

using platform::gpu::DeclType;
using platform::gpu::DeclUsage;
using platform::gpu::RenderState;
using platform::gpu::VertexDeclaration;
using platform::gpu::VertexElement;

// Whether a scene pass has turned multisampling on; it turns it off again at its end.
struct ScenePass {
  bool multisample_on = false;
};
// Filled in by the GraphicsDevice constructor and emptied by its destructor. The pointers inside
// own nothing.
ParticleRenderDevice g_particle_device;
std::shared_ptr<platform::gpu::VertexBuffer> g_particle_vertices;
std::shared_ptr<platform::gpu::IndexBuffer> g_particle_indices;

std::shared_ptr<VertexDeclaration> Declare(std::initializer_list<VertexElement> elements) {
  return VertexDeclaration::Create(
      std::span<const VertexElement>(elements.begin(), elements.size()));
}

// Does nothing while the buffer exists, so both the constructor and OnDeviceReset can call it.
void CreateParticleVertexBuffer() {
  if (!g_particle_vertices) {
    g_particle_vertices = platform::gpu::VertexBuffer::Create(kParticleVertexBufferBytes, true);
  }
}

// The indices never change, so they are written once here and the buffer is kept through a lost
// device; OnDeviceLost drops only the vertices.
void CreateParticleIndexBuffer() {
  if (g_particle_indices) return;
  g_particle_indices = platform::gpu::IndexBuffer::Create(kParticleIndexBufferBytes,
                                                          platform::gpu::IndexFormat::k16, false);
  if (!g_particle_indices) return;
  std::vector<uint16_t> indices;
  indices.reserve(kParticleQuadsPerBatch * 6);
  for (uint32_t quad = 0; quad < kParticleQuadsPerBatch; ++quad) {
    // Indices are 16 bits wide, so the highest one, quad * 4 + 3, must not pass 65535:
    // kParticleQuadsPerBatch may be at most 16384.
    const auto base = static_cast<uint16_t>(quad * 4);
    // Two triangles share the edge between corners 1 and 2. Quad 0 gives 0,1,2 and 1,3,2; quad 1
    // gives 4,5,6 and 5,7,6.
    for (uint16_t offset : {0, 1, 2, 1, 3, 2}) indices.push_back(base + offset);
  }
  if (!g_particle_indices->Write(0, std::span(reinterpret_cast<const uint8_t*>(indices.data()),
                                              indices.size() * sizeof(uint16_t)))) {
    ERROR_HERE("The particle index buffer could not be filled; particles are not drawn");
    // An empty pointer makes DrawParticleQuadBatch return 0 instead of drawing with unfilled
    // indices.
    g_particle_indices.reset();
  }
}

// A model that neither blends nor leaves depth alone: its pixels end up the same whichever order
// such models are drawn in, so they can go nearest first.
bool DrawsOpaque(const sg::ModelNode& node) {
  // A node without a material counts as opaque.
  if (!node.material) return true;
  const int32_t flags = node.material->flags;
  return (flags & sg::Material::kAlphaBlend) == 0 && (flags & sg::Material::kDepthTest) != 0 &&
         (flags & sg::Material::kDepthWrite) != 0;
}

// The square root is left out because squared distances sort the same way.
float DistanceSquared(const Math::Vec3& a, const Math::Vec3& b) {
  const float x = a.x - b.x;
  const float y = a.y - b.y;
  const float z = a.z - b.z;
  return x * x + y * y + z * z;
}

// Takes the chosen display mode first, then the back buffer, and a fixed size when there is no
// device either. A width of 0 in the mode means that none is set.
uint32_t DisplayWidthOr(platform::gpu::Device* device) {
  const DisplayMode& mode = CurrentDisplayMode();
  if (mode.width > 0) return mode.width;
  return device != nullptr ? device->Parameters().back_buffer_width : 1024;
}

uint32_t DisplayHeightOr(platform::gpu::Device* device) {
  const DisplayMode& mode = CurrentDisplayMode();
  if (mode.height > 0) return mode.height;
  return device != nullptr ? device->Parameters().back_buffer_height : 768;
}

}  // namespace

// True only while InScenePass is running its draw; outside a pass it is false.
bool MultisampleAntialiasOn() {
  return platform::ProcessState<ScenePass>().multisample_on;
}

const ParticleRenderDevice& GetParticleRenderDevice() {
  return g_particle_device;
}

const std::shared_ptr<platform::gpu::VertexBuffer>& ParticleVertexBuffer() {
  return g_particle_vertices;
}

// Null when creation or filling failed and after the device object is gone, so test it before use.
const std::shared_ptr<platform::gpu::IndexBuffer>& ParticleQuadIndexBuffer() {
  return g_particle_indices;
}

// --- GraphicsDevice -----------------------------------------------------------------------------

GraphicsDevice::GraphicsDevice() : GraphicsDevice(Shell::D3DDevice()) {}

// The layers draw nodes through a callback that holds this, so the object must stay at its address
// for as long as layers_ lives. A null device is accepted: sizes then come from the display mode
// or the fixed fallback, static layers stay off and RenderScene returns at once.
GraphicsDevice::GraphicsDevice(platform::gpu::Device* device)
    : device_(device),
      layers_(device, [this](sg::ModelNode& node, sg::Camera& camera) { DrawNode(node, camera); }) {
  ReadScreenSize();
  uber_effect_ = LoadUberEffect(device_);
  CreateDeclarations();
  draw2d_ = std::make_unique<Draw2DGL>(*this);
  g_particle_device = {Shell::D3DObject(), this, device_};
  CreateParticleVertexBuffer();
  CreateParticleIndexBuffer();
  // Static layers start on only for a software renderer; SetStaticLayers can change that later.
  static_layers_ = device_ != nullptr && device_->SoftwareRenderer();
}

GraphicsDevice::~GraphicsDevice() {
  // Has to happen while draw2d_ is still alive, or the backend slot would point at a destroyed
  // object. Another backend set in the meantime is left in place.
  if (&GetDraw2DBackend() == draw2d_.get()) SetDraw2DBackend(nullptr);
  ReleaseDeclarations();
  g_particle_indices.reset();
  g_particle_vertices.reset();
  uber_effect_.reset();
  // The record may already name a newer device, which must not be cleared.
  if (g_particle_device.device == this) g_particle_device = {};
}

// Runs at construction and again from ChangeDisplayMode after a successful change. A height of 0
// gives an aspect of 1 rather than a division by zero.
void GraphicsDevice::ReadScreenSize() {
  screen_width_ = static_cast<float>(DisplayWidthOr(device_));
  screen_height_ = static_cast<float>(DisplayHeightOr(device_));
  aspect_ = screen_height_ > 0.0f ? screen_width_ / screen_height_ : 1.0f;
}

// Offsets are in bytes and add up the sizes of the elements before them, so a changed element
// moves all that follow. In the particle layout four floats end at 16, the colour's four bytes end
// at 20 and two floats end at 28. The static layout ends at 56, the lightmapped one at 64 and the
// skinned one at 68. The vertex data must be packed in just this way.
void GraphicsDevice::CreateDeclarations() {
  declaration_2d_ = Declare({{0, 0, DeclType::kFloat4, DeclUsage::kPosition, 0},
                             {0, 16, DeclType::kFloat2, DeclUsage::kTexCoord, 0}});
  declaration_particle_ = Declare({{0, 0, DeclType::kFloat4, DeclUsage::kPosition, 0},
                                   {0, 16, DeclType::kColor, DeclUsage::kColor, 0},
                                   {0, 20, DeclType::kFloat2, DeclUsage::kTexCoord, 0}});
  declaration_static_ = Declare({{0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
                                 {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
                                 {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
                                 {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
                                 {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0}});
  declaration_lightmapped_ = Declare({{0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
                                      {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
                                      {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
                                      {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
                                      {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
                                      {0, 56, DeclType::kFloat2, DeclUsage::kTexCoord, 1}});
  declaration_skinned_ = Declare({{0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
                                  {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
                                  {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
                                  {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
                                  {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
                                  {0, 56, DeclType::kFloat2, DeclUsage::kBlendWeight, 0},
                                  {0, 64, DeclType::kUByte4, DeclUsage::kBlendIndices, 0}});
}

void GraphicsDevice::ReleaseDeclarations() {
  declaration_2d_.reset();
  declaration_particle_.reset();
  declaration_static_.reset();
  declaration_lightmapped_.reset();
  declaration_skinned_.reset();
}

// Does nothing without a scene, a camera or a device. BeginScene comes first because the sorting
// below needs the refreshed camera.
void GraphicsDevice::RenderScene(sg::Scene* scene) {
  if (scene == nullptr || !scene->GetCamera() || device_ == nullptr) return;
  BeginScene(*scene);
  sg::Camera& camera = *scene->GetCamera();
  uint32_t flags = 0;
  if (scene->clear_target) flags |= platform::gpu::kClearTarget;
  if (scene->clear_depth_stencil)
    flags |= platform::gpu::kClearZBuffer | platform::gpu::kClearStencil;
  const Color& c = scene->clear_color;
  // Packs alpha into the top byte: a 255, r 16, g 32, b 48 becomes 0xFF102030.
  const uint32_t argb = (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;

  // The opaque models the list starts with go nearest first, so that what they hide of each
  // other fails the depth test before it is shaded (the background behind the board). From the
  // first blended model on, the list's order holds.
  const std::vector<sg::ModelNode*>& models = scene->GetRenderLists().models;
  // Sorting works on a copy, so the scene's own list keeps its order; assign reuses the vector's
  // memory from frame to frame.
  draw_order_.assign(models.begin(), models.end());
  // Null entries do not end the opaque run; they are carried along in it.
  auto opaque_end = std::find_if(draw_order_.begin(), draw_order_.end(), [](sg::ModelNode* node) {
    return node != nullptr && !DrawsOpaque(*node);
  });
  const Math::Vec3 eye = camera.WorldEye();
  // Models at equal distance keep the list's order, so they do not swap places from one frame to
  // the next.
  std::stable_sort(draw_order_.begin(), opaque_end, [&eye](sg::ModelNode* a, sg::ModelNode* b) {
    // Puts nulls behind all models and treats two nulls as equal, which keeps the ordering valid
    // for the sort.
    if (a == nullptr || b == nullptr) return b == nullptr && a != nullptr;
    return DistanceSquared(a->sphere_centre, eye) < DistanceSquared(b->sphere_centre, eye);
  });
  // Counts the nulls in the opaque run too, so it is an index into draw_order_ and not a number of
  // models.
  const auto opaque_count = static_cast<size_t>(opaque_end - draw_order_.begin());
  // Reset each frame, so that a frame drawn without layers does not keep the result of an earlier
  // one.
  layered_ = {};
  // A scene drawn over what the target holds cannot come back from a copy of an older frame.
  const bool clears_all = scene->clear_target && scene->clear_depth_stencil;
  bool drawn = false;
  if (static_layers_ && clears_all) {
    layers_.Record(camera, draw_order_, opaque_count);
    // When Assign answers false nothing is taken from the layers, and the plain path below clears
    // and draws the whole list. The clear flags and colour are handed over because that path's
    // Clear is skipped otherwise.
    drawn = layers_.Assign(flags, argb);
    if (drawn) layered_ = layers_.Draw();
  }
  if (!drawn) {
    // The depth is cleared to 1, the far end of the viewport's 0 to 1 range. With flags at 0 the
    // target keeps what it holds.
    if (flags != 0) device_->Clear(flags, argb, 1.0f, 0);
    for (sg::ModelNode* node : draw_order_) {
      if (node != nullptr) DrawNode(*node, camera);
    }
  }
  // Particles go last on both paths: DrawParticleQuadBatch tests depth without writing it, so the
  // models' depth has to be there first.
  if (sg::ParticleLayer* particles = sg::GetParticleLayer()) particles->FlushQuadBuckets();
}

// The caller must have checked the camera and device_, since both are used here without a test.
// The scene is remembered by address and not owned; particle batches take their camera from the
// last scene.
void GraphicsDevice::BeginScene(sg::Scene& scene) {
  scene_ = &scene;
  sg::Camera& camera = *scene.GetCamera();
  device_->SetViewport({0, 0, DisplayWidthOr(device_), DisplayHeightOr(device_), 0.0f, 1.0f});
  // The eye read below, and the one RenderScene sorts by, are right only after this refresh.
  camera.Refresh();
  if (uber_effect_ && uber_effect_->Compiled()) {
    const Math::Vec3& eye = camera.WorldEye();
    const float position[3] = {eye.x, eye.y, eye.z};
    uber_effect_->Compiled()->SetFloats(uber_effect_->cam_pos, position, 3);
  }
  // The light list holds no light records (no node class feeds it), so no light is set here.
}

// Prepares layer work outside a normal frame. It demands the same as the layered path of
// RenderScene, a scene that clears both target and depth and layers switched on, and also that the
// node belongs to the base. BeginScene then sets viewport, camera and eye position as a real frame
// would.
bool GraphicsDevice::KeepBaseAhead(sg::Scene* scene, sg::ModelNode& node) {
  if (!static_layers_ || scene == nullptr || !scene->GetCamera() || device_ == nullptr ||
      !scene->clear_target || !scene->clear_depth_stencil || !layers_.InBase(node)) {
    return false;
  }
  BeginScene(*scene);
  return layers_.KeepBaseAhead(node, *scene->GetCamera());
}

void GraphicsDevice::SetStaticLayers(bool on) {
  // What was learnt stays right while off: a fingerprint names its pixels, not a frame.
  static_layers_ = on;
}

// Both the plain path and the layers' callback come through here, so each node gets the current
// effect right before it draws.
void GraphicsDevice::DrawNode(sg::ModelNode& node, sg::Camera& camera) {
  node.effect = uber_effect_.get();
  node.Draw(camera);
}

void GraphicsDevice::SetLight(const Light* light) {
  // A null or disabled light changes nothing: the effect keeps the light values set before.
  if (light == nullptr || !light->enabled || !uber_effect_) return;
  uber_effect_->SetLightAmbient(light->ambient);
  uber_effect_->SetLightDiffuse(light->diffuse);
  // The alpha of the specular colour is also passed on its own as a plain number.
  uber_effect_->SetLightSpecular(light->specular, static_cast<float>(light->specular.a));
  if (CompiledEffect* compiled = uber_effect_->Compiled()) {
    const float direction[3] = {light->direction.x, light->direction.y, light->direction.z};
    compiled->SetFloats(uber_effect_->light_dir, direction, 3);
  }
}

// Drops the objects that OnDeviceReset makes again. Until then the particle vertex buffer is null,
// so DrawParticleQuadBatch returns 0.
void GraphicsDevice::OnDeviceLost() {
  ReleaseDeclarations();
  if (uber_effect_) uber_effect_->OnLostDevice();
  draw2d_->ReleaseTextBuffer();
  g_particle_vertices.reset();
}

void GraphicsDevice::OnDeviceReset() {
  CreateDeclarations();
  if (uber_effect_) uber_effect_->OnResetDevice();
  draw2d_->CreateTextBuffer();
  CreateParticleVertexBuffer();
}

// --- Renderer -----------------------------------------------------------------------------------

Renderer::Renderer() : GraphicsDevice() {
  Install();
}

Renderer::Renderer(platform::gpu::Device* device) : GraphicsDevice(device) {
  Install();
}

// Runs in the constructor body, after the GraphicsDevice part is complete, so the 2D code is
// handed a device that is ready. The framebuffer number stays 0 without a device.
void Renderer::Install() {
  back_buffer_ = GpuDevice() != nullptr ? GpuDevice()->BackBufferFramebuffer() : 0;
  Set2DDevice(this);
  InstallFontPageHooks();
}

Renderer::~Renderer() {
  back_buffer_ = 0;
}

template <class Draw>
void Renderer::InScenePass(Draw draw) {
  platform::gpu::Device* device = GpuDevice();
  // Without a device draw is never called, so callers must have a result ready for that case.
  if (device == nullptr) return;
  // On whatever the sample count, 0 included: the back buffer decides whether it has samples.
  bool& multisample_on = platform::ProcessState<ScenePass>().multisample_on;
  if (!multisample_on) {
    device->SetRenderState(RenderState::kMultisampleAntialias, 1);
    multisample_on = true;
  }
  draw();
  // Tested again because a pass started inside draw shares this flag and has already switched the
  // state off at its own end.
  if (multisample_on) {
    device->SetRenderState(RenderState::kMultisampleAntialias, 0);
    multisample_on = false;
  }
}

void Renderer::RenderScene(sg::Scene* scene) {
  // GL draws into the device's back-buffer framebuffer; it is the target already.
  InScenePass([&] { GraphicsDevice::RenderScene(scene); });
}

bool Renderer::KeepBaseAhead(sg::Scene* scene, sg::ModelNode& node) {
  // Stays false when there is no device and the pass skips the call.
  bool kept = false;
  InScenePass([&] { kept = GraphicsDevice::KeepBaseAhead(scene, node); });
  return kept;
}

void Renderer::SetLight(const Light* light) {
  GraphicsDevice::SetLight(light);
}

void Renderer::OnDeviceLost() {
  GraphicsDevice::OnDeviceLost();
  back_buffer_ = 0;
}

void Renderer::OnDeviceReset() {
  GraphicsDevice::OnDeviceReset();
  // Read again because the number was dropped when the device was lost.
  back_buffer_ = GpuDevice() != nullptr ? GpuDevice()->BackBufferFramebuffer() : 0;
}

// --- Particles ----------------------------------------------------------------------------------

uint32_t DrawParticleQuadBatch(const void* quad_vertices,
                               std::shared_ptr<platform::gpu::Texture> texture, uint32_t quad_count,
                               bool additive) {
  // Draws at most kParticleQuadsPerBatch quads and returns how many it took, so a caller with more
  // has to move on by that count and call again. With a limit of 100, 250 quads would take three
  // calls: 100, 100 and 50. A return of 0 means nothing was drawn, and such a caller must stop
  // instead of trying forever.
  GraphicsDevice* device = g_particle_device.device;
  platform::gpu::Device* gpu = g_particle_device.d3d_device;
  if (device == nullptr || gpu == nullptr || quad_vertices == nullptr || quad_count == 0 ||
      !g_particle_vertices || !g_particle_indices || !device->UberEffect()) {
    return 0;
  }
  const uint32_t quads = std::min(quad_count, kParticleQuadsPerBatch);
  // quad_vertices must hold at least this many bytes, four vertices for each quad.
  const size_t bytes = size_t{quads} * 4 * kParticleVertexStride;
  uint8_t* target = g_particle_vertices->Lock(0, bytes, 0);
  if (target == nullptr) return 0;
  std::memcpy(target, quad_vertices, bytes);
  g_particle_vertices->Unlock();

  // Particles are hidden by models in front of them but leave depth alone, so they do not cut
  // holes into each other.
  gpu->SetRenderState(RenderState::kZWriteEnable, 0);
  gpu->SetRenderState(RenderState::kZEnable, 1);
  gpu->SetRenderState(RenderState::kCullMode, platform::gpu::kCullNone);
  gpu->SetRenderState(RenderState::kAlphaBlendEnable, 1);
  gpu->SetRenderState(RenderState::kBlendOp, platform::gpu::kBlendOpAdd);
  // Additive adds the colour in full: 0.5 over 0.25 gives 0.75. Otherwise the source alpha mixes
  // the two: at alpha 0.5 the same colours give 0.375.
  gpu->SetRenderState(RenderState::kSrcBlend,
                      additive ? platform::gpu::kBlendOne : platform::gpu::kBlendSrcAlpha);
  gpu->SetRenderState(RenderState::kDestBlend,
                      additive ? platform::gpu::kBlendOne : platform::gpu::kBlendInvSrcAlpha);

  GDEffect& effect = *device->UberEffect();
  effect.SetDiffuseTexture(std::move(texture));
  sg::Scene* scene = device->LastScene();
  // Stays empty without a scene camera, and then the effect's matrix is not set here either.
  std::optional<platform::gpu::ScissorRect> area;
  if (scene != nullptr && scene->GetCamera()) {
    scene->GetCamera()->Refresh();
    const Math::Matrix4& view_projection = scene->GetCamera()->ViewProjection();
    effect.SetMatrix(effect.wvp_matrix, view_projection);
    // Where the quads are, so that a reduced scene is stretched again only there.
    ProjectedBound bound;
    const auto* bytes = static_cast<const uint8_t*>(quad_vertices);
    for (size_t i = 0; i < size_t{quads} * 4; ++i) {
      float position[3];
      // The position is the first three floats of each vertex, as in declaration_particle_. They
      // are copied out because the bytes need not be aligned for float; the fourth is ignored and
      // 1 is used as w.
      std::memcpy(position, bytes + i * kParticleVertexStride, sizeof(position));
      if (!bound.Add(
              Math::Transform({position[0], position[1], position[2], 1.0f}, view_projection))) {
        break;
      }
    }
    area = bound.Pixels(gpu->GetViewport());
  }
  gpu->SetVertexDeclaration(device->DeclarationParticle());
  gpu->SetStreamSource(0, g_particle_vertices, 0, kParticleVertexStride);
  gpu->SetIndices(g_particle_indices);
  effect.current_technique = effect.particles;
  effect.SetTechnique(effect.particles);
  effect.Begin(nullptr, 0);
  effect.BeginPass(0);
  effect.CommitChanges();
  {
    // The block ends the named area right after the draw call, before the pass is closed.
    const NamedArea named(*gpu, area);
    // Ten quads use 40 vertices and make 20 triangles, which read 60 indices.
    gpu->DrawIndexedPrimitive(platform::gpu::PrimitiveType::kTriangleList, 0, 0, quads * 4, 0,
                              quads * 2);
  }
  effect.EndPass();
  effect.End();
  // Only blending is put back. Depth writing stays off and culling stays at none, so the next draw
  // has to set what it needs.
  gpu->SetRenderState(RenderState::kAlphaBlendEnable, 0);
  return quads;
}

// --- Display changes ----------------------------------------------------------------------------

namespace {

// The host counts only while a game is running; otherwise the display changes below return false
// without touching anything.
Shell::Host* RunningShell() {
  const Shell::LinkState& link = Shell::Link();
  return link.current_game != nullptr ? link.instance : nullptr;
}

}  // namespace

bool ChangeMultisample(uint32_t samples) {
  Shell::Host* host = RunningShell();
  if (host == nullptr) return false;
  // Device objects must be let go before the reset, so this order matters.
  Shell::PostAppCommand(kCommandDeviceLost);
  const bool changed = host->ResetMultisample(samples);
  if (!changed) ERROR_HERE("Multisampling with %u samples refused; the old setting stays", samples);
  // The lost command released the device objects; the reset makes them again either way.
  Shell::PostAppCommand(kCommandDeviceReset);
  return changed;
}

bool ChangeDisplayMode(uint32_t width, uint32_t height, bool fullscreen) {
  Shell::Host* host = RunningShell();
  if (host == nullptr) return false;
  // Copied rather than held by reference, because the old values are needed after the reset may
  // have changed the current mode.
  const DisplayMode old_mode = CurrentDisplayMode();
  const bool old_fullscreen = FullscreenFlag() != 0;
  // The window is tried before the lost command, so a refusal here leaves all device objects as
  // they were.
  if (!host->ResizeMainWindow(width, height, fullscreen)) {
    ERROR_HERE("The window cannot take the display mode %ux%u", width, height);
    return false;
  }
  Shell::PostAppCommand(kCommandDeviceLost);
  const bool changed = host->ResetDisplayMode(width, height, fullscreen);
  if (!changed) {
    ERROR_HERE("Display mode %ux%u refused; the old mode stays", width, height);
    // The window already has the new size, so it goes back to the old one; an old mode without a
    // size gives nothing to go back to.
    if (old_mode.width > 0 && old_mode.height > 0) {
      host->ResizeMainWindow(old_mode.width, old_mode.height, old_fullscreen);
    }
  }
  // Posted after a refusal too, since the lost command has already gone out and its objects are
  // needed again.
  Shell::PostAppCommand(kCommandDeviceReset);
  if (!changed) return false;
  // The renderer takes the new size before the command below, so those who handle it see the right
  // width, height and aspect.
  if (Renderer* renderer = Services::RendererSlot.Get()) renderer->ReadScreenSize();
  Shell::PostAppCommand(kCommandDisplayModeChanged);
  return true;
}

}  // namespace Graphics
