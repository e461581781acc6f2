#include "ctl/top/top_recall.h"

#include <algorithm>
#include <cstdint>

#include "ctl/human_units.h"
#include "io/rounding.h"

namespace kovrel {
namespace {

// More rounds than this without a look is a recorder that stopped, as the
// recorder itself counts its rounds' signal.
constexpr double RoundsBeforeAGap = 3;

/// The recording's round: the middle one of the spacings between its looks,
/// or `fallback` with fewer than two looks.
double RoundOf(const std::vector<RecordedSample>& samples, double fallback) {
  std::vector<std::int64_t> spacings;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    spacings.push_back(samples[i].Time - samples[i - 1].Time);
  }
  if (spacings.empty()) return fallback;
  const auto middle = spacings.begin() + spacings.size() / 2;
  std::nth_element(spacings.begin(), middle, spacings.end());
  return static_cast<double>(std::max<std::int64_t>(*middle, 1));
}

std::string Seconds(double seconds) {
  return HumanDuration(static_cast<std::uint64_t>(RoundToInt64(seconds)));
}

}  // namespace

std::vector<RecalledPoint> FramesOfRecording(
    const std::vector<RecordedSample>& samples, double now,
    double frame_seconds, std::size_t count) {
  std::vector<RecalledPoint> points;
  if (samples.empty() || frame_seconds <= 0) return points;
  const double round = RoundOf(samples, std::max(1.0, frame_seconds));
  std::size_t look = 0;  // the last look at or before the frame
  for (std::size_t k = count; k > 0; --k) {
    const double frame = now - static_cast<double>(k) * frame_seconds;
    while (look + 1 < samples.size() &&
           static_cast<double>(samples[look + 1].Time) <= frame) {
      ++look;
    }
    const RecordedSample& sample = samples[look];
    const double time = static_cast<double>(sample.Time);
    if (time > frame) {  // before the first look
      points.emplace_back();
      continue;
    }
    // The last look stands for one round: whether a next one came is not
    // known yet.
    double reach = round;
    if (look + 1 < samples.size()) {
      const double spacing = static_cast<double>(samples[look + 1].Time) - time;
      if (spacing <= RoundsBeforeAGap * round) reach = spacing;
    }
    RecalledPoint point;
    // A stopped host's values are old ones.
    if (frame < time + reach && IsUp(sample.State) &&
        sample.State != InstanceState::Stalled) {
      point.Down = sample.DownSpeed;
      point.Up = sample.UpSpeed;
      if (sample.SignalPercent <= SignalPercentMax) {
        point.Signal = sample.SignalPercent;
      }
    }
    points.push_back(point);
  }
  return points;
}

std::string RecallGraphs(RecordedSamplesSource& source,
                         const std::string& suffix, double now,
                         TopModel* model) {
  const double frame = model->FrameSeconds();
  const double window = frame * TopModel::HistoryLength;
  // Of a recording denser than the frames, one look per frame is read.
  const std::int64_t step =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(frame));
  std::vector<RecordedSample> samples;
  std::string error;
  if (!source.Read(suffix, FloorToInt64(now - window), FloorToInt64(now), step,
                   &samples, &error)) {
    return "graphs start empty: recording unreadable: " + error;
  }
  const std::vector<RecalledPoint> points =
      FramesOfRecording(samples, now, frame, TopModel::HistoryLength);
  if (points.empty()) {
    return "graphs start empty: nothing of this instance recorded in the "
           "last " +
           Seconds(window);
  }
  model->Recall(points);
  // As far as the first look: the frames before it are gaps.
  const auto reach = static_cast<double>(FloorToInt64(
      std::min(now - static_cast<double>(samples.front().Time), window) /
      frame));
  return "graphs reach back " + Seconds(reach * frame) + " into the recording";
}

}  // namespace kovrel
