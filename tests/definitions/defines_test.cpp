// defines.xml: every key with its type, the reading rules of the values, and the divisor repair.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "core/xml.h"
#include "definitions/defines.h"
#include "definitions_fixtures.h"
#include "support/recorders.h"

namespace {

using definitions_fixtures::ReadText;

// The Show overloads turn fields of different types into text, so that one table can hold an
// accessor for each field and compare it with a plain string. The overload for colours comes from
// definitions_fixtures through the using-declaration below.
std::string Show(const std::string& text) {
  return text;
}
// The stream's default format keeps six significant digits and drops trailing zeros: 0 shows as
// "0", 7 as "7" and 100.25 as "100.25". The expected strings in the tables rely on this, so a
// change of precision or a fixed format would break them.
std::string Show(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string Show(int32_t value) {
  return std::to_string(value);
}
std::string Show(const std::vector<std::string>& items) {
  std::string out = "[";
  // The separator goes in front of every item but the first, so an empty item in the middle stays
  // visible: a, nothing, b gives "[a||b]". A list with one empty item shows as "[]", the same as
  // an empty list.
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "|" : "") + items[i];
  return out + "]";
}
// Same form as for texts, so 5 and 7 give "[5|7]".
std::string Show(const std::vector<int32_t>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "|" : "") + std::to_string(items[i]);
  return out + "]";
}
using definitions_fixtures::Show;

// One expected define: its key as written in the document, the type it must be read as, and an
// accessor that shows the field it must land in. The accessors of the amounts rows use at(), which
// throws while the outer list is still empty, so they may run only after a read.
struct DefineRow {
  const char* key;
  DefineType type;
  std::function<std::string(const GameDefines&)> field;
};

// Written independently of the library's table: a key mapped to the wrong field, or read as the
// wrong type, shows up as a wrong probe value.
const DefineRow kRows[] = {
    {"InterfaceTexture", DefineType::Text,
     [](const GameDefines& d) { return Show(d.InterfaceTexture); }},
    {"IntroFiles", DefineType::TextList, [](const GameDefines& d) { return Show(d.IntroFiles); }},
    {"RandomParticleMinInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.RandomParticleMinInterval); }},
    {"RandomParticleMaxInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.RandomParticleMaxInterval); }},
    {"InterfaceMesh", DefineType::Text, [](const GameDefines& d) { return Show(d.InterfaceMesh); }},
    {"LogoMesh", DefineType::Text, [](const GameDefines& d) { return Show(d.LogoMesh); }},
    {"BoxMesh", DefineType::Text, [](const GameDefines& d) { return Show(d.BoxMesh); }},
    {"CommonFont", DefineType::Text, [](const GameDefines& d) { return Show(d.CommonFont); }},
    {"ScoreFont", DefineType::Text, [](const GameDefines& d) { return Show(d.ScoreFont); }},
    {"TimerFont", DefineType::Text, [](const GameDefines& d) { return Show(d.TimerFont); }},
    {"MenuMusic", DefineType::Text, [](const GameDefines& d) { return Show(d.MenuMusic); }},
    {"MaleVoiceoversPath", DefineType::Text,
     [](const GameDefines& d) { return Show(d.MaleVoiceoversPath); }},
    {"FemaleVoiceoversPath", DefineType::Text,
     [](const GameDefines& d) { return Show(d.FemaleVoiceoversPath); }},
    {"MarovelinMusicPath", DefineType::Text,
     [](const GameDefines& d) { return Show(d.MarovelinMusicPath); }},
    {"BrevantMusicPath", DefineType::Text,
     [](const GameDefines& d) { return Show(d.BrevantMusicPath); }},
    {"GoToGameInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.GoToGameInterval); }},
    {"GoToMenuInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.GoToMenuInterval); }},
    {"FacebookLink", DefineType::Text, [](const GameDefines& d) { return Show(d.FacebookLink); }},
    {"TwitterLink", DefineType::Text, [](const GameDefines& d) { return Show(d.TwitterLink); }},
    {"GooglePlusLink", DefineType::Text,
     [](const GameDefines& d) { return Show(d.GooglePlusLink); }},
    {"MoreLink", DefineType::Text, [](const GameDefines& d) { return Show(d.MoreLink); }},
    {"DefaultBannerLink", DefineType::Text,
     [](const GameDefines& d) { return Show(d.DefaultBannerLink); }},
    {"DefaultBannerPlLink", DefineType::Text,
     [](const GameDefines& d) { return Show(d.DefaultBannerPlLink); }},
    {"GameOverFlashingInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.GameOverFlashingInterval); }},
    {"GameOverRollingInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.GameOverRollingInterval); }},
    {"LightmapFlashInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.LightmapFlashInterval); }},
    {"PointsScreenLabelInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.PointsScreenLabelInterval); }},
    {"TextScreenLabelInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.TextScreenLabelInterval); }},
    {"MenuEncouragementInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.MenuEncouragementInterval); }},
    {"M1_ComboInitialInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M1_ComboInitialInterval); }},
    {"M1_ComboFinalInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M1_ComboFinalInterval); }},
    {"M1_ComboIntervalDecreaseIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M1_ComboIntervalDecreaseIncidence); }},
    {"M1_ComboIntervalDiff", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M1_ComboIntervalDiff); }},
    {"M1_TimebarSlowdownMinIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M1_TimebarSlowdownMinIncidence); }},
    {"M1_TimebarSlowdownMaxIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M1_TimebarSlowdownMaxIncidence); }},
    {"M1_ComboParticles", DefineType::TextList,
     [](const GameDefines& d) { return Show(d.M1_ComboParticles); }},
    {"M2_WaitInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M2_WaitInterval); }},
    {"M2_JewelCascadeDelay", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M2_JewelCascadeDelay); }},
    {"M3_JewelGenerationStartDelay", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M3_JewelGenerationStartDelay); }},
    {"M3_JewelGenerationInitialInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M3_JewelGenerationInitialInterval); }},
    {"M3_JewelGenerationDecreaseValue", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M3_JewelGenerationDecreaseValue); }},
    {"M3_JewelGenerationDecreaseIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M3_JewelGenerationDecreaseIncidence); }},
    {"M3_FullRowGenerationIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M3_FullRowGenerationIncidence); }},
    {"M3_BombGenerationInitialIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M3_BombGenerationInitialIncidence); }},
    {"M3_BombGenerationMinIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M3_BombGenerationMinIncidence); }},
    {"M3_BombGenerationMaxIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M3_BombGenerationMaxIncidence); }},
    {"M3_BombSpeed", DefineType::Float, [](const GameDefines& d) { return Show(d.M3_BombSpeed); }},
    {"M3_BombRadius", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M3_BombRadius); }},
    {"M3_SingleJewelSpecialScore", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M3_SingleJewelSpecialScore); }},
    {"M3_AlarmSoundInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M3_AlarmSoundInterval); }},
    {"M3_AlarmVoiceInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M3_AlarmVoiceInterval); }},
    {"M4_JewelGenerationStartDelay", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_JewelGenerationStartDelay); }},
    {"M4_JewelGenerationStartCount", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_JewelGenerationStartCount); }},
    {"M4_JewelGenerationInitialInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_JewelGenerationInitialInterval); }},
    {"M4_JewelGenerationDecreaseValue", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_JewelGenerationDecreaseValue); }},
    {"M4_JewelGenerationDecreaseIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_JewelGenerationDecreaseIncidence); }},
    {"M4_SpecialGenerationInitialCountdown", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_SpecialGenerationInitialCountdown); }},
    {"M4_SpecialGenerationMinIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_SpecialGenerationMinIncidence); }},
    {"M4_SpecialGenerationMaxIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_SpecialGenerationMaxIncidence); }},
    {"M4_MissingJewelGenerationMinIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_MissingJewelGenerationMinIncidence); }},
    {"M4_MissingJewelGenerationMaxIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_MissingJewelGenerationMaxIncidence); }},
    {"M4_Special_BombRangeMinRadius", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_Special_BombRangeMinRadius); }},
    {"M4_Special_BombRangeMaxRadius", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_Special_BombRangeMaxRadius); }},
    {"M4_Special_ClockMinInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_Special_ClockMinInterval); }},
    {"M4_Special_ClockMaxInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_Special_ClockMaxInterval); }},
    {"M4_Special_CashMinAmount", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_Special_CashMinAmount); }},
    {"M4_Special_CashMaxAmount", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_Special_CashMaxAmount); }},
    {"M4_Special_Multiplier", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_Special_Multiplier); }},
    {"M4_Special_SnowballSpeed", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_Special_SnowballSpeed); }},
    {"M4_Special_SnowballMinLifetime", DefineType::FloatFromInt,
     [](const GameDefines& d) { return Show(d.M4_Special_SnowballMinLifetime); }},
    {"M4_Special_SnowballMaxLifetime", DefineType::FloatFromInt,
     [](const GameDefines& d) { return Show(d.M4_Special_SnowballMaxLifetime); }},
    {"M4_SingleJewelSpecialScore", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M4_SingleJewelSpecialScore); }},
    {"M4_ExtraCombinationInitialDelayInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_ExtraCombinationInitialDelayInterval); }},
    {"M4_ExtraCombinationDelayInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_ExtraCombinationDelayInterval); }},
    {"M4_AlarmSoundInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_AlarmSoundInterval); }},
    {"M4_AlarmVoiceInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M4_AlarmVoiceInterval); }},
    {"M5_JewelGenerationStartDelay", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M5_JewelGenerationStartDelay); }},
    {"M5_JewelGenerationStartCount", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M5_JewelGenerationStartCount); }},
    {"M5_SpecialGenerationInitialCountdown", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M5_SpecialGenerationInitialCountdown); }},
    {"M5_SpecialGenerationMinIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M5_SpecialGenerationMinIncidence); }},
    {"M5_SpecialGenerationMaxIncidence", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M5_SpecialGenerationMaxIncidence); }},
    {"M5_RegenerationInitialCountdown", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M5_RegenerationInitialCountdown); }},
    {"M5_RegenerationInitialExtraCountdown", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M5_RegenerationInitialExtraCountdown); }},
    {"M5_AlarmSoundInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M5_AlarmSoundInterval); }},
    {"M5_AlarmVoiceInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M5_AlarmVoiceInterval); }},
    {"M6_JewelTypeAmounts0", DefineType::Amounts,
     [](const GameDefines& d) { return Show(d.M6_JewelTypeAmounts.at(0)); }},
    {"M6_JewelTypeAmounts1", DefineType::Amounts,
     [](const GameDefines& d) { return Show(d.M6_JewelTypeAmounts.at(1)); }},
    {"M6_JewelTypeAmounts2", DefineType::Amounts,
     [](const GameDefines& d) { return Show(d.M6_JewelTypeAmounts.at(2)); }},
    {"M6_JewelTypeAmounts3", DefineType::Amounts,
     [](const GameDefines& d) { return Show(d.M6_JewelTypeAmounts.at(3)); }},
    {"M6_JewelTypeAmounts4", DefineType::Amounts,
     [](const GameDefines& d) { return Show(d.M6_JewelTypeAmounts.at(4)); }},
    {"M6_RemovedColorBonusMultiplier", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M6_RemovedColorBonusMultiplier); }},
    {"M6_RemovedJewelsBonusMultiplier", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M6_RemovedJewelsBonusMultiplier); }},
    {"M6_GravityThreshold", DefineType::Int,
     [](const GameDefines& d) { return Show(d.M6_GravityThreshold); }},
    {"M6_CongratulationsInterval", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M6_CongratulationsInterval); }},
    {"M6_JewelCascadeDelay", DefineType::Float,
     [](const GameDefines& d) { return Show(d.M6_JewelCascadeDelay); }},
    {"BlinkTotalTime", DefineType::Float,
     [](const GameDefines& d) { return Show(d.BlinkTotalTime); }},
    {"BlinkColor1", DefineType::Colour, [](const GameDefines& d) { return Show(d.BlinkColor1); }},
    {"BlinkColor2", DefineType::Colour, [](const GameDefines& d) { return Show(d.BlinkColor2); }},
    {"BlinkSmooth", DefineType::Int, [](const GameDefines& d) { return Show(d.BlinkSmooth); }},
    {"NumberNormalWithStartParticles", DefineType::TextList,
     [](const GameDefines& d) { return Show(d.NumberNormalWithStartParticles); }},
    {"NumberInfiniteWithStartParticles", DefineType::TextList,
     [](const GameDefines& d) { return Show(d.NumberInfiniteWithStartParticles); }},
    {"NumberInfiniteParticles", DefineType::TextList,
     [](const GameDefines& d) { return Show(d.NumberInfiniteParticles); }},
    {"DotNormalWithStartParticle", DefineType::Text,
     [](const GameDefines& d) { return Show(d.DotNormalWithStartParticle); }},
    {"DotInfiniteWithStartParticle", DefineType::Text,
     [](const GameDefines& d) { return Show(d.DotInfiniteWithStartParticle); }},
    {"DotInfiniteParticle", DefineType::Text,
     [](const GameDefines& d) { return Show(d.DotInfiniteParticle); }},
    {"XNormalWithStartParticle", DefineType::Text,
     [](const GameDefines& d) { return Show(d.XNormalWithStartParticle); }},
    {"XInfiniteWithStartParticle", DefineType::Text,
     [](const GameDefines& d) { return Show(d.XInfiniteWithStartParticle); }},
    {"XInfiniteParticle", DefineType::Text,
     [](const GameDefines& d) { return Show(d.XInfiniteParticle); }},
    {"ParticleSignWidth", DefineType::Float,
     [](const GameDefines& d) { return Show(d.ParticleSignWidth); }},
    {"ParticleSignZ", DefineType::Float,
     [](const GameDefines& d) { return Show(d.ParticleSignZ); }},
    {"HCP_Coef_IPhoneIPad", DefineType::Float,
     [](const GameDefines& d) { return Show(d.HCP_Coef_IPhoneIPad); }},
    {"HCP_Coef_PCMac", DefineType::Float,
     [](const GameDefines& d) { return Show(d.HCP_Coef_PCMac); }},
};

// A probe value that only this key's field can show, and what the field holds after reading it.
struct Probe {
  // What is written into the value attribute.
  std::string text;
  // What Show gives for the field afterwards; it differs from the text where reading changes the
  // value.
  std::string expected;
};

// The number i makes the probe differ from row to row, and the form of the text depends on the
// type. It has to be above 0: with 0 an integer probe would expect "0", which is also what a field
// shows that was never read. The callers pass the row index plus one.
Probe ProbeFor(DefineType type, int i) {
  std::string n = std::to_string(i);
  switch (type) {
    case DefineType::Text:
      return {"t" + n, "t" + n};
    case DefineType::Float:
      // A quarter is exact in binary, so for i = 7 both the parsed "7.25" and the computed 7.25f
      // show as "7.25". The fraction also exposes a float key that is read as an integer.
      return {n + ".25", Show(static_cast<float>(i) + 0.25f)};
    case DefineType::Int:
      // For i = 7 the text is "7.75" and the field must hold 7; rounding to the nearest would give
      // 8.
      return {n + ".75", n};  // truncated toward zero
    case DefineType::FloatFromInt:
      // The field is a float but the value passes through an integer on the way: "7.5" has to
      // arrive as 7. Read as a plain float, it would show as "7.5".
      return {n + ".5", n};
    case DefineType::TextList:
      // Two separators in a row make an empty item that must be kept: "a7;;b7" gives "[a7||b7]".
      return {"a" + n + ";;b" + n, "[a" + n + "||b" + n + "]"};
    case DefineType::Amounts:
      // An item that is no number is dropped and does not become 0: "7;x;-7" gives "[7|-7]". The
      // negative item shows that the sign survives.
      return {n + ";x;-" + n, "[" + n + "|-" + n + "]"};
    case DefineType::Colour:
      // Three numbers separated by blanks fill red, green and blue, and the alpha stays opaque: "7
      // 8 9" gives "7,8,9,255".
      return {n + " " + std::to_string(i + 1) + " " + std::to_string(i + 2),
              n + "," + std::to_string(i + 1) + "," + std::to_string(i + 2) + ",255"};
  }
  // Reached only by a type that has no case above; the empty probe then fails against the field's
  // real content or tests an empty text.
  return {};
}

// Compares the library's key table with kRows and then reads one document that holds every key at
// once. The first part pins keys, order and types; the second proves that each value reaches its
// own field.
TEST(Defines, EveryKeyHasItsTypeAndField) {
  // Both sizes are asserted first, because the loops below use one index for both tables and a
  // shorter library table would be read past its end.
  ASSERT_EQ(std::size(kRows), static_cast<size_t>(kDefineKeyCount));
  ASSERT_EQ(DefineKeys().size(), static_cast<size_t>(kDefineKeyCount));
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // The order of the keys is part of the check, so a key added to the library needs its row at
    // the same position in kRows.
    EXPECT_STREQ(DefineKeys()[i].key, kRows[i].key) << "key order at " << i;
    EXPECT_EQ(DefineKeys()[i].type, kRows[i].type) << kRows[i].key;
  }

  // The start of the document is "InterfaceTexture" with t1, "IntroFiles" with a2;;b2 and
  // "RandomParticleMinInterval" with 3.25, each numbered by its row.
  std::string document = "<defines>\n";
  for (size_t i = 0; i < std::size(kRows); ++i) {
    document += std::string("<define key='") + kRows[i].key + "' value='" +
                ProbeFor(kRows[i].type, static_cast<int>(i) + 1).text + "'/>\n";
  }
  document += "</defines>";
  GameDefines defines;
  ReadText(document, defines, ReadDefines);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // The probe is computed again from the same row and number, so text and expectation cannot
    // drift apart. If two keys led to the same field, the later one would overwrite the earlier
    // and the earlier row would fail here.
    EXPECT_EQ(kRows[i].field(defines), ProbeFor(kRows[i].type, static_cast<int>(i) + 1).expected)
        << kRows[i].key;
  }
}

// Pins what a GameDefines holds before anything is read, which is also what a key absent from the
// document leaves behind on a first read.
TEST(Defines, DefaultsBeforeReading) {
  GameDefines defines;
  for (const DefineRow& row : kRows) {
    // The accessor of such a row would throw on the empty outer list. That the list is empty is
    // checked after the loop.
    if (row.type == DefineType::Amounts) continue;  // no entries before the first read
    std::string value = row.field(defines);
    switch (row.type) {
      case DefineType::Text:
        EXPECT_EQ(value, "") << row.key;
        break;
      case DefineType::Float:
      case DefineType::Int:
      case DefineType::FloatFromInt:
        // Float and integer fields share this check because Show prints a float zero without a
        // decimal point.
        EXPECT_EQ(value, "0") << row.key;
        break;
      case DefineType::TextList:
        EXPECT_EQ(value, "[]") << row.key;
        break;
      case DefineType::Colour:
        // Black but opaque: the alpha starts at 255, not at 0.
        EXPECT_EQ(value, "0,0,0,255") << row.key;
        break;
      case DefineType::Amounts:
        break;
    }
  }
  EXPECT_TRUE(defines.M6_JewelTypeAmounts.empty());
}

// Each case reads one small document and looks at one result. The attributes are called k and v
// here and key and value in the test above; both work, because their position decides and not
// their name.
TEST(Defines, ValueRules) {
  struct Case {
    const char* what;
    const char* document;
    // Shows the part of the result the case is about; some cases join two fields or a whole list
    // into one string.
    std::function<std::string(const GameDefines&)> field;
    const char* expected;
  };
  // In the case with swapped attributes, 'x.ogg' is taken as a key, matches none and is ignored,
  // while 'TimerFont' is taken as a key and receives 'y.fnt'; MenuMusic stays empty, hence
  // "|y.fnt". A define that has a key but no value leaves its field empty. "-0.5" gives 0 because
  // the cut goes toward zero and not down to -1.
  const Case cases[] = {
      {"float from int truncates", "<d><define k='M4_Special_SnowballMinLifetime' v='2.7'/></d>",
       [](const GameDefines& d) { return Show(d.M4_Special_SnowballMinLifetime); }, "2"},
      {"int truncates toward zero",
       "<d><define k='M1_ComboIntervalDecreaseIncidence' v='-0.5'/></d>",
       [](const GameDefines& d) { return Show(d.M1_ComboIntervalDecreaseIncidence); }, "0"},
      {"a value that is no number reads its leading part",
       "<d><define k='BlinkSmooth' v='3x'/></d>",
       [](const GameDefines& d) { return Show(d.BlinkSmooth); }, "3"},
      {"the last element of a key wins",
       "<d><define k='MenuMusic' v='a.ogg'/><define k='MenuMusic' v='b.ogg'/></d>",
       [](const GameDefines& d) { return d.MenuMusic; }, "b.ogg"},
      {"the last list text of a key wins",
       "<d><define k='IntroFiles' v='a;b'/><define k='IntroFiles' v='c'/></d>",
       [](const GameDefines& d) { return Show(d.IntroFiles); }, "[c]"},
      {"value first and key second: the value is taken as the key",
       "<d><define v='x.ogg' k='MenuMusic'/><define v='TimerFont' k='y.fnt'/></d>",
       [](const GameDefines& d) { return d.MenuMusic + "|" + d.TimerFont; }, "|y.fnt"},
      {"a define without attributes is ignored", "<d><define/><define k='ScoreFont'/></d>",
       [](const GameDefines& d) { return "[" + d.ScoreFont + "]"; }, "[]"},
      {"keys are case-sensitive", "<d><define k='menumusic' v='x'/></d>",
       [](const GameDefines& d) { return d.MenuMusic; }, ""},
      {"one amounts key gives five entries", "<d><define k='M6_JewelTypeAmounts2' v='5;x;7'/></d>",
       [](const GameDefines& d) {
         // Joins all entries, so the string shows both how many there are and which one was
         // filled. Key number 2 fills the third of five, and the item 'x' is dropped:
         // "[][][5|7][][]".
         std::string out;
         for (const auto& entry : d.M6_JewelTypeAmounts) out += Show(entry);
         return out;
       },
       "[][][5|7][][]"},
      {"three tint numbers give opaque alpha", "<d><define k='BlinkColor1' v='255 128 0'/></d>",
       [](const GameDefines& d) { return Show(d.BlinkColor1); }, "255,128,0,255"},
      {"two tint numbers leave the colour", "<d><define k='BlinkColor1' v='255 128'/></d>",
       [](const GameDefines& d) { return Show(d.BlinkColor1); }, "0,0,0,255"},
      {"HCP_Coef_PCMac absent stays 0", "<d/>",
       [](const GameDefines& d) { return Show(d.HCP_Coef_PCMac); }, "0"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, since values that a document does not mention would otherwise
    // survive from the case before.
    GameDefines defines;
    ReadText(c.document, defines, ReadDefines);
    EXPECT_EQ(c.field(defines), c.expected) << c.what;
  }
}

// Reading again into a filled object treats the fields in two ways: lists start empty and are
// built from the new document alone, while single values not mentioned there keep what the first
// read gave them.
TEST(Defines, ASecondReadKeepsScalarsAndRebuildsLists) {
  GameDefines defines;
  ReadText(
      "<d><define k='IntroFiles' v='a.ogv'/><define k='GoToGameInterval' v='1.5'/>"
      "<define k='M6_JewelTypeAmounts0' v='1;2'/><define k='BlinkColor2' v='1 2 3 4'/></d>",
      defines, ReadDefines);
  // The amounts keys end at number 4, so number 5 matches no key and its value goes nowhere. The
  // second document therefore changes nothing itself, and each difference below comes from the act
  // of reading.
  ReadText("<d><define k='M6_JewelTypeAmounts5' v='9'/></d>", defines, ReadDefines);
  // The list held "a.ogv" after the first read and is not named in the second.
  EXPECT_TRUE(defines.IntroFiles.empty());
  EXPECT_EQ(defines.GoToGameInterval, 1.5f);
  // A colour counts as a single value and is kept. The fourth number given in the first document
  // replaced the default alpha of 255.
  EXPECT_EQ(Show(defines.BlinkColor2), "1,2,3,4");
  // Still five entries, neither six from the unknown key nor ten from appending to the old ones.
  ASSERT_EQ(defines.M6_JewelTypeAmounts.size(), 5u);
  // Entry 0 held 1 and 2 before, so the entries are made anew and not merely left in place.
  EXPECT_TRUE(defines.M6_JewelTypeAmounts[0].empty());
}

// Every define the game divides by or takes a remainder by, with the value that replaces one
// that is not above 0.
struct Divisor {
  // Needed twice: to write the define into a document, and to look for its name in the log.
  const char* key;
  // A pointer to the member, so one loop can read and write the field in whichever object it has
  // at hand. Its type admits int32_t fields only.
  int32_t GameDefines::*field;
  // Has to be above 0 itself, and must match what RepairDivisorDefines puts in.
  int32_t fallback;
};
// The length of this table is also the expected repair count below. A divisor added to the
// library's repair therefore needs a row here, or the counts no longer agree.
const Divisor kDivisors[] = {
    {"M1_ComboIntervalDecreaseIncidence", &GameDefines::M1_ComboIntervalDecreaseIncidence, 3},
    {"M1_TimebarSlowdownMaxIncidence", &GameDefines::M1_TimebarSlowdownMaxIncidence, 6},
    {"M3_JewelGenerationDecreaseIncidence", &GameDefines::M3_JewelGenerationDecreaseIncidence, 10},
    {"M3_FullRowGenerationIncidence", &GameDefines::M3_FullRowGenerationIncidence, 15},
    {"M3_BombGenerationMaxIncidence", &GameDefines::M3_BombGenerationMaxIncidence, 20},
    {"M4_JewelGenerationDecreaseIncidence", &GameDefines::M4_JewelGenerationDecreaseIncidence, 8},
    {"M4_SpecialGenerationMaxIncidence", &GameDefines::M4_SpecialGenerationMaxIncidence, 6},
    {"M4_MissingJewelGenerationMaxIncidence", &GameDefines::M4_MissingJewelGenerationMaxIncidence,
     3},
    {"M5_SpecialGenerationMaxIncidence", &GameDefines::M5_SpecialGenerationMaxIncidence, 6},
};

// Sets one divisor at a time to an unusable value and leaves the rest at their default of 0. The
// repair must put in the fallback and name the key in the log.
TEST(Defines, DivisorsThatAreNotAboveZeroAreReportedAndReplaced) {
  for (const Divisor& divisor : kDivisors) {
    // Four ways to arrive at a value not above 0: zero itself, a negative number, "0.9", which is
    // cut to 0, and a word, which reads as 0.
    for (const char* bad : {"0", "-3", "0.9", "nothing"}) {
      GameDefines defines;
      ReadText(std::string("<d><define k='") + divisor.key + "' v='" + bad + "'/></d>", defines,
               ReadDefines);
      // Created after the read and before the repair, so a message found in it comes from the
      // repair and not from parsing the document.
      testing_support::DebugRecorder log;
      int repaired = RepairDivisorDefines(defines);
      // The dot binds tighter than the member access through a pointer, so this is
      // defines.*(divisor.field). It looks at the field of the current row only; the other rows
      // get their turn in the outer loop.
      EXPECT_EQ(defines.*divisor.field, divisor.fallback) << divisor.key << " " << bad;
      EXPECT_NE(log.Text().find(divisor.key), std::string::npos) << log.Text();
      // The others were 0 as well; each is named once.
      EXPECT_EQ(repaired, static_cast<int>(std::size(kDivisors)));
    }
  }
}

TEST(Defines, UsableDivisorsAreKeptSilently) {
  GameDefines defines;
  // 1 is the smallest integer above 0, so it sits right at the limit and must be accepted.
  for (const Divisor& divisor : kDivisors) defines.*divisor.field = 1;
  // Far above the fallback of 6 for this key, so a repair that also capped large values would be
  // noticed.
  defines.M1_TimebarSlowdownMaxIncidence = 40;
  testing_support::DebugRecorder log;
  // The count of 0 and the empty log belong together: usable values cause neither a change nor a
  // message.
  EXPECT_EQ(RepairDivisorDefines(defines), 0);
  EXPECT_EQ(defines.M1_TimebarSlowdownMaxIncidence, 40);
  EXPECT_EQ(log.Text(), "");
}

}  // namespace
