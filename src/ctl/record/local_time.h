// The one call that differs between the platforms for local time: breaking
// an instant down by the system's time zone.
#ifndef KOVREL_CTL_RECORD_LOCAL_TIME_H_
#define KOVREL_CTL_RECORD_LOCAL_TIME_H_

#include <ctime>

namespace kovrel {

/// Reads the time zone once (TZ, or the system's setting).
void LoadTimeZone();
/// `time` in local time; false where the system cannot say.
bool ToLocalTime(std::time_t time, std::tm* local);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_LOCAL_TIME_H_
