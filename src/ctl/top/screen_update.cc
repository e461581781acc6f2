#include "ctl/top/screen_update.h"

#include <vector>

#include "io/number_text.h"
#include "io/utf8.h"

namespace kovrel {
namespace {

// Two changed runs closer than this are sent as one: rewriting a few
// unchanged cells costs less than a cursor move.
constexpr int MaxBridgedCells = 4;
// A row is shifted only when that saves more cells than the sequence costs.
constexpr int MinShiftedCells = 8;

class Writer {
 public:
  Writer(int columns, bool colours, bool ascii)
      : columns_(columns), colours_(colours), ascii_(ascii) {}

  void Cell(int row, int column, const kovrel::Cell& cell) {
    // Drawn with the character before it.
    if (cell.Char == WideTail) return;
    if (row != row_ || column != column_) {
      out_ +=
          "\x1b[" + DecimalText(row + 1) + ";" + DecimalText(column + 1) + "H";
    }
    Style(cell.Style);
    const bool wide =
        column + 1 < columns_ && cell.Char != WideTail && next_is_tail_;
    if (!ascii_) {
      AppendUtf8(cell.Char, &out_);
      if (cell.Mark != 0) AppendUtf8(cell.Mark, &out_);
    } else {
      out_ += cell.Char < 0x80 ? static_cast<char>(cell.Char) : '?';
      if (wide) out_ += '?';
    }
    const int cells = wide ? 2 : 1;
    row_ = row;
    // Past the last column the cursor waits to wrap: where it stands then
    // differs between terminals, so the next cell moves it explicitly.
    column_ = column + cells < columns_ ? column + cells : -1;
  }

  /// Deletes the cell at (row, column): the rest of the row moves one cell
  /// to the left and a blank comes in at the right edge.
  void DeleteCell(int row, int column) {
    Style(CellStyle());  // the blank takes the present background
    out_ += "\x1b[" + DecimalText(row + 1) + ";" + DecimalText(column + 1) +
            "H\x1b[P";
    row_ = row;
    column_ = column;
  }

  std::string Finish() {
    if (styled_) out_ += "\x1b[0m";
    return std::move(out_);
  }

  std::string& out() { return out_; }
  /// Whether the cell after the next one written is a double-width tail.
  void NextIsTail(bool tail) { next_is_tail_ = tail; }

 private:
  void Style(const CellStyle& style) {
    CellStyle shown = style;
    if (!colours_) shown.Colour = Tint::None;
    if (styled_ && shown == style_) return;
    static const char* const Colours[] = {"",    ";32", ";33",
                                          ";31", ";36", ";34"};
    out_ += "\x1b[0";
    if (shown.Bold) out_ += ";1";
    if (shown.Reverse) out_ += ";7";
    if (shown.Dim) out_ += ";2";
    out_ += Colours[static_cast<int>(shown.Colour)];
    out_ += "m";
    style_ = shown;
    styled_ = true;
  }

  int columns_;
  bool colours_;
  bool ascii_;
  std::string out_;
  int row_ = -1;
  int column_ = -1;
  CellStyle style_;
  bool styled_ = false;  // false: the terminal's style is not known
  bool next_is_tail_ = false;
};

/// A row as the terminal shows it.
using Row = std::vector<Cell>;

int Differences(const Row& shown, const Screen& after, int row) {
  int count = 0;
  for (int c = 0; c < after.columns(); ++c)
    count += shown[c] != after.At(row, c);
  return count;
}

/// Sends the changed cells of one row: runs of them, taking in short
/// stretches of unchanged cells. `whole`: on a cleared screen, where a blank
/// of the default style at a row's end needs no drawing.
void SendRow(const Row& shown, const Screen& after, int row, bool whole,
             Writer* writer) {
  const int columns = after.columns();
  const auto changed = [&](int c) { return shown[c] != after.At(row, c); };
  int column = 0;
  while (column < columns) {
    if (!changed(column)) {
      ++column;
      continue;
    }
    int end = column + 1;
    for (;;) {
      while (end < columns && changed(end)) ++end;
      int next = end;
      while (next < columns && next - end <= MaxBridgedCells &&
             !changed(next)) {
        ++next;
      }
      if (next >= columns || next - end > MaxBridgedCells) break;
      end = next;
    }
    int drawn = end;
    if (whole) {
      while (drawn > column && after.At(row, drawn - 1) == Cell()) --drawn;
    }
    // A run never starts inside a double-width character.
    if (column > 0 && after.At(row, column).Char == WideTail) --column;
    for (int c = column; c < drawn; ++c) {
      writer->NextIsTail(c + 1 < columns &&
                         after.At(row, c + 1).Char == WideTail);
      writer->Cell(row, c, after.At(row, c));
    }
    column = end;
  }
}

/// Whether a row holds a double-width character, which a deleted cell
/// could split.
bool HasWide(const Row& row) {
  for (const Cell& cell : row) {
    if (cell.Char == WideTail) return true;
  }
  return false;
}

}  // namespace

std::string ScreenUpdate(const Screen* before, const Screen& after,
                         bool colours, bool ascii) {
  Writer writer(after.columns(), colours, ascii);
  const int columns = after.columns();
  const bool whole = before == nullptr || before->columns() != columns ||
                     before->rows() != after.rows();
  if (whole) writer.out() = "\x1b[0m\x1b[2J";
  Row shown(columns);
  for (int row = 0; row < after.rows(); ++row) {
    for (int c = 0; c < columns; ++c) {
      shown[c] = whole ? Cell() : before->At(row, c);
    }
    if (!whole) {
      // A graph that moved one cell to the left: deleting its first cell
      // moves it on the terminal too, and only the new cells are sent.
      int first = 0;
      while (first < columns && shown[first] == after.At(row, first)) ++first;
      Row wanted(columns);
      for (int c = 0; c < columns; ++c) wanted[c] = after.At(row, c);
      if (first + MinShiftedCells < columns && !HasWide(shown) &&
          !HasWide(wanted)) {
        Row shifted = shown;
        shifted.erase(shifted.begin() + first);
        shifted.push_back(Cell());
        if (Differences(shifted, after, row) + MinShiftedCells <
            Differences(shown, after, row)) {
          writer.DeleteCell(row, first);
          shown = shifted;
        }
      }
    }
    SendRow(shown, after, row, whole, &writer);
  }
  return writer.Finish();
}

}  // namespace kovrel
