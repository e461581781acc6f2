// What the time between two stored looks at an instance adds to its usage:
// the volume moved, the time online and the signal. Counters that go back (a
// host that started again) or wrap (TotalVolumeKB past 2^32 - 1) never make
// usage go backwards, and no volume is counted twice.
#ifndef KOVREL_CTL_RECORD_INTERVAL_USAGE_H_
#define KOVREL_CTL_RECORD_INTERVAL_USAGE_H_

#include <array>
#include <cstdint>
#include <optional>

#include "ctl/record/sample.h"

namespace kovrel {

/// Signal bands by SignalDbm: excellent >= -70, good -71 to -85, fair -86 to
/// -100, poor below -100.
enum SignalBand { BandExcellent, BandGood, BandFair, BandPoor, BandCount };
SignalBand BandOf(int dbm);
const char* BandName(SignalBand band);

struct IntervalUsage {
  std::int64_t VolumeKB = 0;
  std::int64_t OnlineSeconds = 0;
  /// Time the recording saw: the interval, unless it was a gap.
  std::int64_t CoveredSeconds = 0;
  /// Online with a signal reading (a SignalDbm below 0), and its sum.
  std::int64_t SignalSeconds = 0;
  std::int64_t SignalDbmSeconds = 0;
  std::array<std::int64_t, BandCount> BandSeconds{};

  IntervalUsage& operator+=(const IntervalUsage& other);
};

/// What the recorder last stored of an instance, and the last stored look
/// that carried the block's fields (the same one while the host is there).
struct LastSeen {
  std::optional<Sample> Stored;
  std::optional<Sample> WithFields;
};

/// What a 32-bit counter moved from `before` to `now`: the difference when
/// it grew; for the same host, a wrap when it fell by more than half its
/// range; otherwise it started again from zero, and all of `now` is new.
std::uint64_t CounterAdvance(std::uint32_t before, std::uint32_t now,
                             bool same_host);

/// The usage of the interval that ends with `now`, all of it on the day the
/// interval ends. Volume: the advance of TotalVolumeKB since the last look
/// with fields, so a host's absence or a stopped recorder loses nothing.
/// Online: the advance of OnlineSeconds while one connection lasts (the
/// host's clock, whatever the wall clock did); a new connection's
/// OnlineSeconds; when online before and offline now, the interval less
/// OfflineSeconds. The signal counts only in intervals of at most
/// `gap_limit` seconds, at the value read at their end.
IntervalUsage AccountInterval(const LastSeen& before, const Sample& now,
                              std::int64_t gap_limit);

/// Notes `now` as stored.
void Advance(LastSeen* seen, const Sample& now);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_INTERVAL_USAGE_H_
