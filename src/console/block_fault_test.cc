// The report and the relay on a block whose second part has vanished: the
// guard turns the fault into their failure lines, and the program goes on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "console/command_loop.h"
#include "console/command_relay.h"
#include "console/statistics_report.h"
#include "testing/checked.h"
#include "testing/test_pages.h"

namespace kovrel {
namespace {

/// A block laid over two pages so that `offset` (a multiple of 8, to keep
/// the block aligned) is the first byte of the second page, which Break
/// then makes inaccessible.
class BrokenBlock {
 public:
  explicit BrokenBlock(std::size_t offset) : pages_(2) {
    volatile char* base = pages_.data() + TestPages::PageSize() - offset;
    for (std::size_t i = 0; i < InterfaceBlockSize; ++i) base[i] = 0;
    block_ = reinterpret_cast<volatile InterfaceBlock*>(base);
    block_->NetworkMode = 2;
  }
  void Break() {
    ASSERT_TRUE(
        pages_.ProtectFrom(TestPages::PageSize(), PageAccess::NoAccess));
  }
  volatile InterfaceBlock* block() const { return block_; }

 private:
  TestPages pages_;
  volatile InterfaceBlock* block_;
};

TEST(BlockFaultTest, ReportKeepsTheLinesBeforeTheFaultingLine) {
  // Six bytes into NetworkName, with no NUL before the gap: line 18 faults
  // while it is assembled.
  BrokenBlock broken(offsetof(InterfaceBlock, NetworkName) + 6);
  for (int i = 0; i < 6; ++i) broken.block()->NetworkName[i] = 'n';
  broken.Break();
  StringSink sink;
  ConsoleOutput out(&sink, false);
  StatisticsReport(BlockView(broken.block()), AccessMode::Read, out, '.');
  out.Flush();
  const std::string& text = sink.text;
  // Lines 1 to 17, then nothing of line 18, then the failure lines.
  const std::string ending =
      "Betriebsart  : 2 (UMTS)\r\n"
      "Signalstaerke: 0 = 0% = 0 DBM\r\n"
      "\r\n"
      "An error has occurred.\r\n"
      "Probably you do not have READ access.\r\n";
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(ending, text.substr(text.size() - ending.size()));
  EXPECT_EQ(0u, text.find("Laenge der Struktur: 0\r\n"));
  EXPECT_EQ(std::string::npos, text.find("Netzname"));
}

TEST(BlockFaultTest, RelayFailsWhenReplyCannotBeCleared) {
  BrokenBlock broken(offsetof(InterfaceBlock, Reply));
  broken.block()->Command[0] = 'o';
  broken.Break();
  BlockView view(broken.block());
  StringSink sink;
  ConsoleOutput out(&sink, false);
  CheckedWaiter waiter;
  CommandRelay(":x", view, AccessMode::All, out, waiter);
  CommandRelay(":y", view, AccessMode::All, out,
               waiter);  // the guard works again
  out.Flush();
  const std::string failure =
      "An error has occurred.\r\nProbably you do not have WRITE access.\r\n";
  EXPECT_EQ(failure + failure, sink.text);
  // Reply is cleared before Command is written, so Command is untouched.
  EXPECT_EQ('o', broken.block()->Command[0]);
  EXPECT_TRUE(waiter.sleeps.empty());
}

TEST(BlockFaultTest, TheLoopGoesOnAfterAFaultingReport) {
  BrokenBlock broken(offsetof(InterfaceBlock, SignalDbm));
  broken.Break();
  CheckedMapping mapping;
  mapping.AddAll("BRAMLINK_IO").place = broken.block();
  CheckedSource input("STAT\nSTAT\nQUIT\n");
  StringSink sink;
  CheckedWaiter waiter;
  ConsoleSession session;
  session.Input = &input;
  session.Output = &sink;
  session.Mapping = &mapping;
  session.Waiter = &waiter;
  std::string diagnostic;
  EXPECT_EQ(0, RunCommandLoop(session, &diagnostic));
  EXPECT_EQ("", diagnostic);
  const std::string failure =
      "\r\nAn error has occurred.\r\nProbably you do not have READ access.\r\n"
      "\r\n> ";
  const std::size_t first = sink.text.find(failure);
  ASSERT_NE(std::string::npos, first);
  EXPECT_NE(std::string::npos, sink.text.find(failure, first + 1));
  EXPECT_EQ(sink.text.size() - 6, sink.text.rfind("> \r\n\r\n"));  // QUIT
  EXPECT_EQ(0, mapping.open_handles);
}

}  // namespace
}  // namespace kovrel
