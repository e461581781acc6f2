#include "ctl/stat_command.h"

#include <chrono>
#include <string>
#include <vector>

#include "ctl/attach_report.h"
#include "ctl/exit_code.h"
#include "ctl/formats.h"
#include "ctl/host_mappers.h"
#include "ctl/instance_follower.h"
#include "ctl/metrics.h"
#include "ctl/textfile.h"
#include "ctl/utc_time.h"
#include "host/attachment.h"
#include "io/control_escapes.h"

namespace kovrel {
namespace {

/// Sleeps `pause` in poll steps; false when Ctrl+C broke the pause off.
bool Pause(ReplyWaiter& waiter, std::chrono::milliseconds pause) {
  DeadlineWaiter deadline(waiter,
                          static_cast<unsigned long long>(pause.count()));
  WaitUntil(deadline, [] { return Look::NotYet; });
  return deadline.expired();
}

/// Why the instance is not up, said on stderr; its exit code.
int NotUp(CtlSystem& system, const InstanceFollower& follower,
          const StatRecord& record) {
  if (record.Faulted) {
    Complain(system, "the block went away while being read");
    return ExitUnusable;
  }
  if (record.State == InstanceState::Starting) {
    Complain(system, "the host is still making the block: \"" +
                         EscapeControls(record.Instance) + "\"");
    return StateExitCode(record.State);
  }
  return ReportAttachFailure(system, follower.attachment(), follower.tries());
}

std::string StatText(const StatOptions& options, const StatRecord& record,
                     unsigned written) {
  switch (options.Format) {
    case OutputFormat::Text:
      // A single look at an absent instance prints nothing, nor does a
      // fault; a watch says the block is gone.
      if (!record.Up() && (options.Watch.count() == 0 || record.Faulted)) {
        return "";
      }
      if (!options.Picked.empty()) return FormatPicked(record, options.Picked);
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

}  // namespace

/// One snapshot, or one every --watch. A watch that has seen the instance
/// goes on while it is gone, saying so, and follows a new host under the
/// name; into --output it goes on from the start, so the file says up 0. A
/// block fault (a shrink) ends any watch.
int RunStat(const StatOptions& options, CtlSystem& system) {
  const bool watch = options.Watch.count() != 0;
  const bool to_file = !options.OutputPath.empty();
  InstanceFollower follower(*system.Mapping, options.Instance);
  int last_code = -1;
  bool seen_up = false;
  for (unsigned written = 0;;) {
    StatRecord record = follower.Read(Heartbeat::Clock::now());
    record.Time = Rfc3339Utc(std::chrono::system_clock::now());
    // One reading tells nothing of a heartbeat.
    if (!watch) record.HeartbeatAgeSeconds.reset();
    // The processes are looked at only when asked: a look at every one
    // costs more than the rest of a snapshot.
    if (options.Mappers && record.Up()) {
      record.MappersLooked = true;
      record.Mappers =
          CountHostMappers(system.Mappers, {follower.object_id()})[0];
    }
    int code = ExitSuccess;
    if (!record.Up()) {
      // A watch into a file says so once, not at every rewrite.
      code = last_code == ExitSuccess || last_code == -1
                 ? NotUp(system, follower, record)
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
    if (record.Up()) seen_up = true;
    const bool goes_on =
        to_file || code == ExitSuccess || (seen_up && !record.Faulted);
    if (!watch || !goes_on) return code;
    if (options.Count != 0 && written >= options.Count) return code;
    if (!Pause(*system.Waiter, options.Watch)) return ExitInterrupted;
  }
}

}  // namespace kovrel
