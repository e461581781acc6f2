#include "ctl/top/top_usage.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovrel {
namespace {

/// A recording whose next read gives `totals`, or fails with `error`.
class FakeRecording : public RecordedTotalsSource {
 public:
  bool Read(std::int64_t now, std::vector<RecordedTotals>* totals,
            std::string* error) override {
    ++reads;
    asked_at = now;
    if (!error_text.empty()) {
      *error = error_text;
      return false;
    }
    *totals = this->totals;
    return true;
  }

  int reads = 0;
  std::int64_t asked_at = 0;
  std::vector<RecordedTotals> totals;
  std::string error_text;
};

RecordedTotals Totals(const char* instance, std::int64_t volume_kb) {
  RecordedTotals totals;
  totals.Instance = instance;
  totals.CycleStart = 1796083200;
  totals.CycleVolumeKB = volume_kb;
  totals.QuotaKB = 10000000;
  totals.ProjectedKB = 3 * volume_kb;
  return totals;
}

const UsagePoller::Time FixedTime{[] { return std::int64_t{1796200000}; },
                                  [](std::int64_t seconds) {
                                    return seconds == 1796083200
                                               ? std::string("2026-12-01")
                                               : std::string("other");
                                  },
                                  [] { return std::string("12:00:03"); }};

using Clock = UsagePoller::Clock;

TEST(UsagePollerTest, ReadsAtItsOwnPaceNotEachFrame) {
  FakeRecording recording;
  recording.totals = {Totals("7", 500)};
  UsagePoller poller(recording, "7", FixedTime, std::chrono::seconds(10));
  const Clock::time_point start;
  EXPECT_EQ(poller.Poll(start).State, TopUsage::Status::Known);
  EXPECT_EQ(recording.asked_at, 1796200000);
  for (int frame = 1; frame < 10; ++frame) {
    poller.Poll(start + std::chrono::seconds(frame));
  }
  EXPECT_EQ(recording.reads, 1);
  recording.totals = {Totals("7", 900)};
  EXPECT_EQ(poller.Poll(start + std::chrono::seconds(10)).VolumeKB, 900);
  EXPECT_EQ(recording.reads, 2);
}

TEST(UsagePollerTest, TakesItsOwnInstanceAndSaysWhenItIsNotThere) {
  FakeRecording recording;
  recording.totals = {Totals("", 100), Totals("7", 500), Totals("70", 900)};
  UsagePoller seven(recording, "7", FixedTime);
  const TopUsage& usage = seven.Poll(Clock::time_point());
  EXPECT_EQ(usage.State, TopUsage::Status::Known);
  EXPECT_EQ(usage.CycleStart, "2026-12-01");
  EXPECT_EQ(usage.VolumeKB, 500);
  EXPECT_EQ(usage.QuotaKB, 10000000);
  EXPECT_EQ(usage.ProjectedKB, 1500);
  EXPECT_EQ(usage.ReadAt, "12:00:03");

  UsagePoller other(recording, "8", FixedTime);
  EXPECT_EQ(other.Poll(Clock::time_point()).State,
            TopUsage::Status::NotRecorded);
}

TEST(UsagePollerTest, AFailedReadReplacesTheLastGoodOne) {
  FakeRecording recording;
  recording.totals = {Totals("7", 500)};
  UsagePoller poller(recording, "7", FixedTime, std::chrono::seconds(10));
  const Clock::time_point start;
  poller.Poll(start);
  recording.error_text = "database is locked";
  const TopUsage& failed = poller.Poll(start + std::chrono::seconds(10));
  EXPECT_EQ(failed.State, TopUsage::Status::Unreadable);
  EXPECT_EQ(failed.Error, "database is locked");
  EXPECT_EQ(failed.VolumeKB, 0);  // no old volume left to pass for current
  EXPECT_FALSE(failed.QuotaKB);
  recording.error_text.clear();
  EXPECT_EQ(poller.Poll(start + std::chrono::seconds(20)).State,
            TopUsage::Status::Known);
}

}  // namespace
}  // namespace kovrel
