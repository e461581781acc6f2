/*
 * Checks the drawn live view cell by cell, without a terminal: samples are fed into a TopModel,
 * DrawTop or DrawGraph paints it into an in-memory Screen, and the tests compare the text and
 * style of its cells. The helpers form one chain, from made-up readings to a watched model, to a
 * drawn screen, to a list of row strings that can be searched. Many expected strings are worked
 * out from the layout's widths and from the steady series of rates, so a change to either moves
 * several tests at once. Time comes from made-up clock points that must go on from where the
 * model's last sample stood.
 */
#include "ctl/top/top_layout.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

// The fixed values return in the expected rows: 48213 is shown as "48.2 kB/s" and 3725 seconds (1
// h 2 min 5 s) as "1h 02m". Only the counter and the download rate vary between calls.
TopReading Reading(std::uint32_t counter, std::uint32_t down) {
  TopReading r;
  r.ProcessCounter = counter;
  r.OnlineSeconds = 3725;
  r.UpSpeed = 48213;
  r.DownSpeed = down;
  r.NetworkMode = 2;
  r.SignalPercent = 61;
  r.SignalDbm = -75;
  r.NetworkName = "Demo Mobile";
  r.Plmn = "26201";
  r.Lac = "1A2B";
  r.CellId = "3C4D";
  r.Message = "Connected to Demo Mobile";
  return r;
}

/// A model of `frames` seconds whose download rate climbs by 1000 a frame.
TopModel Watched(int frames) {
  TopModel model(1.0);
  // Starts at the clock's epoch, and the loop steps before it observes, so the last sample lies at
  // `frames` seconds. Tests that add samples afterwards go on from there, e.g. at second 11 after
  // Watched(10).
  Heartbeat::Clock::time_point t;
  for (int i = 0; i < frames; ++i) {
    t += std::chrono::seconds(1);
    // Each frame carries the same clock text, which is why a host that goes away later is reported
    // as last seen at 12:00:00.
    model.Observe({t, "12:00:00", InstanceState::Up, 0.0,
                   Reading(i + 1, 1000u * (i + 1))});
  }
  return model;
}

// Leaves the other fields at their defaults: the log follows its newest line, rates are in bytes,
// and with no Usage set there is no cycle row.
TopUi Ui(const char* instance, const char* access, const char* clock) {
  TopUi ui;
  ui.Instance = instance;
  ui.Access = access;
  ui.ClockText = clock;
  return ui;
}

// RowText leaves out the blanks at a row's end, so the expected strings stop at the last visible
// character. The strings are UTF-8: an offset into one equals a screen column only while the text
// before it is ASCII.
std::vector<std::string> Rows(const Screen& screen) {
  std::vector<std::string> rows;
  for (int r = 0; r < screen.rows(); ++r) rows.push_back(screen.RowText(r));
  return rows;
}

// Gives the first matching row, or -1. Callers that want the row below add 1, so a missing text
// becomes row 0 and has to be ruled out before the row is used.
int Find(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].find(text) != std::string::npos) return static_cast<int>(r);
  }
  return -1;
}

TEST(TopLayoutTest, An80x24ScreenShowsEverything) {
  const TopModel model = Watched(300);
  TopUi ui = Ui("7", "ALL", "12:00:05");
  Screen screen(80, 24);
  DrawTop(model, &ui, &screen);
  const std::vector<std::string> rows = Rows(screen);
  // The left part is 34 cells, then 37 blanks and 8 cells of clock: 79 in all, so the last column
  // stays blank. The other right-aligned texts end at the same place.
  EXPECT_EQ(rows[0], " kovrelctl top: instance \"7\" (ALL)" +
                         std::string(37, ' ') + "12:00:05");
  EXPECT_EQ(rows[1],
            " Network  Demo Mobile  UMTS  PLMN 26201  LAC 1A2B  cell 3C4D");
  EXPECT_NE(rows[2].find("online 1h 02m"), std::string::npos);
  EXPECT_NE(rows[3].find("61 %  -75 dBm   min 61 %  max 61 %"),
            std::string::npos);
  EXPECT_EQ(rows[4], " Host     counter 300, counting");
  // The figures cover all 300 samples, not just those in view: the mean of 1000 to 300000 is
  // 150500, shown as 151 kB/s, and the minimum is the very first sample. The graph itself has 80 -
  // 11 - 1 = 68 columns at one sample each, hence "last 1m 08s".
  EXPECT_EQ(rows[6],
            " Down 300 kB/s   avg 151 kB/s  min 1.00 kB/s  peak 300 kB/s" +
                std::string(9, ' ') + "last 1m 08s");
  EXPECT_EQ(rows[7].substr(0, 11), "  300 kB/s ");  // the graph's scale
  EXPECT_NE(Find(rows, " Up 48.2 kB/s"), -1);
  EXPECT_EQ(rows[23], " q quit  : command  r reset peaks  ? keys");
  // The host's appearance is the one event so far, so it stands directly below the log's heading.
  EXPECT_EQ(Find(rows, "host found"), Find(rows, "Events") + 1);
}

TEST(TopLayoutTest, AResizeWidensTheGraphsAndGrowsThem) {
  // 400 samples are enough for the widest case: 400 columns leave 400 - 11 - 1 = 388 for the
  // graph, so its left edge still holds a sample.
  const TopModel model = Watched(400);
  TopUi ui = Ui("7", "ALL", "12:00:05");
  for (auto [columns, rows, graph_rows] :
       {std::tuple{80, 24, 2}, std::tuple{200, 60, 10},
        std::tuple{400, 150, 30}, std::tuple{40, 16, 1}}) {
    SCOPED_TRACE(columns);
    Screen screen(columns, rows);
    DrawTop(model, &ui, &screen);
    const std::vector<std::string> lines = Rows(screen);
    const int down = Find(lines, " Down ");
    const int up = Find(lines, " Up ");
    // The graph fills the rows between its own label and the next one, so the distance between the
    // labels gives its height.
    EXPECT_EQ(up - down - 1, graph_rows);
    // The newest sample at the right edge, the oldest shown at the left:
    // the rate climbs, so the bottom row is full across and the top row
    // of the graph holds only the newest samples.
    const int bottom = down + graph_rows;
    const int axis = 11;  // the scale's cells
    EXPECT_EQ(screen.At(bottom, axis - 1).Char, U' ');
    for (int c = axis; c < columns - 1; ++c) {
      ASSERT_NE(screen.At(bottom, c).Char, U' ') << c;
    }
    // The newest sample is also the largest and sets the scale, so its column reaches the top row
    // in full.
    EXPECT_EQ(screen.At(down + 1, columns - 2).Char, U'\u2588');
    // Two rows are too coarse for this check. At 80 columns the oldest sample in view is 333 of
    // 400 kB/s, which already reaches the upper half. At 200 columns it is 213, far below the top
    // tenth that the highest of ten rows stands for.
    if (graph_rows > 2) {
      EXPECT_EQ(screen.At(down + 1, axis).Char, U' ');
    }
    // In a graph of one row the top and the foot of the scale share that row, so the zero is
    // looked for from two rows on.
    if (graph_rows > 1) {
      EXPECT_EQ(screen.At(bottom, axis - 2).Char, U'0');
    }
    // The signal's graph from 24 rows on.
    EXPECT_EQ(Find(lines, " Signal 61 %") != -1, rows >= 24);
    EXPECT_EQ(lines.back().find(" q quit"), 0u);
  }
}

TEST(TopLayoutTest, ATooSmallScreenSaysSo) {
  // One column below the minimum while the rows just suffice, so the width alone brings up the
  // message. Its 19 characters are centred: (39 - 19) / 2 = 10 blanks before it, on the middle
  // row.
  Screen screen(39, 16);
  TopUi ui;
  DrawTop(Watched(3), &ui, &screen);
  EXPECT_EQ(screen.RowText(8), "          Need 40x16; q quits");
}

TEST(TopLayoutTest, AGoneHostKeepsItsLastValuesAndSaysSo) {
  TopModel model = Watched(10);
  // Second 11 follows the ten seconds of Watched(10). The reading is empty, so whatever the view
  // still shows of the network must come from the samples before it.
  model.Observe({Heartbeat::Clock::time_point(std::chrono::seconds(11)),
                 "12:00:11", InstanceState::Gone, std::nullopt, TopReading()});
  Screen screen(80, 24);
  TopUi ui_screen = Ui("7", "", "12:00:11");
  DrawTop(model, &ui_screen, &screen);
  const std::vector<std::string> rows = Rows(screen);
  EXPECT_NE(rows[1].find("Demo Mobile"), std::string::npos);
  EXPECT_NE(rows[2].find("HOST GONE"), std::string::npos);
  EXPECT_EQ(rows[4],
            " Host     gone; waiting for a host under the name (last seen "
            "12:00:00)");
  // The old values look old: not in the colours of a live host's.
  const int network = static_cast<int>(rows[1].find("Demo Mobile"));
  EXPECT_EQ(screen.At(1, network).Style.Colour, Tint::Cyan);
  EXPECT_EQ(screen.At(2, static_cast<int>(rows[2].find("HOST GONE"))).Style,
            (CellStyle{Tint::Red, true, false}));
  // The current rate turns into a dash, while the figures gathered earlier stay in the row.
  EXPECT_EQ(rows[6].substr(0, 13), " Down -   avg");
  EXPECT_NE(Find(rows, "12:00:11  host gone"), -1);
}

TEST(TopLayoutTest, EachStateWithoutAHostHasItsOwnBanner) {
  const struct {
    InstanceState State;
    const char* Banner;
    Tint Colour;
  } cases[] = {
      {InstanceState::NeverSeen, "NO HOST", Tint::Yellow},
      {InstanceState::Gone, "HOST GONE", Tint::Red},
      {InstanceState::Starting, "STARTING", Tint::Yellow},
      {InstanceState::AccessDenied, "ACCESS DENIED", Tint::Red},
      {InstanceState::Unusable, "UNUSABLE", Tint::Red},
  };
  for (const auto& c : cases) {
    TopModel model(1.0);
    // The model gets this one observation and no reading, so the banner depends on the state
    // alone.
    model.Observe({Heartbeat::Clock::time_point(), "12:00:00", c.State,
                   std::nullopt, TopReading()});
    Screen screen(80, 24);
    TopUi ui = Ui("7", "", "12:00:00");
    DrawTop(model, &ui, &screen);
    const std::vector<std::string> rows = Rows(screen);
    const std::size_t at = rows[2].find(c.Banner);
    // Has to stop the test on a miss, since the offset is used as a screen column next.
    ASSERT_NE(at, std::string::npos) << c.Banner;
    EXPECT_EQ(screen.At(2, static_cast<int>(at)).Style.Colour, c.Colour);
    // Only a host that was there and left may be called gone; the other states must not borrow the
    // word.
    EXPECT_EQ(rows[2].find("GONE") != std::string::npos,
              c.State == InstanceState::Gone)
        << c.Banner;
  }
}

TEST(TopLayoutTest, ALongEventGoesOnBelowItsTextAndTheNewestAreShown) {
  TopModel model = Watched(3);  // "host found" first
  // Makes an event of three rows at 40 columns. The first has 18 cells of time and "reply: " and
  // so room for 21 x; the next are indented by 11 and hold 28. The 70 x split into 21 + 28 + 21,
  // and END follows in the third row. With "host found" the log has four lines for three rows,
  // hence "1 older".
  model.Note("12:00:09", "reply: " + std::string(70, 'x') + "END");
  Screen screen(40, 16);  // one graph row each: the log has three rows
  TopUi ui_screen = Ui("7", "ALL", "12:00:09");
  DrawTop(model, &ui_screen, &screen);
  std::vector<std::string> rows = Rows(screen);
  EXPECT_NE(rows[11].find(" Events "), std::string::npos);
  EXPECT_NE(rows[11].find(" 1 older "), std::string::npos);
  EXPECT_EQ(rows[12], " 12:00:09  reply: " + std::string(21, 'x'));
  EXPECT_EQ(rows[13], std::string(11, ' ') + std::string(28, 'x'));
  EXPECT_EQ(rows[14], std::string(11, ' ') + std::string(21, 'x') + "END");
  EXPECT_EQ(rows[15].substr(0, 7), " q quit");

  model.Note("12:00:10", "next");
  Screen later(40, 16);
  TopUi ui_later = Ui("7", "ALL", "12:00:10");
  DrawTop(model, &ui_later, &later);
  rows = Rows(later);
  // Five lines now compete for three rows, so the view starts in the middle of the wrapped event:
  // scrolling counts drawn lines, not events.
  EXPECT_EQ(rows[12], std::string(11, ' ') + std::string(28, 'x'));
  EXPECT_EQ(rows[14], " 12:00:10  next");

  // Scrolled up by one, the older line comes back and the rule says so.
  ui_later.LogScroll = 1;
  Screen scrolled(40, 16);
  DrawTop(model, &ui_later, &scrolled);
  rows = Rows(scrolled);
  EXPECT_EQ(rows[12], " 12:00:09  reply: " + std::string(21, 'x'));
  EXPECT_NE(rows[11].find("1 newer below"), std::string::npos);
  ui_later.LogScroll = 99;  // held to the oldest line
  DrawTop(model, &ui_later, &scrolled);
  // DrawTop writes the held value back into the TopUi. Five lines less the three in view leave 2
  // as the furthest scroll.
  EXPECT_EQ(ui_later.LogScroll, 2);
}

TEST(TopLayoutTest, OutOfRangeBitsAndDatesAreShownAsTheyAre) {
  TopModel model(1.0);
  TopReading r = Reading(1, 1000);
  // Cannot be a percentage. The row shows the number as it came and says so, without a minimum or
  // maximum, and still gives the dBm value.
  r.SignalPercent = 255;
  model.Observe({Heartbeat::Clock::time_point(std::chrono::seconds(1)),
                 "2026-12-17 23:59:59", InstanceState::Up, 0.0, r});
  // The two events fall on either side of midnight. With Today set to the second date, the first
  // event has to keep its date in the log.
  model.Note("2026-12-18 00:00:01", "after midnight");
  TopUi ui = Ui("7", "ALL", "00:00:02");
  ui.Today = "2026-12-18";
  ui.Bits = true;
  Screen screen(80, 24);
  DrawTop(model, &ui, &screen);
  const std::vector<std::string> rows = Rows(screen);
  EXPECT_EQ(rows[3], " Signal   255: out of range  -75 dBm");
  // 1000 bytes per second times 8 gives 8.00 kbit/s.
  EXPECT_EQ(rows[6].substr(0, 17), " Down 8.00 kbit/s");
  EXPECT_NE(Find(rows, " 2026-12-17 23:59:59  host found"), -1);
  EXPECT_NE(Find(rows, " 00:00:01  after midnight"), -1);
}

TEST(TopLayoutTest, TheTypedLineAndTheKeysTakeTheirPlaces) {
  const TopModel model = Watched(3);
  TopUi ui = Ui("7", "ALL", "12:00:05");
  ui.Typed = ":status";
  Screen screen(80, 24);
  DrawTop(model, &ui, &screen);
  EXPECT_EQ(screen.RowText(23), ":status");
  // The seven characters of ":status" take columns 0 to 6, so the reversed cell at 7 is the
  // cursor.
  EXPECT_TRUE(screen.At(23, 7).Style.Reverse);  // where the next key goes

  ui.Typed.reset();
  ui.Help = true;
  // A new screen, because DrawTop expects to start from a blank one.
  Screen help(80, 24);
  DrawTop(model, &ui, &help);
  EXPECT_NE(Find(Rows(help), "q           quit"), -1);
}

// The quota and the projection are optional on their own, so a row can have a quota without a
// projected end. The units are decimal: 1234567 kB is shown as 1.23 GB.
TopUsage KnownUsage(std::int64_t volume_kb, std::optional<std::int64_t> quota,
                    std::optional<std::int64_t> projected) {
  TopUsage usage;
  usage.State = TopUsage::Status::Known;
  usage.CycleStart = "2026-12-01";
  usage.VolumeKB = volume_kb;
  usage.QuotaKB = quota;
  usage.ProjectedKB = projected;
  usage.ReadAt = "12:00:03";
  return usage;
}

std::vector<std::string> DrawnWithUsage(const TopModel& model,
                                        const TopUsage& usage, int columns,
                                        int rows) {
  TopUi ui = Ui("7", "ALL", "12:00:05");
  // Setting Usage at all is what brings up the cycle row; its State then decides the wording.
  ui.Usage = usage;
  Screen screen(columns, rows);
  DrawTop(model, &ui, &screen);
  return Rows(screen);
}

TEST(TopLayoutTest, TheRecordingsCycleHasARowOfItsOwnInEachState) {
  TopUsage unreadable;
  unreadable.State = TopUsage::Status::Unreadable;
  unreadable.Error = "database is locked";
  unreadable.ReadAt = "12:00:03";
  TopUsage absent;
  absent.State = TopUsage::Status::NotRecorded;
  absent.ReadAt = "12:00:03";
  const struct {
    TopUsage Usage;
    const char* Left;
    const char* Right;  // empty: nothing at the right
  } cases[] = {
      {TopUsage(), " Cycle: reading the recording", ""},
      {unreadable, " Cycle: recording unreadable: database is locked",
       "read 12:00:03"},
      {absent, " Cycle: nothing of this instance recorded", "read 12:00:03"},
      {KnownUsage(1234567, std::nullopt, std::nullopt),
       " Cycle since 2026-12-01: 1.23 GB", "read 12:00:03"},
      {KnownUsage(8500000, 10000000, 12000000),
       " Cycle since 2026-12-01: 8.50 GB of 10.0 GB 85 %  by end 12.0 GB",
       "read 12:00:03"},
      {KnownUsage(0, 10000000, std::nullopt),
       " Cycle since 2026-12-01: 0 kB of 10.0 GB 0 %", "read 12:00:03"},
  };
  const TopModel model = Watched(30);
  for (const auto& c : cases) {
    const std::vector<std::string> rows =
        DrawnWithUsage(model, c.Usage, 80, 24);
    // The cycle row stands directly below the totals. A missing totals row would give 0 here,
    // which the next check catches.
    const int row = Find(rows, "Moved while watching") + 1;
    ASSERT_GT(row, 0);
    const std::string& text = rows[row];
    SCOPED_TRACE(text);
    // rfind with position 0 matches at the start only, so this asks whether the row begins with
    // the text.
    EXPECT_EQ(text.rfind(c.Left, 0), 0u);
    if (*c.Right) {
      EXPECT_EQ(text.substr(text.size() - std::string(c.Right).size()),
                c.Right);
    } else {
      // Until the first read has finished there is no time to show, so the row must hold nothing
      // beyond the left text.
      EXPECT_EQ(text, c.Left);
    }
    // The added row must push the log down rather than cover its heading, and the keys must keep
    // the last row.
    EXPECT_NE(rows[row + 1].find("Events"), std::string::npos);
    EXPECT_EQ(rows[23], " q quit  : command  r reset peaks  ? keys");
  }
}

TEST(TopLayoutTest, TheCycleRowIsCutNeverOverlappedFromTheSmallestScreen) {
  const TopModel model = Watched(30);
  TopUsage unreadable;
  unreadable.State = TopUsage::Status::Unreadable;
  // Longer than the widest screen tried, so even 400 columns have to cut it.
  unreadable.Error = std::string(500, 'x');
  unreadable.ReadAt = "12:00:03";
  const TopUsage known = KnownUsage(8500000, 10000000, 12000000);
  const struct {
    // A reference, so the usages named in the table have to outlive it; both are locals of this
    // test.
    const TopUsage& Usage;
    int Columns, Rows;
    const char* Text;  // the row, or its start when cut
    bool Cut;
  } cases[] = {
      {known, 40, 16, " Cycle: 8.50 GB of 10.0 GB 85 %  by en", true},
      {known, 80, 24,
       " Cycle since 2026-12-01: 8.50 GB of 10.0 GB 85 %  by end 12.0 GB",
       false},
      {known, 400, 150,
       " Cycle since 2026-12-01: 8.50 GB of 10.0 GB 85 %  by end 12.0 GB",
       false},
      {unreadable, 40, 16, " Cycle: recording unreadable: xxxxxxxx", true},
      {unreadable, 400, 150, " Cycle: recording unreadable: xxxxxxxx", true},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> rows =
        DrawnWithUsage(model, c.Usage, c.Columns, c.Rows);
    const int row = Find(rows, "Moved while watching") + 1;
    ASSERT_GT(row, 0);
    const std::string& text = rows[row];
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind(c.Text, 0), 0u);
    // The mark of a cut sits in the last cell the left part may take: one
    // blank before the time of the read, or before the edge.
    const std::string mark = "\u2026";
    // A byte offset, and the mark takes three bytes in UTF-8, so the comparisons below use
    // mark.size() rather than one cell.
    const std::size_t at = text.find(mark);
    EXPECT_EQ(at != std::string::npos, c.Cut);
    // At 40 columns the row gives up the time of the read, and also the cycle's start date, to
    // keep room for the volume. From 80 columns on, the 14 characters of " read 12:00:03" must
    // survive a cut.
    if (c.Columns >= 80) {
      EXPECT_EQ(text.substr(text.size() - 14), " read 12:00:03");
      if (c.Cut) {
        EXPECT_EQ(text.substr(at, mark.size() + 14), mark + " read 12:00:03");
      }
    } else if (c.Cut) {
      EXPECT_EQ(at + mark.size(), text.size());
    }
    EXPECT_NE(rows[row + 1].find("Events"), std::string::npos);
    EXPECT_EQ(rows.back().rfind(" q quit", 0), 0u);
  }
}

TEST(TopLayoutTest, RecordedPointsHaveTheirOwnCellsColourAndKeyUntilOutOfView) {
  // 30 frames from the recording, one of them a gap, then 10 live ones,
  // all at one rate so that every cell of a column is full.
  std::vector<RecalledPoint> recalled(30, RecalledPoint{1000, 100, 60});
  // A default point has no values, which the graphs take as a gap.
  recalled[5] = RecalledPoint();
  TopModel model(1.0);
  // Recalled before the live samples, so the recorded points lie to their left.
  model.Recall(recalled);
  Heartbeat::Clock::time_point t;
  // Captures the time by reference, so the second call below goes on from where the first stopped.
  // The rates and the signal are set to those of the recalled points, which keeps each graph flat
  // at its own maximum.
  const auto live = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      t += std::chrono::seconds(1);
      TopReading reading = Reading(i + 1, 1000);
      reading.UpSpeed = 100;
      reading.SignalPercent = 60;
      model.Observe({t, "12:00:00", InstanceState::Up, 0.0, reading});
    }
  };
  live(10);
  for (bool ascii : {false, true}) {
    SCOPED_TRACE(ascii);
    const Glyphs& glyphs = GlyphsFor(ascii);
    // Both keys while a gap and recorded points are in view.
    std::string key;
    AppendUtf8(glyphs.Gap, &key);
    key += " no data ";
    AppendUtf8(glyphs.Recorded, &key);
    key += " recorded last 40s";
    TopUi ui = Ui("7", "ALL", "12:00:05");
    ui.Ascii = ascii;
    Screen screen(80, 24);
    DrawTop(model, &ui, &screen);
    const std::vector<std::string> rows = Rows(screen);
    for (const char* graph : {" Down ", " Up ", " Signal 60 %"}) {
      SCOPED_TRACE(graph);
      const int label = Find(rows, graph);
      ASSERT_NE(label, -1);
      EXPECT_EQ(rows[label].substr(rows[label].size() - key.size()), key);
      const int bottom = label + 2;   // two rows of graph at 80x24
      // The 40 points take columns 39 to 78. Column 44 is the gap, the others up to 68 are
      // recorded, and 69 to 78 are live.
      const int first = 80 - 1 - 40;  // the oldest point's column
      for (int c = first; c < 79; ++c) {
        const Cell& cell = screen.At(bottom, c);
        SCOPED_TRACE(c);
        if (c == first + 5) {
          EXPECT_EQ(cell.Char, glyphs.Gap);  // the recorder's gap
          EXPECT_TRUE(cell.Style.Dim);
        } else if (c < first + 30) {
          EXPECT_EQ(cell.Char, glyphs.Recorded);
          EXPECT_EQ(cell.Style.Colour, Tint::Blue);
        } else {
          EXPECT_EQ(cell.Char, glyphs.Full);
          EXPECT_EQ(cell.Style.Colour, Tint::Cyan);
        }
      }
    }
  }
  // Once the recorded points leave the graphs, so does their key.
  live(60);
  TopUi ui = Ui("7", "ALL", "12:00:05");
  Screen screen(80, 24);
  DrawTop(model, &ui, &screen);
  EXPECT_EQ(Find(Rows(screen), "recorded"), -1);
  EXPECT_EQ(Find(Rows(screen), "no data"), -1);
  EXPECT_EQ(screen.At(8, 78).Char, U'\u2588');
}

TEST(TopLayoutTest, AGapHasItsOwnMarkWhileAZeroStaysBlank) {
  // Live and recorded: a full column, a zero, a gap; then a rate just above
  // zero, which takes the least a column shows.
  RateHistory history(10);
  // Together with the final push this makes seven samples for seven columns: full, zero and gap
  // live, the same three recorded, then the small rate.
  for (bool recorded : {false, true}) {
    history.Push(16u, recorded);
    history.Push(0u, recorded);
    history.Push(std::nullopt, recorded);
  }
  // With a scale of 16 over two rows, one cell stands for 8, so a rate of 1 is one eighth of the
  // bottom cell: the lowest block, or a dot in ASCII.
  history.Push(1u);
  const struct {
    bool Ascii;
    const char* Top;
    const char* Bottom;
  } cases[] = {
      {false, "\u2588  \u2592", "\u2588 \u254C\u2592 \u254C\u2581"},
      {true, "#  +", "# -+ -."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ascii);
    Screen screen(7, 2);
    DrawGraph(history, 16, 0, 0, 7, 2, CellStyle{Tint::Cyan, false, false},
              &screen, GlyphsFor(c.Ascii));
    EXPECT_EQ(screen.RowText(0), c.Top);
    EXPECT_EQ(screen.RowText(1), c.Bottom);
    // Both gaps look the same, live or recorded: the recorded colour belongs to points with a
    // value.
    for (int column : {2, 5}) {
      EXPECT_EQ(screen.At(1, column).Style,
                (CellStyle{Tint::None, false, false, true}));
    }
    // A zero leaves its cell untouched, style included.
    EXPECT_EQ(screen.At(1, 1).Style, CellStyle());
  }
  // Nothing but gaps and zeros: the gaps are still marked.
  RateHistory quiet(4);
  for (std::optional<std::uint32_t> value : {0u, 0u}) quiet.Push(value);
  quiet.Push(std::nullopt);
  Screen screen(3, 1);
  // The maximum of these samples is 0, so the graph is drawn with a scale of zero and must still
  // mark the gap in the last column.
  DrawGraph(quiet, quiet.MaxOfLast(3), 0, 0, 3, 1, {}, &screen);
  EXPECT_EQ(screen.RowText(0), "  \u254C");
}

TEST(TopLayoutTest, AHostThatWentOrStoppedLeavesAMarkedGapNotZeros) {
  for (InstanceState state : {InstanceState::Gone, InstanceState::AccessDenied,
                              InstanceState::Stalled}) {
    SCOPED_TRACE(StateName(state));
    TopModel model = Watched(10);
    // The second at which Watched(10) ended; the loop steps before it observes, so the first new
    // sample is at 11.
    Heartbeat::Clock::time_point t(std::chrono::seconds(10));
    // A stopped host still shows values: its last, which are not the link's.
    for (int i = 0; i < 3; ++i) {
      t += std::chrono::seconds(1);
      // The rate of 99000 is a decoy: if it were taken as a sample, the peak would rise from 10.0
      // to 99.0 kB/s.
      model.Observe({t, "12:00:11", state, 6.0 + i, Reading(10, 99000)});
    }
    for (bool ascii : {false, true}) {
      TopUi ui = Ui("7", "", "12:00:13");
      ui.Ascii = ascii;
      Screen screen(80, 24);
      DrawTop(model, &ui, &screen);
      const std::vector<std::string> rows = Rows(screen);
      std::string key;
      AppendUtf8(GlyphsFor(ascii).Gap, &key);
      key += " no data last 13s";
      // The average is that of the ten live samples, 55 / 10 = 5.50 kB/s. Counting the three gaps
      // as zeros would give about 4.23.
      EXPECT_EQ(rows[6].rfind(" Down -   avg 5.50 kB/s", 0), 0u) << rows[6];
      EXPECT_EQ(rows[6].substr(rows[6].size() - key.size()), key);
      // The last three columns at the foot of the graph hold the mark; the
      // peak stays the live one, and the gap is no column of zeros.
      for (int column = 76; column < 79; ++column) {
        EXPECT_EQ(screen.At(8, column).Char, GlyphsFor(ascii).Gap) << column;
        EXPECT_EQ(screen.At(7, column).Char, U' ') << column;
      }
      EXPECT_NE(rows[6].find("peak 10.0 kB/s"), std::string::npos);
      // Column 75 holds the last live sample, so the mark must not spread to it.
      EXPECT_NE(screen.At(8, 75).Char, GlyphsFor(ascii).Gap);
    }
  }
}

}  // namespace
}  // namespace kovrel
