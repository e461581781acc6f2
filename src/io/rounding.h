// Rounding to whole numbers without the math library: kovrelctl starts
// once per question, and libm would be one more library to load each time.
#ifndef KOVREL_IO_ROUNDING_H_
#define KOVREL_IO_ROUNDING_H_

#include <cstdint>

namespace kovrel {

/// `value` to the nearest whole number, halves away from zero: what
/// std::llround gives, for |value| < 2^63. Outside that range, and for NaN,
/// the result is undefined, as the cast's is; callers check first.
std::int64_t RoundToInt64(double value);

/// The same as a double, as std::round gives it (a negative zero for
/// -0.5 < value <= -0), for the same range.
double RoundToWhole(double value);

/// The largest whole number not above `value`: std::floor, for the same
/// range.
std::int64_t FloorToInt64(double value);

}  // namespace kovrel

#endif  // KOVREL_IO_ROUNDING_H_
