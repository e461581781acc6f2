#include "io/code_page.h"

#include <gtest/gtest.h>

#include "io/utf8.h"

namespace kovrel {
namespace {

TEST(Cp1252Test, EveryByteBecomesOneCharacter) {
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"plain ASCII", "plain ASCII"},
      {std::string("\0\x1b\x7f", 3), std::string("\0\x1b\x7f", 3)},
      {"\x80", "\xe2\x82\xac"},  // euro sign
      {"\x9f", "\xc5\xb8"},      // Y with diaeresis
      {"\x81\x8d\x8f\x90\x9d",   // unassigned: the C1 control itself
       "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"\xa0", "\xc2\xa0"},  // Latin-1 from here on
      {"Caf\xe9 \xff", "Caf\xc3\xa9 \xc3\xbf"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.bytes), c.utf8) << c.bytes;
    EXPECT_TRUE(IsUtf8(Cp1252ToUtf8(c.bytes)));
    // And back: every byte survives the round trip.
    std::string back;
    EXPECT_TRUE(Utf8ToCp1252(c.utf8, &back)) << c.bytes;
    EXPECT_EQ(c.bytes, back);
  }
  std::string bytes;
  EXPECT_FALSE(Utf8ToCp1252("\xe4\xb8\xad", &bytes));  // no byte for it
}

TEST(Cp1252Test, CharactersOutsideThePageAreRefused) {
  const struct {
    std::string utf8;
    std::string bytes;
    bool whole;
  } cases[] = {
      {"x\xc4\x81y", "x?y", false},                  // a with macron
      {"\xef\xbc\xb1", "?", false},                  // fullwidth Q
      {"\xc2\x80", "?", false},                      // U+0080: 0x80 is the euro
      {"\xf0\x9f\x98\x80", "?", false},              // beyond the BMP
      {"M\xfcnchen \xc3", "M\xfcnchen \xc3", true},  // no UTF-8: kept
  };
  for (const auto& c : cases) {
    std::string bytes;
    EXPECT_EQ(c.whole, Utf8ToCp1252(c.utf8, &bytes)) << c.utf8;
    EXPECT_EQ(c.bytes, bytes) << c.utf8;
  }
}

}  // namespace
}  // namespace kovrel
