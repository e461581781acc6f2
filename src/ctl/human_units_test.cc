#include "ctl/human_units.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(HumanUnitsTest, RatesHaveThreeSignificantDigits) {
  struct {
    std::uint64_t value;
    const char* text;
  } const cases[] = {
      {0, "0 B/s"},
      {999, "999 B/s"},
      {1000, "1.00 kB/s"},
      {1234, "1.23 kB/s"},
      {9994, "9.99 kB/s"},
      {9995, "10.0 kB/s"},
      {48213, "48.2 kB/s"},
      {99949, "99.9 kB/s"},
      {99950, "100 kB/s"},
      {312577, "313 kB/s"},
      {999499, "999 kB/s"},
      {999500, "1.00 MB/s"},
      {4294967295u, "4.29 GB/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(HumanRate(c.value), c.text);
  }
}

TEST(HumanUnitsTest, BitRatesAreEightTimesTheBytes) {
  EXPECT_EQ(HumanBitRate(0), "0 bit/s");
  EXPECT_EQ(HumanBitRate(124), "992 bit/s");
  EXPECT_EQ(HumanBitRate(125), "1.00 kbit/s");
  EXPECT_EQ(HumanBitRate(462500), "3.70 Mbit/s");
  EXPECT_EQ(HumanBitRate(4294967295u), "34.4 Gbit/s");
}

TEST(HumanUnitsTest, VolumesStartAtKilobytes) {
  EXPECT_EQ(HumanVolumeKB(0), "0 kB");
  EXPECT_EQ(HumanVolumeKB(999), "999 kB");
  EXPECT_EQ(HumanVolumeKB(52800), "52.8 MB");
  EXPECT_EQ(HumanVolumeKB(999999), "1.00 GB");
  EXPECT_EQ(HumanVolumeKB(4294967295u), "4.29 TB");
}

TEST(HumanUnitsTest, DurationsShowTheTwoLargestUnits) {
  struct {
    std::uint64_t seconds;
    const char* text;
  } const cases[] = {
      {0, "0s"},          {59, "59s"},       {60, "1m 00s"},
      {725, "12m 05s"},   {3599, "59m 59s"}, {3725, "1h 02m"},
      {86399, "23h 59m"}, {86400, "1d 00h"}, {273600, "3d 04h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(HumanDuration(c.seconds), c.text);
  }
}

}  // namespace
}  // namespace kovrel
