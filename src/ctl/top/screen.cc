/*
 * Keeps a grid of cells in which a double-width character is its own cell followed by a WideTail
 * cell. Put, PutWithin and Fill write through Set, which drops anything out of bounds and first
 * calls Split, so that no half of an overwritten character stays behind. PutWithin makes the
 * tails: it writes a blank by way of Set and then turns it into WideTail.
 */
#include "ctl/top/screen.h"

#include <algorithm>

#include "io/char_width.h"
#include "io/control_escapes.h"
#include "io/utf8.h"

namespace kovrel {

Screen::Screen(int columns, int rows)
    : columns_(std::max(columns, 0)),
      rows_(std::max(rows, 0)),
      cells_(static_cast<std::size_t>(columns_) * rows_) {}

void Screen::Split(int row, int column) {
  Cell& cell = CellAt(row, column);
  if (cell.Char == WideTail && column > 0) {
    CellAt(row, column - 1) = Cell{U' ', 0, cell.Style};
  } else if (column + 1 < columns_ &&
             CellAt(row, column + 1).Char == WideTail) {
    CellAt(row, column + 1) = Cell{U' ', 0, cell.Style};
  }
}

void Screen::Set(int row, int column, char32_t character, CellStyle style) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  Split(row, column);
  Cell& cell = CellAt(row, column);
  cell.Char =
      IsControlCharacter(character) || character == 0xFFFD ? U'?' : character;
  cell.Mark = 0;
  cell.Style = style;
}

int Screen::Put(int row, int column, const std::string& utf8, CellStyle style) {
  return PutWithin(row, column, columns_ - column, utf8, style, 0);
}

int Screen::PutWithin(int row, int column, int width, const std::string& utf8,
                      CellStyle style, char32_t mark) {
  // For "abcdef" in width 4, `end` is 4 and `limit` 3: "abc" is drawn and the mark takes the last
  // cell.
  const int end = std::min(columns_, column + std::max(width, 0));
  const bool cut = column + DisplayWidth(utf8) > end;
  // Room kept for the mark when the text does not fit.
  const int limit = cut && mark != 0 ? end - 1 : end;
  const int first = column;
  std::size_t at = 0;
  while (at < utf8.size()) {
    char32_t c = NextCodePoint(utf8, &at);
    const int cells = IsControlCharacter(c) ? 1 : CharWidth(c);
    if (cells == 0) {
      // A mark joins the character before it; one is kept.
      if (column > first && row >= 0 && row < rows_ && column <= columns_) {
        Cell& base = CellAt(row, column - 1);
        Cell& target = base.Char == WideTail ? CellAt(row, column - 2) : base;
        if (target.Mark == 0) target.Mark = c;
      }
      continue;
    }
    if (column + cells > limit) break;
    Set(row, column, c, style);
    if (cells == 2) {
      // Written as a blank first, so Set splits any double-width character that begins in this
      // cell. CellAt has no bounds check of its own, hence the test of the row.
      Set(row, column + 1, U' ', style);
      if (row >= 0 && row < rows_) CellAt(row, column + 1).Char = WideTail;
    }
    column += cells;
  }
  if (cut && mark != 0 && column < end) {
    // A double-width character that did not fit leaves a blank before it.
    while (column < end - 1) Set(row, column++, U' ', style);
    Set(row, column++, mark, style);
  }
  return column;
}

void Screen::Fill(int row, int column, int count, char32_t character,
                  CellStyle style) {
  for (int i = 0; i < count && column + i < columns_; ++i) {
    Set(row, column + i, character, style);
  }
}

std::string Screen::RowText(int row) const {
  std::string text;
  // Only Char is looked at, so trailing blanks go whatever their style.
  int end = columns_;
  while (end > 0 && At(row, end - 1).Char == U' ') --end;
  for (int column = 0; column < end; ++column) {
    const Cell& cell = At(row, column);
    if (cell.Char == WideTail) continue;
    AppendUtf8(cell.Char, &text);
    if (cell.Mark != 0) AppendUtf8(cell.Mark, &text);
  }
  return text;
}

}  // namespace kovrel
