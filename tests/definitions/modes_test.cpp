// modes.xml: the 44 attributes of a mode record.

#include <gtest/gtest.h>

#include "definitions/readers.h"
#include "definitions_fixtures.h"

namespace {

using definitions_fixtures::ReadText;

// A mode element whose attribute i holds a value that only field i can show.
std::string ModeElement(int id) {
  // Texts for attributes 1 to 6. Attribute 0 is the id, hence the i - 1 below.
  const char* texts[] = {"title", "desc", "ingame", "preview.pod", "board.pod", "default.dds"};
  std::string element = "<mode a0='" + std::to_string(id) + "'";
  for (int i = 1; i <= 6; ++i) element += " a" + std::to_string(i) + "='" + texts[i - 1] + "'";
  // The "x" in the kind list must be skipped without ending the list, and the negative number must
  // survive: 4;x;6;-2 reads as 4, 6, -2.
  element += " a7='l0.dds;l1.dds' a8='4;x;6;-2'";
  // Attributes 9 to 21 hold 90.9, 100.9 and so on up to 210.9. They all differ, so two swapped
  // fields show up, and the .9 tells cutting from rounding.
  for (int i = 9; i <= 21; ++i)
    element += " a" + std::to_string(i) + "='" + std::to_string(i * 10) + ".9'";
  element += " a22='p/q' a23='r'";
  // Twenty sounds take positions 24 to 43, which brings the element to 44 attributes.
  for (int k = 0; k < 20; ++k)
    element += " a" + std::to_string(24 + k) + "='s" + std::to_string(k) + ".wav'";
  return element + "/>";
}

TEST(Modes, FortyFourAttributesByPosition) {
  std::vector<ModeDefinition> modes;
  ReadText("<modes>" + ModeElement(7) + "</modes>", modes, ReadModes);
  ASSERT_EQ(modes.size(), 1u);
  const ModeDefinition& m = modes[0];
  EXPECT_EQ(m.id, 7);
  EXPECT_EQ(m.title, "title");
  EXPECT_EQ(m.description, "desc");
  EXPECT_EQ(m.ingame_description, "ingame");
  EXPECT_EQ(m.preview_model, "preview.pod");
  EXPECT_EQ(m.board_model, "board.pod");
  EXPECT_EQ(m.default_lightmap, "default.dds");
  EXPECT_EQ(m.lightmaps, (std::vector<std::string>{"l0.dds", "l1.dds"}));
  EXPECT_EQ(m.jewel_kinds, (std::vector<int32_t>{4, 6, -2}));
  // Listed in attribute order so that flags[i] belongs to attribute 9 + i; reordering this list
  // breaks the check below.
  const int32_t flags[] = {m.initial_kind_count,
                           m.has_astar_grid,
                           m.grid_effect,
                           m.has_mini_board,
                           m.has_incoming_board,
                           m.has_counter_board,
                           m.has_gravity_indicators,
                           m.show_score,
                           m.show_high_score,
                           m.show_combo,
                           m.pause_allowed,
                           m.show_grid_3x3,
                           m.show_grid_2x3};
  // For i = 4 the attribute is 13, written as 130.9 and expected as 130.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(flags[i], (9 + i) * 10) << "attribute " << 9 + i;
  for (int k = 0; k < 20; ++k)
    EXPECT_EQ(m.sounds[static_cast<size_t>(k)], "s" + std::to_string(k) + ".wav");
  // Without the services the patterns expand to nothing.
  EXPECT_TRUE(m.music[0].empty());
  EXPECT_TRUE(m.music[1].empty());
}

TEST(Modes, EveryElementIsKeptInOrderAndMissingAttributesAreEmpty) {
  std::string document = "<modes>";
  // Six elements share the id 1, so a reader that keyed records by id would come out short of
  // seven.
  for (int i = 0; i < 6; ++i) document += ModeElement(1);
  document += "<mode a0='9'/></modes>";
  // The two entries already there must be replaced, or the size would be nine.
  std::vector<ModeDefinition> modes(2);
  ReadText(document, modes, ReadModes);
  ASSERT_EQ(modes.size(), 7u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(modes[static_cast<size_t>(i)].id, 1);
  const ModeDefinition& last = modes[6];
  EXPECT_EQ(last.id, 9);
  EXPECT_EQ(last.title, "");
  EXPECT_TRUE(last.lightmaps.empty());
  EXPECT_TRUE(last.jewel_kinds.empty());
  // A missing count reads as 0, which is not the -1 that marks a mode without levels in the pack.
  EXPECT_EQ(last.initial_kind_count, 0);
  EXPECT_EQ(last.sounds[19], "");
}

}  // namespace
