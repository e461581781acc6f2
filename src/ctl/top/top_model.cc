/*
 * Keeps the state of the live view from frame to frame. Observe is the entry point: it sorts a
 * frame by its state, logs what changed against the previous reading through Compare and Note,
 * adds the volume moved, and only then stores the reading as last_. Frames whose values can't be
 * plotted go through PushGap, so the three graphs grow in step and the same index means the same
 * frame in each. Times come from the frame, not from a clock, and Recall has to run before the
 * first Observe.
 */
#include "ctl/top/top_model.h"

#include <algorithm>

#include "ctl/link_terms.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

/// How long a changed network, radio mode or cell stays highlighted.
constexpr double HighlightSeconds = 10;

bool ReadsOnline(const TopReading& reading) {
  return IsOnline(reading.NetworkMode, reading.OnlineSeconds);
}

std::string CellText(const TopReading& reading) {
  return reading.Lac + "/" + reading.CellId;
}

}  // namespace

void RateHistory::Push(std::optional<std::uint32_t> value, bool recorded) {
  samples_.push_back({value, recorded});
  // One sample goes in per call, so dropping one is enough to hold the capacity.
  if (samples_.size() > capacity_) samples_.pop_front();
}

bool RateHistory::RecordedInLast(std::size_t count) const {
  // The clamp keeps the subtraction below from reaching before the first sample; a count above the
  // size simply means all samples.
  count = std::min(count, samples_.size());
  return std::any_of(samples_.end() - static_cast<std::ptrdiff_t>(count),
                     samples_.end(), [](const Point& point) {
                       return point.Recorded && point.Value.value_or(0) > 0;
                     });
}

bool RateHistory::GapInLast(std::size_t count) const {
  count = std::min(count, samples_.size());
  return std::any_of(samples_.end() - static_cast<std::ptrdiff_t>(count),
                     samples_.end(),
                     [](const Point& point) { return !point.Value; });
}

std::uint32_t RateHistory::MaxOfLast(std::size_t count) const {
  count = std::min(count, samples_.size());
  std::uint32_t most = 0;
  for (std::size_t i = samples_.size() - count; i < samples_.size(); ++i) {
    // Gaps are skipped, so a stretch made only of gaps gives 0.
    if (samples_[i].Value) most = std::max(most, *samples_[i].Value);
  }
  return most;
}

void RateStats::Add(std::uint32_t value) {
  // Min is empty until the first value, which then becomes the minimum; a plain 0 as its start
  // would never be beaten. Max can start at 0 because the values are unsigned.
  Min = std::min(Min.value_or(value), value);
  Max = std::max(Max, value);
  Sum += value;
  ++Count;
}

std::optional<double> RateStats::Mean() const {
  if (Count == 0) return std::nullopt;
  return Sum / static_cast<double>(Count);
}

std::uint64_t VolumeMoved(const TopReading& before, const TopReading& now) {
  // A counter that rose or stood still is taken at its word, without a look at ProcessCounter.
  if (now.TotalVolumeKB >= before.TotalVolumeKB) {
    return now.TotalVolumeKB - before.TotalVolumeKB;
  }
  // A counter that wrapped went from near its top to near 0 while the
  // host went on counting; anything else fell back on a restart.
  const std::uint64_t wrapped =
      (std::uint64_t{1} << 32) - before.TotalVolumeKB + now.TotalVolumeKB;
  const bool host_went_on = now.ProcessCounter >= before.ProcessCounter;
  // Both tests are needed. From 4294967196 to 50 the wrapped distance is 100 + 50 = 150 kB, which
  // counts. From 100000 to 50 it would be 4294867346, above 2^31, so the fall is read as a restart
  // and gives 0 even though the process counter went on.
  return host_went_on && wrapped < (std::uint64_t{1} << 31) ? wrapped : 0;
}

namespace {

/// The log's line when the instance is found in a state without values.
const char* AbsenceEvent(InstanceState state) {
  switch (state) {
    case InstanceState::NeverSeen:
      return "no host under the name yet";
    case InstanceState::Gone:
      return "host gone";
    case InstanceState::Starting:
      return "host still making its block";
    case InstanceState::AccessDenied:
      return "access denied: this user may not read the block";
    case InstanceState::Unusable:
      return "block unusable: too small or not shared memory";
    default:
      return "the system failed to open the block";
  }
}

}  // namespace

TopModel::TopModel(double frame_seconds) : frame_seconds_(frame_seconds) {}

bool TopModel::Online() const {
  // last_ outlives its host, so present_ must be asked too, or a host that is gone would still
  // read as online.
  return present_ && last_ && ReadsOnline(*last_);
}

bool TopModel::CellHighlighted() const {
  // The age is measured against the last frame's time, so the highlight ends on a frame: at 9 s it
  // is on, at exactly 10 s off.
  return cell_changed_ &&
         std::chrono::duration<double>(now_ - *cell_changed_).count() <
             HighlightSeconds;
}

void TopModel::Note(const std::string& clock_text, const std::string& text,
                    bool alarm) {
  events_.push_back({clock_text, text, alarm});
  if (events_.size() > EventLimit) events_.pop_front();
}

void TopModel::ResetPeaks() {
  peaks_ = Peaks();
  // The signal range restarts from the value on screen, if a counting host gave a valid one; the
  // rates stay empty until the next frame adds to them.
  if (present_ && !stalled_ && last_ &&
      last_->SignalPercent <= SignalPercentMax) {
    peaks_.SignalMin = peaks_.SignalMax = last_->SignalPercent;
  }
}

void TopModel::PushGap() {
  up_.Push(std::nullopt);
  down_.Push(std::nullopt);
  signal_.Push(std::nullopt);
}

void TopModel::Recall(const std::vector<RecalledPoint>& points) {
  for (const RecalledPoint& point : points) {
    down_.Push(point.Down, true);
    up_.Push(point.Up, true);
    signal_.Push(point.Signal, true);
  }
}

void TopModel::Observe(const TopFrame& frame) {
  now_ = frame.Now;
  // state_ starts as NeverSeen, so without this flag a first frame in that state would look
  // unchanged and log nothing.
  const bool first = !seen_state_;
  seen_state_ = true;
  const bool changed = first || frame.State != state_;
  state_ = frame.State;
  if (!IsUp(frame.State)) {
    if (changed) {
      Note(frame.ClockText, AbsenceEvent(frame.State),
           present_ || frame.State != InstanceState::NeverSeen);
    }
    // last_ is kept on purpose: it stays readable through Last, and the next host is compared with
    // it.
    present_ = false;
    stalled_.reset();
    stall_reported_ = false;
    PushGap();
    return;
  }
  const TopReading& now = frame.Reading;
  // present_ still tells of the previous frame here; it is set for this one further down.
  const bool fresh = frame.State == InstanceState::Replaced || !present_;
  if (fresh) {
    Note(frame.ClockText, !last_     ? "host found"
                          : present_ ? "host replaced"
                                     : "host back");
    // Cleared for a new host, or it would be logged as counting again after a stall that was its
    // predecessor's.
    stall_reported_ = false;
  }
  if (last_) Compare(*last_, now, frame.ClockText);
  // Compare runs for a new host too, but its volume counter has its own start, so a difference to
  // the old host's would mean nothing.
  if (!fresh && last_) watched_kb_ += VolumeMoved(*last_, now);

  if (frame.State == InstanceState::Stalled) {
    stalled_ = frame.HeartbeatAgeSeconds.value_or(StallSeconds);
    if (!stall_reported_) {
      Note(frame.ClockText, "host stopped counting", true);
      stall_reported_ = true;
    }
  } else {
    if (stall_reported_) Note(frame.ClockText, "host counting again");
    stalled_.reset();
    stall_reported_ = false;
  }

  last_ = now;
  last_seen_ = frame.ClockText;
  present_ = true;
  // Returning here also keeps the peaks and means free of stale values.
  if (stalled_) {
    // The values a stopped host left behind say nothing of the link now.
    PushGap();
    return;
  }
  const bool signal = now.SignalPercent <= SignalPercentMax;
  if (signal) {
    peaks_.SignalMin = std::min(peaks_.SignalMin.value_or(SignalPercentMax),
                                now.SignalPercent);
    peaks_.SignalMax =
        std::max(peaks_.SignalMax.value_or(0), now.SignalPercent);
  }
  peaks_.Up.Add(now.UpSpeed);
  peaks_.Down.Add(now.DownSpeed);
  up_.Push(now.UpSpeed);
  down_.Push(now.DownSpeed);
  signal_.Push(signal ? std::optional<std::uint32_t>(now.SignalPercent)
                      : std::nullopt);
}

void TopModel::Compare(const TopReading& before, const TopReading& now,
                       const std::string& clock) {
  const bool was_online = ReadsOnline(before), is_online = ReadsOnline(now);
  bool changed = false;
  // One branch at most is taken, so a mode change that comes with a connect or disconnect gets no
  // line of its own and no highlight.
  if (!was_online && is_online) {
    Note(clock, now.NetworkName.empty() ? "connected"
                                        : "connected to " + now.NetworkName);
  } else if (was_online && !is_online) {
    Note(clock, "disconnected", true);
  } else if (is_online && before.NetworkMode != now.NetworkMode) {
    Note(clock, "radio mode " + RadioModeName(before.NetworkMode) + " -> " +
                    RadioModeName(now.NetworkMode));
    changed = true;
  }
  // A name that appears or vanishes is no change of network; both readings must have one. Plmn is
  // compared as well, since two networks can share a name.
  if (!before.NetworkName.empty() && !now.NetworkName.empty() &&
      (before.NetworkName != now.NetworkName || before.Plmn != now.Plmn)) {
    Note(clock, "network " + before.NetworkName + " -> " + now.NetworkName +
                    " (" + now.Plmn + ")");
    changed = true;
  }
  if (before.Lac != now.Lac || before.CellId != now.CellId) {
    Note(clock, "cell " + CellText(before) + " -> " + CellText(now));
    changed = true;
  }
  // Relies on Observe having set now_ before it calls Compare.
  if (changed) cell_changed_ = now_;
}

}  // namespace kovrel
