// What top was asked to do, as its command line says.
#ifndef KOVREL_CTL_TOP_TOP_OPTIONS_H_
#define KOVREL_CTL_TOP_TOP_OPTIONS_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kovrel {

struct TopOptions {
  std::string Instance;  // trimmed, in the system's bytes (InstanceSuffix)
  std::chrono::milliseconds Interval{1000};  // between two frames
  bool Bits = false;                         // rates in bit/s at the start
  std::string Database;  // --db: the recording whose cycle is shown; or none
  int CycleDay = 1;      // the billing cycle's first day of the month
  std::optional<std::int64_t> QuotaKB;  // allowed per cycle, 1000 bytes
};

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_OPTIONS_H_
