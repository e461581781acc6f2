/*
 * Wraps tzset and localtime_r, whose null return becomes false.
 */
#include "ctl/record/local_time.h"

namespace kovrel {

void LoadTimeZone() { tzset(); }

bool ToLocalTime(std::time_t time, std::tm* local) {
  return localtime_r(&time, local) != nullptr;
}

}  // namespace kovrel
