/*
 * Pins down the text conversions of sim_text.h with tables of inputs and expected results. Each
 * table loop traces its input, so a failure names the row. The escape and hex tests also run the
 * opposite conversion, since what one side writes the other must read back. The line test instead
 * carries one pending buffer through successive calls, so its steps depend on their order.
 */
#include "sim_text.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace sim {
namespace {

TEST(ParseEscapesTest, ResolvesEachEscape) {
  const struct {
    const char* text;
    // A std::string with an explicit length, because a row may hold a NUL byte that would end a C
    // string early.
    std::string bytes;
  } kCases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a\\\\b", "a\\b"},
      {"line\\r\\n", "line\r\n"},
      {"\\x41\\x4a\\x4A", "AJJ"},
      {"\\x00\\xff", std::string("\0\xff", 2)},
      {"\\x414", "A4"},  // two digits only
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string bytes, err;
    ASSERT_TRUE(ParseEscapes(c.text, &bytes, &err)) << err;
    EXPECT_EQ(c.bytes, bytes);
  }
}

TEST(ParseEscapesTest, RejectsBrokenEscapes) {
  // Only the hex digits may be in either case: `\X41` fails on its capital X, and `\x4` is one
  // digit short.
  for (const char* text : {"end\\", "\\t", "\\x4", "\\xg0", "\\x", "\\X41"}) {
    SCOPED_TRACE(text);
    // The preset value shows that a failed parse leaves the caller's output untouched, even when
    // good text such as "end" came before the bad escape.
    std::string bytes = "kept", err;
    EXPECT_FALSE(ParseEscapes(text, &bytes, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ("kept", bytes);
  }
}

TEST(EscapeBytesTest, KeepsPrintableAsciiOnly) {
  // The rows sit on both sides of the printable range: 0x20 and 0x7E stay, 0x1F and 0x7F are
  // escaped.
  const struct {
    std::string bytes;
    const char* text;
  } kCases[] = {
      {":status", ":status"},
      {" ~", " ~"},
      {"a\\b", "a\\x5cb"},
      {"\r\n\t", "\\x0d\\x0a\\x09"},
      {std::string("\x1f\x7f\x80\xff", 4), "\\x1f\\x7f\\x80\\xff"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, EscapeBytes(c.bytes));
    // What the events print, the control lines read back.
    std::string back, err;
    ASSERT_TRUE(ParseEscapes(EscapeBytes(c.bytes), &back, &err)) << err;
    EXPECT_EQ(c.bytes, back);
  }
}

TEST(HexTest, RoundTripsBytes) {
  const uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ("000fa5ff", HexOf(bytes, sizeof bytes));
  std::string parsed, err;
  ASSERT_TRUE(ParseHexBytes("000FA5ff", &parsed, &err)) << err;
  EXPECT_EQ(std::string("\x00\x0f\xa5\xff", 4), parsed);
  for (const char* bad : {"", "0", "abc", "0g", "00 11"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseHexBytes(bad, &parsed, &err));
  }
}

TEST(ParseUnsignedTest, DecimalHexAndLimits) {
  const struct {
    const char* text;
    uint64_t max;
    bool ok;
    uint64_t value;
  } kCases[] = {
      {"0", 255, true, 0},
      {"255", 255, true, 255},
      {"256", 255, false, 0},
      {"0xff", 255, true, 255},
      {"0X1F", 255, true, 31},
      {"0x100", 255, false, 0},
      {"4294967295", 0xFFFFFFFF, true, 0xFFFFFFFF},
      {"4294967296", 0xFFFFFFFF, false, 0},
      {"99999999999999999999999", 0xFFFFFFFF, false, 0},  // would wrap
      {"", 255, false, 0},
      {"0x", 255, false, 0},
      {"-1", 255, false, 0},
      {"0x-1", 255, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},
      {"+1", 255, false, 0},
      {" 1", 255, false, 0},
      {"1a", 255, false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Compared only for accepted rows; the 0 in a rejected row is a filler.
    uint64_t value = 0;
    std::string err;
    EXPECT_EQ(c.ok, ParseUnsigned(c.text, c.max, &value, &err));
    if (c.ok) {
      EXPECT_EQ(c.value, value);
    }
  }
}

TEST(SplitLinesTest, CutsAtLfAndDropsOneCr) {
  std::string pending;
  std::vector<std::string> lines;
  // The CR LF that ends "stop" arrives in the second chunk, so the line must wait in `pending` and
  // lose its CR only after the chunks are joined. Of the two CRs after "A=" one stays as data, and
  // the lone LF gives an empty line.
  const std::string first = "stop", second = "\r\nset A=\r\r\n\nre";
  SplitLines(&pending, first.data(), first.size(), &lines);
  EXPECT_TRUE(lines.empty());
  SplitLines(&pending, second.data(), second.size(), &lines);
  EXPECT_EQ((std::vector<std::string>{"stop", "set A=\r", ""}), lines);
  EXPECT_EQ("re", pending);
  FlushLines(&pending, &lines);
  EXPECT_EQ("re", lines.back());
  EXPECT_TRUE(pending.empty());
}

}  // namespace
}  // namespace sim
}  // namespace kovrel
