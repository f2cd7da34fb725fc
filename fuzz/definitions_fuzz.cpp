// The game-definition readers over arbitrary documents: every reader takes the same input, and
// the lookups run over what was read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/colors.h"
#include "core/xml.h"
#include "definitions/game_definitions.h"
#include "definitions/readers.h"

namespace {

template <class Target, class Read>
void ReadAll(std::string_view text, Target& target, Read&& read) {
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(text);
  if (reader) read(*reader, target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  GameDefinitions definitions;
  ReadAll(text, definitions.defines, ReadDefines);
  RepairDivisorDefines(definitions.defines);
  ReadAll(text, definitions.menu_sounds, ReadSounds);
  ReadAll(text, definitions.voiceovers, ReadVoiceovers);
  ReadAll(text, definitions.modes, ReadModes);
  ReadAll(text, definitions.jewels, ReadJewels);
  ReadAll(text, definitions.jewel_delays, ReadJewelDelays);
  ReadAll(text, definitions.specials, ReadSpecials);
  ReadAll(text, definitions.animations, ReadAnimations);
  ReadAll(text, definitions.combinations, ReadCombinations);
  ReadAll(text, definitions.extra_combinations, ReadExtraCombinations);
  // Each background reads the same document as its scene.
  ReadAll(text, definitions.backgrounds,
          [&](XmlReader& reader, std::vector<BackgroundDefinition>& target) {
            ReadBackgrounds(reader, target, [&](const std::string&, BackgroundScene& scene) {
              ReadAll(text, scene, ReadBackgroundScene);
            });
          });

  for (const BackgroundDefinition& background : definitions.backgrounds) {
    definitions.FindObject3D(background.name.c_str(), "logo");
  }
  for (const auto& [clip, animation] : definitions.animations) definitions.FindAnimation(clip);
  definitions.GetSpecial(static_cast<int32_t>(size % 9) - 1);
  definitions.GetMusicFolder(static_cast<int32_t>(size % 3));

  // The text rules on the raw bytes, up to the first zero as the XML reader would see them.
  std::string raw(text.substr(0, text.find('\0')));
  SplitTextList(raw);
  SplitIntList(raw);
  StripLineBreaks(raw);
  ParseHexColour(raw.c_str());
  sg::Color colour;
  UI::ParseTint(raw.c_str(), &colour);
  return 0;
}
