// Block tags of the POD tagged-block model format, shared by the reader and the writer.
//
// A POD file is a stream of blocks: a 32-bit tag, a 32-bit byte length, then the data. Every block
// is closed by an end marker (its tag with kEndBit set, length 0). Container blocks (scene, mesh,
// node, material, texture, camera, light, vertex data) have length 0 and hold further blocks up to
// their end marker. All values are little-endian.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::pod {

inline constexpr uint32_t kEndBit = 0x80000000u;
// The version block's text; the block holds it with a terminating zero.
inline constexpr std::string_view kVersionText = "AB.POD.2.0";

namespace tag {
// Top level.
inline constexpr uint32_t Version = 1000;
inline constexpr uint32_t Scene = 1001;
inline constexpr uint32_t ExportOptions = 1002;
inline constexpr uint32_t History = 1003;
// A big-endian file's version tag as a little-endian reader sees it.
inline constexpr uint32_t VersionSwapped = 0xE8030000u;

// Inside the scene.
inline constexpr uint32_t ColourBackground = 2000;
inline constexpr uint32_t ColourAmbient = 2001;
inline constexpr uint32_t NumCameras = 2002;
inline constexpr uint32_t NumLights = 2003;
inline constexpr uint32_t NumMeshes = 2004;
inline constexpr uint32_t NumNodes = 2005;
inline constexpr uint32_t NumMeshNodes = 2006;
inline constexpr uint32_t NumTextures = 2007;
inline constexpr uint32_t NumMaterials = 2008;
inline constexpr uint32_t NumFrames = 2009;
inline constexpr uint32_t Camera = 2010;
inline constexpr uint32_t Light = 2011;
inline constexpr uint32_t Mesh = 2012;
inline constexpr uint32_t Node = 2013;
inline constexpr uint32_t Texture = 2014;
inline constexpr uint32_t Material = 2015;
inline constexpr uint32_t SceneFlags = 2016;
inline constexpr uint32_t Fps = 2017;
inline constexpr uint32_t SceneUserData = 2018;
inline constexpr uint32_t Units = 2019;

// Inside a material.
inline constexpr uint32_t MatName = 3000;
inline constexpr uint32_t MatTexDiffuse = 3001;
inline constexpr uint32_t MatOpacity = 3002;
inline constexpr uint32_t MatAmbient = 3003;
inline constexpr uint32_t MatDiffuse = 3004;
inline constexpr uint32_t MatSpecular = 3005;
inline constexpr uint32_t MatShininess = 3006;
inline constexpr uint32_t MatEffectFile = 3007;
inline constexpr uint32_t MatEffectName = 3008;
inline constexpr uint32_t MatTexAmbient = 3009;
inline constexpr uint32_t MatTexSpecularColour = 3010;
inline constexpr uint32_t MatTexSpecularLevel = 3011;
inline constexpr uint32_t MatTexBump = 3012;
inline constexpr uint32_t MatTexEmissive = 3013;
inline constexpr uint32_t MatTexGlossiness = 3014;
inline constexpr uint32_t MatTexOpacity = 3015;
inline constexpr uint32_t MatTexReflection = 3016;
inline constexpr uint32_t MatTexRefraction = 3017;
inline constexpr uint32_t MatBlendSrcRgb = 3018;
inline constexpr uint32_t MatBlendSrcA = 3019;
inline constexpr uint32_t MatBlendDstRgb = 3020;
inline constexpr uint32_t MatBlendDstA = 3021;
inline constexpr uint32_t MatBlendOpRgb = 3022;
inline constexpr uint32_t MatBlendOpA = 3023;
inline constexpr uint32_t MatBlendColour = 3024;
inline constexpr uint32_t MatBlendFactor = 3025;
inline constexpr uint32_t MatFlags = 3026;
inline constexpr uint32_t MatUserData = 3027;

// Inside a texture.
inline constexpr uint32_t TexName = 4000;

// Inside a node.
inline constexpr uint32_t NodeIndex = 5000;
inline constexpr uint32_t NodeName = 5001;
inline constexpr uint32_t NodeMaterial = 5002;
inline constexpr uint32_t NodeParent = 5003;
inline constexpr uint32_t NodeAnimPosition = 5007;
inline constexpr uint32_t NodeAnimRotation = 5008;
inline constexpr uint32_t NodeAnimScale = 5009;
inline constexpr uint32_t NodeAnimMatrix = 5011;
inline constexpr uint32_t NodeAnimFlags = 5012;
inline constexpr uint32_t NodeAnimPositionIndex = 5013;
inline constexpr uint32_t NodeAnimRotationIndex = 5014;
inline constexpr uint32_t NodeAnimScaleIndex = 5015;
inline constexpr uint32_t NodeAnimMatrixIndex = 5016;
inline constexpr uint32_t NodeUserData = 5017;

// Inside a mesh.
inline constexpr uint32_t MeshNumVertices = 6000;
inline constexpr uint32_t MeshNumFaces = 6001;
inline constexpr uint32_t MeshNumUvw = 6002;
inline constexpr uint32_t MeshFaces = 6003;
inline constexpr uint32_t MeshStripLengths = 6004;
inline constexpr uint32_t MeshNumStrips = 6005;
inline constexpr uint32_t MeshVertices = 6006;
inline constexpr uint32_t MeshNormals = 6007;
inline constexpr uint32_t MeshTangents = 6008;
inline constexpr uint32_t MeshBinormals = 6009;
inline constexpr uint32_t MeshUvw = 6010;  // once per texture coordinate set
inline constexpr uint32_t MeshColours = 6011;
inline constexpr uint32_t MeshBoneIndices = 6012;
inline constexpr uint32_t MeshBoneWeights = 6013;
inline constexpr uint32_t MeshInterleaved = 6014;
inline constexpr uint32_t MeshBoneBatches = 6015;
inline constexpr uint32_t MeshBoneBatchBoneCounts = 6016;
inline constexpr uint32_t MeshBoneBatchOffsets = 6017;
inline constexpr uint32_t MeshBoneBatchBoneMax = 6018;
inline constexpr uint32_t MeshBoneBatchCount = 6019;
inline constexpr uint32_t MeshUnpackMatrix = 6020;

// Inside a light.
inline constexpr uint32_t LightTarget = 7000;
inline constexpr uint32_t LightColour = 7001;
inline constexpr uint32_t LightType = 7002;
inline constexpr uint32_t LightConstantAttenuation = 7003;
inline constexpr uint32_t LightLinearAttenuation = 7004;
inline constexpr uint32_t LightQuadraticAttenuation = 7005;
inline constexpr uint32_t LightFalloffAngle = 7006;
inline constexpr uint32_t LightFalloffExponent = 7007;

// Inside a camera.
inline constexpr uint32_t CameraTarget = 8000;
inline constexpr uint32_t CameraFov = 8001;
inline constexpr uint32_t CameraFar = 8002;
inline constexpr uint32_t CameraNear = 8003;
inline constexpr uint32_t CameraAnimFov = 8004;

// Inside a vertex-data block (index data and every per-vertex attribute).
inline constexpr uint32_t DataType = 9000;
inline constexpr uint32_t DataComponents = 9001;
inline constexpr uint32_t DataStride = 9002;
inline constexpr uint32_t DataBytes = 9003;
}  // namespace tag

}  // namespace platform::pod
