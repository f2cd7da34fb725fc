/*
 * Fills one GameDefinitions object from the XML files in the Common resource folder and then
 * answers lookups by index or by name. Load reads the defines first and the other tables after
 * them, and the lookups hand out pointers and references into those tables, so a reload makes
 * earlier results stale. Lookups that concern the current background first ask a name function
 * held in process state, then search the backgrounds for that name. The selected mode number lives
 * in process state too, outside the object.
 */
#include "definitions/game_definitions.h"

#include "core/resource_paths.h"
#include "definitions/readers.h"
#include "platform/process_state.h"

namespace {

// Stands in for the folder of an unknown soundtrack or voice: one constant, made once under the
// language's guarantee for statics, so any thread may ask for it first.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// Starts null, so CurrentBackground finds nothing until SetCurrentBackgroundNameSource has stored
// a function.
struct BackgroundSource {
  std::atomic<CurrentBackgroundNameSource> source{nullptr};
};

struct ModeSelection {
  std::atomic<int32_t> mode{0};
};

// A linear scan in which the first of several records with the same name wins. The null test must
// come first, because comparing a std::string with a null pointer is undefined.
template <class Record>
const Record* FindByName(const std::vector<Record>& records, const char* name) {
  if (name == nullptr) return nullptr;
  for (const Record& record : records) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

}  // namespace

// Hands out the shared atomic itself, so callers read and write the same value. Nothing here
// limits its range; Mode() turns an index outside the table into null.
std::atomic<int32_t>& SelectedMode() {
  return platform::ProcessState<ModeSelection>().mode;
}

void SetCurrentBackgroundNameSource(CurrentBackgroundNameSource source) {
  platform::ProcessState<BackgroundSource>().source.store(source);
}

GameDefinitions::GameDefinitions() = default;
GameDefinitions::~GameDefinitions() = default;

bool GameDefinitions::Load(const ResourcePaths& paths) {
  const std::string& folder = paths[ResourceFolder::Common];
  // The result is kept instead of returned at once, so that the divisors are repaired even after a
  // failed read.
  bool defines_read = LoadDefines(folder + kDefinesFile, defines);
  // Whatever the file held, or if it was never read, the divisors must be usable.
  RepairDivisorDefines(defines);
  // The chain stops at the first loader that returns false and leaves the later tables as they
  // were. Modes must follow the defines: expanding their music patterns asks the registered
  // GameDefinitions for a music folder, which is a define.
  return defines_read && LoadSounds(folder + "sounds.xml", menu_sounds) &&
         LoadVoiceovers(folder + "voiceovers.xml", voiceovers) &&
         LoadModes(folder + "modes.xml", modes) && LoadJewels(folder + "jewels.xml", jewels) &&
         LoadJewelDelays(folder + "jeweldelays.xml", jewel_delays) &&
         LoadSpecials(folder + "specials.xml", specials) &&
         LoadAnimations(folder + "animations.xml", animations) &&
         LoadBackgrounds(folder + "backgrounds.xml", backgrounds, paths) &&
         LoadCombinations(folder + "combinations.xml", combinations) &&
         LoadExtraCombinations(folder + "extracombinations.xml", extra_combinations);
}

// The index is the record's position in the table, not its id field.
const ModeDefinition* GameDefinitions::Mode(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= modes.size()) return nullptr;
  return &modes[static_cast<size_t>(index)];
}

const BackgroundDefinition* GameDefinitions::FindBackground(const char* name) const {
  return FindByName(backgrounds, name);
}

const BackgroundDefinition* GameDefinitions::CurrentBackground() const {
  // Loaded once into a local, so the null test and the call use the same function even if another
  // thread stores a new one in between.
  CurrentBackgroundNameSource source = platform::ProcessState<BackgroundSource>().source.load();
  return source != nullptr ? FindBackground(source()) : nullptr;
}

const SceneObject3D* GameDefinitions::FindObject3D(const char* background,
                                                   const char* object) const {
  const BackgroundDefinition* record = FindBackground(background);
  return record != nullptr ? FindByName(record->scene.objects, object) : nullptr;
}

const SceneCustomObject* GameDefinitions::FindCustomObject(const char* name) const {
  const BackgroundDefinition* record = CurrentBackground();
  return record != nullptr ? FindByName(record->scene.custom_objects, name) : nullptr;
}

const SceneParticle* GameDefinitions::FindBackgroundParticle(const char* name) const {
  const BackgroundDefinition* record = CurrentBackground();
  return record != nullptr ? FindByName(record->scene.particles, name) : nullptr;
}

float GameDefinitions::FindAnimation(const std::string& clip_name) const {
  auto found = animations.find(clip_name);
  // A clip without a record gets the neutral speed 1.0, and find, unlike operator[], adds no entry
  // for it.
  return found != animations.end() ? found->second.speed : 1.0f;
}

const SpecialDefinition* GameDefinitions::GetSpecial(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= specials.size()) return nullptr;
  return &specials[static_cast<size_t>(index)];
}

const std::string& GameDefinitions::GetMusicFolder(int32_t soundtrack) const {
  if (soundtrack == 0) return defines.MarovelinMusicPath;
  if (soundtrack == 1) return defines.BrevantMusicPath;
  return EmptyText();
}

const std::string& GameDefinitions::GetVoiceFolder(int32_t voice) const {
  if (voice == 0) return defines.MaleVoiceoversPath;
  if (voice == 1) return defines.FemaleVoiceoversPath;
  return EmptyText();
}
