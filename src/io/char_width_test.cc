#include "io/char_width.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(CharWidthTest, CellsOfCharacters) {
  struct {
    char32_t c;
    int width;
  } const cases[] = {
      {U'a', 1},          {U'\u00fc', 1},     {U'\u2588', 1},  // block element
      {U'\u0301', 0},                      // combining acute
      {U'\u200d', 0},                      // zero-width joiner
      {U'\u65e5', 2},     {U'\u30c6', 2},  // ideograph, kana
      {U'\uac00', 2},     {U'\ud7a3', 2},     {U'\ud7a4', 1},  // Hangul's ends
      {U'\uff21', 2},     {U'\uff61', 1},      // full, half width
      {U'\U0001F600', 2}, {U'\U00020000', 2},  // emoji, plane 2
      {U'\u1100', 2},     {U'\u1160', 1},      // a range's edge
      {U'\u3029', 2},     {U'\u302a', 0},     {U'\u302e', 2},  // split ranges
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharWidth(c.c), c.width) << std::hex << static_cast<long>(c.c);
  }
}

TEST(CharWidthTest, ATextTakesTheCellsOfItsCharacters) {
  EXPECT_EQ(DisplayWidth(""), 0);
  EXPECT_EQ(DisplayWidth("a\u65e5e\u0301"), 4);
  EXPECT_EQ(DisplayWidth("\x1b\xff"), 2);  // a control, a malformed byte
}

}  // namespace
}  // namespace kovrel
