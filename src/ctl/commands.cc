#include "ctl/commands.h"

#include "ctl/block_access.h"
#include "ctl/exit_code.h"
#include "ctl/formats.h"
#include "ctl/instance_follower.h"
#include "ctl/metrics.h"
#include "ctl/serve/serve.h"
#include "ctl/textfile.h"
#include "ctl/top/top.h"
#include "ctl/utc_time.h"
#include "host/attachment.h"
#include "host/block_view.h"
#include "host/command_exchange.h"
#include "host/followed_block.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"
#include "io/control_escapes.h"
#include "io/line_reader.h"
#include "io/number_text.h"

namespace kovrel {
namespace {

void Print(CtlSystem& system, const std::string& text) {
  system.Output->Write(text.data(), text.size());
}

void Complain(CtlSystem& system, const std::string& text) {
  system.Error("kovrelctl: " + text);
}

/// Sleeps `tenths` of a second (at least 1) in poll steps; false when Ctrl+C
/// broke the pause off.
bool Pause(ReplyWaiter& waiter, unsigned tenths) {
  DeadlineWaiter deadline(waiter, 100ull * tenths);
  WaitUntil(deadline, [] { return Look::NotYet; });
  return deadline.expired();
}

/// The command that explains a failed attach, with the suffix quoted for a
/// POSIX shell (a ' inside becomes '\''); control characters escaped.
std::string CheckHint(const std::string& suffix) {
  if (suffix.empty()) return "kovrelctl check";
  std::string quoted = "'";
  for (char c : EscapeControls(NameToUtf8(suffix))) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return "kovrelctl check -i " + quoted + "'";
}

/// Tells why nothing was granted and returns the exit code for it.
int ReportAttachFailure(CtlSystem& system, const Attachment& attachment,
                        const std::vector<AttachTry>& tries) {
  const int code = FailureExitCode(tries);
  const std::string instance = EscapeControls(NameToUtf8(attachment.suffix()));
  std::string what = code == ExitNoInstance ? "no such instance"
                     : code == ExitUnusable ? "the block is unusable"
                                            : "access denied";
  for (const AttachTry& attempt : tries) {
    if (code == ExitSystemError &&
        attempt.Outcome == MappingOutcome::SystemError) {
      what = "cannot attach: " + EscapeControls(TryOutcomeText(attempt));
      break;
    }
  }
  Complain(system, what + ": \"" + instance + "\" (" +
                       CheckHint(attachment.suffix()) + " tells why)");
  return code;
}

// stat ------------------------------------------------------------------

/// Why the instance is not up, said on stderr; its exit code.
int NotUp(CtlSystem& system, const CtlOptions& options,
          const StatRecord& record) {
  if (record.Faulted) {
    Complain(system, "the block went away while being read");
    return ExitUnusable;
  }
  // Tried once more to tell a missing object from one that refused us.
  std::vector<AttachTry> tries;
  const Attachment attachment = AttachInterface(
      *system.Mapping, options.Instance, ViewRights::ReadOnly, &tries);
  if (attachment.mode() != AccessMode::None) return ExitNoInstance;
  return ReportAttachFailure(system, attachment, tries);
}

std::string StatText(const CtlOptions& options, const StatRecord& record,
                     unsigned written) {
  switch (options.Format) {
    case OutputFormat::Text:
      // A single look at an absent instance prints nothing, nor does a
      // fault; a watch says the block is gone.
      if (!record.Up && (options.WatchTenths == 0 || record.Faulted)) {
        return "";
      }
      // Snapshots of a watch are told apart by an empty line.
      return (written > 0 && options.OutputPath.empty() ? "\n" : "") +
             FormatText(record);
    case OutputFormat::Json:
      return FormatJson(record);
    case OutputFormat::OpenMetrics:
      return FormatMetrics({record}, Exposition::OpenMetrics,
                           options.CellLabels);
    case OutputFormat::Prometheus:
      return FormatMetrics({record}, Exposition::Prometheus,
                           options.CellLabels);
  }
  return "";
}

/// One snapshot, or one every --watch. A watch that has seen the instance
/// goes on while it is gone, saying so, and follows a new host under the
/// name; into --output it goes on from the start, so the file says up 0. A
/// block fault (a shrink) ends any watch.
int RunStat(const CtlOptions& options, CtlSystem& system) {
  const bool watch = options.WatchTenths != 0;
  const bool to_file = !options.OutputPath.empty();
  InstanceFollower follower(*system.Mapping, system.Mappers, options.Instance);
  int last_code = -1;
  bool seen_up = false;
  for (unsigned written = 0;;) {
    StatRecord record = follower.Read(Heartbeat::Clock::now());
    record.Time = Rfc3339Utc(std::chrono::system_clock::now());
    // One reading tells nothing of a heartbeat.
    if (!watch) record.HeartbeatAgeSeconds.reset();
    int code = ExitSuccess;
    if (!record.Up) {
      // A watch into a file says so once, not at every rewrite.
      code = last_code == ExitSuccess || last_code == -1
                 ? NotUp(system, options, record)
                 : last_code;
    } else if (!record.Consistent) {
      Complain(system,
               "the block kept changing; the fields may come from "
               "different moments");
    }
    last_code = code;
    const std::string text = StatText(options, record, written);
    if (to_file) {
      std::string error;
      if (!ReplaceFile(options.OutputPath, text, &error)) {
        Complain(system, error);
        if (!watch) return ExitSystemError;
      }
    } else {
      Print(system, text);
    }
    ++written;
    if (record.Up) seen_up = true;
    const bool goes_on =
        to_file || code == ExitSuccess || (seen_up && !record.Faulted);
    if (!watch || !goes_on) return code;
    if (options.Count != 0 && written >= options.Count) return code;
    if (!Pause(*system.Waiter, options.WatchTenths)) return ExitInterrupted;
  }
}

// send ------------------------------------------------------------------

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
int SendOne(const CtlOptions& options, CtlSystem& system,
            const Attachment& attachment, const std::string& command) {
  BlockView view = attachment.block();
  // One deadline for the turn and the reply together.
  DeadlineWaiter waiter(*system.Waiter, 1000ull * options.TimeoutSeconds);
  const std::string seconds = DecimalText(options.TimeoutSeconds) + " s";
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

int RunSend(const CtlOptions& options, CtlSystem& system) {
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
  }
  return ExitSuccess;
}

// check -----------------------------------------------------------------

std::vector<Mapper> OtherMappers(CtlSystem& system, const std::string& name) {
  return system.Mappers.Known ? system.Mappers.FindAll(name)
                              : std::vector<Mapper>();
}

int RunCheck(const CtlOptions& options, CtlSystem& system) {
  CheckRecord record;
  Attachment attachment = AttachInterface(*system.Mapping, options.Instance,
                                          ViewRights::ReadOnly, &record.Tries);
  // Looked at once we have let go, so the list shows only the others.
  DetachInterface(attachment);
  record.Suffix = attachment.suffix();
  record.Mode = attachment.mode();
  record.ObjectName = attachment.object_name();
  record.MappersKnown = system.Mappers.Known;
  record.Time = Rfc3339Utc(std::chrono::system_clock::now());
  if (record.Mode != AccessMode::None) {
    record.Mappers = OtherMappers(system, attachment.object_name());
  }
  Print(system, options.Format == OutputFormat::Json ? FormatCheckJson(record)
                                                     : FormatCheckText(record));
  return record.Mode == AccessMode::None ? FailureExitCode(record.Tries)
                                         : ExitSuccess;
}

// list ------------------------------------------------------------------

ListedInstance Inspect(CtlSystem& system, const InstanceObject& object,
                       std::vector<Mapper> mappers) {
  ListedInstance listed;
  listed.Probe = ProbeObject(*system.Mapping, object.Name);
  listed.Object = object;
  listed.Mappers = std::move(mappers);
  return listed;
}

int RunList(const CtlOptions& options, CtlSystem& system) {
  std::vector<InstanceObject> objects;
  std::string error;
  if (!system.Instances(&objects, &error)) {
    Complain(system, "cannot list the instances: " + error);
    return ExitSystemError;
  }
  // One look at the processes for all objects; then each object is probed
  // and printed in turn, so a long list shows as it goes.
  std::vector<std::vector<Mapper>> mappers(objects.size());
  if (system.Mappers.Known) {
    std::vector<ObjectId> ids;
    for (const InstanceObject& object : objects) ids.push_back(object.Id);
    mappers = system.ObjectMappers(ids);
  }
  const bool json = options.Format == OutputFormat::Json;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const ListedInstance listed =
        Inspect(system, objects[i], std::move(mappers[i]));
    Print(system, json ? FormatListJson(listed, system.Mappers.Known, i)
                       : FormatListText(listed, system.Mappers.Known, i));
  }
  if (json) Print(system, FormatListJsonEnd(objects.size()));
  if (objects.empty()) {
    Complain(system, "no instance found");
    return ExitNoInstance;
  }
  return ExitSuccess;
}

/// The suffix as the system spells it. `list` shows a name that is not
/// UTF-8 decoded from Windows-1252; given back so, it stands for the bytes
/// it was decoded from, when nothing is under the name as given.
std::string SystemSuffix(CtlSystem& system, const std::string& given) {
  std::string bytes;
  if (!Utf8ToCp1252(given, &bytes) || bytes == given) return given;
  auto nothing_under = [&system](const std::string& suffix) {
    std::vector<AttachTry> tries;
    const Attachment found =
        AttachInterface(*system.Mapping, suffix, ViewRights::ReadOnly, &tries);
    return !found.held() && FailureExitCode(tries) == ExitNoInstance;
  };
  return nothing_under(given) && !nothing_under(bytes) ? bytes : given;
}

}  // namespace

int RunCtl(const CtlOptions& given, CtlSystem& system) {
  CtlOptions options = given;
  switch (options.Command) {
    case Subcommand::List:
      return RunList(options, system);
    case Subcommand::Stat:
      options.Instance = SystemSuffix(system, options.Instance);
      return RunStat(options, system);
    case Subcommand::Send:
      options.Instance = SystemSuffix(system, options.Instance);
      return RunSend(options, system);
    case Subcommand::Check:
      options.Instance = SystemSuffix(system, options.Instance);
      return RunCheck(options, system);
    case Subcommand::Top:
      return RunTop(options, system);
    case Subcommand::Serve:
      return RunServe(options, system);
  }
  return ExitUsage;
}

}  // namespace kovrel
