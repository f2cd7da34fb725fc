#pragma once
// The readers of the game-definition files and the reading rules they share.
//
// Every document is read the same way: only elements of the file's element name count, wherever
// they stand; attributes are taken by position (the attribute names in the files are free);
// a missing text attribute reads "", a missing number 0, and integers are read through a float
// and truncated toward zero.
//
// Each LoadX(path, target) returns false only when no XML reader can be made, leaving the target
// untouched. A missing or unreadable file is logged and read as an empty document, so the
// target ends up cleared the way its reader clears it. Each ReadX does the same over a reader
// positioned at the start of a document (in-memory documents).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colors.h"
#include "definitions/records.h"

class XmlReader;
class ResourcePaths;

// --- Reading rules ------------------------------------------------------------------------------

// Items separated by ';' in order, untrimmed; empty items count, except after a separator at the
// very end; an empty text gives none.
std::vector<std::string> SplitTextList(std::string_view text);
// The items of SplitTextList read as decimal integers (optional sign, leading blanks, reading
// stops at the first other character, values clamped to int32); an item that does not begin
// with a number is dropped.
std::vector<int32_t> SplitIntList(std::string_view text);
// An unsigned 32-bit hexadecimal number (leading blanks, an optional "0x"; too large gives all
// ones) as red = highest byte .. alpha = lowest. Null or no digits gives (0, 0, 0, 0).
sg::Color ParseHexColour(const char* text);
// The text without carriage returns and line feeds, cut to 127 characters.
std::string StripLineBreaks(std::string_view text);

// Fills output with the music files of one soundtrack that pattern names. The pattern is an
// optional folder part up to its first '/' and a name prefix; the files listed are those in
// the "sounds" folder + the soundtrack's music folder + the folder part whose names begin with
// the prefix, each as folder part + name, sorted. An empty prefix gives nothing. Needs the
// resource paths and the game definitions in the service table; without them output is left as
// it was. Main thread, while loading.
void ExpandMusicPattern(int32_t soundtrack, std::vector<std::string>& output,
                        const std::string& pattern);

// --- sounds.xml, voiceovers.xml ---------------------------------------------------------------

// Elements "sound": id, file. The table is not cleared; unknown ids are ignored.
[[nodiscard]] bool LoadSounds(const std::string& path, MenuSoundTable& target);
void ReadSounds(XmlReader& reader, MenuSoundTable& target);

// Elements "voiceover": id, voice-0 files, voice-1 files (';' lists). Every entry is rebuilt;
// an entry the file does not name ends empty.
[[nodiscard]] bool LoadVoiceovers(const std::string& path, VoiceoverTable& target);
void ReadVoiceovers(XmlReader& reader, VoiceoverTable& target);

// --- modes.xml ------------------------------------------------------------------------------

// Elements "mode" with 44 attributes; the music patterns (attributes 22 and 23) are expanded
// for both soundtracks with ExpandMusicPattern.
[[nodiscard]] bool LoadModes(const std::string& path, std::vector<ModeDefinition>& target);
void ReadModes(XmlReader& reader, std::vector<ModeDefinition>& target);

// --- jewels.xml, jeweldelays.xml, specials.xml, animations.xml, combinations.xml,
//     extracombinations.xml ------------------------------------------------------------------

[[nodiscard]] bool LoadJewels(const std::string& path, std::vector<JewelDefinition>& target);
void ReadJewels(XmlReader& reader, std::vector<JewelDefinition>& target);

[[nodiscard]] bool LoadJewelDelays(const std::string& path,
                                   std::vector<JewelDelayDefinition>& target);
void ReadJewelDelays(XmlReader& reader, std::vector<JewelDelayDefinition>& target);

[[nodiscard]] bool LoadSpecials(const std::string& path, std::vector<SpecialDefinition>& target);
void ReadSpecials(XmlReader& reader, std::vector<SpecialDefinition>& target);

[[nodiscard]] bool LoadAnimations(const std::string& path, AnimationMap& target);
void ReadAnimations(XmlReader& reader, AnimationMap& target);

[[nodiscard]] bool LoadCombinations(const std::string& path,
                                    std::vector<CombinationDefinition>& target);
void ReadCombinations(XmlReader& reader, std::vector<CombinationDefinition>& target);

[[nodiscard]] bool LoadExtraCombinations(const std::string& path,
                                         std::vector<ExtraCombinationDefinition>& target);
void ReadExtraCombinations(XmlReader& reader, std::vector<ExtraCombinationDefinition>& target);

// --- backgrounds.xml and the scene files --------------------------------------------------------

// Elements "background": id, name, scene file, a stored text. Each background's scene is read
// from the "scenes" folder + its scene file; a missing scene leaves a scene of zeros.
[[nodiscard]] bool LoadBackgrounds(const std::string& path,
                                   std::vector<BackgroundDefinition>& target,
                                   const ResourcePaths& paths);
// As LoadBackgrounds, handing each scene file name to load_scene instead of the file layer.
using SceneLoader = std::function<void(const std::string& scene_file, BackgroundScene& scene)>;
void ReadBackgrounds(XmlReader& reader, std::vector<BackgroundDefinition>& target,
                     const SceneLoader& load_scene);

// The eight scene elements: "camera", "interfaceplane", "camerapreviewplane", "msgboxplane",
// "tooltipplane" (blocks of floats; a later element replaces an earlier one whole, missing
// values 0) and "3dobject", "particle", "customobject" (appended in order).
[[nodiscard]] bool LoadBackgroundScene(const std::string& path, BackgroundScene& target);
void ReadBackgroundScene(XmlReader& reader, BackgroundScene& target);
