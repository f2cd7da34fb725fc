/*
 * Looks up the services the game runs on and builds small scene and sound helpers on top of them.
 * Each lookup reads its slot anew on every call, so a service that is replaced or removed is
 * noticed at the next call.
 */
#include "game_access.h"

#include <AL/al.h>

#include "audio/audio_device.h"
#include "audio/services.h"
#include "audio/sound.h"
#include "audio/sound_loaders.h"
#include "core/content_loader.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "game/jewel_game.h"
#include "game/jewel_painter.h"
#include "game/services.h"
#include "scene/scene.h"

namespace VeltraQuorn {

GameDefinitions* Definitions() {
  return Services::GameDefinitionsSlot.Get();
}

JewelPainter3D* Painter() {
  return Services::JewelPainter3DSlot.Get();
}

JewelGame* CurrentGame() {
  return Services::CurrentJewelGame.Get();
}

JewelBoard* CurrentBoard() {
  JewelGame* game = CurrentGame();
  return game != nullptr ? &game->Board() : nullptr;
}

int32_t ModeIndex() {
  return SelectedMode.load();
}

const ModeDefinition* CurrentModeRecord() {
  return RunningModeRecord(Definitions());
}

std::string ParticlePath(const std::string& effect_file) {
  const ResourcePaths* paths = Services::ResourcePathsSlot.Get();
  // The two strings are simply joined, so any separator must already stand at the end of the
  // folder.
  return paths != nullptr ? (*paths)[ResourceFolder::Particles] + effect_file : effect_file;
}

std::shared_ptr<sg::Node> NewEffectNode(const std::string& effect_file,
                                        const Math::Vec3& position) {
  // Without a painter there is no root group to hold the node, so none is built.
  if (effect_file.empty() || Painter() == nullptr) return nullptr;
  auto node = std::make_shared<sg::EmitterNode>(ParticlePath(effect_file));
  // The place is kept twice, as a matrix and as a vector, and both have to be written together.
  node->local = Math::Translation(position.x, position.y, position.z);
  node->position = position;
  node->changed = true;
  AddToScene(node);
  return node;
}

void AddToScene(const std::shared_ptr<sg::Node>& node) {
  JewelPainter3D* painter = Painter();
  if (painter == nullptr || !node || !painter->GetRoot()) return;
  painter->GetRoot()->AddChild(node);
}

void RemoveFromScene(const std::shared_ptr<sg::Node>& node) {
  JewelPainter3D* painter = Painter();
  if (painter == nullptr || !node || !painter->GetRoot()) return;
  painter->GetRoot()->RemoveChild(node);
}

void PlayModeSoundDirect(int32_t code, bool skip_while_playing) {
  auto* device = Services::AudioDeviceSlot.Get();
  auto* effects = Services::EffectLoaderSlot.Get();
  if (Services::SoundEventsSlot.Get() == nullptr || device == nullptr || effects == nullptr) return;
  const ModeDefinition* mode = CurrentModeRecord();
  // The base code itself is index 0; a code below the base or past the end of the mode's sounds is
  // dropped by the range test.
  const int32_t index = code - kModeSoundCodeBase;
  if (mode == nullptr || index < 0 || index >= kModeSoundCount) return;
  const std::string& name = mode->sounds[static_cast<size_t>(index)];
  if (name.empty()) return;
  std::shared_ptr<Audio::Sound> sound = effects->Load(name);
  if (!sound) return;
  // The search goes by sound, so a source that someone else started with the same sound also holds
  // this one back.
  if (skip_while_playing && device->FindSource(sound, AL_PLAYING) != nullptr) return;
  device->PlayOnce(Audio::kGroupSounds, -1.0f, sound);
}

}  // namespace VeltraQuorn
