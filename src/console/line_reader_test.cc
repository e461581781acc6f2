#include "console/line_reader.h"

#include <gtest/gtest.h>

#include "test.h"

namespace kovrel {
namespace {

using Lines = std::vector<std::string>;

Lines ReadAll(const std::string& input, std::size_t chunk,
              std::size_t block_size) {
  StringSource source(input, chunk);
  LineReader reader(&source, block_size);
  Lines lines;
  std::string line;
  while (reader.ReadLine(&line)) lines.push_back(line);
  EXPECT_EQ("", line);
  // Once ended, it stays ended without asking the system again.
  const int reads = source.reads();
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_EQ(reads, source.reads());
  return lines;
}

TEST(LineReaderTest, LineRulesHoldForEverySplitOfTheInput) {
  const struct {
    std::string input;
    Lines lines;
  } kCases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},           // CR LF reads as LF
      {"a\r\r\nb", {"a", "b"}},             // last line without a line end
      {"a\rb\n", {"ab"}},                   // a lone CR is dropped
      {"\r", {""}},
      {"\n\n", {"", ""}},
      {"ab\x1a" "cd\nef\n", {"ab", "ef"}},  // Ctrl+Z cuts the rest of its line
      {"\x1a\n", {""}},
      {"ab\x1a" "cd", {"ab"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},  // NUL is text
      {"QUIT", {"QUIT"}},
  };
  for (const auto& c : kCases) {
    for (std::size_t chunk : {1u, 2u, 3u, 4096u}) {
      for (std::size_t block : {1u, 2u, 5u, 65536u}) {
        SCOPED_TRACE(testing::PrintToString(c.input) + " chunk " +
                     std::to_string(chunk) + " block " + std::to_string(block));
        EXPECT_EQ(c.lines, ReadAll(c.input, chunk, block));
      }
    }
  }
}

TEST(LineReaderTest, LongLinesAreReadWhole) {
  const std::string long_line(300000, 'x');
  EXPECT_EQ((Lines{long_line, "QUIT"}),
            ReadAll(long_line + "\r\nQUIT\n", 4096, 65536));
}

TEST(LineReaderTest, ReadsInBlocksNotBytes) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "\n";
  StringSource source(input, SIZE_MAX);
  LineReader reader(&source);
  std::string line;
  int lines = 0;
  while (reader.ReadLine(&line)) ++lines;
  EXPECT_EQ(100000, lines);
  EXPECT_LE(source.reads(), 4);
}

TEST(LineReaderTest, AnUnencodableMarkStaysWithItsOwnLine) {
  // Marked lines first, last and in a row, and each read spread over several
  // blocks when the block is small.
  const std::vector<MarkedLineSource::Line> input = {
      {"a?\r\n", true},  {"plain\r\n", false}, {"?\r\n", true},
      {"x?y\r\n", true}, {"\r\n", false},      {"end?", true},
  };
  for (std::size_t block : {1u, 3u, 65536u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    MarkedLineSource source(input);
    LineReader reader(&source, block);
    std::string line;
    for (const auto& expected : input) {
      ASSERT_TRUE(reader.ReadLine(&line));
      EXPECT_EQ(expected.unencodable, reader.LineUnencodable()) << line;
    }
    EXPECT_FALSE(reader.ReadLine(&line));
    EXPECT_FALSE(reader.LineUnencodable());
  }
}

TEST(LineReaderTest, AReadFailureIsAnError) {
  StringSource source("a\n", 4096);
  source.fail_at_end = true;
  LineReader reader(&source);
  std::string line;
  EXPECT_TRUE(reader.ReadLine(&line));
  EXPECT_THROW(reader.ReadLine(&line), ConsoleError);
}

}  // namespace
}  // namespace kovrel
