#include "io/control_escapes.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(EscapeControlsTest, LeavesNoControlThatMovesATerminal) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"a\nb\r\tc", "a\\nb\\r\\tc"},
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("\0\x07\x7f", 3), "\\x00\\x07\\x7f"},
      {"\xc2\x9b"
       "1m",
       "\\u009b1m"},  // C1 CSI
      {"\xc2\xa0\xc3\xa9\xe2\x82\xac", "\xc2\xa0\xc3\xa9\xe2\x82\xac"},
      {"Global\\BRAMLINK_IO", "Global\\BRAMLINK_IO"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out);
}

TEST(EscapeControlsTest, BytesThatAreNotUtf8PassAsTheyAre) {
  // Only a well-formed C1 character is one; a cut or bad sequence is left
  // for the code-page conversion, but a control after it is still escaped.
  const struct {
    std::string in, out;
  } cases[] = {
      {"\xc2", "\xc2"},
      {"\xc2\x1b", "\xc2\\x1b"},
      {"\xc0\x9b", "\xc0\x9b"},  // an overlong form is no CSI
      {"\xe9\x7f", "\xe9\\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out);
}

}  // namespace
}  // namespace kovrel
