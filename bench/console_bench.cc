// The console's pure parts, in memory: line splitting, report assembly,
// rate text, and the whole prompt loop over a batch with no system calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "console/command_loop.h"
#include "console/console_output.h"
#include "console/statistics_report.h"
#include "host/block_view.h"
#include "io/line_reader.h"
#include "io/number_text.h"
#include "testing/doubles.h"
#include "testing/sample_block.h"

namespace kovrel {
namespace {

/// Reads as large as the reader asks for.
constexpr std::size_t kWholeReads = SIZE_MAX;

/// Counts bytes and writes; keeps nothing.
StringSink CountingSink() {
  StringSink sink;
  sink.keep = false;
  return sink;
}

std::string Repeat(const std::string& unit, std::size_t total_bytes) {
  std::string data;
  data.reserve(total_bytes + unit.size());
  while (data.size() < total_bytes) data += unit;
  return data;
}

// Eight mebibytes of input per pass, in three shapes.
constexpr std::size_t kInputBytes = 8 << 20;

void ReadAllLines(benchmark::State& state, const std::string& data) {
  StringSource source(data, kWholeReads);
  std::size_t lines = 0;
  InputLine line;  // kept across passes, as the loop keeps it across lines
  for (auto _ : state) {
    source.Rewind();
    LineReader reader(&source, CommandSize);
    while (reader.ReadLine(&line)) {
      benchmark::DoNotOptimize(line.Head.data());
      ++lines;
    }
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines),
                                                 benchmark::Counter::kIsRate);
}

void BM_LineReaderBlankLines(benchmark::State& state) {
  static const std::string data = Repeat("\r\n", kInputBytes);
  ReadAllLines(state, data);
}
BENCHMARK(BM_LineReaderBlankLines)->Unit(benchmark::kMillisecond);

void BM_LineReaderCommandLines(benchmark::State& state) {
  static const std::string data = Repeat(
      "STAT\r\n:status\r\nconnect internet.apn\r\n\r\n:signal\r\nquit \r\n",
      kInputBytes);
  ReadAllLines(state, data);
}
BENCHMARK(BM_LineReaderCommandLines)->Unit(benchmark::kMillisecond);

void BM_LineReaderLongLines(benchmark::State& state) {
  static const std::string data =
      Repeat(std::string(256 * 1024 - 2, 'x') + "\r\n", kInputBytes);
  ReadAllLines(state, data);
}
BENCHMARK(BM_LineReaderLongLines)->Unit(benchmark::kMillisecond);

void BM_StatisticsReport(benchmark::State& state) {
  InterfaceBlock block = SampleBlock();
  const BlockView view(&block);
  StringSink sink = CountingSink();
  ConsoleOutput out(&sink, /*is_console=*/false);
  for (auto _ : state) {
    StatisticsReport(view, AccessMode::Read, out, '.');
  }
  out.Flush();
  state.SetBytesProcessed(static_cast<int64_t>(sink.bytes));
  state.counters["bytes/report"] =
      static_cast<double>(sink.bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StatisticsReport);

void BM_FormatRate(benchmark::State& state) {
  static const uint32_t kRates[] = {0, 1, 1500, 123456, 1000000, 4294967295u};
  std::size_t length = 0;
  for (auto _ : state) {
    for (uint32_t rate : kRates) {
      std::string text = FormatRate(rate, ',');
      length += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  benchmark::DoNotOptimize(length);
  state.SetItemsProcessed(
      state.iterations() *
      static_cast<int64_t>(sizeof kRates / sizeof kRates[0]));
}
BENCHMARK(BM_FormatRate);

// The batch of the whole-process figure, without the system: blank lines,
// relayed lines, every thousandth a STAT.
void BM_CommandLoopBatch(benchmark::State& state) {
  static const std::string data = [] {
    std::string text;
    for (int i = 1; i <= 100000; ++i) {
      text += i % 1000 == 0 ? "STAT\n"
              : i % 2 == 0  ? "\n"
                            : "connect internet\n";
    }
    return text + "QUIT\n";
  }();
  InterfaceBlock block = SampleBlock();
  FakeMapping mapping;
  mapping.AddAll("Global\\BRAMLINK_IO7").place = &block;
  FakeWaiter waiter;
  StringSource source(data, kWholeReads);
  StringSink sink = CountingSink();
  ConsoleSession session;
  session.Input = &source;
  session.Output = &sink;
  session.Mapping = &mapping;
  session.Waiter = &waiter;
  session.ProgramName = "kovrel";
  session.InstanceArgument = "7";
  for (auto _ : state) {
    source.Rewind();
    std::string diagnostic;
    benchmark::DoNotOptimize(RunCommandLoop(session, &diagnostic));
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 100001,
                         benchmark::Counter::kIsRate);
  state.counters["writes/line"] =
      static_cast<double>(sink.write_count) /
      (static_cast<double>(state.iterations()) * 100001);
}
BENCHMARK(BM_CommandLoopBatch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kovrel

BENCHMARK_MAIN();
