/*
 * Attaches once to the chosen instance with read-only view rights, keeps the tries in a record,
 * prints that record as text or JSON and turns its state into the exit code. The processes that
 * map the block are looked up only after the detach.
 */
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

MapperList Mappers(CtlSystem& system, const std::string& name) {
  MapperList list;
  ObjectId id;
  if (!system.Mappers.Identify(name, &id)) return list;
  MapperScan scan = system.Mappers.Scan({id}, MapperScanUse::AsFarAsSeen);
  // One id was asked for, so front() takes this object's list.
  list.Seen = std::move(scan.Mappers.front());
  list.Complete = scan.Complete;
  return list;
}

}  // namespace

int RunCheck(const CheckOptions& options, CtlSystem& system) {
  CheckRecord record;
  Attachment attachment = AttachInterface(*system.Mapping, options.Instance,
                                          ViewRights::ReadOnly, &record.Tries);
  record.State = StateOfLook(attachment, record.Tries);
  // Looked at once we have let go, so the list shows only the others.
  DetachInterface(attachment);
  // Read after the detach: the mode still decides below whether to scan for mappers, so the detach
  // must leave these values in place.
  record.Suffix = attachment.suffix();
  record.Mode = attachment.mode();
  record.ObjectName = attachment.object_name();
  record.MappersKnown = system.Mappers.Known;
  record.Time = Rfc3339Utc(std::chrono::system_clock::now());
  if (record.Mode != AccessMode::None && record.MappersKnown) {
    record.Mappers = Mappers(system, attachment.object_name());
  }
  Print(system, options.Format == OutputFormat::Json ? FormatCheckJson(record)
                                                     : FormatCheckText(record));
  return StateExitCode(record.State);
}

}  // namespace kovrel
