#include "console/command_loop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/checked.h"

namespace kovrel {
namespace {

const char kStartup[] =
    "Kovrel 1.4.5c [Bramlink 4.5 release (09.10.2008)]\r\n"
    "A console for the Bramlink connection manager, by the Kovrel "
    "developers.\r\n"
    "\r\n"
    "(compatible with Bramlink 4.1 to 4.5)\r\n"
    "\r\n"
    "Usage:\r\n"
    "> kovrel [INSTANCE]\r\n"
    "\r\n";

/// The lines after the start-up texts for a block granted ALL.
std::string ReportAll(const std::string& instance) {
  return "\r\nInstance   : " + instance +
         "\r\nAccess Mode: ALL\r\n\r\n"
         "Commands available:\r\n"
         "  QUIT - close application\r\n"
         "  STAT - print connection statistics\r\n\r\n";
}

class CommandLoopTest : public testing::Test {
 protected:
  int Run(const std::string& input, const std::string& argument = "") {
    CheckedSource source(input);
    mapping_.exact_rights = true;  // the console maps as it opened
    session_.Input = &source;
    session_.Output = &sink_;
    session_.Mapping = &mapping_;
    session_.Waiter = &waiter_;
    session_.ProgramName = "kovrel";
    session_.InstanceArgument = argument;
    return RunCommandLoop(session_, &diagnostic_);
  }

  FakeMapping::Object& Publish(const std::string& name) {
    return mapping_.AddAll(name);
  }

  ConsoleSession session_;
  StringSink sink_;
  CheckedMapping mapping_;
  CheckedWaiter waiter_;
  std::string diagnostic_;
};

TEST_F(CommandLoopTest, GoldenTranscriptWithoutAHost) {
  EXPECT_EQ(0, Run("\r\n \t\nstat\nhello\nQuit\r\nnever read\n"));
  const std::string expected =
      std::string(kStartup) +
      "\r\nInstance   : \r\nAccess Mode: NONE\r\n\r\n"
      "Commands available:\r\n  QUIT - close application\r\n\r\n"
      "> \r\n"
      "> \r\n"
      "> \r\nThe execution has been denied.\r\nYou do not have READ "
      "access.\r\n\r\n"
      "> \r\nThe execution has been denied.\r\nYou do not have WRITE "
      "access.\r\n\r\n"
      "> \r\n\r\n";
  EXPECT_EQ(expected, sink_.text);
  EXPECT_EQ(6u, mapping_.log.size());  // six tries, no release
}

TEST_F(CommandLoopTest, CommandWordsMatchInAnyCaseButOnlyAsTheWholeLine) {
  FakeMapping::Object& object = Publish("Global\\BRAMLINK_IO7");
  EXPECT_EQ(0, Run("sTaT\nSTAT \n QUIT\nquit\n", " 7\t"));
  const std::string& out = sink_.text;
  EXPECT_EQ(0u, out.find(std::string(kStartup) + ReportAll("7")));
  // One report; the two words with blanks went to the relay.
  EXPECT_EQ(out.find("Laenge der Struktur"), out.rfind("Laenge der Struktur"));
  EXPECT_EQ(std::string(" QUIT\0", 6), std::string(object.block.Command, 6));
  const std::string tail =
      "> \r\n\r\n\r\n"  // "STAT ": read, empty reply, after the relay
      "> \r\n\r\n\r\n"  // " QUIT"
      "> \r\n\r\n";     // quit
  EXPECT_EQ(out.size() - tail.size(), out.rfind(tail));
}

TEST_F(CommandLoopTest, AnOptionLikeArgumentThatFindsNoInstanceGetsOneHint) {
  Publish("Global\\BRAMLINK_IO-7");
  const struct {
    const char* argument;
    bool hinted;
  } kCases[] = {
      {"--help", true},    {" -h\t", true}, {"-", true},
      {"--version", true}, {"-7", false},  // an instance of that name exists
      {"7", false},        {"", false},     {"x-", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.argument);
    std::vector<std::string> notices;
    session_.WriteNotice = nullptr;
    sink_.text.clear();
    EXPECT_EQ(0, Run("QUIT\n", c.argument));
    const std::string plain = sink_.text;

    // How much of standard output was out when the hint came.
    std::vector<std::size_t> out_before;
    session_.WriteNotice = [&](const std::string& line) {
      notices.push_back(line);
      out_before.push_back(sink_.text.size());
    };
    for (bool console : {false, true}) {
      notices.clear();
      out_before.clear();
      session_.OutputIsConsole = console;
      sink_.text.clear();
      EXPECT_EQ(0, Run("QUIT\n", c.argument));
      EXPECT_EQ(plain, sink_.text);  // standard output keeps its bytes
      ASSERT_EQ(c.hinted ? 1u : 0u, notices.size());
      if (!c.hinted) continue;
      EXPECT_NE(std::string::npos, notices[0].find("instance suffix"));
      EXPECT_NE(std::string::npos, notices[0].find("man kovrel"));
      // Into a shared pipe or file only after the last byte of standard
      // output; on a console after the report, every line of it out.
      const std::size_t report_end = plain.find("> \r\n");
      EXPECT_EQ(console ? report_end : plain.size(), out_before[0]);
    }
    session_.OutputIsConsole = false;
  }
}

TEST_F(CommandLoopTest, ReleasesExactlyOnceAtTheEnd) {
  Publish("BRAMLINK_IO");
  for (const char* input : {"QUIT\n", "", "no line end"}) {
    SCOPED_TRACE(input);
    mapping_.log.clear();
    EXPECT_EQ(0, Run(input));
    const std::vector<std::string> tail(mapping_.log.end() - 2,
                                        mapping_.log.end());
    EXPECT_EQ((std::vector<std::string>{"unmap", "close"}), tail);
    EXPECT_EQ(0, mapping_.open_handles);
  }
}

TEST_F(CommandLoopTest, AnUnencodableLineIsRefusedAndTheNextOneStillGoes) {
  FakeMapping::Object& object = Publish("Global\\BRAMLINK_IO7");
  MarkedLineSource source(
      {{":caf?\r\n", true}, {"sent\r\n", false}, {"QUIT\r\n", false}});
  session_.Input = &source;
  session_.Output = &sink_;
  session_.Mapping = &mapping_;
  session_.Waiter = &waiter_;
  session_.InstanceArgument = "7";
  EXPECT_EQ(0, RunCommandLoop(session_, &diagnostic_));
  const std::string tail =
      "> \r\nThe execution has been denied.\r\n"
      "The command holds a character outside the ANSI code page.\r\n\r\n"
      "> \r\n\r\n\r\n"
      "> \r\n\r\n";
  ASSERT_GE(sink_.text.size(), tail.size());
  EXPECT_EQ(tail, sink_.text.substr(sink_.text.size() - tail.size()));
  EXPECT_EQ(std::string("sent\0", 5), std::string(object.block.Command, 5));
  EXPECT_EQ(0, waiter_.begins);
}

TEST_F(CommandLoopTest, EndOfInputEndsLikeQuit) {
  EXPECT_EQ(0, Run("stat"));
  const std::string tail =
      "> \r\nThe execution has been denied.\r\nYou do not have READ access.\r\n"
      "\r\n> ";
  EXPECT_EQ(sink_.text.size() - tail.size(), sink_.text.rfind(tail));
}

TEST_F(CommandLoopTest, AFailedWriteEndsTheProgramAfterTheRelease) {
  Publish("Global\\BRAMLINK_IO");
  sink_.capacity = 400;  // the start-up texts fit, the prompts soon do not
  std::string input;
  for (int i = 0; i < 100; ++i) input += "\n";
  EXPECT_EQ(1, Run(input));
  EXPECT_EQ("Write error: fake", diagnostic_);
  EXPECT_EQ(0, mapping_.open_handles);
  EXPECT_EQ(0, mapping_.mapped_views);
}

TEST_F(CommandLoopTest, AWriteFailingInsideAReportOrARelayIsFinal) {
  const struct {
    const char* what;
    std::string input;
    std::string fails_at;  // the first line that the output rejects
    std::string last_command;
  } kCases[] = {
      {"mid-STAT", "c1\nSTAT\nc2\nSTAT\nc3\n", "Downspeed", "c1"},
      {"mid-relay", "c1\n:c2\nc3\n:c4\n", "R:c2", ":c2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    sink_ = StringSink();
    session_.OutputIsConsole = true;  // one write per line: the cut is exact
    FakeMapping::Object& object = Publish("BRAMLINK_IO");
    waiter_.on_sleep = [&](int) {
      const std::string reply = "R" + std::string(object.block.Command);
      std::memcpy(object.block.Reply, reply.c_str(), reply.size() + 1);
      return true;
    };
    ASSERT_EQ(0, Run(c.input));
    const std::size_t cut = sink_.text.find(c.fails_at);
    ASSERT_NE(std::string::npos, cut);

    sink_ = StringSink();
    sink_.capacity = cut;
    object.block = InterfaceBlock();
    diagnostic_.clear();
    EXPECT_EQ(1, Run(c.input));
    EXPECT_EQ("Write error: fake", diagnostic_);
    EXPECT_EQ(cut, sink_.text.size());  // nothing after the failed write
    EXPECT_EQ(c.last_command, std::string(object.block.Command));
    EXPECT_EQ(0, mapping_.open_handles);
    EXPECT_EQ(0, mapping_.mapped_views);
  }
}

TEST_F(CommandLoopTest, AFailedReadEndsTheProgramWithPendingOutputWritten) {
  CheckedSource source("STAT\n");
  source.fail_at_end = true;
  session_.Input = &source;
  session_.Output = &sink_;
  session_.Mapping = &mapping_;
  session_.Waiter = &waiter_;
  EXPECT_EQ(1, RunCommandLoop(session_, &diagnostic_));
  EXPECT_EQ("Read error: fake", diagnostic_);
  EXPECT_EQ("> ", sink_.text.substr(sink_.text.size() - 2));
}

TEST_F(CommandLoopTest, LongLinesAreJudgedAsIfKeptWhole) {
  const std::string too_long =
      "The execution has been denied.\r\nThe command is longer than 99 bytes."
      "\r\n\r\n";
  const struct {
    std::string line;
    std::string output;  // after the empty line that follows the read
    std::string command;
  } kCases[] = {
      {std::string(99, 'x'), "\r\n\r\n", std::string(99, 'x')},
      {std::string(100, 'x'), too_long, ""},
      {std::string(99, ' ') + "x", too_long, ""},
      {std::string(300000, ' '), "", ""},
      {"STAT" + std::string(300000, ' '), too_long, ""},
      {"QUIT" + std::string(300000, ' '), too_long, ""},
      {std::string("ab\0", 3) + std::string(300000, 'x'), too_long, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line.substr(0, 8) + " length " +
                 std::to_string(c.line.size()));
    sink_.text.clear();
    FakeMapping::Object& object = Publish("BRAMLINK_IO");
    EXPECT_EQ(0, Run(c.line + "\nQUIT\n"));
    EXPECT_EQ(std::string(kStartup) + ReportAll("") + "> \r\n" + c.output +
                  "> \r\n\r\n",
              sink_.text);
    EXPECT_EQ(c.command, std::string(object.block.Command));
  }
}
TEST_F(CommandLoopTest, ConsoleOutputIsPassedOnPerLineAndPrompt) {
  session_.OutputIsConsole = true;
  EXPECT_EQ(0, Run("\nQUIT\n"));
  // Every write ends at a line end or is the prompt.
  std::size_t at = 0;
  for (std::size_t size : sink_.writes) {
    const std::string write = sink_.text.substr(at, size);
    at += size;
    if (write != "> ") {
      EXPECT_EQ(write.size() - 2, write.find("\r\n")) << write;
    }
  }
}

}  // namespace
}  // namespace kovrel
