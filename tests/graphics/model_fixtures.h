#pragma once
// Small POD scenes for the model tests, made with the POD writer, and a temporary folder to put
// models, bounds files and textures in.

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pod.h"
#include "support/temp_folder.h"
#include "tools/pod_writer.h"

namespace model_fixtures {

namespace fs = std::filesystem;
namespace pod = platform::pod;
using Bytes = std::vector<uint8_t>;

class TempFolder {
 public:
  explicit TempFolder(const std::string& tag) : folder_(tag), dir_(folder_.path()) {}

  std::string Write(const std::string& name, const Bytes& bytes) const {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return (dir_ / name).string();
  }
  std::string Path(const std::string& name = "") const { return (dir_ / name).string(); }
  // A root for a content loader: the folder with a trailing '/'.
  std::string Root() const { return dir_.string() + "/"; }

 private:
  test_support::TempFolder folder_;
  fs::path dir_;
};

// A square of two triangles in the x-z plane at height y, one unit wide, in the layout; skinned
// vertices hang on `bone` with weight 1.
inline pod::Mesh Square(tools::pod::VertexLayout layout, float y = 0.0f, int32_t bone = -1) {
  std::vector<tools::pod::Vertex> v(4);
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (size_t i = 0; i < 4; ++i) {
    v[i].position = {corners[i][0], y, corners[i][1]};
    v[i].normal = {0, 1, 0};
    v[i].tangent = {1, 0, 0};
    v[i].binormal = {0, 0, 1};
    v[i].uv = {corners[i][0] + 0.5f, corners[i][1] + 0.5f};
    v[i].uv2 = v[i].uv;
    if (layout == tools::pod::VertexLayout::Skinned) {
      v[i].bones = {bone, -1};
      v[i].weights = {1.0f, 0.0f};
    }
  }
  const uint32_t indices[] = {0, 2, 1, 0, 3, 2};
  std::string reason;
  auto mesh = tools::pod::BuildMesh(layout, v, indices, &reason);
  if (!mesh) throw std::runtime_error(reason);
  return *mesh;
}

inline pod::Material NamedMaterial(const std::string& name, int32_t diffuse = -1,
                                   int32_t lightmap = -1) {
  pod::Material m;
  m.name = name;
  m.diffuseTexture = diffuse;
  m.ambientTexture = lightmap;
  return m;
}

// One mesh node per material (each with its own square), the given textures.
inline pod::Scene StaticScene(tools::pod::VertexLayout layout, std::vector<std::string> textures,
                              std::vector<pod::Material> materials) {
  pod::Scene scene;
  const size_t parts = std::max<size_t>(1, materials.size());
  scene.numMeshNodes = static_cast<uint32_t>(parts);
  for (size_t i = 0; i < parts; ++i) {
    scene.meshes.push_back(Square(layout, static_cast<float>(i)));
    pod::Node node;
    node.index = static_cast<int32_t>(i);
    node.name = "part" + std::to_string(i);
    node.material = materials.empty() ? -1 : static_cast<int32_t>(i);
    tools::pod::SetTransform(node, {});
    scene.nodes.push_back(node);
  }
  for (std::string& t : textures) scene.textures.push_back({std::move(t)});
  scene.materials = std::move(materials);
  return scene;
}

// A skinned square on one bone (node 1) that moves +1 in x per frame over `frames` frames.
inline pod::Scene SkinnedScene(uint32_t frames = 4) {
  pod::Scene scene;
  scene.numMeshNodes = 1;
  scene.numFrames = frames;
  scene.meshes.push_back(Square(tools::pod::VertexLayout::Skinned, 0.0f, 1));
  pod::Node body;
  body.index = 0;
  body.name = "body";
  body.material = 0;
  tools::pod::SetTransform(body, {});
  pod::Node bone;
  bone.name = "bone";
  std::vector<tools::pod::Transform> poses(frames);
  for (uint32_t f = 0; f < frames; ++f) poses[f].position = {static_cast<float>(f), 0, 0};
  tools::pod::SetAnimation(bone, poses);
  scene.nodes = {body, bone};
  scene.textures.push_back({"skin.tga"});
  scene.materials.push_back(NamedMaterial("skin", 0));
  return scene;
}

inline Bytes PodBytes(const pod::Scene& scene) {
  std::string reason;
  auto bytes = tools::pod::WriteScene(scene, &reason);
  if (!bytes) throw std::runtime_error(reason);
  return *bytes;
}

inline void PutFloat(Bytes& out, float v) {
  uint8_t b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

inline void PutInt(Bytes& out, int32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A bounds file of `frames` frames whose frame k's box runs from (k, k, k) to (k + 1, ...) and
// sphere is centred at k with radius k + 0.5; the overall box from 0 to frames.
inline Bytes BoundsBytes(int32_t frames, const char* tag = "BM.BVH.1.0") {
  Bytes out(tag, tag + 10);
  PutInt(out, 7);
  PutInt(out, frames);
  auto box = [&](float lo, float hi) {
    for (int i = 0; i < 8; ++i) {
      PutFloat(out, (i & 4) ? hi : lo);
      PutFloat(out, (i & 2) ? hi : lo);
      PutFloat(out, (i & 1) ? hi : lo);
    }
  };
  box(0.0f, static_cast<float>(frames));
  for (int i = 0; i < 4; ++i) PutFloat(out, 1.5f);
  for (int32_t k = 0; k < frames; ++k) box(static_cast<float>(k), static_cast<float>(k + 1));
  for (int32_t k = 0; k < frames; ++k) {
    for (int i = 0; i < 3; ++i) PutFloat(out, static_cast<float>(k));
    PutFloat(out, static_cast<float>(k) + 0.5f);
  }
  return out;
}

}  // namespace model_fixtures
