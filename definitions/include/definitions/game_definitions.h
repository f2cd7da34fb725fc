#pragma once
// The game's read-only data: every record of the eleven game-definition files and the
// background scenes, and the lookups into them. The game object owns one, loads it once at
// start-up and publishes it in the service table. After loading nothing changes, so records
// may be read from any thread and pointers to them stay valid for the store's life.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "definitions/defines.h"
#include "definitions/records.h"

class ResourcePaths;

// The mode index 0..5 chosen on the mode selection screen: a position in modes.xml. Any thread.
std::atomic<int32_t>& SelectedMode();

// The name of the background the board painter shows, or null. The board painter installs its
// source; until then there is no current background. Any thread.
using CurrentBackgroundNameSource = const char* (*)();
void SetCurrentBackgroundNameSource(CurrentBackgroundNameSource source);

// The first of the definition files, in the "common" folder.
inline constexpr const char* kDefinesFile = "defines.xml";

class GameDefinitions {
 public:
  // Every list empty, the defines at their defaults, 22 empty menu sounds, 71 empty voice-overs.
  GameDefinitions();
  ~GameDefinitions();
  GameDefinitions(const GameDefinitions&) = delete;
  GameDefinitions& operator=(const GameDefinitions&) = delete;

  // Reads the eleven files from the "common" folder in order: defines, sounds, voiceovers,
  // modes, jewels, jeweldelays, specials, animations, backgrounds (with their scenes),
  // combinations, extracombinations. Stops with false at the first reader that cannot make an
  // XML reader; a missing file is logged and its records stay empty. The defines the game
  // divides by are repaired right after defines.xml. Modes expand their music patterns through
  // the service table, so register the resource paths and this store first. Main thread, once.
  [[nodiscard]] bool Load(const ResourcePaths& paths);

  // The record of the mode index (a position in modes.xml); null outside the list.
  const ModeDefinition* Mode(int32_t index) const;
  // The first background of that exact name; null for null or no match.
  const BackgroundDefinition* FindBackground(const char* name) const;
  // FindBackground of the name the installed source gives (the board painter's current
  // background); null without a source or a name.
  const BackgroundDefinition* CurrentBackground() const;
  // The first "3dobject" of that name in the named background; null when either is missing.
  const SceneObject3D* FindObject3D(const char* background, const char* object) const;
  // The first "customobject" / "particle" of that name in the current background's scene.
  const SceneCustomObject* FindCustomObject(const char* name) const;
  const SceneParticle* FindBackgroundParticle(const char* name) const;
  // The speed of a clip name; 1.0 for a name animations.xml does not list.
  float FindAnimation(const std::string& clip_name) const;
  // The special at that position; null outside the list.
  const SpecialDefinition* GetSpecial(int32_t index) const;
  // Soundtrack 0 MarovelinMusicPath, 1 BrevantMusicPath; voice 0 MaleVoiceoversPath, 1
  // FemaleVoiceoversPath; "" for any other index. The result lives as long as the store.
  const std::string& GetMusicFolder(int32_t soundtrack) const;
  const std::string& GetVoiceFolder(int32_t voice) const;

  GameDefines defines;
  MenuSoundTable menu_sounds;
  VoiceoverTable voiceovers;
  std::vector<ModeDefinition> modes;
  std::vector<JewelDefinition> jewels;
  std::vector<JewelDelayDefinition> jewel_delays;
  std::vector<SpecialDefinition> specials;
  AnimationMap animations;
  std::vector<BackgroundDefinition> backgrounds;
  std::vector<CombinationDefinition> combinations;
  std::vector<ExtraCombinationDefinition> extra_combinations;
};
