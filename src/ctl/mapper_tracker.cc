#include "ctl/mapper_tracker.h"

#include <algorithm>

namespace kovrel {

constexpr std::chrono::seconds MapperTracker::FullLookInterval;
constexpr std::chrono::seconds MapperTracker::RecheckInterval;

std::optional<int> MapperTracker::Count(const std::string& name, bool fresh,
                                        Clock::time_point now) {
  if (!lookup_.Known) return std::nullopt;
  if (fresh || !looked_ || now - last_full_look_ >= FullLookInterval) {
    pids_.clear();
    for (const Mapper& mapper : lookup_.FindAll(name)) {
      if (mapper.Pid != lookup_.OwnPid) pids_.push_back(mapper.Pid);
    }
    looked_ = true;
    last_full_look_ = last_recheck_ = now;
  } else if (now - last_recheck_ >= RecheckInterval) {
    last_recheck_ = now;
    pids_.erase(
        std::remove_if(pids_.begin(), pids_.end(),
                       [&](int pid) { return !lookup_.Maps(pid, name); }),
        pids_.end());
  }
  return static_cast<int>(pids_.size());
}

}  // namespace kovrel
