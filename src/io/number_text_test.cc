#include "io/number_text.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(FormatRateTest, ExactQuotientWithEitherSeparator) {
  const struct {
    uint32_t rate;
    const char* point;
    const char* comma;
  } kCases[] = {
      {0, "0", "0"},
      {1, "0.001", "0,001"},
      {10, "0.01", "0,01"},
      {100, "0.1", "0,1"},
      {999, "0.999", "0,999"},
      {1000, "1", "1"},
      {1010, "1.01", "1,01"},
      {1500, "1.5", "1,5"},
      {123456, "123.456", "123,456"},
      {1000000, "1000", "1000"},
      {4294967295u, "4294967.295", "4294967,295"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.point, FormatRate(c.rate, '.')) << c.rate;
    EXPECT_EQ(c.comma, FormatRate(c.rate, ',')) << c.rate;
  }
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
