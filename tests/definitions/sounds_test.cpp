// Menu sounds, voice-overs and the sound codes that name them.

#include <gtest/gtest.h>

#include <cstring>

#include "definitions/readers.h"
#include "definitions_fixtures.h"

namespace {

using definitions_fixtures::ReadText;

TEST(VoiceCodes, MapToEntries) {
  struct Case {
    int32_t code;
    int32_t entry;
  };
  // Codes up to 62 are their own entry. From 63 on the entry is one higher, so 63 gives 64 and 69
  // gives 70. Codes outside the range, negative or too large, give -1.
  const Case cases[] = {{0, 0},   {2, 2},   {62, 62}, {63, 64}, {64, 65},
                        {69, 70}, {70, -1}, {-1, -1}, {71, -1}, {INT32_MIN, -1}};
  for (const Case& c : cases) EXPECT_EQ(VoiceoverEntryOfCode(c.code), c.entry) << c.code;
  // Checking the names as well ties the shift to the order of the id table: inserting or moving an
  // id would break these two lines.
  EXPECT_STREQ(kVoiceoverIds[static_cast<size_t>(VoiceoverEntryOfCode(63))], "Game6LevelCleared");
  EXPECT_STREQ(kVoiceoverIds[static_cast<size_t>(VoiceoverEntryOfCode(69))], "GameXNewHighscore");
  // Entry 63 is read like the others but no code plays it.
  for (int32_t code = 0; code < kVoiceCodeCount; ++code) EXPECT_NE(VoiceoverEntryOfCode(code), 63);
}

TEST(Voiceovers, EveryIdFillsItsOwnEntry) {
  std::string document = "<voiceovers>";
  for (size_t i = 0; i < kVoiceoverIds.size(); ++i) {
    // The texts carry the index, so two mixed-up entries show. Entry 5 gets m='m5' and f='f5;g',
    // which must read back as {"m5"} and {"f5", "g"}.
    document += std::string("<voiceover id='") + kVoiceoverIds[i] + "' m='m" + std::to_string(i) +
                "' f='f" + std::to_string(i) + ";g'/>";
  }
  document += "</voiceovers>";
  VoiceoverTable table;
  ReadText(document, table, ReadVoiceovers);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].voices[0], (std::vector<std::string>{"m" + std::to_string(i)})) << i;
    EXPECT_EQ(table[i].voices[1], (std::vector<std::string>{"f" + std::to_string(i), "g"})) << i;
  }
  EXPECT_STREQ(kVoiceoverIds[63], "Game6Gravity");

  // A document without them empties every entry again.
  ReadText("<voiceovers/>", table, ReadVoiceovers);
  // The same table is used again, still full from the first read. ReadVoiceovers clears it, unlike
  // ReadSounds, which keeps what the document does not name.
  for (const VoiceoverEntry& entry : table) {
    EXPECT_TRUE(entry.voices[0].empty());
    EXPECT_TRUE(entry.voices[1].empty());
  }
}

TEST(MenuSounds, EveryIdSetsItsIndexAndTheRestStay) {
  MenuSoundTable table;
  table.fill("old");
  std::string document = "<sounds>";
  // Even indexes alone get an element, so each odd one must still hold "old" after the read.
  for (size_t i = 0; i < kMenuSoundIds.size(); i += 2) {
    document +=
        std::string("<sound id='") + kMenuSoundIds[i] + "' file='s" + std::to_string(i) + ".wav'/>";
  }
  document += "</sounds>";
  ReadText(document, table, ReadSounds);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i], i % 2 == 0 ? "s" + std::to_string(i) + ".wav" : "old") << i;
  }
  EXPECT_STREQ(kMenuSoundIds[21], "MenuSoundScreenshot");
}

}  // namespace
