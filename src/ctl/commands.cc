#include "ctl/commands.h"

#include <nlohmann/json.hpp>

#include "console/command_relay.h"
#include "console/line_reader.h"
#include "ctl/ansi_text.h"
#include "ctl/block_access.h"
#include "ctl/formats.h"
#include "host/blank_bytes.h"
#include "host/block_view.h"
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

/// Tells why nothing was granted and returns the exit code for it.
int NotAttached(CtlSystem& system, const std::string& suffix,
                const CtlAttachment& attachment) {
  const int code = FailureExitCode(attachment.Tries());
  const std::string instance = EscapeControls(NameToUtf8(TrimBlanks(suffix)));
  const char* what = code == ExitNoInstance ? "no such instance"
                     : code == ExitUnusable ? "the block is unusable"
                                            : "access denied";
  Complain(system, std::string(what) + ": \"" + instance +
                       "\" (kovrelctl check -i '" + instance + "' tells why)");
  return code;
}

// stat ------------------------------------------------------------------

int RunStat(const CtlOptions& options, CtlSystem& system) {
  const CtlAttachment attachment = AttachForCtl(
      *system.Mapping, InstanceNames(options.Instance), /*read_only=*/true);
  if (attachment.Mode() == AccessMode::None) {
    return NotAttached(system, options.Instance, attachment);
  }
  StatRecord record;
  record.Instance = NameToUtf8(TrimBlanks(options.Instance));
  record.Name = NameToUtf8(attachment.Name());
  record.Access = AccessModeName(attachment.Mode());
  const BlockView view(attachment.View());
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

/// What stops a command before the block is touched, or null.
const char* CommandRefusal(const std::string& command) {
  if (command.empty()) return "the command is empty";
  // Command holds 99 bytes and a NUL; a NUL inside would cut it short.
  if (command.size() >= CommandSize) {
    return "the command is longer than 99 bytes";
  }
  if (command.find('\0') != std::string::npos) {
    return "the command contains a NUL byte";
  }
  return nullptr;
}

int SendOne(const CtlOptions& options, CtlSystem& system,
            const CtlAttachment& attachment, const std::string& command) {
  if (const char* refusal = CommandRefusal(command)) {
    Complain(system, std::string(refusal) + "; nothing was sent");
    return ExitUsage;
  }
  const bool wait =
      options.Wait == WaitChoice::Wait ||
      (options.Wait == WaitChoice::ByPrefix && command[0] == ReplyWaitPrefix);
  BlockView view(attachment.View());
  if (!view.ClearReply() || !view.PostCommand(command.data(), command.size())) {
    Complain(system, "the block went away while the command was written");
    return ExitUnusable;
  }
  if (wait) {
    DeadlineWaiter waiter(*system.Waiter,
                          1ull * options.TimeoutSeconds * PollsPerSecond);
    switch (WaitForReply(view, waiter)) {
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
  if (!from_input) {
    if (const char* refusal = CommandRefusal(options.CommandText)) {
      Complain(system, std::string(refusal) + "; nothing was sent");
      return ExitUsage;
    }
  }
  const CtlAttachment attachment = AttachForCtl(
      *system.Mapping, InstanceNames(options.Instance), /*read_only=*/false);
  if (attachment.Mode() == AccessMode::None) {
    return NotAttached(system, options.Instance, attachment);
  }
  if (attachment.Mode() == AccessMode::Read) {
    Complain(system,
             "access denied: send needs WRITE access, the block "
             "grants READ");
    return ExitAccessDenied;
  }
  if (!from_input) {
    return SendOne(options, system, attachment, options.CommandText);
  }
  LineReader reader(system.Input);
  std::string line;
  while (reader.ReadLine(&line)) {
    if (IsBlankText(line)) continue;
    const int code = SendOne(options, system, attachment, line);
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
  const std::vector<std::string> names = InstanceNames(options.Instance);
  std::vector<TryReport> tries;
  AccessMode mode;
  std::string granted_name;
  {
    const CtlAttachment attachment =
        AttachForCtl(*system.Mapping, names, /*read_only=*/true);
    tries = attachment.Tries();
    mode = attachment.Mode();
    granted_name = attachment.Name();
  }
  // Looked at once we have let go, so the list shows only the others.
  std::vector<Mapper> mappers;
  if (mode != AccessMode::None) mappers = OtherMappers(system, granted_name);

  const char* const modes[] = {"ALL", "WRITE", "READ"};
  const std::string instance = NameToUtf8(TrimBlanks(options.Instance));
  if (options.Format == OutputFormat::Json) {
    Json object;
    object["instance"] = instance;
    Json list = Json::array();
    for (std::size_t i = 0; i < names.size() * 3; ++i) {
      Json entry;
      entry["name"] = NameToUtf8(names[i / 3]);
      entry["access"] = modes[i % 3];
      entry["outcome"] =
          i < tries.size() ? TryOutcomeText(tries[i].Outcome) : "not tried";
      list.push_back(std::move(entry));
    }
    object["tries"] = std::move(list);
    object["access"] = AccessModeName(mode);
    object["name"] =
        mode == AccessMode::None ? Json() : Json(NameToUtf8(granted_name));
    if (system.MappersKnown && mode != AccessMode::None) {
      object["mappers"] = MappersJson(mappers);
    }
    Print(system, object.dump() + "\n");
  } else {
    std::string text = "instance: " + EscapeControls(instance) + "\n";
    for (std::size_t i = 0; i < names.size() * 3; ++i) {
      text += "try " + DecimalText(static_cast<int64_t>(i + 1)) + ": " +
              EscapeControls(NameToUtf8(names[i / 3])) + " " + modes[i % 3] +
              ": " +
              (i < tries.size() ? TryOutcomeText(tries[i].Outcome)
                                : "not tried, an earlier try won") +
              "\n";
    }
    text += std::string("access: ") + AccessModeName(mode) + "\n";
    if (mode != AccessMode::None) {
      text += "name: " + EscapeControls(NameToUtf8(granted_name)) + "\n";
      if (system.MappersKnown) {
        text += "mapped by: " + EscapeControls(MappersText(mappers)) + "\n";
      }
    }
    Print(system, text);
  }
  return mode == AccessMode::None ? FailureExitCode(tries) : ExitSuccess;
}

// list ------------------------------------------------------------------

struct ListedInstance {
  InstanceObject Object;
  AccessMode Mode = AccessMode::None;
  TryOutcome Problem = TryOutcome::NoSuchObject;
  bool VersionsKnown = false;
  uint16_t StructVersion = 0;
  uint16_t ProgramVersion = 0;
  std::vector<Mapper> Mappers;
};

ListedInstance Inspect(CtlSystem& system, const InstanceObject& object) {
  ListedInstance listed;
  listed.Object = object;
  {
    const CtlAttachment attachment =
        AttachForCtl(*system.Mapping, {object.Name}, /*read_only=*/true);
    listed.Mode = attachment.Mode();
    if (listed.Mode == AccessMode::None) {
      listed.Problem = attachment.Tries().back().Outcome;
    } else {
      const BlockView view(attachment.View());
      listed.VersionsKnown =
          view.Load(&InterfaceBlock::StructVersion, &listed.StructVersion) &&
          view.Load(&InterfaceBlock::ProgramVersion, &listed.ProgramVersion);
    }
  }
  listed.Mappers = OtherMappers(system, object.Name);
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
    access += std::string(" (") + TryOutcomeText(listed.Problem) + ")";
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
    entry["problem"] = TryOutcomeText(listed.Problem);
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
  std::vector<ListedInstance> listed;
  for (const InstanceObject& object : objects) {
    listed.push_back(Inspect(system, object));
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
