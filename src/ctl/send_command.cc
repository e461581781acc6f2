#include "ctl/send_command.h"

#include <string>

#include "ctl/attach_report.h"
#include "ctl/block_access.h"
#include "ctl/exit_code.h"
#include "ctl/seconds_text.h"
#include "host/block_view.h"
#include "host/command_exchange.h"
#include "host/followed_block.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"
#include "io/control_escapes.h"
#include "io/line_reader.h"

namespace kovrel {
namespace {

/// Whether Command takes the line unchanged; says why not. The write right
/// is looked at separately, since it has an exit code of its own.
bool AcceptCommand(CtlSystem& system, const std::string& command,
                   bool unencodable = false) {
  const CommandCheck check =
      CheckCommand(command, AccessMode::All, unencodable);
  std::string problem;
  if (check != CommandCheck::Fits) {
    problem = CommandCheckText(check);
  } else if (command.find_first_of("\r\n\x1a") != std::string::npos) {
    // The console never sends these: its lines end there. The manager
    // could take what follows for a second command.
    problem = "The command holds a line end or Ctrl+Z.";
  } else if (IsBlankText(command)) {
    problem =
        command.empty() ? "The command is empty." : "The command is blank.";
  }
  if (!problem.empty()) Complain(system, problem + " Nothing was sent.");
  return problem.empty();
}

/// Refreshes the block followed before a command: exit 0 when it is there
/// with a write right, otherwise why not.
int Writable(CtlSystem& system, FollowedBlock& block) {
  if (block.Refresh() == FollowedBlock::Status::Gone) {
    return ReportAttachFailure(system, block.attachment(), block.tries());
  }
  if (GrantedAfterTooSmall(block.tries())) {
    Complain(system,
             "the block is unusable: it was smaller than 984 bytes a moment "
             "ago");
    return ExitUnusable;
  }
  if (block.attachment().mode() == AccessMode::Read) {
    Complain(system,
             "access denied: send needs WRITE access, the block "
             "grants READ");
    return ExitAccessDenied;
  }
  return ExitSuccess;
}

/// Exchanges a command that AcceptCommand has let through and prints the
/// reply.
int SendOne(const SendOptions& options, CtlSystem& system,
            const Attachment& attachment, const std::string& command) {
  BlockView view = attachment.block();
  // One deadline for the turn and the reply together.
  DeadlineWaiter waiter(
      *system.Waiter, static_cast<unsigned long long>(options.Timeout.count()));
  const std::string seconds = SecondsText(options.Timeout) + " s";
  std::string reply;
  // A script waits for each reply in turn: a fast manager is answered in
  // milliseconds, not at the console's 100 ms pace.
  switch (ExchangeCommand(view, command, waiter, &reply, options.Wait,
                          QuickFirstPoll)) {
    case ExchangeOutcome::Replied:
      break;
    case ExchangeOutcome::Cancelled:
      if (!waiter.expired()) return ExitInterrupted;
      Complain(system, "no reply within " + seconds);
      return ExitTimeout;
    case ExchangeOutcome::TurnCancelled:
      if (!waiter.expired()) return ExitInterrupted;
      Complain(system,
               "another program's exchange with the block did not end "
               "within " +
                   seconds + "; nothing was sent");
      return ExitTimeout;
    case ExchangeOutcome::FaultedPosting:
      Complain(system, "the block went away while the command was written");
      return ExitUnusable;
    case ExchangeOutcome::FaultedWaiting:
      Complain(system, "the block went away during the wait for a reply");
      return ExitUnusable;
    case ExchangeOutcome::FaultedReading:
      Complain(system, "the block went away while the reply was read");
      return ExitUnusable;
  }
  Print(system, EscapeControls(AnsiToUtf8(reply)) + "\n");
  return ExitSuccess;
}

}  // namespace

int RunSend(const SendOptions& options, CtlSystem& system) {
  const bool from_input = options.CommandText == "-";
  if (!from_input && !AcceptCommand(system, options.CommandText))
    return ExitUsage;
  // `send -` runs for as long as its input lasts: it follows the instance
  // and sends each line to whichever host is there now.
  FollowedBlock block(*system.Mapping, options.Instance, ViewRights::AsGranted);
  int code = Writable(system, block);
  if (code != ExitSuccess) return code;
  if (!from_input) {
    return SendOne(options, system, block.attachment(), options.CommandText);
  }
  // A line longer than Command keeps only its first CommandSize bytes,
  // which is enough for the refusal: memory stays bounded whatever comes.
  LineReader reader(system.Input, CommandSize);
  InputLine line;
  // While it waits for the next line it holds nothing that would keep a
  // name alive after its host ended.
  block.LetGoIfItKeepsTheName();
  while (reader.ReadLine(&line)) {
    // A blank line is skipped, but not a NUL disguised as one, wherever
    // in the line it stands.
    if (line.Blank && !line.HoldsNul) continue;
    if (!AcceptCommand(system, line.Head, line.Unencodable)) return ExitUsage;
    code = Writable(system, block);
    if (code == ExitSuccess) {
      code = SendOne(options, system, block.attachment(), line.Head);
    }
    if (code != ExitSuccess) return code;
    block.LetGoIfItKeepsTheName();
  }
  return ExitSuccess;
}

}  // namespace kovrel
