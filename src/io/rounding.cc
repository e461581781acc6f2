#include "io/rounding.h"

#include <cmath>

namespace kovrel {

std::int64_t RoundToInt64(double value) {
  // The cast truncates toward zero. Below 2^52 the part it cut off is
  // exactly value - whole (no rounding in the subtraction), so comparing it
  // with a half is exact: 0.49999999999999994 stays 0, where adding 0.5
  // first would give 1. From 2^52 on every double is whole already.
  const auto whole = static_cast<std::int64_t>(value);
  const double fraction = value - static_cast<double>(whole);
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

double RoundToWhole(double value) {
  const std::int64_t whole = RoundToInt64(value);
  // std::round keeps the sign of a zero: -0.3 gives -0, which JSON shows.
  // (signbit is the compiler's own, not a call into libm.)
  if (whole == 0 && std::signbit(value)) return -0.0;
  return static_cast<double>(whole);
}

std::int64_t FloorToInt64(double value) {
  const auto whole = static_cast<std::int64_t>(value);
  // Truncation went up for a negative value with a fraction.
  return static_cast<double>(whole) > value ? whole - 1 : whole;
}

}  // namespace kovrel
