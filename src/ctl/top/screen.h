// A screen of character cells that a full-screen view draws each frame into.
// Only the difference to the last frame reaches the terminal (screen_update.h).
#ifndef KOVREL_CTL_TOP_SCREEN_H_
#define KOVREL_CTL_TOP_SCREEN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "io/utf8.h"

namespace kovrel {

enum class Tint : std::uint8_t { None, Green, Yellow, Red, Cyan };

struct CellStyle {
  Tint Colour = Tint::None;
  bool Bold = false;
  bool Reverse = false;

  bool operator==(const CellStyle& other) const {
    return Colour == other.Colour && Bold == other.Bold &&
           Reverse == other.Reverse;
  }
  bool operator!=(const CellStyle& other) const { return !(*this == other); }
};

struct Cell {
  char32_t Char = U' ';
  CellStyle Style;

  bool operator==(const Cell& other) const {
    return Char == other.Char && Style == other.Style;
  }
  bool operator!=(const Cell& other) const { return !(*this == other); }
};

/// Every character takes one cell: the view writes block texts decoded from a
/// single-byte code page, its own ASCII words and block-drawing characters.
class Screen {
 public:
  Screen(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  /// Writes UTF-8 text from (row, column), cut at the right edge. A control
  /// character (C0, DEL, C1) or a malformed byte takes a cell as '?', so
  /// nothing written here can move a terminal's cursor. Returns the column
  /// after the text; outside the screen nothing is written.
  int Put(int row, int column, const std::string& utf8, CellStyle style = {});

  /// `count` cells of one character from (row, column), cut at the edge.
  void Fill(int row, int column, int count, char32_t character,
            CellStyle style = {});

  const Cell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>(row) * columns_ + column];
  }

  /// One row as UTF-8 without trailing blanks, for tests and captures.
  std::string RowText(int row) const;

 private:
  void Set(int row, int column, char32_t character, CellStyle style);

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_SCREEN_H_
