// The report and the relay when memory runs out: every allocation they make
// fails in turn, and each time they end with their failure lines and return,
// while a sink that runs out of memory stays a final stream failure.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>

#include "console/command_relay.h"
#include "console/statistics_report.h"
#include "testing/doubles.h"
#include "testing/test_allocation.h"

namespace kovrel {
namespace {

struct ReportRun {
  std::string text;
  bool fired;  // false: the run made fewer allocations than asked to fail
};

/// A sink that takes every byte without allocating, so that the only
/// allocations counted are those of the code under test.
void Reserve(StringSink* sink) {
  sink->text.reserve(8192);
  sink->writes.reserve(256);
}

ReportRun ReportFailingAt(InterfaceBlock* block, bool is_console, long nth) {
  StringSink sink;
  Reserve(&sink);
  ConsoleOutput out(&sink, is_console);
  ReportRun run;
  {
    FailingAllocation failing(nth);
    StatisticsReport(BlockView(block), AccessMode::Read, out, '.');
    run.fired = failing.fired();
  }
  out.Flush();
  run.text = sink.text;
  return run;
}

TEST(AllocationFailureTest, TheReportEndsAfterWholeLinesWhereverMemoryRunsOut) {
  InterfaceBlock block;
  std::memset(&block, 0, sizeof block);
  block.TotalVolumeKB = 4294967295u;
  std::memset(block.NetworkName, 'n', sizeof block.NetworkName);
  std::memset(block.Message, 'm', sizeof block.Message - 1);
  std::memset(block.ErrorMessage, 'e', sizeof block.ErrorMessage);
  const std::string failure =
      "An error has occurred.\r\nProbably you do not have READ access.\r\n";
  for (bool is_console : {false, true}) {
    SCOPED_TRACE(is_console ? "console" : "pipe");
    const ReportRun whole = ReportFailingAt(&block, is_console, 0);
    ASSERT_FALSE(whole.fired);
    bool failed_midway = false;
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(nth);
      const ReportRun run = ReportFailingAt(&block, is_console, nth);
      if (!run.fired) {
        EXPECT_EQ(whole.text, run.text);
        break;
      }
      ASSERT_GE(run.text.size(), failure.size());
      const std::string before =
          run.text.substr(0, run.text.size() - failure.size());
      EXPECT_EQ(failure, run.text.substr(before.size()));
      // Whole lines of the report, and nothing of the line that failed.
      EXPECT_EQ(0u, whole.text.find(before));
      EXPECT_TRUE(before.empty() || before.back() == '\n');
      // The first line allocates, so the first failure leaves nothing.
      if (nth == 1) {
        EXPECT_EQ("", before);
      }
      failed_midway = failed_midway || !before.empty();
    }
    EXPECT_TRUE(failed_midway);
  }
}

TEST(AllocationFailureTest, TheRelayAnswersWhereverMemoryRunsOutAndGoesOn) {
  InterfaceBlock block;
  std::memset(&block, 0, sizeof block);
  BlockView view(&block);
  const std::string reply(ReplySize, 'r');  // no NUL: all 600 bytes
  FakeWaiter waiter;
  waiter.sleeps.reserve(256);
  waiter.on_sleep = [&](int) {
    std::memcpy(block.Reply, reply.data(), ReplySize);
    return true;
  };
  const std::string failure =
      "An error has occurred.\r\nProbably you do not have WRITE access.\r\n";
  bool fired_once = false;
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    StringSink sink;
    Reserve(&sink);
    ConsoleOutput out(&sink, true);
    bool fired;
    {
      FailingAllocation failing(nth);
      CommandRelay(":x", view, AccessMode::All, out, waiter);
      fired = failing.fired();
    }
    EXPECT_EQ(std::string(":x\0", 3), std::string(block.Command, 3));
    if (!fired) {
      EXPECT_EQ(reply + "\r\n", sink.text);
      break;
    }
    fired_once = true;
    EXPECT_EQ(failure, sink.text);
    // Nothing of the failed exchange lingers: the next line relays whole.
    sink.text.clear();
    CommandRelay(":y", view, AccessMode::All, out, waiter);
    EXPECT_EQ(reply + "\r\n", sink.text);
  }
  EXPECT_TRUE(fired_once);
  EXPECT_EQ(std::vector<std::string>(), waiter.misuse);
}

/// Runs out of memory on every write, as a sink that converts text can.
class ExhaustedSink : public ByteSink {
 public:
  void Write(const char*, std::size_t) override { throw std::bad_alloc(); }
};

TEST(AllocationFailureTest, ASinkOutOfMemoryIsAFinalStreamFailure) {
  InterfaceBlock block;
  std::memset(&block, 0, sizeof block);
  BlockView view(&block);
  FakeWaiter waiter;
  const struct {
    const char* name;
    std::function<void(ConsoleOutput&)> run;
  } kCases[] = {
      {"report",
       [&](ConsoleOutput& out) {
         StatisticsReport(view, AccessMode::Read, out, '.');
       }},
      {"relay",
       [&](ConsoleOutput& out) {
         CommandRelay("x", view, AccessMode::All, out, waiter);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ExhaustedSink sink;
    ConsoleOutput out(&sink, true);
    EXPECT_THROW(c.run(out), StreamError);
    EXPECT_THROW(out.WriteLine(""), StreamError);
  }
}

}  // namespace
}  // namespace kovrel
