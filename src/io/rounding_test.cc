#include "io/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kovrel {
namespace {

std::vector<double> HardCases() {
  const double below_half = 0.49999999999999994;  // the largest double < 0.5
  const double two52 = 4503599627370496.0;        // from here on, all whole
  std::vector<double> cases = {
      0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.4, -0.4, 0.6, -0.6,
      below_half, -below_half, 1.0 - below_half, 2.4999999999999996,
      -2.4999999999999996, 1e-300, -1e-300,
      std::numeric_limits<double>::denorm_min(), 12345.5, -12345.5,
      999999.4999999999, 1e15 + 0.5, -1e15 - 0.5, two52 - 0.5, -(two52 - 0.5),
      two52 - 1.5, two52, two52 + 1, 2 * two52 + 2, 9e15, 1e18, -1e18,
      9.2e18, -9.2e18,
      // The largest double below 2^63, and -2^63 itself.
      9223372036854774784.0, -9223372036854775808.0};
  // Every step of a quarter near zero, and the neighbours of each half.
  for (int quarters = -400; quarters <= 400; ++quarters) {
    const double value = quarters / 4.0;
    cases.push_back(value);
    cases.push_back(std::nextafter(value, 1e9));
    cases.push_back(std::nextafter(value, -1e9));
  }
  // Milliseconds, tenths and millionths as the outputs scale them.
  for (const double scale : {10.0, 1000.0, 1e6}) {
    for (int step = -2000; step <= 2000; ++step) {
      cases.push_back(step * 0.0137 * scale);
    }
  }
  return cases;
}

TEST(Rounding, AgreesWithTheMathLibrary) {
  for (const double value : HardCases()) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << value);
    EXPECT_EQ(RoundToInt64(value), std::llround(value));
    const double whole = RoundToWhole(value);
    EXPECT_EQ(whole, std::round(value));
    EXPECT_EQ(std::signbit(whole), std::signbit(std::round(value)));
  }
}

}  // namespace
}  // namespace kovrel
