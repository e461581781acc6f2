/*
 * Checks the recorder's logic that needs no database: accounting of traffic, online time and
 * signal between two looks, derivation of link events, calendar and billing-cycle arithmetic, and
 * parsing of sizes and time points. Most tests walk a table of cases, with SCOPED_TRACE naming the
 * row that failed. Looks come from LookBuilder, or from StateOnly when there is no block to read,
 * and Advance folds them into a LastSeen in time order. AccountInterval and DeriveEvents then
 * compare that LastSeen with the next look.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ctl/record/calendar.h"
#include "ctl/record/interval_usage.h"
#include "ctl/record/link_events.h"
#include "ctl/record/record_cli.h"
#include "ctl/record/record_test_support.h"

namespace kovrel {
namespace {

TEST(CounterAdvance, GrowthWrapAndRestart) {
  // The counter has 32 bits, so a fall can mean a wrap or a restart. From 0xfffffff0 to 0x10 on
  // the same host is 16 up to the wrap and 16 after it, 0x20 in all. From 5000 to 300 is read as a
  // restart, and only the 300 counts. On another host a fall counts from zero, while a rise still
  // counts as the difference: 5000 - 300 = 4700.
  struct {
    std::uint32_t Before, Now;
    bool SameHost;
    std::uint64_t Expected;
  } const kCases[] = {
      {100, 250, true, 150},
      {100, 100, true, 0},
      {0xfffffff0u, 0x10u, true, 0x20u},              // wrapped
      {0xfffffff0u, 0x10u, false, 0x10u},             // a new host from zero
      {5000, 300, true, 300},                         // the host started again
      {0x80000000u, 0x7fffffffu, true, 0x7fffffffu},  // not far enough
      {300, 5000, false, 4700},  // a host that kept its total
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.Before) + " -> " + std::to_string(c.Now));
    EXPECT_EQ(CounterAdvance(c.Before, c.Now, c.SameHost), c.Expected);
  }
}

// Builds the LastSeen a recorder would hold after a single look, going through Advance rather than
// filling the members by hand.
LastSeen Seen(const Sample& look) {
  LastSeen seen;
  Advance(&seen, look);
  return seen;
}

TEST(AccountInterval, FirstLookIsOnlyABaseline) {
  // An empty LastSeen gives nothing to subtract from, so the 900 and 600 already on the counters,
  // which may be from long before the recording, are not charged to this interval.
  const IntervalUsage usage =
      AccountInterval(LastSeen(), LookBuilder(60).Volume(900).Online(600), 30);
  EXPECT_EQ(usage.VolumeKB, 0);
  EXPECT_EQ(usage.OnlineSeconds, 0);
  EXPECT_EQ(usage.CoveredSeconds, 0);
}

TEST(AccountInterval, OnlineTimeFollowsTheHostsClock) {
  // Where the link is online at both looks, the difference of the host's own online seconds
  // counts: 7300 - 100 = 7200, though the looks are 10 seconds apart. A smaller value means a new
  // connection, and its 4 seconds are all that is known. "Went offline" works backwards: 10
  // seconds between the looks less 4 offline leaves 6 online. In the last case 0xffffff00 to 0x10
  // would be a wrap of 0x110 on the same host, but on a replaced one only 0x10 counts.
  struct {
    const char* Name;
    Sample Before, Now;
    std::int64_t Volume, Online;
  } const kCases[] = {
      {"one connection", LookBuilder(0).Volume(10).Online(100),
       LookBuilder(10).Volume(30).Online(110), 20, 10},
      // The wall clock went back: the host's seconds still count.
      {"wall clock behind", LookBuilder(1000).Online(100),
       LookBuilder(1010).Online(7300), 0, 7200},
      {"reconnected", LookBuilder(0).Online(500), LookBuilder(10).Online(4), 0,
       4},
      {"came online", LookBuilder(0).Offline(30), LookBuilder(10).Online(6), 0,
       6},
      {"went offline", LookBuilder(0).Online(50), LookBuilder(10).Offline(4), 0,
       6},
      {"stayed offline", LookBuilder(0).Offline(50),
       LookBuilder(10).Offline(60), 0, 0},
      {"replaced host", LookBuilder(0).Volume(5000).Online(900),
       LookBuilder(10, RecordedState::Replaced).Volume(70).Online(3), 70, 3},
      {"replaced with a wrap-like fall",
       LookBuilder(0).Volume(0xffffff00u).Online(900),
       LookBuilder(10, RecordedState::Replaced).Volume(0x10).Online(3), 0x10,
       3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    const IntervalUsage usage = AccountInterval(Seen(c.Before), c.Now, 30);
    EXPECT_EQ(usage.VolumeKB, c.Volume);
    EXPECT_EQ(usage.OnlineSeconds, c.Online);
  }
}

TEST(AccountInterval, VolumeSpansTheHostsAbsence) {
  LastSeen seen = Seen(LookBuilder(0).Volume(1000).Online(60));
  Sample gone;
  gone.Time = 10;
  gone.State = RecordedState::Absent;
  EXPECT_EQ(AccountInterval(seen, gone, 30).VolumeKB, 0);
  // Advancing over the absent look must not lose the values last read from the block. The next
  // look needs them to tell a restarted count from a first baseline, which would give 0 and not
  // 40.
  Advance(&seen, gone);
  // Back, counting from zero: what it moved since is new; the old host's
  // total is not counted again.
  const IntervalUsage back =
      AccountInterval(seen, LookBuilder(20).Volume(40).Online(5), 30);
  EXPECT_EQ(back.VolumeKB, 40);
  EXPECT_EQ(back.OnlineSeconds, 5);
}

TEST(AccountInterval, SignalOnlyWhereTheRecordingSawIt) {
  // The last argument of 30 bounds the gap a recording is taken to cover: looks 10 seconds apart
  // count for the signal, looks 100 seconds apart do not.
  const LastSeen seen = Seen(LookBuilder(0).Online(60));
  IntervalUsage usage =
      AccountInterval(seen,
                      LookBuilder(10).Online(70).Number(
                          offsetof(InterfaceBlock, SignalDbm), -90),
                      30);
  // The signal is summed as dBm times seconds, so 10 seconds at -90 give -900, and dividing by
  // SignalSeconds gives back the mean. All 10 seconds fall in the fair band, which runs from -86
  // down to -100.
  EXPECT_EQ(usage.SignalSeconds, 10);
  EXPECT_EQ(usage.SignalDbmSeconds, -900);
  EXPECT_EQ(usage.BandSeconds[BandFair], 10);
  // A gap: the signal in between is unknown.
  usage = AccountInterval(seen, LookBuilder(100).Online(160), 30);
  EXPECT_EQ(usage.SignalSeconds, 0);
  EXPECT_EQ(usage.CoveredSeconds, 0);
  // Online time still counts across the gap, 160 - 60 = 100, because the host's own counter
  // vouches for it; only the signal needs a look nearby.
  EXPECT_EQ(usage.OnlineSeconds, 100);
  // 0 dBm is no reading.
  usage = AccountInterval(
      seen,
      LookBuilder(10).Online(70).Number(offsetof(InterfaceBlock, SignalDbm), 0),
      30);
  EXPECT_EQ(usage.SignalSeconds, 0);
}

TEST(SignalBands, Edges) {
  // Both sides of each border are tested. The lower bound belongs to the better band: -70 is still
  // excellent, -85 still good and -100 still fair.
  EXPECT_EQ(BandOf(-70), BandExcellent);
  EXPECT_EQ(BandOf(-71), BandGood);
  EXPECT_EQ(BandOf(-85), BandGood);
  EXPECT_EQ(BandOf(-86), BandFair);
  EXPECT_EQ(BandOf(-100), BandFair);
  EXPECT_EQ(BandOf(-101), BandPoor);
}

// Reduces events to their kinds in the order derived, so comparisons with an expected list check
// order and count too.
std::vector<std::string> Kinds(const std::vector<LinkEvent>& events) {
  std::vector<std::string> kinds;
  for (const LinkEvent& event : events) kinds.push_back(event.Kind);
  return kinds;
}

// A look at which no block could be read: only time and state are set, and the fields keep their
// defaults.
Sample StateOnly(std::int64_t time, RecordedState state) {
  Sample look;
  look.Time = time;
  look.State = state;
  return look;
}

TEST(DeriveEvents, FieldChanges) {
  const Sample base = LookBuilder(0).Online(60);
  // A change of either Lac or CellId gives one "cell" event, whose text joins both as Lac/CellId.
  // Going offline also changes the radio mode, so two events come out, "offline" first. The
  // message case has the single byte E9 in the block and expects it as the UTF-8 pair C3 A9 in the
  // event.
  struct {
    const char* Name;
    Sample Now;
    std::vector<std::string> Kinds;
    std::string Before, After;  // of the first event
  } const kCases[] = {
      {"nothing", LookBuilder(10).Online(70), {}, "", ""},
      {"cell",
       LookBuilder(10).Online(70).Text(offsetof(InterfaceBlock, CellId),
                                       "9999"),
       {"cell"},
       "1A2B/3C4D",
       "1A2B/9999"},
      {"lac",
       LookBuilder(10).Online(70).Text(offsetof(InterfaceBlock, Lac), "FFFF"),
       {"cell"},
       "1A2B/3C4D",
       "FFFF/3C4D"},
      {"plmn",
       LookBuilder(10).Online(70).Text(offsetof(InterfaceBlock, Plmn), "26202"),
       {"network"},
       "Demo (26201)",
       "Demo (26202)"},
      {"mode",
       LookBuilder(10).Online(70).Number(offsetof(InterfaceBlock, NetworkMode),
                                         1),
       {"radio_mode"},
       "UMTS",
       "GPRS"},
      {"offline",
       LookBuilder(10).Offline(3),
       {"offline", "radio_mode"},
       "",
       ""},
      {"message",
       LookBuilder(10).Online(70).Text(offsetof(InterfaceBlock, Message),
                                       "Caf\xe9"),
       {"message"},
       "Connected",
       "Caf\xc3\xa9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    const std::vector<LinkEvent> events = DeriveEvents(Seen(base), c.Now);
    EXPECT_EQ(Kinds(events), c.Kinds);
    // The "nothing" case yields no events, so there is no first one to look at.
    if (!events.empty()) {
      EXPECT_EQ(events[0].Before, c.Before);
      EXPECT_EQ(events[0].After, c.After);
      // An event carries the time of the look that showed the change, 10, not that of the base
      // look at 0.
      EXPECT_EQ(events[0].Time, 10);
    }
  }
}

TEST(DeriveEvents, StateChanges) {
  using S = RecordedState;
  // Staying absent or stalled is reported once, on entering the state. Replaced is different: each
  // such look means yet another host, so Replaced after Replaced gives an event again. Up after
  // Denied counts as a host coming back, just as after Absent.
  struct {
    S Before, Now;
    std::vector<std::string> Kinds;
  } const kCases[] = {
      {S::Up, S::Absent, {"host_gone"}},
      {S::Absent, S::Absent, {}},
      {S::Absent, S::Up, {"host_back"}},
      {S::Up, S::Replaced, {"host_replaced"}},
      {S::Replaced, S::Replaced, {"host_replaced"}},
      {S::Up, S::Stalled, {"stalled"}},
      {S::Stalled, S::Stalled, {}},
      {S::Stalled, S::Up, {"resumed"}},
      {S::Up, S::Denied, {"denied"}},
      {S::Denied, S::Up, {"host_back"}},
      {S::Up, S::Unusable, {"unusable"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(StateName(c.Before)) + " -> " + StateName(c.Now));
    LastSeen seen;
    // The block's values as they were when last read, so only the state
    // differs.
    Advance(&seen, LookBuilder(0).Online(60));
    // Time and online seconds rise together, 0/60, 5/65 and 10/70, so that no reconnection or
    // other field change adds a kind to the list. States without fields get a bare look instead.
    Sample before = HasFields(c.Before)
                        ? Sample(LookBuilder(5, c.Before).Online(65))
                        : StateOnly(5, c.Before);
    Advance(&seen, before);
    const Sample now = HasFields(c.Now)
                           ? Sample(LookBuilder(10, c.Now).Online(70))
                           : StateOnly(10, c.Now);
    EXPECT_EQ(Kinds(DeriveEvents(seen, now)), c.Kinds);
  }
}

TEST(DeriveEvents, TheFirstLookStartsTheRecordQuietly) {
  // With nothing to compare against, neither an absent host nor a running one is a change, so a
  // new recording does not open with a false "host_gone" or "host_back".
  EXPECT_TRUE(
      DeriveEvents(LastSeen(), StateOnly(0, RecordedState::Absent)).empty());
  EXPECT_TRUE(DeriveEvents(LastSeen(), LookBuilder(0)).empty());
}

TEST(DeriveEvents, AHostBackOnAnotherCellSaysSo) {
  LastSeen seen;
  Advance(&seen, LookBuilder(0).Online(60));
  Advance(&seen, StateOnly(10, RecordedState::Absent));
  // The cell is compared with the last look that had fields, at time 0, and not with the absent
  // one at 10 in between. The return itself is reported before what changed during it.
  const Sample back =
      LookBuilder(20).Online(5).Text(offsetof(InterfaceBlock, CellId), "7777");
  EXPECT_EQ(Kinds(DeriveEvents(seen, back)),
            (std::vector<std::string>{"host_back", "cell"}));
}

TEST(Calendar, DayNumbersRoundTrip) {
  // Day 0 is 1970-01-01. The others reach from 0000-03-01 (-719468) to 9999-12-31 (2932896), with
  // -1 checking that days before the epoch round downwards.
  for (std::int64_t day :
       {-719468ll, -1ll, 0ll, 59ll, 10957ll, 20805ll, 2932896ll}) {
    SCOPED_TRACE(day);
    EXPECT_EQ(CivilDate::FromDayNumber(day).DayNumber(), day);
  }
  EXPECT_EQ(DateText(CivilDate::FromDayNumber(20805)), "2026-12-18");
  EXPECT_EQ(DateText(CivilDate::FromDayNumber(-1)), "1969-12-31");
  const FixedOffsetCalendar ahead(3600);
  // Half an hour before midnight UTC is 23:30 on the 17th, but 00:30 on the 18th one hour ahead.
  // For the same reason the local day starts 3600 seconds before the UTC one.
  EXPECT_EQ(DateText(ahead.DateOf(20805ll * 86400 - 1800)), "2026-12-18");
  EXPECT_EQ(ahead.StartOf({2026, 12, 18}), 20805ll * 86400 - 3600);
}

TEST(Calendar, BillingCycles) {
  // A cycle's last day is the day before the next cycle starts. With cycle day 18, the 18th opens
  // a new cycle while the 17th still closes the old one. With day 31, the cycle from 2027-02-28
  // runs to 03-30, because March has a 31st to start on again.
  struct {
    CivilDate Date;
    int CycleDay;
    const char* Start;
    const char* Last;
  } const kCases[] = {
      {{2026, 12, 18}, 1, "2026-12-01", "2026-12-31"},
      {{2026, 12, 18}, 18, "2026-12-18", "2027-01-17"},
      {{2026, 12, 17}, 18, "2026-11-18", "2026-12-17"},
      // A month without the day starts the cycle on its last day.
      {{2027, 2, 28}, 31, "2027-02-28", "2027-03-30"},
      {{2027, 2, 27}, 31, "2027-01-31", "2027-02-27"},
      {{2028, 2, 29}, 30, "2028-02-29", "2028-03-29"},
      {{2027, 1, 5}, 15, "2026-12-15", "2027-01-14"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(DateText(c.Date) + " day " + std::to_string(c.CycleDay));
    const BillingCycle cycle = CycleOf(c.Date, c.CycleDay);
    EXPECT_EQ(DateText(cycle.Start), c.Start);
    EXPECT_EQ(DateText(cycle.Last), c.Last);
  }
  // The cycle holding 2027-03-05 starts on 02-28, which no longer shows that the cycle day is 31.
  // PreviousCycle is therefore given the day again; going by the start alone would lead to 01-28
  // instead of 01-31.
  const BillingCycle before = PreviousCycle(CycleOf({2027, 3, 5}, 31), 31);
  EXPECT_EQ(DateText(before.Start), "2027-01-31");
  EXPECT_EQ(DateText(before.Last), "2027-02-27");
}

TEST(RecordCommandLine, Sizes) {
  // Sizes come out in units of 1000 bytes, and a bare number is bytes, so "1000" is 1. The binary
  // suffix uses powers of 1024: 1.5 GiB is 1610612736 bytes, rounded to 1610613. A missing number,
  // an unknown unit, a second point or a sign is refused.
  struct {
    const char* Text;
    std::optional<std::int64_t> KB;
  } const kCases[] = {
      {"10G", 10000000},     {"10 GB", 10000000},
      {"500MB", 500000},     {"1.5GiB", 1610613},
      {"800k", 800},         {"2T", 2000000000},
      {"1000", 1},           {"G", std::nullopt},
      {"10X", std::nullopt}, {"1.2.3G", std::nullopt},
      {"-5G", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseSizeKB(c.Text), c.KB);
  }
}

TEST(RecordCommandLine, TimePoints) {
  const FixedOffsetCalendar local(3600);
  const std::int64_t now = 20805ll * 86400 + 43200;  // 2026-12-18 12:00Z
  // A time without a zone is local, here one hour ahead, so "2026-12-18 10:00" equals the +01:00
  // form, 09:00Z. A bare date means local midnight. A count with h or d goes back from now. Days
  // and hours that do not exist are refused and not carried over into the next month or day.
  struct {
    const char* Text;
    std::optional<std::int64_t> Time;
  } const kCases[] = {
      {"2026-12-18T10:00:00Z", 20805ll * 86400 + 36000},
      {"2026-12-18T10:00:00+01:00", 20805ll * 86400 + 32400},
      {"2026-12-18 10:00", 20805ll * 86400 + 32400},
      {"2026-12-18", 20805ll * 86400 - 3600},
      {"12h", now - 43200},
      {"7d", now - 7 * 86400},
      {"2026-02-30", std::nullopt},
      {"2026-12-18T25:00Z", std::nullopt},
      {"yesterday", std::nullopt},
      {"h", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ParseTimePoint(c.Text, now, local), c.Time);
  }
}

}  // namespace
}  // namespace kovrel
