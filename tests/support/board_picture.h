#pragma once
// Boards written as text pictures for the rules tests: 'A'..'Z' are kinds 0..25, '.' an empty
// cell, the first string the top row.

#include <optional>
#include <string>
#include <vector>

#include "game/board_rules.h"

namespace test_support {

constexpr char kEmptyLetter = '.';
constexpr int kLetterCount = 26;

// At most eight strings of at most eight characters, the last one row 0; missing rows and
// columns are empty. Jewels get ids 1, 2, ... row-major and rest where they stand, none of them
// new. Nothing and a message in error for anything else.
inline std::optional<VeltraQuorn::BoardRules> BoardFromPicture(const std::vector<std::string>& rows,
                                                               std::string* error = nullptr) {
  using VeltraQuorn::kBoardSize;
  auto fail = [&](const std::string& message) -> std::optional<VeltraQuorn::BoardRules> {
    if (error != nullptr) *error = message;
    return std::nullopt;
  };
  if (rows.size() > static_cast<size_t>(kBoardSize))
    return fail("a board has at most " + std::to_string(kBoardSize) + " rows");
  const auto top = static_cast<int32_t>(rows.size()) - 1;
  for (int32_t row = 0; row <= top; ++row) {
    const std::string& text = rows[static_cast<size_t>(top - row)];
    if (text.size() > static_cast<size_t>(kBoardSize))
      return fail("row " + std::to_string(row) + " is longer than " + std::to_string(kBoardSize) +
                  " cells");
    for (size_t column = 0; column < text.size(); ++column) {
      const char letter = text[column];
      if (letter != kEmptyLetter && (letter < 'A' || letter >= 'A' + kLetterCount))
        return fail("row " + std::to_string(row) + " column " + std::to_string(column) + ": '" +
                    std::string(1, letter) + "' is neither a kind letter nor '.'");
    }
  }
  // Placed row-major from row 0, so the ids go out in that order.
  VeltraQuorn::BoardRules board;
  for (int32_t row = 0; row <= top; ++row) {
    const std::string& text = rows[static_cast<size_t>(top - row)];
    for (size_t column = 0; column < text.size(); ++column) {
      if (text[column] == kEmptyLetter) continue;
      const VeltraQuorn::Cell cell{row, static_cast<int32_t>(column)};
      static_cast<void>(board.Place(cell, text[column] - 'A'));
      board.Jewel(cell)->is_new = false;
    }
  }
  return board;
}

// The picture of a board, eight rows, top first; '?' for a kind without a letter.
inline std::vector<std::string> PictureOf(const VeltraQuorn::BoardRules& board) {
  using VeltraQuorn::kBoardSize;
  std::vector<std::string> rows;
  for (int32_t row = kBoardSize - 1; row >= 0; --row) {
    std::string text;
    for (int32_t column = 0; column < kBoardSize; ++column) {
      const VeltraQuorn::BoardRules::CellState& cell = board.At(row, column);
      text.push_back(!cell.has_jewel ? kEmptyLetter
                     : cell.kind >= 0 && cell.kind < kLetterCount
                         ? static_cast<char>('A' + cell.kind)
                         : '?');
    }
    rows.push_back(std::move(text));
  }
  return rows;
}

}  // namespace test_support
