#include "game/jewel_painter.h"

#include "graphics/animation_clips.h"
#include "graphics/model.h"
#include "graphics/sprite_font.h"
#include "graphics/texture.h"
#include "headtracking/head_tracker.h"
#include "scene/scene.h"

namespace VeltraQuorn {

const BackgroundDefinition* LookupBackground(const char*) { return nullptr; }
void PlaceNode(sg::Node&, const Math::Vec3&, const Math::Vec3&, const Math::Vec3&) {}

LightmapFlash::LightmapFlash(bool is_enabled, LightmapTarget* target)
    : enabled(is_enabled ? 1 : 0), target_(target) {}
void LightmapFlash::Start(int32_t, float, int32_t) {}
void LightmapFlash::ShowBiggestMatch() {}
void LightmapFlash::StartMenuCycle() {}
void LightmapFlash::StartGameOverCycle() {}
void LightmapFlash::Stop() {}
void LightmapFlash::Update() {}
void LightmapFlash::Show(int32_t) {}

namespace detail {

JewelPainter3D::JewelPainter3D() {}
JewelPainter3D::~JewelPainter3D() {}
void JewelPainter3D::Draw() {}
void JewelPainter3D::DrawDebug() {}
std::shared_ptr<sg::Camera> JewelPainter3D::GetCamera() const { return camera_; }
void JewelPainter3D::SetEyeOffset(float, float, float) {}
void JewelPainter3D::AimCamera() {}
void JewelPainter3D::UpdateProjection() {}
void JewelPainter3D::SelectBackground(const char*) {}
void JewelPainter3D::EnterMenuScene() {}
void JewelPainter3D::LoadModeLightmaps(int32_t) {}
void JewelPainter3D::SetLightmap(int32_t) {}
void JewelPainter3D::ShowBoardModel(int32_t) {}
void JewelPainter3D::PlaceBoardModel() {}
void JewelPainter3D::ShowModePreviewModel() {}
std::shared_ptr<Graphics::Model> JewelPainter3D::GetGridModel() const { return grid_model_; }
std::shared_ptr<sg::Material> JewelPainter3D::GetJewelMaterial(int32_t) const { return {}; }
std::shared_ptr<Graphics::Model> JewelPainter3D::GetJewelModel(int32_t) const { return {}; }
std::shared_ptr<Graphics::AnimationClips> JewelPainter3D::GetJewelClips() const { return {}; }
void JewelPainter3D::StartShineEffect() {}
void JewelPainter3D::StartFlashEffect() {}
void JewelPainter3D::RemoveFlashEffect() {}
void JewelPainter3D::RemoveFinishedFlashEffect() {}
void JewelPainter3D::SetLogoVisible(bool) {}
void JewelPainter3D::SetBackgroundVisible(bool) {}
void JewelPainter3D::SetInterfaceVisible(bool) {}
void JewelPainter3D::SetShineVisible(bool) {}
void JewelPainter3D::SetLogoTransform(const Math::Vec3&, const Math::Vec3&, const Math::Vec3&) {}
std::shared_ptr<Graphics::Texture2D> JewelPainter3D::GetLightmap(int32_t) const { return {}; }
std::shared_ptr<Graphics::Model> JewelPainter3D::GetBoardModel(int32_t) const { return {}; }
std::shared_ptr<Graphics::Model> JewelPainter3D::GetPreviewModel(int32_t) const { return {}; }

}  // namespace detail
}  // namespace VeltraQuorn
