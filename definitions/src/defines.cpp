/*
 * Reads the "define" elements, each a key and a value, into the members of GameDefines by way of
 * one table of keys, types and destinations. ReadDefines looks each key up through KeyIndex,
 * writes single texts and numbers at once, and holds back lists and colours until the document
 * ends. RepairDivisorDefines is a separate step to run after loading, because reading accepts zero
 * and negative numbers as they come. DefineKeys shows the same table to other code.
 */
#include "definitions/defines.h"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/colors.h"
#include "core/diagnostics.h"
#include "core/xml.h"
#include "definitions/readers.h"
#include "reading_rules.h"

namespace {

using definitions_detail::TextAt;

// The type chooses the branch that reads the value, and that branch asks the field for one exact
// pointer type with std::get. A row whose type and field disagree still compiles, but throws
// std::bad_variant_access when it is read. Float and FloatFromInt both need a float member.
// Amounts rows hold a slot number in place of a member pointer: {3} stands for
// M6_JewelTypeAmounts[3].
constexpr DefineKey kKeys[] = {
    {"InterfaceTexture", DefineType::Text, &GameDefines::InterfaceTexture},
    {"IntroFiles", DefineType::TextList, &GameDefines::IntroFiles},
    {"RandomParticleMinInterval", DefineType::Float, &GameDefines::RandomParticleMinInterval},
    {"RandomParticleMaxInterval", DefineType::Float, &GameDefines::RandomParticleMaxInterval},
    {"InterfaceMesh", DefineType::Text, &GameDefines::InterfaceMesh},
    {"LogoMesh", DefineType::Text, &GameDefines::LogoMesh},
    {"BoxMesh", DefineType::Text, &GameDefines::BoxMesh},
    {"CommonFont", DefineType::Text, &GameDefines::CommonFont},
    {"ScoreFont", DefineType::Text, &GameDefines::ScoreFont},
    {"TimerFont", DefineType::Text, &GameDefines::TimerFont},
    {"MenuMusic", DefineType::Text, &GameDefines::MenuMusic},
    {"MaleVoiceoversPath", DefineType::Text, &GameDefines::MaleVoiceoversPath},
    {"FemaleVoiceoversPath", DefineType::Text, &GameDefines::FemaleVoiceoversPath},
    {"MarovelinMusicPath", DefineType::Text, &GameDefines::MarovelinMusicPath},
    {"BrevantMusicPath", DefineType::Text, &GameDefines::BrevantMusicPath},
    {"GoToGameInterval", DefineType::Float, &GameDefines::GoToGameInterval},
    {"GoToMenuInterval", DefineType::Float, &GameDefines::GoToMenuInterval},
    {"FacebookLink", DefineType::Text, &GameDefines::FacebookLink},
    {"TwitterLink", DefineType::Text, &GameDefines::TwitterLink},
    {"GooglePlusLink", DefineType::Text, &GameDefines::GooglePlusLink},
    {"MoreLink", DefineType::Text, &GameDefines::MoreLink},
    {"DefaultBannerLink", DefineType::Text, &GameDefines::DefaultBannerLink},
    {"DefaultBannerPlLink", DefineType::Text, &GameDefines::DefaultBannerPlLink},
    {"GameOverFlashingInterval", DefineType::Float, &GameDefines::GameOverFlashingInterval},
    {"GameOverRollingInterval", DefineType::Float, &GameDefines::GameOverRollingInterval},
    {"LightmapFlashInterval", DefineType::Float, &GameDefines::LightmapFlashInterval},
    {"PointsScreenLabelInterval", DefineType::Float, &GameDefines::PointsScreenLabelInterval},
    {"TextScreenLabelInterval", DefineType::Float, &GameDefines::TextScreenLabelInterval},
    {"MenuEncouragementInterval", DefineType::Float, &GameDefines::MenuEncouragementInterval},
    {"M1_ComboInitialInterval", DefineType::Float, &GameDefines::M1_ComboInitialInterval},
    {"M1_ComboFinalInterval", DefineType::Float, &GameDefines::M1_ComboFinalInterval},
    {"M1_ComboIntervalDecreaseIncidence", DefineType::Int,
     &GameDefines::M1_ComboIntervalDecreaseIncidence},
    {"M1_ComboIntervalDiff", DefineType::Float, &GameDefines::M1_ComboIntervalDiff},
    {"M1_TimebarSlowdownMinIncidence", DefineType::Int,
     &GameDefines::M1_TimebarSlowdownMinIncidence},
    {"M1_TimebarSlowdownMaxIncidence", DefineType::Int,
     &GameDefines::M1_TimebarSlowdownMaxIncidence},
    {"M1_ComboParticles", DefineType::TextList, &GameDefines::M1_ComboParticles},
    {"M2_WaitInterval", DefineType::Float, &GameDefines::M2_WaitInterval},
    {"M2_JewelCascadeDelay", DefineType::Float, &GameDefines::M2_JewelCascadeDelay},
    {"M3_JewelGenerationStartDelay", DefineType::Float, &GameDefines::M3_JewelGenerationStartDelay},
    {"M3_JewelGenerationInitialInterval", DefineType::Float,
     &GameDefines::M3_JewelGenerationInitialInterval},
    {"M3_JewelGenerationDecreaseValue", DefineType::Float,
     &GameDefines::M3_JewelGenerationDecreaseValue},
    {"M3_JewelGenerationDecreaseIncidence", DefineType::Int,
     &GameDefines::M3_JewelGenerationDecreaseIncidence},
    {"M3_FullRowGenerationIncidence", DefineType::Int, &GameDefines::M3_FullRowGenerationIncidence},
    {"M3_BombGenerationInitialIncidence", DefineType::Int,
     &GameDefines::M3_BombGenerationInitialIncidence},
    {"M3_BombGenerationMinIncidence", DefineType::Int, &GameDefines::M3_BombGenerationMinIncidence},
    {"M3_BombGenerationMaxIncidence", DefineType::Int, &GameDefines::M3_BombGenerationMaxIncidence},
    {"M3_BombSpeed", DefineType::Float, &GameDefines::M3_BombSpeed},
    {"M3_BombRadius", DefineType::Float, &GameDefines::M3_BombRadius},
    {"M3_SingleJewelSpecialScore", DefineType::Int, &GameDefines::M3_SingleJewelSpecialScore},
    {"M3_AlarmSoundInterval", DefineType::Float, &GameDefines::M3_AlarmSoundInterval},
    {"M3_AlarmVoiceInterval", DefineType::Float, &GameDefines::M3_AlarmVoiceInterval},
    {"M4_JewelGenerationStartDelay", DefineType::Float, &GameDefines::M4_JewelGenerationStartDelay},
    {"M4_JewelGenerationStartCount", DefineType::Int, &GameDefines::M4_JewelGenerationStartCount},
    {"M4_JewelGenerationInitialInterval", DefineType::Float,
     &GameDefines::M4_JewelGenerationInitialInterval},
    {"M4_JewelGenerationDecreaseValue", DefineType::Float,
     &GameDefines::M4_JewelGenerationDecreaseValue},
    {"M4_JewelGenerationDecreaseIncidence", DefineType::Int,
     &GameDefines::M4_JewelGenerationDecreaseIncidence},
    {"M4_SpecialGenerationInitialCountdown", DefineType::Int,
     &GameDefines::M4_SpecialGenerationInitialCountdown},
    {"M4_SpecialGenerationMinIncidence", DefineType::Int,
     &GameDefines::M4_SpecialGenerationMinIncidence},
    {"M4_SpecialGenerationMaxIncidence", DefineType::Int,
     &GameDefines::M4_SpecialGenerationMaxIncidence},
    {"M4_MissingJewelGenerationMinIncidence", DefineType::Int,
     &GameDefines::M4_MissingJewelGenerationMinIncidence},
    {"M4_MissingJewelGenerationMaxIncidence", DefineType::Int,
     &GameDefines::M4_MissingJewelGenerationMaxIncidence},
    {"M4_Special_BombRangeMinRadius", DefineType::Float,
     &GameDefines::M4_Special_BombRangeMinRadius},
    {"M4_Special_BombRangeMaxRadius", DefineType::Float,
     &GameDefines::M4_Special_BombRangeMaxRadius},
    {"M4_Special_ClockMinInterval", DefineType::Float, &GameDefines::M4_Special_ClockMinInterval},
    {"M4_Special_ClockMaxInterval", DefineType::Float, &GameDefines::M4_Special_ClockMaxInterval},
    {"M4_Special_CashMinAmount", DefineType::Float, &GameDefines::M4_Special_CashMinAmount},
    {"M4_Special_CashMaxAmount", DefineType::Float, &GameDefines::M4_Special_CashMaxAmount},
    {"M4_Special_Multiplier", DefineType::Int, &GameDefines::M4_Special_Multiplier},
    {"M4_Special_SnowballSpeed", DefineType::Float, &GameDefines::M4_Special_SnowballSpeed},
    {"M4_Special_SnowballMinLifetime", DefineType::FloatFromInt,
     &GameDefines::M4_Special_SnowballMinLifetime},
    {"M4_Special_SnowballMaxLifetime", DefineType::FloatFromInt,
     &GameDefines::M4_Special_SnowballMaxLifetime},
    {"M4_SingleJewelSpecialScore", DefineType::Int, &GameDefines::M4_SingleJewelSpecialScore},
    {"M4_ExtraCombinationInitialDelayInterval", DefineType::Float,
     &GameDefines::M4_ExtraCombinationInitialDelayInterval},
    {"M4_ExtraCombinationDelayInterval", DefineType::Float,
     &GameDefines::M4_ExtraCombinationDelayInterval},
    {"M4_AlarmSoundInterval", DefineType::Float, &GameDefines::M4_AlarmSoundInterval},
    {"M4_AlarmVoiceInterval", DefineType::Float, &GameDefines::M4_AlarmVoiceInterval},
    {"M5_JewelGenerationStartDelay", DefineType::Float, &GameDefines::M5_JewelGenerationStartDelay},
    {"M5_JewelGenerationStartCount", DefineType::Int, &GameDefines::M5_JewelGenerationStartCount},
    {"M5_SpecialGenerationInitialCountdown", DefineType::Int,
     &GameDefines::M5_SpecialGenerationInitialCountdown},
    {"M5_SpecialGenerationMinIncidence", DefineType::Int,
     &GameDefines::M5_SpecialGenerationMinIncidence},
    {"M5_SpecialGenerationMaxIncidence", DefineType::Int,
     &GameDefines::M5_SpecialGenerationMaxIncidence},
    {"M5_RegenerationInitialCountdown", DefineType::Int,
     &GameDefines::M5_RegenerationInitialCountdown},
    {"M5_RegenerationInitialExtraCountdown", DefineType::Int,
     &GameDefines::M5_RegenerationInitialExtraCountdown},
    {"M5_AlarmSoundInterval", DefineType::Float, &GameDefines::M5_AlarmSoundInterval},
    {"M5_AlarmVoiceInterval", DefineType::Float, &GameDefines::M5_AlarmVoiceInterval},
    {"M6_JewelTypeAmounts0", DefineType::Amounts, int32_t{0}},
    {"M6_JewelTypeAmounts1", DefineType::Amounts, int32_t{1}},
    {"M6_JewelTypeAmounts2", DefineType::Amounts, int32_t{2}},
    {"M6_JewelTypeAmounts3", DefineType::Amounts, int32_t{3}},
    {"M6_JewelTypeAmounts4", DefineType::Amounts, int32_t{4}},
    {"M6_RemovedColorBonusMultiplier", DefineType::Int,
     &GameDefines::M6_RemovedColorBonusMultiplier},
    {"M6_RemovedJewelsBonusMultiplier", DefineType::Int,
     &GameDefines::M6_RemovedJewelsBonusMultiplier},
    {"M6_GravityThreshold", DefineType::Int, &GameDefines::M6_GravityThreshold},
    {"M6_CongratulationsInterval", DefineType::Float, &GameDefines::M6_CongratulationsInterval},
    {"M6_JewelCascadeDelay", DefineType::Float, &GameDefines::M6_JewelCascadeDelay},
    {"BlinkTotalTime", DefineType::Float, &GameDefines::BlinkTotalTime},
    {"BlinkColor1", DefineType::Colour, &GameDefines::BlinkColor1},
    {"BlinkColor2", DefineType::Colour, &GameDefines::BlinkColor2},
    {"BlinkSmooth", DefineType::Int, &GameDefines::BlinkSmooth},
    {"NumberNormalWithStartParticles", DefineType::TextList,
     &GameDefines::NumberNormalWithStartParticles},
    {"NumberInfiniteWithStartParticles", DefineType::TextList,
     &GameDefines::NumberInfiniteWithStartParticles},
    {"NumberInfiniteParticles", DefineType::TextList, &GameDefines::NumberInfiniteParticles},
    {"DotNormalWithStartParticle", DefineType::Text, &GameDefines::DotNormalWithStartParticle},
    {"DotInfiniteWithStartParticle", DefineType::Text, &GameDefines::DotInfiniteWithStartParticle},
    {"DotInfiniteParticle", DefineType::Text, &GameDefines::DotInfiniteParticle},
    {"XNormalWithStartParticle", DefineType::Text, &GameDefines::XNormalWithStartParticle},
    {"XInfiniteWithStartParticle", DefineType::Text, &GameDefines::XInfiniteWithStartParticle},
    {"XInfiniteParticle", DefineType::Text, &GameDefines::XInfiniteParticle},
    {"ParticleSignWidth", DefineType::Float, &GameDefines::ParticleSignWidth},
    {"ParticleSignZ", DefineType::Float, &GameDefines::ParticleSignZ},
    {"HCP_Coef_IPhoneIPad", DefineType::Float, &GameDefines::HCP_Coef_IPhoneIPad},
    {"HCP_Coef_PCMac", DefineType::Float, &GameDefines::HCP_Coef_PCMac},
};
// kDefineKeyCount sizes the deferred texts and bounds the loops over this table, so it must change
// together with the rows. With a larger count the loops would run past the end; with a smaller one
// the last rows would never be found.
static_assert(std::size(kKeys) == kDefineKeyCount);

// One more than the highest slot number in the Amounts rows, which run from 0 to 4. A sixth row
// needs this raised too, since the slot is used as an index without a range check.
constexpr int kAmountsCount = 5;

// Position of a key in kKeys.
const std::unordered_map<std::string_view, int>& KeyIndex() {
  // Built on the first call and kept for the rest of the run; the language makes that first build
  // happen once even with several threads. The string views can stay in the map because the keys
  // are string literals.
  static const std::unordered_map<std::string_view, int> index = [] {
    std::unordered_map<std::string_view, int> map;
    // emplace keeps the first entry of a key, so a second row with the same key would never be
    // reached by a lookup. Keys compare exactly, upper and lower case included.
    for (int i = 0; i < kDefineKeyCount; ++i) map.emplace(kKeys[i].key, i);
    return map;
  }();
  return index;
}

// These types wait for the end of the document. The lists need it because one that is not
// mentioned must end empty, which is known only after the last element. ReadDefines relies on this
// split twice: these types skip its first switch and are the ones handled in its second.
bool IsDeferred(DefineType type) {
  return type == DefineType::TextList || type == DefineType::Amounts || type == DefineType::Colour;
}

// A divisor define and the value it takes when the data gives none above 0.
struct DivisorDefine {
  // Used for the log message only; the repair itself goes through the field, so the two must name
  // the same define.
  const char* key;
  int32_t GameDefines::*field;
  // Must be above 0. Otherwise the repair would leave a value the game cannot divide by, and every
  // further run would count it again.
  int32_t fallback;
};

// Remainders and multiples of the arrival counters, the ranges of the random countdowns, and
// the combo loop that steps by M1_ComboIntervalDecreaseIncidence (0 would never end).
constexpr DivisorDefine kDivisors[] = {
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

}  // namespace

// A view of the static table, valid for the whole run and owning nothing.
std::span<const DefineKey> DefineKeys() {
  return kKeys;
}

// The target is not reset first. A text, number or colour the document does not name keeps the
// value it had, so defaults set beforehand survive, while a list that is not named ends empty.
// When a key is repeated, the last element wins: "a;b" followed by "c" gives a list of just "c".
void ReadDefines(XmlReader& reader, GameDefines& target) {
  // Lists and colours are built from their last text once the whole document is read.
  std::array<std::optional<std::string>, kDefineKeyCount> deferred;
  definitions_detail::ForEachElement(reader, "define", [&] {
    const char* key = reader.AttributeValue(0);
    // A define without attributes has no key. It has to be left before the lookup, because making
    // a string view from a null pointer is undefined.
    if (key == nullptr) return;
    auto found = KeyIndex().find(key);
    // Unknown keys are skipped without a message, so a misspelt key in the data shows only as a
    // value that did not change.
    if (found == KeyIndex().end()) return;
    const DefineKey& define = kKeys[found->second];
    if (IsDeferred(define.type)) {
      // Stores the raw text in the slot of the key's table row, replacing the text of an earlier
      // element. The optional tells a key that was never seen from one that was given an empty
      // text.
      deferred[static_cast<size_t>(found->second)] = TextAt(reader, 1);
      return;
    }
    // A key that is present without a value still writes: the member becomes "" or 0, not its
    // earlier value.
    switch (define.type) {
      case DefineType::Text:
        target.*std::get<std::string GameDefines::*>(define.field) = TextAt(reader, 1);
        break;
      case DefineType::Float:
        target.*std::get<float GameDefines::*>(define.field) = reader.AttributeAsFloat(1);
        break;
      case DefineType::Int:
        target.*std::get<int32_t GameDefines::*>(define.field) = reader.AttributeAsInt(1);
        break;
      case DefineType::FloatFromInt:
        // Read as an integer and then widened, so the float member only receives whole numbers; a
        // fraction written in the file is lost.
        target.*std::get<float GameDefines::*>(define.field) =
            static_cast<float>(reader.AttributeAsInt(1));
        break;
      default:
        break;
    }
  });

  // Makes slots 0..4 exist before the loop below indexes them. It also cuts off extra slots a
  // reused target may have had.
  target.M6_JewelTypeAmounts.resize(kAmountsCount);
  // Walks the table, not the document, so that lists without an element are visited and emptied as
  // well. The single values were already written above and fall to the default branch.
  for (int i = 0; i < kDefineKeyCount; ++i) {
    const DefineKey& define = kKeys[i];
    const std::optional<std::string>& text = deferred[static_cast<size_t>(i)];
    switch (define.type) {
      case DefineType::TextList:
        // The list is replaced, never appended to, so reading twice does not double it. Items keep
        // their blanks and inner empty items count: "a;;b;" gives "a", "" and "b".
        target.*std::get<std::vector<std::string> GameDefines::*>(define.field) =
            text ? SplitTextList(*text) : std::vector<std::string>();
        break;
      case DefineType::Amounts:
        // Items that do not begin with a number are dropped and the later ones move up: "5;x;7"
        // gives 5 and 7, with 7 at position 1. Code that takes amounts by position depends on
        // every item being a number.
        target.M6_JewelTypeAmounts[static_cast<size_t>(std::get<int32_t>(define.field))] =
            text ? SplitIntList(*text) : std::vector<int32_t>();
        break;
      case DefineType::Colour:
        // Unlike the lists, a colour that is not named is left alone, so its earlier value stays
        // in force.
        if (text)
          UI::ParseTint(text->c_str(), &(target.*std::get<sg::Color GameDefines::*>(define.field)));
        break;
      default:
        break;
    }
  }
}

// Since a missing file reads as an empty document, it empties the lists and leaves everything else
// in the target as it was. Divisors are not checked here; RepairDivisorDefines has to follow
// before the values are used.
bool LoadDefines(const std::string& path, GameDefines& target) {
  return definitions_detail::LoadDefinitionFile(path, target, ReadDefines);
}

// Checks the values as they now stand, whether they came from the file or were there before. The
// result is the number of defines replaced; a second run returns 0, because every fallback is
// above 0.
int RepairDivisorDefines(GameDefines& defines) {
  int repaired = 0;
  for (const DivisorDefine& divisor : kDivisors) {
    int32_t& value = defines.*divisor.field;
    // Negative values are replaced as well as 0. An M3_FullRowGenerationIncidence of 0 or -4
    // becomes 15 and counts as one repair, while 1 is kept.
    if (value > 0) continue;
    // Logged before the assignment, because value is a reference to the member and would
    // afterwards show the fallback in place of the number that was found.
    LOG_HERE("Define %s is %d, but the game divides by it; %d is used instead", divisor.key, value,
             divisor.fallback);
    value = divisor.fallback;
    ++repaired;
  }
  return repaired;
}
