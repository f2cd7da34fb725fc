// zanthelo_definitions_check: loads the game definitions from a built pack and checks that every
// file they name is in the pack or listed as still to come.
//   zanthelo_definitions_check --pack FILE --still-to-come FILE [--stamp FILE] [--list-missing]

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/files.h"
#include "core/resource_paths.h"
#include "core/services.h"
#include "definition_names.h"
#include "definitions/game_definitions.h"
#include "definitions/services.h"
#include "platform/debug_output.h"

namespace {

// Debug sink: user is the std::string given to SetDebugSink, and text is appended so that several
// messages add up.
void Capture(void* user, std::string_view text) {
  static_cast<std::string*>(user)->append(text);
}

// Leaves out untouched when the file cannot be opened. Binary mode keeps the line ends as they
// are; ParseStillToCome trims them.
bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

}  // namespace

// Returns 2 for a bad command line or an unreadable list, 1 for a failed mount or any reported
// problem, and 0 otherwise.
int main(int argc, char** argv) {
  std::string pack, still_to_come_path, stamp;
  bool list_missing = false;
  // An option that lacks its value at the end of the line fails the i + 1 < argc test and is
  // reported as unknown.
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--list-missing") {
      list_missing = true;
    } else if (i + 1 < argc && option == "--pack") {
      pack = argv[++i];
    } else if (i + 1 < argc && option == "--still-to-come") {
      still_to_come_path = argv[++i];
    } else if (i + 1 < argc && option == "--stamp") {
      stamp = argv[++i];
    } else {
      std::fprintf(stderr, "zanthelo_definitions_check: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  std::string still_to_come_text;
  if (pack.empty() || still_to_come_path.empty() ||
      !ReadText(still_to_come_path, still_to_come_text)) {
    std::fprintf(stderr,
                 "usage: zanthelo_definitions_check --pack FILE --still-to-come FILE "
                 "[--stamp FILE] [--list-missing]\n");
    return 2;
  }
  if (!VfsInit() || !VfsMount(pack)) {
    std::fprintf(stderr, "zanthelo_definitions_check: cannot mount %s\n", pack.c_str());
    return 1;
  }

  // Anything the loading logs is a fault of the data.
  std::string log;
  // The sink holds a pointer to the local log, so it is taken out again before log goes out of
  // scope.
  platform::SetDebugSink(Capture, &log);
  ResourcePaths paths;
  const bool paths_read = LoadResourcePaths(paths, "config.xml");
  GameDefinitions definitions;
  Services::ResourcePathsSlot.Register(&paths);
  Services::GameDefinitionsSlot.Register(&definitions);
  // Without the paths Load is skipped, but the names are still collected and checked from whatever
  // the definitions hold.
  bool loaded = paths_read && definitions.Load(paths);
  platform::SetDebugSink(nullptr, nullptr);

  // This must come before VfsDeinit, since resolving names needs the mounted pack.
  packtool::NameCheck check =
      packtool::CheckDefinitionNames(packtool::CollectDefinitionNames(definitions, paths),
                                     packtool::ParseStillToCome(still_to_come_text));
  // The slots hold pointers to locals of main, so they are emptied before those objects end.
  Services::GameDefinitionsSlot.Clear(&definitions);
  Services::ResourcePathsSlot.Clear(&paths);
  VfsDeinit();

  // Listing mode returns 0 even with missing names, and leaves out load failures, logged lines and
  // the stamp.
  if (list_missing) {
    for (const std::string& name : check.missing) std::printf("%s\n", name.c_str());
    return 0;
  }
  // Problems are counted rather than ending the run, so one run shows them all.
  int problems = 0;
  auto report = [&](const char* text) {
    std::fprintf(stderr, "zanthelo_definitions_check: %s\n", text);
    ++problems;
  };
  if (!loaded) report("the definitions could not be read");
  if (!log.empty()) {
    std::fprintf(stderr, "%s", log.c_str());
    report("loading the definitions logged the lines above");
  }
  for (const std::string& name : check.missing) {
    report(("the definitions name " + name + ": not in the pack, not listed as still to come")
               .c_str());
  }
  for (const std::string& name : check.stale) {
    report(("the pack now holds " + name + "; take it off " + still_to_come_path).c_str());
  }
  for (const std::string& name : check.unused) {
    report(("no definition names " + name + "; take it off " + still_to_come_path).c_str());
  }
  if (problems > 0) return 1;
  // Written only when nothing was reported; a failing run leaves an existing stamp as it was.
  if (!stamp.empty()) std::ofstream(stamp, std::ios::trunc) << "ok\n";
  return 0;
}
