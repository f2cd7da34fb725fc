/*
 * Builds the mode records and resolves their music patterns to the files that exist at load time.
 * LoadModes opens the file, ReadModes takes each element's attributes by position, and
 * ExpandMusicPattern lists a folder once per pattern and soundtrack. The expansion relies on the
 * resource path and game definition services being registered and on the defines being loaded;
 * without either service the music lists stay empty.
 */
#include <algorithm>

#include "core/files.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "core/xml.h"
#include "definitions/game_definitions.h"
#include "definitions/readers.h"
#include "definitions/services.h"
#include "reading_rules.h"

using definitions_detail::IntAt;
using definitions_detail::TextAt;

// Splits the pattern at its first slash: "menu/track" becomes the folder part "menu/" and the
// prefix "track", and a file track1.ogg there is returned as "menu/track1.ogg".
void ExpandMusicPattern(int32_t soundtrack, std::vector<std::string>& output,
                        const std::string& pattern) {
  const ResourcePaths* paths = Services::ResourcePathsSlot.Get();
  const GameDefinitions* definitions = Services::GameDefinitionsSlot.Get();
  // Leaves before the clear, so the output keeps its old content when a service is not registered.
  if (paths == nullptr || definitions == nullptr) return;
  const std::string& music_folder = definitions->GetMusicFolder(soundtrack);
  output.clear();

  size_t slash = pattern.find('/');
  std::string folder_part =
      slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  std::string prefix = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  // An empty prefix would match every name in the folder, so patterns such as "" or "menu/" give
  // an empty list.
  if (prefix.empty()) return;

  // The folder part is listed as well as prepended: the names are loaded from the music folder
  // + folder part + name, so they must be looked for in that same folder.
  const std::optional<std::string> folder =
      ContentPath((*paths)[ResourceFolder::Sounds], music_folder + folder_part);
  if (!folder) return;
  for (const std::string& name : ListFolder(*folder)) {
    if (name.compare(0, prefix.size(), prefix) == 0) output.push_back(folder_part + name);
  }
  // Makes the result independent of the order of the folder listing. The comparison is by
  // character, so "track10" comes before "track2".
  std::sort(output.begin(), output.end());
}

void ReadModes(XmlReader& reader, std::vector<ModeDefinition>& target) {
  target.clear();
  definitions_detail::ForEachElement(reader, "mode", [&] {
    ModeDefinition mode;
    mode.id = IntAt(reader, 0);
    mode.title = TextAt(reader, 1);
    mode.description = TextAt(reader, 2);
    mode.ingame_description = TextAt(reader, 3);
    mode.preview_model = TextAt(reader, 4);
    mode.board_model = TextAt(reader, 5);
    mode.default_lightmap = TextAt(reader, 6);
    mode.lightmaps = SplitTextList(TextAt(reader, 7));
    mode.jewel_kinds = SplitIntList(TextAt(reader, 8));
    // The order here is the order of attributes 9 to 21. A new entry also needs a larger loop
    // count below and moves the attribute numbers of the patterns and sounds.
    int32_t* const flags[] = {
        &mode.initial_kind_count,
        &mode.has_astar_grid,
        &mode.grid_effect,
        &mode.has_mini_board,
        &mode.has_incoming_board,
        &mode.has_counter_board,
        &mode.has_gravity_indicators,
        &mode.show_score,
        &mode.show_high_score,
        &mode.show_combo,
        &mode.pause_allowed,
        &mode.show_grid_3x3,
        &mode.show_grid_2x3,
    };
    for (int i = 0; i < 13; ++i) *flags[i] = IntAt(reader, 9 + i);
    const std::string first_pattern = TextAt(reader, 22);
    const std::string second_pattern = TextAt(reader, 23);
    for (int soundtrack = 0; soundtrack < 2; ++soundtrack) {
      std::vector<std::string> first;
      std::vector<std::string> second;
      ExpandMusicPattern(soundtrack, first, first_pattern);
      ExpandMusicPattern(soundtrack, second, second_pattern);
      std::vector<std::string>& music = mode.music[static_cast<size_t>(soundtrack)];
      music = std::move(first);
      // The second pattern's names follow the first's without another sort, so a file that matches
      // both appears twice.
      music.insert(music.end(), second.begin(), second.end());
    }
    for (int k = 0; k < kModeSoundCount; ++k) {
      mode.sounds[static_cast<size_t>(k)] = TextAt(reader, 24 + k);
    }
    target.push_back(std::move(mode));
  });
}

bool LoadModes(const std::string& path, std::vector<ModeDefinition>& target) {
  return definitions_detail::LoadDefinitionFile(path, target, ReadModes);
}
