// kovrelctl list: every instance this user can see, one at a time.
#ifndef KOVREL_CTL_LIST_COMMAND_H_
#define KOVREL_CTL_LIST_COMMAND_H_

#include "ctl/options.h"
#include "ctl/system.h"

namespace kovrel {

/// Prints each instance as soon as it is probed; 3 when there is none.
int RunList(const ListOptions& options, CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_LIST_COMMAND_H_
