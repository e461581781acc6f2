#include "ctl/top/top_recall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace kovrel {
namespace {

using Value = std::optional<std::uint32_t>;

RecordedSample Look(std::int64_t time, std::uint32_t down,
                    std::uint8_t signal = 61) {
  RecordedSample sample;
  sample.Time = time;
  sample.State = InstanceState::Up;
  sample.DownSpeed = down;
  sample.UpSpeed = down / 10;
  sample.SignalPercent = signal;
  return sample;
}

RecordedSample Absent(std::int64_t time) {
  RecordedSample sample;
  sample.Time = time;
  sample.State = InstanceState::Gone;
  return sample;
}

RecordedSample Stalled(std::int64_t time, std::uint32_t down) {
  RecordedSample sample = Look(time, down);
  sample.State = InstanceState::Stalled;
  return sample;
}

TEST(FramesOfRecordingTest, EachLookHoldsUntilTheNextAndAGapStaysAGap) {
  // Every 10 s, the host stopped counting at 1915 and gone at 1925, a
  // signal out of range at 1935, the recorder stopped after 1945, and its
  // last look at 1985.
  const std::vector<RecordedSample> samples = {
      Look(1905, 100),      Stalled(1915, 200), Absent(1925),
      Look(1935, 400, 150), Look(1945, 500),    Look(1985, 600)};
  const std::vector<RecalledPoint> points =
      FramesOfRecording(samples, 2000, 1.0, 100);
  // The frames from 1900 to 1999.
  ASSERT_EQ(points.size(), 100u);
  const auto at = [&points](int frame) { return points[frame - 1900]; };
  const struct {
    int Frame;
    Value Down, Signal;
  } cases[] = {
      {1900, {}, {}},  {1904, {}, {}},  // before the first look
      {1905, 100, 61}, {1914, 100, 61},
      {1915, {}, {}},                    // its old values, not the link's
      {1925, {}, {}},                    // no host
      {1934, {}, {}},  {1935, 400, {}},  // the rates, but no signal to plot
      {1954, 500, 61},  // one round after the last look before the stop
      {1955, {}, {}},   // the recorder stopped: a gap, not 500 or 0
      {1984, {}, {}},  {1985, 600, 61},
      {1994, 600, 61},  // one round past its last look
      {1995, {}, {}},   // and no further: whether it went on is unknown
      {1999, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Frame);
    EXPECT_EQ(at(c.Frame).Down, c.Down);
    EXPECT_EQ(at(c.Frame).Signal, c.Signal);
  }
  EXPECT_EQ(at(1905).Up, Value(10));
  EXPECT_EQ(at(1915).Up, std::nullopt);
}

TEST(FramesOfRecordingTest, FramesShorterThanTheRoundsShareALook) {
  std::vector<RecordedSample> samples;
  for (int t = 1995; t < 2000; ++t) samples.push_back(Look(t, t));
  const std::vector<RecalledPoint> points =
      FramesOfRecording(samples, 2000, 0.5, 10);
  ASSERT_EQ(points.size(), 10u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].Down, Value(1995 + static_cast<int>(i) / 2)) << i;
  }
  EXPECT_TRUE(FramesOfRecording({}, 2000, 1.0, 10).empty());
}

/// A recording that gives `samples`, or fails with `error`, and notes what
/// it was asked.
class FakeSamples : public RecordedSamplesSource {
 public:
  bool Read(const std::string& suffix, std::int64_t since, std::int64_t until,
            std::int64_t step, std::vector<RecordedSample>* samples,
            std::string* error) override {
    ++reads;
    asked = {suffix, since, until, step};
    if (!error_text.empty()) {
      *error = error_text;
      return false;
    }
    *samples = this->samples;
    return true;
  }

  struct Asked {
    std::string Suffix;
    std::int64_t Since = 0, Until = 0, Step = 0;
  } asked;
  int reads = 0;
  std::vector<RecordedSample> samples;
  std::string error_text;
};

TopFrame LiveFrame(int second, std::uint32_t down) {
  TopFrame frame;
  frame.Now = Heartbeat::Clock::time_point(std::chrono::seconds(second));
  frame.ClockText = "t";
  frame.State = InstanceState::Up;
  frame.HeartbeatAgeSeconds = 0.0;
  frame.Reading.DownSpeed = down;
  frame.Reading.SignalPercent = 70;
  return frame;
}

TEST(RecallGraphsTest, TheWindowIsReadOnceAndLiveFramesFollowUnmarked) {
  constexpr double Now = 1796200000.4;
  FakeSamples recording;
  // Up to 30 s ago, and a minute without a recorder before; nothing moved
  // at 1796199970.
  recording.samples = {Look(1796199900, 100), Look(1796199970, 0),
                       Look(1796199980, 300), Look(1796199990, 400)};
  TopModel model(1.0);
  const std::string line = RecallGraphs(recording, "7", Now, &model);
  EXPECT_EQ(recording.reads, 1);
  EXPECT_EQ(recording.asked.Suffix, "7");
  EXPECT_EQ(recording.asked.Since, 1796199000);  // a frame per sample kept
  EXPECT_EQ(recording.asked.Until, 1796200000);
  EXPECT_EQ(recording.asked.Step, 1);
  EXPECT_EQ(line, "graphs reach back 1m 40s into the recording");

  for (int s = 1; s <= 3; ++s) model.Observe(LiveFrame(s, 900));
  const RateHistory& down = model.Down();
  ASSERT_EQ(down.size(), TopModel::HistoryLength);
  EXPECT_EQ(down.Recent(104, 0), std::nullopt);  // before the first look
  EXPECT_EQ(down.Recent(103, 0), Value(100));
  EXPECT_TRUE(down.Recorded(103, 0));
  // The recorder's gap stays a gap, and a recorded zero a zero.
  EXPECT_EQ(down.Recent(103, 10), std::nullopt);
  EXPECT_TRUE(down.Recorded(103, 10));
  EXPECT_EQ(down.Recent(103, 70), Value(0));
  EXPECT_TRUE(down.GapInLast(103));
  EXPECT_FALSE(down.GapInLast(33));  // from the zero on
  EXPECT_EQ(down.Recent(103, 99), Value(400));
  EXPECT_TRUE(down.Recorded(103, 99));
  EXPECT_EQ(down.Recent(103, 100), Value(900));
  EXPECT_FALSE(down.Recorded(103, 100));
  EXPECT_FALSE(down.RecordedInLast(3));
  EXPECT_TRUE(down.RecordedInLast(4));
  EXPECT_TRUE(model.Signal().Recorded(103, 0));
  // The peaks are the watching's own.
  EXPECT_EQ(model.peaks().Down.Min, Value(900));
}

TEST(RecallGraphsTest, LongFramesReadOneLookEach) {
  FakeSamples recording;
  TopModel model(60.0);
  RecallGraphs(recording, "7", 1796200000, &model);
  EXPECT_EQ(recording.asked.Since, 1796200000 - 60000);
  EXPECT_EQ(recording.asked.Step, 60);
}

TEST(RecallGraphsTest, WithoutRecordedLooksTheGraphsStartEmptyAndSayWhy) {
  const struct {
    const char* Error;
    const char* Line;
  } cases[] = {
      {"",
       "graphs start empty: nothing of this instance recorded in the "
       "last 16m 40s"},
      {"the database x is locked by another program: database is locked",
       "graphs start empty: recording unreadable: the database x is locked "
       "by another program: database is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    FakeSamples recording;
    recording.error_text = c.Error;
    TopModel model(1.0);
    EXPECT_EQ(RecallGraphs(recording, "7", 1796200000, &model), c.Line);
    model.Observe(LiveFrame(1, 900));
    ASSERT_EQ(model.Down().size(), 1u);
    EXPECT_FALSE(model.Down().RecordedInLast(1));
  }
}

}  // namespace
}  // namespace kovrel
