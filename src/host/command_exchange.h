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
  TurnCancelled,  // ... or the wait for the turn: nothing was posted
  FaultedPosting,
  FaultedWaiting,
  FaultedReading,
};

/// How an exchange takes its turn. Kovrel's programs take turns on an
/// object so that a reply goes to the program whose line it answers; the
/// manager knows nothing of it, and a program outside Kovrel never takes it.
struct TurnRule {
  /// 0: the turn is needed, and awaited for as long as the waiter lets it
  /// (kovrelctl, whose deadline ends that wait). Otherwise it is a
  /// courtesy: a waiting line waits at most this long for it, any other
  /// line asks once, and then the line is posted without it.
  unsigned LimitMs = 0;
  /// Passes the time of the wait for the turn, where that is not to be the
  /// reply wait's waiter; null: the exchange's waiter.
  ReplyWaiter* Waiter = nullptr;
};

/// The console's turn: two of its poll intervals at most, and only for a
/// waiting line. A plain line is posted at once, as it always was.
constexpr unsigned CourtesyTurnMs = 2 * ReplyPollIntervalMs;

/// One exchange, in turn with Kovrel's other programs on the object: takes
/// the object's exchange lock as `turn` says (polling through the waiter),
/// posts the line, waits as `wait` says, and reads Reply into `reply` (at
/// once when it does not wait: whatever is there, usually nothing); a lock
/// taken is let go at the end. A view without an object, or an object that
/// gives no lock, goes without. The caller has checked the line.
ExchangeOutcome ExchangeCommand(BlockView& view, const std::string& line,
                                ReplyWaiter& waiter, std::string* reply,
                                ReplyWait wait = ReplyWait::ByPrefix,
                                PollSchedule schedule = SteadyPoll,
                                TurnRule turn = TurnRule());

}  // namespace kovrel

#endif  // KOVREL_HOST_COMMAND_EXCHANGE_H_
