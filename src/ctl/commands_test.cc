/*
 * Runs whole command lines through the real parser and RunCtl against fakes, then checks exit
 * code, output, error lines and the block's bytes. The fixture wires its fakes into one CtlSystem,
 * and its Run helper does the parsing, the call and the checks for leaks and misuse. Time passes
 * only through the fake waiter: its on_sleep hook runs at each poll and plays the host, answering,
 * vanishing or being replaced, and a false from it stands for Ctrl+C. Tests that run several
 * commands clear or replace the recorded state in between, since it adds up.
 */
#include "ctl/commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numeric>
#include <thread>

#include "ctl/cli.h"
#include "ctl/instances.h"
#include "host/attachment.h"
#include "io/system_error.h"
#include "testing/doubles.h"
#include "testing/sample_block.h"

namespace kovrel {
namespace {

// In the order attaching tries them, so a block added with these is granted ALL at the first try
// under its name.
const std::vector<MappingAccess> AllRights = {
    MappingAccess::All, MappingAccess::Write, MappingAccess::Read};

// Holds the fakes as members and points system_ at them. A test may assign a fresh fake to a
// member, as the address in system_ stays the same.
class CtlTest : public ::testing::Test {
 protected:
  CtlTest() {
    system_.Input = &input_;
    system_.Output = &output_;
    system_.Error = [this](const std::string& line) { errors_ += line + "\n"; };
    system_.Mapping = &mapping_;
    system_.Waiter = &waiter_;
    // Reads instances_ when it is called, so a test can fill the list after the fixture is built.
    system_.Instances = [this](std::vector<InstanceObject>* found,
                               std::string*) {
      *found = instances_;
      return true;
    };
    system_.Mappers.Identify = [](const std::string&, ObjectId* id) {
      id->Known = true;
      return true;
    };
    // Returns one list of mappers for each id asked about, in step with the ids, so every object
    // seems mapped by the same process 4321.
    system_.Mappers.Scan = [](const std::vector<ObjectId>& ids, MapperScanUse) {
      return MapperScan{std::vector<std::vector<Mapper>>(
                            ids.size(), {{4321, "bramlink-sim"}}),
                        true};
    };
    system_.Mappers.Known = true;
  }

  // Puts a block under the name, in place of one already there, and returns it for the test to
  // play the host with. Command is filled with 'c' to its last byte, without a NUL, so a test can
  // see how far a write reached. Reply holds "stale", which would show up in the output if send
  // did not clear it first.
  InterfaceBlock& AddBlock(const std::string& name,
                           std::vector<MappingAccess> rights = AllRights) {
    InterfaceBlock& block = mapping_.Add(name, std::move(rights)).block;
    block = SampleBlock();
    block.ProcessCounter = 42;
    std::memset(block.Command, 'c', CommandSize);
    std::strcpy(block.Reply, "stale");
    return block;
  }

  // Puts the program name in front as argv[0], parses and runs. After each run no mapping may
  // still be held and no fake may have noted a misuse. These checks are skipped when RunCtl
  // throws.
  int Run(std::vector<const char*> args) {
    args.insert(args.begin(), "kovrelctl");
    const ParsedCommandLine parsed =
        ParseCommandLine(static_cast<int>(args.size()), args.data());
    EXPECT_TRUE(parsed.Run) << parsed.Err;
    const int code = RunCtl(parsed.Options, system_);
    EXPECT_TRUE(mapping_.Released());
    EXPECT_EQ(mapping_.misuse, std::vector<std::string>());
    EXPECT_EQ(waiter_.misuse, std::vector<std::string>());
    EXPECT_EQ(input_.misuse, std::vector<std::string>());
    return code;
  }

  /// Answers the posted command after `polls` polls.
  void ReplyAfter(InterfaceBlock& block, int polls, const char* reply) {
    // Captures the block by reference, so the block must stay in place for as long as this hook
    // can run. The reply is written at one poll only, the one whose number equals `polls`.
    waiter_.on_sleep = [&block, polls, reply](int sleeps) {
      if (sleeps == polls) std::strcpy(block.Reply, reply);
      return true;
    };
  }

  StringSource input_{""};
  StringSink output_;
  // Grows over all runs of a test, one LF after each reported line; a test that compares it whole
  // after several runs expects all their lines.
  std::string errors_;
  FakeMapping mapping_;
  FakeWaiter waiter_;
  // What listing finds. It is separate from mapping_: an entry here without an object there is
  // listed but cannot be attached to.
  std::vector<InstanceObject> instances_;
  CtlSystem system_;
};

TEST_F(CtlTest, StatReadsTheBlockAndNeverWritesIt) {
  InterfaceBlock& block = AddBlock("BRAMLINK_IO7", {MappingAccess::Read});
  const InterfaceBlock before = block;
  // The blank and the tab around the suffix have to be dropped for this to reach BRAMLINK_IO7; the
  // JSON then shows the bare "7".
  EXPECT_EQ(Run({"stat", "-i", " 7\t", "--format", "json"}), ExitSuccess);
  const auto json = nlohmann::json::parse(output_.text);
  EXPECT_EQ(json["instance"], "7");
  EXPECT_EQ(json["name"], "BRAMLINK_IO7");
  EXPECT_EQ(json["access"], "READ");
  EXPECT_EQ(json["process_counter"], 42);
  EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
  EXPECT_EQ(errors_, "");
}

TEST_F(CtlTest, WatchPrintsCountSnapshotsWithAPauseBetween) {
  InterfaceBlock& block = AddBlock("Global\\BRAMLINK_IO");
  block.OnlineSeconds = 0;
  waiter_.on_sleep = [&block](int) {
    ++block.OnlineSeconds;
    return true;
  };
  EXPECT_EQ(Run({"stat", "--format", "json", "--watch", "2", "--count", "3"}),
            ExitSuccess);
  EXPECT_EQ(waiter_.sleeps.size(), 40u);  // two pauses of 2 s in 100 ms polls
  std::vector<int> online;
  // Takes one JSON document per line. Text after the last line end is ignored, so a snapshot
  // without its line end would be missing from the result.
  for (std::size_t at = 0, end;
       (end = output_.text.find('\n', at)) != std::string::npos; at = end + 1) {
    online.push_back(nlohmann::json::parse(
        output_.text.substr(at, end - at))["online_seconds"]);
  }
  // The hook adds one at each poll and a pause of 2 s has twenty polls, so the three snapshots see
  // 0, 20 and 40.
  EXPECT_EQ(online, (std::vector<int>{0, 20, 40}));
  // Each snapshot went out whole, with its line end, before the pause.
  EXPECT_EQ(output_.writes.size(), 3u);
}

TEST_F(CtlTest, TextSnapshotsOfAWatchAreSetApartByAnEmptyLine) {
  AddBlock("Global\\BRAMLINK_IO");
  EXPECT_EQ(Run({"stat", "--watch", "1", "--count", "2"}), ExitSuccess);
  const std::string& text = output_.text;
  // With snapshots of n bytes the text has 2n + 1, and the integer division gives n: the index of
  // the empty line's LF. The byte before it is the LF that ends the first snapshot.
  const std::size_t half = text.size() / 2;  // two equal snapshots, one LF
  EXPECT_EQ(text.substr(0, 11), "instance: \n");
  EXPECT_EQ(text.substr(half - 1, 2), "\n\n");
  EXPECT_EQ(text.substr(0, half), text.substr(half + 1));
}

TEST_F(CtlTest, AStatOfABlockThatNeverSettlesWarnsAndPrints) {
  InterfaceBlock& block = AddBlock("Global\\BRAMLINK_IO");
  // Volatile, so that each pass of the writers' loop really stores to the block; otherwise the
  // compiler could keep the count in a register.
  volatile uint32_t& counter = block.ProcessCounter;
  std::atomic<bool> stop{false};
  // Writers on threads of their own: one that shares this thread's processor
  // changes nothing while stat reads. A run in which no writer ran alongside
  // sees two reads agree and proves nothing; the next runs go on.
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&] {
      while (!stop) counter = counter + 1;
    });
  }
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int code = -1;
  // Repeats until a run warns. The output is cleared each time because only the last run's text is
  // looked at, and the limit of 30 s makes the test fail instead of hang where no run ever warns.
  while (errors_.empty() && std::chrono::steady_clock::now() < give_up) {
    output_.text.clear();
    code = Run({"stat"});
  }
  // The writers use locals of this test, and destroying a thread that was not joined ends the
  // program, so they are stopped before anything is checked.
  stop = true;
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(errors_,
            "kovrelctl: the block kept changing; the fields may come from "
            "different moments\n");
  EXPECT_EQ(code, ExitSuccess);
  EXPECT_EQ(output_.text.substr(0, 11), "instance: \n");
}

TEST_F(CtlTest, CtrlCEndsAWatchWith130) {
  AddBlock("Global\\BRAMLINK_IO");
  // The second pause is broken off half-way.
  waiter_.on_sleep = [this](int) { return waiter_.sleeps.size() < 15; };
  EXPECT_EQ(Run({"stat", "--watch", "1"}), ExitInterrupted);
  // A pause broken off by Ctrl+C still has to end the wait it began.
  EXPECT_EQ(waiter_.begins, waiter_.ends);
  EXPECT_EQ(waiter_.sleeps.size(), 15u);
  EXPECT_EQ(output_.writes.size(), 2u);  // at once and after the first pause
}

TEST_F(CtlTest, WatchFollowsAReplacedHostAndSaysWhenNoneIsThere) {
  AddBlock("Global\\BRAMLINK_IO7").ProcessCounter = 1;
  // Each pause of 1 s is ten polls; the host changes during each.
  waiter_.on_sleep = [this](int) {
    // The polls 5, 15 and 25 fall in the middle of the first, second and third pause, so each
    // change is met by the snapshot that follows it. This works only if the watch attaches anew
    // for each snapshot.
    switch (waiter_.sleeps.size()) {
      case 5:  // stopped, and another started under the name
        AddBlock("Global\\BRAMLINK_IO7").ProcessCounter = 2;
        break;
      case 15:  // stopped, nothing in its place
        mapping_.Remove("Global\\BRAMLINK_IO7");
        break;
      case 25:  // a local one now
        AddBlock("BRAMLINK_IO7").ProcessCounter = 3;
        break;
    }
    return true;
  };
  // The snapshot that finds nothing says so; the watch goes on.
  EXPECT_EQ(Run({"stat", "-i", "7", "--format", "json", "--watch", "1",
                 "--count", "4"}),
            ExitSuccess);
  std::vector<nlohmann::json> snapshots;
  for (std::size_t at = 0, end;
       (end = output_.text.find('\n', at)) != std::string::npos; at = end + 1) {
    snapshots.push_back(
        nlohmann::json::parse(output_.text.substr(at, end - at)));
  }
  ASSERT_EQ(snapshots.size(), 4u);
  EXPECT_EQ(snapshots[0]["process_counter"], 1);
  EXPECT_EQ(snapshots[1]["process_counter"], 2);
  // A missing instance still gives a JSON line, but without the block's fields, so a reader cannot
  // take old values for current ones.
  EXPECT_EQ(snapshots[2]["up"], false);
  EXPECT_FALSE(snapshots[2].contains("process_counter"));
  EXPECT_EQ(snapshots[3]["process_counter"], 3);
}

TEST_F(CtlTest, AWatchIntoAFileSaysOnceEachTimeTheInstanceGoes) {
  // The process id in the name keeps test runs side by side from writing to the same file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("kovrelctl-watch-" + std::to_string(CurrentProcessId()) + ".prom");
  // Absent for two rewrites, there for one, gone again for the last.
  waiter_.on_sleep = [this](int) {
    // The file is written at polls 0, 10, 20 and 30. A block added at 15 and removed at 25 is
    // therefore seen by the third write only.
    if (waiter_.sleeps.size() == 15) AddBlock("Global\\BRAMLINK_IO7");
    if (waiter_.sleeps.size() == 25) mapping_.Remove("Global\\BRAMLINK_IO7");
    return true;
  };
  const std::string path = file.string();
  EXPECT_EQ(Run({"stat", "-i", "7", "--format", "prometheus", "--output",
                 path.c_str(), "--watch", "1", "--count", "4"}),
            ExitNoInstance);
  const std::string absent =
      "kovrelctl: no such instance: \"7\" (kovrelctl check -i '7' tells "
      "why)\n";
  // Said at the first write, not repeated at the second, and said again at the fourth because the
  // instance had been there in between.
  EXPECT_EQ(errors_, absent + absent);
  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // Closed before the removal below, since Windows does not remove a file that this stream still
  // holds open.
  in.close();
  EXPECT_NE(text.find("bramlink_up{suffix=\"7\"} 0\n"), std::string::npos)
      << text;
  std::filesystem::remove(file);
}

TEST_F(CtlTest, ATextWatchSaysTheBlockIsGone) {
  AddBlock("Global\\BRAMLINK_IO7");
  waiter_.on_sleep = [this](int) {
    // The fifth of the ten polls in the only pause, so the first snapshot shows the block and the
    // second reports it gone.
    if (waiter_.sleeps.size() == 5) mapping_.Remove("Global\\BRAMLINK_IO7");
    return true;
  };
  Run({"stat", "-i", "7", "--watch", "1", "--count", "2"});
  EXPECT_NE(output_.text.find("\n\ninstance: 7\nblock: gone\n"),
            std::string::npos)
      << output_.text;
}

TEST_F(CtlTest, AShrinkInsideTheFirstPageIsAnUnusableBlock) {
  FakeMapping::Object& object = mapping_.AddAll("Global\\BRAMLINK_IO");
  object.block = SampleBlock();
  // Between two snapshots of a watch.
  waiter_.on_sleep = [&object](int) {
    // Too small for the whole block, while the object and its name remain. Unlike a vanished
    // instance, this ends the watch, though no --count limits it.
    object.size = 300;
    return true;
  };
  EXPECT_EQ(Run({"stat", "--watch", "1"}), ExitUnusable);
  EXPECT_EQ(output_.text.find("\n\n"), std::string::npos);  // one snapshot
  EXPECT_EQ(errors_, "kovrelctl: the block went away while being read\n");
  // During a reply wait: no more polls of the dead block.
  object.size = InterfaceBlockSize;
  // A fresh waiter drops the old hook and the recorded sleeps, so the count below is that of the
  // send alone.
  waiter_ = FakeWaiter();
  waiter_.on_sleep = [&object](int sleeps) {
    if (sleeps == 2) object.size = 300;
    return true;
  };
  EXPECT_EQ(Run({"send", ":x"}), ExitUnusable);
  EXPECT_EQ(waiter_.sleeps.size(), 2u);
}

TEST_F(CtlTest, SendFromStandardInputFollowsAReplacedHost) {
  // A pointer and not a reference, because the hook moves it to the new block when the host is
  // replaced.
  InterfaceBlock* block = &AddBlock("Global\\BRAMLINK_IO");
  waiter_.on_sleep = [&](int) {
    std::strcpy(block->Reply, "first");
    // The host replaced once it has answered.
    block = &AddBlock("Global\\BRAMLINK_IO");
    return true;
  };
  input_ = StringSource(":one\nplain\n");
  EXPECT_EQ(Run({"send", "-"}), ExitSuccess);
  // ":one" gets "first" although its host is replaced during that same poll: the reply is read
  // from the block the command went to. "plain" goes to the new block without waiting and prints
  // its cleared Reply as an empty line.
  EXPECT_EQ(output_.text, "first\n\n");
  EXPECT_STREQ(block->Command, "plain");
  // Nothing under the name any more: the next line finds no instance.
  waiter_.on_sleep = [&](int) {
    std::strcpy(block->Reply, "last");
    mapping_.Remove("Global\\BRAMLINK_IO");
    return true;
  };
  output_.text.clear();
  input_ = StringSource(":one\nplain\n");
  // The reply "last" still arrives, as the mapping in use outlives the name. Only attaching for
  // the second line fails, and that decides the exit code.
  EXPECT_EQ(Run({"send", "-"}), ExitNoInstance);
  EXPECT_EQ(output_.text, "last\n");
}

// When the two names fail for different reasons, the weightier one decides, whichever name it came
// from: a system error before an unusable block, that before a denial, and a denial before no
// object at all.
TEST_F(CtlTest, WhyNothingWasGrantedDecidesTheExitCode) {
  const struct {
    MappingOutcome global, local;
    int code;
  } cases[] = {
      {MappingOutcome::NoObject, MappingOutcome::NoObject, ExitNoInstance},
      {MappingOutcome::AccessDenied, MappingOutcome::NoObject,
       ExitAccessDenied},
      {MappingOutcome::NoObject, MappingOutcome::ForeignOwner,
       ExitAccessDenied},
      {MappingOutcome::TooSmall, MappingOutcome::NoObject, ExitUnusable},
      {MappingOutcome::ForeignOwner, MappingOutcome::TooSmall, ExitUnusable},
      {MappingOutcome::NotSharedMemory, MappingOutcome::NoObject, ExitUnusable},
      // Out of descriptors or memory: nothing is known of the object.
      {MappingOutcome::SystemError, MappingOutcome::NoObject, ExitSystemError},
      {MappingOutcome::TooSmall, MappingOutcome::SystemError, ExitSystemError},
      {MappingOutcome::AccessDenied, MappingOutcome::TooSmall, ExitUnusable},
  };
  for (const auto& c : cases) {
    // Starts each row without objects, so NoObject needs no entry. The others are added with no
    // rights, which makes every try end in the row's refusal.
    mapping_ = FakeMapping();
    if (c.global != MappingOutcome::NoObject) {
      mapping_.Add("Global\\BRAMLINK_IO", {}).refusal = c.global;
    }
    if (c.local != MappingOutcome::NoObject) {
      mapping_.Add("BRAMLINK_IO", {}).refusal = c.local;
    }
    for (const char* subcommand : {"stat", "check"}) {
      EXPECT_EQ(Run({subcommand}), c.code)
          << subcommand << " " << MappingOutcomeText(c.global) << " / "
          << MappingOutcomeText(c.local);
    }
    EXPECT_EQ(Run({"send", ":x"}), c.code);
  }
}

TEST_F(CtlTest, ASystemErrorIsShownInTheSystemsWords) {
  mapping_.Add("Global\\BRAMLINK_IO7", {}).refusal =
      MappingOutcome::SystemError;
  mapping_.system_error = EMFILE;
  const std::string words = SystemErrorText(EMFILE);
  // The expected text is built from the same words, so if they were empty the comparisons below
  // would not show that the cause is printed.
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(Run({"stat", "-i", "7"}), ExitSystemError);
  EXPECT_EQ(errors_, "kovrelctl: cannot attach: system error: " + words +
                         ": \"7\" (kovrelctl check -i '7' tells why)\n");
  EXPECT_EQ(Run({"check", "-i", "7"}), ExitSystemError);
  EXPECT_NE(
      output_.text.find(
          "try 1: Global\\BRAMLINK_IO7 ALL: system error: " + words + "\n"),
      std::string::npos)
      << output_.text;
}

TEST_F(CtlTest, AReadRightGrantedJustAfterTooSmallIsNoAccessDenial) {
  // Made by a host between our tries: empty for ALL and WRITE, whole for
  // READ. The object grants everything; it was only unfinished.
  FakeMapping::Object& object =
      mapping_.Add("Global\\BRAMLINK_IO", {MappingAccess::Read});
  object.refuse_at_map = true;
  object.refusal = MappingOutcome::TooSmall;
  // READ is granted here, and a block that only lacks WRITE gives ExitAccessDenied. The TooSmall
  // met at the earlier tries has to win over that.
  EXPECT_EQ(Run({"send", ":x"}), ExitUnusable);
  EXPECT_EQ(errors_,
            "kovrelctl: the block is unusable: it was smaller than 984 bytes "
            "a moment ago\n");
}

TEST_F(CtlTest, AnInstanceIsReachedByTheNameListShows) {
  // Not UTF-8: list shows it decoded from Windows-1252, as "B\u00fcro".
  AddBlock("Global\\BRAMLINK_IOB\xfcro");
  // The escape \xfc ends before the r, which is no hex digit, so the suffix is four bytes: B,
  // 0xFC, r and o.
  instances_ = {
      {"Global\\BRAMLINK_IOB\xfcro", "B\xfcro", true, true, 984, "", {}}};
  EXPECT_EQ(Run({"list", "--format", "json"}), ExitSuccess);
  const std::string shown = nlohmann::json::parse(output_.text)[0]["instance"];
  EXPECT_EQ(shown, "B\xc3\xbcro");
  output_.text.clear();
  // The typed UTF-8 form names no object itself; it has to be turned back into the raw bytes of
  // the listed suffix before attaching.
  EXPECT_EQ(Run({"stat", "-i", shown.c_str(), "--format", "json"}),
            ExitSuccess);
  EXPECT_EQ(nlohmann::json::parse(output_.text)["instance"], shown);
  // A UTF-8 name of its own still wins.
  AddBlock("Global\\BRAMLINK_IOB\xc3\xbcro").ProcessCounter = 7;
  output_.text.clear();
  EXPECT_EQ(Run({"stat", "-i", shown.c_str(), "--format", "json"}),
            ExitSuccess);
  // The counter tells the two blocks apart: AddBlock set 42 in the first, and 7 was set in the one
  // whose name matches the typed bytes exactly.
  EXPECT_EQ(nlohmann::json::parse(output_.text)["process_counter"], 7);
}

TEST_F(CtlTest, TheHintQuotesTheSuffixForTheShell) {
  // A quote cannot be escaped inside single quotes, so the hint closes them, adds \' and opens
  // them again. The empty suffix of the second run is the default, and its hint leaves out -i.
  EXPECT_EQ(Run({"stat", "-i", "a'b"}), ExitNoInstance);
  EXPECT_EQ(Run({"stat"}), ExitNoInstance);
  EXPECT_EQ(errors_,
            "kovrelctl: no such instance: \"a'b\" (kovrelctl check -i "
            "'a'\\''b' tells why)\n"
            "kovrelctl: no such instance: \"\" (kovrelctl check tells why)\n");
}

TEST_F(CtlTest, AttachFailuresHaveTheirOwnExitCodes) {
  EXPECT_EQ(Run({"stat", "-i", "7"}), ExitNoInstance);
  EXPECT_EQ(Run({"send", "-i", "7", ":x"}), ExitNoInstance);
  EXPECT_EQ(Run({"check", "-i", "7"}), ExitNoInstance);
  // With instances_ empty, list ends with the same code as a failed attach but reports it in words
  // of its own.
  EXPECT_EQ(Run({"list"}), ExitNoInstance);
  EXPECT_NE(errors_.find("no such instance: \"7\""), std::string::npos);
  EXPECT_NE(errors_.find("no instance found"), std::string::npos);
}

TEST_F(CtlTest, SendWaitsForTheReplyOfAColonCommand) {
  InterfaceBlock& block = AddBlock("Global\\BRAMLINK_IO");
  // A reply with line ends, a terminal escape and a byte that is not UTF-8. It must come out as
  // one line: control characters are spelled out as text, and 0xE9, é in Windows-1252, becomes the
  // UTF-8 bytes C3 A9.
  ReplyAfter(block, 3, "line one\r\nline \x1b[1mtwo\xe9");
  EXPECT_EQ(Run({"send", ":status"}), ExitSuccess);
  EXPECT_STREQ(block.Command, ":status");
  // ":status" takes bytes 0 to 6 and its NUL byte 7, so byte 8 is the first that the write must
  // leave alone.
  EXPECT_EQ(block.Command[8], 'c');  // the rest of Command stays
  // A script's wait looks again soon, then less and less often.
  EXPECT_EQ(waiter_.sleeps, (std::vector<unsigned>{1, 2, 4}));
  EXPECT_EQ(output_.text, "line one\\r\\nline \\x1b[1mtwo\xc3\xa9\n");
}

TEST_F(CtlTest, SendChoosesWhetherToWait) {
  // Without an option only a colon in the very first place makes send wait: " :blank first" does
  // not count as a colon command, yet is sent with its blank. --wait and --no-wait override this.
  const struct {
    std::vector<const char*> args;
    std::size_t polls;
    std::string printed;
  } cases[] = {
      {{"send", "plain"}, 0, "\n"},  // Reply was cleared
      {{"send", " :blank first"}, 0, "\n"},
      {{"send", "--wait", "plain"}, 2, "late\n"},
      {{"send", "--no-wait", ":x"}, 0, "\n"},
  };
  for (const auto& c : cases) {
    mapping_ = FakeMapping();
    waiter_ = FakeWaiter();
    output_.text.clear();
    InterfaceBlock& block = AddBlock("Global\\BRAMLINK_IO");
    // The reply comes at the second poll, so a run that does not wait ends before it and prints an
    // empty line instead of "late".
    ReplyAfter(block, 2, "late");
    EXPECT_EQ(Run(c.args), ExitSuccess) << c.args.back();
    EXPECT_STREQ(block.Command, c.args.back());
    EXPECT_EQ(waiter_.sleeps.size(), c.polls) << c.args.back();
    EXPECT_EQ(output_.text, c.printed) << c.args.back();
  }
}

TEST_F(CtlTest, SendGivesUpAfterTheTimeout) {
  AddBlock("Global\\BRAMLINK_IO");
  EXPECT_EQ(Run({"send", "--timeout", "2", ":x"}), ExitTimeout);
  // 1, 2, ... 64 ms, every 100 ms, and the rest: 2 s to the millisecond.
  ASSERT_EQ(waiter_.sleeps.size(), 26u);
  EXPECT_EQ(waiter_.sleeps[7], 100u);
  EXPECT_EQ(waiter_.sleeps.back(), 73u);
  // The first seven sleeps add up to 127 ms and eighteen of 100 ms bring that to 1927, which
  // leaves 73 ms for the twenty-sixth.
  EXPECT_EQ(std::accumulate(waiter_.sleeps.begin(), waiter_.sleeps.end(), 0u),
            2000u);
  EXPECT_EQ(output_.text, "");
  EXPECT_EQ(errors_, "kovrelctl: no reply within 2 s\n");
}

TEST_F(CtlTest, SendWithoutTimeoutWaitsUntilCtrlC) {
  AddBlock("Global\\BRAMLINK_IO");
  // A timeout of 0 means no limit, so only the false at the thousandth poll ends the wait.
  waiter_.on_sleep = [](int sleeps) { return sleeps < 1000; };
  EXPECT_EQ(Run({"send", "--timeout", "0", ":x"}), ExitInterrupted);
  EXPECT_EQ(waiter_.sleeps.size(), 1000u);
  EXPECT_EQ(output_.text, "");
}

TEST_F(CtlTest, SendRefusesWhatCommandCannotCarryAndLeavesTheBlock) {
  InterfaceBlock& block = AddBlock("Global\\BRAMLINK_IO");
  // Compared after each refused command, which shows that the check comes before any write:
  // neither Command nor the old Reply has changed.
  const InterfaceBlock before = block;
  const struct {
    std::string command;
    const char* problem;
  } cases[] = {
      {std::string(100, 'x'), "The command is longer than 99 bytes."},
      {"", "The command is empty."},
      {" \t ", "The command is blank."},
      // A second line for the manager, as a script's ":$var" may carry.
      {":status\n:disconnect", "The command holds a line end or Ctrl+Z."},
      {":a\rb", "The command holds a line end or Ctrl+Z."},
      {":a\x1a", "The command holds a line end or Ctrl+Z."},
  };
  for (const auto& c : cases) {
    errors_.clear();
    EXPECT_EQ(Run({"send", c.command.c_str()}), ExitUsage) << c.command;
    EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0) << c.command;
    EXPECT_EQ(errors_,
              std::string("kovrelctl: ") + c.problem + " Nothing was sent.\n");
  }

  const std::string longest(99, 'x');
  EXPECT_EQ(Run({"send", longest.c_str()}), ExitSuccess);
  // AddBlock filled Command with 'c', so this equality also shows that a NUL follows the 99 bytes.
  EXPECT_EQ(std::string(block.Command), longest);
  // Still the 42 from AddBlock: sending does not touch the counter.
  EXPECT_EQ(block.ProcessCounter, 42u);
}

TEST_F(CtlTest, AnInputLineWithANulStopsTheRunBeforeItIsSent) {
  InterfaceBlock& block = AddBlock("Global\\BRAMLINK_IO");
  ReplyAfter(block, 1, "fine");
  // The lengths are given because a string built from the bare literal would stop at the NUL and
  // lose the very byte under test.
  for (const std::string& nul_line :
       {std::string(":a\0b", 4), std::string(" \0 ", 3)}) {
    // A line of blanks and a NUL is no blank line to skip.
    errors_.clear();
    output_.text.clear();
    input_ = StringSource(":ok\n" + nul_line + "\n:never\n");
    EXPECT_EQ(Run({"send", "-"}), ExitUsage);
    // The first line was sent and answered, and the bad one stopped the run, so neither it nor
    // ":never" replaced the command.
    EXPECT_STREQ(block.Command, ":ok");
    EXPECT_EQ(output_.text, "fine\n");
    EXPECT_EQ(errors_,
              "kovrelctl: The command contains a NUL byte. Nothing was "
              "sent.\n");
  }
}

TEST_F(CtlTest, ABlankInputLineWithANulBeyondWhatIsKeptIsRefused) {
  InterfaceBlock& block = AddBlock("Global\\BRAMLINK_IO");
  const InterfaceBlock before = block;
  // The NUL comes after 150 blanks, beyond the 99 bytes a command may have. If it went unnoticed,
  // the line would pass for blank and be skipped, and ":never" would be sent.
  input_ = StringSource(std::string(150, ' ') + '\0' + "\n:never\n");
  EXPECT_EQ(Run({"send", "-"}), ExitUsage);
  EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
  EXPECT_NE(errors_.find("Nothing was sent."), std::string::npos) << errors_;
}

TEST_F(CtlTest, SendNeedsWriteAccess) {
  InterfaceBlock& block = AddBlock("BRAMLINK_IO", {MappingAccess::Read});
  const InterfaceBlock before = block;
  // Attaching succeeds with READ, which is enough for stat but not for send, so this is a denial
  // and not a missing instance.
  EXPECT_EQ(Run({"send", ":x"}), ExitAccessDenied);
  EXPECT_EQ(std::memcmp(&before, &block, sizeof block), 0);
  EXPECT_NE(errors_.find("WRITE"), std::string::npos);
}

TEST_F(CtlTest, SendFromStandardInputAnswersLineByLine) {
  InterfaceBlock& block = AddBlock("Global\\BRAMLINK_IO");
  int replies = 0;
  // The manager answers each colon command once, after one poll.
  waiter_.on_sleep = [&](int) {
    std::snprintf(block.Reply, ReplySize, "reply %d to %s", ++replies,
                  block.Command);
    return true;
  };
  // A CR before the line end is dropped, empty and blank lines are skipped, and the last line
  // counts without a line end. "plain" does not wait, so the hook never runs for it and ":three"
  // gets reply 2.
  input_ = StringSource(":one\r\n\n  \nplain\n:three");
  EXPECT_EQ(Run({"send", "-"}), ExitSuccess);
  EXPECT_EQ(output_.text, "reply 1 to :one\n\nreply 2 to :three\n");
  // One write per reply, so a reader of the pipe sees each as it comes.
  EXPECT_EQ(output_.writes.size(), 3u);
}

TEST_F(CtlTest, CheckTellsEachTryAndWhoMapsTheBlock) {
  AddBlock("BRAMLINK_IO7", {MappingAccess::Write, MappingAccess::Read});
  EXPECT_EQ(Run({"check", "-i", "7"}), ExitSuccess);
  // All three rights are tried under the global name, then under the local one, stopping at the
  // first grant. That is why no sixth try for READ appears.
  EXPECT_EQ(output_.text,
            "instance: 7\n"
            "try 1: Global\\BRAMLINK_IO7 ALL: no such object\n"
            "try 2: Global\\BRAMLINK_IO7 WRITE: no such object\n"
            "try 3: Global\\BRAMLINK_IO7 READ: no such object\n"
            "try 4: BRAMLINK_IO7 ALL: access denied\n"
            "try 5: BRAMLINK_IO7 WRITE: granted\n"
            "access: WRITE\n"
            "state: up\n"
            "name: BRAMLINK_IO7\n"
            "mapped by: 4321 bramlink-sim\n");
}

TEST_F(CtlTest, ListShowsEveryInstanceWithWhatItGrants) {
  InterfaceBlock& block =
      AddBlock("Global\\BRAMLINK_IO7", {MappingAccess::Read});
  // The high byte is the major number and the low byte the minor: 0x04 and 0x0A give "4.10" in
  // text, while JSON keeps the plain number.
  block.ProgramVersion = 0x040A;
  instances_ = {{"BRAMLINK_IO", "", false, true, 4096, "me", {}},
                {"Global\\BRAMLINK_IO7", "7", true, true, 984, "root", {}}};
  EXPECT_EQ(Run({"list", "--format", "json"}), ExitSuccess);
  const auto json = nlohmann::json::parse(output_.text);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["instance"], "");
  EXPECT_EQ(json[0]["scope"], "local");
  // The first instance is listed but has no object in mapping_, so nothing is granted and its
  // version is null rather than 0.
  EXPECT_EQ(json[0]["access"], "NONE");
  EXPECT_TRUE(json[0]["program_version"].is_null());
  EXPECT_EQ(json[1]["instance"], "7");
  EXPECT_EQ(json[1]["scope"], "global");
  EXPECT_EQ(json[1]["access"], "READ");
  EXPECT_EQ(json[1]["size"], 984);
  EXPECT_EQ(json[1]["program_version"], 0x040A);
  EXPECT_EQ(json[1]["owner"], "root");
  EXPECT_EQ(json[1]["mappers"][0]["pid"], 4321);
  // One look at the processes for all objects; the text printed in turn,
  // one write per instance.
  int looks = 0;
  system_.Mappers.Scan = [&looks](const std::vector<ObjectId>& ids,
                                  MapperScanUse) {
    ++looks;
    return MapperScan{
        std::vector<std::vector<Mapper>>(ids.size(), {{4321, "bramlink-sim"}}),
        true};
  };
  // Clears the writes as well as the text, since the JSON run above has already recorded some.
  output_.text.clear();
  output_.writes.clear();
  EXPECT_EQ(Run({"list"}), ExitSuccess);
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(output_.writes.size(), 2u);
  EXPECT_NE(output_.text.find("\n\ninstance: 7\nname: Global\\BRAMLINK_IO7\n"
                              "scope: global\naccess: READ\nstate: up\n"
                              "size: 984\n"
                              "StructVersion: 1\nProgramVersion: 4.10\n"
                              "owner: root\nmapped by: 4321 bramlink-sim\n"),
            std::string::npos)
      << output_.text;
}

TEST_F(CtlTest, AFailedWriteToStandardOutputIsNoBlockFault) {
  AddBlock("Global\\BRAMLINK_IO");
  // Less than one snapshot needs, so the sink fails in the middle of the output. The error has to
  // pass through RunCtl as it is, with no line about the block.
  output_.capacity = 10;
  EXPECT_THROW(Run({"stat"}), StreamError);
  EXPECT_EQ(errors_, "");
}

}  // namespace
}  // namespace kovrel
