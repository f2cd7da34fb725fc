#include "core/services.h"

#include "platform/dialogs.h"

namespace service_detail {

void ShowMissingServiceBox() {
  platform::MessageBox("Service expired or doesn't exist.", "Program Error",
                       platform::kBoxOk | platform::kBoxIconError);
}

void ShowDuplicateServiceBox() {
  platform::MessageBox("Service already exists!", "Program Error",
                       platform::kBoxOk | platform::kBoxIconError);
}

}  // namespace service_detail

namespace {

template <class Fn>
void ForEachSlot(Fn&& fn) {
  fn(Services::IntroVideoSlot);
  fn(Services::ResourcePathsSlot);
  fn(Services::RendererSlot);
  fn(Services::GameDefinitionsSlot);
  fn(Services::UiTextureLoaderSlot);
  fn(Services::JewelGameWindowSlot);
  fn(Services::HeadTrackerSlot);
  fn(Services::PlayerProfileSlot);
  fn(Services::JewelPainter3DSlot);
  fn(Services::AchievementsSlot);
  fn(Services::SoundEventsSlot);
  fn(Services::AudioDeviceSlot);
  fn(Services::CubeTextureLoaderSlot);
  fn(Services::TextureLoaderSlot);
  fn(Services::AtlasLoaderSlot);
  fn(Services::FontLoaderSlot);
  fn(Services::ModelLoaderSlot);
  fn(Services::AnimationLoaderSlot);
  fn(Services::VoiceLoaderSlot);
  fn(Services::EffectLoaderSlot);
  fn(Services::MusicLoaderSlot);
  fn(Services::GameMachineSlot);
  fn(Services::ReservedSlot);
  fn(Services::CameraTransitionSlot);
  fn(Services::BannerSlot);
  fn(Services::CurrentJewelGame);
}

}  // namespace

void Services::ResetAll() {
  ForEachSlot([](auto& slot) { slot.Reset(); });
}

bool Services::AllEmpty() {
  bool empty = true;
  ForEachSlot([&](auto& slot) { empty = empty && slot.Get() == nullptr; });
  return empty;
}
