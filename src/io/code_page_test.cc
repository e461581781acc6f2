#include "io/code_page.h"

#include <gtest/gtest.h>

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
  }
}

TEST(Cp1252Test, RecognisesWellFormedUtf8Only) {
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"ascii", true},
      {"\xc3\xa9", true},
      {"\xf0\x9f\x98\x80", true},   // four bytes, U+1F600
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\xe9", false},              // a Windows-1252 byte
      {"\xc3", false},              // cut short
      {"\xc0\x80", false},          // overlong NUL
      {"\xe0\x80\xaf", false},      // overlong slash
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xc3\xa9\x80", false},      // stray continuation
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
}  // namespace kovrel
