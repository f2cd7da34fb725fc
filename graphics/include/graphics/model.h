#pragma once
// The resource behind every 3D object: a POD scene with one vertex and index buffer per mesh, a
// texture table derived from its materials, and bounds (from the vertices, and per animation
// frame from the ".bvh" file beside a skinned model). Drawn for one model node at a time through
// the uber effect.
//
// Threads: a model is built on whichever thread loads it (the board's load tasks use pool
// workers); its buffers and textures get their GL objects on the main thread. Once returned it
// is used on the main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/graphics_resource.h"
#include "core/math3d.h"
#include "graphics/animation_clips.h"
#include "graphics/texture.h"
#include "platform/gpu_resources.h"
#include "platform/pod.h"
#include "scene/model_interface.h"

namespace sg {
class Camera;
struct Material;
}  // namespace sg

namespace Graphics {

class GDEffect;
struct EffectTechnique;

// The three model vertex formats, all on stream 0.
enum class ModelVertexFormat {
  kPlain,        // position, normal, tangent, binormal, texcoord 0: 56 bytes
  kLightmapped,  // plus texcoord 1: 64 bytes
  kSkinned,      // plus 2 blend weights and 4 blend-index bytes: 68 bytes
};

// One declaration per format, made on first use and shared. Any thread.
std::shared_ptr<platform::gpu::VertexDeclaration> ModelVertexDeclaration(ModelVertexFormat format);

// What a ".bvh" file holds.
struct BoundsFileData {
  int32_t reserved = 0;
  int32_t frame_count = 0;
  Math::Box8 box;
  Math::Sphere sphere;
  std::vector<Math::Box8> frame_boxes;
  std::vector<Math::Sphere> frame_spheres;
};

class Model final : public GraphicsResource, public sg::ModelInterface {
 public:
  // Bones one skinning batch may use: the effect holds nine bone matrices.
  static constexpr uint32_t kMaxBonesPerBatch = 9;
  static constexpr size_t kBoundsHeaderBytes = 130;
  static constexpr size_t kBoundsFrameBytes = 112;

  // The model loader's entry: FromFile.
  static std::shared_ptr<Model> FromFileForLoader(const std::string& path);
  // Reads the POD file at path (and, for a skinned model, its ".bvh" file); null on any failure:
  // unreadable file, a POD that does not read, no mesh, a mesh without interleaved vertex data,
  // a bone batch of more than nine bones, a skinned model without a good bounds file.
  static std::shared_ptr<Model> FromFile(const std::string& path);

  // Parses a bounds file: 0 and out filled on success; 1 when the tag differs, the frame count
  // is negative or the bytes are fewer than the count needs.
  static int ReadBoundsFile(std::span<const uint8_t> bytes, BoundsFileData* out);

  // Texture names as the materials give them: a name holding ".dds" is kept; otherwise the four
  // characters from its last '.' become ".dds" (fewer when the name ends sooner), and a name
  // without '.' gets ".dds" appended.
  static std::string DdsName(const std::string& name);
  // The bump texture of a name: a ".dds" name is its own; otherwise the text before the last
  // '.' (the whole name without one) and "_bump.dds".
  static std::string BumpName(const std::string& name);
  // The ".bvh" file beside a model file, by the same replacement as DdsName.
  static std::string BoundsFileName(const std::string& path);

  ~Model() override;

  // Stores the state and passes it to every texture the model keeps alive.
  void SetState(int32_t state) override;
  // A model is never rebuilt through the resource interface: unloads and answers false.
  [[nodiscard]] bool Load() override;
  // Frees nothing; true while the loaded flag is clear, which it always is for models.
  bool Unload() override;

  // sg::ModelInterface
  const sg::ModelBounds& Bounds() const override { return bounds_; }
  std::optional<float> ClipFramesPerSecond() const override;
  // The renderer's effect: the device's model effect is the only one it hands to nodes.
  void SetEffect(sg::ModelEffect* effect) override;
  // Draws the model for one node: turned by the draw turn, placed by world, seen by camera; the
  // skinned path (at frame) when a clip table is attached, else the static path.
  void Draw(sg::Camera& camera, const Math::Matrix4& world, float frame,
            const std::shared_ptr<sg::Material>& material) override;
  // From the meshes' boxes through the matrices Draw uses; a skinned mesh's box is that of its
  // vertices as the bones of frame carry them.
  bool ScreenBound(sg::Camera& camera, const Math::Matrix4& world, float frame,
                   sg::ScreenRect& out) override;

  // The two paths and their parts; Draw sets the matrices they use.
  void DrawStatic(const std::shared_ptr<sg::Material>& material);
  // The static technique the model's first mesh node chooses for the whole model.
  const EffectTechnique* StaticTechnique() const;
  // Whether a mesh node's material mirrors the environment cube (a refraction texture).
  bool MirrorsCube() const;
  // Whether the material (an index into the scene's) mirrors the environment cube.
  bool MirrorsCube(int32_t index) const;
  void DrawSkinned(float frame, const std::shared_ptr<sg::Material>& material);
  void DrawMeshNode(int32_t mesh_index);
  void DrawSkinnedMesh(int32_t mesh_index);
  void DrawMesh(const platform::pod::Mesh& mesh, int32_t mesh_index);
  // Render states and effect parameters of POD material `index` (-1 or out of range: nothing
  // changes), with the node's material or, without one, the default render state.
  void ApplyMaterial(const sg::Material* material, int32_t index);

  // Puts texture into the lightmap slot of every material that has one; the old lightmap goes
  // back to the cache's state and is no longer kept alive by the model.
  void SetLightMapTexture(const std::shared_ptr<Texture2D>& texture);

  // The shared clip table; a model with one draws skinned.
  void SetClips(std::shared_ptr<AnimationClips> clips) { clips_ = std::move(clips); }
  const std::shared_ptr<AnimationClips>& Clips() const { return clips_; }

  // The file's scene; each mesh's interleaved vertices are let go once in its vertex buffer, whose
  // CPU copy holds them.
  const platform::pod::Scene& Scene() const { return scene_; }
  bool Lightmapped() const { return lightmap_ != 0; }
  const BoundsFileData& BoundsFile() const { return bounds_file_; }
  // The device texture of each table entry (empty entries null).
  const std::vector<DeviceTexture>& TextureTable() const { return texture_table_; }
  // The table entry a material reads: past the table, the default texture (the default bump
  // texture for a normal map).
  DeviceTexture TableEntry(int32_t index, bool normal_map) const;
  const std::vector<std::shared_ptr<Texture2D>>& KeptTextures() const { return kept_2d_; }
  const std::vector<std::shared_ptr<TextureCUBE>>& KeptCubeTextures() const { return kept_cube_; }
  const std::vector<std::shared_ptr<platform::gpu::VertexBuffer>>& VertexBuffers() const {
    return vertex_buffers_;
  }
  const std::vector<std::shared_ptr<platform::gpu::IndexBuffer>>& IndexBuffers() const {
    return index_buffers_;
  }
  // The matrices of the last Draw.
  const Math::Matrix4& DrawWorld() const { return draw_world_; }
  const Math::Matrix4& DrawWorldViewProjection() const { return draw_wvp_; }
  // The turn every model is drawn with: 180 radians about y.
  static Math::Matrix4 DrawTurn();

 private:
  // Tests draw a model as other content would have it drawn (tests/support).
  friend class ModelTestAccess;
  explicit Model(std::string name) : GraphicsResource(std::move(name), kResourceModel) {}
  bool Build(std::span<const uint8_t> pod_bytes);
  void AddCubeMapNames();
  bool CreateBuffers();
  // Lets go of the meshes' interleaved vertices, which their buffers hold.
  void ReleaseVertexCopies();
  void BuildTextureTable();
  void ComputeBounds();
  // Mesh m's vertices as the skinning at frame places them, before its node's matrix: lo and hi
  // corners; false when a vertex reads a bone the draw does not set.
  bool SkinnedBox(size_t m, float frame, Math::Vec3& lo, Math::Vec3& hi);

  std::shared_ptr<AnimationClips> clips_;
  sg::ModelBounds bounds_;
  std::vector<Math::Box8> mesh_boxes_;
  std::vector<std::shared_ptr<platform::gpu::VertexBuffer>> vertex_buffers_;
  std::vector<std::shared_ptr<platform::gpu::IndexBuffer>> index_buffers_;
  std::vector<uint32_t> strides_;  // each mesh's bytes a vertex
  std::vector<DeviceTexture> texture_table_;
  size_t texture_count_ = 0;  // texture names, cube maps included
  platform::pod::Scene scene_;
  BoundsFileData bounds_file_;
  std::vector<std::shared_ptr<Texture2D>> kept_2d_;
  std::vector<std::shared_ptr<TextureCUBE>> kept_cube_;
  int32_t lightmap_ = 0;
  GDEffect* effect_ = nullptr;

  float current_frame_ = 0.0f;
  // The last frames' skinned boxes (frame, mesh, lo, hi, bounded), oldest first: the jewels of a
  // board share the model and mostly its frames.
  struct SkinnedBoxEntry {
    float frame;
    size_t mesh;
    Math::Vec3 lo, hi;
    bool bounded;
  };
  std::vector<SkinnedBoxEntry> skinned_boxes_;
  Math::Matrix4 draw_world_ = Math::Matrix4::Identity();
  Math::Matrix4 draw_wvp_ = Math::Matrix4::Identity();
};

}  // namespace Graphics
