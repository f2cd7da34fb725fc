/*
 * Reads menu sounds and voice-overs into fixed-size tables in which the position of an id in its
 * array is also the slot of its entry. IdIndex does that translation for both readers, and
 * elements with an unknown id are ignored. VoiceoverEntryOfCode maps the voice codes, which have
 * no gap, onto the voice-over slots, one of which has no code. ReadSounds changes only the slots a
 * document names, while ReadVoiceovers rewrites the whole table.
 */
#include <array>
#include <cstring>
#include <optional>

#include "core/xml.h"
#include "definitions/readers.h"
#include "definitions/records.h"
#include "reading_rules.h"

// Reordering the ids changes which slot each sound lands in. The list must have exactly
// kMenuSoundCount entries: a shorter one would end in null pointers, which IdIndex would hand to
// strcmp.
const std::array<const char*, kMenuSoundCount> kMenuSoundIds = {
    "MenuSoundDefault",
    "MenuSoundBack",
    "MenuSoundInfo",
    "MenuSoundSettings",
    "MenuSoundInfoCredits",
    "MenuSoundInfoWebsite",
    "MenuSoundInfoFacebook",
    "MenuSoundInfoTwitter",
    "MenuSoundInfoGooglePlus",
    "MenuSoundSettingsSound",
    "MenuSoundSettingsGraphics",
    "MenuSoundSettingsLanguage",
    "MenuSoundSettings3DET",
    "MenuSoundSettingsFaderSlide",
    "MenuSoundGameQuit",
    "MenuSoundGameRestart",
    "MenuSoundGamePause",
    "MenuSoundGameMsgBoxYes",
    "MenuSoundGameMsgBoxNo",
    "MenuSoundGoToGame",
    "MenuSoundGoToMenu",
    "MenuSoundScreenshot",
};

// The positions matter to VoiceoverEntryOfCode as well. Game6Gravity is entry 63, the one without
// a code, so adding or removing an id before it requires kFirstShiftedCode to move too.
const std::array<const char*, kVoiceoverCount> kVoiceoverIds = {
    "MenuVoiceoverGreeting",
    "MenuVoiceoverEncouragement",
    "Game1Start",
    "Game1End",
    "Game1ComboEnd",
    "Game1Combo2_5",
    "Game1Combo6_10",
    "Game1Combo11_15",
    "Game1Combo16_20",
    "Game1Combo21",
    "Game1SlowMotion",
    "Game2Start",
    "Game2End",
    "Game2_4_6",
    "Game2_7_10",
    "Game2_11_15",
    "Game2_15_20",
    "Game2_21",
    "Game2FullColorCleared",
    "Game3Start",
    "Game3End",
    "Game3Warning",
    "Game3FirstRemoved",
    "Game3_4",
    "Game3_5",
    "Game3_6",
    "Game3_7",
    "Game4Start",
    "Game4End",
    "Game4Warning",
    "Game4Combo",
    "Game4Combox5",
    "Game4_5_7",
    "Game4_5_7x5",
    "Game4_8_12",
    "Game4_8_12x5",
    "Game4_13_20",
    "Game4_13_20x5",
    "Game4_21",
    "Game4_21x5",
    "Game4_D4x5",
    "Game4_D4Time",
    "Game4_D4Bomb",
    "Game4_D4Cash",
    "Game4_D4Star",
    "Game5Start",
    "Game5End",
    "Game5Warning",
    "Game5_5",
    "Game5_6",
    "Game5_7",
    "Game5_8",
    "Game5_9",
    "Game5_10",
    "Game5_11",
    "Game5_12",
    "Game6Start",
    "Game6End",
    "Game6_4_6",
    "Game6_7_10",
    "Game6_11_15",
    "Game6_15_20",
    "Game6_21",
    "Game6Gravity",
    "Game6LevelCleared",
    "Game6LastLevelCleared",
    "Game6FullColorCleared",
    "GameXDouble",
    "GameXTriple",
    "GameXMultiple",
    "GameXNewHighscore",
};

namespace {

// Entry 63 was read but never given a voice code; the codes after it skip it.
constexpr int32_t kFirstShiftedCode = 63;

// Gives -1 for an unknown id and for null, which is what an element without attributes yields. The
// match is exact, including case.
template <size_t N>
int IdIndex(const std::array<const char*, N>& ids, const char* id) {
  if (id == nullptr) return -1;
  for (size_t i = 0; i < N; ++i) {
    if (std::strcmp(ids[i], id) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Code 62 is entry 62, but code 63 is entry 64, Game6LevelCleared. Codes outside the range give
// -1, which callers must test before indexing.
int32_t VoiceoverEntryOfCode(int32_t code) {
  if (code < 0 || code >= kVoiceCodeCount) return -1;
  return code < kFirstShiftedCode ? code : code + 1;
}

// The table is not cleared first, so a sound the document does not name keeps its earlier value;
// of repeated ids the last one wins.
void ReadSounds(XmlReader& reader, MenuSoundTable& target) {
  definitions_detail::ForEachElement(reader, "sound", [&] {
    int index = IdIndex(kMenuSoundIds, reader.AttributeValue(0));
    if (index >= 0) target[static_cast<size_t>(index)] = definitions_detail::TextAt(reader, 1);
  });
}

bool LoadSounds(const std::string& path, MenuSoundTable& target) {
  return definitions_detail::LoadDefinitionFile(path, target, ReadSounds);
}

void ReadVoiceovers(XmlReader& reader, VoiceoverTable& target) {
  struct Texts {
    std::string voice0;
    std::string voice1;
  };
  // Collects the raw texts first, so that a repeated id replaces both voices together and only the
  // final texts are split.
  std::array<std::optional<Texts>, kVoiceoverCount> given;
  definitions_detail::ForEachElement(reader, "voiceover", [&] {
    int index = IdIndex(kVoiceoverIds, reader.AttributeValue(0));
    // Leaves only the handler, so reading goes on with the next element.
    if (index < 0) return;
    given[static_cast<size_t>(index)] =
        Texts{definitions_detail::TextAt(reader, 1), definitions_detail::TextAt(reader, 2)};
  });
  // Runs over all slots, so an id that was not given ends with two empty lists instead of older
  // ones.
  for (size_t i = 0; i < kVoiceoverCount; ++i) {
    VoiceoverEntry& entry = target[i];
    entry.voices[0] = given[i] ? SplitTextList(given[i]->voice0) : std::vector<std::string>();
    entry.voices[1] = given[i] ? SplitTextList(given[i]->voice1) : std::vector<std::string>();
  }
}

bool LoadVoiceovers(const std::string& path, VoiceoverTable& target) {
  return definitions_detail::LoadDefinitionFile(path, target, ReadVoiceovers);
}
