#include "io/console_stream-win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "io/line_reader.h"
#include "testing/doubles.h"
#include "windows_api.h"

namespace kovrel {

// Beside MarkedLineSource, where the printer looks for it.
void PrintTo(const MarkedLineSource::Line& line, std::ostream* os) {
  *os << testing::PrintToString(line.bytes)
      << (line.unencodable ? " unencodable" : "");
}

namespace {

constexpr unsigned kWestern = 1252, kJapanese = 932;

/// A console that hands out the given reads in turn, then the end.
struct FakeConsoleInput {
  std::vector<std::wstring> reads;
  std::size_t next = 0;

  WideRead Reader() {
    return [this](wchar_t* buffer, unsigned long size, unsigned long* got) {
      *got = 0;
      if (next == reads.size()) return true;
      const std::wstring& text = reads[next++];
      EXPECT_LE(text.size(), size);
      std::copy(text.begin(), text.end(), buffer);
      *got = static_cast<unsigned long>(text.size());
      return true;
    };
  }
};

using Line = MarkedLineSource::Line;

std::vector<Line> ReadLines(const std::vector<std::wstring>& reads,
                            unsigned code_page) {
  FakeConsoleInput console{reads};
  WideLineSource source(console.Reader(), code_page);
  // A small block, so one converted line spans several reads of the source.
  LineReader reader(&source, 4096, 3);
  std::vector<Line> lines;
  InputLine line;
  while (reader.ReadLine(&line)) lines.push_back({line.Head, line.Unencodable});
  return lines;
}

TEST(WideLineSourceTest, TypedCharactersArriveAsTheCodePagesBytes) {
  const struct {
    const char* what;
    unsigned code_page;
    std::vector<std::wstring> reads;
    std::vector<Line> lines;
  } kCases[] = {
      {"umlauts",
       kWestern,
       {L"M\u00fcnchen \u00e4\r\n"},
       {{"M\xfc"
         "nchen \xe4",
         false}}},
      {"euro sign", kWestern, {L"\u20ac\r\n"}, {{"\x80", false}}},
      {"a character the page lacks",
       kWestern,
       {L"a\u0101b\r\n"},
       {{"a?b", true}}},
      // Best fit would make these "quit": the line must not pass as it.
      {"no best fit", kWestern, {L"q\uff55it\r\n"}, {{"q?it", true}}},
      {"typed question mark", kWestern, {L"?\r\n"}, {{"?", false}}},
      {"the mark is per line",
       kWestern,
       {L"\u0101\r\nok\r\n\u00e4\r\n"},
       {{"?", true}, {"ok", false}, {"\xe4", false}}},
      {"a line over several reads",
       kWestern,
       {L"ab", L"\u0101", L"c\r\n", L"d\r\n"},
       {{"ab?c", true}, {"d", false}}},
      {"double-byte page",
       kJapanese,
       {L"\u3042\u30a2\r\n"},
       {{"\x82\xa0\x83\x41", false}}},
      // A pair split over two reads must still be converted as one.
      {"UTF-8 page",
       CP_UTF8,
       {L"\u00e4\xD83D", L"\xDE00\r\n"},
       {{"\xc3\xa4\xf0\x9f\x98\x80", false}}},
      {"UTF-8 page, unpaired surrogate",
       CP_UTF8,
       {L"a\xDC00\r\n"},
       {{"a\xef\xbf\xbd", true}}},
      {"last line without a line end",
       kWestern,
       {L"a\r\n", L"\u00e4"},
       {{"a", false}, {"\xe4", false}}},
      // Ctrl+Z opening a line ends the input; inside a line it cuts the rest.
      {"Ctrl+Z opens a line",
       kWestern,
       {L"a\r\n", L"\x1a\r\n", L"never\r\n"},
       {{"a", false}}},
      {"Ctrl+Z inside a line",
       kWestern,
       {L"a\x1a"
        L"b\r\n",
        L"c\r\n"},
       {{"a", false}, {"c", false}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.lines, ReadLines(c.reads, c.code_page));
  }
}

TEST(WideLineSourceTest, AReadCutShortByCtrlCIsReadAgain) {
  // Ctrl+C: a successful read of nothing, with ERROR_OPERATION_ABORTED as
  // the only sign. Any other empty read is the end.
  int calls = 0;
  auto read = [&](wchar_t* buffer, unsigned long, unsigned long* got) {
    ++calls;
    *got = 0;
    if (calls <= 2) {
      SetLastError(ERROR_OPERATION_ABORTED);
    } else if (calls == 3) {
      buffer[0] = L'x';
      buffer[1] = L'\n';
      *got = 2;
    }
    return true;
  };
  // The last error before the read must not be taken for the read's own.
  SetLastError(ERROR_OPERATION_ABORTED);
  WideLineSource source(read, kWestern);
  char bytes[8];
  ASSERT_EQ(2u, source.Read(bytes, sizeof bytes));
  EXPECT_EQ("x\n", std::string(bytes, 2));
  SetLastError(ERROR_OPERATION_ABORTED);
  EXPECT_EQ(0u, source.Read(bytes, sizeof bytes));
  EXPECT_EQ(4, calls);
  // Ended for good: no further read of the console.
  EXPECT_EQ(0u, source.Read(bytes, sizeof bytes));
  EXPECT_EQ(4, calls);
}

TEST(WideLineSourceTest, AFailedReadIsAConsoleError) {
  auto read = [](wchar_t*, unsigned long, unsigned long* got) {
    *got = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  };
  WideLineSource source(read, kWestern);
  char bytes[8];
  try {
    source.Read(bytes, sizeof bytes);
    FAIL() << "no error";
  } catch (const StreamError& error) {
    EXPECT_EQ("Read error", error.kind());
  }
}

/// Collects what reaches the console; takes at most `per_call` units a call.
struct FakeConsoleOutput {
  std::wstring text;
  std::vector<std::wstring> calls;
  unsigned long per_call = 1u << 20;

  WideWrite Writer() {
    return
        [this](const wchar_t* data, unsigned long size, unsigned long* done) {
          calls.emplace_back(data, size);
          *done = std::min(size, per_call);
          text.append(data, *done);
          return true;
        };
  }
};

TEST(WideConsoleSinkTest, BytesSplitAnywhereShowAsTheirCharacters) {
  const struct {
    unsigned code_page;
    std::string bytes;
    std::wstring shown;
  } kCases[] = {
      {kWestern,
       "M\xfcnchen Gr\xfc\xdf"
       "e \x80\r\n",
       L"M\u00fcnchen Gr\u00fc\u00dfe \u20ac\r\n"},
      {kJapanese,
       "a\x82\xa0\x83\x41"
       "b",
       L"a\u3042\u30a2b"},
      {CP_UTF8, "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80!",
       L"\u00e4\u20ac\xD83D\xDE00!"},
  };
  for (const auto& c : kCases) {
    // Every cut into two writes, including those inside a character.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << c.code_page << " cut at " << cut);
      FakeConsoleOutput console;
      WideConsoleSink sink(console.Writer(), c.code_page);
      sink.Write(c.bytes.data(), cut);
      sink.Write(c.bytes.data() + cut, c.bytes.size() - cut);
      EXPECT_EQ(c.shown, console.text);
    }
  }
}

TEST(WideConsoleSinkTest, PartialWritesGoOnWithoutSplittingAPair) {
  FakeConsoleOutput console;
  console.per_call = 3;
  WideConsoleSink sink(console.Writer(), CP_UTF8);
  std::string bytes;
  std::wstring shown;
  for (int i = 0; i < 5000; ++i) {
    bytes += "a\xf0\x9f\x98\x80";
    shown += L"a\xD83D\xDE00";
  }
  sink.Write(bytes.data(), bytes.size());
  EXPECT_EQ(shown, console.text);
  for (const std::wstring& call : console.calls) {
    ASSERT_FALSE(IS_HIGH_SURROGATE(call.back()));
  }
}

TEST(WideConsoleSinkTest, ARejectedOrEmptyWriteIsAConsoleError) {
  for (bool accepted : {false, true}) {
    auto write = [accepted](const wchar_t*, unsigned long,
                            unsigned long* done) {
      *done = 0;
      SetLastError(ERROR_INVALID_HANDLE);
      return accepted;
    };
    WideConsoleSink sink(write, kWestern);
    EXPECT_THROW(sink.Write("x", 1), StreamError);
  }
}

}  // namespace
}  // namespace kovrel
