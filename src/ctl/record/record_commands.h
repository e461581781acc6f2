// record, events, usage and history run over kovrelctl's system pieces and
// the recording's database; every database fault becomes a message and an
// exit code of its own.
#ifndef KOVREL_CTL_RECORD_RECORD_COMMANDS_H_
#define KOVREL_CTL_RECORD_RECORD_COMMANDS_H_

#include <string>

#include "ctl/record/record_cli.h"
#include "ctl/system.h"

namespace kovrel {

/// Runs the subcommand options.Command names and returns its exit code. A
/// StreamError from the output passes through.
int RunRecordSubcommand(const RecordOptions& options, CtlSystem& system);

/// The exit code for a database fault, and its words after "kovrelctl: ".
int DatabaseFailure(const DatabaseError& error, const std::string& file,
                    bool writing, std::string* message);

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_RECORD_COMMANDS_H_
