// kovrelctl check: the console's tries at the instance, and why each went
// as it did.
#ifndef KOVREL_CTL_CHECK_COMMAND_H_
#define KOVREL_CTL_CHECK_COMMAND_H_

#include "ctl/options.h"
#include "ctl/system.h"

namespace kovrel {

/// Prints the tries and the access they give; 0 when some access was
/// granted, else the failure's exit code.
int RunCheck(const CheckOptions& options, CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_CHECK_COMMAND_H_
