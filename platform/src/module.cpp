/*
 * Loads shared modules from the program's own folder and looks up symbols in them. ModuleSymbol is
 * the way in: the first request for a name tries the load, and the result, good or bad, is kept in
 * a table behind one lock. Handles stay open, so the addresses given out remain usable.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/debug_output.h"

namespace platform {
namespace {

struct Loaded {
  void* handle = nullptr;
  std::string error;  // why handle is null
};

std::mutex& ModulesLock() {
  // Built on first use, as is the table, so a call made during static initialisation finds it
  // ready.
  static std::mutex lock;
  return lock;
}

// Every module tried so far, by file name; a failure is remembered so it is logged once.
std::map<std::string, Loaded>& Modules() {
  static std::map<std::string, Loaded> modules;
  return modules;
}

Loaded Load(const std::string& file_name) {
  Loaded loaded;
  // Only a plain name is looked up, and only in the program's folder: never the library search
  // path, the working folder or anything the environment points at.
  if (file_name.empty() || file_name.find('/') != std::string::npos) {
    loaded.error = "not a module file name: '" + file_name + "'";
    return loaded;
  }
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    loaded.error = "the program's folder cannot be told, so " + file_name + " cannot be found";
    return loaded;
  }
  const std::string path = folder + "/" + file_name;
  dlerror();
  // Resolving everything now makes a missing dependency fail here, not at a later call. Local
  // scope keeps the module's symbols from serving other libraries.
  loaded.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (loaded.handle == nullptr) {
    const char* reason = dlerror();
    loaded.error = reason != nullptr ? reason : "cannot load " + path;
  }
  return loaded;
}

}  // namespace

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) return {};
    // readlink cuts a long path without saying so and adds no terminator. A completely filled
    // buffer may therefore hold a cut path, and it is doubled up to 1 MiB.
    if (static_cast<size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<size_t>(length));
      const size_t slash = path.rfind('/');
      if (slash == std::string::npos) return {};
      // "/opt/app/bin" gives "/opt/app", while "/prog" keeps its slash and gives "/".
      path.resize(slash == 0 ? 1 : slash);
      return path;
    }
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

void* ModuleSymbol(const std::string& file_name, const char* symbol, std::string* error) {
  // Held during the load as well, so two threads cannot load one module twice. A module's
  // initialisers must not call back into this function.
  std::lock_guard guard(ModulesLock());
  auto [entry, first] = Modules().try_emplace(file_name);
  if (first) {
    entry->second = Load(file_name);
    if (entry->second.handle == nullptr) {
      DebugOutput("Module " + file_name + " could not be loaded: " + entry->second.error + "\n");
    }
  }
  Loaded& loaded = entry->second;
  if (loaded.handle == nullptr) {
    if (error != nullptr) *error = loaded.error;
    return nullptr;
  }
  dlerror();
  void* address = dlsym(loaded.handle, symbol);
  // Unlike a failed load, a missing symbol is not remembered and is logged at each request.
  if (address == nullptr) {
    const char* reason = dlerror();
    const std::string text =
        file_name + " has no " + symbol + (reason != nullptr ? std::string(": ") + reason : "");
    DebugOutput("Module " + text + "\n");
    if (error != nullptr) *error = text;
    return nullptr;
  }
  return address;
}

}  // namespace platform
