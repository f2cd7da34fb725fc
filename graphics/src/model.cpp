/*
 * Turns a POD scene held in a file into GPU buffers, a texture table and bounding volumes, then
 * draws it through an effect. Build runs its steps in a fixed order, because the table needs the
 * cube map names, the bounds need the bounds file, and the CPU vertex copies go last. Draw stores
 * the placed matrices in draw_world_ and draw_wvp_, then takes the skinned path when clips_ is set
 * and the static one otherwise. On both paths ApplyMaterial runs for a node before its mesh is
 * drawn, and the technique is chosen from what it leaves in the effect. ScreenBound repeats the
 * geometry of a draw on the CPU, so a change to how meshes are placed or skinned has to be made in
 * both places.
 */
#include "graphics/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/content_loader.h"
#include "core/services.h"
#include "graphics/effect.h"
#include "graphics/screen_area.h"
#include "graphics/services.h"
#include "platform/bounding_box.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "whole_file.h"

namespace Graphics {
namespace {

namespace pod = platform::pod;
using platform::gpu::DeclType;
using platform::gpu::DeclUsage;
using platform::gpu::RenderState;

// Each offset is the sum of the sizes before it: four 12-byte vectors put the texture coordinate
// at byte 48 and end the layout at byte 56. The stride is not taken from here but from the mesh,
// when DrawMesh binds the stream.
constexpr platform::gpu::VertexElement kPlainElements[] = {
    {0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
    {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
    {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
    {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
    {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
};
// The plain layout plus a second texture coordinate at byte 56, so a vertex needs 64 bytes.
// DrawMesh picks it whenever lightmap_ is set.
constexpr platform::gpu::VertexElement kLightmappedElements[] = {
    {0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
    {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
    {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
    {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
    {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
    {0, 56, DeclType::kFloat2, DeclUsage::kTexCoord, 1},
};
// SkinnedBox reads weights and bone indices from bytes 56 and 64 by its own constants, so moving
// an element here means changing those too. The four index bytes end at 68.
constexpr platform::gpu::VertexElement kSkinnedElements[] = {
    {0, 0, DeclType::kFloat3, DeclUsage::kPosition, 0},
    {0, 12, DeclType::kFloat3, DeclUsage::kNormal, 0},
    {0, 24, DeclType::kFloat3, DeclUsage::kTangent, 0},
    {0, 36, DeclType::kFloat3, DeclUsage::kBinormal, 0},
    {0, 48, DeclType::kFloat2, DeclUsage::kTexCoord, 0},
    {0, 56, DeclType::kFloat2, DeclUsage::kBlendWeight, 0},
    {0, 64, DeclType::kUByte4, DeclUsage::kBlendIndices, 0},
};

constexpr char kBoundsTag[] = "BM.BVH.1.0";
// Counts the characters of the tag without its terminating zero, so the header fields start right
// at byte 10.
constexpr size_t kBoundsTagBytes = 10;

// The four characters from the last '.' replaced by ext (fewer when the name ends sooner); a
// name without '.' has nothing to replace, so ext is appended.
std::string ReplaceFromLastDot(const std::string& name, const char* ext) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + ext;
  std::string out = name;
  const size_t ext_length = std::strlen(ext);
  // Limits the replacement to what the name still holds from the dot on. "a.x" has 2 characters
  // there and becomes "a.dds", while "rock.jpeg" has 5, loses 4 and becomes "rock.ddsg".
  const size_t replaced = std::min(ext_length, name.size() - dot);
  out.replace(dot, replaced, ext);
  return out;
}

// Only text is folded to lower case, and only for ASCII letters, so prefix has to be given in
// lower case or it can't match.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

float ReadFloat(const uint8_t* p) {
  float value;
  // The bounds data starts after a 10-byte tag, so its floats need not be aligned; copying the
  // bytes avoids a misaligned read.
  std::memcpy(&value, p, 4);
  return value;
}

int32_t ReadInt(const uint8_t* p) {
  // Builds the value from little-endian bytes whatever the host's order. Each byte is widened to
  // unsigned first, because shifting a set top bit into a signed int would be a problem for the
  // high byte.
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

// Consumes 96 bytes: eight corners of three floats each. ReadBoundsFile steps by that same 96.
Math::Box8 ReadBox(const uint8_t* p) {
  Math::Box8 box;
  for (Math::Vec3& corner : box.corners) {
    corner = {ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8)};
    p += 12;
  }
  return box;
}

// Consumes 16 bytes, the centre first and the radius in the fourth float.
Math::Sphere ReadSphere(const uint8_t* p) {
  return {{ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8)}, ReadFloat(p + 12)};
}

Math::Box8 ToMathBox(const platform::Box8& box) {
  Math::Box8 out;
  for (size_t i = 0; i < 8; ++i) out.corners[i] = {box[i].x, box[i].y, box[i].z};
  return out;
}

Math::Matrix4 ToMatrix(const platform::Matrix16& m) {
  Math::Matrix4 out;
  // The 16 values are copied in their stored order, with no transpose.
  std::copy(m.begin(), m.end(), out.m);
  return out;
}

// Whether a draw with the node's material leaves nothing of what lies behind it: it blends not
// at all or so that its colour replaces the target's, and tests and writes depth. A closed
// mesh's back faces then never show, whatever the order of its triangles.
bool CoversWhatLiesBehind(const sg::Material* material) {
  // Without a material, ApplyMaterial turns blending off and depth test and write on, which meets
  // the condition below.
  if (material == nullptr) return true;
  const int32_t flags = material->flags;
  // Blending with factors one and zero gives source * 1 + target * 0, which is the source colour,
  // so it counts as not blending.
  const bool replaces = (flags & sg::Material::kAlphaBlend) == 0 ||
                        (material->source_blend == sg::Material::kBlendOne &&
                         material->destination_blend == sg::Material::kBlendZero);
  return replaces && (flags & sg::Material::kDepthTest) != 0 &&
         (flags & sg::Material::kDepthWrite) != 0;
}

// The smaller of the count the mesh declares and the indices it really holds, so copying that many
// from mesh.indices stays inside the vector. Zero means the mesh is drawn without an index buffer.
uint32_t IndexCount(const pod::Mesh& mesh) {
  return static_cast<uint32_t>(std::min<uint64_t>(mesh.IndexCount(), mesh.indices.size()));
}

}  // namespace

std::shared_ptr<platform::gpu::VertexDeclaration> ModelVertexDeclaration(ModelVertexFormat format) {
  // Declarations are plain element lists (GL sets the layout at each draw), so one set serves
  // every device and survives resets.
  static const std::shared_ptr<platform::gpu::VertexDeclaration> kDeclarations[] = {
      platform::gpu::VertexDeclaration::Create(kPlainElements),
      platform::gpu::VertexDeclaration::Create(kLightmappedElements),
      platform::gpu::VertexDeclaration::Create(kSkinnedElements),
  };
  // The enum value is the array index, so the declarations above must stay in the order of the
  // ModelVertexFormat values.
  return kDeclarations[static_cast<size_t>(format)];
}

// --- Names ------------------------------------------------------------------------------------

std::string Model::DdsName(const std::string& name) {
  // The test finds ".dds" anywhere in the name and is case-sensitive: "wall.tga" becomes
  // "wall.dds" and "wall.DDS" also becomes "wall.dds".
  if (name.find(".dds") != std::string::npos) return name;
  return ReplaceFromLastDot(name, ".dds");
}

std::string Model::BumpName(const std::string& name) {
  if (name.find(".dds") != std::string::npos) return name;
  const size_t dot = name.rfind('.');
  // Here the whole extension is dropped whatever its length, so "wall.jpeg" gives "wall_bump.dds".
  return (dot == std::string::npos ? name : name.substr(0, dot)) + "_bump.dds";
}

// For example "hero.pod" looks for its bounds in "hero.bvh", beside the model.
std::string Model::BoundsFileName(const std::string& path) {
  return ReplaceFromLastDot(path, ".bvh");
}

// --- Loading ----------------------------------------------------------------------------------

std::shared_ptr<Model> Model::FromFileForLoader(const std::string& path) {
  return FromFile(path);
}

// Gives null when the file can't be read or any step of Build fails; a partly built model is then
// released with its pointer and never reaches the caller.
std::shared_ptr<Model> Model::FromFile(const std::string& path) {
  IO::Buffer file;
  if (!detail::ReadWholeFile(path, file)) return nullptr;
  std::shared_ptr<Model> model(new Model(path));
  if (!model->Build({file.data(), file.size()})) return nullptr;
  return model;
}

Model::~Model() = default;

void Model::SetEffect(sg::ModelEffect* effect) {
  // The cast is not checked at run time, so the argument must really be a GDEffect or null. With
  // null the draw calls return before touching the device.
  effect_ = static_cast<GDEffect*>(effect);
}

bool Model::Build(std::span<const uint8_t> pod_bytes) {
  std::optional<pod::Scene> scene = pod::ReadScene(pod_bytes);
  if (!scene) return false;
  scene_ = std::move(*scene);
  // Has to come before BuildTextureTable, which sizes the table from scene_.textures and loads the
  // cube maps by the indices assigned here.
  AddCubeMapNames();
  if (!CreateBuffers()) return false;
  BuildTextureTable();
  // front() relies on CreateBuffers having refused a scene with no meshes. The first mesh alone
  // decides whether a bounds file is required, and a skinned model without a readable one fails to
  // load.
  if (scene_.meshes.front().IsSkinned()) {
    IO::Buffer bounds;
    if (!detail::ReadWholeFile(BoundsFileName(Name()), bounds)) return false;
    if (ReadBoundsFile({bounds.data(), bounds.size()}, &bounds_file_) != 0) return false;
  }
  ComputeBounds();
  // Last, because CreateBuffers uploads from the interleaved bytes and the boxes are computed
  // while the meshes still have them.
  ReleaseVertexCopies();
  return true;
}

void Model::ReleaseVertexCopies() {
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  // The indices stay, since SkinnedBox still reads them; vertices are from now on read from
  // vertex_buffers_.
  for (pod::Mesh& mesh : scene_.meshes) std::vector<uint8_t>().swap(mesh.interleaved);
}

// Gives materials with certain name prefixes a cube map, by pointing them at texture slots just
// past the end of the list and then adding the names. With 5 textures and a crystal material
// listed before a metal one, the crystal gets index 5 and the metal index 6. Materials of the same
// kind share one slot.
void Model::AddCubeMapNames() {
  const auto count = static_cast<int32_t>(scene_.textures.size());
  bool crystal = false;
  bool metal = false;
  for (pod::Material& material : scene_.materials) {
    if (StartsWithNoCase(material.name, "crystal_a")) {
      material.reflectionTexture = count;
      crystal = true;
    }
    if (StartsWithNoCase(material.name, "metal_reflection")) {
      material.refractionTexture = crystal ? count + 1 : count;
      metal = true;
    }
  }
  // Pushed first so that it lands on index count, the value the crystal materials were given
  // above.
  if (crystal) scene_.textures.push_back({"cubemap.dds"});
  if (metal) scene_.textures.push_back({"cuberef.dds"});
}

bool Model::CreateBuffers() {
  // Every mesh is drawn from interleaved data, so one without it cannot be drawn at all.
  if (scene_.meshes.empty()) return false;
  // All meshes are checked before the first buffer is created, so an unusable scene is refused
  // without allocating anything on the GPU.
  for (const pod::Mesh& mesh : scene_.meshes) {
    if (!mesh.IsInterleaved() || mesh.Stride() == 0) return false;
    // The effect has room for nine bone matrices per batch.
    for (uint32_t bones : mesh.boneBatches.boneCounts) {
      if (bones > kMaxBonesPerBatch) return false;
    }
  }
  for (const pod::Mesh& mesh : scene_.meshes) {
    auto vertices = platform::gpu::VertexBuffer::Create(mesh.interleaved.size(), false);
    if (!vertices || !vertices->Write(0, mesh.interleaved)) return false;
    vertex_buffers_.push_back(std::move(vertices));
    strides_.push_back(mesh.Stride());
    // Stays null for a mesh without indices but is still pushed below, so that vertex_buffers_,
    // strides_ and index_buffers_ share the numbering of scene_.meshes. The draw code takes null
    // to mean a draw without indices.
    std::shared_ptr<platform::gpu::IndexBuffer> indices;
    const uint32_t count = IndexCount(mesh);
    if (count > 0) {
      // Two bytes per index, so 300 indices take 600 bytes.
      indices = platform::gpu::IndexBuffer::Create(size_t{count} * 2,
                                                   platform::gpu::IndexFormat::k16, false);
      if (!indices) return false;
      const auto* bytes = reinterpret_cast<const uint8_t*>(mesh.indices.data());
      if (!indices->Write(0, {bytes, size_t{count} * 2})) return false;
    }
    index_buffers_.push_back(std::move(indices));
  }
  return true;
}

// Fills one table with two ranges: first an entry per scene texture, then a bump map per material.
// With 3 textures and 2 materials there are 5 entries, and the bump map of material 1 sits at 3 +
// 1 = 4. An entry whose load fails stays null.
void Model::BuildTextureTable() {
  texture_count_ = scene_.textures.size();
  if (texture_count_ == 0) {
    texture_table_ = {GetDefaultTexture(), GetDefaultBumpTexture()};
    return;
  }
  texture_table_.assign(texture_count_ + scene_.materials.size(), nullptr);
  auto* textures = Services::TextureLoaderSlot.Get();
  auto* cubes = Services::CubeTextureLoaderSlot.Get();
  const auto count = static_cast<int32_t>(texture_count_);
  // Material indices come from the file, so each is checked against the texture list before it is
  // used to look up a name.
  auto named = [&](int32_t index) { return index >= 0 && index < count; };
  auto load_2d = [&](const std::string& name, size_t entry) {
    if (textures == nullptr) return;
    std::shared_ptr<Texture2D> texture = textures->Load(name);
    if (!texture) return;
    texture_table_[entry] = texture->GetD3DTexture();
    // The table holds only the device texture. The wrapper is kept as well, because SetState
    // passes the model's state on to it and SetLightMapTexture looks it up again.
    kept_2d_.push_back(std::move(texture));
  };
  auto load_cube = [&](int32_t index) {
    if (cubes == nullptr || !named(index)) return;
    std::shared_ptr<TextureCUBE> texture = cubes->Load(DdsName(scene_.textures[index].name));
    if (!texture) return;
    texture_table_[static_cast<size_t>(index)] = texture->GetD3DTexture();
    kept_cube_.push_back(std::move(texture));
  };
  for (size_t i = 0; i < scene_.materials.size(); ++i) {
    const pod::Material& material = scene_.materials[i];
    const int32_t diffuse = material.diffuseTexture;
    if (named(diffuse)) load_2d(DdsName(scene_.textures[diffuse].name), diffuse);
    if (material.reflectionTexture != -1) load_cube(material.reflectionTexture);
    if (material.refractionTexture != -1) load_cube(material.refractionTexture);
    const int32_t lightmap = material.ambientTexture;
    if (lightmap == -1) {
      // lightmap_ is a single flag for the whole model, and each material overwrites it, so the
      // last one in the list decides its value.
      lightmap_ = 0;
    } else {
      if (named(lightmap)) load_2d(DdsName(scene_.textures[lightmap].name), lightmap);
      lightmap_ = 1;
    }
    // The bump name comes from the diffuse name but the slot belongs to the material, so two
    // materials that share a diffuse texture still have an entry each.
    if (named(diffuse)) load_2d(BumpName(scene_.textures[diffuse].name), texture_count_ + i);
  }
}

void Model::ComputeBounds() {
  std::vector<Math::Vec3> corners;
  for (const pod::Mesh& mesh : scene_.meshes) {
    // MeshBox sees only the mesh, so these boxes are in the mesh's own space with no node
    // transform. ScreenBound applies the node matrix later.
    mesh_boxes_.push_back(ToMathBox(pod::MeshBox(mesh)));
    for (const Math::Vec3& corner : mesh_boxes_.back().corners) corners.push_back(corner);
  }
  bounds_.box = Math::BoxFromPoints(corners.data(), corners.size());
  // Takes minimum and maximum over all eight corners, so nothing depends on the order in which
  // BoxFromPoints returns them.
  Math::Vec3 lo = bounds_.box.corners[0];
  Math::Vec3 hi = bounds_.box.corners[0];
  for (const Math::Vec3& c : bounds_.box.corners) {
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
    hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
  }
  bounds_.box_min = lo;
  bounds_.box_max = hi;
  bounds_.sphere.centre = (lo + hi) * 0.5f;
  // Half the diagonal reaches every corner from the centre. A box from (0,0,0) to (2,4,4) has a
  // diagonal of 6, so the sphere has radius 3 around (1,2,2).
  bounds_.sphere.radius = Math::Length(hi - lo) * 0.5f;
  bounds_.frames.clear();
  // ReadBoundsFile fills both vectors with exactly frame_count items, which is what makes indexing
  // them together valid.
  for (int32_t f = 0; f < bounds_file_.frame_count; ++f) {
    bounds_.frames.push_back({bounds_file_.frame_boxes[static_cast<size_t>(f)],
                              bounds_file_.frame_spheres[static_cast<size_t>(f)]});
  }
}

// Parses a tag, two integers, a box and a sphere for the whole model, then the boxes of all frames
// followed by the spheres of all frames. Returns 0 on success and 1 on a wrong tag or too few
// bytes, in which case out is left untouched. Bytes after the last sphere are ignored.
int Model::ReadBoundsFile(std::span<const uint8_t> bytes, BoundsFileData* out) {
  if (bytes.size() < kBoundsHeaderBytes ||
      std::memcmp(bytes.data(), kBoundsTag, kBoundsTagBytes) != 0) {
    return 1;
  }
  const uint8_t* p = bytes.data() + kBoundsTagBytes;
  const int32_t reserved = ReadInt(p);
  const int32_t frames = ReadInt(p + 4);
  // The count must be backed by the bytes that follow.
  if (frames < 0 ||
      (bytes.size() - kBoundsHeaderBytes) / kBoundsFrameBytes < static_cast<size_t>(frames)) {
    // The check above divides the remaining bytes by the frame size instead of multiplying the
    // count, so a huge count can't overflow its way past it. It also has to come before the
    // reserve calls, which would otherwise allocate for that count.
    return 1;
  }
  BoundsFileData data;
  data.reserved = reserved;
  data.frame_count = frames;
  data.box = ReadBox(p + 8);
  data.sphere = ReadSphere(p + 8 + 96);
  const uint8_t* boxes = bytes.data() + kBoundsHeaderBytes;
  // The spheres begin after the last box, not after each one. With 2 frames the boxes lie at
  // offsets 0 and 96 from here on back, and the spheres at 192 and 208 from the start of the
  // boxes.
  const uint8_t* spheres = boxes + 96 * static_cast<size_t>(frames);
  data.frame_boxes.reserve(static_cast<size_t>(frames));
  data.frame_spheres.reserve(static_cast<size_t>(frames));
  for (int32_t f = 0; f < frames; ++f) {
    data.frame_boxes.push_back(ReadBox(boxes + 96 * static_cast<size_t>(f)));
    data.frame_spheres.push_back(ReadSphere(spheres + 16 * static_cast<size_t>(f)));
  }
  // A null out is allowed and leaves just the check of the data.
  if (out != nullptr) *out = std::move(data);
  return 0;
}

// --- Resource ---------------------------------------------------------------------------------

void Model::SetState(int32_t state) {
  GraphicsResource::SetState(state);
  // Read back after the base class has handled the change, so the textures receive the state the
  // model ended up in and not merely the one requested.
  const int32_t now = State();
  for (const auto& texture : kept_2d_) texture->SetState(now);
  for (const auto& texture : kept_cube_) texture->SetState(now);
}

bool Model::Load() {
  Unload();
  return false;
}

bool Model::Unload() {
  return !Loaded();
}

std::optional<float> Model::ClipFramesPerSecond() const {
  // clips_ also selects the skinned path in Draw, so a model drawn as static has no frame rate to
  // report.
  if (!clips_) return std::nullopt;
  return clips_->FramesPerSecond();
}

// The default is given only for an index outside the table, including -1. An entry inside it that
// failed to load is returned as it is, null.
DeviceTexture Model::TableEntry(int32_t index, bool normal_map) const {
  if (index >= 0 && static_cast<size_t>(index) < texture_table_.size()) {
    return texture_table_[static_cast<size_t>(index)];
  }
  return normal_map ? GetDefaultBumpTexture() : GetDefaultTexture();
}

// Puts the texture into the light map slot of every material that has one. lightmap_ is not
// changed, so the choice of technique and vertex layout stays as loading left it. A null texture
// changes nothing.
void Model::SetLightMapTexture(const std::shared_ptr<Texture2D>& texture) {
  if (!texture) return;
  for (const pod::Material& material : scene_.materials) {
    const int32_t entry = material.ambientTexture;
    if (entry == -1) continue;
    if (entry < 0 || static_cast<size_t>(entry) >= texture_table_.size()) continue;
    // This is a reference into the table, so the search below must be finished before the entry is
    // overwritten. A null old entry matches no kept texture.
    const DeviceTexture& old = texture_table_[static_cast<size_t>(entry)];
    auto kept = std::find_if(kept_2d_.begin(), kept_2d_.end(), [&](const auto& candidate) {
      return old && candidate->GetD3DTexture() == old;
    });
    if (kept != kept_2d_.end()) {
      (*kept)->SetState(kResourceStateCached);
      kept_2d_.erase(kept);
    }
    // Must follow the change to the cached state above. When two materials share a slot, the
    // second round finds this same texture as the old one, and this line brings it back to the
    // model's state.
    texture->SetState(State());
    texture_table_[static_cast<size_t>(entry)] = texture->GetD3DTexture();
    kept_2d_.push_back(texture);
  }
}

// --- Drawing ----------------------------------------------------------------------------------

Math::Matrix4 Model::DrawTurn() {
  // 180 taken as radians: the content is stored turned back by it.
  return Math::RotationY(180.0f);
}

void Model::Draw(sg::Camera& camera, const Math::Matrix4& world, float frame,
                 const std::shared_ptr<sg::Material>& material) {
  // 180 radians is about 10313.24 degrees, which is 28 full turns and 233.24 degrees, so this is
  // not a half turn. It is computed once and shared by all models.
  static const Math::Matrix4 kTurn = DrawTurn();
  // Products apply from left to right: the turn comes before the caller's world matrix, and the
  // node matrix is later multiplied in front of both.
  const Math::Matrix4 placed = kTurn * world;
  draw_world_ = placed * camera.world;
  camera.Refresh();
  draw_wvp_ = placed * camera.ViewProjection();
  if (clips_) {
    DrawSkinned(frame, material);
  } else {
    DrawStatic(material);
  }
}

// Computes the screen rectangle that a Draw with the same arguments would cover. Returns false
// when no bound can be given, and out is then not written. Meshes that would not be drawn are
// passed over instead of failing the whole result.
bool Model::ScreenBound(sg::Camera& camera, const Math::Matrix4& world, float frame,
                        sg::ScreenRect& out) {
  static const Math::Matrix4 kTurn = DrawTurn();
  camera.Refresh();
  const Math::Matrix4 wvp = kTurn * world * camera.ViewProjection();
  // The vertex declarations read the position at the start of each vertex and a skinned one's
  // bone indices last, at byte 64.
  constexpr size_t kSkinnedStride = 68;
  // A static draw leaves current_frame_ alone and places its nodes by it, so the bound must use
  // that value and not the frame passed in.
  const float skinned_frame = clips_ ? frame : current_frame_;
  ProjectedBound bound;  // meets nothing until a mesh is added
  const size_t mesh_nodes = std::min<size_t>(scene_.numMeshNodes, scene_.nodes.size());
  for (size_t i = 0; i < mesh_nodes; ++i) {
    const int32_t index = scene_.nodes[i].index;
    if (index < 0 || static_cast<size_t>(index) >= scene_.meshes.size()) continue;
    const auto m = static_cast<size_t>(index);
    const pod::Mesh& mesh = scene_.meshes[m];
    // A static mesh needs 12 bytes for its position. A skinned one needs the full 68, and
    // SkinnedBox counts on this check when it reads weights and bone indices.
    if (strides_[m] < (clips_ ? kSkinnedStride : 12)) return false;
    Math::Vec3 lo;
    Math::Vec3 hi;
    if (clips_) {
      // The same condition as in DrawSkinnedMesh; if one changes, the other must follow.
      if (!mesh.stripLengths.empty() || mesh.boneIndices.components != 2 ||
          mesh.boneWeights.components != 2) {
        continue;  // the skinned path draws nothing of it
      }
      if (!SkinnedBox(m, frame, lo, hi)) return false;
      // SkinnedBox returns an inverted box when the mesh has no triangles to draw.
      if (lo.x > hi.x) continue;
    } else {
      if (m >= mesh_boxes_.size()) return false;
      lo = hi = mesh_boxes_[m].corners[0];
      for (const Math::Vec3& c : mesh_boxes_[m].corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
      }
    }
    // The mesh index is passed as the node number, just as the draw functions do, so the bound
    // lands where the mesh is drawn.
    const Math::Matrix4 to_clip = ToMatrix(pod::WorldMatrix(scene_, m, skinned_frame)) * wvp;
    for (int corner = 0; corner < 8; ++corner) {
      // The three bits of corner choose between low and high on x, y and z. Corner 5 is binary 101
      // and gives (hi.x, lo.y, hi.z).
      const Math::Vec4 clip =
          Math::Transform({(corner & 1) != 0 ? hi.x : lo.x, (corner & 2) != 0 ? hi.y : lo.y,
                           (corner & 4) != 0 ? hi.z : lo.z, 1.0f},
                          to_clip);
      if (!bound.Add(clip)) return false;
    }
  }
  out = *bound.Rect();
  return true;
}

// Skins every vertex the draw would use and returns the box around them, before the node matrix is
// applied. That makes the result depend on frame and mesh alone, so it can be reused for any
// camera or world matrix. False means some vertex could not be bounded, and lo and hi are then not
// to be used.
bool Model::SkinnedBox(size_t m, float frame, Math::Vec3& lo, Math::Vec3& hi) {
  for (const SkinnedBoxEntry& entry : skinned_boxes_) {
    // A kept result is used only for exactly the same frame value, and a failure is remembered as
    // well as a box.
    if (entry.frame == frame && entry.mesh == m) {
      lo = entry.lo;
      hi = entry.hi;
      return entry.bounded;
    }
  }
  constexpr size_t kWeightsAt = 56;
  constexpr size_t kBonesAt = 64;
  const pod::Mesh& mesh = scene_.meshes[m];
  const size_t stride = strides_[m];
  const platform::gpu::VertexBuffer& vertices = *vertex_buffers_[m];
  const pod::BoneBatches& batches = mesh.boneBatches;
  const uint32_t index_count = IndexCount(mesh);
  // Low above high on x marks the box as empty. ScreenBound tests for this when no vertex was
  // visited.
  lo = {1.0f, 0.0f, 0.0f};
  hi = {-1.0f, 0.0f, 0.0f};
  bool any = false;
  bool bounded = true;
  uint32_t drawn_triangles = 0;
  for (size_t b = 0; bounded && b < batches.Count() && b < batches.firstTriangle.size(); ++b) {
    const uint32_t bones = std::min(batches.boneCounts[b], kMaxBonesPerBatch);
    Math::Matrix4 matrices[kMaxBonesPerBatch];
    for (uint32_t j = 0; j < bones; ++j) {
      // Bones are stored in rows of maxBones per batch, even for batches that use fewer. With
      // maxBones 9, bone 3 of batch 2 is at 2 * 9 + 3 = 21.
      const size_t slot = b * batches.maxBones + j;
      const int32_t bone_node = slot < batches.bones.size() ? batches.bones[slot] : -1;
      matrices[j] = Math::Matrix4::Identity();
      if (bone_node >= 0 && static_cast<size_t>(bone_node) < scene_.nodes.size()) {
        matrices[j] = ToMatrix(pod::BoneMatrix(scene_, m, static_cast<size_t>(bone_node), frame));
      }
    }
    const uint32_t first = batches.firstTriangle[b];
    // A batch runs up to the start of the next one, and the last up to numFaces. Starts of 0, 40
    // and 100 with 130 faces give 40, 60 and 30 triangles. An end at or before the start counts as
    // none.
    const uint32_t end =
        b + 1 < batches.firstTriangle.size() ? batches.firstTriangle[b + 1] : mesh.numFaces;
    const uint32_t triangles = end > first ? end - first : 0;
    for (uint32_t k = 0; k < 3 * triangles; ++k) {
      // Without indices the vertices are taken in sequence across batches, so this follows the
      // running triangle count, as the DrawPrimitive call in DrawSkinnedMesh does.
      uint32_t vertex = 3 * drawn_triangles + k;
      if (index_count > 0) {
        const uint32_t at = 3 * first + k;
        if (at >= index_count) {
          bounded = false;
          break;
        }
        vertex = mesh.indices[at];
      }
      // The whole vertex has to lie in the buffer, not just its first byte, since the weights and
      // indices are read from its end.
      if (size_t{vertex + 1} * stride > vertices.Size()) {
        bounded = false;
        break;
      }
      const uint8_t* bytes = vertices.Data() + size_t{vertex} * stride;
      float position[3];
      float weights[2];
      std::memcpy(position, bytes, sizeof position);
      std::memcpy(weights, bytes + kWeightsAt, sizeof weights);
      Math::Vec4 skinned{0.0f, 0.0f, 0.0f, 0.0f};
      for (int w = 0; w < 2; ++w) {
        // A zero weight adds nothing, so its bone index is not examined and can't spoil the bound.
        if (weights[w] == 0.0f) continue;
        // The effect clamps the index into its nine matrices; one past those set is stale.
        const uint32_t bone = std::min<uint32_t>(bytes[kBonesAt + w], 8);
        // With 4 bones set, an index of 12 is clamped to 8, which is not below 4, so the position
        // on the GPU can't be known here and the bound is given up.
        if (bone >= bones || !std::isfinite(weights[w])) {
          bounded = false;
          break;
        }
        const Math::Vec4 p =
            Math::Transform({position[0], position[1], position[2], 1.0f}, matrices[bone]);
        // A weighted sum of the positions under each bone: weights 0.75 and 0.25 with x values 4
        // and 8 give 3 + 2 = 5. The weights are used as stored, without scaling them to a sum of
        // 1.
        skinned = {skinned.x + p.x * weights[w], skinned.y + p.y * weights[w],
                   skinned.z + p.z * weights[w], 0.0f};
      }
      // The break above leaves only the loop over weights; this one leaves the vertices, and the
      // condition of the batch loop ends the rest.
      if (!bounded) break;
      if (!any) {
        // The first vertex replaces the empty marker, whose 1 and -1 would otherwise be taken into
        // the box as if they were positions.
        lo = hi = {skinned.x, skinned.y, skinned.z};
        any = true;
      }
      lo = {std::min(lo.x, skinned.x), std::min(lo.y, skinned.y), std::min(lo.z, skinned.z)};
      hi = {std::max(hi.x, skinned.x), std::max(hi.y, skinned.y), std::max(hi.z, skinned.z)};
    }
    drawn_triangles += triangles;
  }
  constexpr size_t kKeptBoxes = 64;
  // Drops the oldest entry once 64 are held, so the list can't grow with every new frame value.
  if (skinned_boxes_.size() >= kKeptBoxes) skinned_boxes_.erase(skinned_boxes_.begin());
  skinned_boxes_.push_back({frame, m, lo, hi, bounded});
  return bounded;
}

void Model::DrawStatic(const std::shared_ptr<sg::Material>& material) {
  if (effect_ == nullptr) return;
  const size_t mesh_nodes = std::min<size_t>(scene_.numMeshNodes, scene_.nodes.size());
  TechniqueHandle model_technique = nullptr;
  TechniqueHandle drawing = nullptr;
  bool begun = false;
  for (size_t i = 0; i < mesh_nodes; ++i) {
    const pod::Node& node = scene_.nodes[i];
    // Comes before the technique is chosen, because it sets reflection_in_use, which
    // StaticTechnique reads.
    ApplyMaterial(material.get(), node.material);
    // One technique for the whole model, from the first mesh node.
    if (i == 0) model_technique = StaticTechnique();
    // llvmpipe samples the cube at every pixel even where a uniform test throws it away, so a
    // part that mirrors nothing draws without it; its pixels are the same.
    const TechniqueHandle technique =
        model_technique == effect_->render_static && !MirrorsCube(node.material)
            ? effect_->render_static_plain
            : model_technique;
    if (technique != drawing) {
      // The open pass has to be closed before another technique can begin. Neighbouring nodes with
      // the same technique share one pass.
      if (begun) {
        effect_->EndPass();
        effect_->End();
      }
      drawing = technique;
      effect_->current_technique = technique;
      effect_->SetTechnique(technique);
      begun = effect_->Begin(nullptr, 0) && effect_->BeginPass(0);
    }
    DrawMeshNode(node.index);
  }
  if (begun) {
    effect_->EndPass();
    effect_->End();
  }
}

// A light-mapped model gets the cube version if any of its mesh nodes mirrors the cube. Otherwise
// the choice rests on reflection_in_use as the last ApplyMaterial left it, which for DrawStatic is
// that of the first node.
TechniqueHandle Model::StaticTechnique() const {
  if (lightmap_ != 0) {
    return MirrorsCube() ? effect_->render_static_lm_cube : effect_->render_static_lm;
  }
  return effect_->reflection_in_use != 0 ? effect_->render_static_ref_raf : effect_->render_static;
}

// Mirroring is decided by the refraction slot, the one AddCubeMapNames fills for the metal
// materials. An index outside the material list counts as not mirroring.
bool Model::MirrorsCube(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < scene_.materials.size() &&
         scene_.materials[static_cast<size_t>(index)].refractionTexture != -1;
}

bool Model::MirrorsCube() const {
  const size_t mesh_nodes = std::min<size_t>(scene_.numMeshNodes, scene_.nodes.size());
  // Walks the mesh nodes and not the materials, so a material that no mesh node uses has no say.
  for (size_t i = 0; i < mesh_nodes; ++i) {
    if (MirrorsCube(scene_.nodes[i].material)) return true;
  }
  return false;
}

void Model::DrawSkinned(float frame, const std::shared_ptr<sg::Material>& material) {
  // Stored before the effect is tested, so the frame is recorded even if nothing is drawn.
  // DrawSkinnedMesh takes its node and bone matrices from it.
  current_frame_ = frame;
  if (effect_ == nullptr) return;
  const size_t mesh_nodes = std::min<size_t>(scene_.numMeshNodes, scene_.nodes.size());
  bool begun = false;
  for (size_t i = 0; i < mesh_nodes; ++i) {
    const pod::Node& node = scene_.nodes[i];
    ApplyMaterial(material.get(), node.material);
    // The technique is picked once, after the first node's material has set reflection_in_use, and
    // all later nodes are drawn in the same pass.
    if (i == 0) {
      TechniqueHandle technique = effect_->reflection_in_use != 0 ? effect_->render_skinned_ref_raf
                                                                  : effect_->render_skinned;
      effect_->current_technique = technique;
      effect_->SetTechnique(technique);
      begun = effect_->Begin(nullptr, 0) && effect_->BeginPass(0);
    }
    DrawSkinnedMesh(node.index);
  }
  if (begun) {
    effect_->EndPass();
    effect_->End();
  }
}

void Model::DrawMeshNode(int32_t mesh_index) {
  if (effect_ == nullptr || mesh_index < 0 ||
      static_cast<size_t>(mesh_index) >= scene_.meshes.size()) {
    return;
  }
  // The node whose number equals the mesh index places the mesh.
  const Math::Matrix4 node =
      ToMatrix(pod::WorldMatrix(scene_, static_cast<size_t>(mesh_index), current_frame_));
  // draw_wvp_ and draw_world_ are those of the latest Draw, so this is only meaningful while that
  // call is running.
  effect_->SetMatrix(effect_->wvp_matrix, node * draw_wvp_);
  effect_->SetMatrix(effect_->world_matrix, node * draw_world_);
  DrawMesh(scene_.meshes[static_cast<size_t>(mesh_index)], mesh_index);
}

void Model::DrawMesh(const pod::Mesh& mesh, int32_t mesh_index) {
  platform::gpu::Device* device = effect_ ? effect_->GpuDevice() : nullptr;
  if (device == nullptr || mesh_index < 0 ||
      static_cast<size_t>(mesh_index) >= vertex_buffers_.size()) {
    return;
  }
  const auto m = static_cast<size_t>(mesh_index);
  // The layout hangs on the same lightmap_ flag as the technique, which keeps the second texture
  // coordinate available exactly when a light map technique is in use.
  device->SetVertexDeclaration(ModelVertexDeclaration(
      lightmap_ != 0 ? ModelVertexFormat::kLightmapped : ModelVertexFormat::kPlain));
  device->SetStreamSource(0, vertex_buffers_[m], 0, strides_[m]);
  const bool indexed = index_buffers_[m] != nullptr;
  if (indexed) device->SetIndices(index_buffers_[m]);
  // The matrices and material values were set while the pass was already open, so they are
  // committed here before anything is drawn.
  effect_->CommitChanges();
  using platform::gpu::PrimitiveType;
  if (mesh.stripLengths.empty()) {
    if (indexed) {
      device->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, mesh.numVertices, 0,
                                   mesh.numFaces);
    } else {
      device->DrawPrimitive(PrimitiveType::kTriangleList, 0, mesh.numFaces);
    }
    return;
  }
  uint32_t start = 0;
  for (uint32_t length : mesh.stripLengths) {
    if (indexed) {
      device->DrawIndexedPrimitive(PrimitiveType::kTriangleStrip, 0, 0, mesh.numVertices, start,
                                   length);
    } else {
      device->DrawPrimitive(PrimitiveType::kTriangleStrip, start, length);
    }
    // Lengths count triangles, and a strip of n triangles takes n + 2 vertices. Strips of 4 and 3
    // triangles therefore start at 0 and 6.
    start += length + 2;
  }
}

// Draws the mesh batch by batch, because the effect can hold only a limited set of bone matrices
// at once. Each batch loads its own set before its triangles. Meshes made of strips, or without
// exactly two bones per vertex, are not drawn.
void Model::DrawSkinnedMesh(int32_t mesh_index) {
  if (effect_ == nullptr || mesh_index < 0 ||
      static_cast<size_t>(mesh_index) >= scene_.meshes.size()) {
    return;
  }
  platform::gpu::Device* device = effect_->GpuDevice();
  if (device == nullptr) return;
  const auto m = static_cast<size_t>(mesh_index);
  const pod::Mesh& mesh = scene_.meshes[m];
  if (!mesh.stripLengths.empty() || mesh.boneIndices.components != 2 ||
      mesh.boneWeights.components != 2) {
    return;
  }
  const Math::Matrix4 node = ToMatrix(pod::WorldMatrix(scene_, m, current_frame_));
  effect_->SetMatrix(effect_->wvp_matrix, node * draw_wvp_);
  effect_->SetMatrix(effect_->world_matrix, node * draw_world_);
  device->SetVertexDeclaration(ModelVertexDeclaration(ModelVertexFormat::kSkinned));
  device->SetStreamSource(0, vertex_buffers_[m], 0, strides_[m]);
  const bool indexed = index_buffers_[m] != nullptr;
  if (indexed) device->SetIndices(index_buffers_[m]);

  const pod::BoneBatches& batches = mesh.boneBatches;
  CompiledEffect* compiled = effect_->Compiled();
  float matrices[kMaxBonesPerBatch * 16];
  uint32_t drawn_triangles = 0;
  for (size_t b = 0; b < batches.Count() && b < batches.firstTriangle.size(); ++b) {
    if (compiled) compiled->SetInt(effect_->bone_count, 2);
    const uint32_t bones = std::min(batches.boneCounts[b], kMaxBonesPerBatch);
    for (uint32_t j = 0; j < bones; ++j) {
      const size_t slot = b * batches.maxBones + j;
      const int32_t bone_node = slot < batches.bones.size() ? batches.bones[slot] : -1;
      // The identity stands in for a slot without a valid node, so the entry is defined and the
      // matrices after it keep their place.
      platform::Matrix16 bone = platform::Matrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      if (bone_node >= 0 && static_cast<size_t>(bone_node) < scene_.nodes.size()) {
        bone = pod::BoneMatrix(scene_, m, static_cast<size_t>(bone_node), current_frame_);
      }
      // Matrices are packed one after another, 16 floats each, so bone 2 starts at float 32.
      std::copy(bone.begin(), bone.end(), matrices + 16 * j);
    }
    if (compiled) compiled->SetMatrixArray(effect_->bone_matrix_array, matrices, bones);
    // Must come between setting the bones and drawing, or the batch would be drawn with the
    // matrices of the one before.
    effect_->CommitChanges();
    const uint32_t first = batches.firstTriangle[b];
    const uint32_t end =
        b + 1 < batches.firstTriangle.size() ? batches.firstTriangle[b + 1] : mesh.numFaces;
    const uint32_t triangles = end > first ? end - first : 0;
    using platform::gpu::PrimitiveType;
    if (indexed) {
      device->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, mesh.numVertices, 3 * first,
                                   triangles);
    } else {
      // An indexed draw starts at the batch's own first triangle, but without indices the start is
      // the sum of the triangles drawn so far. SkinnedBox makes the same distinction.
      device->DrawPrimitive(PrimitiveType::kTriangleList, 3 * drawn_triangles, triangles);
    }
    drawn_triangles += triangles;
  }
}

// Sets the device states, effect values and textures for one node, from the caller's material and
// the scene's own material at index. An index outside the list returns early and leaves whatever
// the previous node had set.
void Model::ApplyMaterial(const sg::Material* material, int32_t index) {
  if (effect_ == nullptr || index < 0 || static_cast<size_t>(index) >= scene_.materials.size()) {
    return;
  }
  CompiledEffect* compiled = effect_->Compiled();
  platform::gpu::Device* device = effect_->GpuDevice();
  // Reset for every node, since only a material with a refraction texture sets it to 1 below and
  // the value would otherwise carry over to the next node.
  if (compiled) compiled->SetFloat(effect_->cube_reflection, 0.0f);
  if (material != nullptr) {
    effect_->SetTintColor(material->tint);
    if (compiled) {
      compiled->SetFloat(effect_->opacity, material->opacity);
      compiled->SetBool(effect_->selected, (material->flags & sg::Material::kSelected) != 0);
      compiled->SetFloat(effect_->reflectance, material->reflectance);
    }
    if (device) {
      if ((material->flags & sg::Material::kAlphaBlend) != 0) {
        device->SetRenderState(RenderState::kAlphaBlendEnable, 1);
        // The blend factors are handed on by a plain cast, so the values in sg::Material have to
        // be those the render state expects.
        device->SetRenderState(RenderState::kSrcBlend,
                               static_cast<uint32_t>(material->source_blend));
        device->SetRenderState(RenderState::kDestBlend,
                               static_cast<uint32_t>(material->destination_blend));
      } else {
        device->SetRenderState(RenderState::kAlphaBlendEnable, 0);
      }
      device->SetRenderState(RenderState::kZEnable,
                             (material->flags & sg::Material::kDepthTest) != 0 ? 1 : 0);
      device->SetRenderState(RenderState::kZWriteEnable,
                             (material->flags & sg::Material::kDepthWrite) != 0 ? 1 : 0);
    }
  } else {
    effect_->SetTintColor(sg::Color{});
    if (compiled) {
      compiled->SetFloat(effect_->opacity, 1.0f);
      compiled->SetBool(effect_->selected, false);
      compiled->SetFloat(effect_->reflectance, 1.0f);
    }
    if (device) {
      // Written out in full because device states persist: an earlier draw may have left blending
      // on or depth off.
      device->SetRenderState(RenderState::kAlphaBlendEnable, 0);
      device->SetRenderState(RenderState::kZEnable, 1);
      device->SetRenderState(RenderState::kZWriteEnable, 1);
    }
  }
  const pod::Material& pod_material = scene_.materials[static_cast<size_t>(index)];
  if (device) {
    // The software renderer bins every triangle it is given: culled, half of them never are.
    const bool cull =
        (pod_material.flags & pod::kMaterialClosed) != 0 && CoversWhatLiesBehind(material);
    // Back faces are culled only if the mesh is marked closed and nothing behind it can show
    // through. A blended or open mesh keeps both sides.
    device->SetRenderState(RenderState::kCullMode,
                           cull ? platform::gpu::kCullCCW : platform::gpu::kCullNone);
  }
  effect_->current_technique = nullptr;
  // Read afterwards by StaticTechnique and DrawSkinned when they choose a technique.
  effect_->reflection_in_use = pod_material.reflectionTexture != -1 ? 1 : 0;
  if (pod_material.diffuseTexture != -1) {
    effect_->SetDiffuseTexture(TableEntry(pod_material.diffuseTexture, false));
  }
  // The same sum BuildTextureTable used to store the bump map: with 3 textures, material 1 finds
  // it at entry 4.
  effect_->SetNormalMapTexture(TableEntry(static_cast<int32_t>(texture_count_) + index, true));
  if (pod_material.ambientTexture != -1) {
    effect_->SetLightMapTexture(TableEntry(pod_material.ambientTexture, false));
  }
  // A cube slot has no 2D default to fall back to: past the table it binds nothing.
  auto cube = [this](int32_t entry) -> DeviceTexture {
    if (entry < 0 || static_cast<size_t>(entry) >= texture_table_.size()) return nullptr;
    return texture_table_[static_cast<size_t>(entry)];
  };
  if (pod_material.reflectionTexture != -1) {
    effect_->SetReflectionTexture(cube(pod_material.reflectionTexture));
  }
  if (pod_material.refractionTexture != -1) {
    // Goes to the same effect texture as the reflection above, so a material that has both ends up
    // with this one.
    effect_->SetReflectionTexture(cube(pod_material.refractionTexture));
    if (compiled) compiled->SetFloat(effect_->cube_reflection, 1.0f);
  }
  // Follows the flag of the whole model and not the light map of this one material.
  if (compiled) compiled->SetBool(effect_->fake_hdr, lightmap_ != 0);
}

}  // namespace Graphics
