#include "ctl/commands.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "console/line_reader.h"
#include "console/number_text.h"
#include "ctl/ansi_text.h"
#include "ctl/block_access.h"
#include "ctl/formats.h"
#include "host/attachment.h"
#include "host/block_view.h"
#include "host/command_exchange.h"
#include "host/display.h"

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

/// Passes the system's waiter on and adds up the sleeps; breaks the wait off
/// once they reach `limit_ms` (0: no limit) and says so. The last sleep is
/// cut to what is left, so the wait ends on time whatever the schedule.
class DeadlineWaiter : public ReplyWaiter {
 public:
  DeadlineWaiter(ReplyWaiter& inner, unsigned long long limit_ms)
      : inner_(inner), limit_ms_(limit_ms) {}
  void Begin() override { inner_.Begin(); }
  bool Sleep(unsigned milliseconds) override {
    if (limit_ms_ != 0) {
      if (slept_ms_ >= limit_ms_) {
        expired_ = true;
        return false;
      }
      milliseconds = static_cast<unsigned>(
          std::min<unsigned long long>(milliseconds, limit_ms_ - slept_ms_));
    }
    slept_ms_ += milliseconds;
    return inner_.Sleep(milliseconds);
  }
  void End() override { inner_.End(); }
  bool expired() const { return expired_; }

 private:
  ReplyWaiter& inner_;
  unsigned long long limit_ms_;
  unsigned long long slept_ms_ = 0;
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

/// Tells why nothing was granted and returns the exit code for it.
int NotAttached(CtlSystem& system, const Attachment& attachment,
                const std::vector<AttachTry>& tries) {
  const int code = FailureExitCode(tries);
  const std::string instance = EscapeControls(NameToUtf8(attachment.suffix()));
  const char* what = code == ExitNoInstance ? "no such instance"
                     : code == ExitUnusable ? "the block is unusable"
                                            : "access denied";
  Complain(system, std::string(what) + ": \"" + instance +
                       "\" (kovrelctl check -i '" + instance + "' tells why)");
  return code;
}

// stat ------------------------------------------------------------------

int RunStat(const CtlOptions& options, CtlSystem& system) {
  std::vector<AttachTry> tries;
  const Attachment attachment = AttachInterface(
      *system.Mapping, options.Instance, ViewRights::ReadOnly, &tries);
  if (attachment.mode() == AccessMode::None) {
    return NotAttached(system, attachment, tries);
  }
  StatRecord record;
  record.Instance = NameToUtf8(attachment.suffix());
  record.Name = NameToUtf8(attachment.object_name());
  record.Access = AccessModeName(attachment.mode());
  const BlockView view(attachment.view());
  for (unsigned printed = 0;;) {
    const auto read = [&view](Snapshot* s) { return ReadFields(view, s); };
    switch (ReadSnapshot(read, &record.Fields)) {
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
  if (command.empty()) {
    Complain(system, "The command is empty. Nothing was sent.");
  } else if (check != CommandCheck::Fits) {
    Complain(system,
             std::string(CommandCheckText(check)) + " Nothing was sent.");
  }
  return !command.empty() && check == CommandCheck::Fits;
}

/// Posts a command that Carriable has let through and prints the reply.
int SendOne(const CtlOptions& options, CtlSystem& system,
            const Attachment& attachment, const std::string& command) {
  const bool wait =
      options.Wait == WaitChoice::Wait ||
      (options.Wait == WaitChoice::ByPrefix && command[0] == ReplyWaitPrefix);
  BlockView view(attachment.view());
  if (!PostCommand(view, command)) {
    Complain(system, "the block went away while the command was written");
    return ExitUnusable;
  }
  if (wait) {
    DeadlineWaiter waiter(*system.Waiter, 1000ull * options.TimeoutSeconds);
    // A script waits for each reply in turn: a fast manager is answered
    // in milliseconds, not at the console's 100 ms pace.
    switch (WaitForReply(view, waiter, QuickFirstPoll)) {
      case WaitOutcome::Answered:
        break;
      case WaitOutcome::Cancelled:
        if (!waiter.expired()) return ExitInterrupted;
        Complain(system, "no reply within " +
                             DecimalText(options.TimeoutSeconds) + " s");
        return ExitTimeout;
      case WaitOutcome::Faulted:
        Complain(system, "the block went away during the wait for a reply");
        return ExitUnusable;
    }
  }
  std::string reply;
  if (!view.ReadText(&InterfaceBlock::Reply, &reply)) {
    Complain(system, "the block went away while the reply was read");
    return ExitUnusable;
  }
  Print(system, EscapeControls(AnsiToUtf8(reply)) + "\n");
  return ExitSuccess;
}

int RunSend(const CtlOptions& options, CtlSystem& system) {
  const bool from_input = options.CommandText == "-";
  if (!from_input && !Carriable(system, options.CommandText)) return ExitUsage;
  std::vector<AttachTry> tries;
  const Attachment attachment = AttachInterface(
      *system.Mapping, options.Instance, ViewRights::AsGranted, &tries);
  if (attachment.mode() == AccessMode::None) {
    return NotAttached(system, attachment, tries);
  }
  if (attachment.mode() == AccessMode::Read) {
    Complain(system,
             "access denied: send needs WRITE access, the block "
             "grants READ");
    return ExitAccessDenied;
  }
  if (!from_input) {
    return SendOne(options, system, attachment, options.CommandText);
  }
  // A line longer than Command keeps only its first CommandSize bytes,
  // which is enough for the refusal: memory stays bounded whatever comes.
  LineReader reader(system.Input, CommandSize);
  InputLine line;
  while (reader.ReadLine(&line)) {
    if (line.Blank) continue;
    if (!Carriable(system, line.Head, line.Unencodable)) return ExitUsage;
    const int code = SendOne(options, system, attachment, line.Head);
    if (code != ExitSuccess) return code;
  }
  return ExitSuccess;
}

// check -----------------------------------------------------------------

Json MappersJson(const std::vector<Mapper>& mappers) {
  Json list = Json::array();
  for (const Mapper& mapper : mappers) {
    list.push_back(
        {{"pid", mapper.Pid}, {"program", NameToUtf8(mapper.Program)}});
  }
  return list;
}

std::string MappersText(const std::vector<Mapper>& mappers) {
  if (mappers.empty()) return "none";
  std::string text;
  for (const Mapper& mapper : mappers) {
    if (!text.empty()) text += ", ";
    text += DecimalText(mapper.Pid) + " " + NameToUtf8(mapper.Program);
  }
  return text;
}

std::vector<Mapper> OtherMappers(CtlSystem& system, const std::string& name) {
  return system.MappersKnown ? system.Mappers(name) : std::vector<Mapper>();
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
    mappers = OtherMappers(system, attachment.object_name());
  }
  if (options.Format == OutputFormat::Json) {
    Json object;
    object["instance"] = NameToUtf8(attachment.suffix());
    Json list = Json::array();
    for (const AttachTry& attempt : tries) {
      list.push_back({{"name", NameToUtf8(attempt.ObjectName)},
                      {"access", AccessModeName(attempt.Asked)},
                      {"outcome", MappingOutcomeText(attempt.Outcome)}});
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
              MappingOutcomeText(tries[i].Outcome) + "\n";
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
                       const MapperIndex& mappers) {
  ListedInstance listed;
  static_cast<ObjectProbe&>(listed) = ProbeObject(*system.Mapping, object.Name);
  listed.Object = object;
  const auto found = mappers.find(object.Name);
  if (found != mappers.end()) listed.Mappers = found->second;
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
  // Looked at before the probes, so the list shows only the others.
  const MapperIndex mappers =
      system.MappersKnown ? system.AllMappers() : MapperIndex();
  std::vector<ListedInstance> listed;
  for (const InstanceObject& object : objects) {
    listed.push_back(Inspect(system, object, mappers));
  }
  if (options.Format == OutputFormat::Json) {
    Json array = Json::array();
    for (const ListedInstance& entry : listed) {
      array.push_back(ListJson(entry, system.MappersKnown));
    }
    Print(system, array.dump() + "\n");
  } else {
    for (std::size_t i = 0; i < listed.size(); ++i) {
      Print(system,
            (i > 0 ? "\n" : "") + ListText(listed[i], system.MappersKnown));
    }
  }
  if (listed.empty()) {
    Complain(system, "no instance found");
    return ExitNoInstance;
  }
  return ExitSuccess;
}

}  // namespace

int RunCtl(const CtlOptions& options, CtlSystem& system) {
  switch (options.Command) {
    case Subcommand::List:
      return RunList(options, system);
    case Subcommand::Stat:
      return RunStat(options, system);
    case Subcommand::Send:
      return RunSend(options, system);
    case Subcommand::Check:
      return RunCheck(options, system);
  }
  return ExitUsage;
}

}  // namespace kovrel
