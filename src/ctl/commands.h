// The dispatcher: runs the subcommand the command line chose, over the
// system pieces it needs, so that tests run each against fakes.
#ifndef KOVREL_CTL_COMMANDS_H_
#define KOVREL_CTL_COMMANDS_H_

#include "ctl/subcommand_options.h"
#include "ctl/system.h"

namespace kovrel {

/// Runs one subcommand and returns its exit code. A StreamError from the
/// output passes through: the caller ends the program with it.
int RunCtl(const SubcommandOptions& options, CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_COMMANDS_H_
