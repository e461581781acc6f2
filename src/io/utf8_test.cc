#include "io/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovrel {
namespace {

std::vector<char32_t> CodePoints(const std::string& bytes) {
  std::vector<char32_t> found;
  for (std::size_t at = 0; at < bytes.size();) {
    found.push_back(NextCodePoint(bytes, &at));
  }
  return found;
}

TEST(Utf8Test, DecodesWellFormedCharactersAndReplacesEveryBadByte) {
  constexpr char32_t Bad = 0xFFFD;
  const struct {
    std::string bytes;
    bool well_formed;
    std::vector<char32_t> code_points;
  } cases[] = {
      {"", true, {}},
      {std::string("a\0\x7f", 3), true, {U'a', 0, 0x7F}},
      {"\xc2\x80\xc3\xa9", true, {0x80, 0xE9}},
      {"\xe2\x82\xac", true, {0x20AC}},
      {"\xef\xbf\xbf", true, {0xFFFF}},
      {"\xf0\x9f\x98\x80", true, {0x1F600}},
      {"\xf4\x8f\xbf\xbf", true, {0x10FFFF}},
      // Overlong forms, one for each length.
      {"\xc0\x80", false, {Bad, Bad}},
      {"\xc1\xbf", false, {Bad, Bad}},
      {"\xe0\x80\xaf", false, {Bad, Bad, Bad}},
      {"\xf0\x8f\xbf\xbf", false, {Bad, Bad, Bad, Bad}},
      // Surrogates, as CESU-8 would write them.
      {"\xed\xa0\x80", false, {Bad, Bad, Bad}},
      {"\xed\xbf\xbf", false, {Bad, Bad, Bad}},
      {"\xed\x9f\xbf", true, {0xD7FF}},
      // Past U+10FFFF, and leads that never begin a character.
      {"\xf4\x90\x80\x80", false, {Bad, Bad, Bad, Bad}},
      {"\xf5\x80\x80\x80", false, {Bad, Bad, Bad, Bad}},
      {"\xff", false, {Bad}},
      // Cut short: each byte of the start is replaced, the rest kept.
      {"\xc3", false, {Bad}},
      {"\xe2\x82", false, {Bad, Bad}},
      {"\xf0\x9f\x98", false, {Bad, Bad, Bad}},
      {"\xe2\x82z", false, {Bad, Bad, U'z'}},
      // A stray continuation byte after a whole character.
      {"\xc3\xa9\x80", false, {0xE9, Bad}},
      {"\x80\xc3\xa9", false, {Bad, 0xE9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(IsUtf8(c.bytes), c.well_formed);
    EXPECT_EQ(CodePoints(c.bytes), c.code_points);
    EXPECT_EQ(CellCount(c.bytes), static_cast<int>(c.code_points.size()));
    if (!c.well_formed) continue;
    std::string again;
    for (char32_t code_point : c.code_points) AppendUtf8(code_point, &again);
    EXPECT_EQ(again, c.bytes);
  }
}

TEST(Utf8Test, ACharacterCutAtTheEndIsKeptBackWhole) {
  const struct {
    std::string bytes;
    std::size_t cut;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"a\xc3", 1},
      {"a\xc3\xa9", 0},
      {"\xe2\x82", 2},
      {"\xe2\x82\xac", 0},
      {"\xf0\x9f\x98", 3},
      {"\xf0\x9f\x98\x80", 0},
      {"\x80\x80\x80", 0},  // continuation bytes with no lead: nothing waits
      {"a\xff", 0},         // a byte that begins nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(Utf8CutTail(c.bytes), c.cut);
  }
}

}  // namespace
}  // namespace kovrel
