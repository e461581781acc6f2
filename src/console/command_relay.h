// Every line that is neither blank nor a command word goes to the manager
// through Command; a line that begins with ":" waits for its reply.
#ifndef KOVREL_CONSOLE_COMMAND_RELAY_H_
#define KOVREL_CONSOLE_COMMAND_RELAY_H_

#include <functional>
#include <string>

#include "console/console_output.h"
#include "host/attachment.h"
#include "host/block_view.h"
#include "host/reply_waiter.h"

namespace kovrel {

/// The line for a wait broken off before the line was posted.
extern const char* const TurnCancelledText;

/// Refuses the line under `mode` or when Command cannot carry it (see
/// CheckCommand; `unencodable` marks a line typed with a character the ANSI
/// code page cannot hold); otherwise exchanges it, taking the turn as a
/// courtesy (CourtesyTurnMs), and prints Reply, or says which wait was
/// cancelled. `announce`, when given, hears of a reply wait that lasts (see
/// AnnouncedWaiter). A block fault or memory running out gives the two
/// failure lines; a failed write to `out` escapes as the StreamError it is.
void CommandRelay(
    const std::string& line, BlockView& view, AccessMode mode,
    ConsoleOutput& out, ReplyWaiter& waiter, bool unencodable = false,
    const std::function<void(const std::string&)>& announce = nullptr);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_COMMAND_RELAY_H_
