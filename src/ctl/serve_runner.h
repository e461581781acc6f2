// Where serve runs. On Linux kovrelctl hands it to a program of its own
// (kovrelctl-serve) so that the HTTP and TLS libraries are loaded only by
// the process that serves, not at every start of every subcommand; that
// program, and kovrelctl on Windows, run it in their own process. The choice
// is made by which implementation the program links.
#ifndef KOVREL_CTL_SERVE_RUNNER_H_
#define KOVREL_CTL_SERVE_RUNNER_H_

#include "ctl/serve/serve_options.h"
#include "ctl/system.h"

namespace kovrel {

/// Runs serve and returns its exit code. Where serve lives in the other
/// program, this process becomes that program (same process, same
/// `system.Arguments`) and returns only when it could not be started.
int RunServeCommand(const ServeOptions& options, CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_RUNNER_H_
