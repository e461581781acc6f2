#include "ctl/top/top_layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ctl/top/top_units.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

constexpr CellStyle Plain{};
constexpr CellStyle Label{Tint::None, true, false};
constexpr CellStyle Title{Tint::None, true, true};
constexpr CellStyle Good{Tint::Green, false, false};
constexpr CellStyle Warn{Tint::Yellow, true, false};
constexpr CellStyle Bad{Tint::Red, true, false};
constexpr CellStyle Graph{Tint::Cyan, false, false};

constexpr CellStyle Old{Tint::Cyan, false, false};

constexpr int LabelWidth = 10;

/// Each state without values in its own words and colour: a host that is
/// not there is not a host that died, nor one we may not read.
struct Absence {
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
    default:
      return {"NO ACCESS", "the system failed to open it (kovrelctl check)",
              Bad};
  }
}

/// Text at the right edge of a row, ending one cell before it.
void PutRight(Screen* screen, int row, const std::string& text,
              CellStyle style) {
  screen->Put(row, screen->columns() - 1 - CellCount(text), text, style);
}

std::string Percent(std::uint8_t value) { return DecimalText(value) + " %"; }

void DrawHeader(const TopModel& model, const TopUi& ui, Screen* screen) {
  screen->Fill(0, 0, screen->columns(), U' ', Title);
  std::string title = " kovrelctl top: instance \"" + ui.Instance + "\"";
  if (!ui.Access.empty()) title += " (" + ui.Access + ")";
  screen->Put(0, 0, title, Title);
  PutRight(screen, 0, ui.ClockText, Title);

  const std::optional<TopReading>& last = model.Last();
  screen->Put(1, 1, "Network", Label);
  screen->Put(2, 1, "Status", Label);
  screen->Put(3, 1, "Signal", Label);
  screen->Put(4, 1, "Host", Label);
  const bool present = model.HostPresent();
  const Absence absence = AbsenceOf(model.State());
  if (last) {
    // A gone host's values stay in view, in their own colour, as old.
    const CellStyle cell = !present                  ? Old
                           : model.CellHighlighted() ? Warn
                                                     : Plain;
    int column = screen->Put(1, LabelWidth, last->NetworkName, cell);
    column = screen->Put(1, column + 2, RadioModeName(last->NetworkMode), cell);
    column = screen->Put(1, column + 2, "PLMN " + last->Plmn, cell);
    column = screen->Put(1, column + 2, "LAC " + last->Lac, cell);
    screen->Put(1, column + 2, "cell " + last->CellId, cell);
    screen->Put(2, LabelWidth, last->Message, present ? Plain : Old);
  }
  if (!present) {
    PutRight(screen, 2, absence.Banner, absence.Style);
  } else if (model.Online()) {
    PutRight(screen, 2, "online " + HumanDuration(last->OnlineSeconds), Good);
  } else {
    PutRight(screen, 2, "offline " + HumanDuration(last->OfflineSeconds), Bad);
  }

  if (last) {
    const int bar = std::min(20, screen->columns() - LabelWidth - 24);
    const std::uint8_t percent =
        std::min<std::uint8_t>(last->SignalPercent, 100);
    const int filled = (percent * bar + 50) / 100;
    const CellStyle tone = !present        ? Old
                           : percent >= 60 ? Good
                           : percent >= 30 ? Warn
                                           : Bad;
    screen->Fill(3, LabelWidth, filled, U'\u2588', tone);
    screen->Fill(3, LabelWidth + filled, bar - filled, U'\u2591');
    const CellStyle value = present ? Plain : Old;
    int column = screen->Put(3, LabelWidth + bar + 1, Percent(percent), value);
    column = screen->Put(3, column + 2, DecimalText(last->SignalDbm) + " dBm",
                         value);
    const Peaks& peaks = model.peaks();
    if (peaks.SignalMin && peaks.SignalMax) {
      screen->Put(3, column + 3,
                  "min " + Percent(*peaks.SignalMin) + "  max " +
                      Percent(*peaks.SignalMax));
    }
  }

  if (!present) {
    std::string line = absence.Line;
    if (last) line += " (last seen " + model.LastSeenClock() + ")";
    screen->Put(4, LabelWidth, line, absence.Style);
  } else if (model.StalledSeconds()) {
    screen->Put(
        4, LabelWidth,
        "counter " + DecimalText(last->ProcessCounter) + " stopped " +
            HumanDuration(static_cast<std::uint64_t>(*model.StalledSeconds())) +
            " ago",
        Bad);
  } else {
    screen->Put(4, LabelWidth,
                "counter " + DecimalText(last->ProcessCounter) + ", counting",
                Good);
  }
}

/// The label line of one rate and its graph below it; returns the next row.
int DrawRate(const char* name, const RateHistory& history,
             std::optional<std::uint32_t> now, std::uint32_t peak, int row,
             int graph_rows, double frame_seconds, Screen* screen) {
  const int width = screen->columns() - 2;
  const std::uint32_t top =
      history.MaxOfLast(std::min<std::size_t>(width, history.size()));
  int column = screen->Put(row, 1, name, Label);
  column = screen->Put(row, column + 1, now ? HumanRate(*now) : "-", Label);
  column = screen->Put(row, column + 3, "peak " + HumanRate(peak));
  const auto span = static_cast<std::uint64_t>(std::lround(
      std::min<std::size_t>(width, history.size()) * frame_seconds));
  PutRight(screen, row,
           "graph: " + HumanDuration(span) + ", top " + HumanRate(top), Plain);
  DrawGraph(history, top, row + 1, 1, width, graph_rows, Graph, screen);
  return row + 1 + graph_rows;
}

void DrawHelp(Screen* screen) {
  static const char* const Lines[] = {
      "Keys",
      "",
      "q, Ctrl+C   quit",
      ":           type a command for the host;",
      "            Enter sends it, Esc drops it",
      "r           reset the peaks and signal range",
      "?           show or hide these keys",
  };
  const int width = 48, height = 9;
  const int top = std::max(1, (screen->rows() - height) / 2);
  const int left = std::max(0, (screen->columns() - width) / 2);
  for (int r = 0; r < height; ++r) {
    screen->Fill(top + r, left, width, U' ', Title);
  }
  int r = top + 1;
  for (const char* line : Lines) screen->Put(r++, left + 2, line, Title);
}

}  // namespace

void DrawGraph(const RateHistory& history, std::uint32_t top, int row,
               int column, int width, int rows, CellStyle style,
               Screen* screen) {
  const std::size_t count = std::min<std::size_t>(width, history.size());
  const int start = column + width - static_cast<int>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::uint32_t>& sample = history.Recent(count, i);
    if (!sample || *sample == 0 || top == 0) continue;
    // Eighths of a cell over all rows; any traffic shows at least one.
    const long long level = std::max<long long>(
        1, static_cast<long long>(*sample) * rows * 8 / top);
    for (int r = 0; r < rows; ++r) {
      const long long fill = level - 8LL * (rows - 1 - r);
      if (fill <= 0) continue;
      const char32_t block =
          fill >= 8 ? U'\u2588' : static_cast<char32_t>(U'\u2580' + fill);
      screen->Fill(row + r, start + static_cast<int>(i), 1, block, style);
    }
  }
}

void DrawTop(const TopModel& model, const TopUi& ui, Screen* screen) {
  const int columns = screen->columns(), rows = screen->rows();
  if (columns < TopMinColumns || rows < TopMinRows) {
    const std::string text = "Need " + DecimalText(TopMinColumns) + "x" +
                             DecimalText(TopMinRows) + "; q quits";
    screen->Put(rows / 2, std::max(0, (columns - CellCount(text)) / 2), text);
    return;
  }
  DrawHeader(model, ui, screen);

  // Fixed rows: five of the header, a blank, two rate labels, the volume,
  // the log's rule and the bottom line. The graphs take a third of the rest
  // each (at most eight rows), the log what remains.
  const int graph_rows = std::clamp((rows - 11) / 3, 1, 8);
  const std::optional<TopReading>& last = model.Last();
  const bool present = model.HostPresent();
  int row = 6;
  row = DrawRate(
      "Down", model.Down(),
      present ? std::optional<std::uint32_t>(last->DownSpeed) : std::nullopt,
      model.peaks().Down, row, graph_rows, model.FrameSeconds(), screen);
  row = DrawRate(
      "Up", model.Up(),
      present ? std::optional<std::uint32_t>(last->UpSpeed) : std::nullopt,
      model.peaks().Up, row, graph_rows, model.FrameSeconds(), screen);
  screen->Put(
      row++, 1,
      "Moved while watching: " + HumanVolumeKB(model.WatchedVolumeKB()));

  screen->Fill(row, 0, columns, U'\u2500');
  screen->Put(row++, 2, " Events ", Label);
  // The newest events at the bottom; a long one goes on over more rows,
  // below its text's first column.
  const int log_rows = rows - 1 - row;
  struct LogLine {
    std::string Clock, Text;
    int Indent;
    bool Alarm;
  };
  std::vector<LogLine> lines;
  const std::deque<TopEvent>& events = model.Events();
  for (auto event = events.rbegin();
       event != events.rend() && static_cast<int>(lines.size()) < log_rows;
       ++event) {
    const int indent = 1 + CellCount(event->ClockText) + 2;
    const int width = std::max(columns - indent, 1);
    std::vector<LogLine> parts;
    std::size_t at = 0;
    do {
      std::string part;
      for (int cells = 0; at < event->Text.size() && cells < width; ++cells) {
        const std::size_t start = at;
        NextCodePoint(event->Text, &at);
        part += event->Text.substr(start, at - start);
      }
      parts.push_back(
          {parts.empty() ? event->ClockText : "", part, indent, event->Alarm});
    } while (at < event->Text.size());
    lines.insert(lines.begin(), parts.begin(), parts.end());
  }
  const int skipped = std::max(0, static_cast<int>(lines.size()) - log_rows);
  for (std::size_t i = skipped; i < lines.size(); ++i) {
    screen->Put(row, 1, lines[i].Clock);
    screen->Put(row++, lines[i].Indent, lines[i].Text,
                lines[i].Alarm ? Bad : Plain);
  }

  const int bottom = rows - 1;
  if (ui.Typed) {
    const int column = screen->Put(bottom, 0, *ui.Typed, Plain);
    screen->Fill(bottom, column, 1, U' ', Title);  // the cursor
  } else if (!ui.Notice.empty()) {
    screen->Put(bottom, 1, ui.Notice, Warn);
  } else {
    screen->Put(bottom, 1, "q quit  : command  r reset peaks  ? keys", Label);
  }
  if (ui.Help) DrawHelp(screen);
}

}  // namespace kovrel
