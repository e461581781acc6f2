#include "console/console_output.h"

#include <gtest/gtest.h>

#include <memory>

#include "io/terminal_text.h"
#include "testing/doubles.h"

namespace kovrel {
namespace {

TEST(ConsoleOutputTest, ConsolePassesOnEveryLineAndThePrompt) {
  StringSink sink;
  ConsoleOutput out(&sink, true);
  out.WriteLine("abc");
  out.WritePrompt("> ");
  out.WriteLine("");
  EXPECT_EQ("abc\r\n> \r\n", sink.text);
  EXPECT_EQ((std::vector<std::size_t>{5, 2, 2}), sink.writes);
}

TEST(ConsoleOutputTest, FileOrPipeWritesOnlyFullBuffersUntilFlushed) {
  StringSink sink;
  ConsoleOutput out(&sink, false);
  out.WritePrompt("> ");
  out.WriteLine(std::string(125, 'a'));  // 2 + 125 + 2 = 129 bytes
  EXPECT_EQ((std::vector<std::size_t>{128}), sink.writes);
  out.WriteLine(std::string(300, 'b'));
  out.Flush();
  std::string expected =
      "> " + std::string(125, 'a') + "\r\n" + std::string(300, 'b') + "\r\n";
  EXPECT_EQ(expected, sink.text);
  for (std::size_t i = 0; i + 1 < sink.writes.size(); ++i) {
    EXPECT_EQ(128u, sink.writes[i]);
  }
  const std::size_t writes = sink.writes.size();
  out.Flush();  // nothing pending: no empty write
  EXPECT_EQ(writes, sink.writes.size());
}

TEST(ConsoleOutputTest, GivenTextReachesAUtf8TerminalAsItCame) {
  // The suffix as a UTF-8 command line holds it, beside a block byte.
  auto raw = std::make_unique<StringSink>();
  const StringSink& shown = *raw;
  Utf8TerminalSink terminal(std::move(raw));
  ConsoleOutput out(&terminal, true);
  out.Write("Instance   : ");
  out.WriteGiven("aud\xC3\xBC");
  out.WriteLine(" \xFC");
  EXPECT_EQ("Instance   : aud\xC3\xBC \xC3\xBC\r\n", shown.text);

  // A pipe takes every byte as it is, in the buffer's blocks as ever.
  StringSink pipe;
  ConsoleOutput piped(&pipe, false);
  piped.Write("a");
  piped.WriteGiven("\xC3\xBC");
  piped.WriteLine("\xFC");
  EXPECT_TRUE(pipe.writes.empty());
  piped.Flush();
  EXPECT_EQ("a\xC3\xBC\xFC\r\n", pipe.text);
}

TEST(ConsoleOutputTest, ARejectedWriteIsFinal) {
  for (bool is_console : {true, false}) {
    SCOPED_TRACE(is_console);
    StringSink sink;
    sink.capacity = 0;
    ConsoleOutput out(&sink, is_console);
    // Into a pipe the line waits in the buffer until the flush.
    const auto first = [&] {
      out.WriteLine("lost");
      out.Flush();
    };
    EXPECT_THROW(first(), StreamError);
    sink.capacity = SIZE_MAX;
    EXPECT_THROW(out.WriteLine("next"), StreamError);
    EXPECT_THROW(out.WritePrompt("> "), StreamError);
    EXPECT_THROW(out.WriteLine(std::string(300, 'x')), StreamError);
    out.Flush();  // nothing left to pass on
    EXPECT_EQ("", sink.text);
  }
}

}  // namespace
}  // namespace kovrel
