#include "console/command_relay.h"

#include <new>

#include "console/announced_waiter.h"
#include "console/denial_lines.h"
#include "host/command_exchange.h"

namespace kovrel {

const char* const TurnCancelledText =
    "The wait has been cancelled before the command was sent.";

void CommandRelay(const std::string& line, BlockView& view, AccessMode mode,
                  ConsoleOutput& out, ReplyWaiter& waiter, bool unencodable,
                  const std::function<void(const std::string&)>& announce) {
  const CommandCheck check = CheckCommand(line, mode, unencodable);
  if (check != CommandCheck::Fits) {
    WriteDenial(out, CommandCheckText(check));
    return;
  }
  const char* const guess = "Probably you do not have WRITE access.";
  try {
    std::string reply;
    AnnouncedWaiter announced(waiter, announce);
    ReplyWaiter& reply_waiter = announce ? announced : waiter;
    switch (ExchangeCommand(view, line, reply_waiter, &reply,
                            ReplyWait::ByPrefix, SteadyPoll,
                            TurnRule{CourtesyTurnMs, &waiter})) {
      case ExchangeOutcome::Replied:
        out.WriteLine(reply);
        return;
      case ExchangeOutcome::Cancelled:
        out.WriteLine("The wait for the reply has been cancelled.");
        return;
      case ExchangeOutcome::TurnCancelled:
        out.WriteLine(TurnCancelledText);
        return;
      case ExchangeOutcome::FaultedPosting:
      case ExchangeOutcome::FaultedWaiting:
      case ExchangeOutcome::FaultedReading:
        break;
    }
  } catch (const std::bad_alloc&) {
    // The reply could not be taken out of the block. What was posted stays
    // posted, as after a block fault.
  }
  WriteFailure(out, guess);
}

}  // namespace kovrel
