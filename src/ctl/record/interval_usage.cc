/*
 * Turns two looks at an instance into the usage between them. AccountInterval reads the earlier
 * look from LastSeen and adds volume, online time and signal by separate rules, as each survives a
 * restart or a gap differently. Advance then makes the new look the baseline, so it has to run
 * after AccountInterval for the same sample.
 */
#include "ctl/record/interval_usage.h"

#include <algorithm>
#include <cstddef>

namespace kovrel {

SignalBand BandOf(int dbm) {
  if (dbm >= -70) return BandExcellent;
  if (dbm >= -85) return BandGood;
  if (dbm >= -100) return BandFair;
  return BandPoor;
}

const char* BandName(SignalBand band) {
  static const char* const Names[BandCount] = {"excellent", "good", "fair",
                                               "poor"};
  return Names[band];
}

IntervalUsage& IntervalUsage::operator+=(const IntervalUsage& other) {
  VolumeKB += other.VolumeKB;
  OnlineSeconds += other.OnlineSeconds;
  CoveredSeconds += other.CoveredSeconds;
  SignalSeconds += other.SignalSeconds;
  SignalDbmSeconds += other.SignalDbmSeconds;
  for (std::size_t i = 0; i < BandSeconds.size(); ++i) {
    BandSeconds[i] += other.BandSeconds[i];
  }
  return *this;
}

std::uint64_t CounterAdvance(std::uint32_t before, std::uint32_t now,
                             bool same_host) {
  if (now >= before) return now - before;
  // From 4294967290 to 5 is a fall of more than half the range, so it wrapped and moved 6 + 5 =
  // 11. From 100 to 40 is a restart, and 40 is new.
  if (same_host && before - now > 0x80000000u) {
    return (std::uint64_t{1} << 32) - before + now;
  }
  return now;
}

IntervalUsage AccountInterval(const LastSeen& before, const Sample& now,
                              std::int64_t gap_limit) {
  IntervalUsage usage;
  if (!before.Stored) return usage;  // the first look is only a baseline
  const std::int64_t interval =
      std::max<std::int64_t>(0, now.Time - before.Stored->Time);
  if (interval <= gap_limit) usage.CoveredSeconds = interval;
  if (!HasFields(now.State)) return usage;

  constexpr std::size_t Volume = offsetof(InterfaceBlock, TotalVolumeKB);
  constexpr std::size_t Online = offsetof(InterfaceBlock, OnlineSeconds);
  // The host followed without a break: its counters go on from the last
  // look's. A host that went or was replaced started its own from zero.
  const bool same_host =
      HasFields(before.Stored->State) && now.State != RecordedState::Replaced;
  // Uses the last look with fields, not the last one stored, so volume moved across a look without
  // fields is counted at the next look that has them.
  if (before.WithFields) {
    usage.VolumeKB = static_cast<std::int64_t>(CounterAdvance(
        before.WithFields->Unsigned(Volume), now.Unsigned(Volume), same_host));
  }
  const bool online = LinkOnline(now.Fields);
  const bool was_online = same_host && LinkOnline(before.Stored->Fields);
  if (online) {
    const std::uint32_t seconds = now.Unsigned(Online);
    const std::uint32_t before_seconds =
        was_online ? before.Stored->Unsigned(Online) : 0;
    // A lower count means a new connection, whose seconds all count: 300 then 310 adds 10, 300
    // then 20 adds 20.
    usage.OnlineSeconds =
        seconds >= before_seconds ? seconds - before_seconds : seconds;
  } else if (was_online) {
    const std::int64_t offline =
        now.Unsigned(offsetof(InterfaceBlock, OfflineSeconds));
    // Offline for 4 of the last 10 seconds leaves 6 online; an offline time longer than the
    // interval leaves 0.
    usage.OnlineSeconds = std::max<std::int64_t>(0, interval - offline);
  }
  const int dbm =
      static_cast<int>(now.Fields.Number(offsetof(InterfaceBlock, SignalDbm)));
  // 0 dBm or more is no reading a radio gives: the host has none.
  if (online && dbm < 0 && usage.CoveredSeconds > 0) {
    // The reading at the end stands for the whole interval: -80 dBm over 10 seconds adds -800, and
    // dividing by SignalSeconds gives the average back. A gap has no covered time and so adds no
    // signal.
    usage.SignalSeconds = usage.CoveredSeconds;
    usage.SignalDbmSeconds = std::int64_t{dbm} * usage.CoveredSeconds;
    usage.BandSeconds[BandOf(dbm)] = usage.CoveredSeconds;
  }
  return usage;
}

void Advance(LastSeen* seen, const Sample& now) {
  seen->Stored = now;
  if (HasFields(now.State)) seen->WithFields = now;
}

}  // namespace kovrel
