// Every line that is neither blank nor a command word goes to the manager
// through Command; a line that begins with ":" waits for its reply.
#ifndef KOVREL_CONSOLE_COMMAND_RELAY_H_
#define KOVREL_CONSOLE_COMMAND_RELAY_H_

#include <string>

#include "console/console_output.h"
#include "console/reply_wait.h"
#include "host/attachment.h"
#include "host/block_view.h"

namespace kovrel {

constexpr char ReplyWaitPrefix = ':';

enum class WaitOutcome { Answered, Cancelled, Faulted };

/// Looks at Reply at once, then after every poll interval, until its first
/// byte is not NUL, the user breaks the wait off, or the view faults.
WaitOutcome WaitForReply(const BlockView& view, ReplyWaiter& waiter);

/// Clears Reply, posts the line into Command, waits for a ":" line, and
/// prints Reply. Refuses without a write right, and refuses lines that
/// Command cannot carry unchanged (99 bytes at most, no NUL, and not
/// `unencodable`: typed with a character the ANSI code page cannot hold).
void CommandRelay(const std::string& line, const Attachment& attachment,
                  ConsoleOutput& out, ReplyWaiter& waiter,
                  bool unencodable = false);

}  // namespace kovrel

#endif  // KOVREL_CONSOLE_COMMAND_RELAY_H_
