// A screen of character cells that a full-screen view draws each frame into.
// Only the difference to the last frame reaches the terminal (screen_update.h).
#ifndef KOVREL_CTL_TOP_SCREEN_H_
#define KOVREL_CTL_TOP_SCREEN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "io/utf8.h"

namespace kovrel {

enum class Tint : std::uint8_t { None, Green, Yellow, Red, Cyan, Blue };

struct CellStyle {
  Tint Colour = Tint::None;
  bool Bold = false;
  bool Reverse = false;
  bool Dim = false;

  bool operator==(const CellStyle& other) const {
    return Colour == other.Colour && Bold == other.Bold &&
           Reverse == other.Reverse && Dim == other.Dim;
  }
  bool operator!=(const CellStyle& other) const { return !(*this == other); }
};

/// The second cell of a double-width character: the terminal draws both
/// with the character in the first.
constexpr char32_t WideTail = 0x110000;

struct Cell {
  char32_t Char = U' ';
  char32_t Mark = 0;  // one combining mark drawn over Char, or none
  CellStyle Style;

  bool operator==(const Cell& other) const {
    return Char == other.Char && Mark == other.Mark && Style == other.Style;
  }
  bool operator!=(const Cell& other) const { return !(*this == other); }
};

/// A character takes the cells a terminal gives it (io/char_width.h): a
/// double-width one two, a combining mark none (it joins the character
/// before it). Whatever overwrites half of a double-width character blanks
/// the other half, so the terminal and the screen never disagree.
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

  /// As Put, within `width` cells: a longer text is cut and ends in `mark`
  /// (one cell). Returns the column after what was written.
  int PutWithin(int row, int column, int width, const std::string& utf8,
                CellStyle style = {}, char32_t mark = U'\u2026');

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
  /// Blanks the other half of a double-width character at the cell.
  void Split(int row, int column);
  Cell& CellAt(int row, int column) {
    return cells_[static_cast<std::size_t>(row) * columns_ + column];
  }

  int columns_;
  int rows_;
  std::vector<Cell> cells_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_SCREEN_H_
