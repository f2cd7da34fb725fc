/*
 * Runs the sound settings screen, with three volume sliders, a choice of voice and a choice of
 * soundtrack. Slider moves travel through a plain function pointer and a context pointer to a
 * static handler, so they do not need the window itself. A voice or soundtrack choice is written
 * to the profile, applied to the running audio, and then shown by reading the profile again. Each
 * choice is offered only if its optional sound folder exists. Back and Escape both save the
 * profile.
 */
#include <string>

#include "audio/sound_loaders.h"
#include "core/content_loader.h"
#include "core/files.h"
#include "core/player_profile.h"
#include "core/resource_paths.h"
#include "definitions/game_definitions.h"
#include "gameview/run_context.h"
#include "gameview/sound_events.h"
#include "screens/menu_screens.h"
#include "screens/settings_screens.h"

namespace {

using VeltraQuorn::RunContext;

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
bool SoundFolderExists(const RunContext& context, std::string GameDefines::*folder) {
  // The member pointer selects which folder string of the defines to test. If the definitions or
  // paths are absent, or no content path results, the answer is false and the caller treats the
  // option as unavailable.
  const GameDefinitions* definitions = context.definitions;
  const ResourcePaths* paths = context.paths;
  if (definitions == nullptr || paths == nullptr) return false;
  const std::optional<std::string> path =
      ContentPath((*paths)[ResourceFolder::Sounds], definitions->defines.*folder);
  return path && FolderExists(*path, FileLocation::Resources);
}

// The callback carries just a pointer and a float, and the pointer is taken by the run context, so
// the volume is fixed as a template argument. The cast relies on VolumeSliderCallback having
// stored a RunContext there.
template <SoundWindowMac::Volume Which>
void SliderMoved(void* context, float value) {
  SoundWindowMac::OnVolumeSlider(*static_cast<RunContext*>(context), Which, value);
}

}  // namespace

void SoundWindowMac::OnVolumeSlider(RunContext& context, Volume volume, float v) {
  switch (volume) {
    case Volume::kEffects:
      VolumeSliders::OnEffectsVolume(context, v);
      break;
    case Volume::kMusic:
      VolumeSliders::OnMusicVolume(context, v);
      break;
    case Volume::kVoices:
      VolumeSliders::OnVoicesVolume(context, v);
      break;
  }
}

// Pairs the address of the run context with the SliderMoved instance for this volume. The callback
// keeps only that address, so the context must outlive the slider it is given to.
UI::UISlider::ValueCallback SoundWindowMac::VolumeSliderCallback(RunContext& context,
                                                                 Volume volume) {
  UI::UISlider::ValueCallback callback;
  callback.context = &context;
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

float SoundWindowMac::StoredVolume(const RunContext& context, Volume volume) {
  const PlayerProfile* profile = context.profile;
  // Without a profile the slider stands at full volume, 1.0.
  if (profile == nullptr) return kFullVolume;
  switch (volume) {
    case Volume::kEffects:
      return profile->EffectsVolume();
    case Volume::kMusic:
      return profile->MusicVolume();
    case Volume::kVoices:
      return profile->VoiceVolume();
  }
  // Reached only by a value outside the three enumerators.
  return kFullVolume;
}

bool SoundWindowMac::FemaleVoiceAvailable(const RunContext& context) {
  return SoundFolderExists(context, &GameDefines::FemaleVoiceoversPath);
}

bool SoundWindowMac::SecondSoundtrackAvailable(const RunContext& context) {
  return SoundFolderExists(context, &GameDefines::BrevantMusicPath);
}

// Returns whether the choice was stored, so that callers redraw the radio images only after a real
// change to the profile.
bool SoundWindowMac::ChooseVoice(const RunContext& context, int32_t voice) {
  PlayerProfile* profile = context.profile;
  if (profile == nullptr) return false;
  profile->SetVoiceSet(voice);
  // Cached voice-overs are of the old voice; the next ones load from the new voice's folder.
  if (context.sound_events != nullptr && context.voices != nullptr) context.voices->UnloadAll();
  return true;
}

bool SoundWindowMac::ChooseSoundtrack(const RunContext& context, int32_t soundtrack) {
  PlayerProfile* profile = context.profile;
  if (profile == nullptr) return false;
  // Stored before the restart below, so the new choice is in place when the music begins again.
  // Without sound events the choice is still kept and reported as made.
  profile->SetSoundtrack(soundtrack);
  if (SoundEvents* events = context.sound_events) events->RestartMusic();
  return true;
}

SoundWindowMac::SoundWindowMac(my_context context) : Base(context) {
  Build();
}

SoundWindowMac::~SoundWindowMac() = default;

void SoundWindowMac::BindLayout() {
  LoadScreenLayout(kLayout);
  leaving_ = false;
  // Both sets are emptied first so that no slot keeps pointing at an element of an earlier layout.
  voice_ = RadioImages{};
  soundtrack_ = RadioImages{};
  RunContext& context = Context();
  // The folder checks are made once here, ahead of the loop, and not for every element.
  const bool female = FemaleVoiceAvailable(context);
  const bool second = SecondSoundtrackAvailable(context);
  for (const auto& owned : elements) {
    UI::UIElement& element = *owned;
    const std::string& name = element.name;
    auto bind_slider = [&element, &context](Volume volume) {
      // An element that has a slider's name but another type is passed over, without a value or a
      // callback.
      if (auto* slider = dynamic_cast<UI::UISlider*>(&element)) {
        slider->value = StoredVolume(context, volume);
        slider->OnValueChanged = VolumeSliderCallback(context, volume);
      }
    };
    if (name == shared_element::kBack) {
      element.OnPress = Bind<&SoundWindowMac::OnBack>();
    } else if (name == kEffectsSlider) {
      bind_slider(Volume::kEffects);
    } else if (name == kMusicSlider) {
      bind_slider(Volume::kMusic);
    } else if (name == kVoicesSlider) {
      bind_slider(Volume::kVoices);
    } else if (voice_.Take(element, kMale, kFemale) || name == kMaleButton ||
               name == kFemaleButton) {
      // Take has already run in the condition, so firstOff and secondOff can be compared below.
      // "Male_Radio_Off" lands in firstOff and gets OnMale, while "Male_Radio_On" gets no handler
      // because it marks the current choice. Without the female folder the male controls are
      // hidden as well, since there is nothing to choose between.
      element.visible = female;
      // The unselected image takes the click as its button does.
      if (name == kMaleButton || &element == voice_.firstOff)
        element.OnPress = Bind<&SoundWindowMac::OnMale>();
      if (name == kFemaleButton || &element == voice_.secondOff)
        element.OnPress = Bind<&SoundWindowMac::OnFemale>();
    } else if (soundtrack_.Take(element, kSoundtrack1, kSoundtrack2) ||
               name == kSoundtrack1Button || name == kSoundtrack2Button) {
      // Works as for the voices: "Soundtrack2_Radio_Off" becomes secondOff and gets OnSoundtrack2,
      // and both soundtracks' controls are hidden when the second one's folder is missing.
      element.visible = second;
      if (name == kSoundtrack1Button || &element == soundtrack_.firstOff)
        element.OnPress = Bind<&SoundWindowMac::OnSoundtrack1>();
      if (name == kSoundtrack2Button || &element == soundtrack_.secondOff)
        element.OnPress = Bind<&SoundWindowMac::OnSoundtrack2>();
    }
  }
  // Must come after the loop, which made all images of an available choice visible; this leaves
  // one lit and one dimmed. The separate buttons keep the visibility set in the loop.
  RefreshVoiceRadio();
  RefreshSoundtrackRadio();
}

void SoundWindowMac::RefreshVoiceRadio() {
  const PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  // Any stored value other than kVoiceMale lights the female image. Without a profile the images
  // keep the visibility from BindLayout.
  voice_.Show(profile->VoiceSet() != kVoiceMale, FemaleVoiceAvailable(Context()));
}

void SoundWindowMac::RefreshSoundtrackRadio() {
  const PlayerProfile* profile = Context().profile;
  if (profile == nullptr) return;
  // Likewise, any value other than kFirstSoundtrack counts as the second soundtrack.
  soundtrack_.Show(profile->Soundtrack() != kFirstSoundtrack, SecondSoundtrackAvailable(Context()));
}

void SoundWindowMac::OnBack(UI::UIElement& /*element*/) {
  PlayScreenSound(kMenuSoundBack);
  // Volumes, voice and soundtrack share this one save; the choice handlers themselves only set the
  // profile.
  SaveProfile();
  Leave(kActionBack);
}

void SoundWindowMac::OnMale(UI::UIElement& /*element*/) {
  // Picking the voice that is already set is not filtered out: it is stored again and the cached
  // voices are unloaded again.
  if (ChooseVoice(Context(), kVoiceMale)) RefreshVoiceRadio();
}

void SoundWindowMac::OnFemale(UI::UIElement& /*element*/) {
  if (ChooseVoice(Context(), kVoiceFemale)) RefreshVoiceRadio();
}

void SoundWindowMac::OnSoundtrack1(UI::UIElement& /*element*/) {
  // Pressing the button of the current soundtrack also restarts the music, as ChooseSoundtrack
  // does not compare with the old value.
  if (ChooseSoundtrack(Context(), kFirstSoundtrack)) RefreshSoundtrackRadio();
}

void SoundWindowMac::OnSoundtrack2(UI::UIElement& /*element*/) {
  if (ChooseSoundtrack(Context(), kSecondSoundtrack)) RefreshSoundtrackRadio();
}

void SoundWindowMac::Update() {
  UIWindowView::Update();
  // Leaving by Escape bypasses OnBack, so the save is made here, and skipped in frames where no
  // such exit begins.
  if (!LeaveOnEscape(leaving_, kActionBack)) return;
  SaveProfile();
}

void SoundWindowMac::OnFadedOut() {
  // Back is the only way out of this screen, so other codes are dropped without an event.
  if (actionCode == kActionBack) PostEvent(EvBackPressed());
  actionCode = 0;
}
