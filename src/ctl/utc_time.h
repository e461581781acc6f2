// Wall-clock time as the JSON objects carry it.
#ifndef KOVREL_CTL_UTC_TIME_H_
#define KOVREL_CTL_UTC_TIME_H_

#include <chrono>
#include <string>

namespace kovrel {

/// UTC in RFC 3339 with milliseconds: "2026-12-17T16:05:09.250Z". Computed
/// from the count since the epoch, so no time zone or locale plays a part.
std::string Rfc3339Utc(std::chrono::system_clock::time_point when);

}  // namespace kovrel

#endif  // KOVREL_CTL_UTC_TIME_H_
