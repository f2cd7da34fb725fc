// The reading rules every definition reader shares, on in-memory documents.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "definitions/readers.h"
#include "definitions_fixtures.h"

namespace {

using definitions_fixtures::ReadText;

// An empty list and a list of one empty text both print "[]", while two empty texts print "[|]".
// Expectations that end in "[]" have to be read with that in mind.
std::string Join(const std::vector<std::string>& items) {
  std::string out = "[";
  // The bar goes in front of each item but the first, so the number of bars is one less than the
  // number of items.
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "|" : "") + items[i];
  return out + "]";
}

// Same layout as Join, so one table row can hold the text form and the integer form of a list side
// by side.
std::string JoinInts(const std::vector<int32_t>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "|" : "") + std::to_string(items[i]);
  return out + "]";
}

// Default stream formatting drops trailing zeros, so 2.5 prints "2.5" and 0 prints "0".
// std::to_string would give "2.500000" and break the expected lines.
std::string Number(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Each reader's result as one line, so a table can hold the expectation.
std::string Modes(std::string_view text) {
  std::vector<ModeDefinition> modes;
  ReadText(text, modes, ReadModes);
  std::string out;
  for (const ModeDefinition& mode : modes) {
    // The title prints as nothing when it is missing, which leaves two colons in a row: an element
    // with only id='1' becomes "1::[];".
    out += std::to_string(mode.id) + ":" + mode.title + ":" + JoinInts(mode.jewel_kinds) + ";";
  }
  return out;
}

std::string Animations(std::string_view text) {
  AnimationMap animations;
  ReadText(text, animations, ReadAnimations);
  std::string out;
  for (const auto& [key, animation] : animations) {
    // Worked example: in "speed='2.5' id='rotate' clip='7x'" the first attribute is the id (2.5
    // cut to 2), the second is both the map key and the clip name, and the third is the speed (7,
    // as reading stops at the x).
    out += key + ":" + std::to_string(animation.id) + ":" + animation.clip_name + ":" +
           Number(animation.speed) + ";";
  }
  return out;
}

std::string Specials(std::string_view text) {
  std::vector<SpecialDefinition> specials;
  ReadText(text, specials, ReadSpecials);
  std::string out;
  for (const SpecialDefinition& s : specials) {
    // The bars keep empty fields countable. With id='3' board='b.part' the second attribute lands
    // in the name whatever it is called, and the other fields give "0|0||||".
    out += std::to_string(s.id) + "|" + s.name + "|" + Number(s.weight) + "|" + Number(s.lifetime) +
           "|" + s.effect + "|" + s.second_effect + "|" + s.sixth_text + "|" + s.sound + ";";
  }
  return out;
}

std::string Combinations(std::string_view text) {
  std::vector<CombinationDefinition> combinations;
  ReadText(text, combinations, ReadCombinations);
  std::string out;
  for (const CombinationDefinition& c : combinations) {
    // The first attribute is the length, the second the value: a='2.9' b='-1' prints "2:-1;".
    out += std::to_string(c.length) + ":" + std::to_string(c.value) + ";";
  }
  return out;
}

// The two voices of entries 2 ("Game1Start") and 3 ("Game1End").
std::string Voiceovers(std::string_view text) {
  VoiceoverTable table;
  ReadText(text, table, ReadVoiceovers);
  // Voice 0 comes from the second attribute and voice 1 from the third. Entry 3 shows its first
  // voice alone.
  return Join(table[2].voices[0]) + Join(table[2].voices[1]) + Join(table[3].voices[0]);
}

// Entries 0 and 1 ("MenuSoundDefault", "MenuSoundBack").
std::string Sounds(std::string_view text) {
  MenuSoundTable table;
  // None of the documents given to this function names entry 0, so "kept" in the result proves
  // that the reader leaves entries without an element as they were.
  table[0] = "kept";
  ReadText(text, table, ReadSounds);
  return table[0] + "," + table[1];
}

// One row: the document goes through read, which parses it and renders the result as text to
// compare with expected. The rule is printed when the row fails.
struct RuleCase {
  const char* rule;
  const char* document;
  std::function<std::string(std::string_view)> read;
  const char* expected;
};

TEST(ReadingRules, Table) {
  // The integer list row needs eight attributes before k because the jewel kinds are read from the
  // ninth position. Its list "1;x;3; 12abc;-4;+5;;" loses x and the empty items, and 12abc counts
  // as 12.
  const RuleCase cases[] = {
      {"elements count at any depth", "<x><y><z><mode id='5' title='T'/></z></y></x>", Modes,
       "5:T:[];"},
      {"the root element counts when it has the name", "<mode id='1'><mode id='2'/></mode>", Modes,
       "1::[];2::[];"},
      {"element names are case-sensitive", "<modes><Mode id='1'/><MODE id='2'/></modes>", Modes,
       ""},
      {"other files' elements are ignored", "<r><define key='a' value='1'/><jewel id='1'/></r>",
       Modes, ""},
      {"attributes count by position, not by name",
       "<r><animation speed='2.5' id='rotate' clip='7x'/>"
       "<animation s='1' i='spin' n='slow'/></r>",
       Animations, "rotate:2:rotate:7;spin:1:spin:0;"},
      {"missing texts read empty and missing numbers 0", "<r><special id='3' board='b.part'/></r>",
       Specials, "3|b.part|0|0||||;"},
      {"integers are read through a float and truncated toward zero",
       "<r><combination a='2.9' b='-1'/><combination a='-0.5' b='1e2'/>"
       "<combination a='x' b=' 7'/></r>",
       Combinations, "2:-1;0:100;0:7;"},
      {"text lists keep empty items but no trailing one",
       "<r><voiceover id='Game1Start' m='a;;b;' f=';x'/><voiceover id='Game1End' m=''/></r>",
       Voiceovers, "[a||b][|x][]"},
      {"text items are not trimmed", "<r><voiceover id='Game1Start' m=' a ; b' f=';'/></r>",
       Voiceovers, "[ a | b][][]"},
      {"integer lists drop items that do not begin with a number",
       "<r><mode id='1' t='' d='' i='' p='' b='' l='' lm='' k='1;x;3; 12abc;-4;+5;;'/></r>", Modes,
       "1::[1|3|12|-4|5];"},
      {"the last element of an id wins",
       "<r><sound id='MenuSoundBack' file='a.wav'/><sound id='MenuSoundBack' file='b.wav'/></r>",
       Sounds, "kept,b.wav"},
      {"a missing file attribute is the empty text",
       "<r><sound id='MenuSoundBack' file='a.wav'/><sound id='MenuSoundBack'/></r>", Sounds,
       "kept,"},
      {"ids are compared exactly",
       "<r><voiceover id='game1start' m='x'/><voiceover id='Game1End ' m='y'/>"
       "<sound id='menusoundback' file='z'/></r>",
       Voiceovers, "[][][]"},
      {"unknown ids are ignored and the table is not cleared",
       "<r><sound id='MenuSoundNope' file='z'/></r>", Sounds, "kept,"},
      {"the later of two elements of one id replaces the whole entry",
       "<r><voiceover id='Game1Start' m='a;b' f='c'/><voiceover id='Game1Start' m='d'/></r>",
       Voiceovers, "[d][][]"},
  };
  for (const RuleCase& c : cases) {
    // EXPECT rather than ASSERT, so one broken rule does not hide the rows after it.
    EXPECT_EQ(c.read(c.document), c.expected) << c.rule;
  }
}

TEST(ReadingRules, ListSplitting) {
  // One text goes through both splitters, which shows where they differ: the text list keeps empty
  // and non-numeric items, the integer list drops them.
  struct Case {
    const char* text;
    std::string items;
    std::string integers;
  };
  // A final semicolon closes the last item and opens no new one, so "a;;b;" has three items.
  // Numbers outside the 32-bit range are clamped to its limits in the integer list, while the text
  // list keeps all their digits.
  const Case cases[] = {
      {"", "[]", "[]"},
      {";", "[]", "[]"},
      {";;", "[|]", "[]"},
      {"a;;b;", "[a||b]", "[]"},
      {";a", "[|a]", "[]"},
      {"1;x;3", "[1|x|3]", "[1|3]"},
      {" -7 ;+8;9z", "[ -7 |+8|9z]", "[-7|8|9]"},
      {"99999999999;-99999999999", "[99999999999|-99999999999]", "[2147483647|-2147483648]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Join(SplitTextList(c.text)), c.items) << c.text;
    EXPECT_EQ(JoinInts(SplitIntList(c.text)), c.integers) << c.text;
  }
}

TEST(ReadingRules, StripLineBreaks) {
  // Both characters are removed wherever they stand, alone or as a pair, and nothing is put in
  // their place.
  EXPECT_EQ(StripLineBreaks("ab\r\nc\nd\r"), "abcd");
  EXPECT_EQ(StripLineBreaks("\r\n\n\r"), "");
  // A longer text is cut rather than rejected: of 200 characters the first 127 remain.
  std::string long_text(200, 'x');
  EXPECT_EQ(StripLineBreaks(long_text), std::string(127, 'x'));
  // Line breaks do not count toward the 127 characters.
  EXPECT_EQ(StripLineBreaks(std::string(100, '\n') + std::string(127, 'y') + "z"),
            std::string(127, 'y'));
}

}  // namespace
