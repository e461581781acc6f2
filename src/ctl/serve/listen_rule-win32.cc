/*
 * Keeps address reuse off for listening sockets on Windows.
 */
#include "ctl/serve/listen_rule.h"

namespace kovrel {

bool ListenReusesAddress() { return false; }

}  // namespace kovrel
