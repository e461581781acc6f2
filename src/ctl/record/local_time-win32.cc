#include "ctl/record/local_time.h"

namespace kovrel {

void LoadTimeZone() { _tzset(); }

bool ToLocalTime(std::time_t time, std::tm* local) {
  // NOTE: localtime_s takes its arguments the other way round from
  // localtime_r, and returns an error number instead of a pointer.
  return localtime_s(local, &time) == 0;
}

}  // namespace kovrel
