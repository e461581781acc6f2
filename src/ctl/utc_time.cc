#include "ctl/utc_time.h"

#include <cstdint>
#include <cstdio>

namespace kovrel {

std::string Rfc3339Utc(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const int64_t millis =
      duration_cast<milliseconds>(when.time_since_epoch()).count();
  int64_t days = millis / 86400000;
  int64_t of_day = millis % 86400000;
  if (of_day < 0) {
    of_day += 86400000;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian), by eras of
  // 400 years that start on 1 March.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t day_of_era = z - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                               day_of_era / 36524 - day_of_era / 146096) /
                              365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  const int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[96];
  std::snprintf(
      text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
      static_cast<long long>(year), static_cast<long long>(month),
      static_cast<long long>(day), static_cast<long long>(of_day / 3600000),
      static_cast<long long>(of_day / 60000 % 60),
      static_cast<long long>(of_day / 1000 % 60),
      static_cast<long long>(of_day % 1000));
  return text;
}

}  // namespace kovrel
