#pragma once
// The records of the game-definition files other than defines.xml. A record's position in its
// list is its index everywhere in the game (mode index, jewel kind, special kind); the ids the
// files give are stored but never looked up.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/colors.h"
#include "core/math3d.h"

// --- Menu sounds and voice-overs (sounds.xml, voiceovers.xml) ---------------------------------

inline constexpr int kMenuSoundCount = 22;
inline constexpr int kVoiceoverCount = 71;
// Sound codes shared by the screens, the jewel game and audio.
inline constexpr int32_t kVoiceCodeCount = 70;     // voice codes 0..69
inline constexpr int32_t kMenuSoundCodeBase = 71;  // menu sound i plays as code 71 + i
inline constexpr int32_t kModeSoundCodeBase = 93;  // mode sound k plays as code 93 + k
inline constexpr int kModeSoundCount = 20;

// The ids of sounds.xml in index order.
extern const std::array<const char*, kMenuSoundCount> kMenuSoundIds;
// The ids of voiceovers.xml in entry order.
extern const std::array<const char*, kVoiceoverCount> kVoiceoverIds;

// File names of the 22 menu sounds, below the "sounds" folder.
using MenuSoundTable = std::array<std::string, kMenuSoundCount>;

// The alternative files of one voice-over event, per voice (0 male, 1 female), below that
// voice's folder.
struct VoiceoverEntry {
  std::array<std::vector<std::string>, 2> voices;
};
using VoiceoverTable = std::array<VoiceoverEntry, kVoiceoverCount>;

// The voice-over entry a voice code plays: codes 0..62 entries 0..62, codes 63..69 entries
// 64..70 (entry 63 has no code); -1 for any other code.
int32_t VoiceoverEntryOfCode(int32_t code);

// --- Modes (modes.xml, 44 attributes by position) ---------------------------------------------

struct ModeDefinition {
  int32_t id = 0;
  std::string title;                   // text key
  std::string description;             // text key
  std::string ingame_description;      // text key
  std::string preview_model;           // model file
  std::string board_model;             // model file
  std::string default_lightmap;        // texture file
  std::vector<std::string> lightmaps;  // entry i for the i-th kind in play
  std::vector<int32_t> jewel_kinds;    // positions in jewels.xml, in order of coming into play
  int32_t initial_kind_count = 0;      // kinds in play at board level 0; -1 the whole list
  int32_t has_astar_grid = 0;          // the pickable cells: a mode without them takes no clicks
  int32_t grid_effect = 0;
  int32_t has_mini_board = 0;
  int32_t has_incoming_board = 0;
  int32_t has_counter_board = 0;
  int32_t has_gravity_indicators = 0;
  int32_t show_score = 0;
  int32_t show_high_score = 0;
  int32_t show_combo = 0;
  int32_t pause_allowed = 0;
  int32_t show_grid_3x3 = 0;
  int32_t show_grid_2x3 = 0;
  // Per soundtrack, music files relative to that soundtrack's music folder, sorted per pattern.
  std::array<std::vector<std::string>, 2> music;
  // Mode sound k (code 93 + k), below the "sounds" folder.
  std::array<std::string, kModeSoundCount> sounds;
};

// --- Jewels, delays, specials, animations, combinations -----------------------------------------

struct JewelDefinition {
  int32_t id = 0;
  std::string name;  // model file
  sg::Color colour{0, 0, 0, 255};
  std::string clip_file;
  std::string default_effect;  // particle effects, below the "particles" folder
  std::string selection_effect;
  std::string removal_effect;
  std::string sparkle_effect;
};

inline constexpr int kJewelDelayCount = 64;

// Loaded and kept; nothing in the game reads it.
struct JewelDelayDefinition {
  int32_t id = 0;
  int32_t flag = 0;
  std::array<float, kJewelDelayCount> delays{};  // seconds
};

struct SpecialDefinition {
  int32_t id = 0;
  std::string name;  // particle effect shown while it lies on the board
  float weight = 0.0f;
  float lifetime = 0.0f;      // seconds
  std::string effect;         // particle effect shown where it acts
  std::string second_effect;  // used when not empty
  std::string sixth_text;     // stored only
  std::string sound;          // below the "sounds" folder
};

struct AnimationDefinition {
  int32_t id = 0;
  std::string clip_name;
  float speed = 0.0f;
};
// Keyed by clip name, compared exactly.
using AnimationMap = std::map<std::string, AnimationDefinition>;

struct CombinationDefinition {
  int32_t length = 0;
  int32_t value = 0;
};

// A 3x3 pattern of the mini board: usable only with exactly nine characters; "a".."g" are the
// first to seventh kind in play, anything else an empty cell.
struct ExtraCombinationDefinition {
  int32_t id = 0;
  std::string pattern;  // line breaks removed
  int32_t shuffled = 0;
  int32_t weight = 0;
  int32_t score = 0;
};

// --- Backgrounds and their scenes ---------------------------------------------------------------

struct SceneCamera {
  float field_of_view = 0.0f;  // degrees
  Math::Vec3 eye;
  Math::Vec3 target;
};

struct ScenePlane {
  Math::Vec3 corner_a;
  Math::Vec3 corner_b;
  float depth = 0.0f;
};

struct SceneCameraPreviewPlane {
  float x = 0.0f;  // where the preview image stands on the plane
  float y = 0.0f;
  ScenePlane plane;
};

struct SceneObject3D {
  std::string name;
  Math::Vec3 position;
  Math::Vec3 rotation;  // degrees about x, y, z
  Math::Vec3 scale;
};

struct SceneParticle {
  std::string name;
  std::string effect;  // particle effect file
  Math::Vec3 position;
};

struct SceneCustomObject {
  std::string name;
  Math::Vec3 position;
  float scale = 0.0f;
};

// Everything is zero and every list empty until the scene file sets it.
struct BackgroundScene {
  SceneCamera camera;
  ScenePlane interface_plane;
  SceneCameraPreviewPlane camera_preview_plane;
  ScenePlane msgbox_plane;
  ScenePlane tooltip_plane;
  std::vector<SceneObject3D> objects;
  std::vector<SceneParticle> particles;
  std::vector<SceneCustomObject> custom_objects;
};

struct BackgroundDefinition {
  int32_t id = 0;
  std::string name;         // the game asks for "menu" and "game"
  std::string scene_file;   // below the "scenes" folder
  std::string fourth_text;  // stored only
  BackgroundScene scene;
};
