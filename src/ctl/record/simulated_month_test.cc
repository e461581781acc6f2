// A month of a scripted link recorded minute by minute in seconds: host
// restarts (one across midnight), a wrap of TotalVolumeKB, a replaced host,
// a stall, cell, network and radio-mode changes, offline spells and the wall
// clock stepping back two hours. The usage per day and per cycle must equal
// what the script moved, summed here independently of the recorder's rules,
// and the events must be the script's changes, each once.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ctl/record/record_test_support.h"
#include "ctl/record/recorder.h"
#include "ctl/record/usage_report.h"

namespace kovrel {
namespace {

constexpr std::int64_t Minute = 60;
constexpr std::int64_t Day = 1440;               // minutes
constexpr std::int64_t Start = 20788ll * 86400;  // 2026-12-01T00:00Z
constexpr std::int64_t Minutes = 31 * Day + 120;
constexpr std::int64_t Offset = 3600;  // the local clock: UTC+1

/// The script, minute by minute (m counts from Start, a look at the end of
/// each minute).
struct Script {
  // The host is down for five minutes from each restart.
  std::set<std::int64_t> Restarts = {3 * Day + 600, 16 * Day + 1437,
                                     25 * Day + 240};
  std::int64_t Replaced = 9 * Day + 700;  // another host, without a gap
  std::int64_t StallFrom = 14 * Day + 300, StallTo = 14 * Day + 304;
  struct Spell {
    std::int64_t From, To;  // offline minutes [From, To)
  };
  std::vector<Spell> Offline = {{5 * Day + 120, 5 * Day + 210},
                                {20 * Day + 1430, 21 * Day + 15}};
  // The wall clock is two hours behind from here on.
  std::int64_t ClockStep = 12 * Day + 540;
  std::int64_t CellChanges[4] = {2 * Day + 50, 7 * Day + 1000,
                                 12 * Day + 560,  // while the clock is held
                                 28 * Day + 3};
  std::int64_t ModeChange = 18 * Day + 100;
  std::int64_t NetworkChange = 23 * Day + 500;

  bool HostDown(std::int64_t m) const {
    for (std::int64_t r : Restarts) {
      if (m >= r && m < r + 5) return true;
    }
    return false;
  }
  bool Online(std::int64_t m) const {
    if (HostDown(m)) return false;
    for (const Spell& spell : Offline) {
      if (m >= spell.From && m < spell.To) return false;
    }
    return true;
  }
  std::int64_t Traffic(std::int64_t m) const {
    return Online(m) ? 50 + (m * 37) % 400 : 0;
  }
  int Dbm(std::int64_t m) const {
    return -60 - static_cast<int>((m / 97) % 5) * 12;
  }
  std::int64_t Wall(std::int64_t m) const {
    return Start + (m + 1) * Minute - (m >= ClockStep ? 7200 : 0);
  }
};

/// Plays the script's host: its counters as the block would hold them.
class ScriptedHost {
 public:
  explicit ScriptedHost(const Script& script) : script_(script) {}

  Sample LookAt(std::int64_t m) {
    Sample look;
    if (script_.HostDown(m)) {
      volume_ = 0;  // the next host counts from zero
      connected_ = -1;
      look.State = RecordedState::Absent;
      return look;
    }
    if (m == script_.Replaced) {
      volume_ = 0;
      connected_ = -1;
    }
    volume_ = static_cast<std::uint32_t>(volume_ + script_.Traffic(m));
    LookBuilder block(0, m == script_.Replaced ? RecordedState::Replaced
                         : m >= script_.StallFrom && m < script_.StallTo
                             ? RecordedState::Stalled
                             : RecordedState::Up);
    block.Volume(volume_);
    if (script_.Online(m)) {
      if (connected_ < 0) connected_ = m;
      offline_since_ = -1;
      block.Online(static_cast<std::uint32_t>((m - connected_ + 1) * Minute));
      block.Number(offsetof(InterfaceBlock, NetworkMode),
                   m >= script_.ModeChange ? 1 : 2);
    } else {
      connected_ = -1;
      if (offline_since_ < 0) offline_since_ = m;
      block.Offline(
          static_cast<std::uint32_t>((m - offline_since_ + 1) * Minute));
    }
    block.Number(offsetof(InterfaceBlock, SignalDbm), script_.Dbm(m));
    int cell = 0;
    for (std::int64_t change : script_.CellChanges) cell += m >= change;
    block.Text(offsetof(InterfaceBlock, CellId), "C" + std::to_string(cell));
    if (m >= script_.NetworkChange) {
      block.Text(offsetof(InterfaceBlock, Plmn), "26202");
    }
    return block;
  }

 private:
  const Script& script_;
  // Starts close to the top, so it wraps within the first hours.
  std::uint32_t volume_ = 0xffffffffu - 30000;
  std::int64_t connected_ = -1, offline_since_ = -1;
};

TEST(SimulatedMonth, UsageAndEventsMatchTheScript) {
  TempFolder folder;
  auto store = RecordStore::OpenForWriting(folder.File("month.db"));
  // A month of commits: durability plays no part here, the disk's syncs
  // would only slow the test down.
  store->database().Execute("PRAGMA synchronous=OFF");
  const FixedOffsetCalendar local(Offset);
  const Script script;
  ScriptedHost host(script);
  ScriptSampler sampler;
  RecorderSettings settings;
  settings.EverySeconds = 60;
  settings.Keep.SampleDays = 0;
  std::vector<std::string> notes;
  Recorder recorder(*store, sampler, local, settings,
                    [&](const std::string& line) { notes.push_back(line); });
  for (std::int64_t m = 0; m < Minutes; ++m) {
    sampler.Now["month"] = host.LookAt(m);
    recorder.Round(script.Wall(m));
  }
  EXPECT_EQ(notes.size(), 1u);  // the clock, once

  // The reference: each minute's traffic and online time on the local day
  // of the minute's wall-clock time. The first minute is the baseline.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> days;
  for (std::int64_t m = 1; m < Minutes; ++m) {
    auto& day = days[DateText(
        CivilDate::FromDayNumber((script.Wall(m) + Offset) / 86400))];
    day.first += script.Traffic(m);
    day.second += script.Online(m) ? Minute : 0;
  }
  const std::int64_t id = *store->FindInstance("month");
  const std::vector<UsageRow> rows =
      store->Days(id, "2026-01-01", "2027-12-31");
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> recorded;
  for (const UsageRow& row : rows) {
    recorded[row.Day] = {row.Usage.VolumeKB, row.Usage.OnlineSeconds};
  }
  EXPECT_EQ(recorded, days);

  // Per cycle, from the 15th: the reference sums the days of each cycle.
  const std::int64_t now = script.Wall(Minutes - 1);
  const std::vector<CycleUsage> cycles =
      CyclesOf(*store, id, local, now, 15, 2, 1000000);
  ASSERT_EQ(cycles.size(), 2u);
  for (const CycleUsage& cycle : cycles) {
    SCOPED_TRACE(DateText(cycle.Cycle.Start));
    std::int64_t volume = 0, online = 0;
    for (const auto& [day, usage] : days) {
      if (day >= DateText(cycle.Cycle.Start) &&
          day <= DateText(cycle.Cycle.Last)) {
        volume += usage.first;
        online += usage.second;
      }
    }
    EXPECT_EQ(cycle.Total.VolumeKB, volume);
    EXPECT_EQ(cycle.Total.OnlineSeconds, online);
  }
  EXPECT_EQ(DateText(cycles[1].Cycle.Start), "2026-12-15");
  ASSERT_TRUE(cycles[1].ProjectedKB);
  EXPECT_GT(*cycles[1].ProjectedKB, cycles[1].Total.VolumeKB);

  // The events: the script's changes, each at the wall time of the first
  // look stored after it (the held cell change when the clock passes again).
  std::vector<std::pair<std::int64_t, std::string>> expected;
  auto at = [&](std::int64_t m, const std::string& kind) {
    expected.push_back({script.Wall(m), kind});
  };
  std::int64_t resume = script.ClockStep;
  while (script.Wall(resume) <= script.Wall(script.ClockStep - 1)) ++resume;
  std::map<std::int64_t, std::vector<std::string>> by_minute;
  for (std::int64_t r : script.Restarts) {
    by_minute[r].push_back("host_gone");
    by_minute[r + 5].push_back("host_back");
  }
  by_minute[script.Replaced].push_back("host_replaced");
  by_minute[script.StallFrom].push_back("stalled");
  by_minute[script.StallTo].push_back("resumed");
  for (const Script::Spell& spell : script.Offline) {
    by_minute[spell.From].push_back("offline");
    by_minute[spell.From].push_back("radio_mode");
    by_minute[spell.To].push_back("online");
    by_minute[spell.To].push_back("radio_mode");
  }
  for (std::int64_t change : script.CellChanges) {
    by_minute[change >= script.ClockStep && change < resume ? resume : change]
        .push_back("cell");
  }
  by_minute[script.ModeChange].push_back("radio_mode");
  by_minute[script.NetworkChange].push_back("network");
  for (const auto& [m, kinds] : by_minute) {
    // In the order the events are derived: state, online, network, cell,
    // radio mode, message.
    static const std::vector<std::string> Order = {
        "host_gone", "host_back", "host_replaced", "stalled", "resumed",
        "online",    "offline",   "network",       "cell",    "radio_mode"};
    for (const std::string& kind : Order) {
      for (const std::string& k : kinds) {
        if (k == kind) at(m, kind);
      }
    }
  }
  std::vector<std::pair<std::int64_t, std::string>> stored;
  for (const StoredEvent& event : store->Events(0, INT64_MIN, id)) {
    stored.push_back({event.Event.Time, event.Event.Kind});
  }
  EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace kovrel
