#include "ctl/top/top_usage.h"

#include <vector>

namespace kovrel {

const TopUsage& UsagePoller::Poll(Clock::time_point now) {
  if (read_ && now - *read_ < every_) return usage_;
  read_ = now;
  std::vector<RecordedTotals> totals;
  std::string error;
  TopUsage usage;
  usage.ReadAt = time_.ClockText();
  if (!source_.Read(time_.Now(), &totals, &error)) {
    usage.State = TopUsage::Status::Unreadable;
    usage.Error = error;
  } else {
    usage.State = TopUsage::Status::NotRecorded;
    for (const RecordedTotals& instance : totals) {
      if (instance.Instance != instance_) continue;
      usage.State = TopUsage::Status::Known;
      usage.CycleStart = time_.Date(instance.CycleStart);
      usage.VolumeKB = instance.CycleVolumeKB;
      usage.QuotaKB = instance.QuotaKB;
      usage.ProjectedKB = instance.ProjectedKB;
    }
  }
  usage_ = std::move(usage);
  return usage_;
}

}  // namespace kovrel
