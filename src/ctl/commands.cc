#include "ctl/commands.h"

#include <nlohmann/json.hpp>

#include "console/line_reader.h"
#include "console/number_text.h"
#include "ctl/ansi_text.h"
#include "ctl/block_access.h"
#include "ctl/formats.h"
#include "ctl/instance_follower.h"
#include "ctl/metrics.h"
#include "ctl/serve.h"
#include "ctl/textfile.h"
#include "ctl/utc_time.h"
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

/// Sleeps `tenths` of a second in poll steps; false when Ctrl+C broke the
/// pause off.
bool Pause(ReplyWaiter& waiter, unsigned tenths) {
  waiter.Begin();
  bool going = true;
  for (unsigned long long i = 0;
       going && i < 1ull * tenths * PollsPerSecond / 10; ++i) {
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
  return NotAttached(system, attachment, tries);
}

std::string StatText(const CtlOptions& options, const StatRecord& record,
                     unsigned written) {
  switch (options.Format) {
    case OutputFormat::Text:
      if (!record.Up) return "";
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

/// One snapshot, or one every --watch. Printed, a watch ends when the
/// instance is not up; into --output it goes on, so the file says up 0.
int RunStat(const CtlOptions& options, CtlSystem& system) {
  const bool watch = options.WatchTenths != 0;
  const bool to_file = !options.OutputPath.empty();
  InstanceFollower follower(*system.Mapping, system.Mappers, options.Instance);
  int last_code = -1;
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
    if (!watch || (code != ExitSuccess && !to_file)) return code;
    if (options.Count != 0 && written >= options.Count) return code;
    if (!Pause(*system.Waiter, options.WatchTenths)) return ExitInterrupted;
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
  return system.Mappers.Known ? system.Mappers.FindAll(name)
                              : std::vector<Mapper>();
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
    object["schema_version"] = JsonSchemaVersion;
    object["time"] = Rfc3339Utc(std::chrono::system_clock::now());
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
    if (system.Mappers.Known && mode != AccessMode::None) {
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
      if (system.Mappers.Known) {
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

ListedInstance Inspect(CtlSystem& system, const InstanceObject& object) {
  ListedInstance listed;
  static_cast<ObjectProbe&>(listed) = ProbeObject(*system.Mapping, object.Name);
  listed.Object = object;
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
  entry["schema_version"] = JsonSchemaVersion;
  entry["instance"] = NameToUtf8(object.Suffix);
  entry["name"] = NameToUtf8(object.Name);
  entry["scope"] = object.Global ? "global" : "local";
  entry["access"] = AccessModeName(listed.Mode);
  if (listed.Mode == AccessMode::None) {
    entry["problem"] = MappingOutcomeText(listed.Problem);
  }
  entry["size"] = object.SizeKnown ? Json(object.Size) : Json();
  entry["struct_version"] =
      listed.VersionsKnown ? Json(listed.StructVersion) : Json();
  entry["program_version"] =
      listed.VersionsKnown ? Json(listed.ProgramVersion) : Json();
  entry["program_version_text"] =
      listed.VersionsKnown ? Json(FormatVersionWord(listed.ProgramVersion))
                           : Json();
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
      array.push_back(ListJson(entry, system.Mappers.Known));
    }
    Print(system, array.dump() + "\n");
  } else {
    for (std::size_t i = 0; i < listed.size(); ++i) {
      Print(system,
            (i > 0 ? "\n" : "") + ListText(listed[i], system.Mappers.Known));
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
    case Subcommand::Serve:
      return RunServe(options, system);
  }
  return ExitUsage;
}

}  // namespace kovrel
