#include "io/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>

#include "testing/checked.h"

namespace kovrel {

static bool operator==(const InputLine& a, const InputLine& b) {
  return a.Head == b.Head && a.Length == b.Length && a.Blank == b.Blank &&
         a.HoldsNul == b.HoldsNul;
}

static void PrintTo(const InputLine& line, std::ostream* os) {
  *os << testing::PrintToString(line.Head) << "/" << line.Length
      << (line.Blank ? "/blank" : "") << (line.HoldsNul ? "/NUL" : "");
}

namespace {

using Lines = std::vector<InputLine>;

Lines ReadAll(const std::string& input, std::size_t chunk,
              std::size_t block_size, std::size_t kept_bytes) {
  CheckedSource source(input, chunk);
  LineReader reader(&source, kept_bytes, block_size);
  Lines lines;
  InputLine line;
  while (reader.ReadLine(&line)) lines.push_back(line);
  EXPECT_EQ((InputLine{"", 0, true}), line);
  // Once ended, it stays ended without asking the system again.
  const int reads = source.reads();
  EXPECT_FALSE(reader.ReadLine(&line));
  EXPECT_EQ(reads, source.reads());
  return lines;
}

/// Every split of the input into reads and blocks must give the same lines.
void ExpectLinesForEverySplit(const std::string& input, std::size_t kept_bytes,
                              const Lines& expected) {
  for (std::size_t chunk : {1u, 2u, 3u, 4096u}) {
    for (std::size_t block : {1u, 2u, 5u, 65536u}) {
      SCOPED_TRACE(testing::PrintToString(input) + " chunk " +
                   std::to_string(chunk) + " block " + std::to_string(block));
      EXPECT_EQ(expected, ReadAll(input, chunk, block, kept_bytes));
    }
  }
}

InputLine Whole(const std::string& text, bool blank) {
  return InputLine{text, text.size(), blank, false,
                   text.find('\0') != std::string::npos};
}

TEST(LineReaderTest, LineRulesHoldForEverySplitOfTheInput) {
  const struct {
    std::string input;
    Lines lines;
  } kCases[] = {
      {"", {}},
      {"a\nb\n", {Whole("a", false), Whole("b", false)}},
      {"a\r\nb\r\n", {Whole("a", false), Whole("b", false)}},  // CR LF is LF
      {"a\r\r\nb", {Whole("a", false), Whole("b", false)}},    // no line end
      {"a\rb\n", {Whole("ab", false)}},  // a lone CR is dropped
      {"\r", {Whole("", true)}},
      {"\n\n", {Whole("", true), Whole("", true)}},
      // Ctrl+Z cuts the rest of its line.
      {"ab\x1a"
       "cd\nef\n",
       {Whole("ab", false), Whole("ef", false)}},
      {"\x1a"
       "x\n",
       {Whole("", true)}},
      {"ab\x1a"
       "cd",
       {Whole("ab", false)}},
      {" \t\x01\n", {Whole(" \t\x01", true)}},
      {std::string("a\0b\n", 4), {Whole(std::string("a\0b", 3), false)}},
      {std::string("\0\n", 2), {Whole(std::string("\0", 1), true)}},
      {"QUIT", {Whole("QUIT", false)}},
  };
  for (const auto& c : kCases) ExpectLinesForEverySplit(c.input, 100, c.lines);
}

TEST(LineReaderTest, KeepsTheHeadAndCountsTheRest) {
  const struct {
    std::string input;
    InputLine line;
  } kCases[] = {
      {"abc\n", {"abc", 3, false}},
      {"abcd\n", {"abcd", 4, false}},  // exactly the kept bytes: whole
      {"abcde\n", {"abcd", 5, false}},
      {"ab\rcd\re\r\n", {"abcd", 5, false}},  // dropped CRs are not counted
      {"abcd\x1a"
       "efgh\n",
       {"abcd", 4, false}},
      {"ab\x1a"
       "cdefgh\n",
       {"ab", 2, false}},
      // A long blank line is still blank, and a blank head is not enough.
      {"   \t\t  \n", {"   \t", 7, true}},
      {"       x\n", {"    ", 8, false}},
      {"    \x1a"
       "x\n",
       {"    ", 4, true}},
      // A NUL past the head leaves the head as it was, but is known.
      {std::string("abcdef\0\n", 8), {"abcd", 7, false, false, true}},
      {std::string("      \0\n", 8), {"    ", 7, true, false, true}},
  };
  for (const auto& c : kCases) {
    ExpectLinesForEverySplit(c.input + "next\n", 4,
                             {c.line, Whole("next", false)});
  }
}

/// Hands out `count` copies of one byte, then `tail`.
class EndlessSource : public ByteSource {
 public:
  EndlessSource(char fill, std::size_t count, std::string tail)
      : fill_(fill), left_(count), tail_(std::move(tail)) {}

  std::size_t Read(char* buffer, std::size_t size) override {
    if (left_ > 0) {
      const std::size_t take = std::min(size, left_);
      std::memset(buffer, fill_, take);
      left_ -= take;
      return take;
    }
    const std::size_t take = std::min(size, tail_.size() - at_);
    std::memcpy(buffer, tail_.data() + at_, take);
    at_ += take;
    return take;
  }

 private:
  char fill_;
  std::size_t left_;
  std::string tail_;
  std::size_t at_ = 0;
};

TEST(LineReaderTest, ALineOfAnyLengthCostsTheSameMemory) {
  constexpr std::size_t kLength = std::size_t{1} << 24;
  for (char fill : {'x', ' ', '\0'}) {
    SCOPED_TRACE(static_cast<int>(fill));
    EndlessSource source(fill, kLength, "\r\nQUIT\n");
    LineReader reader(&source, 100);
    InputLine line;
    ASSERT_TRUE(reader.ReadLine(&line));
    EXPECT_EQ(std::string(100, fill), line.Head);
    EXPECT_EQ(kLength, line.Length);
    EXPECT_EQ(fill != 'x', line.Blank);
    EXPECT_LT(line.Head.capacity(), 1024u);
    ASSERT_TRUE(reader.ReadLine(&line));
    EXPECT_EQ(Whole("QUIT", false), line);
  }
}

TEST(LineReaderTest, ReadsInBlocksNotBytes) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "\n";
  CheckedSource source(input, SIZE_MAX);
  LineReader reader(&source, 100);
  InputLine line;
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
    LineReader reader(&source, 100, block);
    InputLine line;
    for (const auto& expected : input) {
      ASSERT_TRUE(reader.ReadLine(&line));
      EXPECT_EQ(expected.unencodable, line.Unencodable) << line.Head;
    }
    EXPECT_FALSE(reader.ReadLine(&line));
    EXPECT_FALSE(line.Unencodable);
  }
}

TEST(LineReaderTest, AReadFailureIsAnError) {
  CheckedSource source("a\n", 4096);
  source.fail_at_end = true;
  LineReader reader(&source, 100);
  InputLine line;
  EXPECT_TRUE(reader.ReadLine(&line));
  EXPECT_THROW(reader.ReadLine(&line), StreamError);
}

}  // namespace
}  // namespace kovrel
