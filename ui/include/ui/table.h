#pragma once
// Rows of narrow-text cells in up to ten columns, one row optionally highlighted, over the
// element's image. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/element.h"

namespace Graphics {
class SpriteFont;
}  // namespace Graphics

namespace UI {

inline constexpr size_t kMaxTableColumns = 10;
inline constexpr int32_t kDefaultRowHeight = 30;
// The one column of a table whose layout gives none.
inline constexpr int32_t kDefaultColumnX = 100;
inline constexpr int32_t kColumnLeft = 0;
inline constexpr int32_t kColumnRight = 1;
inline constexpr int32_t kNoHighlightRow = -1;

class UITable : public UIElement {
 public:
  UITable();
  ~UITable() override;

  // Nothing while invisible or without a loaded font: the image, then row by row the highlight
  // and the cells. A right-aligned cell ends at the next column, so the last column shows none.
  void Draw() override;
  // The common attributes, "font", "ofsx"/"ofsy", "rowHeight", "colBorderR", the three colours,
  // "columnsx" and "colAligns".
  void ReadAttributes(XmlReader& reader) override;

  std::shared_ptr<Graphics::SpriteFont> font;
  // Cell texts row by row, each row in column order.
  std::vector<std::vector<std::string>> rows;
  Vec2 textOffset{0.0f, 0.0f};
  int32_t rowHeight = 0;
  // Right margin of right-aligned cells.
  int32_t colBorderR = 0;
  std::vector<int32_t> columnX;
  std::vector<int32_t> columnAlign;
  Color highlightColour{255, 255, 255, 255};
  Color highlightTextColour{255, 255, 255, 255};
  Color textColour{255, 255, 255, 255};
  int32_t highlightRow = kNoHighlightRow;
};

// Up to max_count blank-separated decimal integers from the start of text, stopping at the first
// that is not one; values beyond int32 saturate. Empty for a null text.
std::vector<int32_t> ParseIntegerList(const char* text, size_t max_count);

}  // namespace UI
