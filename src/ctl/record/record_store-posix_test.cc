// A recorder killed with SIGKILL in the middle of its writes: the database
// is whole, holds every round it committed, and a new recorder goes on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ctl/record/record_store.h"
#include "ctl/record/record_test_support.h"
#include "ctl/record/recorder.h"

namespace kovrel {
namespace {

// Runs in the child until it is killed and must not return, or the child would go on to run the
// parent's half of the test.
[[noreturn]] void RecordForever(const std::string& file) {
  auto store = RecordStore::OpenForWriting(file);
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  Recorder recorder(*store, sampler, utc, RecorderSettings(),
                    [](const std::string&) {});
  for (std::int64_t round = 1;; ++round) {
    // Both counters grow by 10 a round, in step with the round's time, so that the stored totals
    // can be worked out from the number of rounds.
    sampler.Now[""] = LookBuilder(0)
                          .Volume(static_cast<std::uint32_t>(round * 10))
                          .Online(static_cast<std::uint32_t>(round * 10));
    recorder.Round(round * 10);
  }
}

std::int64_t StoredRounds(const std::string& file) {
  try {
    auto store = RecordStore::OpenForReading(file);
    const auto span = store->TimeSpan(1);
    // Rounds are 10 seconds apart from time 10 on, so the latest time divided by 10 is the number
    // of rounds. No span means the tables exist but hold no look yet.
    return span ? span->second / 10 : 0;
  } catch (const DatabaseError&) {
    return 0;  // not made yet
  }
}

TEST(RecordStore, KilledMidWriteItLosesAtMostTheRoundInFlight) {
  TempFolder folder;
  const std::string file = folder.File("killed.db");
  // The fork comes before any database is opened, since an SQLite connection must not be carried
  // into a child process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) RecordForever(file);
  // Bounds the wait if the child makes no progress; the check for 300 looks below then fails.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (StoredRounds(file) < 300 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child to be gone makes sure its file locks are released before the database is
  // opened again.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  auto store = RecordStore::OpenForWriting(file);
  Statement check(store->database(), "PRAGMA integrity_check");
  ASSERT_TRUE(check.Step());
  EXPECT_EQ(check.Text(0), "ok");
  std::vector<std::int64_t> times;
  store->ForEachLook(1, 0, INT64_MAX,
                     [&](const Sample& look) { times.push_back(look.Time); });
  ASSERT_GE(times.size(), 300u);
  // Times 10, 20, 30 and so on without a gap show that no committed round is missing.
  for (std::size_t i = 0; i < times.size(); ++i) {
    ASSERT_EQ(times[i], static_cast<std::int64_t>(i + 1) * 10);
  }
  // Every committed round's usage is in its day, once.
  const std::int64_t rounds = static_cast<std::int64_t>(times.size());
  // The first round is only a baseline, so 300 rounds give 2990. All times must stay on the first
  // day, which holds up to 8639 rounds.
  const UsageRow day = store->Days(1, "1970-01-01", "1970-01-01").at(0);
  EXPECT_EQ(day.Usage.VolumeKB, (rounds - 1) * 10);
  // A new recorder goes on from the last round stored.
  const FixedOffsetCalendar utc;
  ScriptSampler sampler;
  Recorder recorder(*store, sampler, utc, RecorderSettings(),
                    [](const std::string&) {});
  sampler.Now[""] = LookBuilder(0)
                        .Volume(static_cast<std::uint32_t>((rounds + 5) * 10))
                        .Online(static_cast<std::uint32_t>((rounds + 5) * 10));
  // The counter moves on by 50 from the last stored round, making (rounds - 1) * 10 + 50. Had the
  // new recorder taken a fresh baseline, nothing would be added.
  recorder.Round((rounds + 5) * 10);
  EXPECT_EQ(store->Days(1, "1970-01-01", "1970-01-01").at(0).Usage.VolumeKB,
            (rounds + 4) * 10);
}

}  // namespace
}  // namespace kovrel
