#include "io/number_text.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(DecimalFractionTextTest, ExactWithoutFloatingPoint) {
  const struct {
    int64_t value;
    int decimals;
    TrailingZeros zeros;
    const char* text;
  } cases[] = {
      {0, 3, TrailingZeros::Drop, "0"},
      {0, 3, TrailingZeros::Keep, "0.000"},
      {1, 3, TrailingZeros::Drop, "0.001"},
      {1500, 3, TrailingZeros::Drop, "1.5"},
      {1500, 3, TrailingZeros::Keep, "1.500"},
      {2000, 3, TrailingZeros::Drop, "2"},
      {-5, 2, TrailingZeros::Drop, "-0.05"},
      {-150, 2, TrailingZeros::Drop, "-1.5"},
      {-100, 2, TrailingZeros::Keep, "-1.00"},
      {-100, 2, TrailingZeros::Drop, "-1"},
      {123, 0, TrailingZeros::Keep, "123"},
      {-7, 0, TrailingZeros::Drop, "-7"},
      // Past what a double holds exactly, and the ends of the range.
      {9007199254740993, 3, TrailingZeros::Drop, "9007199254740.993"},
      {INT64_MAX, 2, TrailingZeros::Drop, "92233720368547758.07"},
      {INT64_MIN, 2, TrailingZeros::Drop, "-92233720368547758.08"},
      {INT64_MIN, 19, TrailingZeros::Keep, "-0.9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DecimalFractionText(c.value, c.decimals, c.zeros), c.text);
  }
  EXPECT_EQ(DecimalFractionText(4294967295, 3, TrailingZeros::Drop, ','),
            "4294967,295");
}

TEST(ParseDigitsTest, WholeTextOfDigitsWithinTheLimit) {
  const struct {
    const char* text;
    int base;
    uint64_t max;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 10, UINT64_MAX, 0},
      {"007", 10, UINT64_MAX, 7},
      {"65535", 10, 65535, 65535},
      {"65536", 10, 65535, std::nullopt},
      {"18446744073709551615", 10, UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", 10, UINT64_MAX, std::nullopt},  // overflow
      {"99999999999999999999999", 10, UINT64_MAX, std::nullopt},
      {"fd01", 16, UINT64_MAX, 0xFD01},
      {"FD01", 16, UINT64_MAX, 0xFD01},
      {"777", 8, UINT64_MAX, 0777},
      {"8", 8, UINT64_MAX, std::nullopt},
      // Junk: empty, signs, blanks, prefixes, trailing bytes.
      {"", 10, UINT64_MAX, std::nullopt},
      {"-1", 10, UINT64_MAX, std::nullopt},
      {"+1", 10, UINT64_MAX, std::nullopt},
      {" 1", 10, UINT64_MAX, std::nullopt},
      {"1 ", 10, UINT64_MAX, std::nullopt},
      {"0x1f", 16, UINT64_MAX, std::nullopt},
      {"12a", 10, UINT64_MAX, std::nullopt},
      {"1.5", 10, UINT64_MAX, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDigits(c.text, c.base, c.max), c.value);
  }
  EXPECT_EQ(ParseDigits(std::string("1\0", 2)), std::nullopt);
}

TEST(IntegerTextTest, FullRangeWithoutSignSurprises) {
  EXPECT_EQ("0", UnsignedText(0));
  EXPECT_EQ("4294967295", UnsignedText(4294967295u));
  EXPECT_EQ("1000000", UnsignedText(1000000));
  EXPECT_EQ("0", SignedText(0));
  EXPECT_EQ("-73", SignedText(-73));
  EXPECT_EQ("-32768", SignedText(-32768));
  EXPECT_EQ("32767", SignedText(32767));
  EXPECT_EQ("-2147483648", SignedText(INT32_MIN));
}

}  // namespace
}  // namespace kovrel
