// bramlink-sim: publishes an interface block under a mapping name, keeps it
// moving in demo mode, and answers the commands that the console posts.
// Events go to standard output, control lines come from standard input; see
// README.md beside this file.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "block_fields.h"
#include "churn.h"
#include "command_watch.h"
#include "demo.h"
#include "event_lines.h"
#include "host/command_exchange.h"
#include "host/interface_block.h"
#include "input_reader.h"
#include "io/std_streams.h"
#include "replay.h"
#include "sim_options.h"
#include "sim_platform.h"
#include "sim_text.h"

namespace kovrel {
namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kPollIntervalMs = 1;

/// Where the events go. A pipe or a file gets the protocol's bytes, flushed
/// at once for whoever waits for them (InitProcess turns off any line-end
/// translation); a terminal gets characters (a Windows console through the
/// console calls).
class EventOutput {
 public:
  explicit EventOutput(bool terminal)
      : terminal_(terminal ? Utf8StandardOutput() : nullptr) {}
  void Write(const std::string& text) {
    if (!terminal_) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      return;
    }
    try {
      terminal_->Write(text.data(), text.size());
    } catch (const StreamError&) {
      // A closed terminal ends no simulation: stdin's end or stop does.
    }
  }

 private:
  std::unique_ptr<ByteSink> terminal_;
};

void WriteError(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

class Simulator {
 public:
  Simulator(const SimOptions& options, OwnedMapping* mapping, bool terminal,
            std::unique_ptr<Replay> replay)
      : options_(options),
        mapping_(mapping),
        reply_(options.Reply),
        events_(terminal, options.Mapping.Name),
        out_(terminal),
        replay_(std::move(replay)) {}

  int Run();

 private:
  void Publish();
  /// Carries out one control line; true for `stop`.
  bool Control(const std::string& line);
  void Poll(Clock::time_point now);
  void Finish();
  /// Churn rounds back to back for about `milliseconds`, in place of a sleep.
  void Churn(unsigned milliseconds);
  void Gone() {
    alive_ = false;
    pending_ = false;
  }

  const SimOptions& options_;
  OwnedMapping* mapping_;
  ReplyRule reply_;
  const EventLines events_;
  EventOutput out_;
  // A mapping too small for the block cannot be handed out as one; the
  // block then lives here, and the object gets its first bytes.
  std::unique_ptr<InterfaceBlock> local_;
  volatile InterfaceBlock* block_ = nullptr;
  bool alive_ = true;  // false after shrink or unlink: hands off the block
  std::unique_ptr<CommandWatch> watch_;
  DemoState demo_;
  std::unique_ptr<SimRandom> churn_;  // set in churn mode
  uint64_t churn_round_ = 0;
  std::unique_ptr<Replay> replay_;  // set with --replay
  Clock::time_point replay_start_;
  Clock::time_point next_tick_;
  bool pending_ = false;  // a reply waits for its delay
  std::string pending_text_;
  Clock::time_point pending_due_;
};

void Simulator::Publish() {
  if (options_.Mapping.Size >= InterfaceBlockSize) {
    block_ = static_cast<volatile InterfaceBlock*>(mapping_->View());
  } else {
    local_.reset(new InterfaceBlock());
    block_ = local_.get();
  }
  volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(block_);
  const uint8_t first = options_.Fill ? options_.FillByte : 0;
  for (std::size_t i = 0; i < InterfaceBlockSize; ++i) bytes[i] = first;
  if (!options_.Fill && !options_.Empty) {
    ApplySettings(block_, options_.Demo ? DemoSettings() : DefaultSettings());
  }
  for (const BlockEdit& edit : options_.Edits) ApplyEdit(block_, edit);
  if (options_.Churn) {
    // The marker goes behind the block too when the object is larger, so a
    // reader running past Reply shows it.
    const std::size_t tail =
        local_ ? 0 : options_.Mapping.Size - InterfaceBlockSize;
    ChurnMarkUnused(block_, tail);
    churn_.reset(new SimRandom(options_.ChurnSeed));
    ChurnRound(block_, churn_round_++, churn_.get());
  }
  if (local_ && options_.Mapping.Size > 0) {
    volatile uint8_t* object = static_cast<volatile uint8_t*>(mapping_->View());
    for (std::size_t i = 0; i < options_.Mapping.Size; ++i)
      object[i] = bytes[i];
  }
  watch_.reset(new CommandWatch(ReadCommand(block_)));
}

bool Simulator::Control(const std::string& line) {
  if (line.empty()) return false;
  ControlLine control;
  std::string err;
  if (ParseControlLine(line, &control, &err)) {
    switch (control.What) {
      case ControlLine::Stop:
        return true;
      case ControlLine::Edit:
        // The demo goes on from the numbers just set: they are its state.
        if (alive_) {
          ApplyEdit(block_, control.Change);
        } else {
          err = "the block is gone";
        }
        break;
      case ControlLine::Shrink:
        if (mapping_->Shrink(control.Number, &err)) Gone();
        break;
      case ControlLine::Unlink:
        if (mapping_->Unlink(&err)) Gone();
        break;
      default:
        ChangeReplies(control, &reply_);
        // Never replying drops a reply still delayed too.
        if (reply_.Never) pending_ = false;
    }
  }
  out_.Write(events_.Answer(err));
  return false;
}

void Simulator::Poll(Clock::time_point now) {
  if (replay_) {
    const double elapsed =
        std::chrono::duration<double>(now - replay_start_).count();
    for (const ReplayStep* step : replay_->Due(elapsed)) {
      for (const BlockEdit& edit : step->Edits) ApplyEdit(block_, edit);
    }
  }
  if (options_.Demo && now >= next_tick_) {
    while (now >= next_tick_) {
      DemoTick(&demo_, block_);
      next_tick_ += std::chrono::seconds(1);
    }
  }
  const std::string command = ReadCommand(block_);
  if (watch_->Poll(command, ReplyIsEmpty(block_))) {
    out_.Write(events_.Command(command));
    bool replies = command[0] == ReplyWaitPrefix;
    std::string reply = reply_.Text;
    uint64_t delay_ms = reply_.DelayMs;
    if (options_.Demo) {
      const DemoAnswer answer = DemoCommand(block_, command);
      if (!reply_.Explicit) {
        replies = answer.Replies;
        reply = answer.Text;
        delay_ms += answer.DelayMs;
      }
    }
    if (churn_ && !reply_.Explicit) reply = ChurnReply(churn_.get());
    pending_ = replies && !reply_.Never;
    pending_text_ = reply;
    pending_due_ = now + std::chrono::milliseconds(delay_ms);
  }
  if (pending_ && now >= pending_due_) {
    pending_ = false;
    WriteReply(block_, pending_text_);
    out_.Write(events_.Replied(pending_text_));
  }
}

void Simulator::Churn(unsigned milliseconds) {
  const Clock::time_point until =
      Clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    ChurnRound(block_, churn_round_++, churn_.get());
  } while (Clock::now() < until);
}

void Simulator::Finish() {
  // The name goes first, so that whoever reads the last line finds the
  // object gone; our view stays valid for the dump.
  std::string err;
  if (!mapping_->Unlink(&err)) WriteError("bramlink-sim: " + err);
  out_.Write(events_.Stopped(
      alive_ ? reinterpret_cast<volatile uint8_t*>(block_) : nullptr,
      InterfaceBlockSize));
  mapping_->Release();
}

int Simulator::Run() {
  Publish();
  InputReader input(ReadStandardInput);
  out_.Write(events_.Ready());
  next_tick_ = Clock::now() + std::chrono::seconds(1);
  replay_start_ = Clock::now();
  for (;;) {
    if (StopRequested()) break;
    std::vector<std::string> lines;
    bool ended = false;
    input.Take(&lines, &ended);
    bool stop = ended;
    for (const std::string& line : lines) {
      if ((stop = Control(line))) break;
    }
    if (stop) break;
    if (alive_) Poll(Clock::now());
    // The pause between two polls stays, so the noticing rule still sees a
    // command twice before taking it.
    if (churn_ && alive_) {
      Churn(kPollIntervalMs);
    } else {
      SleepMs(kPollIntervalMs);
    }
  }
  Finish();
  return 0;
}

}  // namespace
}  // namespace sim
}  // namespace kovrel

int main(int argc, char** argv) {
  using namespace kovrel::sim;
  const std::vector<std::string> args(argv + 1, argv + argc);
  SimOptions options;
  std::string err;
  switch (ParseOptions(args, &options, &err)) {
    case ParseOutcome::Help:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case ParseOutcome::Version:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case ParseOutcome::Error:
      WriteError("bramlink-sim: " + err);
      WriteError("Try 'bramlink-sim --help'.");
      return 2;
    case ParseOutcome::Run:
      break;
  }
  std::unique_ptr<Replay> replay;
  if (!options.ReplayFile.empty()) {
    std::ifstream in(options.ReplayFile, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
    std::vector<ReplayStep> steps;
    if (!in.good() && !in.eof()) {
      err = "cannot read " + options.ReplayFile;
    } else if (ParseReplay(csv, &steps, &err) && steps.empty()) {
      err = "no look with fields in " + options.ReplayFile;
    }
    if (!err.empty()) {
      WriteError("bramlink-sim: --replay: " + err);
      return 2;
    }
    replay.reset(new Replay(std::move(steps), options.ReplaySpeed));
  }
  InitProcess();
  OwnedMapping mapping;
  std::string note;
  if (!mapping.Create(options.Mapping, &err, &note)) {
    WriteError("bramlink-sim: " + err);
    return 2;
  }
  if (!note.empty()) WriteError("bramlink-sim: " + note);
  Simulator simulator(options, &mapping, kovrel::StandardOutputIsConsole(),
                      std::move(replay));
  return simulator.Run();
}
