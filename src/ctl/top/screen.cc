#include "ctl/top/screen.h"

#include <algorithm>

#include "io/control_escapes.h"
#include "io/utf8.h"

namespace kovrel {

Screen::Screen(int columns, int rows)
    : columns_(std::max(columns, 0)),
      rows_(std::max(rows, 0)),
      cells_(static_cast<std::size_t>(columns_) * rows_) {}

void Screen::Set(int row, int column, char32_t character, CellStyle style) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  Cell& cell = cells_[static_cast<std::size_t>(row) * columns_ + column];
  cell.Char =
      IsControlCharacter(character) || character == 0xFFFD ? U'?' : character;
  cell.Style = style;
}

int Screen::Put(int row, int column, const std::string& utf8, CellStyle style) {
  std::size_t at = 0;
  while (at < utf8.size() && column < columns_) {
    Set(row, column++, NextCodePoint(utf8, &at), style);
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
  int end = columns_;
  while (end > 0 && At(row, end - 1).Char == U' ') --end;
  for (int column = 0; column < end; ++column) {
    AppendUtf8(At(row, column).Char, &text);
  }
  return text;
}

}  // namespace kovrel
