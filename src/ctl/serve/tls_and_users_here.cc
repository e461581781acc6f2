/*
 * Lets serve go on in this process with TLS or users.
 */
#include "ctl/serve/tls_and_users.h"

namespace kovrel {

bool ServesTlsAndUsersHere(CtlSystem&) { return true; }

}  // namespace kovrel
