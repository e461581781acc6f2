#include "console/console_output.h"

#include <gtest/gtest.h>

#include "test.h"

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
  std::string expected = "> " + std::string(125, 'a') + "\r\n" +
                         std::string(300, 'b') + "\r\n";
  EXPECT_EQ(expected, sink.text);
  for (std::size_t i = 0; i + 1 < sink.writes.size(); ++i) {
    EXPECT_EQ(128u, sink.writes[i]);
  }
  out.Flush();  // nothing pending: no empty write
  EXPECT_EQ(expected.size(), sink.text.size());
}

TEST(ConsoleOutputTest, ARejectedWriteThrowsAndIsNotRepeated) {
  StringSink sink;
  sink.capacity = 0;
  ConsoleOutput out(&sink, true);
  EXPECT_THROW(out.WriteLine("lost"), ConsoleError);
  sink.capacity = SIZE_MAX;
  out.WriteLine("next");
  EXPECT_EQ("next\r\n", sink.text);
}

}  // namespace
}  // namespace kovrel
