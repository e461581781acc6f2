#include "ctl/utc_time.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(UtcTimeTest, Rfc3339FromMillisecondsSinceTheEpoch) {
  const struct {
    long long millis;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},   // a leap day of a 400th
      {4107542399999, "2100-02-28T23:59:59.999Z"},  // 2100 has no 29th
      {1797523509250, "2026-12-17T16:05:09.250Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rfc3339Utc(std::chrono::system_clock::time_point(
                  std::chrono::milliseconds(c.millis))),
              c.text)
        << c.millis;
  }
}

}  // namespace
}  // namespace kovrel
