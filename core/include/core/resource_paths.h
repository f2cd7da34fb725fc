#pragma once
// The table of resource folders read from config.xml. Every folder is a prefix that its users
// join to a file name by plain concatenation, so folder texts end with "/".

#include <array>
#include <string>

// Indices of the eighteen folders; the element names of config.xml in comments.
enum class ResourceFolder : int {
  ResourceIphone = 0,  // "resource-iphone": a base, serves no folder
  ResourceIpad = 1,    // "resource-ipad": a base, serves no folder
  ResourcePc = 2,      // "resource-pc": the platform base
  ResourceMac = 3,     // "resource-mac": a base, serves no folder
  ResourceCommon = 4,  // "resource-common": the common base
  Ui = 5,              // "ui" (platform): screen layouts
  UiTexture = 6,       // "uitexture" (platform): interface texture loader root
  Textures = 7,        // "textures" (platform): texture, cube texture and atlas loader root
  Fonts = 8,           // "fonts" (platform): font loader root
  Meshes = 9,          // "meshes" (platform): model loader root
  Anims = 10,          // "anims" (common): animation clip loader root
  Particles = 11,      // "particles" (common)
  Scenes = 12,         // "scenes" (platform)
  Sounds = 13,         // "sounds" (common): root of the three sound loaders
  Music = 14,          // "music" (common)
  Videos = 15,         // "videos" (platform)
  Language = 16,       // "language" (common): language string tables
  Common = 17,         // "common" (common)
};

class ResourcePaths {
 public:
  static constexpr int kCount = 18;

  // Eighteen empty folders.
  ResourcePaths() = default;

  const std::string& operator[](ResourceFolder folder) const {
    return folders_[static_cast<size_t>(folder)];
  }
  std::string& operator[](ResourceFolder folder) { return folders_[static_cast<size_t>(folder)]; }
  // By index 0..17; "" for any other index.
  const std::string& Folder(int index) const;

 private:
  std::array<std::string, kCount> folders_;
};

// The folder table the game reads at start.
inline constexpr const char* kResourceTableFile = "config.xml";

// Reads config.xml into paths. Attributes count by position: a base element ("resource-pc",
// ...) takes attribute 0 as its text; a folder element takes attribute 0 as a number flag
// (not 0: joined to its base) and attribute 1 as its text. Unknown elements are skipped, a
// repeated element keeps its last value, and an element lacking its attribute, or whose text
// leads out of the game's folders (IsContentName), is skipped with a log line. A missing file is
// logged and leaves the folders as they were. False only when no reader can be built. Main thread,
// before any loader exists.
[[nodiscard]] bool LoadResourcePaths(ResourcePaths& paths, const std::string& file_name);
