#include "io/hex_text.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(HexTextTest, EscapesAreLowerCaseAndTwoDigitsWide) {
  const struct {
    unsigned char byte;
    const char* escape;
  } cases[] = {
      {0x00, "\\x00"}, {0x0A, "\\x0a"}, {0x1B, "\\x1b"}, {0x1F, "\\x1f"},
      {0x7F, "\\x7f"}, {0x80, "\\x80"}, {0x9B, "\\x9b"}, {0xFF, "\\xff"},
  };
  for (const auto& c : cases) {
    std::string text = "a";
    AppendHexEscape(c.byte, &text);
    EXPECT_EQ(text, std::string("a") + c.escape);
    std::string pair;
    AppendHexByte(c.byte, &pair);
    EXPECT_EQ(pair, std::string(c.escape + 2));
  }
}

}  // namespace
}  // namespace kovrel
