/*
 * Turns the file names held by loaded game definitions into the pack paths the game will request,
 * then compares them with the archives and with a list of files allowed to be absent. Collector
 * builds pairs of path and source, CheckDefinitionNames folds them by path, and NameResolves
 * answers for one path or for a pattern ending in a star. The archives must stay mounted until the
 * check is done, because NameResolves queries them directly.
 */
#include "definition_names.h"

#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "core/content_loader.h"
#include "core/files.h"
#include "core/resource_paths.h"
#include "core/xml.h"
#include "definitions/game_definitions.h"

namespace packtool {

namespace {

// Changes only the ASCII letters A to Z, so the result does not depend on the locale and other
// bytes pass through: "Fx/Glow.XML" becomes "fx/glow.xml".
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Gathers names in call order and keeps duplicates; they are folded later by path. An empty name
// adds nothing, so optional fields can be passed unchecked. The paths object is held by reference
// and must outlive the collector.
class Collector {
 public:
  explicit Collector(const ResourcePaths& paths) : paths_(paths) {}

  // A name handed to the content loader rooted at folder.
  void Asset(ResourceFolder folder, const std::string& name, const std::string& source) {
    // Only the name goes through ContentKey; the folder stays as configured.
    if (!name.empty()) Add(paths_[folder] + Content::ContentKey(name), source);
  }
  // A particle effect: the emitter lower-cases the whole path.
  void Effect(const std::string& name, const std::string& source) {
    if (!name.empty()) Add(Lower(paths_[ResourceFolder::Particles] + name), source);
  }
  // A file read by its folder and name as they are.
  void File(ResourceFolder folder, const std::string& name, const std::string& source) {
    if (!name.empty()) Add(paths_[folder] + name, source);
  }
  // A pattern may carry a subfolder: "boss/loop" gives folder + "boss/" + "loop*". One that ends
  // at its slash, such as "boss/", is dropped, since a bare star would match whatever the folder
  // holds.
  void Pattern(const std::string& folder, const std::string& pattern, const std::string& source) {
    size_t slash = pattern.find('/');
    std::string folder_part = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    std::string prefix = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (!prefix.empty()) Add(folder + folder_part + prefix + "*", source);
  }

  // Moves the list out, so this is the last call made on a collector.
  std::vector<ReferencedName> Take() { return std::move(names_); }

 private:
  void Add(const std::string& path, const std::string& source) { names_.push_back({path, source}); }
  const ResourcePaths& paths_;
  std::vector<ReferencedName> names_;
};

}  // namespace

std::vector<ReferencedName> CollectDefinitionNames(const GameDefinitions& definitions,
                                                   const ResourcePaths& paths) {
  Collector c(paths);
  const GameDefines& d = definitions.defines;
  c.Asset(ResourceFolder::Textures, d.InterfaceTexture, "defines.xml InterfaceTexture");
  for (const std::string& video : d.IntroFiles) {
    c.File(ResourceFolder::Videos, video, "defines.xml IntroFiles");
  }
  c.Asset(ResourceFolder::Meshes, d.InterfaceMesh, "defines.xml InterfaceMesh");
  c.Asset(ResourceFolder::Meshes, d.LogoMesh, "defines.xml LogoMesh");
  c.Asset(ResourceFolder::Meshes, d.BoxMesh, "defines.xml BoxMesh");
  c.Asset(ResourceFolder::Fonts, d.CommonFont, "defines.xml CommonFont");
  c.Asset(ResourceFolder::Fonts, d.ScoreFont, "defines.xml ScoreFont");
  c.Asset(ResourceFolder::Fonts, d.TimerFont, "defines.xml TimerFont");
  // The soundtrack folder is part of the name argument here, so ContentKey normalises it together
  // with the file name.
  for (int soundtrack = 0; soundtrack < 2; ++soundtrack) {
    c.Asset(ResourceFolder::Sounds, definitions.GetMusicFolder(soundtrack) + d.MenuMusic,
            "defines.xml MenuMusic");
  }
  for (const std::string& effect : d.M1_ComboParticles) {
    c.Effect(effect, "defines.xml M1_ComboParticles");
  }
  // The three lists share one label, so a message does not tell which of them held the effect.
  for (const auto* list : {&d.NumberNormalWithStartParticles, &d.NumberInfiniteWithStartParticles,
                           &d.NumberInfiniteParticles}) {
    for (const std::string& effect : *list) c.Effect(effect, "defines.xml Number*Particles");
  }
  for (const std::string* effect :
       {&d.DotNormalWithStartParticle, &d.DotInfiniteWithStartParticle, &d.DotInfiniteParticle,
        &d.XNormalWithStartParticle, &d.XInfiniteWithStartParticle, &d.XInfiniteParticle}) {
    c.Effect(*effect, "defines.xml Dot/X particles");
  }

  // menu_sounds and kMenuSoundIds run in parallel: the same index gives the file and the id shown
  // in messages.
  for (int i = 0; i < kMenuSoundCount; ++i) {
    c.Asset(ResourceFolder::Sounds, definitions.menu_sounds[static_cast<size_t>(i)],
            std::string("sounds.xml ") + kMenuSoundIds[static_cast<size_t>(i)]);
  }
  for (int i = 0; i < kVoiceoverCount; ++i) {
    for (int voice = 0; voice < 2; ++voice) {
      for (const std::string& file :
           definitions.voiceovers[static_cast<size_t>(i)].voices[static_cast<size_t>(voice)]) {
        c.Asset(ResourceFolder::Sounds, definitions.GetVoiceFolder(voice) + file,
                std::string("voiceovers.xml ") + kVoiceoverIds[static_cast<size_t>(i)]);
      }
    }
  }

  // The music patterns as written: the mode records hold only what matched at load.
  std::unique_ptr<XmlReader> modes =
      CreateXmlReaderFromFile(paths[ResourceFolder::Common] + "modes.xml");
  // The continue below skips the increment, so m counts mode elements alone and other nodes do not
  // shift the number in messages. Without a reader the loop does not start and no pattern is
  // collected.
  for (int m = 0; modes && modes->Read();) {
    if (modes->NodeType() != XmlNodeType::Element || std::strcmp(modes->NodeName(), "mode") != 0) {
      continue;
    }
    // These attributes are found by position, not by name, so adding or moving attributes of a
    // mode element in modes.xml changes what is read here. A null value ends the inner loop at
    // once.
    for (int attribute : {22, 23}) {
      const char* pattern = modes->AttributeValue(attribute);
      for (int soundtrack = 0; pattern != nullptr && soundtrack < 2; ++soundtrack) {
        c.Pattern(paths[ResourceFolder::Sounds] + definitions.GetMusicFolder(soundtrack), pattern,
                  "modes.xml mode " + std::to_string(m) + " music");
      }
    }
    ++m;
  }
  for (size_t m = 0; m < definitions.modes.size(); ++m) {
    const ModeDefinition& mode = definitions.modes[m];
    const std::string where = "modes.xml mode " + std::to_string(m);
    c.Asset(ResourceFolder::Meshes, mode.preview_model, where + " preview model");
    c.Asset(ResourceFolder::Meshes, mode.board_model, where + " board model");
    c.Asset(ResourceFolder::Textures, mode.default_lightmap, where + " default lightmap");
    for (const std::string& lightmap : mode.lightmaps) {
      c.Asset(ResourceFolder::Textures, lightmap, where + " lightmaps");
    }
    for (const std::string& sound : mode.sounds) c.Asset(ResourceFolder::Sounds, sound, where);
  }

  for (size_t k = 0; k < definitions.jewels.size(); ++k) {
    const JewelDefinition& jewel = definitions.jewels[k];
    const std::string where = "jewels.xml kind " + std::to_string(k);
    // The jewel's name doubles as its mesh file name.
    c.Asset(ResourceFolder::Meshes, jewel.name, where + " model");
    c.Asset(ResourceFolder::Anims, jewel.clip_file, where + " clips");
    for (const std::string* effect : {&jewel.default_effect, &jewel.selection_effect,
                                      &jewel.removal_effect, &jewel.sparkle_effect}) {
      c.Effect(*effect, where + " effects");
    }
  }
  for (size_t k = 0; k < definitions.specials.size(); ++k) {
    const SpecialDefinition& special = definitions.specials[k];
    const std::string where = "specials.xml kind " + std::to_string(k);
    // The name of a special is itself requested as a particle effect, beside its two effect
    // fields.
    c.Effect(special.name, where);
    c.Effect(special.effect, where);
    c.Effect(special.second_effect, where);
    c.Asset(ResourceFolder::Sounds, special.sound, where);
  }
  for (const BackgroundDefinition& background : definitions.backgrounds) {
    const std::string where = "background " + background.name;
    c.File(ResourceFolder::Scenes, background.scene_file, "backgrounds.xml " + background.name);
    for (const SceneParticle& particle : background.scene.particles) {
      c.Effect(particle.effect, where + " particle " + particle.name);
    }
  }
  return c.Take();
}

bool NameResolves(const std::string& path) {
  // Emptiness is tested first because back() on an empty string is undefined. Without a final star
  // the path must match a member exactly.
  if (path.empty() || path.back() != '*') return VfsHolds(path);
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Drops the star. "snd/music/boss*" has by now been split into the folder "snd/music" and the
  // prefix "boss".
  prefix.pop_back();
  if (!VfsHolds(folder)) return false;
  for (const std::string& name : ListFolder(folder)) {
    // A name shorter than the prefix compares unequal, so "bo" does not satisfy "boss*".
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

std::set<std::string> ParseStillToCome(const std::string& text) {
  std::set<std::string> names;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t hash = line.find('#');
    // The comment is cut before trimming, so "a.dds  # later" leaves "a.dds" without trailing
    // blanks.
    if (hash != std::string::npos) line.resize(hash);
    // The carriage return counts as blank because getline removes only the newline, which matters
    // for lists with CRLF line ends.
    size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) continue;
    size_t end = line.find_last_not_of(" \t\r");
    names.insert(line.substr(begin, end - begin + 1));
  }
  return names;
}

// A path that is either present or listed, but not both, passes. Neither makes it missing, both
// make it stale, and a listed path that nothing refers to is unused.
NameCheck CheckDefinitionNames(const std::vector<ReferencedName>& names,
                               const std::set<std::string>& still_to_come) {
  NameCheck check;
  std::map<std::string, std::string> referenced;
  // emplace keeps the first source given for a path, so a file named by ten definitions is
  // resolved and reported once. The map also sorts the results by path.
  for (const ReferencedName& name : names) referenced.emplace(name.path, name.source);
  for (const auto& [path, source] : referenced) {
    bool present = NameResolves(path);
    bool listed = still_to_come.count(path) != 0;
    if (!present && !listed) check.missing.push_back(path + " (" + source + ")");
    if (present && listed) check.stale.push_back(path);
  }
  for (const std::string& path : still_to_come) {
    // This compares whole strings, so a music pattern has to be listed with its star to count as
    // used.
    if (referenced.count(path) == 0) check.unused.push_back(path);
  }
  return check;
}

}  // namespace packtool
