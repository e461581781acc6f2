// When the host's ProcessCounter last moved, as this program saw it. A live
// host keeps counting; a counter that stands still for long means a host that
// was stopped, killed or is stuck.
#ifndef KOVREL_CTL_HEARTBEAT_H_
#define KOVREL_CTL_HEARTBEAT_H_

#include <chrono>
#include <cstdint>
#include <optional>

namespace kovrel {

class Heartbeat {
 public:
  using Clock = std::chrono::steady_clock;

  /// Notes one reading; the first one, or a changed value, restarts the age.
  void Observe(std::uint32_t counter, Clock::time_point now) {
    if (!seen_ || counter != counter_) {
      seen_ = true;
      counter_ = counter;
      changed_ = now;
    }
  }

  /// Seconds since the counter last changed; nothing before the first reading.
  std::optional<double> AgeSeconds(Clock::time_point now) const {
    if (!seen_) return std::nullopt;
    return std::chrono::duration<double>(now - changed_).count();
  }

  /// Forgets the counter, for another host under the name.
  void Reset() { seen_ = false; }

 private:
  bool seen_ = false;
  std::uint32_t counter_ = 0;
  Clock::time_point changed_;
};

}  // namespace kovrel

#endif  // KOVREL_CTL_HEARTBEAT_H_
