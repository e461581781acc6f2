#include "io/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kovrel {
namespace {

TEST(Rounding, HalvesGoAwayFromZeroAndNothingLessDoes) {
  const double below_half = 0.49999999999999994;  // the largest double < 0.5
  const double two52 = 4503599627370496.0;        // from here on, all whole
  struct {
    double Value;
    std::int64_t Expected;
  } const kCases[] = {
      {0.0, 0},
      {-0.0, 0},
      {0.5, 1},
      {-0.5, -1},
      {1.5, 2},
      {-1.5, -2},
      {2.5, 3},
      {-2.5, -3},
      {0.4, 0},
      {-0.6, -1},
      // Adding a half first would round these up: the sum is not exact.
      {below_half, 0},
      {-below_half, 0},
      {2.4999999999999996, 2},
      {-2.4999999999999996, -2},
      {1e-300, 0},
      {-1e-300, 0},
      {std::numeric_limits<double>::denorm_min(), 0},
      {two52 - 0.5, 4503599627370496},
      {-(two52 - 0.5), -4503599627370496},
      {two52 - 1.5, 4503599627370495},
      {two52 + 1, 4503599627370497},
      {9e15, 9000000000000000},
      {9.2e18, 9200000000000000000},
      {-9.2e18, -9200000000000000000},
      // The largest double below 2^63, and -2^63 itself.
      {9223372036854774784.0, 9223372036854774784},
      {-9223372036854775807.0 - 1, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.Value);
    EXPECT_EQ(RoundToInt64(c.Value), c.Expected);
    const double whole = RoundToWhole(c.Value);
    EXPECT_EQ(whole, static_cast<double>(c.Expected));
    // A zero keeps the sign it was rounded from.
    EXPECT_EQ(std::signbit(whole), std::signbit(c.Value));
  }
}

TEST(Rounding, AgreesWithTheMathLibrary) {
  std::vector<double> values;
  // Every quarter up to a hundred, each with its two neighbours.
  for (int quarters = -400; quarters <= 400; ++quarters) {
    const double value = quarters / 4.0;
    values.push_back(value);
    values.push_back(std::nextafter(value, 1e9));
    values.push_back(std::nextafter(value, -1e9));
  }
  // Milliseconds, tenths and millionths as the outputs scale them.
  for (const double scale : {10.0, 1000.0, 1e6}) {
    for (int step = -2000; step <= 2000; ++step) {
      values.push_back(step * 0.0137 * scale);
    }
  }
  for (const double value : values) {
    // Below a half the answer is 0, as the table above holds; one C
    // runtime's round adds a half first and gets the largest of those wrong.
    if (std::fabs(value) < 0.5) continue;
    SCOPED_TRACE(testing::Message() << std::hexfloat << value);
    EXPECT_EQ(RoundToInt64(value), std::llround(value));
    EXPECT_EQ(RoundToWhole(value), std::round(value));
    EXPECT_EQ(static_cast<double>(FloorToInt64(value)), std::floor(value));
  }
}

TEST(Rounding, FloorGoesDownOnBothSidesOfZero) {
  struct {
    double Value;
    std::int64_t Expected;
  } const kCases[] = {
      {0.0, 0},
      {-0.0, 0},
      {0.999, 0},
      {-0.001, -1},
      {-1.0, -1},
      {-1.5, -2},
      {2.5, 2},
      {1e-300, 0},
      {-1e-300, -1},
      {1765000000.75, 1765000000},
      {-4503599627370495.5, -4503599627370496},
      {4503599627370497.0, 4503599627370497},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.Value);
    EXPECT_EQ(FloorToInt64(c.Value), c.Expected);
    EXPECT_EQ(static_cast<double>(c.Expected), std::floor(c.Value));
  }
}

}  // namespace
}  // namespace kovrel
