/*
 * Reads an XML table of resource folders into the slots of a ResourcePaths. An element's name
 * picks its slot; base elements hold a whole path, the others a folder that may be put behind a
 * base. The table is read in one pass, so a base must stand before the folders joined to it.
 * Elements that are unknown, incomplete or lead out of the game's folders are skipped, and their
 * slots keep what they had.
 */
#include "core/resource_paths.h"

#include <cstring>

#include "core/diagnostics.h"
#include "core/files.h"
#include "core/xml.h"

namespace {

// A name's position is cast to ResourceFolder, so this order must match the enum.
constexpr const char* kElementNames[ResourcePaths::kCount] = {
    "resource-iphone", "resource-ipad",   "resource-pc",
    "resource-mac",    "resource-common", "ui",
    "uitexture",       "textures",        "fonts",
    "meshes",          "anims",           "particles",
    "scenes",          "sounds",          "music",
    "videos",          "language",        "common",
};

enum class Kind { Base, PlatformFolder, CommonFolder };

Kind KindOf(int index) {
  // Relies on the base folders having the lowest values in the enum.
  if (index <= static_cast<int>(ResourceFolder::ResourceCommon)) return Kind::Base;
  switch (static_cast<ResourceFolder>(index)) {
    case ResourceFolder::Anims:
    case ResourceFolder::Particles:
    case ResourceFolder::Sounds:
    case ResourceFolder::Music:
    case ResourceFolder::Language:
    case ResourceFolder::Common:
      return Kind::CommonFolder;
    default:
      return Kind::PlatformFolder;
  }
}

int IndexOf(const char* element) {
  for (int i = 0; i < ResourcePaths::kCount; ++i) {
    if (std::strcmp(kElementNames[i], element) == 0) return i;
  }
  return -1;
}

// The folders are looked for below the working folder and in the archives, never elsewhere.
bool LeadsOut(const char* text, int index, const std::string& file_name) {
  if (IsContentName(text)) return false;
  LOG_HERE("%s in %s leads out of the game's folders (\"%s\"); skipped", kElementNames[index],
           file_name.c_str(), text);
  return true;
}

}  // namespace

const std::string& ResourcePaths::Folder(int index) const {
  // Static, so the reference returned for an index out of range stays valid after the call.
  static const std::string kEmpty;
  return index >= 0 && index < kCount ? folders_[static_cast<size_t>(index)] : kEmpty;
}

bool LoadResourcePaths(ResourcePaths& paths, const std::string& file_name) {
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromFile(file_name);
  if (!reader) return false;
  if (!reader->SourceFound()) {
    LOG_HERE("Resource folder table %s not found; resources are looked up by bare names",
             file_name.c_str());
  }
  std::string platform_base;
  while (reader->Read()) {
    if (reader->NodeType() != XmlNodeType::Element) continue;
    int index = IndexOf(reader->NodeName());
    if (index < 0) continue;
    std::string& slot = paths[static_cast<ResourceFolder>(index)];
    Kind kind = KindOf(index);
    if (kind == Kind::Base) {
      const char* base = reader->AttributeValue(0);
      if (base == nullptr) {
        LOG_HERE("%s in %s has no base text; skipped", kElementNames[index], file_name.c_str());
        continue;
      }
      if (LeadsOut(base, index, file_name)) continue;
      slot = base;
      // Platform folders are joined to the resource-pc base alone; the iphone, ipad and mac bases
      // are just stored.
      if (index == static_cast<int>(ResourceFolder::ResourcePc)) platform_base = slot;
      continue;
    }
    const char* folder = reader->AttributeValue(1);
    if (folder == nullptr) {
      LOG_HERE("%s in %s has no folder text; skipped", kElementNames[index], file_name.c_str());
      continue;
    }
    if (LeadsOut(folder, index, file_name)) continue;
    bool joined = reader->AttributeAsInt(0) != 0;
    const std::string& base =
        kind == Kind::PlatformFolder ? platform_base : paths[ResourceFolder::ResourceCommon];
    // No separator is added: base "data/" and folder "fonts/" give "data/fonts/", but base "data"
    // gives "datafonts/". With a first attribute of 0 the folder is stored alone.
    slot = joined ? base + folder : std::string(folder);
  }
  return true;
}
