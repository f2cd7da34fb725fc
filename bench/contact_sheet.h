/*
 * Collects BGRA frames as equally sized cells and lays them out row by row into one PNG. AddCrop
 * and AddWhole each take a fresh black cell from NewCell, fill it from the frame and draw the name
 * last, so that the text lies over the picture. Png only reads the collected cells, so it can be
 * called repeatedly or between additions.
 */
#pragma once
// A contact sheet: frames as thumbnails in rows, each named in small capitals over its top left
// corner, so that a person can look at many grabs at once.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"

// Columns and cell sizes must be positive, since they are used as divisors and buffer dimensions.
// Frames are tightly packed, so each must hold at least width * height * 4 bytes.
class ContactSheet {
 public:
  ContactSheet(int columns, int cell_width, int cell_height)
      : columns_(columns), cell_width_(cell_width), cell_height_(cell_height) {}

  // A cell-sized window of a BGRA frame (top row first) round a point, at full size.
  void AddCrop(const std::vector<uint8_t>& frame, int width, int height, int centre_x, int centre_y,
               const std::string& name) {
    // The window is pushed back inside the frame near an edge: with width 1920 and cells of 320,
    // centre 100 gives left 0 and centre 1900 gives 1600 instead of 1740. The inner max keeps the
    // clamp range valid when the frame is narrower than a cell.
    const int left = std::clamp(centre_x - cell_width_ / 2, 0, std::max(0, width - cell_width_));
    const int top = std::clamp(centre_y - cell_height_ / 2, 0, std::max(0, height - cell_height_));
    std::vector<uint8_t>& cell = NewCell();
    // A frame smaller than the cell ends the copy early, leaving the rest of the cell black.
    for (int y = 0; y < cell_height_ && top + y < height; ++y) {
      for (int x = 0; x < cell_width_ && left + x < width; ++x) {
        const size_t from = (static_cast<size_t>(top + y) * width + (left + x)) * 4;
        std::copy_n(&frame[from], 4, &cell[(static_cast<size_t>(y) * cell_width_ + x) * 4]);
      }
    }
    Label(cell, name);
  }

  // The whole frame shrunk into a cell, each thumbnail pixel the mean of the pixels it covers.
  void AddWhole(const std::vector<uint8_t>& frame, int width, int height, const std::string& name) {
    std::vector<uint8_t>& cell = NewCell();
    for (int y = 0; y < cell_height_; ++y) {
      // Each thumbnail row averages source rows y0 up to but not including y1; shrinking 1080 rows
      // to 180 gives row 1 the range 6 to 12. When a small frame is enlarged the two quotients can
      // coincide, so y1 is forced to y0 + 1, which keeps the divisor n above zero. As y stays
      // below cell_height_, y0 stays inside the frame.
      const int y0 = y * height / cell_height_,
                y1 = std::max(y0 + 1, (y + 1) * height / cell_height_);
      for (int x = 0; x < cell_width_; ++x) {
        const int x0 = x * width / cell_width_,
                  x1 = std::max(x0 + 1, (x + 1) * width / cell_width_);
        // Only the three colour channels are averaged. A 32-bit sum has room for about 16.8
        // million source pixels per thumbnail pixel.
        uint32_t sum[3] = {};
        for (int sy = y0; sy < y1; ++sy) {
          for (int sx = x0; sx < x1; ++sx) {
            const uint8_t* p = &frame[(static_cast<size_t>(sy) * width + sx) * 4];
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
          }
        }
        const auto n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
        uint8_t* q = &cell[(static_cast<size_t>(y) * cell_width_ + x) * 4];
        for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(sum[c] / n);
        q[3] = 255;
      }
    }
    Label(cell, name);
  }

  std::vector<uint8_t> Png() const {
    // Rounds up, so 7 cells in 3 columns need 3 rows.
    const int rows = (static_cast<int>(cells_.size()) + columns_ - 1) / columns_;
    const int width = columns_ * cell_width_;
    // An empty sheet still gets one black row, so the image never has zero height.
    const int height = std::max(1, rows) * cell_height_;
    std::vector<uint8_t> sheet(static_cast<size_t>(width) * height * 4, 0);
    // Positions left over in the last row stay opaque black.
    for (size_t i = 0; i < sheet.size(); i += 4) sheet[i + 3] = 255;
    for (size_t k = 0; k < cells_.size(); ++k) {
      // Cells fill left to right, then down: with 3 columns, cell 7 lands in column 1 of row 2,
      // counting from 0.
      const int left = static_cast<int>(k) % columns_ * cell_width_;
      const int top = static_cast<int>(k) / columns_ * cell_height_;
      for (int y = 0; y < cell_height_; ++y) {
        std::copy_n(&cells_[k][static_cast<size_t>(y) * cell_width_ * 4], cell_width_ * 4,
                    &sheet[(static_cast<size_t>(top + y) * width + left) * 4]);
      }
    }
    // rows_out only points into sheet, so the encoding has to finish while sheet is alive.
    platform::BgraRows rows_out{sheet.data(), static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height), static_cast<size_t>(width) * 4,
                                false};
    return platform::EncodePng(rows_out);
  }

 private:
  // The returned reference holds only until the next call, because growing cells_ may move its
  // elements. Each Add method finishes with its cell before another is made.
  std::vector<uint8_t>& NewCell() {
    cells_.emplace_back(static_cast<size_t>(cell_width_) * cell_height_ * 4, 0);
    std::vector<uint8_t>& cell = cells_.back();
    for (size_t i = 0; i < cell.size(); i += 4) cell[i + 3] = 255;
    return cell;
  }

  // Rows of a 5 x 7 glyph, top first, bit 4 the leftmost column; letters as capitals.
  static const uint8_t* Glyph(char c) {
    // The tables are static, so the returned pointer remains valid after the call.
    static const uint8_t kDigits[10][7] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
    static const uint8_t kLetters[26][7] = {
        {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
        {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},
        {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
        {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
        {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
        {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
        {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
        {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
        {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
        {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
        {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
        {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
        {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}};
    static const uint8_t kUnderscore[7] = {0, 0, 0, 0, 0, 0, 0x1F};
    static const uint8_t kDash[7] = {0, 0, 0, 0x1F, 0, 0, 0};
    static const uint8_t kPercent[7] = {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03};
    static const uint8_t kBlank[7] = {};
    if (c >= '0' && c <= '9') return kDigits[c - '0'];
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper >= 'A' && upper <= 'Z') return kLetters[upper - 'A'];
    if (c == '_') return kUnderscore;
    if (c == '-') return kDash;
    if (c == '%') return kPercent;
    // Characters without a glyph, such as spaces and dots, draw nothing but still take up a
    // letter's width in Label.
    return kBlank;
  }

  // White letters at twice their size with a black shadow, from (6, 6).
  void Label(std::vector<uint8_t>& cell, const std::string& name) const {
    constexpr int kScale = 2;
    auto dot = [&](int x, int y, uint8_t value) {
      // Clipping each dot cuts long names off at the cell's right edge; without it they would run
      // on into the next pixel row or past the buffer.
      if (x < 0 || y < 0 || x >= cell_width_ || y >= cell_height_) return;
      uint8_t* p = &cell[(static_cast<size_t>(y) * cell_width_ + x) * 4];
      p[0] = p[1] = p[2] = value;
    };
    // The whole shadow, shifted one pixel right and down, is drawn before any white, so that no
    // letter's shadow can cover its neighbour.
    for (const auto& [shift, value] : {std::pair{1, uint8_t{0}}, std::pair{0, uint8_t{255}}}) {
      int pen = 6;
      for (const char c : name) {
        const uint8_t* rows = Glyph(c);
        for (int row = 0; row < 7; ++row) {
          for (int column = 0; column < 5; ++column) {
            // Column 0 tests bit 4 and column 4 tests bit 0.
            if ((rows[row] & (0x10 >> column)) == 0) continue;
            for (int dy = 0; dy < kScale; ++dy) {
              for (int dx = 0; dx < kScale; ++dx) {
                // With pen at 6, column 2 of row 3 covers x 10 to 11 and y 12 to 13 in white, and
                // its shadow lies one pixel further each way.
                dot(pen + column * kScale + dx + shift, 6 + row * kScale + dy + shift, value);
              }
            }
          }
        }
        // Five columns plus one empty one, doubled, advance the pen by 12 pixels.
        pen += 6 * kScale;
      }
    }
  }

  int columns_, cell_width_, cell_height_;
  // Finished cells in the order they were added, which is also their order on the sheet.
  std::vector<std::vector<uint8_t>> cells_;
};
