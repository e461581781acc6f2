#include "ctl/serve/service_host.h"

namespace kovrel {

// systemd runs serve as it is: SIGTERM stops it.
int RunAsServiceWhereStarted(CtlSystem&, const std::function<int()>& serve) {
  return serve();
}

}  // namespace kovrel
