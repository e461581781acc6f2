/*
 * Tests Screen through its row text and ScreenUpdate in two ways: small changes against the exact
 * bytes, and frames replayed in TinyTerminal, whose picture must equal the wanted Screen cell by
 * cell. TinyTerminal draws through Screen::Put itself, so a replay judges the cursor moves, styles
 * and shifts of an update rather than Put. A fatal assertion leaves only the function it stands
 * in, so the random replay loop asks HasFatalFailure before it goes on.
 */
#include "ctl/top/screen.h"

#include <gtest/gtest.h>

#include <random>

#include "ctl/top/screen_update.h"
#include "io/char_width.h"

namespace kovrel {
namespace {

// Every malformed byte becomes a '?' of its own, so the three-byte overlong form shows three. The
// C1 literal is written in two parts because a hex escape takes in all hex digits that follow: the
// "31" would become part of the number.
TEST(ScreenTest, NothingPutCanMoveTheCursor) {
  struct {
    const char* input;
    const char* shown;
  } const cases[] = {
      {"plain", "plain"},
      {"\x1b[2Jx", "?[2Jx"},      // ESC
      {"a\rb\nc\td", "a?b?c?d"},  // C0
      {"\x7f", "?"},              // DEL
      {"\xc2\x9b"
       "31m",
       "?31m"},                 // C1 CSI as UTF-8
      {"\xff\xc3", "??"},       // malformed bytes
      {"\xe0\x80\xaf", "???"},  // overlong
      {"\xed\xa0\x80", "???"},  // surrogate
      {"M\xc3\xbcnchen \xe2\x96\x88", "M\xc3\xbcnchen \xe2\x96\x88"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Screen screen(20, 1);
    screen.Put(0, 0, c.input);
    EXPECT_EQ(screen.RowText(0), c.shown);
  }
}

TEST(ScreenTest, TextIsCutAtTheEdgeAndOutsideIsIgnored) {
  Screen screen(5, 2);
  EXPECT_EQ(screen.Put(0, 2, "abcdef"), 5);
  screen.Put(2, 0, "x");
  screen.Put(-1, 0, "x");
  screen.Fill(1, 3, 10, U'=');
  EXPECT_EQ(screen.RowText(0), "  abc");
  EXPECT_EQ(screen.RowText(1), "   ==");
  EXPECT_EQ(DisplayWidth("a\xc3\xbc\xe2\x96\x88"), 3);
}

// The double-width case of width 4 in numbers: the three characters need 6 cells, so the last cell
// is kept for the mark and the limit is 3. The first character takes cells 0 and 1, the second
// would end at 4, so cell 2 stays blank and the mark goes into cell 3.
TEST(ScreenTest, CharactersTakeTheirWidthAndCutTextsEndInAMark) {
  struct {
    int width;
    const char* text;
    const char* shown;
    int end;
  } const cases[] = {
      {6, "abcdef", "abcdef", 6},
      {4, "abcdef", "abc\u2026", 4},
      {6, "\u65e5\u672c\u8a9e", "\u65e5\u672c\u8a9e", 6},
      {5, "\u65e5\u672c\u8a9e", "\u65e5\u672c\u2026", 5},
      // A double-width character that does not fit leaves a blank.
      {4, "\u65e5\u672c\u8a9e", "\u65e5 \u2026", 4},
      // A combining mark joins its letter and takes no cell.
      {2, "e\u0301x", "e\u0301x", 2},
      {2, "e\u0301xy", "e\u0301\u2026", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Screen screen(10, 1);
    EXPECT_EQ(screen.PutWithin(0, 0, c.width, c.text), c.end);
    EXPECT_EQ(screen.RowText(0), c.shown);
  }
  EXPECT_EQ(DisplayWidth("a\u65e5e\u0301"), 4);
}

TEST(ScreenTest, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  Screen screen(6, 2);
  // The two characters take cells 0 to 3; "x" then lands on a tail and blanks cell 0, and "y" on a
  // first half and blanks cell 3.
  screen.Put(0, 0, "\u65e5\u672c");
  screen.Put(0, 1, "x");  // over the first one's second half
  EXPECT_EQ(screen.RowText(0), " x\u672c");
  screen.Put(0, 2, "y");  // over the second one's first half
  EXPECT_EQ(screen.RowText(0), " xy");
  // Cut at the right edge: the character is not half drawn.
  EXPECT_EQ(screen.Put(1, 5, "\u65e5"), 5);
  EXPECT_EQ(screen.RowText(1), "");
}

/// Just enough of a terminal to replay what ScreenUpdate sends: cursor
/// moves, SGR, erase display, characters with the pending wrap of the last
/// column. Anything else it sees is a fault.
class TinyTerminal {
 public:
  TinyTerminal(int columns, int rows) : shown_(columns, rows) {}

  void Feed(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (bytes[at] == '\x1b') {
        ASSERT_LT(at + 1, bytes.size());
        ASSERT_EQ(bytes[at + 1], '[');
        std::size_t end = bytes.find_first_of("HmJP", at + 2);
        ASSERT_NE(end, std::string::npos);
        Sequence(bytes.substr(at + 2, end - at - 2), bytes[end]);
        at = end + 1;
        continue;
      }
      const std::size_t start = at;
      const char32_t c = NextCodePoint(bytes, &at);
      ASSERT_GE(c, 0x20u) << "a control byte reached the terminal";
      // After the last column the cursor rests at the width and wraps only when another character
      // comes, so filling the bottom right cell is no fault by itself.
      if (column_ >= shown_.columns()) {  // the pending wrap
        column_ = 0;
        ++row_;
      }
      ASSERT_LT(row_, shown_.rows());
      // A double-width character takes two cells, as on a terminal.
      column_ =
          shown_.Put(row_, column_, bytes.substr(start, at - start), style_);
    }
  }

  const Screen& shown() const { return shown_; }

 private:
  void Sequence(const std::string& parameters, char final) {
    if (final == 'P') {  // delete one cell; a blank of this style comes in
      ASSERT_EQ(parameters, "");
      // Goes left to right, so each cell is read before it is overwritten. Marks are not carried
      // along; the replayed frames that shift hold none.
      for (int c = column_; c + 1 < shown_.columns(); ++c) {
        shown_.Fill(row_, c, 1, shown_.At(row_, c + 1).Char,
                    shown_.At(row_, c + 1).Style);
      }
      shown_.Fill(row_, shown_.columns() - 1, 1, U' ', style_);
    } else if (final == 'J') {
      ASSERT_EQ(parameters, "2");
      shown_ = Screen(shown_.columns(), shown_.rows());
    } else if (final == 'H') {
      const std::size_t semicolon = parameters.find(';');
      row_ = std::stoi(parameters.substr(0, semicolon)) - 1;
      column_ = std::stoi(parameters.substr(semicolon + 1)) - 1;
    } else {
      // An update states each style in full, beginning with 0, so starting from the default loses
      // nothing: "0;1;31" ends as bold red. Blue (34) and dim (2) have no branch, so replayed
      // frames must do without them.
      style_ = CellStyle();
      std::size_t start = 0;
      while (start <= parameters.size()) {
        std::size_t end = parameters.find(';', start);
        if (end == std::string::npos) end = parameters.size();
        const int code = std::stoi(parameters.substr(start, end - start));
        if (code == 1) style_.Bold = true;
        if (code == 7) style_.Reverse = true;
        if (code == 32) style_.Colour = Tint::Green;
        if (code == 33) style_.Colour = Tint::Yellow;
        if (code == 31) style_.Colour = Tint::Red;
        if (code == 36) style_.Colour = Tint::Cyan;
        start = end + 1;
      }
    }
  }

  Screen shown_;
  int row_ = 0, column_ = 0;
  CellStyle style_;
};

void ExpectSame(const Screen& shown, const Screen& wanted) {
  for (int row = 0; row < wanted.rows(); ++row) {
    for (int column = 0; column < wanted.columns(); ++column) {
      ASSERT_EQ(shown.At(row, column), wanted.At(row, column))
          << "row " << row << " column " << column;
    }
  }
}

TEST(ScreenUpdateTest, ReplayedFramesShowExactlyTheScreen) {
  std::mt19937 random(7);
  const char32_t characters[] = {U' ', U'a', U'\u2588', U'\u00fc', U'\u2581'};
  Screen frame(30, 5);
  TinyTerminal terminal(30, 5);
  std::unique_ptr<Screen> before;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    if (random() % 3 == 0) {  // a graph moves on by one sample
      const int row = random() % 5, from = random() % 10;
      Screen moved = frame;
      for (int c = from; c + 1 < 30; ++c) {
        moved.Fill(row, c, 1, frame.At(row, c + 1).Char,
                   frame.At(row, c + 1).Style);
      }
      moved.Fill(row, 29, 1, characters[random() % 5]);
      frame = moved;
    }
    const int changes = random() % 12;
    for (int i = 0; i < changes; ++i) {
      CellStyle style;
      style.Colour = static_cast<Tint>(random() % 5);
      style.Bold = random() % 2;
      style.Reverse = random() % 4 == 0;
      frame.Fill(random() % 5, random() % 30, 1 + random() % 3,
                 characters[random() % 5], style);
    }
    // `before` is null in the first round, which draws whole; later rounds send differences to a
    // terminal that keeps its state, so an error left behind by one round shows up.
    terminal.Feed(ScreenUpdate(before.get(), frame, true));
    ExpectSame(terminal.shown(), frame);
    if (HasFatalFailure()) return;
    before = std::make_unique<Screen>(frame);
  }
}

TEST(ScreenUpdateTest, DoubleWidthCharactersAreDrawnOnceAndReplacedWhole) {
  TinyTerminal terminal(12, 2);
  Screen first(12, 2);
  first.Put(0, 2, "\u65e5\u672cab");
  first.Put(1, 0, std::string(10, '=') + "\u8a9e");  // at the right edge
  terminal.Feed(ScreenUpdate(nullptr, first, true));
  ExpectSame(terminal.shown(), first);
  Screen second = first;
  // "x" falls on the tail of the first character and blanks cell 2, "y" on the head of the second
  // and blanks cell 5.
  second.Put(0, 3, "xy");  // half of each
  second.Put(1, 0, "-");
  terminal.Feed(ScreenUpdate(&first, second, true));
  ExpectSame(terminal.shown(), second);
  EXPECT_EQ(second.RowText(0), "   xy ab");

  // Without UTF-8, every other character is '?' in each of its cells.
  const std::string ascii = ScreenUpdate(nullptr, first, true, true);
  for (char byte : ascii) ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
  EXPECT_NE(ascii.find("????ab"), std::string::npos);
}

TEST(ScreenUpdateTest, SendsOnlyWhatChanged) {
  Screen before(20, 3);
  before.Put(1, 0, "Down 312 kB/s");
  Screen after = before;
  EXPECT_EQ(ScreenUpdate(&before, after, true), "");

  after.Put(1, 5, "297");
  // Row 1, column 5 counted from 0 is sent as 2;6. All three digits differ, and the style is
  // stated once because the terminal's is not known at the start.
  EXPECT_EQ(ScreenUpdate(&before, after, true), "\x1b[2;6H\x1b[0m297\x1b[0m");

  // Two changes a few cells apart go as one run; far apart, with a move.
  Screen near = before, far = before;
  // Three unchanged cells, "own", lie between these changes, within the bridge of four; between
  // columns 0 and 19 there are eighteen.
  near.Put(1, 0, "d");
  near.Put(1, 4, "!");
  EXPECT_EQ(ScreenUpdate(&before, near, true), "\x1b[2;1H\x1b[0mdown!\x1b[0m");
  far.Put(0, 0, "x");
  far.Put(0, 19, "y");
  EXPECT_EQ(ScreenUpdate(&before, far, true),
            "\x1b[1;1H\x1b[0mx\x1b[1;20Hy\x1b[0m");
}

TEST(ScreenUpdateTest, AGraphThatMovesOnIsShiftedNotRedrawn) {
  Screen before(20, 1);
  before.Put(0, 0,
             "ab\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588"
             "\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588");
  Screen after(20, 1);
  after.Put(0, 0,
            "ab\u2582\u2583\u2584\u2585\u2586\u2587\u2588"
            "\u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588X");
  // Sixteen cells differ before the shift and only the "X" after it: 1 + 8 is less than 16, so
  // cell 2 is deleted, which is column 3 on the terminal.
  EXPECT_EQ(ScreenUpdate(&before, after, true),
            "\x1b[0m\x1b[1;3H\x1b[P\x1b[1;18HX\x1b[0m");
}

TEST(ScreenUpdateTest, AnotherSizeOrNoFrameDrawsWhole) {
  Screen screen(4, 2);
  screen.Put(0, 0, "ab");
  // The blanks after "ab" and the empty second row are not sent, since the erase already left them
  // so.
  const std::string whole = "\x1b[0m\x1b[2J\x1b[1;1H\x1b[0mab\x1b[0m";
  EXPECT_EQ(ScreenUpdate(nullptr, screen, true), whole);
  const Screen smaller(3, 2);
  EXPECT_EQ(ScreenUpdate(&smaller, screen, true), whole);
}

TEST(ScreenUpdateTest, WithoutColoursOnlyBoldAndReverseRemain) {
  Screen before(3, 1), after(3, 1);
  after.Put(0, 0, "ab", CellStyle{Tint::Red, true, false});
  after.Put(0, 2, "c", CellStyle{Tint::Green, false, false});
  // Each style sequence begins with 0, so the bold of "ab" ends before "c", whose green is dropped
  // here.
  EXPECT_EQ(ScreenUpdate(&before, after, false),
            "\x1b[1;1H\x1b[0;1mab\x1b[0mc\x1b[0m");
  EXPECT_EQ(ScreenUpdate(&before, after, true),
            "\x1b[1;1H\x1b[0;1;31mab\x1b[0;32mc\x1b[0m");
}

}  // namespace
}  // namespace kovrel
