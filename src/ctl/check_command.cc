#include "ctl/check_command.h"

#include <chrono>
#include <string>
#include <vector>

#include "ctl/attach_report.h"
#include "ctl/block_access.h"
#include "ctl/exit_code.h"
#include "ctl/formats.h"
#include "ctl/utc_time.h"
#include "host/attachment.h"

namespace kovrel {
namespace {

std::vector<Mapper> OtherMappers(CtlSystem& system, const std::string& name) {
  return system.Mappers.Known ? system.Mappers.FindAll(name)
                              : std::vector<Mapper>();
}

}  // namespace

int RunCheck(const CheckOptions& options, CtlSystem& system) {
  CheckRecord record;
  Attachment attachment =
      AttachInterface(*system.Mapping, SystemSuffix(system, options.Instance),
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

}  // namespace kovrel
