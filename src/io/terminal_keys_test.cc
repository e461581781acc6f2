#include <gtest/gtest.h>

#include "io/terminal.h"

namespace kovrel {
namespace {

KeyPress Char(const char* text) { return {KeyKind::Character, text}; }
const KeyPress Enter{KeyKind::Enter, ""};
const KeyPress Back{KeyKind::Backspace, ""};
const KeyPress Esc{KeyKind::Escape, ""};
const KeyPress CtrlC{KeyKind::Interrupt, ""};
const KeyPress Up{KeyKind::Up, ""};

TEST(DecodeKeysTest, BytesOfOneReadBecomeKeys) {
  struct {
    std::string bytes;
    std::vector<KeyPress> keys;
    std::string left;
  } const cases[] = {
      {"q", {Char("q")}, ""},
      {":st\r", {Char(":"), Char("s"), Char("t"), Enter}, ""},
      {"\n\x7f\x08", {Enter, Back, Back}, ""},
      {"\x03", {CtrlC}, ""},
      {"\x1b", {Esc}, ""},
      {"\x1b"
       "q",
       {Esc, Char("q")},
       ""},
      {"\x1b[A\x1b[1;5Dq", {Up, Char("q")}, ""},  // Ctrl+Left is dropped
      {"\x1bOB\x1b[5~\x1b[6~",
       {{KeyKind::Down, ""}, {KeyKind::PageUp, ""}, {KeyKind::PageDown, ""}},
       ""},
      {"\x1b[H\x1b[1~\x1b[F\x1b[4~",
       {{KeyKind::Home, ""},
        {KeyKind::Home, ""},
        {KeyKind::End, ""},
        {KeyKind::End, ""}},
       ""},
      {"\x1a\x0c", {{KeyKind::Suspend, ""}, {KeyKind::Redraw, ""}}, ""},
      {"\x1bOPx", {Char("x")}, ""},  // F1
      {"\x1b[15", {}, ""},           // a cut sequence is dropped
      {"\xc3\xbc", {Char("\xc3\xbc")}, ""},
      {"a\xe2\x96", {Char("a")}, "\xe2\x96"},  // the rest comes next read
      {"\x80\x01z", {Char("z")}, ""},          // stray bytes mean nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string pending = c.bytes;
    EXPECT_EQ(DecodeKeys(&pending), c.keys);
    EXPECT_EQ(pending, c.left);
  }
}

TEST(DecodeKeysTest, ACharacterSplitOverTwoReadsIsOneKey) {
  std::string pending = "\xe2";
  EXPECT_TRUE(DecodeKeys(&pending).empty());
  pending += "\x96\x88";
  EXPECT_EQ(DecodeKeys(&pending), std::vector<KeyPress>{Char("\xe2\x96\x88")});
}

}  // namespace
}  // namespace kovrel
