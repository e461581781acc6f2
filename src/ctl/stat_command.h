// kovrelctl stat: one snapshot of the block, or one every --watch.
#ifndef KOVREL_CTL_STAT_COMMAND_H_
#define KOVREL_CTL_STAT_COMMAND_H_

#include "ctl/options.h"
#include "ctl/system.h"

namespace kovrel {

/// Prints the instance's fields in the format asked for, or replaces
/// --output with them; its exit code.
int RunStat(const StatOptions& options, CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_STAT_COMMAND_H_
