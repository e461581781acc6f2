// What the live view knows beyond the block's present values: the rates'
// history, peaks, the volume moved while watching, whether the host still
// counts, and a log of what happened. Pure logic: the loop feeds it one
// reading per frame with the time, so tests drive it frame by frame.
#ifndef KOVREL_CTL_TOP_TOP_MODEL_H_
#define KOVREL_CTL_TOP_TOP_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ctl/heartbeat.h"
#include "ctl/instance_state.h"

namespace kovrel {

/// The fields the view shows, texts decoded to UTF-8.
struct TopReading {
  std::uint32_t ProcessCounter = 0;
  std::uint32_t TotalVolumeKB = 0;
  std::uint32_t OnlineSeconds = 0;
  std::uint32_t OfflineSeconds = 0;
  std::uint32_t UpSpeed = 0;  // bytes per second
  std::uint32_t DownSpeed = 0;
  std::uint8_t NetworkMode = 0;
  std::uint8_t SignalPercent = 0;
  std::int16_t SignalDbm = 0;
  std::string NetworkName, Plmn, Lac, CellId, Message;
};

/// One frame's look at the instance, its state as the core decided it.
struct TopFrame {
  Heartbeat::Clock::time_point Now;
  // Wall-clock time for the log: "YYYY-MM-DD HH:MM:SS" (tests: any text).
  std::string ClockText;
  InstanceState State = InstanceState::NeverSeen;
  std::optional<double> HeartbeatAgeSeconds;  // while up
  TopReading Reading;                         // while up
};

struct TopEvent {
  std::string ClockText;
  std::string Text;    // UTF-8, may hold anything: the screen cleans it
  bool Alarm = false;  // the host or the connection went away
};

/// Samples of one rate, one per frame, newest last; a frame without a value
/// to trust (no host, a host that stopped counting) is a gap. A sample taken
/// from the recording is marked as such.
class RateHistory {
 public:
  explicit RateHistory(std::size_t capacity) : capacity_(capacity) {}
  void Push(std::optional<std::uint32_t> value, bool recorded = false);
  std::size_t size() const { return samples_.size(); }
  /// The `index`th of the last `count` samples (0 the oldest of them).
  const std::optional<std::uint32_t>& Recent(std::size_t count,
                                             std::size_t index) const {
    return At(count, index).Value;
  }
  /// Whether that sample came from the recording.
  bool Recorded(std::size_t count, std::size_t index) const {
    return At(count, index).Recorded;
  }
  /// Whether any of the last `count` samples is a value above zero from the
  /// recording: one drawn in the recording's own cells.
  bool RecordedInLast(std::size_t count) const;
  /// Whether any of the last `count` samples is a gap.
  bool GapInLast(std::size_t count) const;
  /// The largest of the last `count` samples, 0 when there is none.
  std::uint32_t MaxOfLast(std::size_t count) const;

 private:
  struct Point {
    std::optional<std::uint32_t> Value;
    bool Recorded = false;
  };
  const Point& At(std::size_t count, std::size_t index) const {
    return samples_[samples_.size() - count + index];
  }

  std::size_t capacity_;
  std::deque<Point> samples_;
};

/// One frame's point of each graph, as the recording has it; a gap where
/// it holds no host or no look.
struct RecalledPoint {
  std::optional<std::uint32_t> Down, Up, Signal;
};

/// The lowest, highest and mean of a rate since the view began or the
/// peaks were reset.
struct RateStats {
  std::optional<std::uint32_t> Min;
  std::uint32_t Max = 0;
  double Sum = 0;
  std::uint64_t Count = 0;

  void Add(std::uint32_t value);
  std::optional<double> Mean() const;
};

struct Peaks {
  // Percent; only values a signal can take (0 to 100) count.
  std::optional<std::uint8_t> SignalMin, SignalMax;
  RateStats Up, Down;
};

/// The highest SignalPercent that means a signal; above it the host wrote
/// something else, shown as out of range.
constexpr std::uint8_t SignalPercentMax = 100;

class TopModel {
 public:
  /// Samples kept per rate: the widest graph of a wide terminal.
  static constexpr std::size_t HistoryLength = 1000;
  /// The log keeps this many entries.
  static constexpr std::size_t EventLimit = 200;
  explicit TopModel(double frame_seconds);

  void Observe(const TopFrame& frame);
  /// Puts `points` (oldest first, one per frame, ending a frame before the
  /// first frame observed) into the graphs as recorded. Before the first
  /// Observe only: the graphs' order is time's.
  void Recall(const std::vector<RecalledPoint>& points);
  void ResetPeaks();
  /// Notes a line of the log that is not read from the block (a command and
  /// its reply).
  void Note(const std::string& clock_text, const std::string& text,
            bool alarm = false);

  bool HostPresent() const { return present_; }
  /// The state of the last frame.
  InstanceState State() const { return state_; }
  /// When a host was last seen, "HH:MM:SS"; empty before the first.
  const std::string& LastSeenClock() const { return last_seen_; }
  /// The last reading of a present host, or of the last one before it went.
  const std::optional<TopReading>& Last() const { return last_; }
  bool Online() const;
  /// Seconds the counter has stood still, when that is long enough to say.
  std::optional<double> StalledSeconds() const { return stalled_; }
  const Peaks& peaks() const { return peaks_; }
  /// kB counted while watching, a wrap of the 32-bit counter included.
  std::uint64_t WatchedVolumeKB() const { return watched_kb_; }
  const RateHistory& Up() const { return up_; }
  const RateHistory& Down() const { return down_; }
  /// SignalPercent per frame; a gap without a counting host or out of range.
  const RateHistory& Signal() const { return signal_; }
  const std::deque<TopEvent>& Events() const { return events_; }
  /// Whether the network, radio mode or cell changed recently enough to be
  /// shown highlighted.
  bool CellHighlighted() const;
  double FrameSeconds() const { return frame_seconds_; }

 private:
  /// A frame without values to plot, in every graph.
  void PushGap();
  void Compare(const TopReading& before, const TopReading& now,
               const std::string& clock);

  double frame_seconds_;
  bool present_ = false;
  InstanceState state_ = InstanceState::NeverSeen;
  std::string last_seen_;
  bool seen_state_ = false;  // false until the first frame
  std::optional<TopReading> last_;
  std::optional<double> stalled_;
  bool stall_reported_ = false;
  Peaks peaks_;
  std::uint64_t watched_kb_ = 0;
  RateHistory up_{HistoryLength}, down_{HistoryLength}, signal_{HistoryLength};
  std::deque<TopEvent> events_;
  Heartbeat::Clock::time_point now_;
  std::optional<Heartbeat::Clock::time_point> cell_changed_;
};

/// The kB moved between two readings of one host: a counter past 2^32 wraps
/// and goes on from 0, while one that fell back with the process counter
/// is a host that started again, which moved nothing we can tell.
std::uint64_t VolumeMoved(const TopReading& before, const TopReading& now);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_MODEL_H_
