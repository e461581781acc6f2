#include "io/terminal_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "io/line_reader.h"
#include "testing/doubles.h"

namespace kovrel {
namespace {

using Line = MarkedLineSource::Line;

/// The lines a LineReader gets from typed UTF-8 that arrives in reads of
/// the given sizes.
std::vector<Line> ReadLines(const std::string& typed,
                            std::vector<std::size_t> cuts) {
  auto raw = std::make_unique<StringSource>(typed, std::move(cuts));
  StringSource* source = raw.get();
  Utf8TerminalSource terminal(std::move(raw));
  // A small block, so one converted line spans several reads.
  LineReader reader(&terminal, 4096, 3);
  std::vector<Line> lines;
  InputLine line;
  while (reader.ReadLine(&line)) lines.push_back({line.Head, line.Unencodable});
  EXPECT_EQ(std::vector<std::string>(), source->misuse);
  return lines;
}

TEST(Utf8TerminalSourceTest, TypedCharactersArriveAsWindows1252Bytes) {
  const struct {
    const char* what;
    std::string typed;
    std::vector<Line> lines;
  } kCases[] = {
      {"plain and Latin-1 letters",
       "STAT\nGr\xC3\xBC\xC3\x9F"
       "e \xC3\xA4\n",
       {{"STAT", false},
        {"Gr\xFC\xDF"
         "e \xE4",
         false}}},
      {"the letters of 0x80 to 0x9F",
       "\xE2\x82\xAC \xC5\xA0 \xE2\x84\xA2\n",
       {{"\x80 \x8A \x99", false}}},
      {"an unassigned byte's control comes back",
       "\xC2\x81\n",
       {{"\x81", false}}},
      {"a character outside the page marks its line only",
       "x\xC4\x81y\nnext\n",
       {{"x?y", true}, {"next", false}}},
      {"fullwidth letters are no command word",
       "\xEF\xBC\xB1\xEF\xBC\xB5\xEF\xBC\xA9\xEF\xBC\xB4\n",
       {{"????", true}}},
      {"a control without a byte in the page", "\xC2\x80\n", {{"?", true}}},
      {"bytes that are no UTF-8 pass unchanged",
       "M\xFCnchen \xC3\n",
       {{"M\xFCnchen \xC3", false}}},
      {"the last line without a line end", "a\xC3\xA4", {{"a\xE4", false}}},
      {"CR LF and Ctrl+Z stay for the line reader",
       "ab\r\ncd\x1A"
       "ef\n",
       {{"ab", false}, {"cd", false}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Whole, and cut after every byte: a character split over two reads of
    // the terminal is still one character.
    EXPECT_EQ(c.lines, ReadLines(c.typed, {4096}));
    EXPECT_EQ(c.lines, ReadLines(c.typed, {1}));
  }
}

/// A raw terminal's endless line of "é" (two bytes each), sent in reads of
/// an odd size so that characters are cut; counts its reads.
class EndlessLine : public ByteSource {
 public:
  std::size_t Read(char* buffer, std::size_t size) override {
    ++reads;
    const std::size_t count = std::min<std::size_t>(size, 4095);
    for (std::size_t i = 0; i < count; ++i, ++sent) {
      buffer[i] = sent % 2 == 0 ? '\xC3' : '\xA9';
    }
    return count;
  }
  std::size_t reads = 0;
  std::size_t sent = 0;
};

TEST(Utf8TerminalSourceTest, AnEndlessLineIsHandedOnAsItComes) {
  auto raw = std::make_unique<EndlessLine>();
  const EndlessLine& line = *raw;
  Utf8TerminalSource terminal(std::move(raw));
  std::string converted;
  char buffer[1000];
  while (line.reads < 500) {  // 2 MB
    const std::size_t got = terminal.Read(buffer, sizeof buffer);
    ASSERT_GT(got, 0u);
    converted.append(buffer, got);
    // About one read of the terminal ahead of what was handed on, at most.
    ASSERT_LE(line.sent - 2 * converted.size(), 2 * 4096u);
  }
  EXPECT_EQ(std::string(converted.size(), '\xE9'), converted);
  EXPECT_FALSE(terminal.LastReadUnencodable());
}

TEST(Utf8TerminalSourceTest, EndsOnceTheInputHasEnded) {
  auto raw = std::make_unique<StringSource>("");
  Utf8TerminalSource terminal(std::move(raw));
  char buffer[8];
  EXPECT_EQ(0u, terminal.Read(buffer, sizeof buffer));
  EXPECT_FALSE(terminal.LastReadUnencodable());
}

TEST(Utf8TerminalSinkTest, WritesWindows1252AsUtf8WhereverAWriteIsCut) {
  auto raw = std::make_unique<StringSink>();
  StringSink* sink = raw.get();
  Utf8TerminalSink terminal(std::move(raw));
  const std::string text = "Netzname: M\xFCnchen \x80\r\n\x81";
  for (char byte : text) terminal.Write(&byte, 1);
  EXPECT_EQ("Netzname: M\xC3\xBCnchen \xE2\x82\xAC\r\n\xC2\x81", sink->text);
}

}  // namespace
}  // namespace kovrel
