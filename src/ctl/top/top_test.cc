#include "ctl/top/top.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "ctl/exit_code.h"
#include "ctl/top/screen_update.h"
#include "testing/doubles.h"

namespace kovrel {
namespace {

/// Plays a script of events; once it is played out, the terminal closes.
/// Every write is kept; `on_wait` runs before each event is handed out.
class ScriptedTerminal : public Terminal {
 public:
  TerminalSize Size() override { return {80, 24}; }
  void Write(const std::string& bytes) override {
    if (fail_writes) throw StreamError("Write error", "closed");
    written += bytes;
  }
  TerminalEvent Wait(unsigned) override {
    if (on_wait) on_wait();
    TerminalEvent event;
    event.What = TerminalEvent::Ended;
    if (!script.empty()) {
      event = script.front();
      script.pop_front();
    }
    return event;
  }
  bool Suspend() override {
    ++suspended;
    return true;
  }

  std::deque<TerminalEvent> script;
  int suspended = 0;
  std::function<void()> on_wait;
  std::string written;
  bool fail_writes = false;
};

/// What RunTop owns and lets go of: the test keeps the script and the writes.
class BorrowedTerminal : public Terminal {
 public:
  explicit BorrowedTerminal(Terminal& terminal) : terminal_(terminal) {}
  TerminalSize Size() override { return terminal_.Size(); }
  void Write(const std::string& bytes) override { terminal_.Write(bytes); }
  TerminalEvent Wait(unsigned ms) override { return terminal_.Wait(ms); }
  bool Suspend() override { return terminal_.Suspend(); }

 private:
  Terminal& terminal_;
};

TerminalEvent Keys(const std::string& typed) {
  TerminalEvent event;
  event.What = TerminalEvent::KeysPressed;
  std::string pending = typed;
  event.Keys = DecodeKeys(&pending);
  return event;
}

TerminalEvent Ended(int signal) {
  TerminalEvent event;
  event.What = TerminalEvent::Ended;
  event.Signal = signal;
  return event;
}

class TopTest : public ::testing::Test {
 protected:
  TopTest() {
    block_ = &mapping_.AddAll("Global\\BRAMLINK_IO7").block;
    block_->ProcessCounter = 42;
    block_->NetworkMode = 2;
    std::strcpy(block_->NetworkName, "Demo\x1b[31mMobile");
    system_.Error = [this](const std::string& line) { errors_ += line + "\n"; };
    system_.Mapping = &mapping_;
    system_.OpenTerminal = [this](std::string* error) {
      std::unique_ptr<Terminal> terminal;
      if (is_terminal_) {
        terminal = std::make_unique<BorrowedTerminal>(*scripted_);
      } else {
        *error = "standard output is a pipe";
      }
      return terminal;
    };
    scripted_ = std::make_unique<ScriptedTerminal>();
  }

  int Run() {
    TopOptions options;
    options.Instance = " 7 ";
    const int code = RunTop(options, system_);
    EXPECT_TRUE(mapping_.Released());
    EXPECT_EQ(mapping_.misuse, std::vector<std::string>());
    return code;
  }

  /// The view was left: the last bytes written give the screen back.
  void ExpectLeft(const std::string& written) {
    ASSERT_GE(written.size(), std::strlen(LeaveFullScreen));
    EXPECT_EQ(written.find(EnterFullScreen), 0u);
    EXPECT_EQ(written.substr(written.size() - std::strlen(LeaveFullScreen)),
              LeaveFullScreen);
  }

  FakeMapping mapping_;
  InterfaceBlock* block_;
  CtlSystem system_;
  std::string errors_;
  bool is_terminal_ = true;
  std::unique_ptr<ScriptedTerminal> scripted_;
};

TEST_F(TopTest, WithoutATerminalItRefusesAndPointsToWatch) {
  is_terminal_ = false;
  EXPECT_EQ(Run(), ExitUsage);
  EXPECT_EQ(errors_,
            "kovrelctl: top needs a terminal (standard output is a pipe); for "
            "a pipe or a file use 'kovrelctl stat --watch SECONDS'\n");
  EXPECT_EQ(mapping_.log, std::vector<std::string>());  // nothing attached
}

TEST_F(TopTest, EveryWayOutGivesTheScreenBack) {
  struct {
    const char* name;
    TerminalEvent end;
    int code;
  } const cases[] = {
      {"q", Keys("q"), ExitSuccess},
      {"Ctrl+C", Keys("\x03"), ExitInterrupted},
      {"Ctrl+C while typing", Keys(":sta\x03"), ExitInterrupted},
      {"SIGTERM", Ended(15), 143},
      {"SIGHUP", Ended(1), 129},
      {"closed terminal", Ended(0), ExitSystemError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted_ = std::make_unique<ScriptedTerminal>();
    scripted_->script = {TerminalEvent(), Keys("?r"), c.end};
    EXPECT_EQ(Run(), c.code);
    ExpectLeft(scripted_->written);
  }
}

TEST_F(TopTest, AFailedWriteEndsTheViewAndReleasesTheBlock) {
  scripted_->on_wait = [this] { scripted_->fail_writes = true; };
  scripted_->script = {Keys("r")};
  EXPECT_THROW(Run(), StreamError);
  EXPECT_TRUE(mapping_.Released());
}

TEST_F(TopTest, BlockTextsCannotSteerTheTerminal) {
  scripted_->script = {Keys("q")};
  Run();
  EXPECT_NE(scripted_->written.find("Demo\\x1b[31mMobile"), std::string::npos);
  EXPECT_EQ(scripted_->written.find("\x1b[31mMobile"), std::string::npos);
}

TEST_F(TopTest, ADumbTerminalIsRefusedBeforeItIsOpened) {
  system_.DumbTerminal = true;
  EXPECT_EQ(Run(), ExitUsage);
  EXPECT_NE(errors_.find("TERM is 'dumb'"), std::string::npos);
  EXPECT_TRUE(scripted_->written.empty());
}

TEST_F(TopTest, CtrlZAndSigtstpLeaveTheScreenAndComeBackWhole) {
  TerminalEvent stop;
  stop.What = TerminalEvent::Suspend;
  TerminalEvent resumed;
  resumed.What = TerminalEvent::Resumed;
  scripted_->script = {Keys("\x1a"), stop, resumed, Keys("q")};
  std::vector<std::size_t> marks;
  scripted_->on_wait = [this, &marks] {
    marks.push_back(scripted_->written.size());
  };
  EXPECT_EQ(Run(), ExitSuccess);
  EXPECT_EQ(scripted_->suspended, 2);
  const std::string& written = scripted_->written;
  // Each stop leaves the screen first and is drawn whole (cleared) after.
  for (int i : {1, 2}) {
    const std::string after =
        written.substr(marks[i - 1], marks[i] - marks[i - 1]);
    EXPECT_EQ(after.find(LeaveFullScreen), 0u) << i;
    EXPECT_NE(after.find(std::string(EnterFullScreen) + "\x1b[0m\x1b[2J"),
              std::string::npos)
        << i;
  }
  // SIGCONT after a stop it did not see: the screen again, drawn whole.
  const std::string resumed_part =
      written.substr(marks[2], marks[3] - marks[2]);
  EXPECT_EQ(resumed_part.find(EnterFullScreen), 0u);
  EXPECT_NE(resumed_part.find("\x1b[2J"), std::string::npos);
  ExpectLeft(written);
}

TEST_F(TopTest, ATypedCommandIsSentAndItsReplyLogged) {
  scripted_->script = {Keys(":status\r"), TerminalEvent(), Keys("q")};
  int waits = 0;
  scripted_->on_wait = [this, &waits] {
    // The second wait is the first poll of the reply.
    if (++waits == 2) {
      EXPECT_STREQ(block_->Command, ":status");
      std::strcpy(block_->Reply, "Online\r\nfor 5 s");
    }
  };
  EXPECT_EQ(Run(), ExitSuccess);
  const std::string& written = scripted_->written;
  EXPECT_NE(written.find("sent :status"), std::string::npos);
  EXPECT_NE(written.find("reply: Online"), std::string::npos);
  EXPECT_NE(written.find("for 5 s"), std::string::npos);
}

TEST_F(TopTest, AKeyPressedDuringTheWaitCountsAfterIt) {
  scripted_->script = {Keys(":status\r"), Keys("b"), Keys("q")};
  int waits = 0;
  scripted_->on_wait = [this, &waits] {
    // The reply comes with the poll that finds b pressed.
    if (++waits == 2) std::strcpy(block_->Reply, "OK");
  };
  EXPECT_EQ(Run(), ExitSuccess);
  EXPECT_NE(scripted_->written.find("reply: OK"), std::string::npos);
  EXPECT_NE(scripted_->written.find("bit/s"), std::string::npos);
  EXPECT_EQ(waits, 3);
}

TEST_F(TopTest, ATypedCommandWaitsForAnotherProgramsTurn) {
  // Another Kovrel program is in an exchange with the host: nothing typed
  // here may reach Command until it ends.
  FakeMapping::Object& object = mapping_.AddAll("Global\\BRAMLINK_IO7");
  object.block = *block_;
  block_ = &object.block;
  std::strcpy(block_->Command, "theirs");
  object.locked = true;
  scripted_->script = {Keys(":status\r"), Keys("\x1b"), Keys("q")};
  EXPECT_EQ(Run(), ExitSuccess);
  EXPECT_STREQ(block_->Command, "theirs");
  EXPECT_TRUE(object.locked);  // still theirs, never taken or let go by us
}

TEST_F(TopTest, TheTurnIsHeldForTheWholeLiveWaitAndAReplacedHostEndsIt) {
  FakeMapping::Object& object = mapping_.AddAll("Global\\BRAMLINK_IO7");
  object.block = *block_;
  block_ = &object.block;
  for (int i = 0; i < 8; ++i) scripted_->script.push_back(TerminalEvent());
  scripted_->script.push_front(Keys(":status\r"));
  scripted_->script.push_back(Keys("q"));
  int waits = 0;
  bool replaced = false;
  scripted_->on_wait = [&] {
    // A frame is due at each wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (std::strcmp(block_->Command, ":status") != 0 || replaced) return;
    // Frames go on while the reply is awaited, the turn held all along.
    EXPECT_TRUE(object.locked);
    ++block_->ProcessCounter;
    if (++waits == 4) {
      mapping_.AddAll("Global\\BRAMLINK_IO7").block.ProcessCounter = 1;
      replaced = true;
    }
  };
  TopOptions options;
  options.Instance = "7";
  options.Interval = std::chrono::milliseconds(1);
  EXPECT_EQ(RunTop(options, system_), ExitSuccess);
  EXPECT_TRUE(mapping_.Released());
  EXPECT_EQ(mapping_.misuse, std::vector<std::string>());
  EXPECT_FALSE(object.locked);
  const std::string& written = scripted_->written;
  EXPECT_NE(written.find("stopped waiting for the reply: host gone"),
            std::string::npos);
  EXPECT_NE(written.find("host replaced"), std::string::npos);
  EXPECT_EQ(waits, 4);
}

TEST_F(TopTest, ABlockStillAllZeroIsNoHostYet) {
  *block_ = InterfaceBlock();
  scripted_->script = {Keys(":status\r"), Keys("q")};
  EXPECT_EQ(Run(), ExitSuccess);
  EXPECT_NE(scripted_->written.find("STARTING"), std::string::npos);
  EXPECT_NE(scripted_->written.find("No host: nothing was sent."),
            std::string::npos);
  EXPECT_EQ(std::string(block_->Command, 7).find("status"), std::string::npos);
}

TEST_F(TopTest, EscStopsTheWaitAndAReadOnlyBlockRefusesACommand) {
  scripted_->script = {Keys(":never\r"), Keys("\x1b"), Keys("q")};
  EXPECT_EQ(Run(), ExitSuccess);
  EXPECT_NE(scripted_->written.find("stopped waiting for the reply"),
            std::string::npos);

  mapping_ = FakeMapping();
  mapping_.Add("Global\\BRAMLINK_IO7", {MappingAccess::Read})
      .block.ProcessCounter = 1;
  scripted_ = std::make_unique<ScriptedTerminal>();
  scripted_->script = {Keys(":status\r"), Keys("q")};
  EXPECT_EQ(Run(), ExitSuccess);
  EXPECT_NE(scripted_->written.find("You do not have WRITE access."),
            std::string::npos);
}

}  // namespace
}  // namespace kovrel
