#pragma once
// The pack check for the game-definition files: every file name they hold, as the game will ask
// for it, must be in the pack or be listed as still to come (files that later work adds). A
// listed name that the pack already holds is an error too, so the list stays honest.

#include <set>
#include <string>
#include <vector>

class GameDefinitions;
class ResourcePaths;

namespace packtool {

struct ReferencedName {
  // The member the game reads: folder + name (asset names lower-cased as the loaders do). A
  // music pattern is folder + prefix + "*" and is present when some file there matches.
  std::string path;
  std::string source;  // where the name comes from, for messages
};

// Every file named by the loaded definitions, defines.xml to the scene files; scene files and
// all asset names, but no lookup names (3D objects, custom objects) and no links.
std::vector<ReferencedName> CollectDefinitionNames(const GameDefinitions& definitions,
                                                   const ResourcePaths& paths);

// True when the mounted archives hold the member (for a pattern: some member matching it).
bool NameResolves(const std::string& path);

// One pack path per line; '#' starts a comment, blank lines are skipped.
std::set<std::string> ParseStillToCome(const std::string& text);

struct NameCheck {
  std::vector<std::string> missing;  // neither in the pack nor listed
  std::vector<std::string> stale;    // listed, but the pack holds them
  std::vector<std::string> unused;   // listed, but no definition names them
};
NameCheck CheckDefinitionNames(const std::vector<ReferencedName>& names,
                               const std::set<std::string>& still_to_come);

}  // namespace packtool
