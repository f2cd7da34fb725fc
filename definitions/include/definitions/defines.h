#pragma once
// defines.xml: the named settings of the game (asset names, folders, durations in seconds, links,
// the tuning of each mode, blink colours, particle signs, head-tracking coefficients).

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/colors.h"

class XmlReader;

// One field per key of defines.xml, named by the key. Defaults before the file is read: texts
// empty, numbers 0, lists empty, colours opaque black.
struct GameDefines {
  std::string InterfaceTexture;
  std::vector<std::string> IntroFiles;
  float RandomParticleMinInterval = 0.0f;
  float RandomParticleMaxInterval = 0.0f;
  std::string InterfaceMesh;
  std::string LogoMesh;
  std::string BoxMesh;
  std::string CommonFont;
  std::string ScoreFont;
  std::string TimerFont;
  std::string MenuMusic;
  std::string MaleVoiceoversPath;
  std::string FemaleVoiceoversPath;
  std::string MarovelinMusicPath;
  std::string BrevantMusicPath;
  float GoToGameInterval = 0.0f;
  float GoToMenuInterval = 0.0f;
  std::string FacebookLink;
  std::string TwitterLink;
  std::string GooglePlusLink;
  std::string MoreLink;
  std::string DefaultBannerLink;
  std::string DefaultBannerPlLink;
  float GameOverFlashingInterval = 0.0f;
  float GameOverRollingInterval = 0.0f;
  float LightmapFlashInterval = 0.0f;
  float PointsScreenLabelInterval = 0.0f;
  float TextScreenLabelInterval = 0.0f;
  float MenuEncouragementInterval = 0.0f;

  float M1_ComboInitialInterval = 0.0f;
  float M1_ComboFinalInterval = 0.0f;
  int32_t M1_ComboIntervalDecreaseIncidence = 0;
  float M1_ComboIntervalDiff = 0.0f;
  int32_t M1_TimebarSlowdownMinIncidence = 0;
  int32_t M1_TimebarSlowdownMaxIncidence = 0;
  std::vector<std::string> M1_ComboParticles;

  float M2_WaitInterval = 0.0f;
  float M2_JewelCascadeDelay = 0.0f;

  float M3_JewelGenerationStartDelay = 0.0f;
  float M3_JewelGenerationInitialInterval = 0.0f;
  float M3_JewelGenerationDecreaseValue = 0.0f;
  int32_t M3_JewelGenerationDecreaseIncidence = 0;
  int32_t M3_FullRowGenerationIncidence = 0;
  int32_t M3_BombGenerationInitialIncidence = 0;
  int32_t M3_BombGenerationMinIncidence = 0;
  int32_t M3_BombGenerationMaxIncidence = 0;
  float M3_BombSpeed = 0.0f;
  float M3_BombRadius = 0.0f;
  int32_t M3_SingleJewelSpecialScore = 0;
  float M3_AlarmSoundInterval = 0.0f;
  float M3_AlarmVoiceInterval = 0.0f;

  float M4_JewelGenerationStartDelay = 0.0f;
  int32_t M4_JewelGenerationStartCount = 0;
  float M4_JewelGenerationInitialInterval = 0.0f;
  float M4_JewelGenerationDecreaseValue = 0.0f;
  int32_t M4_JewelGenerationDecreaseIncidence = 0;
  int32_t M4_SpecialGenerationInitialCountdown = 0;
  int32_t M4_SpecialGenerationMinIncidence = 0;
  int32_t M4_SpecialGenerationMaxIncidence = 0;
  int32_t M4_MissingJewelGenerationMinIncidence = 0;
  int32_t M4_MissingJewelGenerationMaxIncidence = 0;
  float M4_Special_BombRangeMinRadius = 0.0f;
  float M4_Special_BombRangeMaxRadius = 0.0f;
  float M4_Special_ClockMinInterval = 0.0f;
  float M4_Special_ClockMaxInterval = 0.0f;
  float M4_Special_CashMinAmount = 0.0f;
  float M4_Special_CashMaxAmount = 0.0f;
  int32_t M4_Special_Multiplier = 0;
  float M4_Special_SnowballSpeed = 0.0f;
  float M4_Special_SnowballMinLifetime = 0.0f;  // read as an integer
  float M4_Special_SnowballMaxLifetime = 0.0f;  // read as an integer
  int32_t M4_SingleJewelSpecialScore = 0;
  float M4_ExtraCombinationInitialDelayInterval = 0.0f;
  float M4_ExtraCombinationDelayInterval = 0.0f;
  float M4_AlarmSoundInterval = 0.0f;
  float M4_AlarmVoiceInterval = 0.0f;

  float M5_JewelGenerationStartDelay = 0.0f;
  int32_t M5_JewelGenerationStartCount = 0;
  int32_t M5_SpecialGenerationInitialCountdown = 0;
  int32_t M5_SpecialGenerationMinIncidence = 0;
  int32_t M5_SpecialGenerationMaxIncidence = 0;
  int32_t M5_RegenerationInitialCountdown = 0;
  int32_t M5_RegenerationInitialExtraCountdown = 0;
  float M5_AlarmSoundInterval = 0.0f;
  float M5_AlarmVoiceInterval = 0.0f;

  // Keys M6_JewelTypeAmounts0 .. M6_JewelTypeAmounts4: entry i is board level i's number of
  // jewels per kind in play. Exactly five entries after a load, one for each level of the
  // seven-kind mode that starts with three.
  std::vector<std::vector<int32_t>> M6_JewelTypeAmounts;
  int32_t M6_RemovedColorBonusMultiplier = 0;
  int32_t M6_RemovedJewelsBonusMultiplier = 0;
  int32_t M6_GravityThreshold = 0;
  float M6_CongratulationsInterval = 0.0f;
  float M6_JewelCascadeDelay = 0.0f;

  float BlinkTotalTime = 0.0f;
  sg::Color BlinkColor1{0, 0, 0, 255};
  sg::Color BlinkColor2{0, 0, 0, 255};
  int32_t BlinkSmooth = 0;

  std::vector<std::string> NumberNormalWithStartParticles;
  std::vector<std::string> NumberInfiniteWithStartParticles;
  std::vector<std::string> NumberInfiniteParticles;
  std::string DotNormalWithStartParticle;
  std::string DotInfiniteWithStartParticle;
  std::string DotInfiniteParticle;
  std::string XNormalWithStartParticle;
  std::string XInfiniteWithStartParticle;
  std::string XInfiniteParticle;
  float ParticleSignWidth = 0.0f;
  float ParticleSignZ = 0.0f;

  float HCP_Coef_IPhoneIPad = 0.0f;
  float HCP_Coef_PCMac = 0.0f;  // 0 means 8 to the head tracker
};

enum class DefineType {
  Text,
  Float,
  Int,
  FloatFromInt,  // read as an integer, stored as a float
  TextList,      // split at ';'
  Amounts,       // one entry of M6_JewelTypeAmounts, an integer list
  Colour,        // UI::ParseTint's blank-separated R G B [A]
};

struct DefineKey {
  using Field = std::variant<std::string GameDefines::*, float GameDefines::*,
                             int32_t GameDefines::*, std::vector<std::string> GameDefines::*,
                             sg::Color GameDefines::*, int32_t /* amounts entry 0..4 */>;
  const char* key;
  DefineType type;
  Field field;
};

inline constexpr int kDefineKeyCount = 112;

// The 112 keys in field order.
std::span<const DefineKey> DefineKeys();

// Reads defines.xml: elements "define" with the key as attribute 0 and the value as attribute 1,
// keys compared exactly; unknown keys are ignored and the last element of a key wins. Scalars the
// file does not give keep their values; the lists are rebuilt. A missing file is logged and read
// as empty. False only when no XML reader can be made (target untouched).
[[nodiscard]] bool LoadDefines(const std::string& path, GameDefines& target);
// The same over a reader positioned at the start of a document.
void ReadDefines(XmlReader& reader, GameDefines& target);

// The game divides by these defines, takes remainders by them or counts down in steps of them,
// so each must be above 0. Each one that is not is logged with its key and replaced by a value
// that plays well. Returns how many were replaced.
int RepairDivisorDefines(GameDefines& defines);
