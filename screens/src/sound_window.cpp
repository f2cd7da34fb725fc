#include <string>

#include "audio/services.h"
#include "audio/sound_loaders.h"
#include "core/content_loader.h"
#include "core/files.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "game/services.h"
#include "game/sound_events.h"
#include "screens/menu_screens.h"
#include "screens/settings_screens.h"

namespace {

constexpr std::string_view kBack = "Back";
constexpr std::string_view kEffectsSlider = "SFX_vol";
constexpr std::string_view kMusicSlider = "Music_vol";
constexpr std::string_view kVoicesSlider = "Voices_vol";
constexpr std::string_view kMale = "Male";
constexpr std::string_view kFemale = "Female";
constexpr std::string_view kSoundtrack1 = "Soundtrack1";
constexpr std::string_view kSoundtrack2 = "Soundtrack2";
constexpr std::string_view kMaleButton = "MaleButton";
constexpr std::string_view kFemaleButton = "FemaleButton";
constexpr std::string_view kSoundtrack1Button = "Soundtrack1Button";
constexpr std::string_view kSoundtrack2Button = "Soundtrack2Button";

constexpr float kFullVolume = 1.0f;

// The defines' folder below the sounds folder is in the pack (or on disk).
bool SoundFolderExists(std::string GameDefines::*folder) {
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  const ResourcePaths* paths = Services::ResourcePathsSlot.Get();
  if (definitions == nullptr || paths == nullptr) return false;
  const std::optional<std::string> path =
      ContentPath((*paths)[ResourceFolder::Sounds], definitions->defines.*folder);
  return path && FolderExists(*path, FileLocation::Resources);
}

template <SoundWindowMac::Volume Which>
void SliderMoved(void* /*context*/, float value) {
  SoundWindowMac::OnVolumeSlider(Which, value);
}

}  // namespace

void SoundWindowMac::OnVolumeSlider(Volume volume, float v) {
  switch (volume) {
    case Volume::kEffects:
      VolumeSliders::OnEffectsVolume(v);
      break;
    case Volume::kMusic:
      VolumeSliders::OnMusicVolume(v);
      break;
    case Volume::kVoices:
      VolumeSliders::OnVoicesVolume(v);
      break;
  }
}

UI::UISlider::ValueCallback SoundWindowMac::VolumeSliderCallback(Volume volume) {
  UI::UISlider::ValueCallback callback;
  switch (volume) {
    case Volume::kEffects:
      callback.function = &SliderMoved<Volume::kEffects>;
      break;
    case Volume::kMusic:
      callback.function = &SliderMoved<Volume::kMusic>;
      break;
    case Volume::kVoices:
      callback.function = &SliderMoved<Volume::kVoices>;
      break;
  }
  return callback;
}

float SoundWindowMac::StoredVolume(Volume volume) {
  const PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return kFullVolume;
  switch (volume) {
    case Volume::kEffects:
      return profile->EffectsVolume();
    case Volume::kMusic:
      return profile->MusicVolume();
    case Volume::kVoices:
      return profile->VoiceVolume();
  }
  return kFullVolume;
}

bool SoundWindowMac::FemaleVoiceAvailable() {
  return SoundFolderExists(&GameDefines::FemaleVoiceoversPath);
}

bool SoundWindowMac::SecondSoundtrackAvailable() {
  return SoundFolderExists(&GameDefines::BrevantMusicPath);
}

bool SoundWindowMac::ChooseVoice(int32_t voice) {
  PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return false;
  profile->SetVoiceSet(voice);
  // Cached voice-overs are of the old voice; the next ones load from the new voice's folder.
  auto* voices = Services::VoiceLoaderSlot.Get();
  if (Services::SoundEventsSlot.Get() != nullptr && voices != nullptr) voices->UnloadAll();
  return true;
}

bool SoundWindowMac::ChooseSoundtrack(int32_t soundtrack) {
  PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return false;
  profile->SetSoundtrack(soundtrack);
  if (SoundEvents* events = Services::SoundEventsSlot.Get()) events->RestartMusic();
  return true;
}

SoundWindowMac::SoundWindowMac() {
  Build();
}

SoundWindowMac::~SoundWindowMac() = default;

void SoundWindowMac::BindLayout() {
  LoadScreenLayout(kLayout);
  leaving_ = false;
  voice_ = RadioImages{};
  soundtrack_ = RadioImages{};
  const bool female = FemaleVoiceAvailable();
  const bool second = SecondSoundtrackAvailable();
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    const std::string& name = element.name;
    auto bind_slider = [&element](Volume volume) {
      if (auto* slider = dynamic_cast<UI::UISlider*>(&element)) {
        slider->value = StoredVolume(volume);
        slider->OnValueChanged = VolumeSliderCallback(volume);
      }
    };
    if (name == kBack) {
      element.OnPress = Bind<&SoundWindowMac::OnBack>();
    } else if (name == kEffectsSlider) {
      bind_slider(Volume::kEffects);
    } else if (name == kMusicSlider) {
      bind_slider(Volume::kMusic);
    } else if (name == kVoicesSlider) {
      bind_slider(Volume::kVoices);
    } else if (voice_.Take(element, kMale, kFemale) || name == kMaleButton ||
               name == kFemaleButton) {
      element.visible = female;
      // The unselected image takes the click as its button does.
      if (name == kMaleButton || &element == voice_.firstOff)
        element.OnPress = Bind<&SoundWindowMac::OnMale>();
      if (name == kFemaleButton || &element == voice_.secondOff)
        element.OnPress = Bind<&SoundWindowMac::OnFemale>();
    } else if (soundtrack_.Take(element, kSoundtrack1, kSoundtrack2) ||
               name == kSoundtrack1Button || name == kSoundtrack2Button) {
      element.visible = second;
      if (name == kSoundtrack1Button || &element == soundtrack_.firstOff)
        element.OnPress = Bind<&SoundWindowMac::OnSoundtrack1>();
      if (name == kSoundtrack2Button || &element == soundtrack_.secondOff)
        element.OnPress = Bind<&SoundWindowMac::OnSoundtrack2>();
    }
  }
  RefreshVoiceRadio();
  RefreshSoundtrackRadio();
}

void SoundWindowMac::RefreshVoiceRadio() {
  const PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return;
  voice_.Show(profile->VoiceSet() != kVoiceMale, FemaleVoiceAvailable());
}

void SoundWindowMac::RefreshSoundtrackRadio() {
  const PlayerProfile* profile = Services::PlayerProfileSlot.Get();
  if (profile == nullptr) return;
  soundtrack_.Show(profile->Soundtrack() != kFirstSoundtrack, SecondSoundtrackAvailable());
}

void SoundWindowMac::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  // A failed save is logged by Save; the choice holds for this run either way.
  if (PlayerProfile* profile = Services::PlayerProfileSlot.Get())
    static_cast<void>(profile->Save());
  Leave(kActionBack);
}

void SoundWindowMac::OnMale(UI::UIElement& /*element*/) {
  if (ChooseVoice(kVoiceMale)) RefreshVoiceRadio();
}

void SoundWindowMac::OnFemale(UI::UIElement& /*element*/) {
  if (ChooseVoice(kVoiceFemale)) RefreshVoiceRadio();
}

void SoundWindowMac::OnSoundtrack1(UI::UIElement& /*element*/) {
  if (ChooseSoundtrack(kFirstSoundtrack)) RefreshSoundtrackRadio();
}

void SoundWindowMac::OnSoundtrack2(UI::UIElement& /*element*/) {
  if (ChooseSoundtrack(kSecondSoundtrack)) RefreshSoundtrackRadio();
}

void SoundWindowMac::Update() {
  UIWindowView::Update();
  if (!LeaveOnEscape(*this, leaving_, kActionBack)) return;
  // A failed save is logged by Save; the choice holds for this run either way.
  if (PlayerProfile* profile = Services::PlayerProfileSlot.Get())
    static_cast<void>(profile->Save());
}

void SoundWindowMac::OnFadedOut() {
  if (actionCode == kActionBack) PostEvent(EvBackPressed());
  actionCode = 0;
}
