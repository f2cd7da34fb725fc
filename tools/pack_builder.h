#pragma once
// Builds the content pack (resources.vfs, a ZIP archive) from folders of source files, checking
// the names the game will ask for.

#include <set>
#include <string>
#include <vector>

namespace packtool {

// The pack manifest, one rule per line ('#' starts a comment):
//   require NAME   the game asks for NAME; the pack must hold it
//   literal NAME   the game spells NAME with capitals; it may keep them (every other member is
//                  reached through a lower-casing path and must be lower-case)
//   store .EXT     members ending in .EXT are stored, not deflated (already compressed data)
//   source DIR/    files below DIR/ are sources that the build compiles into other members;
//                  they are not packed
struct Manifest {
  std::set<std::string> required;
  std::set<std::string> literal;
  std::vector<std::string> stored_suffixes;
  std::vector<std::string> source_prefixes;
};

bool ParseManifest(const std::string& text, Manifest& out, std::string& error);

struct Input {
  std::string name;    // member name: the path below its root, '/' between folders
  std::string source;  // file on disk
};

// Every regular file below the roots, sorted by member name. Hidden files and folders (a name
// starting with '.') and the file at skip are left out. A name found under two roots is an
// error.
bool CollectInputs(const std::vector<std::string>& roots, const std::string& skip,
                   std::vector<Input>& out, std::string& error);

// Leaves out the inputs below the manifest's source folders.
void DropSources(std::vector<Input>& inputs, const Manifest& manifest);

// The problems with a set of member names: backslashes, capitals outside the literal list,
// required names that are missing. Empty when the names are fine.
std::vector<std::string> CheckNames(const std::vector<std::string>& names,
                                    const Manifest& manifest);

// Reads the inputs and builds the archive: members in name order (source files left out),
// deflated unless stored by the manifest or deflate would not make them smaller.
bool BuildPack(const std::vector<Input>& inputs, const Manifest& manifest, std::string& zip,
               std::string& error);

}  // namespace packtool
