#include "ctl/commands.h"

#include <nlohmann/json.hpp>

#include "console/line_reader.h"
#include "console/number_text.h"
#include "ctl/ansi_text.h"
#include "ctl/block_access.h"
#include "ctl/cp1252.h"
#include "ctl/formats.h"
#include "host/attachment.h"
#include "host/blank_bytes.h"
#include "host/block_view.h"
#include "host/command_exchange.h"
#include "host/display.h"
#include "host/followed_block.h"

namespace kovrel {
namespace {

using Json = nlohmann::ordered_json;

constexpr unsigned PollsPerSecond = 1000 / ReplyPollIntervalMs;

void Print(CtlSystem& system, const std::string& text) {
  system.Output->Write(text.data(), text.size());
}

void Complain(CtlSystem& system, const std::string& text) {
  system.Error("kovrelctl: " + text);
}

/// Passes the system's waiter on and counts the polls; breaks the wait off
/// once `limit` polls have passed (0: no limit) and says so.
class DeadlineWaiter : public ReplyWaiter {
 public:
  DeadlineWaiter(ReplyWaiter& inner, unsigned long long limit)
      : inner_(inner), limit_(limit) {}
  void Begin() override { inner_.Begin(); }
  bool Sleep(unsigned milliseconds) override {
    if (limit_ != 0 && polls_ >= limit_) {
      expired_ = true;
      return false;
    }
    ++polls_;
    return inner_.Sleep(milliseconds);
  }
  void End() override { inner_.End(); }
  bool expired() const { return expired_; }

 private:
  ReplyWaiter& inner_;
  unsigned long long limit_;
  unsigned long long polls_ = 0;
  bool expired_ = false;
};

/// Sleeps `seconds` in poll steps; false when Ctrl+C broke the pause off.
bool Pause(ReplyWaiter& waiter, unsigned seconds) {
  waiter.Begin();
  bool going = true;
  for (unsigned long long i = 0; going && i < 1ull * seconds * PollsPerSecond;
       ++i) {
    going = waiter.Sleep(ReplyPollIntervalMs);
  }
  waiter.End();
  return going;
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
int NotAttached(CtlSystem& system, const Attachment& attachment,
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

/// One snapshot of the block followed, or a record saying it is gone.
/// Returns the exit code: 5 when the block shrank or went away while read.
int TakeRecord(CtlSystem& system, const FollowedBlock& block,
               StatRecord* record) {
  const Attachment& attachment = block.attachment();
  *record = StatRecord();
  record->Instance = NameToUtf8(attachment.suffix());
  const BlockView view = attachment.block();
  // A shrink that leaves the first page in place raises no fault: the view
  // reads zeros past the object's end, which must not pass for values.
  if (block.shrunk() || (attachment.held() && !view.Intact())) {
    Complain(system, "the block went away while being read");
    return ExitUnusable;
  }
  if (!attachment.held()) {
    record->Up = false;
    return ExitSuccess;
  }
  record->Name = NameToUtf8(attachment.object_name());
  record->Access = AccessModeName(attachment.mode());
  const auto read = [&view](Snapshot* s) { return ReadFields(view, s); };
  switch (ReadSnapshot(read, &record->Fields)) {
    case SnapshotOutcome::Faulted:
      Complain(system, "the block went away while being read");
      return ExitUnusable;
    case SnapshotOutcome::Moving:
      Complain(system,
               "the block kept changing; the fields may come from "
               "different moments");
      break;
    case SnapshotOutcome::Steady:
      break;
  }
  return ExitSuccess;
}

int RunStat(const CtlOptions& options, CtlSystem& system) {
  // A watch follows the instance: a host that stops or is replaced under
  // the same name is noticed before each snapshot.
  FollowedBlock block(*system.Mapping, options.Instance, ViewRights::ReadOnly);
  if (block.Refresh() == FollowedBlock::Status::Gone) {
    return NotAttached(system, block.attachment(), block.tries());
  }
  for (unsigned printed = 0;;) {
    if (printed > 0) block.Refresh();
    StatRecord record;
    const int code = TakeRecord(system, block, &record);
    if (code != ExitSuccess) return code;
    switch (options.Format) {
      case OutputFormat::Text:
        // Snapshots of a watch are told apart by an empty line.
        Print(system, (printed > 0 ? "\n" : "") + FormatText(record));
        break;
      case OutputFormat::Json:
        Print(system, FormatJson(record));
        break;
      case OutputFormat::OpenMetrics:
        Print(system, FormatOpenMetrics(record));
        break;
    }
    ++printed;
    if (options.WatchSeconds == 0) return ExitSuccess;
    if (options.Count != 0 && printed >= options.Count) return ExitSuccess;
    if (!Pause(*system.Waiter, options.WatchSeconds)) return ExitInterrupted;
  }
}

// send ------------------------------------------------------------------

/// Whether Command can carry the line; says why not. The write right is
/// looked at separately, since it has an exit code of its own.
bool Carriable(CtlSystem& system, const std::string& command,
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
    return NotAttached(system, block.attachment(), block.tries());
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

/// Exchanges a command that Carriable has let through and prints the reply.
int SendOne(const CtlOptions& options, CtlSystem& system,
            const Attachment& attachment, const std::string& command) {
  const bool wait =
      options.Wait == WaitChoice::Wait ||
      (options.Wait == WaitChoice::ByPrefix && command[0] == ReplyWaitPrefix);
  BlockView view = attachment.block();
  // One deadline for the turn and the reply together.
  DeadlineWaiter waiter(*system.Waiter,
                        1ull * options.TimeoutSeconds * PollsPerSecond);
  std::string reply;
  const ExchangeOutcome outcome =
      ExchangeCommand(view, command, wait, waiter, &reply);
  const std::string seconds = DecimalText(options.TimeoutSeconds) + " s";
  switch (outcome) {
    case ExchangeOutcome::Replied:
      break;
    case ExchangeOutcome::Cancelled:
      if (!waiter.expired()) return ExitInterrupted;
      Complain(system, "no reply within " + seconds);
      return ExitTimeout;
    case ExchangeOutcome::TurnCancelled:
      if (!waiter.expired()) return ExitInterrupted;
      Complain(system,
               "another program's exchange with the block did not "
               "end within " +
                   seconds + "; nothing was sent");
      return ExitTimeout;
    case ExchangeOutcome::Faulted:
      Complain(system, "the block went away during the exchange");
      return ExitUnusable;
  }
  Print(system, EscapeControls(AnsiToUtf8(reply)) + "\n");
  return ExitSuccess;
}

int RunSend(const CtlOptions& options, CtlSystem& system) {
  const bool from_input = options.CommandText == "-";
  if (!from_input && !Carriable(system, options.CommandText)) return ExitUsage;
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
    // A blank line is skipped, but not a NUL disguised as one.
    if (line.Blank && line.Head.find('\0') == std::string::npos) continue;
    if (!Carriable(system, line.Head, line.Unencodable)) return ExitUsage;
    code = Writable(system, block);
    if (code == ExitSuccess) {
      code = SendOne(options, system, block.attachment(), line.Head);
    }
    if (code != ExitSuccess) return code;
  }
  return ExitSuccess;
}

// check -----------------------------------------------------------------

Json MappersJson(const std::vector<Mapper>& mappers) {
  Json list = Json::array();
  for (const Mapper& mapper : mappers) {
    list.push_back(
        {{"pid", mapper.Pid}, {"program", ProgramNameText(mapper.Program)}});
  }
  return list;
}

std::string MappersText(const std::vector<Mapper>& mappers) {
  if (mappers.empty()) return "none";
  std::string text;
  for (const Mapper& mapper : mappers) {
    if (!text.empty()) text += ", ";
    text += DecimalText(mapper.Pid) + " " + ProgramNameText(mapper.Program);
  }
  return text;
}

/// Who maps the object under the name now: a process that still maps an
/// object removed since, or another object of a similar name, is not it.
std::vector<Mapper> MappersOf(CtlSystem& system, const std::string& name) {
  ObjectId id;
  if (!system.MappersKnown || !system.Identify(name, &id)) return {};
  return system.Mappers({id}).front();
}

int RunCheck(const CtlOptions& options, CtlSystem& system) {
  std::vector<AttachTry> tries;
  Attachment attachment = AttachInterface(*system.Mapping, options.Instance,
                                          ViewRights::ReadOnly, &tries);
  // Looked at once we have let go, so the list shows only the others.
  DetachInterface(attachment);
  const AccessMode mode = attachment.mode();
  const std::string name = NameToUtf8(attachment.object_name());
  std::vector<Mapper> mappers;
  if (mode != AccessMode::None) {
    mappers = MappersOf(system, attachment.object_name());
  }
  if (options.Format == OutputFormat::Json) {
    Json object;
    object["instance"] = NameToUtf8(attachment.suffix());
    Json list = Json::array();
    for (const AttachTry& attempt : tries) {
      Json entry = {{"name", NameToUtf8(attempt.ObjectName)},
                    {"access", AccessModeName(attempt.Asked)},
                    {"outcome", MappingOutcomeText(attempt.Outcome)}};
      if (attempt.Outcome == MappingOutcome::SystemError) {
        entry["error"] = SystemErrorText(attempt.SystemError);
      }
      list.push_back(std::move(entry));
    }
    object["tries"] = std::move(list);
    object["access"] = AccessModeName(mode);
    object["name"] = mode == AccessMode::None ? Json() : Json(name);
    if (system.MappersKnown && mode != AccessMode::None) {
      object["mappers"] = MappersJson(mappers);
    }
    Print(system, object.dump() + "\n");
  } else {
    std::string text =
        "instance: " + EscapeControls(NameToUtf8(attachment.suffix())) + "\n";
    for (std::size_t i = 0; i < tries.size(); ++i) {
      text += "try " + DecimalText(static_cast<int64_t>(i + 1)) + ": " +
              EscapeControls(NameToUtf8(tries[i].ObjectName)) + " " +
              AccessModeName(tries[i].Asked) + ": " +
              EscapeControls(TryOutcomeText(tries[i])) + "\n";
    }
    text += std::string("access: ") + AccessModeName(mode) + "\n";
    if (mode != AccessMode::None) {
      text += "name: " + EscapeControls(name) + "\n";
      if (system.MappersKnown) {
        text += "mapped by: " + EscapeControls(MappersText(mappers)) + "\n";
      }
    }
    Print(system, text);
  }
  return mode == AccessMode::None ? FailureExitCode(tries) : ExitSuccess;
}

// list ------------------------------------------------------------------

struct ListedInstance : ObjectProbe {
  InstanceObject Object;
  std::vector<Mapper> Mappers;
};

ListedInstance Inspect(CtlSystem& system, const InstanceObject& object,
                       std::vector<Mapper> mappers) {
  ListedInstance listed;
  static_cast<ObjectProbe&>(listed) = ProbeObject(*system.Mapping, object.Name);
  listed.Object = object;
  listed.Mappers = std::move(mappers);
  return listed;
}

std::string ListText(const ListedInstance& listed, bool mappers_known) {
  const InstanceObject& object = listed.Object;
  auto line = [](const char* key, const std::string& value) {
    return std::string(key) + ": " + EscapeControls(value) + "\n";
  };
  std::string text = line("instance", NameToUtf8(object.Suffix)) +
                     line("name", NameToUtf8(object.Name)) +
                     line("scope", object.Global ? "global" : "local");
  std::string access = AccessModeName(listed.Mode);
  if (listed.Mode == AccessMode::None) {
    access += std::string(" (") + MappingOutcomeText(listed.Problem) + ")";
  }
  text += line("access", access);
  text += line("size", object.SizeKnown ? DecimalText(object.Size) : "unknown");
  if (listed.VersionsKnown) {
    text += line("StructVersion", DecimalText(listed.StructVersion));
    text += line("ProgramVersion", FormatVersionWord(listed.ProgramVersion));
  }
  if (!object.Owner.empty()) text += line("owner", NameToUtf8(object.Owner));
  if (mappers_known) text += line("mapped by", MappersText(listed.Mappers));
  return text;
}

Json ListJson(const ListedInstance& listed, bool mappers_known) {
  const InstanceObject& object = listed.Object;
  Json entry;
  entry["instance"] = NameToUtf8(object.Suffix);
  entry["name"] = NameToUtf8(object.Name);
  entry["scope"] = object.Global ? "global" : "local";
  entry["access"] = AccessModeName(listed.Mode);
  if (listed.Mode == AccessMode::None) {
    entry["problem"] = MappingOutcomeText(listed.Problem);
  }
  entry["size"] = object.SizeKnown ? Json(object.Size) : Json();
  entry["StructVersion"] =
      listed.VersionsKnown ? Json(listed.StructVersion) : Json();
  entry["ProgramVersion"] =
      listed.VersionsKnown ? Json(listed.ProgramVersion) : Json();
  if (!object.Owner.empty()) entry["owner"] = NameToUtf8(object.Owner);
  if (mappers_known) entry["mappers"] = MappersJson(listed.Mappers);
  return entry;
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
  if (system.MappersKnown) {
    std::vector<ObjectId> ids;
    for (const InstanceObject& object : objects) ids.push_back(object.Id);
    mappers = system.Mappers(ids);
  }
  const bool json = options.Format == OutputFormat::Json;
  if (json) Print(system, "[");
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const ListedInstance listed =
        Inspect(system, objects[i], std::move(mappers[i]));
    if (json) {
      Print(system,
            (i > 0 ? "," : "") + ListJson(listed, system.MappersKnown).dump());
    } else {
      Print(system,
            (i > 0 ? "\n" : "") + ListText(listed, system.MappersKnown));
    }
  }
  if (json) Print(system, "]\n");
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
  }
  return ExitUsage;
}

}  // namespace kovrel
