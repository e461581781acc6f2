/*
 * Draws one frame of the live view into a Screen from the model and the view's own state. DrawTop
 * shares out the rows, then runs the parts from top to bottom; a drawing part that takes up
 * several rows returns the next free one. Text mostly goes through a RowWriter, which keeps the
 * left and right parts of a row apart, while bars and graphs fill cells directly. Later drawing
 * covers earlier drawing, which is why the help box comes last. The frame also writes back to the
 * state: the log's scroll place is held to the lines there are.
 */
#include "ctl/top/top_layout.h"

#include <algorithm>
#include <vector>

#include "ctl/human_units.h"
#include "ctl/link_terms.h"
#include "io/char_width.h"
#include "io/number_text.h"
#include "io/rounding.h"
#include "io/utf8.h"

namespace kovrel {
namespace {

constexpr CellStyle Plain{};
constexpr CellStyle Label{Tint::None, true, false};
constexpr CellStyle Title{Tint::None, true, true};
constexpr CellStyle Good{Tint::Green, false, false};
constexpr CellStyle Warn{Tint::Yellow, true, false};
constexpr CellStyle Bad{Tint::Red, true, false};
constexpr CellStyle Graph{Tint::Cyan, false, false};
// Dimmer than the live graph.
constexpr CellStyle RecordedGraph{Tint::Blue, false, false};
constexpr CellStyle GapMark{Tint::None, false, false, true};

// For the last values of a host that is no longer present, so that they are not taken for live
// ones.
constexpr CellStyle Old{Tint::Cyan, false, false};

// The column where the header's values begin; the labels themselves start in column 1.
constexpr int LabelWidth = 10;
// The scale left of a graph: its top value, and 0 at its foot.
constexpr int AxisWidth = 11;

/// Draws a row's text: the right-hand part first, ending one cell before
/// the edge, then the left-hand part cut with a mark before it, so that
/// neither ever covers the other.
class RowWriter {
 public:
  RowWriter(Screen* screen, int row, const Glyphs& glyphs)
      : screen_(screen),
        row_(row),
        mark_(glyphs.More),
        right_(screen->columns() - 1) {}

  /// Right-aligned; cut to what is left when too wide.
  void Right(const std::string& text, CellStyle style) {
    // Measured against the left-hand text already written, so Right calls belong before the Left
    // calls of a row. In 80 columns a clock of 8 cells takes columns 71 to 78, and the left part
    // may then use columns up to 69.
    const int width = std::min(DisplayWidth(text), right_ - column_);
    if (width <= 0) return;
    right_ -= width;
    screen_->PutWithin(row_, right_, width, text, style, mark_);
    right_ -= 1;  // a blank between it and the text on its left
  }

  /// From `column` (or after the last text and `gap` cells).
  void Left(const std::string& text, CellStyle style = Plain, int gap = 2,
            int column = -1) {
    // The gap is left out while the row has no left-hand text. A text that would start at or past
    // the right-hand part is dropped whole, and the later ones with it unless they name a column.
    const int at = column >= 0 ? column : column_ + (column_ > 0 ? gap : 0);
    if (at >= right_) return;
    column_ = screen_->PutWithin(row_, at, right_ - at, text, style, mark_);
  }

  int column() const { return column_; }

 private:
  Screen* screen_;
  int row_;
  char32_t mark_;
  // The first column that the next text may not reach; each right-hand text moves it further left.
  int right_;
  int column_ = 0;
};

std::string Percent(std::uint32_t value) { return DecimalText(value) + " %"; }

std::string Rate(std::uint64_t value, bool bits) {
  return bits ? HumanBitRate(value) : HumanRate(value);
}

/// Each state without values in its own words and colour: a host that is
/// not there is not a host that died, nor one we may not read.
struct Absence {
  // The banner stands at the right of the Status row, the line in the Host row; both share the
  // style.
  const char* Banner;
  const char* Line;
  CellStyle Style;
};

Absence AbsenceOf(InstanceState state) {
  switch (state) {
    case InstanceState::NeverSeen:
      return {"NO HOST", "none under the name yet; waiting for one", Warn};
    case InstanceState::Gone:
      return {"HOST GONE", "gone; waiting for a host under the name", Bad};
    case InstanceState::Starting:
      return {"STARTING", "making its block; its values follow", Warn};
    case InstanceState::AccessDenied:
      return {"ACCESS DENIED",
              "there, but this user may not read it (kovrelctl check)", Bad};
    case InstanceState::Unusable:
      return {"UNUSABLE", "too small or not shared memory (kovrelctl check)",
              Bad};
    // Also reached for a present host, since DrawHeader asks before it looks; the result is not
    // used then.
    default:
      return {"NO ACCESS", "the system failed to open it (kovrelctl check)",
              Bad};
  }
}

/// An event's time as the log shows it: the date only when not today.
std::string Stamp(const std::string& clock_text, const std::string& today) {
  // 19 characters is the length of "YYYY-MM-DD HH:MM:SS". A stamp of another length, or an unknown
  // today, leaves the text whole.
  if (clock_text.size() == 19 && !today.empty() &&
      clock_text.compare(0, 10, today) == 0) {
    return clock_text.substr(11);
  }
  return clock_text;
}

void DrawHeader(const TopModel& model, const TopUi& ui, const Glyphs& glyphs,
                Screen* screen) {
  // Filled first, so that the title's style also covers the cells between and beside the texts.
  screen->Fill(0, 0, screen->columns(), U' ', Title);
  RowWriter title(screen, 0, glyphs);
  title.Right(ui.ClockText, Title);
  if (!ui.PausedAt.empty()) title.Right("PAUSED at " + ui.PausedAt, Title);
  std::string text = " kovrelctl top: instance \"" + ui.Instance + "\"";
  if (!ui.Access.empty()) text += " (" + ui.Access + ")";
  title.Left(text, Title, 0, 0);

  const std::optional<TopReading>& last = model.Last();
  screen->Put(1, 1, "Network", Label);
  screen->Put(2, 1, "Status", Label);
  screen->Put(3, 1, "Signal", Label);
  screen->Put(4, 1, "Host", Label);
  // The branches for a present host read `last` without a check, so HostPresent() must not be true
  // before there is a reading.
  const bool present = model.HostPresent();
  const Absence absence = AbsenceOf(model.State());
  if (last) {
    // A gone host's values stay in view, in their own colour, as old.
    const CellStyle cell = !present                  ? Old
                           : model.CellHighlighted() ? Warn
                                                     : Plain;
    RowWriter network(screen, 1, glyphs);
    network.Left(last->NetworkName, cell, 0, LabelWidth);
    network.Left(RadioModeName(last->NetworkMode), cell);
    network.Left("PLMN " + last->Plmn, cell);
    network.Left("LAC " + last->Lac, cell);
    network.Left("cell " + last->CellId, cell);
  }
  // The state goes in before the message, so a narrow screen cuts the message and keeps the state.
  RowWriter status(screen, 2, glyphs);
  if (!present) {
    status.Right(absence.Banner, absence.Style);
  } else if (model.Online()) {
    status.Right("online " + HumanDuration(last->OnlineSeconds), Good);
  } else {
    status.Right("offline " + HumanDuration(last->OfflineSeconds), Bad);
  }
  if (last) status.Left(last->Message, present ? Plain : Old, 0, LabelWidth);

  if (last) {
    RowWriter signal(screen, 3, glyphs);
    const CellStyle value = present ? Plain : Old;
    // The bar shrinks with the screen to leave 24 cells for the numbers: 20 cells from 54 columns
    // on, 16 at 50, none at 34 or fewer.
    const int bar = std::clamp(screen->columns() - LabelWidth - 24, 0, 20);
    // The range is checked before the bar is computed: a larger value would fill cells beyond its
    // end.
    if (last->SignalPercent <= SignalPercentMax) {
      const int percent = last->SignalPercent;
      // Rounds to the nearest cell: in a bar of 20, 47 % gives 990 / 100 = 9 cells and 48 % gives
      // 1010 / 100 = 10.
      const int filled = (percent * bar + 50) / 100;
      const CellStyle tone = !present        ? Old
                             : percent >= 60 ? Good
                             : percent >= 30 ? Warn
                                             : Bad;
      screen->Fill(3, LabelWidth, filled, glyphs.Full, tone);
      screen->Fill(3, LabelWidth + filled, bar - filled, glyphs.Empty);
      // The bar is filled behind the writer's back, so the number needs its column given: with a
      // bar of 20 in columns 10 to 29 it starts at 31.
      signal.Left(Percent(percent), value, 0, LabelWidth + bar + 1);
    } else {
      signal.Left(DecimalText(last->SignalPercent) + ": out of range",
                  present ? Bad : Old, 0, LabelWidth);
    }
    signal.Left(DecimalText(last->SignalDbm) + " dBm", value);
    const Peaks& peaks = model.peaks();
    if (peaks.SignalMin && peaks.SignalMax) {
      signal.Left("min " + Percent(*peaks.SignalMin) + "  max " +
                      Percent(*peaks.SignalMax),
                  Plain, 3);
    }
  }

  RowWriter host(screen, 4, glyphs);
  // Absence comes before a stall, so a stopped counter is reported just for a host that is still
  // there.
  if (!present) {
    std::string line = absence.Line;
    if (last) {
      line += " (last seen " + Stamp(model.LastSeenClock(), ui.Today) + ")";
    }
    host.Left(line, absence.Style, 0, LabelWidth);
  } else if (model.StalledSeconds()) {
    host.Left(
        "counter " + DecimalText(last->ProcessCounter) + " stopped " +
            HumanDuration(static_cast<std::uint64_t>(*model.StalledSeconds())) +
            " ago",
        Bad, 0, LabelWidth);
  } else {
    host.Left("counter " + DecimalText(last->ProcessCounter) + ", counting",
              Good, 0, LabelWidth);
  }
}

/// A graph with its scale at the left: `top_text` on its first row, `zero`
/// on its last.
void DrawScaledGraph(const RateHistory& history, std::uint32_t top,
                     const std::string& top_text, const std::string& zero,
                     int row, int rows, const Glyphs& glyphs, Screen* screen) {
  // Leaves the last column blank, as RowWriter does: 80 columns give a graph of 68 cells in
  // columns 11 to 78.
  const int width = screen->columns() - 1 - AxisWidth;
  // Right-aligned to end in column 9, with column 10 blank before the graph: "100 %" starts at
  // column 5. Holding the width to 10 keeps the start from going below column 0.
  screen->PutWithin(row, AxisWidth - 1 - std::min(DisplayWidth(top_text), 10),
                    10, top_text, Plain, glyphs.More);
  // In a graph of one row the zero would land on the top value's row, so it is left out.
  if (rows > 1) {
    screen->Put(row + rows - 1, AxisWidth - 1 - DisplayWidth(zero), zero);
  }
  DrawGraph(history, top, row, AxisWidth, width, rows, Graph, screen, glyphs);
}

/// How long `samples` frames last, for a graph's label.
std::string Span(std::size_t samples, double frame_seconds) {
  // For example, 68 samples at half a second a frame make 34 seconds.
  return "last " + HumanDuration(static_cast<std::uint64_t>(
                       RoundToInt64(samples * frame_seconds)));
}

/// The right end of a graph's label line: how long the graph reaches back,
/// and the key to its points from the recording and to its gaps while some
/// are in view.
void GraphSpan(const RateHistory& history, std::size_t shown,
               double frame_seconds, const Glyphs& glyphs, RowWriter* line) {
  // The span is written first and so stands at the edge, with the keys to its left. The callers
  // write the label and its numbers after this, into the room that remains.
  line->Right(Span(shown, frame_seconds), Plain);
  const auto key = [line](char32_t mark, const char* text, CellStyle style) {
    std::string entry;
    AppendUtf8(mark, &entry);
    line->Right(entry + text, style);
  };
  if (history.RecordedInLast(shown)) {
    key(glyphs.Recorded, " recorded", RecordedGraph);
  }
  if (history.GapInLast(shown)) key(glyphs.Gap, " no data", GapMark);
}

/// The label line of one rate and its graph below it; returns the next row.
int DrawRate(const char* name, const RateHistory& history,
             std::optional<std::uint32_t> now, const RateStats& stats, int row,
             int graph_rows, double frame_seconds, const TopUi& ui,
             const Glyphs& glyphs, Screen* screen) {
  const int width = screen->columns() - 1 - AxisWidth;
  // The same count that DrawGraph takes from this width, so the span, the keys and the scale speak
  // of exactly the samples in view.
  const std::size_t shown = std::min<std::size_t>(width, history.size());
  // The scale follows the highest sample in view, so it can drop when a peak moves out at the
  // left, while the "peak" on the label line comes from the separate statistics.
  const std::uint32_t top = history.MaxOfLast(shown);
  RowWriter line(screen, row, glyphs);
  GraphSpan(history, shown, frame_seconds, glyphs, &line);
  line.Left(name, Label, 0, 1);
  line.Left(now ? Rate(*now, ui.Bits) : "-", Label, 1);
  // Without a mean there is nothing to sum up, and average, minimum and peak are left out
  // together.
  if (const std::optional<double> mean = stats.Mean()) {
    line.Left(
        "avg " + Rate(static_cast<std::uint64_t>(RoundToInt64(*mean)), ui.Bits),
        Plain, 3);
    line.Left("min " + Rate(stats.Min.value_or(0), ui.Bits));
    line.Left("peak " + Rate(stats.Max, ui.Bits));
  }
  DrawScaledGraph(history, top, Rate(top, ui.Bits), "0", row + 1, graph_rows,
                  glyphs, screen);
  return row + 1 + graph_rows;
}

int DrawSignal(const TopModel& model, int row, int graph_rows,
               const Glyphs& glyphs, Screen* screen) {
  const RateHistory& history = model.Signal();
  const int width = screen->columns() - 1 - AxisWidth;
  const std::size_t shown = std::min<std::size_t>(width, history.size());
  RowWriter line(screen, row, glyphs);
  GraphSpan(history, shown, model.FrameSeconds(), glyphs, &line);
  line.Left("Signal", Label, 0, 1);
  const std::optional<TopReading>& last = model.Last();
  // `last` is tested before it is read. A stopped host shows "-" because its last value says
  // nothing about the signal now.
  line.Left(!model.HostPresent() || model.StalledSeconds() || !last ? "-"
            : last->SignalPercent <= SignalPercentMax
                ? Percent(last->SignalPercent)
                : "out of range",
            Label, 1);
  // The scale is fixed, unlike that of the rates, so the same height means the same signal from
  // frame to frame.
  DrawScaledGraph(history, SignalPercentMax, "100 %", "0 %", row + 1,
                  graph_rows, glyphs, screen);
  return row + 1 + graph_rows;
}

/// The recording's billing cycle: its volume, the share of the quota and
/// where the pace leads, and when it was read. A narrow screen keeps the
/// numbers and leaves out the cycle's first day and the time of the read.
void DrawUsage(const TopUsage& usage, int row, const Glyphs& glyphs,
               Screen* screen) {
  const bool wide = screen->columns() >= 80;
  RowWriter line(screen, row, glyphs);
  // While the first read is awaited there is no time to show. Otherwise it goes in first, so that
  // it keeps its place at the edge.
  if (wide && usage.State != TopUsage::Status::Waiting) {
    line.Right("read " + usage.ReadAt, Plain);
  }
  switch (usage.State) {
    case TopUsage::Status::Waiting:
      line.Left("Cycle: reading the recording", Plain, 0, 1);
      return;
    case TopUsage::Status::Unreadable:
      line.Left("Cycle: recording unreadable: " + usage.Error, Bad, 0, 1);
      return;
    case TopUsage::Status::NotRecorded:
      line.Left("Cycle: nothing of this instance recorded", Warn, 0, 1);
      return;
    case TopUsage::Status::Known:
      break;
  }
  line.Left(wide ? "Cycle since " + usage.CycleStart + ":" : "Cycle:", Label, 0,
            1);
  line.Left(HumanVolumeKB(static_cast<std::uint64_t>(usage.VolumeKB)), Plain,
            1);
  // A quota of zero is treated like none here, which also keeps the division below from dividing
  // by zero.
  if (usage.QuotaKB && *usage.QuotaKB > 0) {
    // Multiplied first, as dividing first would give 0 for any volume below the quota. The
    // division cuts off: 799 of 1000 is 79 % and still good, 800 is 80 % and a warning.
    const std::int64_t share = usage.VolumeKB * 100 / *usage.QuotaKB;
    const CellStyle tone = share >= 100 ? Bad : share >= 80 ? Warn : Good;
    line.Left("of " + HumanVolumeKB(static_cast<std::uint64_t>(*usage.QuotaKB)),
              Plain, 1);
    line.Left(DecimalText(share) + " %", tone, 1);
  }
  if (usage.ProjectedKB) {
    // A forecast over the quota is a warning, not yet the alarm colour of a quota that is used up.
    const bool over = usage.QuotaKB && *usage.ProjectedKB > *usage.QuotaKB;
    line.Left("by end " +
                  HumanVolumeKB(static_cast<std::uint64_t>(*usage.ProjectedKB)),
              over ? Warn : Plain);
  }
}

void DrawHelp(Screen* screen) {
  static const char* const Lines[] = {
      "Keys",
      "",
      "q           quit (Ctrl+C too, but not while",
      "            a reply is awaited: it stops that)",
      ":           type a command for the host;",
      "            Enter sends it, Esc drops it",
      "Esc         stop waiting for a reply",
      "r           reset the peaks and ranges",
      "b           rates in bit/s or in B/s",
      "p           hold the picture, or go on",
      "Up, Down    scroll the events a line",
      "PgUp, PgDn  scroll the events a page",
      "Home, End   the oldest, the newest events",
      "Ctrl+L      draw the screen again",
      "Ctrl+Z      stop (fg goes on)",
      "?           show or hide these keys",
  };
  // Counted from the array, so a line added there makes the box taller by itself.
  const int count = static_cast<int>(sizeof Lines / sizeof Lines[0]);
  const int width = std::min(50, screen->columns());
  // A blank row above and below the text when there is room: 16 lines make 18 rows, which start at
  // row 3 of a 24-row screen. The bound on `top` keeps the title row uncovered.
  const int height = std::min(count + 2, screen->rows() - 1);
  const int top = std::max(1, (screen->rows() - height) / 2);
  const int left = std::max(0, (screen->columns() - width) / 2);
  for (int r = 0; r < height; ++r) {
    screen->Fill(top + r, left, width, U' ', Title);
  }
  // On a low screen the text may use the box's last row too: a height of 14 shows the first 13
  // lines, and the rest are left out.
  for (int i = 0; i < count && i + 2 < height + 1; ++i) {
    screen->PutWithin(top + 1 + i, left + 2, width - 3, Lines[i], Title);
  }
}

struct LogLine {
  // The stamp is empty on the rows that continue an event.
  std::string Stamp, Text;
  // The column of the text, kept per line because a stamp with its date is longer than one
  // without.
  int Indent;
  bool Alarm;
};

/// Every event as screen lines, the oldest first: a line of the text that
/// is too long goes on over more rows, below its text's first column.
std::vector<LogLine> LogLines(const std::deque<TopEvent>& events,
                              const std::string& today, int columns) {
  std::vector<LogLine> lines;
  for (const TopEvent& event : events) {
    const std::string stamp = Stamp(event.ClockText, today);
    const int indent = 1 + DisplayWidth(stamp) + 2;
    // At least two cells, so that a double-width character still fits. With one cell the loop
    // below would take nothing of it, `at` would stand still and the loop would not end.
    const int width = std::max(columns - 1 - indent, 2);
    bool first = true;
    std::size_t begin = 0;
    do {
      std::size_t end = event.Text.find('\n', begin);
      if (end == std::string::npos) end = event.Text.size();
      const std::string text = event.Text.substr(begin, end - begin);
      std::size_t at = 0;
      // Runs once even for an empty line, so that a blank line within an event keeps its row.
      do {
        std::string part;
        int cells = 0;
        while (at < text.size()) {
          std::size_t next = at;
          // Steps by whole characters, so that a break cannot split a UTF-8 sequence.
          NextCodePoint(text, &next);
          const int more = DisplayWidth(text.substr(at, next - at));
          if (cells + more > width) break;
          part += text.substr(at, next - at);
          cells += more;
          at = next;
        }
        lines.push_back({first ? stamp : "", part, indent, event.Alarm});
        first = false;
      } while (at < text.size());
      begin = end + 1;
    } while (begin <= event.Text.size());
  }
  return lines;
}

void DrawLog(const TopModel& model, TopUi* ui, int row, int rows,
             const Glyphs& glyphs, Screen* screen) {
  // Laid out anew in each frame, since the screen's width and today's date both change the lines.
  const std::vector<LogLine> lines =
      LogLines(model.Events(), ui->Today, screen->columns());
  const int total = static_cast<int>(lines.size());
  const int most = std::max(0, total - rows);
  // Written back to the state: Home sets a huge value, and without this the next Down would step
  // from there and seem to do nothing.
  ui->LogScroll = std::clamp(ui->LogScroll, 0, most);
  const int first = most - ui->LogScroll;

  screen->Fill(row, 0, screen->columns(), glyphs.Rule);
  RowWriter rule(screen, row, glyphs);
  if (ui->LogScroll > 0) {
    rule.Right(" " + DecimalText(ui->LogScroll) + " newer below; End ", Warn);
  }
  if (first > 0) rule.Right(" " + DecimalText(first) + " older ", Plain);
  rule.Left(" Events ", Label, 0, 2);
  ++row;
  for (int i = first; i < total && i < first + rows; ++i) {
    screen->Put(row, 1, lines[i].Stamp);
    // `row` moves on within this call, so the stamp has to be put before it.
    screen->PutWithin(row++, lines[i].Indent,
                      screen->columns() - 1 - lines[i].Indent, lines[i].Text,
                      lines[i].Alarm ? Bad : Plain, glyphs.More);
  }
}

void DrawBottom(const TopUi& ui, const Glyphs& glyphs, Screen* screen) {
  const int bottom = screen->rows() - 1, width = screen->columns() - 1;
  // The line being typed hides a wait, a wait hides a notice, and the key hints show when there is
  // none of these.
  if (ui.Typed) {
    // The end of a long line stays in sight, as it is typed.
    const std::string& typed = *ui.Typed;
    // The extra cell is the cursor's. With a width of 79 and 85 characters typed, 7 are dropped;
    // the last 78 are shown, and the cursor stands in column 78.
    const int over = DisplayWidth(typed) + 1 - width;
    // Uses a count of cells as a count of bytes, which holds because ApplyKey lets just printable
    // ASCII into the typed line.
    const std::string shown = over > 0 ? typed.substr(over) : typed;
    const int column = screen->Put(bottom, 0, shown, Plain);
    screen->Fill(bottom, column, 1, U' ', Title);  // the cursor
  } else if (!ui.Waiting.empty()) {
    screen->PutWithin(bottom, 1, width - 1, ui.Waiting, Warn, glyphs.More);
  } else if (!ui.Notice.empty()) {
    screen->PutWithin(bottom, 1, width - 1, ui.Notice, Warn, glyphs.More);
  } else {
    screen->PutWithin(bottom, 1, width - 1,
                      "q quit  : command  r reset peaks  ? keys", Label,
                      glyphs.More);
  }
}

}  // namespace

const Glyphs& GlyphsFor(bool ascii) {
  // Both sets are static, so the returned reference stays valid after the call.
  static const Glyphs Blocks{U'\u2588', U'\u2591', U'\u2500', U'\u2026',
                             U'\u2592', U'\u254C', true};
  // A set of glyphs, which hides the cell style of the same name within this function.
  static const Glyphs Plain{U'#', U'.', U'-', U'~', U'+', U'-', false};
  return ascii ? Plain : Blocks;
}

void DrawGraph(const RateHistory& history, std::uint32_t top, int row,
               int column, int width, int rows, CellStyle style, Screen* screen,
               const Glyphs& glyphs) {
  const std::size_t count = std::min<std::size_t>(width, history.size());
  // A short history stands at the right: 10 samples in a width of 68 from column 11 fill columns
  // 69 to 78.
  const int start = column + width - static_cast<int>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::uint32_t>& sample = history.Recent(count, i);
    const int at = start + static_cast<int>(i);
    if (!sample) {
      // A missing sample gets a mark on the bottom row, while a sample of zero stays blank, so the
      // two can be told apart.
      screen->Fill(row + rows - 1, at, 1, glyphs.Gap, GapMark);
      continue;
    }
    // Also keeps a scale of zero out of the division below.
    if (*sample == 0 || top == 0) continue;
    const bool recorded = history.Recorded(count, i);
    // Eighths of a cell over all rows; any traffic shows at least one.
    const long long level = std::max<long long>(
        1, static_cast<long long>(*sample) * rows * 8 / top);
    for (int r = 0; r < rows; ++r) {
      // The part of the level that reaches this row, counted from the foot. With 4 rows, a sample
      // of 55 and a top of 100 the level is 17: the two lowest rows are full, the third gets 1
      // eighth, and the top row stays blank.
      const long long fill = level - 8LL * (rows - 1 - r);
      if (fill <= 0) continue;
      char32_t block = recorded ? glyphs.Recorded : glyphs.Full;
      if (fill < 8) {
        // `fill` is 1 to 7 here, which gives U+2581 to U+2587, the lower blocks from one to seven
        // eighths. These replace the recorded glyph too, so in such a cell the colour alone tells
        // a recorded point.
        block = glyphs.Eighths ? static_cast<char32_t>(U'\u2580' + fill)
                : fill >= 4    ? U':'
                               : U'.';
      }
      screen->Fill(row + r, at, 1, block, recorded ? RecordedGraph : style);
    }
  }
}

void DrawTop(const TopModel& model, TopUi* ui, Screen* screen) {
  const int columns = screen->columns(), rows = screen->rows();
  const Glyphs& glyphs = GlyphsFor(ui->Ascii);
  // Returns before the layout below, whose fixed rows and columns count on this size; even the
  // help is not drawn.
  if (columns < TopMinColumns || rows < TopMinRows) {
    const std::string text = "Need " + DecimalText(TopMinColumns) + "x" +
                             DecimalText(TopMinRows) + "; q quits";
    screen->PutWithin(rows / 2, std::max(0, (columns - DisplayWidth(text)) / 2),
                      columns, text);
    return;
  }
  DrawHeader(model, *ui, glyphs, screen);

  // Fixed rows: five of the header, a blank, a label per graph, the volume,
  // the recording's cycle when asked for, the log's rule and the bottom
  // line. The graphs share two thirds of the rest, the log what remains;
  // the signal's graph comes from 24 rows on.
  const int graphs = rows >= 24 ? 3 : 2;
  // With 24 rows, three graphs and no cycle row, 12 rows are left. Each graph gets 12 * 2 / 3 / 3
  // = 2, and the log has the other 6.
  const int rest = rows - (9 + graphs + (ui->Usage ? 1 : 0));
  const int graph_rows = std::max(1, rest * 2 / 3 / graphs);
  const std::optional<TopReading>& last = model.Last();
  // A stopped host's rates are its last ones, not the link's now.
  const bool counting = model.HostPresent() && !model.StalledSeconds();
  int row = 6;
  row = DrawRate(
      "Down", model.Down(),
      counting ? std::optional<std::uint32_t>(last->DownSpeed) : std::nullopt,
      model.peaks().Down, row, graph_rows, model.FrameSeconds(), *ui, glyphs,
      screen);
  row = DrawRate(
      "Up", model.Up(),
      counting ? std::optional<std::uint32_t>(last->UpSpeed) : std::nullopt,
      model.peaks().Up, row, graph_rows, model.FrameSeconds(), *ui, glyphs,
      screen);
  if (graphs == 3) row = DrawSignal(model, row, graph_rows, glyphs, screen);
  RowWriter volume(screen, row++, glyphs);
  volume.Left("Moved while watching: " + HumanVolumeKB(model.WatchedVolumeKB()),
              Plain, 0, 1);
  // The same condition as in `rest`; the two must agree, or the log's share of the rows would be
  // off by one.
  if (ui->Usage) DrawUsage(*ui->Usage, row++, glyphs, screen);

  // The 2 rows taken off are the log's own rule and the bottom line.
  DrawLog(model, ui, row, rows - 2 - row, glyphs, screen);
  DrawBottom(*ui, glyphs, screen);
  if (ui->Help) DrawHelp(screen);
}

}  // namespace kovrel
