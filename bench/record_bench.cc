// The recorder over a simulated link, in seconds instead of months: the cost
// of one round, the database's size after a year at one look a minute with
// the default retention, `usage` over that year, and the live view's read of
// its graphs' window from a short recording and from a long one.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "ctl/record/recorded_samples_reader.h"
#include "ctl/record/recorder.h"
#include "ctl/record/usage_report.h"

namespace kovrel {
namespace {

constexpr std::int64_t Start = 20454ll * 86400;  // 2026-01-01T00:00Z

/// A link that moves a little every look and changes cell now and then.
class SimulatedLink : public InstanceSampler {
 public:
  std::vector<std::string> Suffixes() override { return {"7"}; }
  Sample Look(const std::string&) override {
    ++look_;
    Sample look;
    look.State = InstanceState::Up;
    auto number = [&](std::size_t offset, std::int64_t value) {
      look.Fields.Numbers[FieldIndex(*FieldAt(offset))] = value;
    };
    auto text = [&](std::size_t offset, const std::string& value) {
      look.Fields.Texts[FieldIndex(*FieldAt(offset))] = value;
    };
    volume_ += 40 + static_cast<std::uint32_t>(look_ * 37 % 400);
    number(offsetof(InterfaceBlock, TotalVolumeKB), volume_);
    number(offsetof(InterfaceBlock, OnlineSeconds), look_ * 60);
    number(offsetof(InterfaceBlock, NetworkMode), 2);
    number(offsetof(InterfaceBlock, ProcessCounter), look_);
    number(offsetof(InterfaceBlock, SignalDbm), -60 - (look_ / 50) % 50);
    text(offsetof(InterfaceBlock, NetworkName), "Demo Mobile");
    text(offsetof(InterfaceBlock, Plmn), "26201");
    text(offsetof(InterfaceBlock, Lac), "1A2B");
    text(offsetof(InterfaceBlock, CellId), std::to_string(look_ / 700 % 9));
    text(offsetof(InterfaceBlock, Message), "Connected to Demo Mobile");
    return look;
  }

 private:
  std::int64_t look_ = 0;
  std::uint32_t volume_ = 0;
};

std::string BenchFile(const char* name) {
  const auto path = std::filesystem::temp_directory_path() / name;
  for (const char* end : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + end);
  }
  return path.string();
}

/// One round of one instance: a look accounted, derived and committed.
void BM_RecordRound(benchmark::State& state) {
  const std::string file = BenchFile("kovrel-bench-round.db");
  auto store = RecordStore::OpenForWriting(file);
  const FixedOffsetCalendar utc;
  SimulatedLink link;
  Recorder recorder(*store, link, utc, RecorderSettings(),
                    [](const std::string&) {});
  std::int64_t now = Start;
  for (auto _ : state) recorder.Round(now += 1);
}
BENCHMARK(BM_RecordRound)->Unit(benchmark::kMicrosecond);

/// A year at one look a minute (the default retention: looks for 7 days,
/// hours for 400), then `usage` over its twelve cycles.
void BM_YearThenUsage(benchmark::State& state) {
  const std::string file = BenchFile("kovrel-bench-year.db");
  {
    auto store = RecordStore::OpenForWriting(file);
    // The year's commits are the set-up, not the figure: no syncs.
    store->database().Execute("PRAGMA synchronous=OFF");
    const FixedOffsetCalendar utc;
    SimulatedLink link;
    RecorderSettings settings;
    settings.EverySeconds = 60;
    Recorder recorder(*store, link, utc, settings, [](const std::string&) {});
    for (std::int64_t minute = 0; minute < 365 * 1440; ++minute) {
      recorder.Round(Start + 60 * minute);
    }
    store->database().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  auto reader = RecordStore::OpenForReading(file);
  const FixedOffsetCalendar utc;
  const std::int64_t now = Start + 365ll * 86400 - 60;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CyclesOf(*reader, 1, utc, now, 1, 12, 1000000));
  }
  state.counters["db_MiB"] =
      static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
}
BENCHMARK(BM_YearThenUsage)->Unit(benchmark::kMillisecond)->Iterations(20);

/// The graphs' window top reads at its start (1000 frames of
/// `state.range(1)` seconds, one look per frame at most) from a recording of
/// `state.range(0)` seconds at one look a second: the read should not grow
/// with the recording.
void BM_GraphWindow(benchmark::State& state) {
  const std::int64_t seconds = state.range(0), frame = state.range(1);
  const std::string file = BenchFile("kovrel-bench-window.db");
  {
    auto store = RecordStore::OpenForWriting(file);
    store->database().Execute("PRAGMA synchronous=OFF");
    const FixedOffsetCalendar utc;
    SimulatedLink link;
    RecorderSettings settings;
    settings.EverySeconds = 1;
    Recorder recorder(*store, link, utc, settings, [](const std::string&) {});
    for (std::int64_t t = 0; t < seconds; ++t) recorder.Round(Start + t);
    store->database().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  RecordedSamplesReader reader(file);
  const std::int64_t now = Start + seconds;
  std::vector<RecordedSample> samples;
  std::string error;
  for (auto _ : state) {
    if (!reader.Read("7", now - 1000 * frame, now, frame, &samples, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["looks"] = static_cast<double>(samples.size());
}
BENCHMARK(BM_GraphWindow)
    ->Args({1000, 1})
    ->Args({86400, 1})
    ->Args({86400, 60})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kovrel

BENCHMARK_MAIN();
