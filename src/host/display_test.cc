#include "host/display.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(FormatVersionWordTest, HighByteDotLowByte) {
  const struct {
    uint16_t version;
    const char* text;
  } kCases[] = {
      {0x0405, "4.5"},     {0x040A, "4.10"}, {0x0000, "0.0"},
      {0xFFFF, "255.255"}, {0x0401, "4.1"},  {0x0100, "1.0"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.text, FormatVersionWord(c.version)) << c.version;
  }
}

TEST(NetworkModeTest, OnlyOneAndTwoNameAMode) {
  const struct {
    uint8_t value;
    const char* name;
  } kCases[] = {
      {0, "unknown"}, {1, "GPRS"},      {2, "UMTS"},
      {3, "unknown"}, {255, "unknown"},
  };
  for (const auto& c : kCases) {
    EXPECT_STREQ(c.name, NetworkModeName(NetworkModeKindOf(c.value)))
        << int(c.value);
  }
}

}  // namespace
}  // namespace kovrel
