// jewels.xml, jeweldelays.xml, specials.xml, animations.xml, combinations.xml and
// extracombinations.xml.

#include <cstdint>

#include "core/xml.h"
#include "definitions/readers.h"
#include "reading_rules.h"

using definitions_detail::FloatAt;
using definitions_detail::ForEachElement;
using definitions_detail::IntAt;
using definitions_detail::LoadDefinitionFile;
using definitions_detail::TextAt;

namespace {

// Also decides where a number may end: ReadDelays stores one only if a separator or the end of the
// text follows it.
bool IsDelaySeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whole milliseconds separated by blanks and line breaks, into seconds; stops at the first item
// that is not a number and after 64 numbers.
void ReadDelays(const std::string& text, std::array<float, kJewelDelayCount>& delays) {
  // Counts the stored numbers and is the next free slot. With "100 250 x" the first two slots
  // become 0.1 and 0.25, and the remaining slots keep what the array held before.
  size_t count = 0;
  size_t p = 0;
  while (count < delays.size()) {
    while (p < text.size() && IsDelaySeparator(text[p])) ++p;
    // A sign is not a digit, so "-5" ends the list as well.
    if (p >= text.size() || text[p] < '0' || text[p] > '9') break;
    int64_t milliseconds = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
      // Once the value reaches INT32_MAX, further digits are consumed but no longer added. The
      // largest possible result is 21474836469, so the 64-bit variable cannot overflow however
      // long the number is.
      if (milliseconds < INT32_MAX) milliseconds = milliseconds * 10 + (text[p] - '0');
    }
    // Digits that run into other text, as in "250ms", end the list without being stored.
    if (p < text.size() && !IsDelaySeparator(text[p])) break;
    delays[count++] = static_cast<float>(milliseconds) * 0.001f;
  }
}

}  // namespace

// Attributes are taken by position, so their order in the XML matters and their names do not.
// Elements are appended in document order, with no check for repeated ids.
void ReadJewels(XmlReader& reader, std::vector<JewelDefinition>& target) {
  target.clear();
  ForEachElement(reader, "jewel", [&] {
    JewelDefinition jewel;
    jewel.id = IntAt(reader, 0);
    jewel.name = TextAt(reader, 1);
    // The raw pointer is passed on because ParseHexColour accepts null and then gives a colour
    // with all four channels zero.
    jewel.colour = ParseHexColour(reader.AttributeValue(2));
    jewel.clip_file = TextAt(reader, 3);
    jewel.default_effect = TextAt(reader, 4);
    jewel.selection_effect = TextAt(reader, 5);
    jewel.removal_effect = TextAt(reader, 6);
    jewel.sparkle_effect = TextAt(reader, 7);
    target.push_back(std::move(jewel));
  });
}

// A missing file still gives true: the reader then yields no elements, and ReadJewels has already
// emptied the target.
bool LoadJewels(const std::string& path, std::vector<JewelDefinition>& target) {
  return LoadDefinitionFile(path, target, ReadJewels);
}

void ReadJewelDelays(XmlReader& reader, std::vector<JewelDelayDefinition>& target) {
  target.clear();
  ForEachElement(reader, "jeweldelay", [&] {
    JewelDelayDefinition delay;
    delay.id = IntAt(reader, 0);
    delay.flag = IntAt(reader, 1);
    // With any other flag the list is not parsed, and the delays stay as the new record was
    // initialised.
    if (delay.flag == 0) ReadDelays(TextAt(reader, 2), delay.delays);
    target.push_back(delay);
  });
}

bool LoadJewelDelays(const std::string& path, std::vector<JewelDelayDefinition>& target) {
  return LoadDefinitionFile(path, target, ReadJewelDelays);
}

// Each special element is appended, even one with missing attributes, because GetSpecial looks
// records up by position and a skipped element would shift those after it.
void ReadSpecials(XmlReader& reader, std::vector<SpecialDefinition>& target) {
  target.clear();
  ForEachElement(reader, "special", [&] {
    SpecialDefinition special;
    special.id = IntAt(reader, 0);
    special.name = TextAt(reader, 1);
    special.weight = FloatAt(reader, 2);
    special.lifetime = FloatAt(reader, 3);
    special.effect = TextAt(reader, 4);
    special.second_effect = TextAt(reader, 5);
    special.sixth_text = TextAt(reader, 6);
    special.sound = TextAt(reader, 7);
    target.push_back(std::move(special));
  });
}

bool LoadSpecials(const std::string& path, std::vector<SpecialDefinition>& target) {
  return LoadDefinitionFile(path, target, ReadSpecials);
}

// The map is keyed by clip name, so a later element with the same name overwrites the earlier
// record, unlike the vector tables, which keep both.
void ReadAnimations(XmlReader& reader, AnimationMap& target) {
  target.clear();
  ForEachElement(reader, "animation", [&] {
    std::string clip_name = TextAt(reader, 1);
    // The key is used here before the name is moved into the record below; moving it first would
    // file the record under a moved-from string.
    AnimationDefinition& animation = target[clip_name];
    animation.id = IntAt(reader, 0);
    animation.clip_name = std::move(clip_name);
    animation.speed = FloatAt(reader, 2);
  });
}

bool LoadAnimations(const std::string& path, AnimationMap& target) {
  return LoadDefinitionFile(path, target, ReadAnimations);
}

// Document order and duplicates are both kept.
void ReadCombinations(XmlReader& reader, std::vector<CombinationDefinition>& target) {
  target.clear();
  ForEachElement(reader, "combination", [&] {
    target.push_back({IntAt(reader, 0), IntAt(reader, 1)});
  });
}

bool LoadCombinations(const std::string& path, std::vector<CombinationDefinition>& target) {
  return LoadDefinitionFile(path, target, ReadCombinations);
}

void ReadExtraCombinations(XmlReader& reader, std::vector<ExtraCombinationDefinition>& target) {
  target.clear();
  ForEachElement(reader, "extracombination", [&] {
    ExtraCombinationDefinition combination;
    combination.id = IntAt(reader, 0);
    // A pattern spread over several lines is joined into one string, which is cut after 127
    // characters.
    combination.pattern = StripLineBreaks(TextAt(reader, 1));
    combination.shuffled = IntAt(reader, 2);
    combination.weight = IntAt(reader, 3);
    combination.score = IntAt(reader, 4);
    target.push_back(std::move(combination));
  });
}

bool LoadExtraCombinations(const std::string& path,
                           std::vector<ExtraCombinationDefinition>& target) {
  return LoadDefinitionFile(path, target, ReadExtraCombinations);
}
