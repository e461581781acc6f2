// serve as a Windows service: started by the service control manager, it
// registers with it, says it runs, and stops on a stop control as on
// Ctrl+C. Elsewhere (and on Windows from a console) serve just runs.
#ifndef KOVREL_CTL_SERVE_SERVICE_HOST_H_
#define KOVREL_CTL_SERVE_SERVICE_HOST_H_

#include <functional>

#include "ctl/system.h"

namespace kovrel {

/// Runs `serve` and returns its exit code; under the service manager, as
/// its service, with `system`'s messages sent to the event log.
int RunAsServiceWhereStarted(CtlSystem& system,
                             const std::function<int()>& serve);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_SERVICE_HOST_H_
