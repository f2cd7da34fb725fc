/*
 * Draws rows of text cells in columns, with one row highlighted by its index. ReadAttributes
 * parses the column positions and alignments through ParseIntegerList and leaves both lists
 * equally long, with at least one column. Draw then places each cell from its column's x, and the
 * last x also serves as the right edge of the highlight.
 */
#include "ui/table.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "core/colors.h"
#include "core/xml.h"
#include "graphics/draw2d.h"
#include "graphics/sprite_font.h"
#include "ui_support.h"

namespace UI {

// Reads numbers parted by white space and stops at the first thing that is not one: "10 200 x 5"
// gives 10 and 200. Null gives an empty list.
std::vector<int32_t> ParseIntegerList(const char* text, size_t max_count) {
  std::vector<int32_t> values;
  if (text == nullptr) return values;
  const char* cursor = text;
  while (values.size() < max_count) {
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would spoil a good
    // number.
    errno = 0;
    const long long value = std::strtoll(cursor, &end, 10);
    if (end == cursor) break;
    int32_t clamped;
    // Numbers too large for 32 bits are clamped, not dropped, so later entries keep their column:
    // 3000000000 becomes 2147483647.
    if (errno == ERANGE || value > std::numeric_limits<int32_t>::max()) {
      clamped =
          value < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    } else if (value < std::numeric_limits<int32_t>::min()) {
      clamped = std::numeric_limits<int32_t>::min();
    } else {
      clamped = static_cast<int32_t>(value);
    }
    values.push_back(clamped);
    cursor = end;
  }
  return values;
}

UITable::UITable() = default;

UITable::~UITable() = default;

void UITable::ReadAttributes(XmlReader& reader) {
  UIElement::ReadAttributes(reader);
  if (const char* name = reader.AttributeValue("font")) font = detail::LoadFontOrWarn(name);
  textOffset = {static_cast<float>(reader.AttributeAsInt("ofsx")),
                static_cast<float>(reader.AttributeAsInt("ofsy"))};
  rowHeight = reader.AttributeAsInt("rowHeight");
  // A height of zero would draw all rows on top of each other.
  if (rowHeight == 0) rowHeight = kDefaultRowHeight;
  colBorderR = reader.AttributeAsInt("colBorderR");
  ParseTint(reader.AttributeValue("rectClrHl"), &highlightColour);
  ParseTint(reader.AttributeValue("textClr"), &textColour);
  ParseTint(reader.AttributeValue("textClrHl"), &highlightTextColour);

  std::vector<int32_t> xs = ParseIntegerList(reader.AttributeValue("columnsx"), kMaxTableColumns);
  if (xs.empty()) xs.push_back(kDefaultColumnX);
  std::vector<int32_t> aligns =
      ParseIntegerList(reader.AttributeValue("colAligns"), kMaxTableColumns);
  // Missing alignments become left and surplus ones are cut, so both lists share one index.
  aligns.resize(xs.size(), kColumnLeft);
  columnX = std::move(xs);
  columnAlign = std::move(aligns);
}

void UITable::Draw() {
  if (!visible || !font || !font->IsLoaded()) return;
  DrawElementTexture(*this, tint);
  // front() and back() below need at least one column.
  if (columnX.empty()) return;
  const float first_x = static_cast<float>(columnX.front());
  const float last_x = static_cast<float>(columnX.back());
  const size_t columns = columnX.size();
  for (size_t r = 0; r < rows.size(); ++r) {
    const float y = pos.y + static_cast<float>(r) * static_cast<float>(rowHeight);
    const bool highlighted = static_cast<int64_t>(r) == highlightRow;
    if (highlighted) {
      // Columns at 0, 150 and 300 give a bar 300 wide.
      Graphics::DrawRect2D(highlightColour, pos.x + first_x, y, last_x - first_x,
                           static_cast<float>(rowHeight), true);
    }
    const Color colour = highlighted ? highlightTextColour : textColour;
    const std::vector<std::string>& cells = rows[r];
    // Cells beyond the last column are not drawn.
    for (size_t c = 0; c < cells.size() && c < columns; ++c) {
      const int32_t align = c < columnAlign.size() ? columnAlign[c] : kColumnLeft;
      float x = 0.0f;
      if (align == kColumnLeft) {
        x = pos.x + static_cast<float>(columnX[c]) + textOffset.x;
      } else if (align == kColumnRight && c + 1 < columns) {
        // Right-aligned cells end at the next column, less the border.
        const float width =
            static_cast<float>(Graphics::SpriteFont::MeasureWidthNarrow(font, cells[c]));
        // With the next column at 300, a border of 5 and a text width of 40, the cell starts at
        // 255, before pos and textOffset are added.
        x = pos.x + static_cast<float>(columnX[c + 1]) - static_cast<float>(colBorderR) - width +
            textOffset.x;
      } else {
        // A right-aligned cell in the last column has no next column to end at, so it is skipped,
        // as is an unknown alignment.
        continue;
      }
      Graphics::DrawText2DNarrow({x, y + textOffset.y}, font, cells[c], colour);
    }
  }
}

}  // namespace UI
