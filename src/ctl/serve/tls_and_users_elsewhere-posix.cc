// The plain serve program: no OpenSSL and no crypt in it. A web configuration
// that asks for TLS or users is served by kovrelctl-serve-tls, which this
// process becomes before either is needed.
#include "ctl/serve/password_hashing.h"
#include "ctl/serve/tls_and_users.h"
#include "ctl/serve/tls_connection.h"
#include "ctl/serve_program.h"

namespace kovrel {

bool ServesTlsAndUsersHere(CtlSystem& system) {
  BecomeServeProgram(ServeTlsProgramName, system);
  return false;
}

bool TlsConnectionMaker(const TlsSettings&, ConnectionMaker*,
                        std::string* error) {
  *error = std::string("tls_server_config: served by ") + ServeTlsProgramName;
  return false;
}

std::unique_ptr<PasswordHashing> SystemPasswordHashing() { return nullptr; }

}  // namespace kovrel
