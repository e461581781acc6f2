/*
 * Drives TopModel frame by frame through a fixture with its own clock, then checks the log texts,
 * graphs, peaks and volume that result. Each Frame call moves the time on by one second and
 * numbers the clock text, so the number of calls alone decides how old a change is. Most tests
 * alter one reading step by step and pass it again, so that only the altered fields differ between
 * frames. The last three tests need no fixture: they call VolumeMoved, RateHistory and Note
 * directly.
 */
#include "ctl/top/top_model.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

// A connected host with every field the model compares filled in; tests change single fields of
// it, and expected values such as 30000 or 60 come from here.
TopReading Online() {
  TopReading r;
  r.ProcessCounter = 1;
  r.TotalVolumeKB = 1000;
  r.OnlineSeconds = 10;
  r.UpSpeed = 2000;
  r.DownSpeed = 30000;
  r.NetworkMode = 2;
  r.SignalPercent = 60;
  r.SignalDbm = -75;
  r.NetworkName = "Demo Mobile";
  r.Plmn = "26201";
  r.Lac = "1A2B";
  r.CellId = "3C4D";
  r.Message = "Connected";
  return r;
}

/// Feeds frames one second apart; each reading counts on by itself unless
/// the test says otherwise.
class TopModelTest : public ::testing::Test {
 protected:
  // The reading is passed on as given, ProcessCounter included. The age matters to the model only
  // in the Stalled state, so the default does for the others.
  void Frame(InstanceState state, TopReading reading = TopReading(),
             std::optional<double> age = 0.0) {
    now_ += std::chrono::seconds(1);
    model_.Observe(
        {now_, "t" + std::to_string(++frames_), state, age, reading});
  }
  void Frame(const TopReading& reading) { Frame(InstanceState::Up, reading); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TopEvent& event : model_.Events()) texts.push_back(event.Text);
    return texts;
  }

  TopModel model_{1.0};
  Heartbeat::Clock::time_point now_;
  int frames_ = 0;
};

TEST_F(TopModelTest, TheConnectionsChangesAreLogged) {
  TopReading r = Online();
  Frame(InstanceState::Up, r);
  r.ProcessCounter++;
  r.NetworkMode = 1;
  Frame(r);
  r.ProcessCounter++;
  r.CellId = "3C4E";
  Frame(r);
  r.ProcessCounter++;
  r.Plmn = "26202";  // another operator under the same name
  Frame(r);
  r.ProcessCounter++;
  // The mode falls from 1 to 0 here and rises to 2 in the next frame, yet neither logs a radio
  // mode line: the disconnect and the connect take precedence.
  r.NetworkMode = 0;
  r.OnlineSeconds = 0;
  Frame(r);
  r.ProcessCounter++;
  r.NetworkMode = 2;
  Frame(r);
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "host found", "radio mode UMTS -> GPRS",
                         "cell 1A2B/3C4D -> 1A2B/3C4E",
                         "network Demo Mobile -> Demo Mobile (26202)",
                         "disconnected", "connected to Demo Mobile"}));
  EXPECT_EQ(model_.Events()[1].ClockText, "t2");
  // Entry 4 is the disconnect, the one alarm among these events.
  EXPECT_TRUE(model_.Events()[4].Alarm);
  EXPECT_TRUE(model_.Online());
}

TEST_F(TopModelTest, AChangedCellIsHighlightedForAWhile) {
  TopReading r = Online();
  Frame(InstanceState::Up, r);
  EXPECT_FALSE(model_.CellHighlighted());
  r.Lac = "FFFF";
  Frame(r);
  EXPECT_TRUE(model_.CellHighlighted());
  // The change came at second 2. Nine more frames lead to second 11, an age of 9 s and still
  // highlighted; the tenth makes it 10 s, which is no longer below the limit.
  for (int i = 0; i < 9; ++i) Frame(r);
  EXPECT_TRUE(model_.CellHighlighted());
  Frame(r);
  EXPECT_FALSE(model_.CellHighlighted());
}

TEST_F(TopModelTest, AHostThatGoesAndComesBackKeepsTheHistory) {
  TopReading r = Online();
  Frame(InstanceState::Up, r);
  r.TotalVolumeKB += 50;
  Frame(r);
  Frame(InstanceState::Gone);
  EXPECT_FALSE(model_.HostPresent());
  ASSERT_TRUE(model_.Last());  // what was last seen stays on the screen
  Frame(InstanceState::Gone);
  // Another host under the name starts its own volume count: no jump.
  r.TotalVolumeKB = 7;
  // The state is Replaced, but the host was absent in the frame before, so the log says "host
  // back"; only the second Replaced frame follows a present host.
  Frame(InstanceState::Replaced, r);
  r.TotalVolumeKB = 10;
  Frame(InstanceState::Replaced, r);  // and another one, replacing it
  EXPECT_EQ(Texts(), (std::vector<std::string>{"host found", "host gone",
                                               "host back", "host replaced"}));
  // Only the step from 1000 to 1050 counts. The later 7 and 10 each belong to a new host, so not
  // even the 3 kB between them are added.
  EXPECT_EQ(model_.WatchedVolumeKB(), 50u);
  // Six frames give six samples, the two Gone frames as gaps at index 2 and 3.
  ASSERT_EQ(model_.Down().size(), 6u);
  EXPECT_EQ(model_.Down().Recent(6, 1), std::optional<std::uint32_t>(30000));
  EXPECT_EQ(model_.Down().Recent(6, 2), std::nullopt);
  EXPECT_EQ(model_.Down().Recent(6, 3), std::nullopt);
}

TEST_F(TopModelTest, AVolumeThatGoesBackStartsAnewAndIsNoWrap) {
  // A host that restarted in the same object counts from 0 again; taken as
  // a wrap of the 32-bit counter it would add about 4 TiB.
  TopReading r = Online();
  Frame(InstanceState::Up, r);
  r.TotalVolumeKB += 50;
  Frame(r);
  r.TotalVolumeKB = 20;
  // ProcessCounter stays at 1, which passes as a host that went on, so the distance decides: from
  // 1050 to 20 a wrap would be 4294966266 kB, above 2^31, and nothing is added.
  Frame(r);
  EXPECT_EQ(model_.WatchedVolumeKB(), 50u);
  r.TotalVolumeKB = 30;
  // Counting resumes from the fallen value: 30 - 20 = 10 on top of the 50.
  Frame(r);
  EXPECT_EQ(model_.WatchedVolumeKB(), 60u);
}

TEST_F(TopModelTest, EachStateWithoutValuesIsToldInItsOwnWords) {
  Frame(InstanceState::NeverSeen);
  // The same state again adds no line, which the list of texts below confirms.
  Frame(InstanceState::NeverSeen);
  EXPECT_FALSE(model_.Events().back().Alarm);  // nothing was there to lose
  Frame(InstanceState::AccessDenied);
  EXPECT_TRUE(model_.Events().back().Alarm);
  Frame(InstanceState::Unusable);
  Frame(InstanceState::Starting);
  // No reading was ever taken before this, so the host is "found" and not "back".
  Frame(InstanceState::Up, Online());
  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "no host under the name yet",
                         "access denied: this user may not read the block",
                         "block unusable: too small or not shared memory",
                         "host still making its block", "host found"}));
}

TEST_F(TopModelTest, AStallIsToldOnceUntilTheCounterMoves) {
  TopReading r = Online();
  Frame(InstanceState::Up, r);
  // The counter stands still in these frames, but the model goes by the frame's state and does not
  // judge a stall itself.
  for (int i = 0; i < 4; ++i) Frame(r);
  EXPECT_FALSE(model_.StalledSeconds());
  Frame(InstanceState::Stalled, r, 5.0);
  ASSERT_TRUE(model_.StalledSeconds());
  EXPECT_EQ(*model_.StalledSeconds(), 5.0);
  EXPECT_EQ(model_.Down().Recent(1, 0), std::nullopt);
  // One frame and four repeats; the stalled frame adds nothing to the statistics.
  EXPECT_EQ(model_.peaks().Down.Count, 5u);
  // A second stalled frame updates the age without another log line.
  Frame(InstanceState::Stalled, r, 6.0);
  Frame(r);
  EXPECT_FALSE(model_.StalledSeconds());
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"host found", "host stopped counting",
                                      "host counting again"}));
}

TEST_F(TopModelTest, PeaksFollowTheValuesUntilReset) {
  TopReading r = Online();
  Frame(InstanceState::Up, r);
  r.SignalPercent = 20;
  r.DownSpeed = 90000;
  Frame(r);
  r.SignalPercent = 70;
  r.DownSpeed = 10;
  Frame(r);
  EXPECT_EQ(model_.peaks().SignalMin, 20);
  EXPECT_EQ(model_.peaks().SignalMax, 70);
  EXPECT_EQ(model_.peaks().Down.Max, 90000u);
  model_.ResetPeaks();
  // After the reset the signal starts from the present 70, while the rates forget even the present
  // 10 and wait for the next frame.
  EXPECT_EQ(model_.peaks().SignalMin, 70);
  EXPECT_EQ(model_.peaks().SignalMax, 70);
  EXPECT_EQ(model_.peaks().Down.Max, 0u);
  r.DownSpeed = 5;
  Frame(r);
  EXPECT_EQ(model_.peaks().Down.Max, 5u);
}

TEST_F(TopModelTest, ASignalOutOfRangeIsAGapNotAPeak) {
  TopReading r = Online();
  Frame(InstanceState::Up, r);
  // 255 is above SignalPercentMax, so it becomes a gap and leaves the peak at 60.
  r.SignalPercent = 255;
  Frame(r);
  EXPECT_EQ(model_.peaks().SignalMax, 60);
  EXPECT_EQ(model_.Signal().Recent(2, 0), std::optional<std::uint32_t>(60));
  EXPECT_EQ(model_.Signal().Recent(2, 1), std::nullopt);
  model_.ResetPeaks();
  // The last reading is still out of range, so the reset has no signal to start from.
  EXPECT_EQ(model_.peaks().SignalMax, std::nullopt);
}

TEST_F(TopModelTest, RatesKeepTheirMinimumAndMean) {
  TopReading r = Online();
  for (std::uint32_t down : {300u, 100u, 200u}) {
    r.DownSpeed = down;
    Frame(r);
  }
  EXPECT_EQ(model_.peaks().Down.Min, 100u);
  EXPECT_EQ(model_.peaks().Down.Max, 300u);
  // (300 + 100 + 200) / 3 = 200; with no values there is no mean rather than a division by zero.
  EXPECT_EQ(model_.peaks().Down.Mean(), 200.0);
  EXPECT_EQ(RateStats().Mean(), std::nullopt);
}

TEST(VolumeMovedTest, AWrapCountsAndARestartDoesNot) {
  struct {
    std::uint32_t volume_before, counter_before, volume_now, counter_now;
    std::uint64_t moved;
  } const cases[] = {
      {1000, 1, 1500, 2, 500},
      {4294967196u, 1, 50, 2, 150},  // past 2^32
      {4294967196u, 9, 50, 1, 0},    // the host started again
      {100000, 1, 50, 2, 0},         // fell back far: no wrap
  };
  for (const auto& c : cases) {
    TopReading before, now;
    before.TotalVolumeKB = c.volume_before;
    before.ProcessCounter = c.counter_before;
    now.TotalVolumeKB = c.volume_now;
    now.ProcessCounter = c.counter_now;
    EXPECT_EQ(VolumeMoved(before, now), c.moved) << c.volume_before;
  }
}

TEST(RateHistoryTest, KeepsTheNewestUpToItsCapacity) {
  RateHistory history(3);
  for (std::uint32_t v : {5u, 9u, 1u, 2u}) history.Push(v);
  // Five pushes into room for three leave 1, 2 and the gap. The 9 has dropped out, so the maximum
  // is 2, and the newest sample alone, being the gap, gives 0.
  history.Push(std::nullopt);
  EXPECT_EQ(history.size(), 3u);
  EXPECT_EQ(history.Recent(3, 0), std::optional<std::uint32_t>(1));
  EXPECT_EQ(history.MaxOfLast(3), 2u);
  EXPECT_EQ(history.MaxOfLast(99), 2u);
  EXPECT_EQ(history.MaxOfLast(1), 0u);
}

TEST(TopModelEventLogTest, KeepsTheNewestEntries) {
  TopModel model(1.0);
  // 205 entries go in and the oldest five, "0" to "4", drop out.
  for (std::size_t i = 0; i < TopModel::EventLimit + 5; ++i) {
    model.Note("t", std::to_string(i));
  }
  ASSERT_EQ(model.Events().size(), TopModel::EventLimit);
  EXPECT_EQ(model.Events().front().Text, "5");
}

}  // namespace
}  // namespace kovrel
