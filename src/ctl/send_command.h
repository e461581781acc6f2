// kovrelctl send: one command line, or one per line of standard input, handed
// to the manager with its reply printed.
#ifndef KOVREL_CTL_SEND_COMMAND_H_
#define KOVREL_CTL_SEND_COMMAND_H_

#include "ctl/options.h"
#include "ctl/system.h"

namespace kovrel {

/// Sends and prints each reply; its exit code.
int RunSend(const SendOptions& options, CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_SEND_COMMAND_H_
