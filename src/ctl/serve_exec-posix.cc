// serve in kovrelctl-serve: this process becomes that program, keeping its
// process ID, so that a service manager, a signal or `kill` aimed at
// kovrelctl reaches the server.
#include "ctl/serve_program.h"
#include "ctl/serve_runner.h"

namespace kovrel {

int RunServeCommand(const ServeOptions&, CtlSystem& system) {
  return BecomeServeProgram(ServeProgramName, system);
}

}  // namespace kovrel
