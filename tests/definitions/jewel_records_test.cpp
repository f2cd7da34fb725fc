// jewels.xml, jeweldelays.xml, specials.xml, animations.xml, extracombinations.xml.

#include <gtest/gtest.h>

#include "definitions/readers.h"
#include "definitions_fixtures.h"

namespace {

using definitions_fixtures::ReadText;

using definitions_fixtures::Show;

// Feeds short XML texts through the readers for jewels, delays, specials, animations and extra
// combinations, then compares the records they fill. Each document goes through ReadText, which
// opens it in memory and hands the reader and a target container to one Read function. Fields are
// matched by attribute position, so the attribute names in these texts are arbitrary letters.
// ParseHexColour is also tested on its own, with Show turning the four channels into one text so
// that a failure prints them all.
TEST(JewelColour, Table) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The digits form one 32-bit number with red in the top byte and alpha in the lowest, so "1"
  // sets alpha alone. Reading stops at the first character that is no hex digit: "12zz" gives
  // 0x12, which is alpha 18.
  const Case cases[] = {
      {"FF8000FF", "255,128,0,255"},
      {"ff8000ff", "255,128,0,255"},
      {"FF8000", "0,255,128,0"},  // the number it spells: green, blue, alpha
      {"0x11223344", "17,34,51,68"},
      {"  0X11223344", "17,34,51,68"},
      {"1", "0,0,0,1"},
      {"12zz", "0,0,0,18"},
      {"zz", "0,0,0,0"},
      {"", "0,0,0,0"},
      {"0x", "0,0,0,0"},
      {"0xzz", "0,0,0,0"},
      // Too large for 32 bits: all ones, on every platform.
      {"1FFFFFFFF", "255,255,255,255"},
      {"123456789ABCDEF0", "255,255,255,255"},
      {"-1", "255,255,255,255"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(ParseHexColour(c.text)), c.expected) << c.text;
  // A null text counts as an empty one and does not crash the parser.
  EXPECT_EQ(Show(ParseHexColour(nullptr)), "0,0,0,0");
}

TEST(Jewels, AttributesByPositionAndTheColourDefault) {
  // Three entries go in and two must come out, so the reader replaces the list; appending would
  // give five.
  std::vector<JewelDefinition> jewels(3);
  ReadText(
      "<jewels><jewel a='4' b='gem.pod' c='FF8000FF' d='clips.xml' e='rest' f='sel' g='gone' "
      "h='hint'/><jewel a='5'/></jewels>",
      jewels, ReadJewels);
  ASSERT_EQ(jewels.size(), 2u);
  const JewelDefinition& j = jewels[0];
  EXPECT_EQ(j.id, 4);
  EXPECT_EQ(j.name, "gem.pod");
  EXPECT_EQ(Show(j.colour), "255,128,0,255");
  EXPECT_EQ(j.clip_file, "clips.xml");
  EXPECT_EQ(j.default_effect, "rest");
  EXPECT_EQ(j.selection_effect, "sel");
  EXPECT_EQ(j.removal_effect, "gone");
  EXPECT_EQ(j.sparkle_effect, "hint");
  // Read without a colour: transparent black, unlike a record never read.
  EXPECT_EQ(Show(jewels[1].colour), "0,0,0,0");
  EXPECT_EQ(Show(JewelDefinition{}.colour), "0,0,0,255");
}

TEST(JewelDelays, Table) {
  struct Case {
    const char* what;
    std::string document;
    std::vector<float> first;  // the delays that are not 0, from the start
  };
  // Six numbers more than the 64 slots hold: the expected list ends at 0.064, and 65 to 70 must be
  // dropped without spilling over.
  std::string seventy;
  for (int i = 1; i <= 70; ++i) seventy += std::to_string(i) + " ";
  std::vector<float> sixty_four;
  for (int i = 1; i <= 64; ++i) sixty_four.push_back(static_cast<float>(i) * 0.001f);
  const Case cases[] = {
      {"milliseconds become seconds",
       "<r><jeweldelay i='1' f='0' d='250 1000'/></r>",
       {0.25f, 1.0f}},
      {"blanks and line breaks separate",
       "<r><jeweldelay i='1' f='0' d='\n 5\r\n\t6  7'/></r>",
       {0.005f, 0.006f, 0.007f}},
      {"reading stops at the first item that is no number",
       "<r><jeweldelay i='1' f='0' d='5 6x 7'/></r>",
       {0.005f}},
      {"a flag keeps every delay 0", "<r><jeweldelay i='1' f='1' d='5 6 7'/></r>", {}},
      {"only 64 numbers are kept", "<r><jeweldelay i='1' f='0' d='" + seventy + "'/></r>",
       sixty_four},
  };
  for (const Case& c : cases) {
    std::vector<JewelDelayDefinition> delays;
    ReadText(c.document, delays, ReadJewelDelays);
    ASSERT_EQ(delays.size(), 1u) << c.what;
    // Every slot is compared, not just the listed ones. For "5 6x 7" slot 0 is 0.005 and slots 1
    // to 63 must be 0, so neither the 6 of "6x" nor the 7 behind it may get in.
    for (size_t i = 0; i < kJewelDelayCount; ++i) {
      float expected = i < c.first.size() ? c.first[i] : 0.0f;
      EXPECT_FLOAT_EQ(delays[0].delays[i], expected) << c.what << " delay " << i;
    }
  }
}

TEST(Specials, AttributesByPosition) {
  std::vector<SpecialDefinition> specials;
  ReadText(
      "<s><special a='2' b='board.part' c='12.5' d='8' e='act.part' f='act2.part' g='label' "
      "h='boom.wav'/></s>",
      specials, ReadSpecials);
  ASSERT_EQ(specials.size(), 1u);
  const SpecialDefinition& s = specials[0];
  EXPECT_EQ(s.id, 2);
  EXPECT_EQ(s.name, "board.part");
  // Exact comparison is fine here because 12.5 and 8 have exact float values.
  EXPECT_EQ(s.weight, 12.5f);
  EXPECT_EQ(s.lifetime, 8.0f);
  EXPECT_EQ(s.effect, "act.part");
  EXPECT_EQ(s.second_effect, "act2.part");
  EXPECT_EQ(s.sixth_text, "label");
  EXPECT_EQ(s.sound, "boom.wav");
}

TEST(Animations, ALaterClipOfTheSameNameReplacesTheEntry) {
  AnimationMap animations;
  // An entry from before the read must vanish; "rotate" and "appear" alone account for the size of
  // 2.
  animations["stale"] = {};
  ReadText(
      "<a><animation i='1' c='rotate' s='2'/><animation i='2' c='appear' s='0.5'/>"
      "<animation i='3' c='rotate' s='3'/></a>",
      animations, ReadAnimations);
  ASSERT_EQ(animations.size(), 2u);
  // The third element repeats the first one's clip, so speed and id must both come from it: 3 and
  // 3, not 2 and 1.
  EXPECT_EQ(animations.at("rotate").speed, 3.0f);
  EXPECT_EQ(animations.at("rotate").id, 3);
  EXPECT_EQ(animations.at("appear").speed, 0.5f);
}

TEST(ExtraCombinations, APatternOverThreeLinesHasNineCharacters) {
  std::vector<ExtraCombinationDefinition> patterns;
  ReadText(
      "<e><extracombination i='1' p='ab.\nba.\r\n...' s='1' w='10' v='500'/>"
      "<extracombination i='2' p='abcd' s='0.5' w='2.9'/></e>",
      patterns, ReadExtraCombinations);
  ASSERT_EQ(patterns.size(), 2u);
  // The line feed and the CR LF pair leave no character behind, so the cell in row r and column c
  // sits at index 3 * r + c.
  EXPECT_EQ(patterns[0].pattern, "ab.ba....");
  EXPECT_EQ(patterns[0].pattern.size(), 9u);
  EXPECT_EQ(patterns[0].shuffled, 1);
  EXPECT_EQ(patterns[0].weight, 10);
  EXPECT_EQ(patterns[0].score, 500);
  // Numbers are cut, not rounded, on their way to a whole-number field: 0.5 becomes 0 and 2.9
  // becomes 2. The missing fifth attribute gives a score of 0.
  EXPECT_EQ(patterns[1].shuffled, 0);
  EXPECT_EQ(patterns[1].weight, 2);
  EXPECT_EQ(patterns[1].score, 0);
}

}  // namespace
