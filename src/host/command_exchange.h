// Handing a command line to the manager through Command and taking its answer
// from Reply, with the rules every program that writes the block keeps.
#ifndef KOVREL_HOST_COMMAND_EXCHANGE_H_
#define KOVREL_HOST_COMMAND_EXCHANGE_H_

#include <string>

#include "host/attachment.h"
#include "host/block_view.h"
#include "host/reply_wait.h"
#include "host/reply_waiter.h"

namespace kovrel {

/// Whether a line may go into Command.
enum class CommandCheck {
  Fits,
  NoWriteRight,
  Unencodable,
  TooLong,
  ContainsNul
};

/// A line goes only with a write right, and only when Command carries it
/// unchanged: 99 bytes at most (the 100th is its NUL), no NUL inside, and
/// not `unencodable` (typed with a character the ANSI code page cannot hold,
/// so its bytes are not what was typed).
CommandCheck CheckCommand(const std::string& line, AccessMode mode,
                          bool unencodable = false);

/// The words for a refusal, the console's and kovrelctl's: "You do not have
/// WRITE access.", "The command holds a character outside the ANSI code page.",
/// "The command is longer than 99 bytes.", "The command contains a NUL byte.";
/// empty for Fits.
const char* CommandCheckText(CommandCheck check);

/// Clears Reply, then writes the line and its NUL into Command, so that
/// whatever Reply holds afterwards answers this line. False on a block fault,
/// also when the object has shrunk below the block. The caller has checked
/// the line and holds the turn (see ExchangeCommand).
bool PostCommand(BlockView& view, const std::string& line);

/// Looks at Reply at once, then after each sleep of `schedule`, until its
/// first byte is not NUL, the waiter breaks the wait off, or the view faults
/// (or the object has shrunk below the block, asked before every look).
WaitOutcome WaitForReply(const BlockView& view, ReplyWaiter& waiter,
                         PollSchedule schedule = SteadyPoll);

/// How an exchange ended; a block fault says which step it cut short.
enum class ExchangeOutcome {
  Replied,
  Cancelled,      // the waiter broke the reply wait off
  TurnCancelled,  // ... or the wait for another program's exchange to end
  FaultedPosting,
  FaultedWaiting,
  FaultedReading,
};

/// One exchange, in turn with Kovrel's other programs on the object: waits
/// (polling through `waiter`) until the object's exchange lock is ours,
/// posts the line, waits as `wait` says, and reads Reply into `reply` (at
/// once when it does not wait: whatever is there, usually nothing); the
/// lock is let go at the end. A view without an object, or an object that
/// gives no lock, goes without. The caller has checked the line.
ExchangeOutcome ExchangeCommand(BlockView& view, const std::string& line,
                                ReplyWaiter& waiter, std::string* reply,
                                ReplyWait wait = ReplyWait::ByPrefix,
                                PollSchedule schedule = SteadyPoll);

}  // namespace kovrel

#endif  // KOVREL_HOST_COMMAND_EXCHANGE_H_
