#include "console/command_relay.h"

namespace kovrel {
namespace {

struct BlockFault {};

/// What stops a line before the block is touched, or null when it may go.
const char* RefusalOf(const std::string& line, AccessMode mode,
                      bool unencodable) {
  if (mode != AccessMode::Write && mode != AccessMode::All) {
    return "You do not have WRITE access.";
  }
  // Its bytes are not what was typed; a stand-in such as "?" would reach the
  // manager as a different command.
  if (unencodable) {
    return "The command holds a character outside the ANSI code page.";
  }
  // Command holds 99 bytes and a NUL; a longer line, or one that a NUL
  // would cut short, would reach the manager as a different command.
  if (line.size() >= CommandSize) return "The command is longer than 99 bytes.";
  if (line.find('\0') != std::string::npos) {
    return "The command contains a NUL byte.";
  }
  return nullptr;
}

/// Steps 3 to 6: clear, post, wait for a ":" line, print.
void Relay(const std::string& line, BlockView& view, ConsoleOutput& out,
           ReplyWaiter& waiter) {
  if (!view.ClearReply()) throw BlockFault();
  if (!view.PostCommand(line.data(), line.size())) throw BlockFault();
  if (line[0] == ReplyWaitPrefix) {
    switch (WaitForReply(view, waiter)) {
      case WaitOutcome::Answered:
        break;
      case WaitOutcome::Cancelled:
        out.WriteLine("The wait for the reply has been cancelled.");
        return;
      case WaitOutcome::Faulted:
        throw BlockFault();
    }
  }
  std::string reply;
  if (!view.ReadText(&InterfaceBlock::Reply, &reply)) throw BlockFault();
  out.WriteLine(reply);
}

}  // namespace

WaitOutcome WaitForReply(const BlockView& view, ReplyWaiter& waiter) {
  struct Scope {
    explicit Scope(ReplyWaiter& w) : waiter(w) { waiter.Begin(); }
    ~Scope() { waiter.End(); }
    ReplyWaiter& waiter;
  } scope(waiter);
  for (;;) {
    bool begun = false;
    if (!view.ReplyHasBegun(&begun)) return WaitOutcome::Faulted;
    if (begun) return WaitOutcome::Answered;
    if (!waiter.Sleep(ReplyPollIntervalMs)) return WaitOutcome::Cancelled;
  }
}

void CommandRelay(const std::string& line, const Attachment& attachment,
                  ConsoleOutput& out, ReplyWaiter& waiter, bool unencodable) {
  if (const char* reason = RefusalOf(line, attachment.Mode, unencodable)) {
    out.WriteLine("The execution has been denied.");
    out.WriteLine(reason);
    return;
  }
  try {
    BlockView view(attachment.View);
    Relay(line, view, out, waiter);
    return;
  } catch (...) {
    // Whatever failed, the user gets the same two lines and the loop goes on.
  }
  out.WriteLine("An error has occurred.");
  out.WriteLine("Probably you do not have WRITE access.");
}

}  // namespace kovrel
