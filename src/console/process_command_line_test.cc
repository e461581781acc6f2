#include "console/process_command_line.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

bool HighBytesLead(unsigned char byte) { return byte >= 0x81; }

using Tokens = std::vector<std::string>;

TEST(TokenizeCommandLineTest, Cases) {
  const struct {
    std::string line;
    Tokens tokens;
  } kCases[] = {
      {"kovrel.exe", {"kovrel.exe"}},
      {"kovrel.exe 7", {"kovrel.exe", "7"}},
      {"  kovrel.exe \t 7  8 ", {"kovrel.exe", "7", "8"}},
      {"k \"  7  \"", {"k", "  7  "}},        // trimmed later by the loop
      {"k \"   \"", {"k", "   "}},            // blanks only: empty suffix
      {"k \"\" 7", {"k", "7"}},               // an empty pair is no argument
      {"k \"\"\"\"  \"\" 7", {"k", "7"}},     // however many pairs
      {"k \"\"", {"k"}},
      {"k a\"b c\"d", {"k", "ab cd"}},        // a quoted stretch mid-token
      {"k \"a b", {"k", "a b"}},              // unclosed: runs to the end
      {"k a\\\"b c\"", {"k", "a\\b c"}},      // no escapes: backslash is a byte
      {"\"C:\\Program Files\\k.exe\" x", {"C:\\Program Files\\k.exe", "x"}},
      {std::string("k 7\0 8", 6), {"k", "7"}},  // NUL ends the line
      {"k\x01\x1f" "7", {"k", "7"}},           // every byte 0x01..0x20 separates
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.tokens, TokenizeCommandLine(c.line, NoLeadBytes));
  }
}

TEST(TokenizeCommandLineTest, DoubleByteCharactersAreSteppedOverWhole) {
  // 0x81 leads: its trail bytes, a quote and a blank, are not syntax.
  EXPECT_EQ((Tokens{"k", "\x81\"x", "\x81 y"}),
            TokenizeCommandLine("k \x81\"x \x81 y", HighBytesLead));
  // Without lead bytes the same quote opens a stretch up to the end.
  EXPECT_EQ((Tokens{"k", "\x81x \x81 y"}),
            TokenizeCommandLine("k \x81\"x \x81 y", NoLeadBytes));
}

TEST(LastPathComponentTest, Cases) {
  const struct {
    std::string path;
    LeadByteTest lead;
    std::string name;
  } kCases[] = {
      {"C:\\tools\\kovrel.exe", NoLeadBytes, "kovrel.exe"},
      {"C:kovrel.exe", NoLeadBytes, "kovrel.exe"},
      {"KOVREL.EXE", NoLeadBytes, "KOVREL.EXE"},
      {"C:\\dir\\", NoLeadBytes, ""},
      // 0x95 0x5C is one character whose trail byte is a backslash.
      {"C:\\\x95\\.exe", HighBytesLead, "\x95\\.exe"},
      {"C:\\\x95\\.exe", NoLeadBytes, ".exe"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.name, LastPathComponent(c.path, "\\:", c.lead));
  }
  EXPECT_EQ("kovrel", LastPathComponent("/usr/bin/kovrel", "/", NoLeadBytes));
}

}  // namespace
}  // namespace kovrel
