// The live view drawn into a screen of any size: the same model gives an
// 80x24 and a 200x60 picture, the graphs as wide as the screen and as high
// as its rows allow.
#ifndef KOVREL_CTL_TOP_TOP_LAYOUT_H_
#define KOVREL_CTL_TOP_TOP_LAYOUT_H_

#include <optional>
#include <string>

#include "ctl/top/screen.h"
#include "ctl/top/top_model.h"
#include "ctl/top/top_usage.h"

namespace kovrel {

/// What the view shows beside the model: who is watched and the keys' state.
struct TopUi {
  std::string Instance;   // the trimmed suffix, UTF-8
  std::string Access;     // "ALL", "WRITE", "READ" or empty while gone
  std::string ClockText;  // "HH:MM:SS"
  std::string Today;      // "YYYY-MM-DD": events of other days show theirs
  bool Help = false;      // the keys are shown
  std::optional<std::string> Typed;  // the ':' line being typed
  std::string Notice;    // one line at the bottom, e.g. a refused command
  std::string Waiting;   // the line of a reply wait, while one runs
  std::string PausedAt;  // the clock when the picture was held, or empty
  bool Bits = false;     // rates in bit/s
  bool Ascii = false;    // drawn without UTF-8 (a terminal that lacks it)
  int LogScroll = 0;     // log lines above the newest; 0 follows the log
  std::optional<TopUsage> Usage;  // the recording's cycle, with --db only
};

/// The smallest screen the view fills; a smaller one says so instead.
constexpr int TopMinColumns = 40;
constexpr int TopMinRows = 16;

/// Draws the whole view into `screen` (which starts blank). `ui.LogScroll`
/// is held to the lines there are.
void DrawTop(const TopModel& model, TopUi* ui, Screen* screen);

/// The characters of the drawing: blocks and lines, or ASCII.
struct Glyphs {
  char32_t Full, Empty, Rule, More;
  // A full graph cell of a point from the recording: it stays told apart
  // from the live points without colours too.
  char32_t Recorded;
  // The foot of a column without a value: told apart from a zero, which
  // is blank.
  char32_t Gap;
  bool Eighths;  // graph cells in eighths of a cell; else Full only
};
const Glyphs& GlyphsFor(bool ascii);

/// `rows` rows of block characters for the last `width` samples, scaled to
/// `top`; row 0 is the highest. A zero is blank, a gap its own mark on the
/// bottom row. A point from the recording has its own full cell and colour.
void DrawGraph(const RateHistory& history, std::uint32_t top, int row,
               int column, int width, int rows, CellStyle style, Screen* screen,
               const Glyphs& glyphs = GlyphsFor(false));

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_LAYOUT_H_
