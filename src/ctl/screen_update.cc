#include "ctl/screen_update.h"

#include "ctl/cp1252.h"
#include "console/number_text.h"

namespace kovrel {
namespace {

// Two changed runs closer than this are sent as one: rewriting a few
// unchanged cells costs less than a cursor move.
constexpr int MaxBridgedCells = 4;

class Writer {
 public:
  Writer(int columns, bool colours) : columns_(columns), colours_(colours) {}

  void Cell(int row, int column, const kovrel::Cell& cell) {
    if (row != row_ || column != column_) {
      out_ += "\x1b[" + DecimalText(row + 1) + ";" + DecimalText(column + 1) +
              "H";
    }
    Style(cell.Style);
    AppendUtf8(cell.Char, &out_);
    row_ = row;
    // Past the last column the cursor waits to wrap: where it stands then
    // differs between terminals, so the next cell moves it explicitly.
    column_ = column + 1 < columns_ ? column + 1 : -1;
  }

  std::string Finish() {
    if (styled_) out_ += "\x1b[0m";
    return std::move(out_);
  }

  std::string& out() { return out_; }

 private:
  void Style(const CellStyle& style) {
    CellStyle shown = style;
    if (!colours_) shown.Colour = Tint::None;
    if (styled_ && shown == style_) return;
    static const char* const Colours[] = {"", ";32", ";33", ";31", ";36"};
    out_ += "\x1b[0";
    if (shown.Bold) out_ += ";1";
    if (shown.Reverse) out_ += ";7";
    out_ += Colours[static_cast<int>(shown.Colour)];
    out_ += "m";
    style_ = shown;
    styled_ = true;
  }

  int columns_;
  bool colours_;
  std::string out_;
  int row_ = -1;
  int column_ = -1;
  CellStyle style_;
  bool styled_ = false;  // false: the terminal's style is not known
};

}  // namespace

std::string ScreenUpdate(const Screen* before, const Screen& after,
                         bool colours) {
  Writer writer(after.columns(), colours);
  const bool whole = before == nullptr ||
                     before->columns() != after.columns() ||
                     before->rows() != after.rows();
  if (whole) writer.out() = "\x1b[0m\x1b[2J";
  for (int row = 0; row < after.rows(); ++row) {
    int column = 0;
    while (column < after.columns()) {
      const auto changed = [&](int c) {
        return whole || before->At(row, c) != after.At(row, c);
      };
      if (!changed(column)) {
        ++column;
        continue;
      }
      // A run of changed cells, taking in short stretches of unchanged ones.
      int end = column + 1;
      for (;;) {
        while (end < after.columns() && changed(end)) ++end;
        int next = end;
        while (next < after.columns() && next - end <= MaxBridgedCells &&
               !changed(next)) {
          ++next;
        }
        if (next >= after.columns() || next - end > MaxBridgedCells) break;
        end = next;
      }
      // A cleared screen is blank: blank cells of the default style at the
      // end of a row need not be drawn.
      int drawn = end;
      if (whole) {
        while (drawn > column && after.At(row, drawn - 1) == Cell()) --drawn;
      }
      for (int c = column; c < drawn; ++c) {
        writer.Cell(row, c, after.At(row, c));
      }
      column = end;
    }
  }
  return writer.Finish();
}

}  // namespace kovrel
